// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicSoundSourceAlias.h"

#include "IAudioStream.h"

namespace tolvanic
{

// Presents an existing source under a second name. The constructor takes one reference on the
// wrapped source and the destructor gives it back, so the pointer stays usable in between. Format,
// stream mode, loading and sound creation are forwarded, while the name and the default volume and
// distances stay in this object's own base fields, because those methods are not overridden.
// Without a wrapped source, setters do nothing and getters answer from the base fields or with a
// failure value.
CTolvanicSoundSourceAlias::CTolvanicSoundSourceAlias(CTolvanicSoundSource* source, const char* name,
                                                     CTolvanicSoundEngine* engine)
    : CTolvanicSoundSource(name, STREAM_MODE_AUTO, engine), aliased(source)
{
	// The registry never passes null; the checks below keep a misuse from
	// crashing.
	if (aliased)
		aliased->grab();
}

CTolvanicSoundSourceAlias::~CTolvanicSoundSourceAlias()
{
	if (aliased)
		aliased->drop();
}

void CTolvanicSoundSourceAlias::setStreamMode(E_STREAM_MODE mode)
{
	if (aliased)
		aliased->setStreamMode(mode);
}

E_STREAM_MODE CTolvanicSoundSourceAlias::getStreamMode()
{
	return aliased ? aliased->getStreamMode() : streamMode;
}

int CTolvanicSoundSourceAlias::getPlayLength()
{
	return aliased ? aliased->getPlayLength() : -1;
}

SAudioStreamFormat CTolvanicSoundSourceAlias::getAudioFormat()
{
	return aliased ? aliased->getAudioFormat() : audioFormat;
}

bool CTolvanicSoundSourceAlias::getIsSeekingSupported()
{
	return aliased ? aliased->getIsSeekingSupported() : seekingSupported;
}

void CTolvanicSoundSourceAlias::forceReloadAtNextUse()
{
	if (aliased)
		aliased->forceReloadAtNextUse();
}

void CTolvanicSoundSourceAlias::setForcedStreamingThreshold(int thresholdBytes)
{
	if (aliased)
		aliased->setForcedStreamingThreshold(thresholdBytes);
}

int CTolvanicSoundSourceAlias::getForcedStreamingThreshold()
{
	return aliased ? aliased->getForcedStreamingThreshold() : forcedStreamingThreshold.load();
}

void* CTolvanicSoundSourceAlias::getSampleData()
{
	return aliased ? aliased->getSampleData() : 0;
}

void CTolvanicSoundSourceAlias::preload(tv_internal::io::IFileSystem* fs)
{
	if (aliased)
		aliased->preload(fs);
}

CTolvanicSound* CTolvanicSoundSourceAlias::createTolvanicSound(tv_internal::io::IFileSystem* fs, bool looped,
                                                               bool is3D, bool withEffects, float minDistance,
                                                               float maxDistance, IAudioStream* prepared)
{
	if (!aliased)
	{
		// The stream in prepared is taken over by this call even when no sound results, so its
		// reference must be released here or it would leak.
		if (prepared)
			prepared->drop();
		return 0;
	}
	return aliased->createTolvanicSound(fs, looped, is3D, withEffects, minDistance, maxDistance, prepared);
}

bool CTolvanicSoundSourceAlias::prepareSound(tv_internal::io::IFileSystem* fs, IAudioStream*& stream)
{
	// Cleared before the null check, so a false result caused by a missing source still leaves the
	// caller a null stream and not an uninitialised pointer.
	stream = 0;
	return aliased && aliased->prepareSound(fs, stream);
}

} // namespace tolvanic
