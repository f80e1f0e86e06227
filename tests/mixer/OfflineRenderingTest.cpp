// SPDX-License-Identifier: Zlib
// Offline rendering through the exported functions: its speed, the samples, blocks and stop
// events of an engine with a device for the same calls, how calls between renders land on
// the block grid, and the refusals.
#include "tolvanic.h"

#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"
#include "support/VirtualOutputSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic_test::ScopedLogger;
using tolvanic_test::StdoutCapture;
using tolvanic_test::VirtualOutputSelection;

namespace
{

const int blockFrames = 256;

// A tone of frames frames at rate as decoded 16-bit PCM, registered under name.
ISoundSource* addTone(ISoundEngine* engine, const char* name, int rate, int channels, int frames, double hz,
                      double amplitude)
{
	std::vector<short> samples;
	for (int f = 0; f < frames; ++f)
		for (int c = 0; c < channels; ++c)
			samples.push_back(
			    short(amplitude * std::sin(2 * 3.14159265358979 * hz * (c + 1) * f / rate + 0.3 * c)));
	SAudioStreamFormat format;
	format.channelCount = channels;
	format.frameCount = frames;
	format.sampleRate = rate;
	format.sampleFormat = SAMPLE_FORMAT_S16;
	return engine->addSoundSourceFromPCMData(samples.data(), int(samples.size() * 2), name, format, true);
}

// Keeps every mixed block with its byte count and rate, and counts blocks for the stop
// events.
struct BlockRecorder : ISoundMixedOutputReceiver
{
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		const short* samples = static_cast<const short*>(data);
		mix.insert(mix.end(), samples, samples + byteCount / 2);
		calls.push_back(std::to_string(byteCount) + "@" + std::to_string(playbackRate));
	}
	std::vector<short> mix;
	std::vector<std::string> calls;
};

// Each stop event as "sound cause after-block".
struct StopRecorder : ISoundStopEventReceiver
{
	explicit StopRecorder(const BlockRecorder& blocks) : blocks(blocks) {}
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE reason, void* userData) override
	{
		events.push_back(std::string(static_cast<const char*>(userData)) + " " + std::to_string(int(reason)) +
		                 " " + std::to_string(blocks.calls.size()));
	}
	const BlockRecorder& blocks;
	std::vector<std::string> events;
};

// The same calls, block by block, on any engine: plays of decoded sounds (one resampled and
// looping, one ending by itself, one in 3D, one in a group), volume, pan and master volume
// changes, a stop, a fade that stops its sound, a group volume, and the limiter.
class Scene
{
public:
	Scene(ISoundEngine* engine, int rate) : engine(engine), blocks(), stops(blocks)
	{
		engine->setMixedDataOutputReceiver(&blocks);
		addTone(engine, "loop", 22050, 1, 22050 / 3, 220.0, 20000);
		addTone(engine, "shot", rate, 2, 3000, 1000.0, 30000);
		addTone(engine, "hum", 44100, 1, 44100, 90.0, 25000);
		addTone(engine, "bell", 32000, 2, 32000, 660.0, 24000);
	}
	~Scene()
	{
		for (ISound* sound : {loop, hum, bell})
			if (sound)
				sound->drop();
		if (effects)
			effects->drop();
		engine->setMixedDataOutputReceiver(0);
	}

	// The calls made before the block of index block is mixed.
	void before(int block)
	{
		switch (block)
		{
		case 0:
		{
			SOutputLimiter limiter;
			limiter.enabled = true;
			ASSERT_TRUE(setOutputLimiter(engine, limiter));
			loop = engine->play2D(engine->getSoundSource("loop", false), true, false, true);
			ISound* shot = engine->play2D(engine->getSoundSource("shot", false), false, true, true);
			ASSERT_TRUE(loop && shot);
			shot->setSoundStopEventReceiver(&stops, (void*)"shot");
			shot->setIsPaused(false);
			shot->drop();
			break;
		}
		case 3:
			hum = engine->play3D(engine->getSoundSource("hum", false), vec3d<float>(2, 0, 1), true, false,
			                     true);
			ASSERT_TRUE(hum);
			hum->setSoundStopEventReceiver(&stops, (void*)"hum");
			loop->setVolume(0.5f);
			break;
		case 6:
			hum->setPosition(vec3d<float>(-3, 0, 4));
			loop->setPan(-0.7f);
			engine->setSoundVolume(0.8f); // a single-threaded engine runs a pass of its own here
			break;
		case 9:
			effects = createSoundGroup(engine, "effects");
			bell = engine->play2D(engine->getSoundSource("bell", false), true, true, true);
			ASSERT_TRUE(effects && bell);
			ASSERT_TRUE(setSoundGroup(bell, effects));
			bell->setIsPaused(false);
			loop->setSoundStopEventReceiver(&stops, (void*)"loop");
			ASSERT_TRUE(fadeSound(loop, 0.0f, 40, true)); // about 7 blocks at 48000 Hz
			break;
		case 12:
			hum->stop();
			effects->setVolume(0.3f);
			break;
		case 15:
			bell->setPlaybackSpeed(1.3f);
			break;
		}
	}

