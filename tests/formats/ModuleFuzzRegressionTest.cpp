// SPDX-License-Identifier: Zlib
// Damaged modules that fuzzing found, each reduced to the one header field that matters.
#include "formats/modules/CTolvanicAudioStreamMOD.h"
#include "platform/io/CMemoryReadFile.h"
#include "support/ModuleWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace tolvanic;
using namespace tolvanic_test;

namespace
{

CTolvanicAudioStreamMOD* openModule(std::vector<unsigned char>& bytes)
{
	tv_internal::io::CMemoryReadFile* file =
	    new tv_internal::io::CMemoryReadFile(bytes.data(), (int)bytes.size(), "damaged", false);
	CTolvanicAudioStreamMOD* stream = new CTolvanicAudioStreamMOD(file);
	file->drop();
	return stream;
}

long peakResidentKilobytes()
{
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss;
}

} // namespace

// An initial tempo of 0, or an XM tempo (16 bits in the file) that is a multiple of 256,
// made DUMB divide by zero when the renderer started (SIGFPE): DUMB keeps 8 bits of it.
TEST(ModuleFuzzRegression, TempoDumbCannotHoldIsRefusedInsteadOfDividingByZero)
{
	struct Case
	{
		ModuleType type;
		size_t tempoOffset; // IT: header byte 51; S3M: byte 50; XM: the default BPM, 16 bits at 78
		int tempo;
	};
	const Case cases[] = {{MODULE_IT, 51, 0},
	                      {MODULE_S3M, 50, 0},
	                      {MODULE_XM, 78, 0},
	                      {MODULE_XM, 78, 256},
	                      {MODULE_XM, 78, 2816}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(moduleExtension(c.type)) + " tempo " + std::to_string(c.tempo));
		std::vector<unsigned char> bytes = makeModule(c.type);
		bytes[c.tempoOffset] = (unsigned char)(c.tempo & 0xff);
		if (c.type == MODULE_XM)
			bytes[c.tempoOffset + 1] = (unsigned char)(c.tempo >> 8);
		CTolvanicAudioStreamMOD* stream = openModule(bytes);
		// DUMB itself may put a default in place of a zero; what it keeps must play.
		if (stream->isOk())
		{
			std::vector<short> frames(2 * 1024);
			EXPECT_GT(stream->readFrames(frames.data(), 1024), 0);
		}
		if (c.type != MODULE_S3M)
		{
			EXPECT_FALSE(stream->isOk());
		}
		stream->drop();
	}
}

// An XM sample header claiming 1.7 GB in a file of a few hundred bytes made DUMB allocate
// and fill the whole block (gigabytes of memory for one damaged file).
namespace
{

// The XM fixture with its one sample claiming 0x65726e75 bytes (1.7 GB), without a loop.
std::vector<unsigned char> xmWithHugeSample()
{
	std::vector<unsigned char> bytes = makeModule(MODULE_XM);
	// The one sample header sits right before the 64 sample bytes that end the file.
	const size_t lengthAt = bytes.size() - ModuleSampleBytes - 40;
	EXPECT_EQ(bytes[lengthAt], ModuleSampleBytes);
	bytes[lengthAt] = 0x75;
	bytes[lengthAt + 1] = 0x6e;
	bytes[lengthAt + 2] = 0x72;
	bytes[lengthAt + 3] = 0x65;
	bytes[lengthAt + 14] = 0; // no loop: a looped sample is checked against its loop first
	return bytes;
}

// The module is refused, and opening it took less than 100 MB of memory on the way.
void expectRefusedWithoutAllocating(std::vector<unsigned char> bytes)
{
	const long before = peakResidentKilobytes();
	CTolvanicAudioStreamMOD* stream = openModule(bytes);
	EXPECT_FALSE(stream->isOk());
	stream->drop();
	EXPECT_LT(peakResidentKilobytes() - before, 100 * 1024);
}

} // namespace

TEST(ModuleFuzzRegression, XmSampleLongerThanTheFileIsRefusedBeforeAnythingIsAllocated)
{
	expectRefusedWithoutAllocating(xmWithHugeSample());
}

