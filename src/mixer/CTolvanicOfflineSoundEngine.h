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
 *  multi-threaded engine, and nothing is paced in real time. render() runs such passes of
 *  one block each straight into the caller's buffer: that is what applications get through
 *  createOfflineSoundEngine. Used by the tests, the benchmarks and the tools; neither
 *  mixing, the pass nor a render allocates. */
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

	/** Update passes run so far, renders' passes included (any thread). */
	int getPassCount() const { return passCount.load(); }

	//! The frames of one pass of render(), as a driver's block.
	static const int renderBlockFrames = 256;

	/** Writes the next frameCount frames of the mix into target (frameCount x 2 samples):
	 *  one update pass per block of renderBlockFrames frames, counted from the first render,
	 *  each mixing its block and delivering its stop events; a block that the previous render
	 *  took only part of supplies its remaining frames first. Takes the engine lock per pass.
	 *  Returns false without writing when another render is under way (another thread, or a
	 *  receiver called by a render). The caller checks the arguments. */
	bool render(short* target, int frameCount);

private:
	/** One pass: per-sound update, frames frames mixed into target, stop events. */
	void runPass(short* target, int frames);

	int playbackRate;
	int framesPerPass;
	std::atomic<int> passCount{0};      // read from other threads
	std::vector<short> passBuffer;      // reserved at construction: the pass allocates nothing
	std::atomic<bool> rendering{false}; // a render is under way
	// The block a render took only part of, and how many of its frames are still to hand
	// out (render only, under rendering).
	short carriedBlock[renderBlockFrames * 2];
	int carriedFrames = 0;
};

} // namespace tolvanic

#endif
