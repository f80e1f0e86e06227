// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_OFFLINE_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_OFFLINE_SOUND_ENGINE_H_INCLUDED

#include "mixer/CTolvanicSoftwareSoundEngine.h"

#include <atomic>
#include <vector>

namespace tolvanic
{

/** The software mixer without a device: a fixed output rate, and mixing on demand into a
 *  caller's buffer with the same code an output driver's pass runs. Its update pass does
 *  what a driver's pass does (the per-sound update, framesPerPass frames mixed into a buffer
 *  of its own, the stop events); the update thread runs only when the options ask for a
 *  multi-threaded engine, and nothing is paced in real time. Used by the tests, the
 *  benchmarks and the tools; neither mixing nor the pass allocates. */
class CTolvanicOfflineSoundEngine : public CTolvanicSoftwareSoundEngine
{
public:
	/** With a file system of its own; framesPerPass of 0 makes update passes mix nothing. */
	explicit CTolvanicOfflineSoundEngine(int playbackRate = 44100, int options = 0, int framesPerPass = 256);
	virtual ~CTolvanicOfflineSoundEngine();

	virtual const char* getDriverName() { return "Offline"; }
	virtual int GetPlaybackRate() { return playbackRate; }

	/** Under the engine lock: per-sound update, mixing framesPerPass frames, stop events. */
	virtual void updateAllSounds();

	/** Mixes frameCount frames of 16-bit stereo into target (frameCount x 4 bytes) under the
	 *  engine lock, and hands them to the mixed-output receiver. Any thread; allocates
	 *  nothing. */
	void mix(void* target, int frameCount);

	/** The frames the last update pass mixed: getFramesPerPass() x 2 samples. */
	const short* getLastPass() const { return passBuffer.data(); }
	int getFramesPerPass() const { return framesPerPass; }

	/** Update passes run so far (any thread). */
	int getPassCount() const { return passCount.load(); }

private:
	int playbackRate;
	int framesPerPass;
	std::atomic<int> passCount{0}; // read from other threads
	std::vector<short> passBuffer; // reserved at construction: the pass allocates nothing
};

} // namespace tolvanic

#endif
