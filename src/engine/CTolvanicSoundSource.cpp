// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicSoundSource.h"

#include "ISound.h"
#include "engine/CTolvanicBufferedSamples.h"
#include "engine/CTolvanicSound.h"
#include "engine/CTolvanicSoundEngine.h"
#include "platform/ICriticalSection.h"
#include "platform/Printer.h"
#include "platform/io/IFileSystem.h"

#include <climits>

namespace tolvanic
{

namespace
{

// Largest decoded size an automatic source decodes fully; one byte more is
// streamed.
const long long AutoFullDecodeLimit = 512000;

const char* const ForcedStreamingMessage =
    "No streaming was specified, but forcing to play sound streamed (See "
    "ISoundSource::setForcedStreamingThreshold)";

} // namespace

CTolvanicSoundSource::CTolvanicSoundSource(const char* n, E_STREAM_MODE mode, CTolvanicSoundEngine* e)
    : name(n), streamMode(mode), forcedStreamingThreshold(2000000), defaultMinDistance(-1.0f),
      defaultMaxDistance(-1.0f), defaultVolume(1.0f), audioFormat(), seekingSupported(true),
      bufferedSamples(0), engine(e), metaData(0), releasedByRegistry(false), refusedFile(),
      refusedFileKnown(false)
{
	audioFormat.channelCount = 0;
	audioFormat.frameCount = 0;
	audioFormat.sampleRate = 0;
	audioFormat.sampleFormat = SAMPLE_FORMAT_U8;
}

CTolvanicSoundSource::~CTolvanicSoundSource()
{
	if (engine && releasedByRegistry)
		engine->forgetReleasedSource(this);
	if (bufferedSamples)
		bufferedSamples->drop();
	bufferedSamples = 0;
}

const char* CTolvanicSoundSource::getName()
{
	return name.c_str();
}

void CTolvanicSoundSource::setStreamMode(E_STREAM_MODE mode)
{
	streamMode = mode;
}

E_STREAM_MODE CTolvanicSoundSource::getStreamMode()
{
	return streamMode;
}

int CTolvanicSoundSource::getPlayLength()
{
	getFormatInfoFromFileIfNotYetDone();
	if (audioFormat.channelCount == 0 || audioFormat.sampleRate == 0 || audioFormat.frameCount < 0)
		return -1;
	const float length = (float)audioFormat.frameCount * 1000.0f / (float)audioFormat.sampleRate;
	if (!(length > 0.0f))
		return 0;
	// Beyond the unsigned range the conversion would be undefined; keep the
	// largest value.
	if (length >= 4294967296.0f)
		return (int)0xFFFFFFFFu;
	return (int)(unsigned int)length;
}

SAudioStreamFormat CTolvanicSoundSource::getAudioFormat()
{
	getFormatInfoFromFileIfNotYetDone();
	return audioFormat;
}

bool CTolvanicSoundSource::getIsSeekingSupported()
{
	getFormatInfoFromFileIfNotYetDone();
	return seekingSupported;
}

void CTolvanicSoundSource::setDefaultVolume(float volume)
{
	// Written so that a NaN passes both tests and is stored as it came.
	if (volume < 0.0f)
		volume = 0.0f;
	else if (volume > 1.0f)
		volume = 1.0f;
	defaultVolume = volume;
}

float CTolvanicSoundSource::getDefaultVolume()
{
	return defaultVolume;
}

void CTolvanicSoundSource::setDefaultMinDistance(float minDistance)
{
	defaultMinDistance = minDistance;
}

float CTolvanicSoundSource::getDefaultMinDistance()
{
	if (defaultMinDistance > 0.0f)
		return defaultMinDistance;
	return engine ? engine->getDefault3DSoundMinDistance() : 1.0f;
}

void CTolvanicSoundSource::setDefaultMaxDistance(float maxDistance)
{
	defaultMaxDistance = maxDistance;
}

float CTolvanicSoundSource::getDefaultMaxDistance()
{
	if (defaultMaxDistance > 0.0f)
		return defaultMaxDistance;
	return engine ? engine->getDefault3DSoundMaxDistance() : 1000000000.0f;
}

void CTolvanicSoundSource::forceReloadAtNextUse()
{
	// The samples' count is a plain integer that the update thread changes too, when it
	// releases the stream of a sound that ended: drop our reference under the engine lock.
	tv_internal::CriticalSectionGuard guard(engine ? engine->getCriticalSection() : 0);
	if (bufferedSamples)
		bufferedSamples->drop();
	bufferedSamples = 0;
	refusedFileKnown = false;
}

void CTolvanicSoundSource::setForcedStreamingThreshold(int thresholdBytes)
{
	forcedStreamingThreshold = thresholdBytes;
}

int CTolvanicSoundSource::getForcedStreamingThreshold()
{
	return forcedStreamingThreshold;
}

void* CTolvanicSoundSource::getSampleData()
{
	getFormatInfoFromFileIfNotYetDone();
	return bufferedSamples ? bufferedSamples->data : 0;
}

void CTolvanicSoundSource::preload(tv_internal::io::IFileSystem* fs)
{
	createTolvanicSoundInternal(true, fs, false, false, false, 0.0f, 0.0f);
}

CTolvanicSound* CTolvanicSoundSource::createTolvanicSound(tv_internal::io::IFileSystem* fs, bool looped,
                                                          bool is3D, bool withEffects, float minDistance,
                                                          float maxDistance)
{
	return createTolvanicSoundInternal(false, fs, looped, is3D, withEffects, minDistance, maxDistance);
}

IFileReader* CTolvanicSoundSource::createReadFileFromSource(tv_internal::io::IFileSystem* fs)
{
	return fs ? fs->createFileReader(name.c_str()) : 0;
}

void CTolvanicSoundSource::getFormatInfoFromFileIfNotYetDone()
{
	if (audioFormat.channelCount != 0 || !engine)
		return;
	// The play path loads the file; a sound started paused comes back and is
	// discarded at once.
	ISound* sound = engine->play2D(this, false, true, false, false);
	if (sound)
	{
		sound->stop();
		sound->drop();
	}
}

void CTolvanicSoundSource::detachFromEngine()
{
	engine = 0;
	releasedByRegistry = false;
}

CTolvanicSound* CTolvanicSoundSource::createTolvanicSoundInternal(bool preloadOnly,
                                                                  tv_internal::io::IFileSystem* fs,
                                                                  bool looped, bool is3D, bool withEffects,
                                                                  float minDistance, float maxDistance)
{
	if (!engine)
		return 0;

	if (bufferedSamples)
	{
		if (preloadOnly)
			return 0;
		return engine->createSound(bufferedSamples, this, looped, is3D, minDistance, maxDistance,
		                           withEffects);
	}

	IFileReader* file = createReadFileFromSource(fs);
	if (!file)
	{
		tv_internal::os::Printer::log("Could not open sound file", name.c_str(), LOG_NORMAL);
		return 0;
	}

	// A file no loader could read is not offered to the loaders again until it changes: a
	// damaged file played every frame would otherwise cost a full round of decoder attempts
	// (and whatever a decoder loses on a failed open) each time.
	const tv_internal::io::SFileStamp stamp = tv_internal::io::getFileStamp(file);
	if (refusedFileKnown && stamp == refusedFile)
	{
		engine->reportNoStream(engine->lowerCaseFileName(file).c_str());
		file->drop();
		return 0;
	}
	IAudioStream* stream = engine->createAudioStream(file);
	if (!stream)
	{
		refusedFile = stamp;
		refusedFileKnown = true;
		file->drop();
		return 0;
	}
	refusedFileKnown = false;

	audioFormat = stream->getFormat();
	seekingSupported = stream->getIsSeekingSupported();

	// The decoded size in 64 bits: a size beyond the signed 32-bit range cannot
	// be held in one block and is streamed instead of being allocated with a
	// wrapped size.
	const long long decodedSize = audioFormat.getSampleDataSize64();
	const bool sizeFits = decodedSize <= INT_MAX;
	const bool fullDecodeAsked = streamMode == STREAM_MODE_NO_STREAMING;
	if (streamMode == STREAM_MODE_AUTO)
	{
		if (audioFormat.frameCount < 0 || decodedSize > AutoFullDecodeLimit)
			streamMode = STREAM_MODE_STREAMING;
		else
			streamMode = STREAM_MODE_NO_STREAMING;
	}
	else if (streamMode == STREAM_MODE_NO_STREAMING)
	{
		if (audioFormat.frameCount < 0 || !sizeFits ||
		    (forcedStreamingThreshold >= 1 && (long long)forcedStreamingThreshold < decodedSize))
		{
			tv_internal::os::Printer::log(ForcedStreamingMessage, name.c_str(), LOG_NORMAL);
			streamMode = STREAM_MODE_STREAMING;
		}
	}

	if (streamMode == STREAM_MODE_NO_STREAMING)
	{
		CTolvanicBufferedSamples* samples = new CTolvanicBufferedSamples(0, audioFormat);
		if (decodedSize > 0 && !samples->data)
		{
			// The block could not be allocated: stream instead of decoding into
			// nothing.
			samples->drop();
			if (fullDecodeAsked)
				tv_internal::os::Printer::log(ForcedStreamingMessage, name.c_str(), LOG_NORMAL);
			streamMode = STREAM_MODE_STREAMING;
		}
		else
		{
			bufferedSamples = samples;
			int delivered = 0;
			if (samples->data && audioFormat.frameCount > 0)
				delivered = stream->readFrames(samples->data, audioFormat.frameCount);
			if (delivered < 0)
				delivered = 0;
			if (delivered < samples->format.frameCount)
				samples->format.frameCount = delivered;
		}
	}

	CTolvanicSound* result = 0;
	if (!preloadOnly)
	{
		if (streamMode == STREAM_MODE_NO_STREAMING)
			result = engine->createSound(bufferedSamples, this, looped, is3D, minDistance, maxDistance,
			                             withEffects);
		else
			result = engine->createStream(stream, this, looped, is3D, minDistance, maxDistance, withEffects);
	}

	stream->drop();
	file->drop();
	return result;
}

} // namespace tolvanic
