// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicBufferedSamples.h"
#include "mixer/CTolvanicBufferedSamplesAudioStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tolvanic;

namespace
{

CTolvanicBufferedSamples* makeSamples(int frames, int channels, E_SAMPLE_FORMAT format)
{
	SAudioStreamFormat f = {channels, frames, 22050, format};
	std::vector<unsigned char> bytes((size_t)frames * f.getFrameSize());
	for (size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = (unsigned char)(i * 31 + 7);
	return new CTolvanicBufferedSamples(bytes.data(), f);
}

} // namespace

// Frames come out as stored, in pieces, with the format unchanged; the end gives a short
// read, then nothing.
TEST(BufferedSamplesAudioStream, CopiesFramesUntilTheEnd)
{
	for (E_SAMPLE_FORMAT format : {SAMPLE_FORMAT_U8, SAMPLE_FORMAT_S16})
	{
		CTolvanicBufferedSamples* samples = makeSamples(1000, 2, format);
		CTolvanicBufferedSamplesAudioStream stream(samples);
		const int frameSize = samples->format.getFrameSize();
		EXPECT_EQ(stream.getFormat().frameCount, 1000);
		EXPECT_EQ(stream.getFormat().sampleFormat, format);
		EXPECT_TRUE(stream.getIsSeekingSupported());

		std::vector<unsigned char> out(1000 * 4 + 16, 0xAB);
		EXPECT_EQ(stream.readFrames(out.data(), 300), 300);
		EXPECT_EQ(stream.readFrames(out.data() + 300 * frameSize, 800), 700);
		EXPECT_EQ(stream.readFrames(out.data(), 10), 0);
		EXPECT_EQ(
		    0, std::memcmp(out.data() + 300 * frameSize, samples->data + 300 * frameSize, 700 * frameSize));
		EXPECT_EQ(out[1000 * frameSize], 0xAB) << "nothing written past the data";
		EXPECT_EQ(stream.readFrames(out.data(), -3), 0);
		samples->drop();
	}
}

// Seeking accepts 0..frame count; the end leaves nothing to read; beyond or below is refused
// and leaves the cursor where it was.
TEST(BufferedSamplesAudioStream, SeeksWithinTheFrameCount)
{
	CTolvanicBufferedSamples* samples = makeSamples(1000, 1, SAMPLE_FORMAT_S16);
	CTolvanicBufferedSamplesAudioStream stream(samples);
	unsigned char out[8];
	EXPECT_TRUE(stream.setPosition(1000));
	EXPECT_EQ(stream.readFrames(out, 4), 0);
	EXPECT_TRUE(stream.setPosition(999));
	EXPECT_FALSE(stream.setPosition(1001));
	EXPECT_FALSE(stream.setPosition(-1));
	ASSERT_EQ(stream.readFrames(out, 4), 1);
	EXPECT_EQ(out[0], samples->data[1998]);
	EXPECT_EQ(out[1], samples->data[1999]);
	samples->drop();
}

// The stream holds one reference to the samples, which outlive the source's own.
TEST(BufferedSamplesAudioStream, HoldsOneReferenceToTheSamples)
{
	CTolvanicBufferedSamples* samples = makeSamples(10, 1, SAMPLE_FORMAT_U8);
	CTolvanicBufferedSamplesAudioStream* stream = new CTolvanicBufferedSamplesAudioStream(samples);
	EXPECT_EQ(samples->getReferenceCount(), 2);
	samples->drop();
	unsigned char out[10];
	EXPECT_EQ(stream->readFrames(out, 10), 10);
	stream->drop();
}
