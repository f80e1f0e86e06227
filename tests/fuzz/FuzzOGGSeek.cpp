// SPDX-License-Identifier: Zlib
// Damaged Ogg Vorbis files that keep their page structure, then the seeks and reads of a
// player. Random bytes rarely get past libogg's page checksums, so this target changes bytes
// of the audio pages of a generated file (a single stream or a chain of two) and, when asked,
// makes their checksums match again, so that the library takes them as intact; then it opens
// the stream and reads and seeks as the input says: loop restarts at 0, play positions, reads
// to the end.
#include "FuzzSupport.h"
#include "formats/ogg/CTolvanicAudioStreamOGG.h"
#include "support/OggWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace
{

struct Base
{
	std::vector<unsigned char> bytes;
	std::vector<tolvanic_test::OggPageSpan> audioPages; // pages past the headers
};

Base makeBase(const std::vector<unsigned char>& bytes)
{
	Base base{bytes, {}};
	for (const tolvanic_test::OggPageSpan& page : tolvanic_test::oggPages(bytes))
	{
		// Header pages carry granule position 0; this target is about the audio pages. (A setup
		// header damaged behind a matching checksum can make libvorbis 1.3.7 divide by zero
		// while decoding; nothing on our side can tell such a header from a sound one.)
		bool header = true;
		for (int i = 6; i < 14; ++i)
			header = header && bytes[page.offset + i] == 0;
		if (!header)
			base.audioPages.push_back(page);
	}
	return base;
}

const Base& base(int which)
{
	static const Base single = makeBase(tolvanic_test::encodeOggVorbis({2, 44100, 60000}));
	static const Base chain =
	    makeBase(tolvanic_test::encodeOggVorbisChain({{1, 22050, 20000}, {1, 22050, 20000}}));
	return which ? chain : single;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzedDataProvider in(data, size);
	const Base& b = base(in.ConsumeIntegral<uint8_t>() & 1);
	std::vector<unsigned char> bytes = b.bytes;
	const int changes = in.ConsumeIntegralInRange<int>(0, 8);
	for (int i = 0; i < changes && !b.audioPages.empty(); ++i)
	{
		const tolvanic_test::OggPageSpan& page =
		    b.audioPages[in.ConsumeIntegralInRange<size_t>(0, b.audioPages.size() - 1)];
		// Anywhere in the page after the capture pattern: flags, position, serial number,
		// sequence number, lacing values, body.
		const size_t at =
		    page.offset + 5 + in.ConsumeIntegralInRange<size_t>(0, page.headerBytes + page.bodyBytes - 6);
		bytes[at] ^= in.ConsumeIntegralInRange<uint8_t>(1, 255);
		if (in.ConsumeBool())
			tolvanic_test::resealOggPage(bytes, page);
	}

	tv_internal::io::CMemoryReadFile* file = tolvanic_fuzz::openBytes(bytes.data(), bytes.size(), "fuzz.ogg");
	tolvanic::CTolvanicAudioStreamOGG* stream = new tolvanic::CTolvanicAudioStreamOGG(file);
	file->drop();
	if (stream->isOk())
	{
		const long long length = stream->getFormat().frameCount;
		for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step)
		{
			switch (in.ConsumeIntegralInRange<int>(0, 3))
			{
			case 0:
				tolvanic_fuzz::drain(stream, 1 << 20); // to the end
				break;
			case 1:
				tolvanic_fuzz::drain(stream, in.ConsumeIntegralInRange<int>(1, 8192));
				break;
			case 2:
				stream->setPosition(0); // a loop restart
				break;
			default:
				stream->setPosition(
				    (int)(length > 0 ? in.ConsumeIntegralInRange<long long>(-1, length + 1) : 0));
				break;
			}
		}
		tolvanic_fuzz::drain(stream, 1 << 20);
	}
	stream->drop();
	return 0;
}
