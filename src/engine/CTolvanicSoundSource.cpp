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

// Largest block a full decode allocates before the stream has shown that it delivers that
// much: what a file announces may be far more than it holds.
const long long InitialDecodeBytes = 4 << 20;

// The loads under way on this thread, innermost first: one stack frame each.
struct SLoadOnThread
{
	const CTolvanicSoundSource* source;
	const SLoadOnThread* outer;
};
thread_local const SLoadOnThread* loadsOnThisThread = nullptr;

bool isLoadingOnThisThread(const CTolvanicSoundSource* source)
{
	for (const SLoadOnThread* load = loadsOnThisThread; load; load = load->outer)
		if (load->source == source)
			return true;
	return false;
}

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
	std::lock_guard<std::mutex> state(stateLock);
	streamMode = mode;
}

E_STREAM_MODE CTolvanicSoundSource::getStreamMode()
{
	std::lock_guard<std::mutex> state(stateLock);
	return streamMode;
}

SAudioStreamFormat CTolvanicSoundSource::getLoadedFormat()
{
	std::lock_guard<std::mutex> state(stateLock);
	return audioFormat;
}

int CTolvanicSoundSource::getPlayLength()
{
	getFormatInfoFromFileIfNotYetDone();
	const SAudioStreamFormat audioFormat = getLoadedFormat();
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
	return getLoadedFormat();
}

bool CTolvanicSoundSource::getIsSeekingSupported()
{
	getFormatInfoFromFileIfNotYetDone();
	std::lock_guard<std::mutex> state(stateLock);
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
	const float distance = defaultMinDistance;
	if (distance > 0.0f)
		return distance;
	return engine ? engine->getDefault3DSoundMinDistance() : 1.0f;
}

void CTolvanicSoundSource::setDefaultMaxDistance(float maxDistance)
{
	defaultMaxDistance = maxDistance;
}

float CTolvanicSoundSource::getDefaultMaxDistance()
{
	const float distance = defaultMaxDistance;
	if (distance > 0.0f)
		return distance;
	return engine ? engine->getDefault3DSoundMaxDistance() : 1000000000.0f;
}

void CTolvanicSoundSource::forceReloadAtNextUse()
{
	CTolvanicBufferedSamples* samples;
	{
		std::lock_guard<std::mutex> state(stateLock);
		samples = bufferedSamples;
		bufferedSamples = 0;
		refusedFileKnown = false;
	}
	// Sounds that play from the samples hold references of their own.
	if (samples)
		samples->drop();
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
	std::lock_guard<std::mutex> state(stateLock);
	return bufferedSamples ? bufferedSamples->data : 0;
}

void CTolvanicSoundSource::preload(tv_internal::io::IFileSystem* fs)
{
	createTolvanicSoundInternal(true, fs, false, false, false, 0.0f, 0.0f, 0);
}

CTolvanicSound* CTolvanicSoundSource::createTolvanicSound(tv_internal::io::IFileSystem* fs, bool looped,
                                                          bool is3D, bool withEffects, float minDistance,
                                                          float maxDistance, IAudioStream* prepared)
{
	return createTolvanicSoundInternal(false, fs, looped, is3D, withEffects, minDistance, maxDistance,
	                                   prepared);
}

IFileReader* CTolvanicSoundSource::createReadFileFromSource(tv_internal::io::IFileSystem* fs)
{
	return fs ? fs->createFileReader(name.c_str()) : 0;
}

