// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicBufferedSamples.h"
#include "mixer/CTolvanicSoftwareResampler.h"
#include "mixer/CTolvanicSoftwareStreamResampler.h"
#include "mixer/kernels/SampleKernels.h"
#include "mixer/voice/CVoiceMixStage.h"
#include "support/ContinuousDumbResampler.h"
#include "support/MemoryAudioStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tolvanic;
using tolvanic_test::ContinuousDumbResampler;
using tolvanic_test::makeSamples;
using tolvanic_test::MemoryAudioStream;

namespace
{

// A distinct, non-linear value per frame and channel, so that a shifted or repeated frame
// shows up.
short probe(int frame, int channel)
{
	return (short)(((frame * 7919 + channel * 104729) % 60001) - 30000);
}

// Reads everything the resampler delivers, in requests of `request` frames, until it gives 0.
std::vector<short> readAll(CTolvanicSoftwareResampler* r, int request, float speed = 1.0f)
{
	std::vector<short> out;
	std::vector<short> buf((size_t)request * 2);
	for (;;)
	{
		int n = r->readFrames(buf.data(), request, speed);
		EXPECT_GE(n, 0);
		EXPECT_LE(n, request);
		if (n <= 0)
			break;
		out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
	}
	return out;
}

struct Fixture
{
	Fixture(const std::vector<short>& samples, int channels, int rate, int outputRate, bool seekable = true)
	{
		stream = MemoryAudioStream::fromSamples16(samples, channels, rate, seekable);
		resampler = CTolvanicSoftwareResampler::createResampler(outputRate, stream);
	}
	~Fixture()
	{
		resampler->drop();
		stream->drop();
	}
	MemoryAudioStream* stream;
	CTolvanicSoftwareResampler* resampler;
};

// Two converting resamplers at 44.1 kHz over streams of the same random frames, read where
// they lie (inPlace) or through the streams: one to check the other by.
struct TwinResamplers
{
	TwinResamplers(int channels, bool inPlace, unsigned seed)
	{
		SAudioStreamFormat format = {channels, 5000, 44100, SAMPLE_FORMAT_S16};
		for (int i = 0; i < 2; ++i)
		{
			streams[i] = MemoryAudioStream::withRandomBytes(format, seed);
			const short* data = reinterpret_cast<const short*>(streams[i]->getBytes().data());
			resamplers[i] = inPlace ? new CTolvanicSoftwareStreamResampler(44100, streams[i], data)
			                        : new CTolvanicSoftwareStreamResampler(44100, streams[i]);
		}
	}
	~TwinResamplers()
	{
		for (int i = 0; i < 2; ++i)
		{
			resamplers[i]->drop();
			streams[i]->drop();
		}
	}
	MemoryAudioStream* streams[2];
	CTolvanicSoftwareStreamResampler* resamplers[2];
};

} // namespace

// At matched rates the cubic resampler hands back the source samples themselves and runs on
// across its 2048-frame refills; it stops two frames before the end of the stream.
TEST(SoftwareResampler, StepOneReproducesSourceAcrossRefills)
{
	const int frames = 5000;
	for (int channels : {1, 2})
	{
		for (int request : {256, 2048, 3000, 8192})
		{
			SCOPED_TRACE(testing::Message() << channels << " channels, requests of " << request);
			Fixture f(makeSamples(frames, channels, probe), channels, 44100, 44100);
			std::vector<short> out = readAll(f.resampler, request);
			ASSERT_EQ(out.size(), (size_t)(frames - 2) * 2);
			for (int i = 0; i < frames - 2; ++i)
			{
				ASSERT_EQ(out[2 * i], probe(i, 0)) << "frame " << i;
				ASSERT_EQ(out[2 * i + 1], probe(i, channels == 2 ? 1 : 0)) << "frame " << i;
			}
		}
	}
}

