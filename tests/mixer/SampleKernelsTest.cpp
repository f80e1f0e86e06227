// SPDX-License-Identifier: Zlib
#include "mixer/kernels/SampleKernels.h"
#include "mixer/kernels/ResampleKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace tolvanic;

namespace
{

// Checks the sample conversion, scaling and mixing loops of each kernel variant available on the
// running machine. The scalar variant is first pinned to results worked out by hand, then serves
// as the reference for the others on random input rich in edge values. Kernels that do several
// steps in one pass are compared with the scalar single-step loops run one after another. The last
// test covers which variant is chosen by default.
std::vector<E_KERNEL_VARIANT> availableVariants()
{
	std::vector<E_KERNEL_VARIANT> variants;
	for (int v = 0; v < KERNEL_VARIANT_COUNT; ++v)
		if (isKernelVariantAvailable((E_KERNEL_VARIANT)v))
			variants.push_back((E_KERNEL_VARIANT)v);
	return variants;
}

// Values that hit the interesting edges more often than uniform noise would.
int edgyInt(std::mt19937& rng)
{
	// The values sit on both sides of the 16-bit limits and at the ends of int. The lowest int is
	// written as a subtraction because 2147483648 does not fit an int literal.
	static const int edges[] = {0,      1,     -1,     32767,      32768,          -32768,
	                            -32769, 40000, -40000, 2147483647, -2147483647 - 1};
	if (rng() % 4 == 0)
		return edges[rng() % (sizeof(edges) / sizeof(edges[0]))];
	// The range -65536 to 65535 is twice that of a short, so about half of these values need
	// saturating.
	return (int)(rng() % 131072) - 65536;
}

short randomShort(std::mt19937& rng)
{
	static const short edges[] = {-32768, 32767, -32767, 0, 1, -1};
	if (rng() % 8 == 0)
		return edges[rng() % (sizeof(edges) / sizeof(edges[0]))];
	return (short)(rng() & 0xFFFF);
}

} // namespace

TEST(SampleKernels, ScalarHasTheDocumentedResults)
{
	const SSampleKernels& k = *getSampleKernels(KERNEL_VARIANT_SCALAR);
	EXPECT_EQ(saturate16(40000), 32767);
	EXPECT_EQ(saturate16(-40000), -32768);
	EXPECT_EQ(saturate16(-32768), -32768);

	const unsigned char bytes[] = {0, 128, 255};
	int widened[3];
	k.widen8(widened, nullptr, bytes, 1, 3);
	EXPECT_EQ(widened[0], -32768);
	EXPECT_EQ(widened[1], 0);
	EXPECT_EQ(widened[2], 32512);

	// One channel is played twice; of more channels, the first two are kept.
	const short three[] = {1, 2, 3, 4, 5, 6};
	short stereo[4];
	k.interleave16(stereo, three, 1, false, 2);
	EXPECT_EQ(std::vector<short>(stereo, stereo + 4), (std::vector<short>{1, 1, 2, 2}));
	k.interleave16(stereo, three, 3, true, 2);
	EXPECT_EQ(std::vector<short>(stereo, stereo + 4), (std::vector<short>{1, 2, 4, 5}));

	// Truncation toward zero, saturation of the product, NaN silences, infinity saturates.
	short frames[] = {-3, 3, 30000, 30000, 5, -7, 0, 1};
	k.scaleFrames(frames, 2, 0.5f, 2.0f);
	EXPECT_EQ(frames[0], -1);
	EXPECT_EQ(frames[1], 6);
	EXPECT_EQ(frames[2], 15000);
	EXPECT_EQ(frames[3], 32767);
	k.scaleFrames(frames + 4, 2, std::numeric_limits<float>::quiet_NaN(),
	              -std::numeric_limits<float>::infinity());
	EXPECT_EQ(frames[4], 0);
	EXPECT_EQ(frames[5], 32767);
	EXPECT_EQ(frames[6], 0);
	EXPECT_EQ(frames[7], -32768);

	// One channel to both sides of its frames as it is: wrapping, never saturating.
	int sums[] = {1, 2, 2147483647, -5};
	const int values[] = {40000, 1};
	k.accumulateDoubled(sums, values, 2);
	EXPECT_EQ(std::vector<int>(sums, sums + 4), (std::vector<int>{40001, 40002, -2147483647 - 1, -4}));

	// Into a channel of its own, saturated first, then scaled with truncation.
	int channel[] = {10, 10, 10};
	const int loud[] = {40000, -40000, 7};
	const float half = 0.5f;
	k.accumulateSaturated(channel, loud, 3, &half);
	EXPECT_EQ(std::vector<int>(channel, channel + 3), (std::vector<int>{10 + 16383, 10 - 16384, 13}));
	k.accumulateSaturated(channel, loud, 3, nullptr);
	EXPECT_EQ(std::vector<int>(channel, channel + 3),
	          (std::vector<int>{10 + 16383 + 32767, 10 - 16384 - 32768, 20}));
}