	ISoundEngine* engine;
	BlockRecorder blocks;
	StopRecorder stops;
	ISound* loop = nullptr;
	ISound* hum = nullptr;
	ISound* bell = nullptr;
	ISoundGroup* effects = nullptr;
};

// Seconds of processor time this thread has used.
double threadSeconds()
{
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
	return true;
#else
	return false;
#endif
#else
	return false;
#endif
}

} // namespace

TEST(OfflineRendering, RendersTheSamplesBlocksAndStopEventsOfAnEngineWithADevice)
{
	const int rate = 48000, blocks = 24;
	// The device engine, single-threaded on a virtual device rendered by hand: after its first
	// pass has filled the pool, every device buffer frees one block, and the pass of update()
	// that follows mixes exactly that one.
	auto device = std::make_shared<tv_internal::audio::CVirtualOutputDevice>();
	device->setStreamFormat(rate, tv_internal::audio::kAudioFormatLinearPCM, 2);
	VirtualOutputSelection selection(device);
	ISoundEngine* driven = createTolvanicDevice(DRIVER_AUTO, 0);
	ASSERT_NE(driven, nullptr);
	ISoundEngine* offline = createOfflineSoundEngine(rate, 0);
	ASSERT_NE(offline, nullptr);
	EXPECT_STREQ(offline->getDriverName(), "Offline");

	std::vector<short> rendered;
	{
		Scene onDevice(driven, rate), onOffline(offline, rate);
		driven->update(); // the pool: 32 blocks of silence
		std::vector<short> pool(32 * blockFrames * 2);
		ASSERT_TRUE(renderOfflineFrames(offline, pool.data(), 32 * blockFrames));
		for (int block = 0; block < blocks; ++block)
		{
			onDevice.before(block);
			ASSERT_TRUE(device->render());
			driven->update();

			onOffline.before(block);
			std::vector<short> one(blockFrames * 2);
			ASSERT_TRUE(renderOfflineFrames(offline, one.data(), blockFrames));
			rendered.insert(rendered.end(), one.begin(), one.end());
		}

		// Block by block the same receiver calls, the same samples and the same stop events
		// after the same blocks.
		ASSERT_EQ(onDevice.blocks.calls.size(), size_t(32 + blocks));
		EXPECT_EQ(onOffline.blocks.calls, onDevice.blocks.calls);
		EXPECT_EQ(onOffline.blocks.calls[0], "1024@48000");
		const std::vector<short> heard(onDevice.blocks.mix.begin() + 32 * blockFrames * 2,
		                               onDevice.blocks.mix.end());
		ASSERT_EQ(rendered.size(), heard.size());
		for (size_t i = 0; i < heard.size(); ++i)
			ASSERT_EQ(rendered[i], heard[i]) << "frame " << i / 2 << " (block " << i / 512 << ")";
		EXPECT_EQ(onOffline.blocks.mix, onDevice.blocks.mix); // the receiver saw what was rendered
		EXPECT_EQ(onOffline.stops.events, onDevice.stops.events);
		// The events counted in blocks mixed, pool included. The shot's 3000 frames end in block
		// 11 and the hum is stopped before block 12: the pass of block 12 removes both, in the
		// order they were played, and tells them after its block. The loop's fade of 1920
		// frames from block 9 on ends in block 16 and stops it within the next two passes.
		ASSERT_EQ(onOffline.stops.events.size(), 3u);
		EXPECT_EQ(onOffline.stops.events[0], "shot 0 45");
		EXPECT_EQ(onOffline.stops.events[1], "hum 1 45");
		const int loopAt = std::stoi(onOffline.stops.events[2].substr(7));
		EXPECT_EQ(onOffline.stops.events[2].substr(0, 7), "loop 1 ");
		EXPECT_TRUE(loopAt >= 32 + 17 && loopAt <= 32 + 19) << onOffline.stops.events[2];
	}
	// The mix is not silent where it should be heard, and the loop has faded out.
	double energy = 0;
	for (short s : rendered)
		energy += double(s) * s;
	EXPECT_GT(energy, 1e9);

	offline->drop();
	driven->drop();
}