// The step is source rate x speed / output rate, and a stream gives as many output frames as
// its duration at that step holds (DUMB holds the step in 16.16 fixed point and stops two
// frames before the end), to the frame, however many refills it takes.
TEST(SoftwareResampler, OutputLengthFollowsTheDurationAtTheStep)
{
	struct Case
	{
		int sourceRate, outputRate;
		float speed;
	} cases[] = {
	    {44100, 44100, 1.0f},  {22050, 44100, 1.0f},  {44100, 44100, 2.0f}, {44100, 48000, 1.0f},
	    {48000, 44100, 1.0f},  {44100, 44100, 0.01f}, {11025, 44100, 5.0f}, {32000, 44100, 1.0f},
	    {22050, 44100, 0.87f}, {44100, 44100, 1.1f},
	};
	const int frames = 6000;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.sourceRate << " -> " << c.outputRate << " at " << c.speed);
		Fixture f(makeSamples(frames, 1, probe), 1, c.sourceRate, c.outputRate);
		const double produced = (double)readAll(f.resampler, 1000, c.speed).size() / 2;
		const double step =
		    std::floor((double)c.sourceRate * c.speed / c.outputRate * 65536.0 + 0.5) / 65536.0;
		EXPECT_NEAR(produced, std::ceil((frames - 2) / step), 1.0);
	}
}

// Whatever the buffering (refills of 2048 frames, decoders that hand out a few frames per
// read, a single frame per read, decoded samples read where they lie), the output is that of
// DUMB run once over the whole source: the phase and the history go on across every refill,
// in both channels, through speed changes in and out of a step of 1, seeks, loops back to
// the start and the end of the data.
TEST(SoftwareResampler, EqualsOneContinuousRunOverTheWholeSource)
{
	struct Case
	{
		int frames, channels;
		E_SAMPLE_FORMAT format;
		int sourceRate, outputRate, maxFramesPerRead;
	} cases[] = {
	    {9000, 1, SAMPLE_FORMAT_S16, 48000, 44100, 0}, {9000, 2, SAMPLE_FORMAT_S16, 48000, 44100, 0},
	    {7000, 2, SAMPLE_FORMAT_S16, 32000, 44100, 0}, {7000, 2, SAMPLE_FORMAT_U8, 22050, 48000, 0},
	    {6000, 2, SAMPLE_FORMAT_S16, 44100, 44100, 0}, {6000, 2, SAMPLE_FORMAT_S16, 44100, 48000, 301},
	    {3000, 1, SAMPLE_FORMAT_S16, 44100, 44100, 7}, {2000, 2, SAMPLE_FORMAT_S16, 48000, 44100, 1},
	    {5000, 3, SAMPLE_FORMAT_S16, 96000, 44100, 0}, {2049, 2, SAMPLE_FORMAT_S16, 8000, 44100, 0},
	};
	std::mt19937 rng(7);
	for (const Case& c : cases)
		for (bool decoded : {false, true})
		{
			SCOPED_TRACE(testing::Message()
			             << c.frames << " frames, " << c.channels << " channels at " << c.sourceRate << " to "
			             << c.outputRate << (decoded ? ", decoded" : ", reads of at most ")
			             << c.maxFramesPerRead);
			SAudioStreamFormat format = {c.channels, c.frames, c.sourceRate, c.format};
			MemoryAudioStream* stream = MemoryAudioStream::withRandomBytes(format, (unsigned)rng());
			stream->maxFramesPerRead = c.maxFramesPerRead;
			CTolvanicSoftwareResampler* ours = nullptr;
			if (decoded)
			{
				CTolvanicBufferedSamples* samples = new CTolvanicBufferedSamples(
				    const_cast<unsigned char*>(stream->getBytes().data()), format);
				ours = CTolvanicSoftwareResampler::createResamplerForSamples(c.outputRate, samples);
				samples->drop();
				EXPECT_EQ(static_cast<CTolvanicSoftwareStreamResampler*>(ours)->readsSamplesInPlace(),
				          c.format == SAMPLE_FORMAT_S16);
			}
			else
				ours = CTolvanicSoftwareResampler::createResampler(c.outputRate, stream);
			ContinuousDumbResampler reference(format, stream->getBytes(), c.outputRate);

			const float speeds[] = {1.0f, 1.0f, 0.5f, 1.1f, 0.87f, 2.0f, 3.7f, 0.013f, 44100.0f / 48000.0f};
			std::vector<short> got(2 * 5000), want(2 * 5000);
			long long total = 0;
			for (int op = 0; op < 400; ++op)
			{
				SCOPED_TRACE(op);
				if (rng() % 12 == 0)
				{
					const int to = (int)(rng() % (unsigned)(c.frames + 6));
					ASSERT_EQ(ours->setPosition(to), reference.setPosition(to));
					continue;
				}
				const int count = (int)(rng() % 4 == 0 ? rng() % 8 + 1 : rng() % 5000 + 1);
				const float speed = speeds[rng() % (sizeof(speeds) / sizeof(speeds[0]))];
				const int n = ours->readFrames(got.data(), count, speed);
				ASSERT_EQ(n, reference.readFrames(want.data(), count, speed)) << count << " at " << speed;
				for (int i = 0; i < 2 * n; ++i)
					ASSERT_EQ(got[i], want[i]) << "sample " << i << " of " << count << " at " << speed;
				total += n;
				if (n < count && rng() % 2)
				{
					ASSERT_TRUE(ours->setPosition(0));
					ASSERT_TRUE(reference.setPosition(0));
				}
			}
			EXPECT_GT(total, 4 * c.frames) << "the reads went through several refills";
			ours->drop();
			stream->drop();
		}
}

