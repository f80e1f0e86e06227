// SPDX-License-Identifier: Zlib
#include "FormatTestSupport.h"
#include "ISound.h"
#include "ISoundSource.h"
#include "formats/ogg/CTolvanicAudioStreamLoaderOGG.h"
#include "formats/ogg/CTolvanicAudioStreamOGG.h"
#include "support/HeapUsage.h"
#include "support/ModuleWriter.h"
#include "support/OfflineMix.h"
#include "support/OggWriter.h"
#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>

using namespace tolvanic;
using namespace tolvanic_test;

namespace
{

// Reads the whole stream in requests of chunkFrames; every request but the last must come
// back full, since the stream keeps calling the library until the request is filled.
std::vector<short> readAllFrames(IAudioStream* stream, int chunkFrames, bool* allChunksFull = 0)
{
	const int channels = stream->getFormat().channelCount;
	std::vector<short> out;
	std::vector<short> buffer((size_t)chunkFrames * channels);
	bool full = true, ended = false;
	for (;;)
	{
		const int n = stream->readFrames(buffer.data(), chunkFrames);
		if (n == 0)
			break;
		if (ended)
			full = false; // a short read that was not the last one
		if (n < chunkFrames)
			ended = true;
		out.insert(out.end(), buffer.begin(), buffer.begin() + (size_t)n * channels);
	}
	if (allChunksFull)
		*allChunksFull = full;
	return out;
}

IAudioStream* openOgg(const std::vector<unsigned char>& bytes, const char* name = "test.ogg")
{
	IFileReader* reader = openMemoryReader(bytes, name);
	CTolvanicAudioStreamLoaderOGG loader(0);
	IAudioStream* stream = loader.createAudioStream(reader);
	reader->drop();
	return stream;
}

struct OggCase
{
	int channels;
	int rate;
	int frames;
};

class OggFormats : public ::testing::TestWithParam<OggCase>
{
};

} // namespace

TEST_P(OggFormats, DecodesLikeLibvorbisfileFromDiskAndMemory)
{
	const OggCase c = GetParam();
	const std::vector<unsigned char> bytes = encodeOggVorbis({c.channels, c.rate, c.frames});
	const std::string path = fixturePath("signal.ogg");
	ASSERT_TRUE(writeBytesToFile(path, bytes));
	const ReferenceDecode reference = decodeFileWithLibvorbisfile(path);
	ASSERT_TRUE(reference.opened);
	ASSERT_EQ(reference.samples.size(), (size_t)c.frames * c.channels);

	IFileReader* readers[] = {openDiskReader(path), openMemoryReader(bytes, "signal.ogg")};
	for (IFileReader* reader : readers)
	{
		ASSERT_NE(reader, nullptr);
		CTolvanicAudioStreamOGG stream(reader);
		reader->drop();
		ASSERT_TRUE(stream.isOk());
		const SAudioStreamFormat format = stream.getFormat();
		EXPECT_EQ(format.channelCount, c.channels);
		EXPECT_EQ(format.sampleRate, c.rate);
		EXPECT_EQ(format.frameCount, c.frames);
		EXPECT_EQ(format.sampleFormat, SAMPLE_FORMAT_S16);

		bool allFull = false;
		const std::vector<short> samples = readAllFrames(&stream, 2048, &allFull);
		EXPECT_TRUE(allFull);
		EXPECT_TRUE(samples == reference.samples);
		short spare[16];
		EXPECT_EQ(stream.readFrames(spare, 1), 0);
	}
}

INSTANTIATE_TEST_SUITE_P(Ogg, OggFormats,
                         ::testing::Values(OggCase{1, 22050, 22050}, OggCase{2, 22050, 30000},
                                           OggCase{1, 44100, 44100}, OggCase{2, 44100, 88200},
                                           OggCase{2, 48000, 50000},
                                           // More than two channels are passed on as they are.
                                           OggCase{4, 48000, 24000}),
                         [](const ::testing::TestParamInfo<OggCase>& info) {
	                         return std::to_string(info.param.channels) + "ch" +
	                                std::to_string(info.param.rate);
                         });

