// SPDX-License-Identifier: Zlib
#include "CTolvanicAudioStreamLoaderMP3.h"
#include "CTolvanicAudioStreamMP3.h"
#include "IFileReader.h"
#include "support/Mp3Writer.h"
#include "support/WavWriter.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic_test::encodeMp3;
using tolvanic_test::makeSine;
using tolvanic_test::Mp3Encoding;
using tolvanic_test::Mp3Tag;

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

// The loader's stream over a copy of bytes, or null when the loader refuses them.
IAudioStream* load(const std::vector<uint8_t>& bytes, const char* name)
{
	CTolvanicAudioStreamLoaderMP3 loader;
	VectorReader* reader = new VectorReader(bytes, name);
	IAudioStream* stream = loader.createAudioStream(reader);
	reader->drop();
	return stream;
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

namespace
{

// A 16-bit chirp from 80 Hz up, sample after sample, as the sample data of the shapes below:
// libmpg123 finds frame syncs in it within its search limit.
std::vector<uint8_t> chirpBytes(size_t bytes)
{
	const std::vector<int16_t> chirp =
	    tolvanic_test::makeChirp((int)(bytes / 2 + 1), 1, 44100, 80.0, 5000.0, 3000.0);
	std::vector<uint8_t> out;
	for (size_t i = 0; out.size() < bytes; ++i)
	{
		out.push_back(uint8_t(chirp[i] & 0xff));
		out.push_back(uint8_t((uint16_t)chirp[i] >> 8));
	}
	out.resize(bytes);
	return out;
}

struct WavShape
{
	const char* name;
	uint16_t formatTag;
	uint16_t channels;
	uint16_t bitsPerSample;
	uint32_t fmtSize;
	size_t dataBytes;
};

} // namespace

// WAV files that the WAV decoder refuses were taken for MP3 and played as noise: libmpg123
// skips a RIFF header and takes a false frame sync in the sample data. Neither the files nor
// their sample data alone are MPEG audio.
TEST(Mp3Loader, RefusesWavFilesAndSampleDataWithFalseFrameSyncs)
{
	const WavShape shapes[] = {
	    {"MS-ADPCM mono", 2, 1, 4, 50, 10000},
	    {"MS-ADPCM stereo", 2, 2, 4, 50, 20000},
	    {"3 channels", 1, 3, 16, 16, 120000},
	    {"720 channels", 1, 720, 16, 16, 43200},
	};
	for (const WavShape& shape : shapes)
	{
		SCOPED_TRACE(shape.name);
		tolvanic_test::WavSpec desc;
		desc.formatTag = shape.formatTag;
		desc.channels = shape.channels;
		desc.bitsPerSample = shape.bitsPerSample;
		desc.fmtSize = shape.fmtSize;
		desc.data = chirpBytes(shape.dataBytes);
		for (const std::vector<uint8_t>& bytes : {tolvanic_test::makeWav(desc), desc.data})
		{
			IAudioStream* stream = load(bytes, "music.wav");
			EXPECT_EQ(stream, nullptr) << (bytes.size() == desc.data.size() ? "sample data" : "WAV file");
			if (stream)
				stream->drop();
		}
	}
	// A RIFF file is no MP3 even when its data is (a WAV of format 0x55).
	tolvanic_test::WavSpec desc;
	desc.formatTag = 0x55;
	desc.channels = 2;
	desc.data = encodeMp3(makeSine(44100, 2, 44100, 440.0, 8000.0), 2, 44100);
	IAudioStream* stream = load(desc.data, "music.mp3");
	ASSERT_NE(stream, nullptr);
	stream->drop();
	stream = load(tolvanic_test::makeWav(desc), "music.wav");
	EXPECT_EQ(stream, nullptr);
	if (stream)
		stream->drop();
}

namespace
{

struct Mp3Shape
{
	const char* name;
	int rate;
	int channels;
	int frames;
	Mp3Encoding how;
	size_t id3v2Padding; // SIZE_MAX: no ID3v2 tag
	bool id3v1;
	size_t leadingJunk; // bytes of junk before the first frame
};

Mp3Encoding cbr(int kbps, Mp3Tag tag = Mp3Tag::Encoder)
{
	Mp3Encoding how;
	how.bitrateKbps = kbps;
	how.tag = tag;
	return how;
}

} // namespace

// The frame scan in front of libmpg123 keeps every kind of MP3 file: MPEG-1, 2 and 2.5, mono
// and stereo, constant, variable and free bit rates, with and without the encoder's tag, behind
// ID3v2 tags (also one larger than the junk limit), before an ID3v1 tag, behind junk, and
// files of a few frames.
TEST(Mp3Loader, AcceptsMpegAudioOfEveryShape)
{
	Mp3Encoding vbr;
	vbr.vbr = true;
	vbr.tag = Mp3Tag::None;
	Mp3Encoding freeFormat = cbr(128, Mp3Tag::None);
	freeFormat.freeFormat = true;
	const Mp3Shape shapes[] = {
	    {"MPEG-1 stereo 128 kbps", 44100, 2, 44100, cbr(128), SIZE_MAX, false, 0},
	    {"MPEG-1 stereo 320 kbps, 48 kHz", 48000, 2, 48000, cbr(320), SIZE_MAX, false, 0},
	    {"MPEG-1 mono 32 kbps, 32 kHz, no tag", 32000, 1, 32000, cbr(32, Mp3Tag::None), SIZE_MAX, false, 0},
	    {"VBR with ID3v2 and ID3v1", 44100, 2, 44100, vbr, 1000, true, 0},
	    {"free format", 44100, 2, 22050, freeFormat, SIZE_MAX, false, 0},
	    {"MPEG-2 mono 64 kbps, ID3v2 past the junk limit", 22050, 1, 22050, cbr(64), 20000, false, 0},
	    {"MPEG-2 mono 8 kbps", 16000, 1, 16000, cbr(8), SIZE_MAX, false, 0},
	    {"MPEG-2.5 mono 8 kHz, no tag", 8000, 1, 8000, cbr(16, Mp3Tag::None), SIZE_MAX, false, 0},
	    {"MPEG-2.5 stereo 11025 Hz", 11025, 2, 11025, cbr(32), SIZE_MAX, false, 0},
	    {"behind 3000 bytes of junk", 44100, 2, 22050, cbr(128, Mp3Tag::None), SIZE_MAX, false, 3000},
	    {"a few frames", 44100, 2, 300, cbr(128), SIZE_MAX, false, 0},
	    {"a few frames, no tag, ID3v1", 44100, 1, 300, cbr(128, Mp3Tag::None), SIZE_MAX, true, 0},
	};
	for (const Mp3Shape& shape : shapes)
	{
		SCOPED_TRACE(shape.name);
		std::vector<uint8_t> bytes =
		    encodeMp3(tolvanic_test::makeChirp(shape.frames, shape.channels, shape.rate, 100.0,
		                                       shape.rate / 5.0, 9000.0),
		              shape.channels, shape.rate, shape.how);
		ASSERT_FALSE(bytes.empty());
		if (shape.leadingJunk)
		{
			std::vector<uint8_t> junk(shape.leadingJunk);
			for (size_t i = 0; i < junk.size(); ++i)
				junk[i] = uint8_t(i * 7 + 3);
			bytes.insert(bytes.begin(), junk.begin(), junk.end());
		}
		if (shape.id3v2Padding != SIZE_MAX)
			bytes = tolvanic_test::withId3v2Tag(bytes, shape.id3v2Padding);
		if (shape.id3v1)
			bytes = tolvanic_test::withId3v1Tag(bytes);

		IAudioStream* stream = load(bytes, "song.mp3");
		ASSERT_NE(stream, nullptr);
		const SAudioStreamFormat f = stream->getFormat();
		EXPECT_EQ(f.sampleRate, shape.rate);
		EXPECT_EQ(f.channelCount, shape.channels);
		const size_t decoded = decodeAll(stream).size() / (size_t)shape.channels;
		// At most the encoder's delay and padding more when the file has no tag to remove them.
		EXPECT_GE(decoded, (size_t)shape.frames);
		EXPECT_LE(decoded, (size_t)shape.frames + 2 * 1152 + 576);
		stream->drop();
	}
}

namespace
{

// What libmpg123 alone decodes from a file on disk with its default (gapless) settings.
std::vector<int16_t> decodeWithLibmpg123(const std::vector<uint8_t>& bytes, int* channels)
{
	tolvanic_test::TempFile file(bytes, "bare.mp3");
	std::vector<int16_t> out;
	mpg123_handle* handle = mpg123_new(0, 0);
	if (!handle)
		return out;
	mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
	long rate = 0;
	int encoding = 0;
	if (mpg123_open(handle, file.path().c_str()) == MPG123_OK &&
	    mpg123_getformat(handle, &rate, channels, &encoding) == MPG123_OK && encoding == MPG123_ENC_SIGNED_16)
	{
		std::vector<int16_t> chunk(8192);
		size_t done = 0;
		int r;
		do
		{
			r = mpg123_read(handle, chunk.data(), chunk.size() * 2, &done);
			out.insert(out.end(), chunk.begin(), chunk.begin() + (long)(done / 2));
		} while (r == MPG123_OK);
	}
	mpg123_delete(handle);
	return out;
}

} // namespace

// A file whose tag announces one frame more than it holds made the length scan switch gapless
// decoding off: the stream began with the decoder's delay of 529 frames that libmpg123's own
// gapless decoding removes. Every tag shape decodes as libmpg123 decodes it, to the length the
// stream announces, and seeks within that decoding.
TEST(Mp3Stream, DecodesAsLibmpg123DecodesGaplessly)
{
	const struct
	{
		const char* name;
		Mp3Tag tag;
		int channels;
	} cases[] = {
	    {"frame count counting itself, stereo", Mp3Tag::FrameCountWithItself, 2},
	    {"frame count counting itself, mono", Mp3Tag::FrameCountWithItself, 1},
	    {"encoder tag", Mp3Tag::Encoder, 2},
	    {"no tag", Mp3Tag::None, 2},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Mp3Encoding how;
		how.tag = c.tag;
		const std::vector<uint8_t> mp3 =
		    encodeMp3(tolvanic_test::makeChirp(30000, c.channels, 44100, 200.0, 5000.0, 10000.0), c.channels,
		              44100, how);
		int channels = 0;
		const std::vector<int16_t> bare = decodeWithLibmpg123(mp3, &channels);
		ASSERT_EQ(channels, c.channels);
		ASSERT_FALSE(bare.empty());

		IAudioStream* stream = load(mp3, "song.mp3");
		ASSERT_NE(stream, nullptr);
		const std::vector<int16_t> decoded = decodeAll(stream);
		ASSERT_EQ(decoded.size(), bare.size());
		EXPECT_TRUE(decoded == bare);
		EXPECT_EQ((size_t)stream->getFormat().frameCount * (size_t)c.channels, bare.size());

		const int target = 12345;
		ASSERT_TRUE(stream->setPosition(target));
		std::vector<int16_t> after(1000 * (size_t)c.channels);
		ASSERT_EQ(stream->readFrames(after.data(), 1000), 1000);
		EXPECT_TRUE(std::equal(after.begin(), after.end(), bare.begin() + (long)target * c.channels));
		stream->drop();
	}
}
