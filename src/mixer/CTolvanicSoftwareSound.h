// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_SOUND_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_SOUND_H_INCLUDED

#include "engine/CTolvanicSound.h"
#include "mixer/voice/CVoiceMixStage.h"

namespace tolvanic
{

class IAudioStream;
class CTolvanicBufferedSamples;
class CTolvanicSoftwareResampler;
class CVoiceTailPool;

/** A sound the software mixer plays: frames from its resampler, scaled by pan and volume.
 *  Finished exactly when it has no resampler. Mixing calls run with the engine lock held. */
class CTolvanicSoftwareSound : public CTolvanicSound
{
public:
	/** Over a decoder stream (grabbed by the resampler); finished at once when it is null. */
	CTolvanicSoftwareSound(CTolvanicSoundSource* source, IAudioStream* stream, bool looped, int outputRate,
	                       float minDistance, float maxDistance);

	/** Over decoded samples (shared); finished at once when they are null. */
	CTolvanicSoftwareSound(CTolvanicSoundSource* source, CTolvanicBufferedSamples* samples, bool looped,
	                       int outputRate, float minDistance, float maxDistance);

	virtual ~CTolvanicSoftwareSound();

	virtual unsigned int getPlayPosition();
	virtual bool setPlayPosition(unsigned int pos);
	virtual bool setPlaybackSpeed(float speed = 1.0f);
	virtual float getPlaybackSpeed();

	virtual void interalUpdate(float masterVolume, vec3d<float> listenerPosition, vec3d<float> listenerLook,
	                           vec3d<float> listenerUp, bool linearAttenuation, float rolloffFactor);
	virtual void internalStop();
	virtual void internalPlay();
	virtual void internalFinalStop();
	virtual bool internalCanBeRemoved();
	virtual void internalSetPan(float pan);
	virtual void internalSetVolume(float volume);

	/** Not finished and not paused (or still fading out after a pause). Engine lock held;
	 *  takes no lock itself: the state is read directly, not through the ISound operations,
	 *  which would take the lock again. Inline: the mixer asks it of every sound at every
	 *  block. */
	bool needsMixing() const
	{
		// The resampler is looked at directly: finished exactly when it is gone.
		return source && resampler && (!isHeld() || fadingOut);
	}

	/** Where a stop that the engine makes hands the voice to fade out (grabbed; null: a stop
	 *  cuts at once). The engine that made the sound sets it. */
	void setTailPool(CVoiceTailPool* pool);

	/** Fills all frameCount frames of target (16-bit stereo) and advances; mixing thread,
	 *  engine lock held, allocates nothing. */
	void readFrames(void* target, int frameCount);

	/** Moves on as readFrames would, writing nothing and spending nothing on the frames (for
	 *  a sound at volume 0); loops and finishes alike. Mixing thread, engine lock held. */
	void skipFrames(int frameCount);

	/** Adds frameCount frames, scaled by pan and volume, to an accumulator of frameCount x 2
	 *  values: the same sums as readFrames and adding its frames. Adds nothing when finished,
	 *  and only moves on at volume 0. A mono voice with one gain for both sides adds to mono
	 *  (the one-channel accumulator of the same frames, may be null) instead, which the mixer
	 *  adds to both channels afterwards. Mixing thread, engine lock held, allocates nothing. */
	void mixInto(int* accumulator, SMixChunk* mono, int frameCount);

	/** Reads up to frameCount frames, applies pan and volume; returns the frames produced. */
	int readFramesAndProcess(void* target, int frameCount);

	/** The factors of the two channels from pan and volume; false when both are 1 (within
	 *  0.000001) and the frames stay as they are. */
	bool getChannelGains(float& left, float& right) const;

	/** Whether the voice has been mixed with gains yet. */
	bool hasMixGains() const { return mixStage.hasGains(); }

	/** Engine lock held, before a fade moves this sound's volume on over the next piece of a
	 *  mix: a voice that was never mixed takes the gains of its pan and volume as they are
	 *  (those of the fade's start), and the sound is marked for glideToFade. */
	void beginFadeStep();

	/** Whether beginFadeStep marked the sound and glideToFade has not run since. */
	bool isInFadeStep() const { return inFadeStep; }

	/** After the fade moved on and pan and volume were worked out anew: a playing voice's
	 *  gains move to them in a straight line over exactly frames frames (the piece the fade
	 *  moved on by), so that they stand at the fade's value on its frame. Clears the mark. */
	void glideToFade(int frames);

	/** The gain the mixer applies (engine volume x sound volume x attenuation). */
	float getMixVolume() const { return mixVolume; }

	/** Whether mixing it reads decoded samples in memory only (no decoder, no file, no
	 *  application stream), so that it may be mixed on a thread that must not wait for them. */
	bool readsOnlyMemory() const { return overSamples; }

	/** Whether mixing its next frameCount frames reads only memory: decoded samples, or a
	 *  stream whose resampler already holds every frame those read (no decode, no file or
	 *  application stream, no end of the data). Engine lock held; errs towards false. */
	bool mixesFromMemory(int frameCount) const;

protected:
	// The part of every read that follows the frames: pull(offset, count) reads, adds or
	// skips count frames at frame offset of the request and returns the frames it produced;
	// silence(offset) fills the request from offset on where frames are written. Counts the
	// position, and at the end of the data loops or finishes the sound.
	template <class Pull, class Silence>
	void advance(int frameCount, Pull pull, Silence silence);

	// The speed the resampler runs at: the playback speed times the Doppler pitch.
	float mixSpeed() const;

	// Moves the play position on by the content that produced output frames played, keeping
	// the part of a frame that playedFrames cannot hold for the next call.
	void countPlayed(int produced);

	// The exact position; playedFrames takes its whole part, 0 while it is below 0.
	void setPlayed(double frames);

	// The position after a wrap that went back passFrames source frames (0: not known, the
	// position starts again from 0).
	void wrapPlayed(int passFrames);

	// The resampler's frame count limited to what was asked.
	static int producedOf(int frames, int frameCount);

	// At the end of non-looped data in a mix that frees nothing (mixFreesNothing): the sound
	// is finished, and its resampler is kept (endedResampler) until the sound is stopped
	// finally or destroyed.
	void endOfData();

	float mixVolume;
	float mixPan;
	float playbackSpeed;
	unsigned int playedFrames;
	double playedExact;                    // the position with its fraction, in frames at the output rate
	float countedSpeed = -1.0f;            // the speed countedPerFrame holds the resampler's rate for
	double countedPerFrame = 0.0;          // getPlayedFramesPerFrame(countedSpeed)
	CTolvanicSoftwareResampler* resampler; // owned, one reference; null once finished
	CTolvanicSoftwareResampler* endedResampler; // owned, one reference; the one whose data ended
	CVoiceMixStage mixStage;                    // the gains the frames are added with
	CVoiceTailPool* tailPool;                   // owned, one reference; may be null
	bool fadingOut;                             // paused, and still heard until the fade has ended
	bool dataEnded;                             // the end of non-looped data finishes the sound
	bool inFadeStep;                            // a fade moves the sound over the coming piece
	const bool overSamples;                     // made over decoded samples, not over a stream
};

} // namespace tolvanic

#endif