// Speed 2.0 at equal rates takes every second source frame: a request of 256 frames moves
// the source on by 512.
TEST(SoftwareResampler, DoubleSpeedAdvancesTwoSourceFramesPerOutputFrame)
{
	Fixture f(makeSamples(4096, 1, probe), 1, 44100, 44100);
	short buf[2 * 256];
	ASSERT_EQ(f.resampler->readFrames(buf, 256, 2.0f), 256);
	for (int i = 0; i < 256; ++i)
		ASSERT_EQ(buf[2 * i], probe(2 * i, 0)) << i;
	ASSERT_EQ(f.resampler->readFrames(buf, 1, 2.0f), 1);
	EXPECT_EQ(buf[0], probe(512, 0));
}

// A 22050 Hz mono source at 44100 Hz: step 0.5, every second output frame is a source frame,
// and both channels carry the same value.
TEST(SoftwareResampler, HalfStepMonoFillsBothChannelsAlike)
{
	Fixture f(makeSamples(3000, 1, probe), 1, 22050, 44100);
	std::vector<short> out = readAll(f.resampler, 700);
	ASSERT_GT(out.size(), 2u * 5000);
	for (size_t i = 0; i < out.size() / 2; ++i)
	{
		ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
		if (i % 2 == 0)
		{
			ASSERT_EQ(out[2 * i], probe((int)i / 2, 0)) << i;
		}
	}
}

// Unsigned 8-bit bytes enter on the 16-bit scale: 0 -> -32768, 128 -> 0, 255 -> 32512.
TEST(SoftwareResampler, ConvertsUnsigned8BitSamples)
{
	SAudioStreamFormat fmt = {2, 4, 44100, SAMPLE_FORMAT_U8};
	MemoryAudioStream* s = new MemoryAudioStream(fmt, {0, 255, 128, 0, 255, 128, 7, 7});
	CTolvanicSoftwareResampler* r = CTolvanicSoftwareResampler::createResampler(44100, s);
	short buf[2 * 8];
	ASSERT_EQ(r->readFrames(buf, 8, 1.0f), 2);
	EXPECT_EQ(buf[0], -32768);
	EXPECT_EQ(buf[1], 32512);
	EXPECT_EQ(buf[2], 0);
	EXPECT_EQ(buf[3], -32768);
	r->drop();
	s->drop();
}

