// SPDX-License-Identifier: Zlib
#include "CTolvanicAudioStreamLoaderMP3.h"
#include "CTolvanicAudioStreamMP3.h"
#include "IFileReader.h"
#include "support/Mp3Writer.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tolvanic;
using tolvanic_test::encodeMp3;
using tolvanic_test::makeSine;

namespace
{

// A reader over a byte vector, so the decoder is tested without the engine.
class VectorReader : public IFileReader
{
public:
	// Takes the bytes by value and moves them in, so the reader owns its data. The name is kept as
	// a bare pointer and must outlive the reader; the tests pass string literals.
	VectorReader(std::vector<uint8_t> d, const char* n) : data(std::move(d)), pos(0), name(n) {}
	int read(void* buffer, unsigned int size) override
	{
		// Cuts the request down to what is left, so a read at the end copies nothing and returns
		// 0. The subtraction cannot wrap below zero because seek() keeps pos within the size of
		// the data.
		size_t n = std::min<size_t>(size, data.size() - pos);
		memcpy(buffer, data.data() + pos, n);
		pos += n;
		return (int)n;
	}
	bool seek(int p, bool relative) override
	{
		// Worked out in long long so that neither a negative offset nor a large sum wraps before
		// the range check.
		long long t = relative ? (long long)pos + p : p;
		// The position just past the last byte is allowed. A refused seek leaves pos where it was.
		if (t < 0 || t > (long long)data.size())
			return false;
		pos = (size_t)t;
		return true;
	}
	int getSize() override { return (int)data.size(); }
	int getPos() override { return (int)pos; }
	const char* getFileName() override { return name; }

private:
	std::vector<uint8_t> data;
	size_t pos;
	const char* name;
};

std::vector<int16_t> decodeAll(IAudioStream* stream)
{
	SAudioStreamFormat f = stream->getFormat();
	std::vector<int16_t> out;
	// readFrames() counts frames while the vector holds interleaved samples, hence the factor
	// channelCount here and in the insert below: 4096 stereo frames need 8192 samples.
	std::vector<int16_t> chunk(4096 * (size_t)f.channelCount);
	int n;
	while ((n = stream->readFrames(chunk.data(), 4096)) > 0)
		out.insert(out.end(), chunk.begin(), chunk.begin() + n * f.channelCount);
	return out;
}

// The lag (in frames, -range..range) at which the decoded signal best matches the original.
int bestLag(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, int channels,
            int range)
{
	// Multiplies the two signals sample by sample at each lag and keeps the lag with the largest
	// sum. The strict comparison means that a tie goes to the smaller lag.
	int best = 0;
	double bestScore = -1e300;
	for (int lag = -range; lag <= range; ++lag)
	{
		double score = 0;
		// With range 200, j runs from 1800 to 6199, so both signals need more than 6200 frames or
		// the index leaves the vector. The caller asserts 7000 first. The index i * channels picks
		// the first channel.
		for (int i = 2000; i < 6000; ++i)
		{
			int j = i + lag;
			score += (double)original[(size_t)(i * channels)] * decoded[(size_t)(j * channels)];
		}
		if (score > bestScore)
		{
			bestScore = score;
			best = lag;
		}
	}
	return best;
}

struct Case
{
	int channels;
	int rate;
};

class Mp3Stream : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(Mp3Stream, DecodesGaplesslyWithExactLength)
{
	const Case c = GetParam();
	const int frames = c.rate; // one second
	// A sweep rather than a steady tone: a 300 Hz sine at 44100 Hz repeats every 147 frames, so
	// bestLag() would find near-equal matches inside its range of 200.
	std::vector<int16_t> pcm = tolvanic_test::makeChirp(frames, c.channels, c.rate, 200.0, 3000.0, 12000.0);
	std::vector<uint8_t> mp3 = encodeMp3(pcm, c.channels, c.rate);
	ASSERT_FALSE(mp3.empty());

	VectorReader* reader = new VectorReader(mp3, "tone.mp3");
	CTolvanicAudioStreamMP3* stream = new CTolvanicAudioStreamMP3(reader);
	// The test gives up its reference at once, yet the stream goes on reading, so the stream has
	// to hold a reference of its own.
	reader->drop();
	ASSERT_TRUE(stream->isOk());
	SAudioStreamFormat f = stream->getFormat();
	EXPECT_EQ(f.channelCount, c.channels);
	EXPECT_EQ(f.sampleRate, c.rate);
	EXPECT_EQ(f.sampleFormat, SAMPLE_FORMAT_S16);
	EXPECT_EQ(f.frameCount, frames);