TEST(AudioStreamOGG, FillsAWholeRequestInOneCall)
{
	const std::vector<unsigned char> bytes = encodeOggVorbis({2, 44100, 441000});
	IAudioStream* stream = openOgg(bytes);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->getFormat().frameCount, 441000);
	std::vector<short> all((size_t)441000 * 2);
	EXPECT_EQ(stream->readFrames(all.data(), 441000), 441000);
	EXPECT_EQ(stream->readFrames(all.data(), 441000), 0);
	EXPECT_TRUE(all == decodeWithLibvorbisfile(bytes).samples);
	stream->drop();
}

TEST(AudioStreamOGG, ReadsAfterSetPositionTheFramesReadStraightThrough)
{
	const int frames = 60000;
	const std::vector<unsigned char> bytes = encodeOggVorbis({2, 44100, frames});
	const std::vector<short> reference = decodeWithLibvorbisfile(bytes).samples;
	ASSERT_EQ(reference.size(), (size_t)frames * 2);

	// Seeking while still at the first frame works like any other seek.
	const int positions[] = {0, 1, 777, 4096, 31111, frames - 100, frames - 1, frames};
	for (int start : positions)
	{
		SCOPED_TRACE(start);
		IAudioStream* stream = openOgg(bytes);
		ASSERT_NE(stream, nullptr);
		ASSERT_TRUE(stream->setPosition(start));
		const std::vector<short> samples = readAllFrames(stream, 1000);
		EXPECT_TRUE(std::equal(samples.begin(), samples.end(), reference.begin() + (size_t)start * 2,
		                       reference.end()) &&
		            samples.size() == (size_t)(frames - start) * 2);
		stream->drop();
	}
}

TEST(AudioStreamOGG, RestartsAtFrameZeroAfterTheEndAndRefusesPositionsOutsideTheStream)
{
	const std::vector<unsigned char> bytes = encodeOggVorbis({1, 22050, 10000});
	IAudioStream* stream = openOgg(bytes);
	ASSERT_NE(stream, nullptr);
	const std::vector<short> first = readAllFrames(stream, 2048);
	EXPECT_TRUE(stream->getIsSeekingSupported());
	EXPECT_TRUE(stream->setPosition(0));
	EXPECT_TRUE(readAllFrames(stream, 2048) == first);

	EXPECT_FALSE(stream->setPosition(-1));
	EXPECT_FALSE(stream->setPosition(10001));
	EXPECT_FALSE(stream->setPosition(0x7fffffff));
	stream->drop();
}

namespace
{

// What libvorbisfile decodes from each link encoded as a file of its own, one after the
// other. (The encoder is deterministic, so this is what a chain of them holds.)
std::vector<short> decodeLinksSeparately(const std::vector<OggSignal>& links)
{
	std::vector<short> out;
	for (const OggSignal& link : links)
	{
		const std::vector<short> samples = decodeWithLibvorbisfile(encodeOggVorbis(link)).samples;
		out.insert(out.end(), samples.begin(), samples.end());
	}
	return out;
}

} // namespace

TEST(AudioStreamOGG, ChainedStreamsOfOneFormatPlayThrough)
{
	const std::vector<OggSignal> chain = {{2, 44100, 100000}, {2, 44100, 20000}};
	const std::vector<short> reference = decodeLinksSeparately(chain);
	ASSERT_EQ(reference.size(), (size_t)120000 * 2);
	IAudioStream* stream = openOgg(encodeOggVorbisChain(chain));
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->getFormat().frameCount, 120000);
	EXPECT_TRUE(readAllFrames(stream, 2048) == reference);
	// A position in the second stream.
	EXPECT_TRUE(stream->setPosition(110000));
	const std::vector<short> tail = readAllFrames(stream, 2048);
	EXPECT_TRUE(tail.size() == 10000 * 2 &&
	            std::equal(tail.begin(), tail.end(), reference.begin() + 110000 * 2));
	stream->drop();
}

