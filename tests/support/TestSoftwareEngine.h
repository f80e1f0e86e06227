// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_TEST_SOFTWARE_ENGINE_H_INCLUDED
#define TOLVANIC_TESTS_TEST_SOFTWARE_ENGINE_H_INCLUDED

#include "mixer/CTolvanicSoftwareSoundEngine.h"

#include <atomic>
#include <vector>

namespace tolvanic_test
{

/** A software mixing engine without an audio device, for tests and benchmarks: a fixed
 *  playback rate, and an update pass that does what an output driver's pass does, mixing
 *  framesPerPass frames between the per-sound update and the stop events. Nothing of the
 *  pass allocates: it mixes into a buffer reserved at construction. */
class TestSoftwareEngine : public tolvanic::CTolvanicSoftwareSoundEngine
{
public:
	/** A fresh file system; the update thread starts when options ask for it. */
	explicit TestSoftwareEngine(int playbackRate = 44100, int options = 0, int framesPerPass = 256);
	virtual ~TestSoftwareEngine();

	virtual const char* getDriverName() { return "Test"; }
	virtual int GetPlaybackRate() { return playbackRate; }

	/** Under the engine lock: per-sound update, mixing framesPerPass frames, stop events. */
	virtual void updateAllSounds();

	/** Mixes frameCount frames under the engine lock and returns them (allocates). */
	std::vector<short> mix(int frameCount);

	/** Mixes frameCount frames into target under the engine lock (allocates nothing). */
	void mixInto(void* target, int frameCount);

	/** The frames the last update pass mixed (2 samples each). */
	const std::vector<short>& lastPass() const { return passBuffer; }

	/** Update passes run so far. */
	int getPassCount() const { return passCount.load(); }

private:
	int playbackRate;
	int framesPerPass;
	std::atomic<int> passCount{0}; // read from other threads
	std::vector<short> passBuffer;
};

} // namespace tolvanic_test

#endif
