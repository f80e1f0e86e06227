// SPDX-License-Identifier: Zlib
// A decoder plugin for the tests, built against the public headers only. Its loader claims
// ".tvptest" and ".wav" names and accepts content that begins with "TVPTEST": one channel,
// 100 frames of silence at 12345 Hz. Counters tell the tests how often it was entered and asked.
#include <tolvanic/IAudioStreamLoader.h>
#include <tolvanic/IFileReader.h>
#include <tolvanic/ISoundEngine.h>

#include <cstring>

namespace
{
int initCount = 0;
int askCount = 0;

class SilenceStream : public tolvanic::IAudioStream
{
public:
	tolvanic::SAudioStreamFormat getFormat() override
	{
		tolvanic::SAudioStreamFormat f;
		f.channelCount = 1;
		f.frameCount = 100;
		f.sampleRate = 12345;
		f.sampleFormat = tolvanic::SAMPLE_FORMAT_S16;
		return f;
	}
	bool setPosition(int pos) override
	{
		if (pos < 0 || pos > 100)
			return false;
		position = pos;
		return true;
	}
	int readFrames(void* target, int count) override
	{
		int n = count < 100 - position ? count : 100 - position;
		if (n <= 0)
			return 0;
		memset(target, 0, (size_t)n * 2);
		position += n;
		return n;
	}

private:
	int position = 0;
};

class TestLoader : public tolvanic::IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char* name) override
	{
		return strstr(name, ".tvptest") != 0 || strstr(name, ".wav") != 0;
	}
	tolvanic::IAudioStream* createAudioStream(tolvanic::IFileReader* file) override
	{
		++askCount;
		char magic[7];
		if (file->read(magic, 7) != 7 || memcmp(magic, "TVPTEST", 7) != 0)
			return 0;
		return new SilenceStream();
	}
};
} // namespace

extern "C" __attribute__((visibility("default"))) int tvptestInitCount()
{
	return initCount;
}

extern "C" __attribute__((visibility("default"))) int tvptestAskCount()
{
	return askCount;
}

__attribute__((visibility("default"))) void tolvanicPluginInit(tolvanic::ISoundEngine* engine,
                                                               const char* version);

void tolvanicPluginInit(tolvanic::ISoundEngine* engine, const char* version)
{
	++initCount;
	if (!engine || !version || strcmp(version, "1.3.0") != 0)
		return;
	tolvanic::IAudioStreamLoader* loader = new TestLoader();
	engine->registerAudioStreamLoader(loader);
	loader->drop();
}
