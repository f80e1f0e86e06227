// SPDX-License-Identifier: Zlib
#include "ISound.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "mixer/CTolvanicSoftwareResampler.h"
#include "mixer/voice/CVoiceMixStage.h"
#include "support/MemoryAudioStream.h"
#include "support/OfflineMix.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;
using tolvanic::CTolvanicOfflineSoundEngine;
using tolvanic_test::makeSamples;
using tolvanic_test::MemoryAudioStream;

namespace
{

short probe(int frame, int channel)
{
	return (short)(((frame * 7919 + channel * 104729) % 60001) - 30000);
}

struct RecordingReceiver : public ISoundMixedOutputReceiver
{
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		++calls;
		bytes.push_back(byteCount);
		rate = playbackRate;
		const short* s = static_cast<const short*>(data);
		if (byteCount > 0)
			samples.assign(s, s + byteCount / 2);
	}
	int calls = 0;
	std::vector<int> bytes;
	int rate = 0;
	std::vector<short> samples;
};

// The engine under test with a fully decoded 16-bit source of the given samples; no frames
// are mixed by update passes, the tests mix themselves.
struct MixerFixture
{
	explicit MixerFixture(int rate = 44100) : engine(rate, 0, 0) {}

	ISoundSource* addSource(const std::string& name, const std::vector<short>& samples, int channels,
	                        int sampleRate = 44100)
	{
		SAudioStreamFormat f = {channels, (int)(samples.size() / channels), sampleRate, SAMPLE_FORMAT_S16};
		std::vector<short> copy(samples);
		ISoundSource* s =
		    engine.addSoundSourceFromPCMData(copy.data(), (int)(copy.size() * 2), name.c_str(), f, true);
		EXPECT_NE(s, nullptr);
		return s;
	}

	ISound* play(ISoundSource* s, bool looped = false, bool paused = false)
	{
		ISound* sound = engine.play2D(s, looped, paused, true);
		EXPECT_NE(sound, nullptr);
		return sound;
	}

	CTolvanicOfflineSoundEngine engine;
};

std::vector<short> constant(int frames, short value)
{
	return std::vector<short>((size_t)frames * 2, value);
}

} // namespace

// With nothing to mix (no sound, or only paused ones) the target is cleared, and the receiver
// still gets the block with its byte count and the playback rate, once per call.
TEST(SoftwareMixer, SilenceIsClearedAndStillDelivered)
{
	MixerFixture f(48000);
	RecordingReceiver r;
	EXPECT_TRUE(f.engine.setMixedDataOutputReceiver(&r));
	std::vector<short> target(2 * 300, 777);
	f.engine.mix(target.data(), 300);
	EXPECT_EQ(target, std::vector<short>(600, 0));
	ISound* paused = f.play(f.addSource("a", constant(1000, 1000), 2), false, true);
	target.assign(600, 777);
	f.engine.mix(target.data(), 300);
	EXPECT_EQ(target, std::vector<short>(600, 0));
	EXPECT_EQ(r.calls, 2);
	EXPECT_EQ(r.bytes, (std::vector<int>{1200, 1200}));
	EXPECT_EQ(r.rate, 48000);
	paused->drop();
	f.engine.setMixedDataOutputReceiver(nullptr);
	f.engine.mix(target.data(), 300);
	EXPECT_EQ(r.calls, 2) << "a removed receiver is not called";
}

