// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOUND_GROUP_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOUND_GROUP_H_INCLUDED

#include "ISoundGroup.h"
#include "engine/CTolvanicFade.h"

#include <atomic>
#include <string>

namespace tolvanic
{

class CTolvanicSoundEngine;

/** A sound group of one engine. Its fields change under the engine lock, where the update
 *  pass reads them; the engine keeps one reference until it is dropped and then detaches
 *  the group, which afterwards only answers. */
class CTolvanicSoundGroup : public ISoundGroup
{
public:
	CTolvanicSoundGroup(CTolvanicSoundEngine* engine, const char* name, CTolvanicSoundGroup* parent);
	virtual ~CTolvanicSoundGroup();

	// ISoundGroup
	virtual const char* getName();
	virtual ISoundGroup* getParent();
	virtual void setVolume(float volume);
	virtual float getVolume();
	virtual void setIsPaused(bool paused = true);
	virtual bool getIsPaused();
	virtual void stopAllSounds();
	virtual bool fadeTo(float volume, unsigned int milliseconds, bool stopAtEnd = false);

	/** The engine that made the group, null once it is gone (not counted). */
	CTolvanicSoundEngine* getEngine() const { return engine.load(); }

	/** Engine lock held: the product of this group's volume and those above it. */
	float getChainVolume() const;

	/** Engine lock held: whether this group or one above it is paused. */
	bool isChainPaused() const;

	/** Engine lock held: whether group is this one or nested in it. */
	bool contains(const CTolvanicSoundGroup* group) const;

	/** Engine lock held: frames until this group's fade reaches its end value (0: none
	 *  under way). */
	uint64_t getFadeFramesLeft() const { return fade.framesLeft(); }

	/** Engine lock held: whether a fade of this group or of one above it is under way. */
	bool isChainFading() const;

	/** Engine lock held: moves a fade on by frames. */
	void advanceFade(uint64_t frames);

	/** Counts a sound in (1) or out (-1) of this group, for this group and every one above
	 *  it: a sound joins or leaves, or goes (any thread). */
	void countSound(int delta);

	/** Whether a fade of this group is under way while a sound is in it or in a group nested
	 *  in it (engine lock held). */
	bool isFadingASound() const { return fade.isActive() && soundsWithin.load() > 0; }

	/** Engine lock held: whether a fade that stops the group's sounds at its end has ended
	 *  since the last call. */
	bool takeFadeStop() { return fade.takeStop(); }

	/** The engine is going away (its lock held). */
	void detach() { engine.store(nullptr); }

private:
	std::string name;
	CTolvanicSoundGroup* parent;               // one reference, or null
	std::atomic<CTolvanicSoundEngine*> engine; // not counted
	float volume;                              // engine lock
	bool paused;                               // engine lock
	CTolvanicFade fade;                        // engine lock
	std::atomic<int> soundsWithin{0};          // live sounds in this group or one nested in it
};

} // namespace tolvanic

#endif
