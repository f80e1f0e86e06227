// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_SOUND_ENGINE_H_INCLUDED

#include "engine/CTolvanicSoundEngine.h"

#include <atomic>

namespace tolvanic
{

/** The engine that mixes every sound itself into interleaved 16-bit stereo at the rate its
 *  output driver supplies, and hands every mixed block to an optional receiver. */
class CTolvanicSoftwareSoundEngine : public CTolvanicSoundEngine
{
public:
	CTolvanicSoftwareSoundEngine(tv_internal::io::IFileSystem* fileSystem, int options, bool startThread);
	virtual ~CTolvanicSoftwareSoundEngine();

	virtual bool setMixedDataOutputReceiver(ISoundMixedOutputReceiver* receiver);
	virtual CTolvanicSound* createSound(CTolvanicBufferedSamples* samples, CTolvanicSoundSource* source,
	                                    bool looped, bool is3D, float minDistance, float maxDistance,
	                                    bool withEffects);
	virtual CTolvanicSound* createStream(IAudioStream* stream, CTolvanicSoundSource* source, bool looped,
	                                     bool is3D, float minDistance, float maxDistance, bool withEffects);

	/** The output rate in Hz, supplied by the output driver. */
	virtual int GetPlaybackRate() = 0;

	/** Mixes frameCount frames (frameCount x 4 bytes) into target, then calls the receiver.
	 *  The caller holds the engine lock. Allocates nothing. */
	void readSamples(void* target, int frameCount);

protected:
	std::atomic<ISoundMixedOutputReceiver*> mixedOutputReceiver; // not counted
};

} // namespace tolvanic

#endif
