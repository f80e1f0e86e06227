// SPDX-License-Identifier: Zlib
// An application stream whose readFrames ends its own sound, as a network stream does when
// its connection drops: the call used to release the resampler (and the stream) that was
// calling it, or the sound and the list node the mix was walking. The address sanitizer
// shows the use after free; every call now takes effect once the mix is done.
#include "tolvanic.h"

#include "IAudioStreamLoader.h"
#include "IFileFactory.h"
#include "mixer/CTolvanicOfflineSoundEngine.h"
#include "platform/io/IFileSystem.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tolvanic;

namespace
{

// Delivers a quiet tone; its third read runs dropped() first, as if the connection had gone.
class NetworkStream : public IAudioStream
{
public:
	explicit NetworkStream(std::function<void()> dropped) : dropped(std::move(dropped)) {}
	SAudioStreamFormat getFormat() override { return SAudioStreamFormat{2, -1, 44100, SAMPLE_FORMAT_S16}; }
	bool setPosition(int) override { return false; }
	bool getIsSeekingSupported() override { return false; }
	int readFrames(void* target, int frames) override
	{
		if (++reads == 3 && dropped)
			dropped();
		std::vector<short> tone((size_t)frames * 2, 500);
		std::memcpy(target, tone.data(), tone.size() * sizeof(short));
		return frames;
	}

private:
	std::function<void()> dropped;
	int reads = 0;
};

// Streams for the names ending in ".net", each ending itself through onDrop.
class NetworkLoader : public IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char* name) override { return std::strstr(name, ".net") != 0; }
	IAudioStream* createAudioStream(IFileReader*) override { return new NetworkStream(onDrop); }
	std::function<void()> onDrop;
};

class NetworkFiles : public IFileFactory
{
public:
	IFileReader* createFileReader(const char* name) override
	{
		return std::strstr(name, ".net")
		           ? tv_internal::io::createMemoryReadFile(bytes, sizeof(bytes), name, false)
		           : 0;
	}

private:
	char bytes[16] = {0};
};

} // namespace

TEST(StreamEndingItsSound, EachWayOfEndingItFromReadFramesWaitsForTheMix)
{
	struct Case
	{
		const char* what;
		std::function<void(ISoundEngine*, ISound*)> end;
		bool needsHandle; // stop() is called on the handle, which the stream keeps
		int sourcesLeft;
	} cases[] = {
	    {"stop", [](ISoundEngine*, ISound* sound) { sound->stop(); }, true, 1},
	    {"stopAllSounds", [](ISoundEngine* engine, ISound*) { engine->stopAllSounds(); }, false, 1},
	    {"removeAllSoundSources", [](ISoundEngine* engine, ISound*) { engine->removeAllSoundSources(); },
	     false, 0},
	    {"removeSoundSource", [](ISoundEngine* engine, ISound*) { engine->removeSoundSource("radio.net"); },
	     false, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		CTolvanicOfflineSoundEngine* engine = new CTolvanicOfflineSoundEngine(44100, 0, 256);
		NetworkLoader* loader = new NetworkLoader();
		engine->registerAndDropNewLoader(loader);
		NetworkFiles* files = new NetworkFiles();
		engine->addFileFactory(files);
		files->drop();

		ISound* sound = nullptr;
		int ended = 0;
		loader->onDrop = [&]
		{
			++ended;
			c.end(engine, sound);
		};
		// Without a handle for the stream, the engine's reference is the sound's last one.
		sound = engine->play2D("radio.net", false, false, true, STREAM_MODE_STREAMING);
		ASSERT_NE(sound, nullptr);
		if (!c.needsHandle)
		{
			sound->drop();
			sound = nullptr;
		}
		for (int pass = 0; pass < 40 && ended == 0; ++pass)
			engine->update();
		EXPECT_EQ(ended, 1);
		engine->update(); // removes what ended
		EXPECT_FALSE(engine->isCurrentlyPlaying("radio.net"));
		EXPECT_EQ(engine->getSoundSourceCount(), c.sourcesLeft);
		if (sound)
		{
			EXPECT_TRUE(sound->isFinished());
			sound->drop();
		}
		engine->drop();
	}
}

// A single-threaded engine's update() from inside the mix would run a pass over the list the
// mix is walking: it is refused with a line saying so.
TEST(StreamEndingItsSound, UpdateFromInsideTheMixIsRefused)
{
	CTolvanicOfflineSoundEngine* engine = new CTolvanicOfflineSoundEngine(44100, OPTION_PRINT_TO_STDOUT, 256);
	NetworkLoader* loader = new NetworkLoader();
	engine->registerAndDropNewLoader(loader);
	NetworkFiles* files = new NetworkFiles();
	engine->addFileFactory(files);
	files->drop();
	int calls = 0;
	loader->onDrop = [&]
	{
		++calls;
		engine->update();
	};
	engine->play2D("radio.net", false, false, false, STREAM_MODE_STREAMING);
	tolvanic_test::StdoutCapture capture;
	for (int pass = 0; pass < 40 && calls == 0; ++pass)
		engine->update();
	EXPECT_EQ(capture.finish(), "Cannot run an update pass from inside the mix\n");
	EXPECT_EQ(calls, 1);
	EXPECT_TRUE(engine->isCurrentlyPlaying("radio.net")) << "the stream plays on";
	engine->drop();
}