// A stream shorter than one request gives fewer frames, then nothing, and reads 2048 source
// frames per refill whatever the request.
TEST(SoftwareResampler, ShortStreamGivesFewerFramesThenNone)
{
	Fixture f(makeSamples(1000, 2, probe), 2, 44100, 44100);
	EXPECT_EQ(f.stream->lastRequest, 2048);
	std::vector<short> buf(2 * 4096, 12345);
	EXPECT_EQ(f.resampler->readFrames(buf.data(), 4096, 1.0f), 998);
	EXPECT_EQ(buf[2 * 998], 12345) << "frames past the produced ones are left alone";
	EXPECT_EQ(f.resampler->readFrames(buf.data(), 4096, 1.0f), 0);
	EXPECT_EQ(f.resampler->readFrames(buf.data(), 4096, 1.0f), 0);
	EXPECT_EQ(f.resampler->readFrames(buf.data(), -5, 1.0f), 0);
}

// setPosition(0) starts again at the first source frame, also after the end was reached;
// a stream that refuses to seek leaves the resampler as it was.
TEST(SoftwareResampler, SeekRestartsFromTheRequestedFrame)
{
	Fixture f(makeSamples(3000, 2, probe), 2, 44100, 44100);
	short buf[2 * 4096];
	ASSERT_EQ(f.resampler->readFrames(buf, 500, 1.0f), 500);
	ASSERT_TRUE(f.resampler->setPosition(0));
	ASSERT_EQ(f.resampler->readFrames(buf, 3, 1.0f), 3);
	EXPECT_EQ(buf[0], probe(0, 0));
	EXPECT_EQ(buf[1], probe(0, 1));
	EXPECT_EQ(buf[4], probe(2, 0));

	readAll(f.resampler, 1024);
	ASSERT_TRUE(f.resampler->setPosition(2100));
	ASSERT_EQ(f.resampler->readFrames(buf, 2, 1.0f), 2);
	EXPECT_EQ(buf[0], probe(2100, 0));
	EXPECT_EQ(buf[3], probe(2101, 1));

	Fixture fixed(makeSamples(3000, 1, probe), 1, 44100, 44100, false);
	ASSERT_EQ(fixed.resampler->readFrames(buf, 10, 1.0f), 10);
	EXPECT_FALSE(fixed.resampler->setPosition(0));
	ASSERT_EQ(fixed.resampler->readFrames(buf, 1, 1.0f), 1);
	EXPECT_EQ(buf[0], probe(10, 0));
}

// A stream of four channels is read only in whole frames that fit the 8192-byte read buffer,
// and plays its first two channels.
TEST(SoftwareResampler, MoreThanTwoChannelsPlayTheFirstTwoWithinTheReadBuffer)
{
	const int channels = 4, frames = 3000;
	Fixture f(makeSamples(frames, channels, probe), channels, 44100, 44100);
	EXPECT_LE(f.stream->lastRequest * channels * 2, CTolvanicSoftwareStreamResampler::READ_BUFFER_BYTES);
	std::vector<short> out = readAll(f.resampler, 512);
	EXPECT_LE(f.stream->lastRequest * channels * 2, CTolvanicSoftwareStreamResampler::READ_BUFFER_BYTES);
	ASSERT_EQ(out.size(), (size_t)(frames - 2) * 2);
	for (int i = 0; i < frames - 2; ++i)
	{
		ASSERT_EQ(out[2 * i], probe(i, 0)) << i;
		ASSERT_EQ(out[2 * i + 1], probe(i, 1)) << i;
	}
}

// Without a stream, and for steps DUMB cannot take (no sample rate, a NaN speed), reads
// produce nothing and return at once.
TEST(SoftwareResampler, ProducesNothingWithoutStreamOrUsableStep)
{
	short buf[2 * 64];
	CTolvanicSoftwareResampler* none = CTolvanicSoftwareResampler::createResampler(44100, nullptr);
	EXPECT_EQ(none->readFrames(buf, 64, 1.0f), 0);
	EXPECT_FALSE(none->setPosition(0));
	none->drop();

	Fixture noRate(makeSamples(500, 1, probe), 1, 0, 44100);
	EXPECT_EQ(noRate.resampler->readFrames(buf, 64, 1.0f), 0);
	Fixture nan(makeSamples(500, 1, probe), 1, 44100, 44100);
	EXPECT_EQ(nan.resampler->readFrames(buf, 64, std::nanf("")), 0);
	EXPECT_EQ(nan.resampler->readFrames(buf, 64, -1.0f), 0);
	EXPECT_EQ(nan.resampler->readFrames(buf, 64, 1.0f), 64) << "a usable speed plays again";
}

