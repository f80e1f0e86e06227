// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_SOUND_ENGINE_H_INCLUDED

#include "engine/CTolvanicSoundEngine.h"
#include "mixer/CTolvanicOutputLimiter.h"

#include <atomic>

namespace tolvanic
{

class CVoiceTailPool;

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

	/** Fades count the frames this engine mixes, at its output rate. */
	virtual int getFadeRate() { return GetPlaybackRate(); }

	/** The voices of a removed source stop sounding at once. */
	virtual void internalSourceRemoved(ISoundSource* source);

	/** Mixes frameCount frames (frameCount x 4 bytes) into target, then calls the receiver.
	 *  The caller holds the engine lock. Allocates nothing. */
	void readSamples(void* target, int frameCount);

	/** Stores the output limiter's settings for the next block; false for a setting out of
	 *  its range. Any thread. */
	bool setOutputLimiter(const SOutputLimiter& settings);
	SOutputLimiter getOutputLimiter() const;

	/** Whether voices that were stopped are still fading out. Engine lock held. */
	bool hasFadingVoices() const;

protected:
	/** As readSamples, but hands the block to receiver (may be null), which the caller read
	 *  from mixedOutputReceiver, so that it knows which application code the mix calls. */
	void readSamples(void* target, int frameCount, ISoundMixedOutputReceiver* receiver);

	std::atomic<ISoundMixedOutputReceiver*> mixedOutputReceiver; // not counted
	CVoiceTailPool* tailPool; // owned, one reference (each sound holds one too)

private:
	/** Engine lock held, before a piece of the mix of at most limit frames: moves every fade
	 *  under way on over the piece, which ends no later than the nearest end of a fade and
	 *  lasts one ramp at most, and glides the gains of every playing sound a fade moves (its
	 *  own or a group's above it) to where the fade stands at the piece's end. Returns the
	 *  piece's length. */
	int stepFades(int limit);

	/** Takes limiter settings stored since the last block (mixing thread). */
	void applyLimiterSettings();

	// The settings as the application last set them, read by the mixing thread at the start
	// of a block when the generation has moved on.
	std::atomic<bool> limiterEnabled{false};
	std::atomic<float> limiterCeiling{0.891f};
	std::atomic<float> limiterRelease{0.2f};
	std::atomic<unsigned> limiterGeneration{0};
	unsigned appliedLimiterGeneration = 0; // mixing thread
	CTolvanicOutputLimiter limiter;        // mixing thread
};

} // namespace tolvanic

#endif
