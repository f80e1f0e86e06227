// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_SOUND_GROUP_H_INCLUDED
#define TOLVANIC_I_SOUND_GROUP_H_INCLUDED

#include "IRefCounted.h"
#include "tolCompileConfig.h"

/** @file
 *  Sound groups: named sets of sounds with a volume, a pause state and a fade of their own,
 *  which may nest (a master group holding music, effects and interface, say). A program
 *  that makes no group hears every sound exactly as before. */

namespace tolvanic
{

class ISound;
class ISoundEngine;

/** A named group of sounds of one engine. A sound in a group is heard at its own volume
 *  times the volume of its group and of every group above it (and the engine's master
 *  volume); it is paused while it, or any group it is in, is paused. Pausing and resuming a
 *  group never changes a sound's own pause state: a sound the game paused itself stays
 *  paused when its group resumes. Changes of volume and pause glide over a few
 *  milliseconds, as every change of a sound's volume does, so they never click.
 *
 *  The engine keeps every group it made until the engine is dropped; the application owns
 *  the references it was handed (drop them when done). Once the engine is gone a group
 *  still answers, but nothing it does is heard. Any thread may call every operation. */
class ISoundGroup : public IRefCounted
{
public:
	virtual ~ISoundGroup() {}

	/** The name the group was made with. */
	virtual const char* getName() = 0;

	/** The group this one is nested in, or null for a top-level group (no reference added). */
	virtual ISoundGroup* getParent() = 0;

	/** Sets the group's own volume (0 and up; 1 leaves its sounds as they are). A negative
	 *  or NaN volume is ignored. Ends a fade under way. Heard from the next update pass. */
	virtual void setVolume(float volume) = 0;

	/** The group's own volume, or the value a fade under way has reached. */
	virtual float getVolume() = 0;

	/** Pauses or resumes every sound in the group and in the groups nested in it, at once.
	 *  A sound stays paused while any group above it is paused, and while it is paused itself. */
	virtual void setIsPaused(bool paused = true) = 0;

	/** The group's own pause state (not that of the groups above it). */
	virtual bool getIsPaused() = 0;

	/** Stops every sound in the group and in the groups nested in it, as ISound::stop does
	 *  (each stop event says STOP_CAUSE_STOPPED_BY_USER). */
	virtual void stopAllSounds() = 0;

	/** Moves the group's volume from its current value to volume over milliseconds, in a
	 *  straight line, counted in mixed frames from the first frame mixed after the call (so
	 *  to the sample, whatever the update rate): the last frame of the fade has the new
	 *  volume. With stopAtEnd its sounds stop on that frame, as stopAllSounds stops them.
	 *  milliseconds 0 sets the volume at once. Returns false for a negative or NaN volume. */
	virtual bool fadeTo(float volume, unsigned int milliseconds, bool stopAtEnd = false) = 0;
};

/** Makes a group named name in engine, nested in parent (null: a top-level group), with
 *  volume 1, not paused. Returns the group with one reference for the caller, or null, with
 *  a log line, when engine is null or was not made by this library, name is null or empty
 *  or names a group of the engine already, or parent belongs to another engine. */
TOLVANIC_API ISoundGroup* createSoundGroup(ISoundEngine* engine, const char* name, ISoundGroup* parent = 0);

/** The group of engine named name, or null (no reference added; the engine keeps it). */
TOLVANIC_API ISoundGroup* getSoundGroup(ISoundEngine* engine, const char* name);

/** Puts sound into group (null: into no group), leaving the group it was in; its volume and
 *  pause follow the new group's from now on. Play a sound paused and put it into its group
 *  before resuming it, so that it is heard at the group's volume from its first frame.
 *  Returns false when sound is null or not of this library, or group belongs to another
 *  engine. */
TOLVANIC_API bool setSoundGroup(ISound* sound, ISoundGroup* group);

/** The group sound is in, or null (no reference added). */
TOLVANIC_API ISoundGroup* getSoundGroupOf(ISound* sound);

/** Moves sound's volume from its current value to volume over milliseconds, in a straight
 *  line counted in mixed frames from the first frame mixed after the call (to the sample),
 *  as setVolume would at the end; with stopAtEnd the sound stops on the fade's last frame,
 *  with its stop event at the next update pass. A fade in at start:
 *  play the sound paused, setVolume(0), fadeSound to the volume wanted, resume it. A later
 *  setVolume ends the fade. Returns false when sound is null or not of this library, or
 *  volume is negative or NaN. */
TOLVANIC_API bool fadeSound(ISound* sound, float volume, unsigned int milliseconds, bool stopAtEnd = false);

} // namespace tolvanic

#endif
