// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOUND_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOUND_H_INCLUDED

#include "ISound.h"
#include "engine/CTolvanicFade.h"
#include "platform/ICriticalSection.h"

#include <atomic>

namespace tolvanic
{

class CTolvanicSoundGroup;
class CTolvanicSoundSource;

/** The object behind an ISound handle: the parameters the application steers, a reference
 *  to its source and the optional stop-event receiver. Audio comes from a subclass through
 *  the hook operations. grab and drop come from CVirtualUnknown. Locked operations take the
 *  engine lock through the source's engine. */
class CTolvanicSound : public ISound
{
public:
	CTolvanicSound(CTolvanicSoundSource* source, bool looped, float minDistance, float maxDistance);
	virtual ~CTolvanicSound();

	// ISound
	virtual ISoundSource* getSoundSource();
	virtual void setIsPaused(bool paused = true);
	virtual bool getIsPaused();
	virtual void stop();
	virtual float getVolume();
	virtual void setVolume(float volume);
	virtual void setPan(float pan);
	virtual float getPan();
	virtual bool isLooped();
	virtual void setIsLooped(bool looped);
	virtual bool isFinished();
	virtual void setMinDistance(float min);
	virtual float getMinDistance();
	virtual void setMaxDistance(float max);
	virtual float getMaxDistance();
	virtual void setPosition(vec3d<float> position);
	virtual vec3d<float> getPosition();
	virtual void setVelocity(vec3d<float> vel);
	virtual vec3d<float> getVelocity();
	virtual unsigned int getPlayPosition();
	virtual bool setPlayPosition(unsigned int pos);
	virtual bool setPlaybackSpeed(float speed = 1.0f);
	virtual float getPlaybackSpeed();
	virtual int getPlayLength();
	virtual void* getSoundEffectControl();
	virtual void setSoundStopEventReceiver(ISoundStopEventReceiver* receiver, void* userData = 0);

	// Hooks, called with the engine lock held.
	// "interal" is the interface's own spelling: drivers override the hook by this name.
	virtual void interalUpdate(float masterVolume, vec3d<float> listenerPosition, vec3d<float> listenerLook,
	                           vec3d<float> listenerUp, bool linearAttenuation, float rolloffFactor);
	virtual void internalStop();
	virtual void internalPlay();
	virtual void internalFinalStop();
	virtual bool internalCanBeRemoved();
	virtual void internalSetPan(float pan);
	virtual void internalSetVolume(float volume);

	// Non-virtual.
	void setIs3D(bool is3D) { this->is3D = is3D; }
	bool getIs3D() const { return is3D; }

	/** Whether a stop-event receiver is set. */
	bool hasStopEventReceiver() const { return stopEventReceiver != 0; }

	/** Tells the receiver (if any) why the sound stopped. No lock. */
	void sendStopEvent(bool sourceRemoval);

	/** The receiver and its user pointer (engine lock held). */
	ISoundStopEventReceiver* getStopEventReceiver(void*& userPointer) const
	{
		userPointer = receiverUserPointer;
		return stopEventReceiver;
	}

	/** Why the sound stopped: the source was removed, else stop() was called, else it ended. */
	E_SOUND_STOP_CAUSE getStopCause(bool sourceRemoval) const;

	/** Computes the mixer's pan and volume from the listener and the sound's parameters and
	 *  hands them to internalSetPan and internalSetVolume, in that order. */
	void internalSoftwareUpdatePanAndVolume(float masterVolume, vec3d<float> listenerPosition,
	                                        vec3d<float> listenerLook, vec3d<float> listenerUp,
	                                        bool linearAttenuation, float rolloffFactor);

	/** The pitch factor of the Doppler shift from the last update, 1 while the engine's 3D
	 *  model has it off or the sound is 2D (engine lock held). The mixer multiplies the
	 *  playback speed by it. */
	float getDopplerPitch() const { return dopplerPitch; }