TEST(AudioStreamOGG, StopsWhereAChainedStreamOfAnotherFormatBegins)
{
	// Another rate, and another channel count; first streams of many pages and of one audio
	// page (with which libvorbisfile opened the chain at the second stream, losing the first).
	const std::vector<std::vector<OggSignal>> chains = {{{1, 22050, 100000}, {1, 44100, 30000}},
	                                                    {{1, 44100, 100000}, {2, 44100, 30000}},
	                                                    {{1, 22050, 20000}, {1, 44100, 30000}},
	                                                    {{1, 22050, 20000}, {2, 22050, 30000}}};
	for (const std::vector<OggSignal>& chain : chains)
	{
		const int firstFrames = chain[0].frameCount;
		SCOPED_TRACE(firstFrames);
		const std::vector<short> reference = decodeLinksSeparately({chain[0]});
		ASSERT_EQ(reference.size(), (size_t)firstFrames);
		IAudioStream* stream = openOgg(encodeOggVorbisChain(chain));
		ASSERT_NE(stream, nullptr);
		const SAudioStreamFormat format = stream->getFormat();
		EXPECT_EQ(format.sampleRate, chain[0].sampleRate);
		EXPECT_EQ(format.channelCount, 1);
		// The announced length is what is delivered: the first stream only.
		EXPECT_EQ(format.frameCount, firstFrames);
		EXPECT_TRUE(readAllFrames(stream, 4096) == reference);
		short spare[16];
		EXPECT_EQ(stream->readFrames(spare, 8), 0);
		EXPECT_FALSE(stream->setPosition(firstFrames + 1));
		EXPECT_TRUE(stream->setPosition(0));
		EXPECT_TRUE(readAllFrames(stream, 4096) == reference);
		stream->drop();
	}
}

TEST(AudioStreamOGG, RefusesOtherDataWithoutAMessage)
{
	std::vector<unsigned char> truncated = encodeOggVorbis({2, 44100, 10000});
	truncated.resize(40); // inside the first header page
	const std::vector<std::vector<unsigned char>> inputs = {
	    makePcmWav(2205, 1, 16, 22050), makeModule(MODULE_XM), std::vector<unsigned char>(),
	    std::vector<unsigned char>(5000, 0xff), truncated};
	// With a logger in place, any message of the decoder would show.
	ScopedLogger logger;
	StdoutCapture capture;
	for (const std::vector<unsigned char>& bytes : inputs)
		EXPECT_EQ(openOgg(bytes), nullptr);
	CTolvanicAudioStreamOGG withoutReader(0);
	EXPECT_FALSE(withoutReader.isOk());
	short spare[4];
	EXPECT_EQ(withoutReader.readFrames(spare, 2), 0);
	EXPECT_FALSE(withoutReader.setPosition(0));
	EXPECT_EQ(capture.finish(), "");
}

TEST(AudioStreamOGG, SurvivesDamagedAndCutFiles)
{
	const int frames = 441000;
	const std::vector<unsigned char> good = encodeOggVorbis({2, 44100, frames});
	std::vector<unsigned char> damaged = good;
	for (size_t i = good.size() / 2; i < good.size() / 2 + 300; ++i)
		damaged[i] ^= 0x5a;

	// Reading skips the damage like libvorbisfile's own reading does, and ends cleanly.
	const ReferenceDecode reference = decodeWithLibvorbisfile(damaged);
	ASSERT_GT(reference.samples.size(), (size_t)frames);
	IAudioStream* stream = openOgg(damaged);
	ASSERT_NE(stream, nullptr);
	EXPECT_TRUE(readAllFrames(stream, 2048) == reference.samples);
	stream->drop();

	// A cut file is refused or plays what is there; either way nothing breaks.
	for (size_t size = 0; size < good.size(); size += good.size() / 23)
	{
		std::vector<unsigned char> cut(good.begin(), good.begin() + size);
		stream = openOgg(cut);
		if (!stream)
			continue;
		EXPECT_LE(readAllFrames(stream, 2048).size(), (size_t)frames * 2);
		stream->drop();
	}
}

