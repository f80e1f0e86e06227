// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_OFFLINE_ENGINE_H_INCLUDED
#define TOLVANIC_BENCH_OFFLINE_ENGINE_H_INCLUDED

#include "mixer/CTolvanicSoftwareSoundEngine.h"

namespace bench
{

/** Our software mixer without a device: a fixed output rate, and mix() renders a block on
 *  the calling thread under the engine lock, as an output driver's update pass does. No
 *  update thread and no real-time pacing. */
class OfflineEngine : public tolvanic::CTolvanicSoftwareSoundEngine
{
public:
	/** A new engine (one reference for the caller, released with drop()). */
	static OfflineEngine* create(int outputRate);

	virtual ~OfflineEngine();
	virtual const char* getDriverName() { return "offline"; }
	virtual int GetPlaybackRate() { return outputRate; }

	/** Mixes frameCount frames of 16-bit stereo into target. */
	void mix(short* target, int frameCount);

private:
	OfflineEngine(tv_internal::io::IFileSystem* fileSystem, int outputRate);

	int outputRate;
};

} // namespace bench

#endif