// Sums are saturated once, after every sound is added: 30000 + 30000 -> 32767,
// -30000 - 30000 -> -32768, and 30000 + 30000 - 30000 stays 30000 whatever the order.
TEST(SoftwareMixer, SaturatesTheSumOnceAfterAllSounds)
{
	struct Case
	{
		std::vector<short> values;
		short expected;
	} cases[] = {
	    {{30000, 30000}, 32767},
	    {{-30000, -30000}, -32768},
	    {{30000, 30000, -30000}, 30000},
	    {{-30000, 30000, 30000}, 30000},
	    {{1234}, 1234},
	};
	for (const Case& c : cases)
	{
		MixerFixture f;
		std::vector<ISound*> sounds;
		for (size_t i = 0; i < c.values.size(); ++i)
			sounds.push_back(f.play(f.addSource("s" + std::to_string(i), constant(3000, c.values[i]), 2)));
		std::vector<short> out = tolvanic_test::mixFrames(f.engine, 2000);
		for (size_t i = 0; i < out.size(); ++i)
			ASSERT_EQ(out[i], c.expected) << "sample " << i << " of case " << c.expected;
		for (ISound* s : sounds)
			s->drop();
	}
}

// A 5000-frame request is mixed in chunks and handed over once, 20000 bytes, continuous: at
// unity gain the output is exactly the resampler's output, here across a rate conversion.
TEST(SoftwareMixer, LongRequestIsContinuousAndDeliveredOnce)
{
	for (int outputRate : {44100, 48000})
	{
		SCOPED_TRACE(outputRate);
		std::vector<short> samples = makeSamples(8000, 2, probe);
		MixerFixture f(outputRate);
		RecordingReceiver r;
		f.engine.setMixedDataOutputReceiver(&r);
		ISound* s = f.play(f.addSource("long", samples, 2));
		std::vector<short> out = tolvanic_test::mixFrames(f.engine, 5000);
		ASSERT_EQ(r.calls, 1);
		EXPECT_EQ(r.bytes[0], 20000);
		EXPECT_EQ(r.samples, out);

		MemoryAudioStream* stream = MemoryAudioStream::fromSamples16(samples, 2, 44100);
		CTolvanicSoftwareResampler* reference =
		    CTolvanicSoftwareResampler::createResampler(outputRate, stream);
		std::vector<short> expected(2 * 5000);
		ASSERT_EQ(reference->readFrames(expected.data(), 5000, 1.0f), 5000);
		reference->drop();
		stream->drop();
		EXPECT_EQ(out, expected);
		if (outputRate == 44100)
		{
			EXPECT_EQ(out, std::vector<short>(samples.begin(), samples.begin() + 10000));
		}
		s->drop();
	}
}

// A sound whose data ends inside a chunk contributes zeros for the rest of it, is finished,
// and is not read again; the other sound plays on.
TEST(SoftwareMixer, SoundEndingMidChunkContributesZeros)
{
	MixerFixture f;
	ISound* shortSound = f.play(f.addSource("short", constant(1000, 100), 2));
	ISound* longSound = f.play(f.addSource("long", constant(10000, 10), 2));
	std::vector<short> out = tolvanic_test::mixFrames(f.engine, 2048);
	EXPECT_EQ(out[2 * 500], 110);
	EXPECT_EQ(out[2 * 1500], 10);
	EXPECT_EQ(out[2 * 2047 + 1], 10);
	EXPECT_TRUE(shortSound->isFinished());
	EXPECT_FALSE(longSound->isFinished());
	out = tolvanic_test::mixFrames(f.engine, 256);
	EXPECT_EQ(out, constant(256, 10));
	shortSound->drop();
	longSound->drop();
}

// A sound at volume 0 adds nothing but is still read, so its position moves on.
TEST(SoftwareMixer, SilentSoundStillAdvances)
{
	MixerFixture f;
	ISound* silent = f.play(f.addSource("quiet", makeSamples(44100, 2, probe), 2));
	ISound* audible = f.play(f.addSource("loud", constant(44100, 5), 2));
	silent->setVolume(0.0f);
	f.engine.update(); // the volume reaches the mixer with the update pass
	std::vector<short> out = tolvanic_test::mixFrames(f.engine, 4410);
	EXPECT_EQ(out, constant(4410, 5));
	EXPECT_EQ(silent->getPlayPosition(), 100u);
	EXPECT_EQ(audible->getPlayPosition(), 100u);
	silent->drop();
	audible->drop();
}

