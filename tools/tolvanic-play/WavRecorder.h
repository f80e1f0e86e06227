// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PLAY_WAV_RECORDER_H_INCLUDED
#define TOLVANIC_PLAY_WAV_RECORDER_H_INCLUDED

#include <tolvanic/ISoundMixedOutputReceiver.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

/** Writes every mixed block the engine hands it to a 16-bit stereo WAV file. Register it
 *  with ISoundEngine::setMixedDataOutputReceiver between open() and stop(). */
class WavRecorder : public tolvanic::ISoundMixedOutputReceiver
{
public:
	~WavRecorder();

	/** Creates the file and writes a provisional header. False with a message on failure. */
	bool open(const std::string& path, std::string& error);

	/** Called on the engine's mixing thread: appends the block. */
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override;

	/** Blocks that arrive from now on are not written. */
	void stop();

	/** Stops, writes the final header and closes the file. False with a message when any
	 *  write failed. */
	bool close(std::string& error);

	/** Frames written so far. */
	uint32_t getFrameCount();

	/** The playback rate of the blocks written; 0 before the first. */
	int getSampleRate();

private:
	bool writeHeader();

	std::mutex lock; // the mixing thread writes while the player stops and closes
	FILE* file = 0;  // owned
	std::string path;
	bool recording = false;
	bool failed = false;
	bool full = false;
	uint32_t dataBytes = 0;
	int sampleRate = 0;
};

#endif
