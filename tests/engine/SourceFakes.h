// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_ENGINE_SOURCE_FAKES_H_INCLUDED
#define TOLVANIC_TESTS_ENGINE_SOURCE_FAKES_H_INCLUDED

#include "IAudioStreamLoader.h"
#include "IFileFactory.h"
#include "IFileReader.h"
#include "engine/CTolvanicBufferedSamples.h"
#include "engine/CTolvanicSound.h"
#include "engine/CTolvanicSoundEngine.h"
#include "engine/CVirtualUnknown.h"
#include "platform/io/IFileSystem.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tolvanic_test
{

/** Byte `i` of the data every fake stream delivers. */
inline uint8_t fakeByte(long long i)
{
	return uint8_t(i * 7 + 3);
}

/** A decoder stream of any announced format that generates its bytes, so huge formats cost
 *  nothing until read; delivers at most deliverFrames frames. */
class FakeFormatStream : public tolvanic::IAudioStream
{
public:
	FakeFormatStream(const tolvanic::SAudioStreamFormat& f, int deliver, bool seek, int* calls)
	    : format(f), deliverFrames(deliver), seekable(seek), readCalls(calls)
	{
	}
	tolvanic::SAudioStreamFormat getFormat() override { return format; }
	bool setPosition(int pos) override
	{
		cursor = pos;
		return true;
	}
	bool getIsSeekingSupported() override { return seekable; }
	int readFrames(void* target, int frameCount) override
	{
		++*readCalls;
		long long left = (long long)deliverFrames - cursor;
		if (format.frameCount >= 0 && format.frameCount - cursor < left)
			left = format.frameCount - cursor;
		long long n = frameCount < left ? frameCount : left;
		if (n <= 0)
			return 0;
		const long long frameSize = format.getFrameSize();
		uint8_t* out = static_cast<uint8_t*>(target);
		for (long long i = 0; i < n * frameSize; ++i)
			out[i] = fakeByte(cursor * frameSize + i);
		cursor += n;
		return int(n);
	}

private:
	tolvanic::SAudioStreamFormat format;
	int deliverFrames;
	bool seekable;
	int* readCalls;
	long long cursor = 0;
};

/** Claims names containing ".fake" and builds a FakeFormatStream of `format` for any file. */
class FakeFormatLoader : public tolvanic::IAudioStreamLoader
{
public:
	explicit FakeFormatLoader(const tolvanic::SAudioStreamFormat& f) : format(f) {}
	bool isALoadableFileExtension(const char* name) override { return name && std::strstr(name, ".fake"); }
	tolvanic::IAudioStream* createAudioStream(tolvanic::IFileReader* file) override
	{
		// Like a real decoder, it refuses what is not its own when asked in the second pass.
		if (!file || !std::strstr(file->getFileName(), ".fake"))
			return nullptr;
		++streamsCreated;
		return new FakeFormatStream(format, deliverFrames, seekable, &readCalls);
	}

	tolvanic::SAudioStreamFormat format;
	int deliverFrames = INT_MAX;
	bool seekable = true;
	int streamsCreated = 0;
	int readCalls = 0;
};

/** Serves files held in a map by name as memory readers and counts the files it opened. */
class MapFileFactory : public tolvanic::IFileFactory
{
public:
	tolvanic::IFileReader* createFileReader(const char* name) override
	{
		auto it = files.find(name ? name : "");
		if (it == files.end())
			return nullptr;
		++opens;
		return tv_internal::io::createMemoryReadFile(it->second.data(), int(it->second.size()), name, false);
	}

	std::map<std::string, std::vector<uint8_t>> files;
	int opens = 0;
};

/** An engine whose sound creation is recorded: createSound and createStream note what they
 *  were given and hand back a plain sound (or null when refuse is set). */
class RecordingEngine : public tolvanic::CTolvanicSoundEngine
{
public:
	explicit RecordingEngine(tv_internal::io::IFileSystem* fs, int options = tolvanic::OPTION_PRINT_TO_STDOUT)
	    : CTolvanicSoundEngine(fs, options, false)
	{
	}
	~RecordingEngine() override { stopUpdateThreadAndWait(); }

	tolvanic::CTolvanicSound* createSound(tolvanic::CTolvanicBufferedSamples* samples,
	                                      tolvanic::CTolvanicSoundSource* source, bool looped, bool,
	                                      float minD, float maxD, bool) override
	{
		++soundsCreated;
		lastSamples = samples;
		lastSamplesFormat = samples->format;
		lastSource = source;
		return refuse ? nullptr
		              : new tolvanic::CVirtualUnknown<tolvanic::CTolvanicSound>(source, looped, minD, maxD);
	}
	tolvanic::CTolvanicSound* createStream(tolvanic::IAudioStream* stream,
	                                       tolvanic::CTolvanicSoundSource* source, bool looped, bool,
	                                       float minD, float maxD, bool) override
	{
		++streamsCreated;
		lastStreamFormat = stream->getFormat();
		lastSource = source;
		return refuse ? nullptr
		              : new tolvanic::CVirtualUnknown<tolvanic::CTolvanicSound>(source, looped, minD, maxD);
	}

	bool refuse = false;
	int soundsCreated = 0;
	int streamsCreated = 0;
	tolvanic::CTolvanicBufferedSamples* lastSamples = nullptr;
	tolvanic::SAudioStreamFormat lastSamplesFormat = {0, 0, 0, tolvanic::SAMPLE_FORMAT_U8};
	tolvanic::SAudioStreamFormat lastStreamFormat = {0, 0, 0, tolvanic::SAMPLE_FORMAT_U8};
	tolvanic::CTolvanicSoundSource* lastSource = nullptr;
};

inline tolvanic::SAudioStreamFormat pcmFormat(int channels, int frames, int rate = 44100,
                                              tolvanic::E_SAMPLE_FORMAT f = tolvanic::SAMPLE_FORMAT_S16)
{
	tolvanic::SAudioStreamFormat format = {channels, frames, rate, f};
	return format;
}

} // namespace tolvanic_test

#endif
