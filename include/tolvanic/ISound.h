// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_SOUND_H_INCLUDED
#define TOLVANIC_I_SOUND_H_INCLUDED

#include "ISoundStopEventReceiver.h"
#include "IVirtualRefCounted.h"
#include "vec3d.h"

namespace tolvanic
{

class ISoundSource;

/** One playing, paused or finished sound, from ISoundEngine::play2D or play3D.
 *  The caller owns the reference it was handed and drops it when done, before it drops
 *  the engine. Every operation may be called from any thread; most take the engine lock. */
class ISound : public IVirtualRefCounted
{
public:
	virtual ~ISound() {}

	/** The source the sound plays from (no reference added); null when it has none. */
	virtual ISoundSource* getSoundSource() = 0;

	/** Pauses or resumes the sound. */
	virtual void setIsPaused(bool paused = true) = 0;

	/** Whether the sound is paused. */
	virtual bool getIsPaused() = 0;

	/** Stops the sound; it cannot be restarted. The engine removes it at its next update. */
	virtual void stop() = 0;

	/** The sound's own volume (1.0 is unchanged). */
	virtual float getVolume() = 0;

	/** Sets the sound's own volume; not clamped. Applied at the next update. */
	virtual void setVolume(float volume) = 0;

	/** Sets the pan of a 2D sound, from -1 to 1, applied at the next update. A negative pan
	 *  quietens the left channel, so -1 plays on the right channel only; a positive pan
	 *  quietens the right channel, so 1 plays on the left only; 0 is the centre. The pan is
	 *  hard: the quiet side fades out linearly up to |pan| 0.1 and is silent from there on.
	 *  A 3D sound's pan comes from its position instead (see setPosition). */
	virtual void setPan(float pan) = 0;

	/** The pan last set. */
	virtual float getPan() = 0;

	/** Whether the sound restarts at its end. */
	virtual bool isLooped() = 0;

	/** Makes the sound restart (or not) at its end. */
	virtual void setIsLooped(bool looped) = 0;

	/** Whether the sound has ended (or was stopped). */
	virtual bool isFinished() = 0;

	/** Sets the distance up to which a 3D sound is not attenuated. Beyond it the volume is
	 *  min / (distance - min), at most 1, down to its value at the maximum distance, where
	 *  it stays; with OPTION_LINEAR_ATTENUATION it falls linearly from 1 at the minimum to 0
	 *  at the maximum distance. ISoundEngine::setRolloffFactor does not change this. */
	virtual void setMinDistance(float min) = 0;

	/** The minimum distance. */
	virtual float getMinDistance() = 0;

	/** Sets the distance at which the attenuation of a 3D sound ends. */
	virtual void setMaxDistance(float max) = 0;

	/** The maximum distance. */
	virtual float getMaxDistance() = 0;

	/** Sets the position of a 3D sound, applied at the next update. Coordinates are
	 *  left-handed with +y up (ISoundEngine::setListenerPosition): for a listener looking
	 *  along +z, +x is on the right. The pan is the horizontal angle from the look direction
	 *  to the sound over 180 degrees, and pans are hard (setPan): a sound more than 18
	 *  degrees to one side plays on that side only, and one straight behind on the right. */
	virtual void setPosition(vec3d<float> position) = 0;

	/** The position of the sound. */
	virtual vec3d<float> getPosition() = 0;

	/** Stores the velocity of the sound; nothing computes with it. */
	virtual void setVelocity(vec3d<float> vel) = 0;

	/** The velocity last set. */
	virtual vec3d<float> getVelocity() = 0;

	/** The play position in milliseconds, or 0xFFFFFFFF when unknown (finished sound). */
	virtual unsigned int getPlayPosition() = 0;

	/** Seeks to pos milliseconds. Returns false when the sound cannot seek. A tracker module
	 *  starts again at that time in the song, with the song's state there (tempo, volumes,
	 *  notes playing); one whose length is unknown cannot seek. */
	virtual bool setPlayPosition(unsigned int pos) = 0;

	/** Sets the playback speed, kept within 0.01 to 5. Returns false for a finished sound. */
	virtual bool setPlaybackSpeed(float speed = 1.0f) = 0;

	/** The playback speed. */
	virtual float getPlaybackSpeed() = 0;

	/** The length in milliseconds, -1 when unknown. */
	virtual int getPlayLength() = 0;

	/** Always null: this library offers no sound effects. */
	virtual void* getSoundEffectControl() = 0;

	/** Sets the receiver told once when the engine removes the sound; null switches it off.
	 *  The receiver is not reference counted. A sound removed before its receiver is set
	 *  tells no one: another thread may stop every sound between a play and this call. To be
	 *  told for certain, play the sound paused, set the receiver, and resume it if
	 *  isFinished() is still false (when it is true the sound was stopped meanwhile). */
	virtual void setSoundStopEventReceiver(ISoundStopEventReceiver* receiver, void* userData = 0) = 0;
};

} // namespace tolvanic

#endif