// An XM pattern of 0 rows made DUMB's run-through (which works out the length) loop forever:
// loading the file hung. It now loads within the run-through limit, its length unknown.
TEST(ModuleFuzzRegression, PatternWithoutRowsLoadsInsteadOfHanging)
{
	std::vector<unsigned char> bytes = makeModule(MODULE_XM);
	// The first pattern header follows the song header: length 9, packing, rows, data size.
	const size_t pattern = 60 + (bytes[60] | bytes[61] << 8);
	ASSERT_EQ(bytes[pattern], 9);
	const size_t dataSize = bytes[pattern + 7] | bytes[pattern + 8] << 8;
	bytes[pattern + 5] = bytes[pattern + 6] = 0;
	bytes[pattern + 7] = bytes[pattern + 8] = 0;
	bytes.erase(bytes.begin() + pattern + 9, bytes.begin() + pattern + 9 + dataSize);

	std::packaged_task<int()> load(
	    [&bytes]
	    {
		    CTolvanicAudioStreamMOD* stream = openModule(bytes);
		    const int frameCount = stream->isOk() ? stream->getFormat().frameCount : -2;
		    stream->drop();
		    return frameCount;
	    });
	std::future<int> loaded = load.get_future();
	std::thread loader(std::move(load));
	if (loaded.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
	{
		std::fprintf(stderr, "loading the module hangs\n");
		std::abort(); // the loader cannot be stopped; fail the whole program
	}
	loader.join();
	EXPECT_EQ(loaded.get(), -1);
}

// XM instruments and samples claiming 65535 of each, whose headers take no room, made the
// check of the sample lengths above read the same bytes billions of times (a hang of ours).
TEST(ModuleFuzzRegression, XmInstrumentWithSamplesThatTakeNoRoomIsDecidedQuickly)
{
	std::vector<unsigned char> bytes = makeModule(MODULE_XM);
	// The one instrument header (263 bytes) precedes the sample header and the sample data.
	const size_t instrument = bytes.size() - ModuleSampleBytes - 40 - 263;
	ASSERT_EQ(bytes[instrument + 27], 1); // one sample
	bytes[instrument + 27] = bytes[instrument + 28] = 0xff;
	bytes[instrument + 29] = bytes[instrument + 30] = bytes[instrument + 31] = bytes[instrument + 32] = 0;
	bytes[instrument] = bytes[instrument + 1] = bytes[instrument + 2] = bytes[instrument + 3] = 0;
	bytes[72] = bytes[73] = 0xff; // instruments in the song header
	const auto start = std::chrono::steady_clock::now();
	CTolvanicAudioStreamMOD* stream = openModule(bytes);
	stream->drop();
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The guard above must not refuse intact files.
TEST(ModuleFuzzRegression, IntactXmStillLoads)
{
	std::vector<unsigned char> bytes = makeModule(MODULE_XM);
	CTolvanicAudioStreamMOD* stream = openModule(bytes);
	EXPECT_TRUE(stream->isOk());
	stream->drop();
}

// An IT sample header claiming 2.7 G samples in a file of 389 bytes made DUMB allocate the
// whole block before reading (out of memory under the fuzzer, gigabytes otherwise).
TEST(ModuleFuzzRegression, ItSampleLongerThanTheFileIsRefusedBeforeAnythingIsAllocated)
{
	std::vector<unsigned char> intact = makeModule(MODULE_IT);
	const std::string bytesText(intact.begin(), intact.end());
	const size_t sampleAt = bytesText.find("IMPS");
	ASSERT_NE(sampleAt, std::string::npos);
	const size_t lengthAt = sampleAt + 48;

	CTolvanicAudioStreamMOD* stream = openModule(intact);
	EXPECT_TRUE(stream->isOk());
	stream->drop();

	for (uint32_t length : {0xA0A0A0A0u, (uint32_t)intact.size()})
	{
		SCOPED_TRACE(length);
		std::vector<unsigned char> bytes = intact;
		for (int i = 0; i < 4; ++i)
			bytes[lengthAt + (size_t)i] = (unsigned char)(length >> (8 * i));
		bytes[sampleAt + 18] &= (unsigned char)~0x10; // no loop: the loop points are checked first
		expectRefusedWithoutAllocating(bytes);
	}
}

// An XM header whose tracker name happened to hold the S3M signature "SCRM" at byte 44 was
// checked as an S3M only, so its 1.7 GB sample reached DUMB's XM reader after all.
TEST(ModuleFuzzRegression, XmCarryingTheS3mSignatureIsStillCheckedAsXm)
{
	std::vector<unsigned char> bytes = xmWithHugeSample();
	std::memcpy(bytes.data() + 44, "SCRM", 4);
	expectRefusedWithoutAllocating(bytes);
}

// A MOD tagged "FLT8" (Startrekker, 8 channels) made DUMB read its pattern pairs into a
// buffer of zero bytes: a heap overrun of 2 KB that killed the fuzzer with SIGSEGV.
TEST(ModuleFuzzRegression, Flt8ModuleIsRefusedBeforeDumbOverrunsItsPatternBuffer)
{
	std::vector<unsigned char> bytes = makeModule(MODULE_MOD);
	std::memcpy(bytes.data() + 1080, "FLT8", 4);
	// Room for the pair of 4-channel patterns the tag asks for.
	bytes.insert(bytes.begin() + 1084 + 1024, 1024, 0);
	CTolvanicAudioStreamMOD* stream = openModule(bytes);
	EXPECT_FALSE(stream->isOk());
	stream->drop();
	// The other tags still load.
	std::memcpy(bytes.data() + 1080, "FLT4", 4);
	stream = openModule(bytes);
	EXPECT_TRUE(stream->isOk());
	stream->drop();
}

namespace
{

// A reader over bytes that remembers the furthest offset any read reached.
class ReadWatch : public IFileReader
{
public:
	explicit ReadWatch(std::vector<unsigned char>& bytes)
	    : inner(new tv_internal::io::CMemoryReadFile(bytes.data(), (int)bytes.size(), "watched", false))
	{
	}
	~ReadWatch() override { inner->drop(); }
	int read(void* buffer, unsigned int size) override
	{
		const int got = inner->read(buffer, size);
		if (inner->getPos() > furthest)
			furthest = inner->getPos();
		return got;
	}
	bool seek(int pos, bool relative) override { return inner->seek(pos, relative); }
	int getSize() override { return inner->getSize(); }
	int getPos() override { return inner->getPos(); }
	const char* getFileName() override { return inner->getFileName(); }

	int furthest = 0;

private:
	IFileReader* inner;
};

void put32(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		b[at + (size_t)i] = (unsigned char)(v >> (8 * i));
}

} // namespace

// An S3M sample header claiming 4 GB made DUMB allocate the whole block before it found the
// file too short (out of memory under the fuzzer). The file is refused before DUMB reads it:
// nothing past the headers is read.
TEST(ModuleFuzzRegression, S3mSampleLongerThanTheFileIsRefusedBeforeDumbReadsIt)
{
	std::vector<unsigned char> bytes = makeModule(MODULE_S3M);
	const size_t instrument = 112, sampleAt = 16 * (bytes[instrument + 14] | bytes[instrument + 15] << 8);
	ASSERT_EQ(sampleAt + ModuleSampleBytes, bytes.size());
	for (uint32_t length : {0xfffe0000u, (uint32_t)ModuleSampleBytes + 1})
	{
		SCOPED_TRACE(length);
		std::vector<unsigned char> damaged = bytes;
		put32(damaged, instrument + 16, length);
		damaged[instrument + 31] = 0; // no loop: a looped sample is cut at its loop end
		ReadWatch* file = new ReadWatch(damaged);
		CTolvanicAudioStreamMOD* stream = new CTolvanicAudioStreamMOD(file);
		EXPECT_FALSE(stream->isOk());
		EXPECT_LE(file->furthest, (int)sampleAt);
		stream->drop();
		file->drop();
	}
	// Cut at its loop end, the sample fits.
	std::vector<unsigned char> looped = bytes;
	put32(looped, instrument + 16, 0xfffe0000u);
	CTolvanicAudioStreamMOD* stream = openModule(looped);
	EXPECT_TRUE(stream->isOk());
	stream->drop();
}

// DUMB takes effect number 32 in an S3M or IT pattern for the XM key-off, which looks up an
// instrument the file does not have: SIGSEGV once the note on that channel played.
TEST(ModuleFuzzRegression, EffectNumber32InAnS3mOrItPatternIsRefused)
{
	// S3M: the pattern break on the last row becomes effect 32.
	std::vector<unsigned char> s3m = makeModule(MODULE_S3M);
	const std::string text(s3m.begin(), s3m.end());
	const size_t breakAt = text.find(std::string("\x80\x03\x00", 3), 192);
	ASSERT_NE(breakAt, std::string::npos);
	s3m[breakAt + 1] = 32;
	CTolvanicAudioStreamMOD* stream = openModule(s3m);
	EXPECT_FALSE(stream->isOk());
	stream->drop();

	// IT: row 1 of channel 1 gets effect 32; the pattern and the sample pointer grow by it.
	std::vector<unsigned char> it = makeModule(MODULE_IT);
	const size_t pattern = 288, row1 = pattern + 8 + 5, samplePointer = 208 + 72;
	it.insert(it.begin() + row1, {0x81, 0x08, 32, 0});
	it[pattern] += 4;
	it[samplePointer] += 4;
	stream = openModule(it);
	EXPECT_FALSE(stream->isOk());
	stream->drop();
	// Another effect there still plays.
	it[row1 + 2] = 1; // set speed 0: no change
	stream = openModule(it);
	EXPECT_TRUE(stream->isOk());
	stream->drop();
}

// A sample speed of 5 (S3M) or 10 (IT) played at C-0, or of 100 (IT) slid down as far as
// DUMB goes, made DUMB's resampler divide by a step that rounded to zero (SIGFPE).
TEST(ModuleFuzzRegression, SampleTooSlowForTheLowestPitchIsRefusedBeforeDumbDividesByZero)
{
	// The IT fixture with its pattern replaced by C-0 and a slide down on all 64 rows, stored
	// at the end of the file.
	std::vector<unsigned char> sliding = makeModule(MODULE_IT);
	std::vector<unsigned char> rows = {0x81, 0x0b, 0, 1, 5, 0xdf, 0};
	for (int row = 1; row < 64; ++row)
		rows.insert(rows.end(), {0x81, 0x08, 5, 0xdf, 0});
	const size_t pattern = sliding.size();
	sliding.insert(sliding.end(),
	               {(unsigned char)(rows.size() & 0xff), (unsigned char)(rows.size() >> 8), 64, 0});
	sliding.insert(sliding.end(), 4, 0);
	sliding.insert(sliding.end(), rows.begin(), rows.end());
	put32(sliding, 192 + 6, (uint32_t)pattern); // the pattern pointer

	std::vector<unsigned char> s3m = makeModule(MODULE_S3M), it = makeModule(MODULE_IT);
	s3m[192 + 3] = 0; // C-0
	it[288 + 8 + 2] = 0;
	struct Case
	{
		const char* what;
		std::vector<unsigned char> bytes;
		size_t speedAt;
		uint32_t crashing, lowestPlayed;
	} cases[] = {
	    {"S3M at C-0", s3m, 112 + 32, 5, 407},
	    {"IT at C-0", it, 208 + 60, 10, 813},
	    {"IT slid down", sliding, 208 + 60, 100, 813},
	};
	for (Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		put32(c.bytes, c.speedAt, c.crashing);
		CTolvanicAudioStreamMOD* stream = openModule(c.bytes);
		EXPECT_FALSE(stream->isOk());
		stream->drop();
		put32(c.bytes, c.speedAt, c.lowestPlayed);
		stream = openModule(c.bytes);
		ASSERT_TRUE(stream->isOk());
		std::vector<short> frames(2 * 4096);
		int rendered = 0, n;
		while (rendered < 44100 * 10 && (n = stream->readFrames(frames.data(), 4096)) > 0)
			rendered += n;
		EXPECT_GT(rendered, 0);
		stream->drop();
	}
}