// Every variant against the scalar loops: random lengths (covering the vector blocks and the
// rest), unaligned starts, edge values, strides of one to three channels.
TEST(SampleKernels, EveryVariantMatchesTheScalarLoops)
{
	const SSampleKernels& ref = *getSampleKernels(KERNEL_VARIANT_SCALAR);
	const float factors[] = {-1.0f,
	                         0.5f,
	                         0.25f,
	                         1.0f,
	                         1.7f,
	                         -0.3f,
	                         0.0f,
	                         1e-7f,
	                         0.99999994f,
	                         -0.70710677f,
	                         1e-38f,
	                         1e-42f,
	                         70000.0f,
	                         -1e30f,
	                         std::numeric_limits<float>::infinity(),
	                         std::numeric_limits<float>::quiet_NaN()};
	std::mt19937 rng(1234);
	for (E_KERNEL_VARIANT variant : availableVariants())
	{
		SCOPED_TRACE(getKernelVariantName(variant));
		const SSampleKernels& k = *getSampleKernels(variant);
		for (int round = 0; round < 300; ++round)
		{
			const int count = (int)(rng() % 70);
			const int offset = (int)(rng() % 4);
			const int stride = 1 + (int)(rng() % 3);
			const bool twoChannels = stride >= 2 && (rng() & 1);
			SCOPED_TRACE(testing::Message()
			             << "count " << count << " offset " << offset << " stride " << stride);

			std::vector<short> shorts(offset + 3 * count + 8);
			std::vector<unsigned char> bytes(shorts.size());
			std::vector<int> ints(offset + 2 * count + 8), ints2(ints.size());
			for (auto& s : shorts)
				s = randomShort(rng);
			for (auto& b : bytes)
				b = (unsigned char)rng();
			for (size_t i = 0; i < ints.size(); ++i)
			{
				ints[i] = edgyInt(rng);
				ints2[i] = edgyInt(rng);
			}

			std::vector<int> l1(ints.size(), 7), r1(ints.size(), 7), l2(l1), r2(r1);
			k.widen16(l1.data() + offset, twoChannels ? r1.data() + offset : nullptr, shorts.data() + offset,
			          stride, count);
			ref.widen16(l2.data() + offset, twoChannels ? r2.data() + offset : nullptr,
			            shorts.data() + offset, stride, count);
			EXPECT_EQ(l1, l2);
			EXPECT_EQ(r1, r2);
			k.widen8(l1.data() + offset, twoChannels ? r1.data() + offset : nullptr, bytes.data() + offset,
			         stride, count);
			ref.widen8(l2.data() + offset, twoChannels ? r2.data() + offset : nullptr, bytes.data() + offset,
			           stride, count);
			EXPECT_EQ(l1, l2);
			EXPECT_EQ(r1, r2);

			std::vector<short> o1(shorts.size(), 5), o2(o1);
			k.interleave16(o1.data() + offset, shorts.data() + offset, stride, twoChannels, count);
			ref.interleave16(o2.data() + offset, shorts.data() + offset, stride, twoChannels, count);
			EXPECT_EQ(o1, o2);
			k.interleaveSaturated(o1.data() + offset, ints.data() + offset, ints2.data() + offset, count);
			ref.interleaveSaturated(o2.data() + offset, ints.data() + offset, ints2.data() + offset, count);
			EXPECT_EQ(o1, o2);
			k.saturate(o1.data() + offset, ints.data() + offset, 2 * count);
			ref.saturate(o2.data() + offset, ints.data() + offset, 2 * count);
			EXPECT_EQ(o1, o2);

			std::vector<int> a1(ints), a2(ints);
			k.accumulate(a1.data() + offset, shorts.data() + offset, 2 * count);
			ref.accumulate(a2.data() + offset, shorts.data() + offset, 2 * count);
			EXPECT_EQ(a1, a2);

			const float left = factors[rng() % (sizeof(factors) / sizeof(factors[0]))];
			const float right = rng() & 1 ? left : (float)(rng() % 40000) / 10000.0f - 2.0f;
			std::vector<short> s1(shorts), s2(shorts);
			k.scaleFrames(s1.data() + offset, count, left, right);
			ref.scaleFrames(s2.data() + offset, count, left, right);
			EXPECT_EQ(s1, s2) << "factors " << left << ", " << right;

			// One channel of 32-bit values added to both channels as it is; added to a channel of
			// its own saturated (and scaled), as each channel of an interleaved add takes it.
			{
				std::vector<int> d1(ints), d2(ints);
				k.accumulateDoubled(d1.data() + offset, ints2.data() + offset, count);
				ref.accumulateDoubled(d2.data() + offset, ints2.data() + offset, count);
				EXPECT_EQ(d1, d2) << "one channel added to both";
				for (const float* g : {(const float*)nullptr, &left})
				{
					std::vector<int> s1(ints), s2(ints);
					k.accumulateSaturated(s1.data() + offset, ints2.data() + offset, count, g);
					ref.accumulateSaturated(s2.data() + offset, ints2.data() + offset, count, g);
					EXPECT_EQ(s1, s2) << "saturated into one channel, " << (g ? "with a gain" : "without");
				}
			}

			// Interleaving, saturating, scaling and adding in one pass gives the sums of the
			// three loops in turn, with and without gains, for two channels and for one channel
			// given twice (as a mono voice hands it over).
			const float gains[2] = {left, right};
			for (const float* g : {(const float*)nullptr, (const float*)gains})
				for (const std::vector<int>* second : {&ints2, &ints})
				{
					std::vector<short> frames(2 * (size_t)count + 1);
					ref.interleaveSaturated(frames.data(), ints.data() + offset, second->data() + offset,
					                        count);
					if (g)
						ref.scaleFrames(frames.data(), count, left, right);
					std::vector<int> fused(ints), inTurn(ints);
					k.accumulateInterleaved(fused.data() + offset, ints.data() + offset,
					                        second->data() + offset, count, g);
					ref.accumulate(inTurn.data() + offset, frames.data(), 2 * count);
					EXPECT_EQ(fused, inTurn) << (g ? "with gains" : "without gains")
					                         << (second == &ints ? ", one channel twice" : "");
				}

			// Adding 16-bit frames of any stride, scaled or not, gives the sums of interleaving
			// them, then scaling while adding (or adding).
			for (const float* g : {(const float*)nullptr, (const float*)gains})
			{
				std::vector<short> frames(2 * (size_t)count + 1);
				ref.interleave16(frames.data(), shorts.data() + offset, stride, twoChannels, count);
				std::vector<int> fused(ints), inTurn(ints);
				k.accumulate16(fused.data() + offset, shorts.data() + offset, stride, twoChannels, count, g);
				if (g)
					ref.accumulateScaled(inTurn.data() + offset, frames.data(), count, left, right);
				else
					ref.accumulate(inTurn.data() + offset, frames.data(), 2 * count);
				EXPECT_EQ(fused, inTurn)
				    << (g ? "with gains" : "without gains") << ", two channels " << twoChannels;
			}

			// A ramp adds each sample scaled as scaleFrames scales it by the factor of its own
			// place on the way: the samples of frame i by from + delta * weights[2i] and
			// weights[2i + 1].
			{
				// The ends of a ramp are sanitised factors.
				const float from[2] = {sanitizeScaleFactor(left), sanitizeScaleFactor(right)};
				// The right end also among sizes far from the left's, where a loop that
				// scales the ends beforehand must still round as the scalar loop does.
				const float ends[] = {0.0f, 1.0f, 1e-40f, -3e-39f};
				const float to[2] = {(float)(rng() % 40000) / 10000.0f - 2.0f, ends[rng() % 4]};
				const float delta[2] = {to[0] - from[0], to[1] - from[1]};
				std::vector<float> weights(2 * (size_t)count + 1);
				for (float& w : weights)
					w = (float)(rng() % 1001) / 1000.0f;
				std::vector<int> ramped(ints), frameByFrame(ints);
				k.accumulateRamped(ramped.data() + offset, shorts.data() + offset, count, from, delta,
				                   weights.data());
				for (int i = 0; i < count; ++i)
				{
					short frame[2] = {shorts[offset + 2 * i], shorts[offset + 2 * i + 1]};
					ref.scaleFrames(frame, 1, from[0] + delta[0] * weights[2 * i],
					                from[1] + delta[1] * weights[2 * i + 1]);
					ref.accumulate(frameByFrame.data() + offset + 2 * i, frame, 2);
				}
				EXPECT_EQ(ramped, frameByFrame) << "ramp from " << from[0] << ", " << from[1];

				// Two 32-bit channels along the ramp: the sums of interleaving and saturating
				// them, then ramping.
				std::vector<short> saturated(2 * (size_t)count + 1);
				ref.interleaveSaturated(saturated.data(), ints.data() + offset, ints2.data() + offset, count);
				std::vector<int> fusedRamp(ints), rampInTurn(ints);
				k.accumulateInterleavedRamped(fusedRamp.data() + offset, ints.data() + offset,
				                              ints2.data() + offset, count, from, delta, weights.data());
				ref.accumulateRamped(rampInTurn.data() + offset, saturated.data(), count, from, delta,
				                     weights.data());
				EXPECT_EQ(fusedRamp, rampInTurn) << "interleaved ramp from " << from[0] << ", " << from[1];

				// Mono samples with one factor and one weight a frame: the sums of interleaving
				// them and ramping with each weight twice.
				std::vector<short> twice(2 * (size_t)count + 1);
				ref.interleave16(twice.data(), shorts.data() + offset, 1, false, count);
				std::vector<float> weightsTwice(2 * (size_t)count + 1);
				for (int i = 0; i < count; ++i)
					weightsTwice[2 * i] = weightsTwice[2 * i + 1] = weights[i];
				const float same[2] = {from[0], from[0]};
				const float sameDelta[2] = {delta[0], delta[0]};
				std::vector<int> mono(ints), interleaved(ints);
				k.accumulateRampedMono(mono.data() + offset, shorts.data() + offset, count, from[0], delta[0],
				                       weights.data());
				ref.accumulateRamped(interleaved.data() + offset, twice.data(), count, same, sameDelta,
				                     weightsTwice.data());
				EXPECT_EQ(mono, interleaved) << "mono ramp from " << from[0];
			}

			// Scaling while adding gives the sums of scaling, then adding.
			std::vector<int> scaledSum(ints), sumOfScaled(ints);
			k.accumulateScaled(scaledSum.data() + offset, shorts.data() + offset, count, left, right);
			ref.accumulate(sumOfScaled.data() + offset, s2.data() + offset, 2 * count);
			EXPECT_EQ(scaledSum, sumOfScaled) << "factors " << left << ", " << right;
		}
	}
}

TEST(SampleKernels, TheBestVariantIsAvailableAndX86UsesTheWidestItHas)
{
	EXPECT_TRUE(isKernelVariantAvailable(KERNEL_VARIANT_SCALAR));
	EXPECT_TRUE(isKernelVariantAvailable(getBestKernelVariant()));
	EXPECT_EQ(&getSampleKernels(), getSampleKernels(getBestKernelVariant()));
#if defined(__x86_64__)
	EXPECT_TRUE(isKernelVariantAvailable(KERNEL_VARIANT_SSE2));
	EXPECT_EQ(getBestKernelVariant(),
	          isKernelVariantAvailable(KERNEL_VARIANT_AVX2) ? KERNEL_VARIANT_AVX2 : KERNEL_VARIANT_SSE2);
	EXPECT_EQ(&getResampleKernels(), getResampleKernels(getBestKernelVariant()));
#endif
}