	/** The group the sound is in, or null (engine lock held; no reference added). */
	CTolvanicSoundGroup* getGroup() const { return group; }

	/** Puts the sound into group (null: none) and follows its pause state at once; false
	 *  for a group of another engine. Takes the engine lock. */
	bool setGroup(CTolvanicSoundGroup* group);

	/** Engine lock held: holds the sound silent while a group above it is paused, or lets it
	 *  go on; the sound's own pause state is left as the application set it. */
	void setHeldByGroup(bool held);

	/** Whether the sound is paused, by the application or by a group: the mixer passes it by. */
	bool isHeld() const { return paused.load() || heldByGroup.load(); }

	/** Starts a fade of the sound's volume to target over milliseconds (takes the engine
	 *  lock); false for a negative or NaN target. */
	bool fadeVolume(float target, unsigned int milliseconds, bool stopAtEnd);

	/** Whether a fade of the sound's own volume is under way (engine lock held). */
	bool isFading() const { return fade.isActive(); }

	/** Frames until that fade reaches its end value (0: none under way; engine lock held). */
	uint64_t getFadeFramesLeft() const { return fade.framesLeft(); }

	/** Engine lock held: moves a fade on by frames. */
	void advanceFade(uint64_t frames);

	/** Engine lock held, between two pieces of a mix: stops the sound when its fade ended
	 *  since the last call and asks for that; true when it did. */
	bool stopIfFadeEnded();

	/** stop() carried out at once, also during a mix: the engine calls it between two pieces
	 *  of a mix, where no voice is being read (engine lock held). */
	void internalStopByUser();

protected:
	/** The lock every locked operation takes: the engine lock of the source's engine (no
	 *  reference added), or null for a source without an engine (only seen in tests). */
	tv_internal::ICriticalSection* getEngineLock();

	/** The locked access of the ISound operations: with no source, neutral without taking a
	 *  lock; otherwise work() under the engine lock, or neutral when the source is gone by
	 *  then. */
	template <typename Result, typename Work>
	Result locked(Result neutral, Work work)
	{
		if (!source)
			return neutral;
		tv_internal::CriticalSectionGuard guard(getEngineLock());
		return source ? work() : neutral;
	}

	/** The same for an operation without a result (a setter: nothing happens without a source). */
	template <typename Work>
	void locked(Work work)
	{
		if (!source)
			return;
		tv_internal::CriticalSectionGuard guard(getEngineLock());
		if (source)
			work();
	}

	vec3d<float> position;
	vec3d<float> velocity;
	float volume;
	float pan;
	float minDistance;
	float maxDistance;
	CTolvanicSoundSource* source;               // owned, one reference
	ISoundStopEventReceiver* stopEventReceiver; // not counted
	void* receiverUserPointer;                  // the application's, handed back to the receiver untouched
	std::atomic<bool> paused;                   // read without the engine lock by getIsPaused
	bool is3D;
	bool looped;
	bool stoppedByUser;
	float dopplerPitch = 1.0f;            // engine lock
	CTolvanicSoundGroup* group = nullptr; // one reference, or null; engine lock
	std::atomic<bool> heldByGroup{false}; // written under the engine lock, read by isHeld
	CTolvanicFade fade;                   // engine lock
	bool listedAsFading = false;          // in the engine's fadingSounds; engine lock

	friend class CTolvanicSoundEngine; // keeps listedAsFading with its list

private:
	/** The default attenuation of a 3D sound at dist from the listener: inverse, or linear
	 *  with the engine's linear-attenuation option, between the minimum and maximum
	 *  distance, limited to 1 beyond the minimum distance. */
	float defaultAttenuation(float v, float dist, bool linearAttenuation) const;

	/** The default pan of a sound at delta: the signed angle from the look direction, over
	 *  180, measured in the plane across the up vector's dominant axis. */
	static float defaultPan(const vec3d<float>& delta, const vec3d<float>& listenerLook,
	                        const vec3d<float>& listenerUp);
};

} // namespace tolvanic

#endif