// The resampler holds one reference to its stream and records both formats.
TEST(SoftwareResampler, OwnsOneStreamReferenceAndRecordsFormats)
{
	MemoryAudioStream* s = MemoryAudioStream::fromSamples16(makeSamples(700, 1, probe), 1, 22050);
	CTolvanicSoftwareResampler* r = CTolvanicSoftwareResampler::createResampler(48000, s);
	EXPECT_EQ(s->getReferenceCount(), 2);
	EXPECT_EQ(r->getStreamFormat().sampleRate, 22050);
	EXPECT_EQ(r->getStreamFormat().channelCount, 1);
	EXPECT_EQ(r->getOutputFormat().channelCount, 2);
	EXPECT_EQ(r->getOutputFormat().frameCount, 700);
	EXPECT_EQ(r->getOutputFormat().sampleRate, 48000);
	EXPECT_EQ(r->getOutputFormat().sampleFormat, SAMPLE_FORMAT_S16);
	r->drop();
	EXPECT_EQ(s->getReferenceCount(), 1);
	s->drop();
}

// Above a step of 1 the interpolator can stop a frame or more past the end of a source
// buffer. The next buffer must go on from there with the history it has, never reading
// before the start of the new buffer, and both channels must restart alike, also when a read
// ended just as they passed the end: a rising ramp in the first channel and a constant in
// the second stay a ramp and a constant across every refill, at every such step.
TEST(SoftwareResampler, StepsAboveOneCrossRefillsWithoutReadingBeforeTheBuffer)
{
	const int frames = 9000;
	const int slope = 3; // the ramp stays inside the 16-bit range
	const short level = 1000;
	for (int request : {1, 700})
	{
		for (float speed : {1.25f, 1.5f, 1.75f, 2.5f, 3.0f, 3.71f, 4.25f, 5.0f})
		{
			SCOPED_TRACE(testing::Message() << "speed " << speed << ", requests of " << request);
			Fixture f(makeSamples(frames, 2,
			                      [&](int frame, int channel) { return channel ? level : frame * slope; }),
			          2, 44100, 44100);
			std::vector<short> out = readAll(f.resampler, request, speed);
			ASSERT_GT(out.size(), 2u * 1000);
			// Between two output frames the source moves on by the step, never backwards,
			// never further, also at a refill. The cubic interpolation is off by a few units at
			// fractional positions.
			const int slack = 8;
			const int maxRise = (int)std::ceil(speed * slope) + slack;
			for (size_t i = 0; i < out.size() / 2; ++i)
			{
				ASSERT_NEAR(out[2 * i + 1], level, slack) << "frame " << i;
				ASSERT_GE(out[2 * i], -slack) << "frame " << i;
				ASSERT_LE(out[2 * i], frames * slope + slack) << "frame " << i;
				if (i > 0)
				{
					const int rise = out[2 * i] - out[2 * i - 2];
					ASSERT_GE(rise, -slack) << "frame " << i;
					ASSERT_LE(rise, maxRise) << "frame " << i;
				}
			}
		}
	}
}