	std::vector<int16_t> decoded = decodeAll(stream);
	EXPECT_EQ(decoded.size(), pcm.size());
	// No leading silence or delay: the decoded signal lines up with the original.
	ASSERT_GE(decoded.size(), (size_t)(7000 * c.channels));
	EXPECT_EQ(bestLag(pcm, decoded, c.channels, 200), 0);
	// The very first samples already carry the signal.
	double energy = 0;
	// Mean absolute value over the first 200 frames. Leading silence would pull it towards 0, far
	// below the limit.
	for (int i = 0; i < 200 * c.channels; ++i)
		energy += std::fabs((double)decoded[(size_t)i]);
	EXPECT_GT(energy / (200 * c.channels), 3000.0);
	stream->drop();
}

TEST_P(Mp3Stream, SeeksSampleAccurately)
{
	const Case c = GetParam();
	std::vector<int16_t> pcm = makeSine(c.rate, c.channels, c.rate, 300.0, 10000.0);
	std::vector<uint8_t> mp3 = encodeMp3(pcm, c.channels, c.rate);
	VectorReader* reader = new VectorReader(mp3, "tone.mp3");
	CTolvanicAudioStreamMP3* stream = new CTolvanicAudioStreamMP3(reader);
	reader->drop();
	ASSERT_TRUE(stream->isOk());
	std::vector<int16_t> straight = decodeAll(stream);

	// At 44100 Hz this is frame 22173, which is not a multiple of 1152, the length of an MPEG-1
	// Layer III frame. A seek that stopped at such multiples would miss it.
	const int target = c.rate / 2 + 123;
	ASSERT_TRUE(stream->setPosition(target));
	std::vector<int16_t> after(1000 * (size_t)c.channels);
	ASSERT_EQ(stream->readFrames(after.data(), 1000), 1000);
	int maxDiff = 0;
	// Compares the frames read after the seek with the same stretch of the straight decode, not
	// with the source signal, so encoding loss plays no part. The tolerance is two 16-bit steps.
	for (size_t i = 0; i < after.size(); ++i)
		maxDiff = std::max(maxDiff, std::abs(after[i] - straight[(size_t)target * c.channels + i]));
	EXPECT_LE(maxDiff, 2);

	EXPECT_TRUE(stream->setPosition(0));
	// The end itself is a valid position from which 0 frames are read; one frame further is
	// refused.
	EXPECT_TRUE(stream->setPosition(stream->getFormat().frameCount));
	EXPECT_EQ(stream->readFrames(after.data(), 10), 0);
	EXPECT_FALSE(stream->setPosition(-1));
	EXPECT_FALSE(stream->setPosition(stream->getFormat().frameCount + 1));
	stream->drop();
}

INSTANTIATE_TEST_SUITE_P(Formats, Mp3Stream,
                         ::testing::Values(Case{2, 44100}, Case{1, 22050}, Case{2, 48000}));

TEST(Mp3Loader, ClaimsMp3NamesAndRefusesOtherContent)
{
	CTolvanicAudioStreamLoaderMP3 loader;
	EXPECT_TRUE(loader.isALoadableFileExtension("music/song.mp3"));
	// The name passes although ".mp3" is not at its end.
	EXPECT_TRUE(loader.isALoadableFileExtension("a.mp3.bak"));
	EXPECT_FALSE(loader.isALoadableFileExtension("song.ogg"));

	// A WAV-like header followed by silence, and pseudo-random bytes: neither is MP3.
	std::vector<uint8_t> wav(44 + 20000, 0);
	memcpy(wav.data(), "RIFF", 4);
	memcpy(wav.data() + 8, "WAVEfmt ", 8);
	std::vector<uint8_t> noise(30000);
	uint32_t x = 12345;
	for (auto& b : noise)
	{
		// The fixed seed gives the same bytes in every run. The top byte is used because the low
		// bits of such a generator repeat after short periods.
		x = x * 1103515245u + 12345u;
		b = (uint8_t)(x >> 24);
	}
	for (auto* bytes : {&wav, &noise})
	{
		VectorReader* reader = new VectorReader(*bytes, "x.mp3");
		IAudioStream* stream = loader.createAudioStream(reader);
		EXPECT_EQ(stream, nullptr);
		if (stream)
			stream->drop();
		// A refused reader still belongs to the test, which releases it here.
		reader->drop();
	}
}

TEST(Mp3Loader, AcceptsMp3ContentUnderAnyName)
{
	std::vector<uint8_t> mp3 = encodeMp3(makeSine(8000, 1, 16000, 500.0, 8000.0), 1, 16000, 64);
	CTolvanicAudioStreamLoaderMP3 loader;
	// The name has no extension, so the content alone has to identify the format.
	VectorReader* reader = new VectorReader(mp3, "intro");
	IAudioStream* stream = loader.createAudioStream(reader);
	reader->drop();
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->getFormat().sampleRate, 16000);
	EXPECT_EQ(stream->getFormat().frameCount, 8000);
	stream->drop();
}