TEST(OfflineRendering, CallsBetweenRendersTakeEffectAtTheNextBlockBoundary)
{
	// Two engines, the same calls: one renders in blocks, the other in odd pieces and calls
	// update() in between, which mixes nothing. A stop made after 300 frames lands at frame
	// 512, where the other engine makes it.
	const int rate = 44100, total = 4096;
	auto renderWith = [&](const std::vector<int>& pieces, int stopAfter, bool updates)
	{
		ISoundEngine* engine = createOfflineSoundEngine(rate, OPTION_MULTI_THREADED);
		EXPECT_FALSE(engine->isMultiThreaded());
		addTone(engine, "tone", 22050, 2, 22050, 440.0, 20000);
		ISound* sound = engine->play2D("tone", true, false, true);
		std::vector<short> out(total * 2);
		int at = 0;
		for (int piece : pieces)
		{
			EXPECT_TRUE(renderOfflineFrames(engine, out.data() + at * 2, piece));
			at += piece;
			if (at == stopAfter)
				sound->stop();
			if (updates)
				for (int i = 0; i < 5; ++i)
					engine->update();
		}
		EXPECT_EQ(at, total);
		sound->drop();
		engine->drop();
		return out;
	};
	const std::vector<short> inBlocks = renderWith({512, 3584}, 512, false);
	const std::vector<short> inPieces = renderWith({1, 299, 700, 1000, 1, 2095}, 300, true);
	EXPECT_EQ(inPieces, inBlocks);
	// The tone is heard in full up to frame 512, fades out over the block from there (a stop
	// never clicks) and is silent after it.
	EXPECT_NE(inBlocks[2 * 511], 0);
	EXPECT_EQ(std::vector<short>(inBlocks.begin() + 2 * 768, inBlocks.end()),
	          std::vector<short>(2 * (total - 768), 0));
}

TEST(OfflineRendering, RefusesBadRatesAndArgumentsWithALogLineAndWritesNothing)
{
	ScopedLogger logger; // lines are seen also while no engine exists
	for (int rate : {0, -44100, 7999, 192001})
	{
		StdoutCapture capture;
		EXPECT_EQ(createOfflineSoundEngine(rate, OPTION_PRINT_TO_STDOUT), nullptr) << rate;
		EXPECT_NE(capture.finish().find("Offline sound engine rate out of range (8000 to 192000 Hz): " +
		                                std::to_string(rate)),
		          std::string::npos);
	}
	for (int rate : {8000, 192000})
	{
		ISoundEngine* engine = createOfflineSoundEngine(rate, 0);
		ASSERT_NE(engine, nullptr) << rate;
		BlockRecorder blocks;
		engine->setMixedDataOutputReceiver(&blocks);
		short frame[2];
		EXPECT_TRUE(renderOfflineFrames(engine, frame, 1));
		EXPECT_EQ(blocks.calls, std::vector<std::string>{"1024@" + std::to_string(rate)});
		engine->setMixedDataOutputReceiver(0);
		engine->drop();
	}

	ISoundEngine* offline = createOfflineSoundEngine(44100, OPTION_PRINT_TO_STDOUT);
	ISoundEngine* silent = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT);
	ASSERT_TRUE(offline && silent);
	addTone(offline, "tone", 44100, 1, 4410, 440.0, 20000);
	offline->play2D("tone", true);
	// A receiver that renders from inside a render.
	struct Nested : ISoundMixedOutputReceiver
	{
		void mixedOutputReady(const void*, int, int) override
		{
			short inner[2 * blockFrames];
			refused = refused && !renderOfflineFrames(engine, inner, blockFrames);
		}
		ISoundEngine* engine = nullptr;
		bool refused = true;
	} nested;
	nested.engine = offline;

	struct Case
	{
		const char* what;
		ISoundEngine* engine;
		bool nullBuffer;
		int frames;
		bool accepted;
		const char* line;
	};
	const Case cases[] = {
	    {"null engine", nullptr, false, 256, false, "Cannot render offline: not an offline sound engine"},
	    {"silent engine", silent, false, 256, false, "Cannot render offline: not an offline sound engine"},
	    {"negative count", offline, false, -1, false, "Cannot render offline: negative frame count: -1"},
	    {"null buffer", offline, true, 256, false, "Cannot render offline: no buffer for the frames"},
	    {"nothing asked, no buffer", offline, true, 0, true, ""},
	    {"nothing asked", offline, false, 0, true, ""},
	};
	const short untouched = 12345;
	for (const Case& c : cases)
	{
		std::vector<short> buffer(2 * blockFrames, untouched);
		StdoutCapture capture;
		EXPECT_EQ(renderOfflineFrames(c.engine, c.nullBuffer ? nullptr : buffer.data(), c.frames), c.accepted)
		    << c.what;
		const std::string printed = capture.finish();
		if (*c.line)
			EXPECT_NE(printed.find(c.line), std::string::npos) << c.what << ": " << printed;
		else
			EXPECT_EQ(printed, "") << c.what;
		EXPECT_EQ(buffer, std::vector<short>(2 * blockFrames, untouched)) << c.what;
	}

	offline->setMixedDataOutputReceiver(&nested);
	std::vector<short> buffer(2 * blockFrames);
	{
		StdoutCapture capture;
		EXPECT_TRUE(renderOfflineFrames(offline, buffer.data(), blockFrames));
		EXPECT_NE(capture.finish().find("Cannot render offline: the engine is rendering already"),
		          std::string::npos);
	}
	EXPECT_TRUE(nested.refused);
	offline->setMixedDataOutputReceiver(0);
	EXPECT_TRUE(renderOfflineFrames(offline, buffer.data(), blockFrames)); // the refusal left it whole

	silent->drop();
	offline->drop();
}

