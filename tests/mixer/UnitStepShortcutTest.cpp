// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareStreamResampler.h"
#include "support/MemoryAudioStream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tolvanic;
using tolvanic_test::MemoryAudioStream;

namespace
{

MemoryAudioStream* makeStream(int frames, int channels, E_SAMPLE_FORMAT format, int rate, unsigned seed)
{
	SAudioStreamFormat f = {channels, frames, rate, format};
	return MemoryAudioStream::withRandomBytes(f, seed);
}

} // namespace

// The copy at a step of exactly 1.0 gives what the interpolator gives, sample for sample and
// frame count for frame count, through refills, loops (a seek to 0 after a short read),
// seeks, speed changes in and out of 1.0, silent reads (which only move on) and the end of
// the stream.
TEST(UnitStepShortcut, MatchesTheInterpolatorThroughEveryKindOfRead)
{
	struct Case
	{
		int frames, channels;
		E_SAMPLE_FORMAT format;
		int sourceRate, outputRate;
		float unitSpeed; // the speed that makes the step exactly 1.0
	} cases[] = {
	    {7000, 1, SAMPLE_FORMAT_S16, 44100, 44100, 1.0f}, {7000, 2, SAMPLE_FORMAT_S16, 44100, 44100, 1.0f},
	    {5000, 2, SAMPLE_FORMAT_U8, 48000, 48000, 1.0f},  {4100, 1, SAMPLE_FORMAT_U8, 22050, 44100, 2.0f},
	    {2049, 2, SAMPLE_FORMAT_S16, 44100, 44100, 1.0f}, {100, 2, SAMPLE_FORMAT_S16, 44100, 44100, 1.0f},
	    {3, 1, SAMPLE_FORMAT_S16, 44100, 44100, 1.0f},    {0, 2, SAMPLE_FORMAT_S16, 44100, 44100, 1.0f},
	    {6000, 3, SAMPLE_FORMAT_S16, 44100, 44100, 1.0f},
	};
	unsigned seed = 1;
	for (const Case& c : cases)
		for (bool inPlace : {false, true})
		{
			// Samples in memory are read where they lie when they are 16-bit.
			if (inPlace && c.format != SAMPLE_FORMAT_S16)
				continue;
			SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.channels << " channels"
			                                << (inPlace ? ", in place" : ""));
			MemoryAudioStream* a = makeStream(c.frames, c.channels, c.format, c.sourceRate, seed);
			MemoryAudioStream* b = makeStream(c.frames, c.channels, c.format, c.sourceRate, seed);
			auto make = [&](MemoryAudioStream* stream)
			{
				return inPlace ? new CTolvanicSoftwareStreamResampler(
				                     c.outputRate, stream,
				                     reinterpret_cast<const short*>(stream->getBytes().data()))
				               : new CTolvanicSoftwareStreamResampler(c.outputRate, stream);
			};
			CTolvanicSoftwareStreamResampler* fast = make(a);
			CTolvanicSoftwareStreamResampler* slow = make(b);
			EXPECT_EQ(fast->readsSamplesInPlace(), inPlace && c.frames > 0);
			slow->setUnitStepShortcut(false);

			std::mt19937 rng(seed++);
			const float speeds[] = {c.unitSpeed,           c.unitSpeed,        c.unitSpeed,
			                        c.unitSpeed * 0.5f,    c.unitSpeed * 1.3f, c.unitSpeed * 2.0f,
			                        c.unitSpeed * 0.91875f};
			std::vector<short> outFast(2 * 3000), outSlow(2 * 3000);
			for (int op = 0; op < 600; ++op)
			{
				SCOPED_TRACE(op);
				if (rng() % 10 == 0)
				{
					const int to = (int)(rng() % (unsigned)(c.frames + 6));
					ASSERT_EQ(fast->setPosition(to), slow->setPosition(to));
					continue;
				}
				const int count = (int)(rng() % 4 == 0 ? rng() % 8 + 1 : rng() % 3000 + 1);
				const float speed = speeds[rng() % (sizeof(speeds) / sizeof(speeds[0]))];
				if (rng() % 3 == 0)
				{
					// A silent voice only moves on: what is read afterwards shows that it
					// stands where the interpolator's own run leaves it, history included.
					ASSERT_EQ(fast->skipFrames(count, speed), slow->skipFrames(count, speed));
					continue;
				}
				const int nFast = fast->readFrames(outFast.data(), count, speed);
				const int nSlow = slow->readFrames(outSlow.data(), count, speed);
				ASSERT_EQ(nFast, nSlow);
				for (int i = 0; i < 2 * nSlow; ++i)
					ASSERT_EQ(outFast[i], outSlow[i]) << "sample " << i << " of " << count << " at " << speed;
				if (nSlow < count && rng() % 2)
				{
					ASSERT_EQ(fast->setPosition(0), slow->setPosition(0));
				}
			}
			if (c.frames > 2048)
			{
				EXPECT_GT(fast->getUnitStepFrames(), 20000) << "the copy was taken";
			}
			EXPECT_EQ(slow->getUnitStepFrames(), 0);
			fast->drop();
			slow->drop();
			a->drop();
			b->drop();
		}
}