namespace
{

// A stream whose first audio pages are intact but belong to no stream of the file (their
// serial number changed, their checksum made to match), and, when `dropThird`, whose third
// audio page is damaged (its checksum fails). libvorbisfile's sample seek to any position
// before the first page it accepts then builds a broken stream state.
std::vector<unsigned char> damagedFirstPages(int foreignPages, bool dropThird)
{
	std::vector<unsigned char> bytes = encodeOggVorbis({2, 44100, 200000});
	const std::vector<OggPageSpan> pages = oggPages(bytes);
	// Two header pages, then audio.
	EXPECT_GE(pages.size(), 6u);
	if (pages.size() < 6)
		return bytes;
	for (int i = 0; i < foreignPages; ++i)
	{
		bytes[pages[2 + i].offset + OggPageSerialOffset] ^= 1;
		resealOggPage(bytes, pages[2 + i]);
	}
	if (dropThird)
		bytes[pages[4].offset + pages[4].headerBytes + 200] ^= 1;
	return bytes;
}

} // namespace

// The loop restart of a streamed sound of such a file crashed in libogg (negative memmove).
TEST(AudioStreamOGG, SeeksIntoADamagedStartDeliverWhatReadingThroughDelivers)
{
	for (bool dropThird : {true, false})
		for (int foreignPages : {1, 2})
		{
			SCOPED_TRACE(testing::Message()
			             << foreignPages << " foreign pages" << (dropThird ? ", one dropped" : ""));
			IAudioStream* stream = openOgg(damagedFirstPages(foreignPages, dropThird));
			ASSERT_NE(stream, nullptr);
			const int channels = stream->getFormat().channelCount;
			const std::vector<short> first = readAllFrames(stream, 2048);
			ASSERT_GT(first.size(), 0u);
			const int delivered = (int)(first.size() / channels);
			for (int pos : {0, 0, 1, 777, 20000, delivered / 2, delivered - 1})
			{
				SCOPED_TRACE(pos);
				ASSERT_TRUE(stream->setPosition(pos));
				const std::vector<short> again = readAllFrames(stream, 2048);
				// Where the library seeks itself, what it skips over damage may differ.
				EXPECT_LE(again.size(), first.size() - (size_t)pos * channels);
				if (pos <= 20000)
				{
					EXPECT_TRUE(
					    again.size() == first.size() - (size_t)pos * channels &&
					    std::equal(again.begin(), again.end(), first.begin() + (size_t)pos * channels));
				}
			}
			stream->drop();
		}
}

// What the game did: the damaged file registered, streamed and looped; the restart at the
// end of the first pass crashed the process.
TEST(AudioStreamOGG, ADamagedStreamPlaysLoopedAndStreamedThroughTheEngine)
{
	const std::vector<unsigned char> bytes = damagedFirstPages(2, true);
	CTolvanicOfflineSoundEngine engine(44100, 0, 4096);
	ISoundSource* source =
	    engine.addSoundSourceFromMemory((void*)bytes.data(), (int)bytes.size(), "loop.ogg");
	ASSERT_NE(source, nullptr);
	source->setForcedStreamingThreshold(1);
	ISound* sound = engine.play2D(source, true, false, true);
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(source->getStreamMode(), STREAM_MODE_STREAMING);
	// 200000 frames a pass: four passes in 4096-frame blocks.
	for (int block = 0; block < 200; ++block)
		engine.update();
	EXPECT_FALSE(sound->isFinished());
	sound->drop();
	engine.removeAllSoundSources();
}