// Adding straight into the mix's accumulator gives the sums of reading the frames, scaling
// them and adding them, call for call: streamed and in place, one to three channels, at a
// step of 1 and converted, with and without gains (above 1 too), through refills and loops.
TEST(SoftwareResampler, MixingIntoTheAccumulatorAddsWhatReadingGives)
{
	std::mt19937 rng(11);
	const float speeds[] = {1.0f, 1.0f, 0.91875f, 1.1f, 2.5f};
	const float gainSets[][2] = {{0.5f, 0.5f}, {1.0f, 0.25f}, {-1.0f, 0.7f}, {2.0f, 3.0f}};
	for (int channels : {1, 2, 3})
	{
		for (bool inPlace : {false, true})
		{
			SCOPED_TRACE(testing::Message() << channels << " channels" << (inPlace ? ", in place" : ""));
			TwinResamplers twins(channels, inPlace, 5);
			CTolvanicSoftwareStreamResampler* reading = twins.resamplers[0];
			CTolvanicSoftwareStreamResampler* mixing = twins.resamplers[1];
			const SSampleKernels& k = *getSampleKernels(KERNEL_VARIANT_SCALAR);
			for (int op = 0; op < 200; ++op)
			{
				SCOPED_TRACE(op);
				const int count = (int)(rng() % 3000 + 1);
				const float speed = speeds[rng() % 5];
				const int g = (int)(rng() % 5);
				const float* gains = g < 4 ? gainSets[g] : nullptr;
				std::vector<short> frames(2 * (size_t)count);
				std::vector<int> expected(2 * (size_t)count, 3), got(expected);
				const int n = reading->readFrames(frames.data(), count, speed);
				if (gains)
					k.scaleFrames(frames.data(), n, gains[0], gains[1]);
				k.accumulate(expected.data(), frames.data(), 2 * n);
				CVoiceMixStage stage;
				if (gains)
					stage.setGains(gains[0], gains[1], false);
				stage.beginBlock(got.data());
				ASSERT_EQ(mixing->mixFrames(stage, count, speed), n);
				ASSERT_EQ(got, expected);
				if (n < count)
				{
					ASSERT_TRUE(reading->setPosition(0));
					ASSERT_TRUE(mixing->setPosition(0));
				}
			}
		}
	}
}

// A voice that adds one channel with one gain for both sides to the mix's one-channel
// accumulator gives, once those sums are added to both channels, what adding to the stereo
// accumulator gives: through unity, equal, unequal and ramped gains (a ramp running on across
// calls and odd counts), at a step of 1 and converted, in place and streamed.
TEST(SoftwareResampler, MixingThroughTheMonoAccumulatorGivesTheSameSums)
{
	std::mt19937 rng(29);
	const float speeds[] = {1.0f, 1.0f, 1.0f, 0.91875f, 1.1f};
	const float gainSets[][2] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.25f}, {-1.0f, -1.0f}, {2.0f, 2.0f}};
	const SSampleKernels& k = getSampleKernels();
	for (int channels : {1, 2})
	{
		for (bool inPlace : {false, true})
		{
			SCOPED_TRACE(testing::Message() << channels << " channels" << (inPlace ? ", in place" : ""));
			TwinResamplers twins(channels, inPlace, 7);
			CTolvanicSoftwareStreamResampler* stereo = twins.resamplers[0];
			CTolvanicSoftwareStreamResampler* viaMono = twins.resamplers[1];
			CVoiceMixStage stereoStage, monoStage;
			bool monoUsed = false;
			for (int op = 0; op < 300; ++op)
			{
				SCOPED_TRACE(op);
				const int count = (int)(rng() % 700 + 1);
				const float speed = speeds[rng() % 5];
				const float* gains = gainSets[rng() % 5];
				// Mostly a move (a ramp from the gains before), now and then a jump.
				for (CVoiceMixStage* stage : {&stereoStage, &monoStage})
				{
					if (op % 7 == 0)
						stage->setGains(gains[0], gains[1], gains == gainSets[0]);
					else
						stage->moveGains(gains[0], gains[1], gains == gainSets[0]);
				}
				std::vector<int> expected(2 * (size_t)count, 3), got(expected), sums((size_t)count, 5);
				SMixChunk mono = {sums.data(), count, false, nullptr};
				stereoStage.beginBlock(expected.data());
				monoStage.beginBlock(got.data(), &mono);
				const int n = stereo->mixFrames(stereoStage, count, speed);
				ASSERT_EQ(viaMono->mixFrames(monoStage, count, speed), n);
				if (mono.monoUsed)
					k.accumulateDoubled(got.data(), sums.data(), count);
				ASSERT_EQ(got, expected);
				monoUsed = monoUsed || mono.monoUsed;
				if (n < count)
				{
					ASSERT_TRUE(stereo->setPosition(0));
					ASSERT_TRUE(viaMono->setPosition(0));
				}
			}
			// Mono voices take it, copied or interpolated; stereo ones add as before.
			EXPECT_EQ(monoUsed, channels == 1);
		}
	}
}
