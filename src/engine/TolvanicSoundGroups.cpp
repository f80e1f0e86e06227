// SPDX-License-Identifier: Zlib
// The exported entry points of sound groups and fades.
#include "ISoundGroup.h"

#include "engine/CTolvanicSound.h"
#include "engine/CTolvanicSoundEngine.h"
#include "engine/CTolvanicSoundGroup.h"

namespace tolvanic
{

namespace
{

// Only engines, sounds and groups of this library take part; anything else is refused.
CTolvanicSoundEngine* ourEngine(ISoundEngine* engine)
{
	// A foreign implementation casts to null just as a null argument does, so callers test one
	// pointer for both cases.
	return engine ? dynamic_cast<CTolvanicSoundEngine*>(engine) : 0;
}

CTolvanicSound* ourSound(ISound* sound)
{
	return sound ? dynamic_cast<CTolvanicSound*>(sound) : 0;
}

CTolvanicSoundGroup* ourGroup(ISoundGroup* group)
{
	return group ? dynamic_cast<CTolvanicSoundGroup*>(group) : 0;
}

} // namespace

TOLVANIC_API ISoundGroup* createSoundGroup(ISoundEngine* engine, const char* name, ISoundGroup* parent)
{
	CTolvanicSoundEngine* ours = ourEngine(engine);
	CTolvanicSoundGroup* parentGroup = ourGroup(parent);
	// A null parent is valid and is passed on as null. A parent that was given but fails the cast
	// refuses the call, so the group is not created without the parent asked for.
	if (!ours || (parent && !parentGroup))
		return 0;
	return ours->createSoundGroup(name, parentGroup);
}

TOLVANIC_API ISoundGroup* getSoundGroup(ISoundEngine* engine, const char* name)
{
	CTolvanicSoundEngine* ours = ourEngine(engine);
	return ours ? ours->findSoundGroup(name) : 0;
}

TOLVANIC_API bool setSoundGroup(ISound* sound, ISoundGroup* group)
{
	CTolvanicSound* ours = ourSound(sound);
	CTolvanicSoundGroup* groupOfOurs = ourGroup(group);
	// Null is let through to setGroup. A non-null group that fails the cast returns false before
	// the sound is touched, so it is not mistaken for null.
	if (!ours || (group && !groupOfOurs))
		return false;
	return ours->setGroup(groupOfOurs);
}

TOLVANIC_API ISoundGroup* getSoundGroupOf(ISound* sound)
{
	CTolvanicSound* ours = ourSound(sound);
	return ours ? ours->getGroup() : 0;
}

TOLVANIC_API bool fadeSound(ISound* sound, float volume, unsigned int milliseconds, bool stopAtEnd)
{
	CTolvanicSound* ours = ourSound(sound);
	// The && skips the fade for a null or foreign sound and gives false.
	return ours && ours->fadeVolume(volume, milliseconds, stopAtEnd);
}

} // namespace tolvanic