// libvorbisfile reads the headers of each link of a chain it opens and keeps those it read
// when a later link fails: 28 KB here (72 KB for a stereo 44.1 kHz file) each time.
TEST(AudioStreamOGG, AChainWithABrokenLinkIsRefusedWithoutLosingMemory)
{
	const std::vector<unsigned char> chain =
	    encodeOggVorbisChain({{1, 22050, 5000}, {2, 44100, 5000}, {1, 22050, 5000}});
	const std::vector<OggPageSpan> pages = oggPages(chain);
	std::vector<size_t> linkStarts;
	for (size_t i = 0; i < pages.size(); ++i)
		if (chain[pages[i].offset + 5] & 2) // the page that opens a stream
			linkStarts.push_back(i);
	ASSERT_EQ(linkStarts.size(), 3u);

	struct Case
	{
		const char* what;
		size_t first, last; // the pages damaged
		bool embed;         // a copy of the third link's opening page inside the second's audio
	};
	// The library reads on from a link's headers to its first audio page; without one, it
	// passes over the next link's opening page and then fails to find that link. While it
	// bisects it also comes upon pages that lie inside the body of another.
	const Case cases[] = {{"third link's opening page damaged", linkStarts[2], linkStarts[2], false},
	                      {"third link's setup headers damaged", linkStarts[2] + 1, linkStarts[2] + 1, false},
	                      {"second link's audio pages damaged", linkStarts[1] + 2, linkStarts[2] - 1, false},
	                      {"third link's opening page damaged, a copy inside the second's audio",
	                       linkStarts[2], linkStarts[2], true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ASSERT_LE(c.first, c.last);
		std::vector<unsigned char> damaged = chain;
		if (c.embed)
		{
			const OggPageSpan& opening = pages[linkStarts[2]];
			const OggPageSpan& host = pages[linkStarts[1] + 2];
			ASSERT_GT(host.bodyBytes, opening.headerBytes + opening.bodyBytes + 10);
			std::copy(chain.begin() + (long)opening.offset,
			          chain.begin() + (long)(opening.offset + opening.headerBytes + opening.bodyBytes),
			          damaged.begin() + (long)(host.offset + host.headerBytes + 10));
			resealOggPage(damaged, host);
		}
		for (size_t page = c.first; page <= c.last; ++page)
			damaged[pages[page].offset + pages[page].headerBytes + 10] ^= 0x40;
		EXPECT_EQ(openOgg(damaged), nullptr);
		const size_t before = heapBytesInUse();
		for (int i = 0; i < 40; ++i)
			EXPECT_EQ(openOgg(damaged), nullptr);
		EXPECT_LT(heapBytesInUse(), before + 16384) << "lost in 40 refusals";
	}
	// The intact chain still opens, with its first link's format.
	IAudioStream* stream = openOgg(chain);
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->getFormat().frameCount, 5000);
	stream->drop();
}

namespace
{

// Bits of a Vorbis header packet, least significant first, as the library packs them.
struct HeaderBits
{
	std::vector<unsigned char>& bytes;
	size_t bit;
	unsigned read(int count)
	{
		unsigned value = 0;
		for (int i = 0; i < count; ++i, ++bit)
			value |= (unsigned)((bytes[bit / 8] >> (bit % 8)) & 1) << i;
		return value;
	}
	void clear(int count)
	{
		for (int i = 0; i < count; ++i, ++bit)
			bytes[bit / 8] &= (unsigned char)~(1u << (bit % 8));
	}
};

} // namespace