TEST(OfflineRendering, SixtySecondsOf64LoopingVoicesRenderFasterThan50TimesRealTime)
{
	const int rate = 44100, seconds = 60, voices = 64, piece = 4096;
	ISoundEngine* engine = createOfflineSoundEngine(rate, 0);
	ASSERT_NE(engine, nullptr);
	// Voices at other rates than the output's, so every one is resampled, panned across the
	// field, a few of them in 3D.
	std::vector<ISound*> sounds;
	for (int v = 0; v < voices; ++v)
	{
		const std::string name = "voice" + std::to_string(v);
		const int sourceRate = v % 2 ? 22050 : 32000;
		ASSERT_NE(addTone(engine, name.c_str(), sourceRate, 1 + v % 2, sourceRate / 2 + 97 * v,
		                  110.0 + 17 * v, 800),
		          nullptr);
		ISound* sound =
		    v % 8 == 0 ? engine->play3D(name.c_str(), vec3d<float>(float(v % 5) - 2, 0, 3), true, false, true)
		               : engine->play2D(name.c_str(), true, false, true);
		ASSERT_NE(sound, nullptr);
		if (v % 8)
			sound->setPan(float(v % 9) / 4.0f - 1.0f);
		sounds.push_back(sound);
	}

	std::vector<short> out(2 * piece);
	double peak = 0;
	long long frames = 0;
	const double start = threadSeconds();
	while (frames < (long long)seconds * rate)
	{
		ASSERT_TRUE(renderOfflineFrames(engine, out.data(), piece));
		frames += piece;
		peak = std::max(peak, std::fabs(double(out[2 * (piece / 2)])));
	}
	const double cpu = threadSeconds() - start;
	const double speed = double(frames) / rate / cpu;
	std::printf(
	    "[ speed    ] %lld frames of %d looping voices at %d Hz in %.3f s of processor time: %.0fx real "
	    "time\n",
	    frames, voices, rate, cpu, speed);
	RecordProperty("offline_speed_x_real_time", std::to_string(speed));
	EXPECT_GT(peak, 0.0);
	for (ISound* sound : sounds)
	{
		EXPECT_FALSE(sound->isFinished());
		sound->drop();
	}
	engine->drop();
	// Processor time of this thread only, so a loaded machine does not slow it down; the
	// sanitizers' instrumentation does, many times over.
	if (!underSanitizer())
	{
		EXPECT_GT(speed, 50.0);
	}
}
