// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicSoundGroup.h"

#include "engine/CTolvanicSoundEngine.h"
#include "platform/ICriticalSection.h"

namespace tolvanic
{

namespace
{

// A guard on the lock of the group's engine, or on nothing once the engine is gone.
tv_internal::ICriticalSection* lockOf(CTolvanicSoundEngine* engine)
{
	return engine ? engine->getCriticalSection() : 0;
}

} // namespace

// The new group takes a reference on its parent and gives it back in the destructor, so the groups
// above stay alive while the chain walks below follow their raw pointers.
CTolvanicSoundGroup::CTolvanicSoundGroup(CTolvanicSoundEngine* owner, const char* groupName,
                                         CTolvanicSoundGroup* parentGroup)
    : name(groupName ? groupName : ""), parent(parentGroup), engine(owner), volume(1.0f), paused(false)
{
	if (parent)
		parent->grab();
}

CTolvanicSoundGroup::~CTolvanicSoundGroup()
{
	if (parent)
		parent->drop();
}

const char* CTolvanicSoundGroup::getName()
{
	return name.c_str();
}

ISoundGroup* CTolvanicSoundGroup::getParent()
{
	return parent;
}

void CTolvanicSoundGroup::setVolume(float newVolume)
{
	if (!(newVolume >= 0.0f)) // NaN too
		return;
	tv_internal::CriticalSectionGuard guard(lockOf(engine.load()));
	// Without the cancel, a fade under way would overwrite the new volume at the next advanceFade.
	fade.cancel();
	volume = newVolume;
}

float CTolvanicSoundGroup::getVolume()
{
	tv_internal::CriticalSectionGuard guard(lockOf(engine.load()));
	return volume;
}

void CTolvanicSoundGroup::setIsPaused(bool pause)
{
	CTolvanicSoundEngine* owner = engine.load();
	tv_internal::CriticalSectionGuard guard(lockOf(owner));
	// Setting the state it already has ends here, so the engine does not go over its pauses again.
	if (paused == pause)
		return;
	paused = pause;
	if (owner)
		owner->applyGroupPauses();
}

bool CTolvanicSoundGroup::getIsPaused()
{
	tv_internal::CriticalSectionGuard guard(lockOf(engine.load()));
	return paused;
}

void CTolvanicSoundGroup::stopAllSounds()
{
	CTolvanicSoundEngine* owner = engine.load();
	tv_internal::CriticalSectionGuard guard(lockOf(owner));
	if (owner)
		owner->stopSoundsOfGroup(this);
}

bool CTolvanicSoundGroup::fadeTo(float target, unsigned int milliseconds, bool stopAtEnd)
{
	// A negative or NaN target is refused before anything changes, so a fade under way runs on.
	if (!(target >= 0.0f))
		return false;
	CTolvanicSoundEngine* owner = engine.load();
	tv_internal::CriticalSectionGuard guard(lockOf(owner));
	const uint64_t frames = owner ? owner->fadeFrames(milliseconds) : 0;
	// Zero frames means an immediate jump, which is also the path of a detached group. Past this
	// block owner is therefore never null.
	if (frames == 0)
	{
		fade.cancel();
		volume = target;
		if (stopAtEnd && owner)
			owner->stopSoundsOfGroup(this);
		return true;
	}
	// Starts from the volume reached so far, so a fade that replaces another does not jump.
	fade.start(volume, target, frames, stopAtEnd);
	// The mix moves it on from its next frame.
	owner->noteFadeStarted(nullptr);
	return true;
}

// Computed on demand by walking up: 0.5 in a parent at 0.8 gives 0.4. Nothing is clamped, so
// volumes above 1 amplify.
float CTolvanicSoundGroup::getChainVolume() const
{
	float v = volume;
	for (const CTolvanicSoundGroup* g = parent; g; g = g->parent)
		v *= g->volume;
	return v;
}

bool CTolvanicSoundGroup::isChainPaused() const
{
	// Each group keeps its own flag, so resuming a parent leaves a nested group that was paused
	// itself still paused.
	for (const CTolvanicSoundGroup* g = this; g; g = g->parent)
		if (g->paused)
			return true;
	return false;
}

bool CTolvanicSoundGroup::contains(const CTolvanicSoundGroup* group) const
{
	// Climbs from the candidate, since groups know only their parent. Null gives false.
	for (const CTolvanicSoundGroup* g = group; g; g = g->parent)
		if (g == this)
			return true;
	return false;
}

bool CTolvanicSoundGroup::isChainFading() const
{
	for (const CTolvanicSoundGroup* g = this; g; g = g->parent)
		if (g->fade.isActive())
			return true;
	return false;
}

void CTolvanicSoundGroup::countSound(int delta)
{
	// Needs no engine lock: the counters are atomic and parent stays as constructed. Each 1 needs
	// a matching -1, or isFadingASound answers wrongly.
	for (CTolvanicSoundGroup* g = this; g; g = g->parent)
		g->soundsWithin.fetch_add(delta);
}

void CTolvanicSoundGroup::advanceFade(uint64_t frames)
{
	if (!fade.isActive())
		return;
	// A stop due at the end is picked up through takeFadeStop, so this flag goes no further.
	bool ended = false;
	volume = fade.advance(frames, ended);
}

} // namespace tolvanic