// A setup header whose first codebook gives every entry a one-bit code: it reads as a
// header, but its codes cannot be built, so the library fails to make the decoder at the
// first read and keeps the stream half made; a second read then divided by zero inside the
// library (the Ogg fuzzer's chained-stream finding). The stream now ends there instead.
TEST(AudioStreamOGG, ACodebookThatCannotBeBuiltEndsTheStreamWithoutASecondAttempt)
{
	std::vector<unsigned char> bytes = encodeOggVorbis({2, 44100, 20000});
	const std::vector<OggPageSpan> pages = oggPages(bytes);
	ASSERT_GE(pages.size(), 3u);
	// The setup header follows the comment header on the second page.
	const OggPageSpan& page = pages[1];
	const unsigned char setupTag[] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
	const auto body = bytes.begin() + (long)(page.offset + page.headerBytes);
	const auto tag = std::search(body, body + (long)page.bodyBytes, setupTag, setupTag + 7);
	ASSERT_NE(tag, body + (long)page.bodyBytes);
	HeaderBits bits{bytes, (size_t)(tag - bytes.begin() + 7) * 8};
	bits.read(8);                        // codebooks - 1
	ASSERT_EQ(bits.read(24), 0x564342u); // the codebook's sync pattern
	bits.read(16);                       // dimensions
	const unsigned entries = bits.read(24);
	ASSERT_GE(entries, 3u);
	ASSERT_EQ(bits.read(1), 0u); // not ordered
	const bool sparse = bits.read(1) != 0;
	for (unsigned e = 0; e < entries; ++e)
		if (!sparse || bits.read(1))
			bits.clear(5); // length 1
	resealOggPage(bytes, page);

	IAudioStream* stream = openOgg(bytes);
	if (stream) // the headers read; the decoder cannot be made
	{
		std::vector<short> frames(2 * 4096);
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(stream->readFrames(frames.data(), 4096), 0);
		EXPECT_FALSE(stream->setPosition(100));
		EXPECT_EQ(stream->readFrames(frames.data(), 4096), 0);
		stream->drop();
	}
}

TEST(AudioStreamLoaderOGG, ClaimsNamesContainingDotOggOrDotOga)
{
	CTolvanicAudioStreamLoaderOGG loader(0);
	const struct
	{
		const char* name;
		bool claimed;
	} cases[] = {{"music.ogg", true},  {"music.ogg.bak", true}, {"dir.ogg/x", true}, {"music.oga", true},
	             {"music.OGG", false}, {"music.wav", false},    {"ogg", false},      {"music.ogx", false}};
	for (const auto& c : cases)
		EXPECT_EQ(loader.isALoadableFileExtension(c.name), c.claimed) << c.name;
	EXPECT_FALSE(loader.isALoadableFileExtension(0));
}

TEST(AudioStreamOGG, DecodesInstalledSoundThemeFilesLikeLibvorbisfile)
{
	const std::string dir = "/usr/share/sounds/freedesktop/stereo/";
	DIR* d = opendir(dir.c_str());
	if (!d)
		GTEST_SKIP() << "no sound theme files in " << dir;
	std::vector<std::string> files;
	while (dirent* e = readdir(d))
	{
		const std::string name = e->d_name;
		if (name.size() > 4 && name.compare(name.size() - 4, 4, ".oga") == 0)
			files.push_back(dir + name);
	}
	closedir(d);
	if (files.empty())
		GTEST_SKIP() << "no .oga files in " << dir;

	for (const std::string& path : files)
	{
		SCOPED_TRACE(path);
		const ReferenceDecode reference = decodeFileWithLibvorbisfile(path);
		ASSERT_TRUE(reference.opened);
		IFileReader* reader = openDiskReader(path);
		ASSERT_NE(reader, nullptr);
		CTolvanicAudioStreamOGG stream(reader);
		reader->drop();
		ASSERT_TRUE(stream.isOk());
		EXPECT_EQ(stream.getFormat().channelCount, reference.channelCount);
		EXPECT_EQ(stream.getFormat().sampleRate, reference.sampleRate);
		EXPECT_EQ(stream.getFormat().frameCount, reference.totalFrames);
		EXPECT_TRUE(readAllFrames(&stream, 2048) == reference.samples);
	}
}