// A sound at volume 0 is not rendered, but it moves on exactly as the same sound heard: at
// every step the two are at the same position, end at the same pass and loop alike, and
// once it is audible again (after the gain ramp of the change) it plays the very samples the
// other plays. Decoded and streamed
// sources at converted rates and speeds, so that fractions and refills are crossed while
// silent.
TEST(SoftwareMixer, SilentSoundMovesOnExactlyAsTheSameSoundHeard)
{
	struct Case
	{
		int channels, rate;
		float speed;
		bool streamed, looped;
	} cases[] = {
	    {2, 48000, 1.0f, false, true}, {1, 32000, 1.1f, true, true},   {2, 22050, 0.87f, true, false},
	    {2, 44100, 1.0f, false, true}, {1, 44100, 2.3f, false, false}, {2, 11025, 1.0f, false, true},
	};
	std::mt19937 rng(3);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message()
		             << c.channels << " channels at " << c.rate << ", speed " << c.speed
		             << (c.streamed ? ", streamed" : ", decoded") << (c.looped ? ", looped" : ""));
		const int frames = 7000;
		const std::vector<short> data = makeSamples(frames, c.channels, probe);
		tolvanic_test::WavSpec desc;
		desc.channels = (uint16_t)c.channels;
		desc.sampleRate = (uint32_t)c.rate;
		desc.data.resize(data.size() * 2);
		std::memcpy(desc.data.data(), data.data(), desc.data.size());
		const std::vector<uint8_t> wav = tolvanic_test::makeWav(desc);

		MixerFixture sometimesSilent, heard;
		ISound* sounds[2];
		MixerFixture* fixtures[2] = {&sometimesSilent, &heard};
		for (int i = 0; i < 2; ++i)
		{
			ISoundSource* s = nullptr;
			if (c.streamed)
			{
				s = fixtures[i]->engine.addSoundSourceFromMemory(const_cast<uint8_t*>(wav.data()),
				                                                 (int)wav.size(), "voice.wav", true);
				ASSERT_NE(s, nullptr);
				s->setStreamMode(STREAM_MODE_STREAMING);
			}
			else
				s = fixtures[i]->addSource("voice", data, c.channels, c.rate);
			sounds[i] = fixtures[i]->play(s, c.looped, true);
			ASSERT_TRUE(sounds[i]->setPlaybackSpeed(c.speed));
			sounds[i]->setIsPaused(false);
		}

		int silentPasses = 0;
		bool wasSilent = false;
		int rampLeft = 0; // frames of the gain ramp after a change of volume
		for (int pass = 0; pass < 120; ++pass)
		{
			SCOPED_TRACE(pass);
			const bool silent = rng() % 2 == 0;
			silentPasses += silent;
			if (silent != wasSilent)
				rampLeft = CVoiceMixStage::RAMP_FRAMES;
			wasSilent = silent;
			sounds[0]->setVolume(silent ? 0.0f : 1.0f);
			sometimesSilent.engine.update();
			heard.engine.update();
			const int count = (int)(rng() % 3 == 0 ? rng() % 7 + 1 : rng() % 3000 + 1);
			const std::vector<short> a = tolvanic_test::mixFrames(sometimesSilent.engine, count);
			const std::vector<short> b = tolvanic_test::mixFrames(heard.engine, count);
			// Once the ramp after a change has ended: silence, or exactly what is heard.
			const int ramped = count < rampLeft ? count : rampLeft;
			rampLeft -= ramped;
			const std::vector<short> after(a.begin() + 2 * ramped, a.end());
			if (silent)
				ASSERT_EQ(after, constant(count - ramped, 0));
			else
				ASSERT_EQ(after, std::vector<short>(b.begin() + 2 * ramped, b.end()));
			ASSERT_EQ(sounds[0]->isFinished(), sounds[1]->isFinished());
			ASSERT_EQ(sounds[0]->getPlayPosition(), sounds[1]->getPlayPosition());
		}
		EXPECT_GT(silentPasses, 20);
		EXPECT_EQ(sounds[1]->isFinished(), !c.looped) << "the sounds played to their end, or looped";
		sounds[0]->drop();
		sounds[1]->drop();
	}
}