void CTolvanicSoundSource::getFormatInfoFromFileIfNotYetDone()
{
	if (!engine || getLoadedFormat().channelCount != 0)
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

bool CTolvanicSoundSource::isLoadingOnCallingThread()
{
	return loadsOnThisThread != nullptr;
}

void CTolvanicSoundSource::detachFromEngine()
{
	engine = 0;
	releasedByRegistry = false;
}

CTolvanicBufferedSamples* CTolvanicSoundSource::grabBufferedSamples()
{
	std::lock_guard<std::mutex> state(stateLock);
	if (bufferedSamples)
		bufferedSamples->grab();
	return bufferedSamples;
}

bool CTolvanicSoundSource::prepareSound(tv_internal::io::IFileSystem* fs, IAudioStream*& stream)
{
	stream = 0;
	return engine && load(fs, stream);
}

CTolvanicSound* CTolvanicSoundSource::createTolvanicSoundInternal(bool preloadOnly,
                                                                  tv_internal::io::IFileSystem* fs,
                                                                  bool looped, bool is3D, bool withEffects,
                                                                  float minDistance, float maxDistance,
                                                                  IAudioStream* prepared)
{
	if (!engine)
	{
		if (prepared)
			prepared->drop();
		return 0;
	}

	// A source with decoded samples plays from them whatever its mode, until a reload.
	CTolvanicBufferedSamples* samples = grabBufferedSamples();
	IAudioStream* stream = 0;
	if (samples)
	{
		if (prepared)
			prepared->drop();
	}
	else
	{
		// Loaded now unless the play prepared it already, outside the engine lock.
		stream = prepared;
		const bool loaded = stream || load(fs, stream);
		if (loaded && !stream)
			samples = grabBufferedSamples(); // decoded by this load or a racing one
	}

	CTolvanicSound* result = 0;
	if (!preloadOnly)
	{
		if (samples)
			result = engine->createSound(samples, this, looped, is3D, minDistance, maxDistance, withEffects);
		else if (stream)
			result = engine->createStream(stream, this, looped, is3D, minDistance, maxDistance, withEffects);
	}
	if (samples)
		samples->drop();
	if (stream)
		stream->drop();
	return result;
}

bool CTolvanicSoundSource::load(tv_internal::io::IFileSystem* fs, IAudioStream*& result)
{
	result = 0;
	// A file factory, loader or decoder of this source that plays it again would wait for
	// its own load.
	if (isLoadingOnThisThread(this))
	{
		tv_internal::os::Printer::log("Cannot load sound source from inside its own load", name.c_str(),
		                              LOG_ERROR);
		return false;
	}
	// One load of this source at a time: a play that comes while another decodes waits for
	// it and then plays from its samples, so the file is decoded once. A thread that holds
	// the engine lock does not wait: the load under way may itself be waiting for the engine
	// lock (a file factory or a decoder that calls the engine).
	std::unique_lock<std::mutex> loading(loadLock, std::defer_lock);
	if (engine->isLockedByCallingThread())
	{
		if (!loading.try_lock())
		{
			tv_internal::os::Printer::log("Cannot load sound source while another thread loads it, from a "
			                              "callback that holds the engine lock",
			                              name.c_str(), LOG_ERROR);
			return false;
		}
	}
	else
		loading.lock();
	const SLoadOnThread thisLoad = {this, loadsOnThisThread};
	loadsOnThisThread = &thisLoad;
	struct SLoadEnd
	{
		const SLoadOnThread* outer;
		~SLoadEnd() { loadsOnThisThread = outer; }
	} loadEnd = {thisLoad.outer};
	{
		std::lock_guard<std::mutex> state(stateLock);
		if (bufferedSamples)
			return true;
	}

	IFileReader* file = createReadFileFromSource(fs);
	if (!file)
	{
		tv_internal::os::Printer::log("Could not open sound file", name.c_str(), LOG_NORMAL,
		                              LOG_CATEGORY_FILE_MISSING);
		return false;
	}

	// A file no loader could read is not offered to the loaders again until it changes: a
	// damaged file played every frame would otherwise cost a full round of decoder attempts
	// (and whatever a decoder loses on a failed open) each time.
	const tv_internal::io::SFileStamp stamp = tv_internal::io::getFileStamp(file);
	bool refusedBefore;
	{
		std::lock_guard<std::mutex> state(stateLock);
		refusedBefore = refusedFileKnown && stamp == refusedFile;
	}
	if (refusedBefore)
	{
		engine->reportNoStream(engine->lowerCaseFileName(file).c_str(), file->getFileName());
		file->drop();
		return false;
	}
	IAudioStream* stream = engine->createAudioStream(file);
	file->drop(); // a stream that reads the file holds it
	{
		std::lock_guard<std::mutex> state(stateLock);
		refusedFile = stamp;
		refusedFileKnown = stream == 0;
	}
	if (!stream)
		return false;

	const SAudioStreamFormat format = stream->getFormat();
	const bool seekable = stream->getIsSeekingSupported();
	E_STREAM_MODE mode = getStreamMode();
	const int threshold = forcedStreamingThreshold.load();

	// The decoded size in 64 bits: a size beyond the signed 32-bit range cannot be held in one
	// block and is streamed instead of being allocated with a wrapped size.
	const long long decodedSize = format.getSampleDataSize64();
	const bool sizeFits = decodedSize <= INT_MAX;
	const bool fullDecodeAsked = mode == STREAM_MODE_NO_STREAMING;
	if (mode == STREAM_MODE_AUTO)
	{
		if (format.frameCount < 0 || decodedSize > AutoFullDecodeLimit)
			mode = STREAM_MODE_STREAMING;
		else
			mode = STREAM_MODE_NO_STREAMING;
	}
	else if (mode == STREAM_MODE_NO_STREAMING)
	{
		if (format.frameCount < 0 || !sizeFits || (threshold >= 1 && (long long)threshold < decodedSize))
		{
			tv_internal::os::Printer::log(ForcedStreamingMessage, name.c_str(), LOG_NORMAL);
			mode = STREAM_MODE_STREAMING;
		}
	}

	CTolvanicBufferedSamples* samples = 0;
	if (mode == STREAM_MODE_NO_STREAMING)
	{
		samples = decodeFully(stream, format);
		if (!samples)
		{
			// The block could not be allocated: stream instead of decoding into nothing.
			if (fullDecodeAsked)
				tv_internal::os::Printer::log(ForcedStreamingMessage, name.c_str(), LOG_NORMAL);
			mode = STREAM_MODE_STREAMING;
			if (!stream->setPosition(0))
			{
				stream->drop();
				stream = 0;
			}
		}
	}

	{
		std::lock_guard<std::mutex> state(stateLock);
		audioFormat = format;
		// Decoded data is what the stream delivered: the format describes the block that
		// getSampleData hands out, never more frames than it holds.
		if (samples)
			audioFormat.frameCount = samples->format.frameCount;
		seekingSupported = seekable;
		streamMode = mode;
		bufferedSamples = samples; // none before: checked under the load lock
	}
	if (samples && stream)
	{
		stream->drop();
		stream = 0;
	}
	result = stream;
	return samples || stream;
}

CTolvanicBufferedSamples* CTolvanicSoundSource::decodeFully(IAudioStream* stream,
                                                            const SAudioStreamFormat& format)
{
	// What a stream announces is not trusted for the allocation: a damaged header may claim
	// gigabytes for a few frames. The block starts at the announced size or InitialDecodeBytes,
	// whichever is smaller, grows by doubling while the stream keeps delivering, and is cut
	// to what was delivered at the end. Sounds up to that size are read in one call.
	const long long frameBytes = (long long)format.channelCount * format.getSampleSize();
	if (frameBytes <= 0 || format.frameCount <= 0)
		return new CTolvanicBufferedSamples(0, format);
	SAudioStreamFormat first = format;
	const long long initialFrames = InitialDecodeBytes / frameBytes > 0 ? InitialDecodeBytes / frameBytes : 1;
	if (first.frameCount > initialFrames)
		first.frameCount = (int)initialFrames;
	CTolvanicBufferedSamples* samples = new CTolvanicBufferedSamples(0, first);
	if (!samples->data)
	{
		samples->drop();
		return 0;
	}

	int delivered = 0;
	for (;;)
	{
		const int room = samples->format.frameCount - delivered;
		const int got = stream->readFrames(samples->data + (long long)delivered * frameBytes, room);
		if (got <= 0)
			break;
		delivered += got < room ? got : room;
		// Fewer frames than asked: the data ended (or the decoder stopped early).
		if (got < room || delivered >= format.frameCount)
			break;
		const long long doubled = (long long)samples->format.frameCount * 2;
		if (!samples->setFrameCapacity(doubled < format.frameCount ? (int)doubled : format.frameCount))
		{
			samples->drop();
			return 0;
		}
	}
	// No block larger than what it holds.
	if (delivered < samples->format.frameCount && delivered > 0)
		samples->setFrameCapacity(delivered);
	samples->format.frameCount = delivered;
	return samples;
}

} // namespace tolvanic