// A negative frame count writes nothing; the receiver sees an empty block.
TEST(SoftwareMixer, NegativeFrameCountWritesNothing)
{
	MixerFixture f;
	RecordingReceiver r;
	f.engine.setMixedDataOutputReceiver(&r);
	ISound* s = f.play(f.addSource("a", constant(1000, 1000), 2));
	std::vector<short> target(16, 777);
	f.engine.mix(target.data(), -4);
	EXPECT_EQ(target, std::vector<short>(16, 777));
	EXPECT_EQ(r.bytes, (std::vector<int>{0}));
	EXPECT_EQ(s->getPlayPosition(), 0u);
	s->drop();
}

// The receiver is replaced from the application's thread while the update thread mixes:
// every block goes whole to one receiver, and none arrives once it has been removed and a
// pass has run.
TEST(SoftwareMixer, ReceiverCanBeReplacedWhileTheUpdateThreadMixes)
{
	struct CountingReceiver : public ISoundMixedOutputReceiver
	{
		void mixedOutputReady(const void*, int byteCount, int) override
		{
			if (byteCount == 1024)
				++blocks;
			else
				++wrongSize;
		}
		std::atomic<int> blocks{0};
		std::atomic<int> wrongSize{0};
	} first, second;

	CTolvanicOfflineSoundEngine engine(44100, OPTION_MULTI_THREADED, 256);
	SAudioStreamFormat f = {2, 3000, 44100, SAMPLE_FORMAT_S16};
	std::vector<short> samples(6000, 1000);
	ISoundSource* s = engine.addSoundSourceFromPCMData(samples.data(), 12000, "loop", f, true);
	ASSERT_NE(s, nullptr);
	engine.play2D(s, true);

	auto waitForBlocks = [](CountingReceiver& r, int atLeast)
	{
		for (int i = 0; i < 400 && r.blocks.load() < atLeast; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	};
	engine.setMixedDataOutputReceiver(&first);
	waitForBlocks(first, 2);
	engine.setMixedDataOutputReceiver(&second);
	waitForBlocks(second, 2);
	engine.setMixedDataOutputReceiver(nullptr);
	const int passes = engine.getPassCount();
	for (int i = 0; i < 400 && engine.getPassCount() < passes + 2; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	const int settled = second.blocks.load();
	for (int i = 0; i < 400 && engine.getPassCount() < passes + 4; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));

	EXPECT_GE(first.blocks.load(), 2);
	EXPECT_GE(second.blocks.load(), 2);
	EXPECT_EQ(second.blocks.load(), settled);
	EXPECT_EQ(first.wrongSize.load() + second.wrongSize.load(), 0);
}

// Every play decodes the file anew and its sound ends within one pass, so the update thread
// releases decoded samples of ended sounds while the application drops the source's own
// reference to them: the two must not change the shared count unsynchronised.
TEST(SoftwareMixer, ForcedReloadWhileTheUpdateThreadEndsSoundsOfTheSameSamples)
{
	CTolvanicOfflineSoundEngine engine(44100, OPTION_MULTI_THREADED, 256);
	const std::vector<uint8_t> wav = tolvanic_test::makePcmWav(64, 2, 16);
	ISoundSource* s =
	    engine.addSoundSourceFromMemory(const_cast<uint8_t*>(wav.data()), (int)wav.size(), "short.wav", true);
	ASSERT_NE(s, nullptr);

	for (int i = 0; i < 300; ++i)
	{
		engine.play2D(s);
		ASSERT_NE(s->getSampleData(), nullptr);
		s->forceReloadAtNextUse();
		ASSERT_EQ(s->getSampleData(), nullptr);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	for (int i = 0; i < 400 && engine.isCurrentlyPlaying(s); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_FALSE(engine.isCurrentlyPlaying(s));
}
