// SPDX-License-Identifier: Zlib
#include "support/NonAudioWriter.h"

#include <cstring>
#include <random>

namespace tolvanic_test
{

namespace
{

// Builds non-audio byte images in memory by appending fields in file order to one growing vector.
// The append helpers write literal bytes, text, little-endian integers, random bytes and JPEG
// segments, and the make functions call them in the sequence each layout demands. Every make
// function seeds its own generator, so calls share no state and equal arguments give equal bytes.
// The order of random draws is part of the result: a draw added or moved changes the random bytes
// that follow it.
typedef std::vector<unsigned char> Bytes;

void append(Bytes& b, std::initializer_list<int> bytes)
{
	for (int v : bytes)
		b.push_back((unsigned char)v);
}

void appendText(Bytes& b, const char* text)
{
	// The text ends at its first NUL, so zero bytes such as the one after "JFIF" have to be
	// appended separately.
	b.insert(b.end(), text, text + std::strlen(text));
}

void appendLE16(Bytes& b, unsigned v)
{
	append(b, {(int)(v & 0xff), (int)((v >> 8) & 0xff)});
}

void appendLE32(Bytes& b, unsigned long v)
{
	appendLE16(b, (unsigned)(v & 0xffff));
	appendLE16(b, (unsigned)((v >> 16) & 0xffff));
}

void appendRandom(Bytes& b, size_t count, std::mt19937& random)
{
	for (size_t i = 0; i < count; ++i)
		b.push_back((unsigned char)(random() & 0xff));
}

// A JPEG marker segment: FF, the marker, a big-endian length that counts itself.
void appendSegment(Bytes& b, int marker, const Bytes& body)
{
	// The length covers its own two bytes but not the marker: the 14-byte JFIF body gives 16,
	// written as 00 10. A body may have at most 65533 bytes to fit the field.
	const size_t length = body.size() + 2;
	append(b, {0xff, marker, (int)(length >> 8), (int)(length & 0xff)});
	b.insert(b.end(), body.begin(), body.end());
}

} // namespace

std::vector<unsigned char> makeNoise(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	Bytes b;
	appendRandom(b, size, random);
	return b;
}

std::vector<unsigned char> makeJpegLike(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	Bytes b;
	append(b, {0xff, 0xd8});
	Bytes jfif;
	appendText(jfif, "JFIF");
	append(jfif, {0, 1, 1, 1, 0, 72, 0, 72, 0, 0});
	appendSegment(b, 0xe0, jfif);
	for (int table = 0; table < 2; ++table)
	{
		// Quantisation steps grow from the top-left coefficient, as in the usual tables.
		Bytes dqt = {(unsigned char)table};
		// The largest step is 89, for table 1 at i = 63 (2 + 2 * 14 * 3 + 3), so each one fits a
		// byte and none is zero.
		for (int i = 0; i < 64; ++i)
			dqt.push_back((unsigned char)(2 + (table + 1) * (i / 8 + i % 8) * 3 + i % 5));
		appendSegment(b, 0xdb, dqt);
	}
	const int width = 1920, height = 1080;
	appendSegment(b, 0xc0,
	              {8, (unsigned char)(height >> 8), (unsigned char)(height & 0xff),
	               (unsigned char)(width >> 8), (unsigned char)(width & 0xff), 3, 1, 0x22, 0, 2, 0x11, 1, 3,
	               0x11, 1});
	// The four header bytes come out as 00, 10, 01 and 11: the high nibble is the class (0 DC, 1
	// AC), the low one the table number.
	for (int table = 0; table < 4; ++table)
	{
		// Code counts per length 1 to 16, then the symbols: run/size pairs for AC tables.
		Bytes dht = {(unsigned char)((table & 1) << 4 | table >> 1)};
		const int counts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
		int symbols = 0;
		for (int count : counts)
		{
			// AC tables take the counts unchanged, 162 symbols in all; DC tables cap each count at
			// one, which leaves 13. The sum must follow the counts written, because a reader
			// derives the number of symbol bytes from them.
			dht.push_back((unsigned char)(table & 1 ? count : (count > 1 ? 1 : count)));
			symbols += table & 1 ? count : (count > 1 ? 1 : count);
		}
		for (int i = 0; i < symbols; ++i)
			dht.push_back((unsigned char)(table & 1 ? ((i % 16) << 4 | (1 + i % 10)) : i % 12));
		appendSegment(b, 0xc4, dht);
	}
	appendSegment(b, 0xda, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
	// Entropy-coded data: a byte FF is followed by a stuffed 00.
	while (b.size() + 2 < size)
	{
		const unsigned char v = (unsigned char)(random() & 0xff);
		b.push_back(v);
		if (v == 0xff)
			b.push_back(0);
	}
	// The loop left two bytes free for this marker, so the file has size bytes, or one more when a
	// stuffed 00 oversteps the limit. If the headers alone exceed size, the file is longer and has
	// no random data.
	append(b, {0xff, 0xd9});
	return b;
}

std::vector<unsigned char> makeZipLike(size_t size, unsigned seed)
{
	std::mt19937 random(seed);
	const char* name = "assets/textures/stone.png";
	const size_t nameLength = std::strlen(name);
	// Local header, central entry and end record are 30, 46 and 22 bytes, and the 25-byte name
	// appears twice: 148 in all. A size of 1000 leaves 852 bytes of data; a size below 148 gives a
	// 148-byte file without data.
	const size_t overhead = 30 + nameLength + 46 + nameLength + 22;
	const size_t compressed = size > overhead ? size - overhead : 0;
	const unsigned long crc = random();
	Bytes b;
	// These 26 bytes stand in the same order in the local header and the central entry, so one
	// lambda keeps both copies equal.
	auto appendCommon = [&](Bytes& out)
	{
		appendLE16(out, 20);     // version needed
		appendLE16(out, 0);      // flags
		appendLE16(out, 8);      // deflate
		appendLE16(out, 0x6b5a); // time
		appendLE16(out, 0x5a97); // date
		appendLE32(out, crc);
		appendLE32(out, (unsigned long)compressed);
		appendLE32(out, (unsigned long)(compressed + compressed / 7));
		appendLE16(out, (unsigned)nameLength);
		appendLE16(out, 0); // extra field
	};
	appendText(b, "PK\x03\x04");
	appendCommon(b);
	appendText(b, name);
	appendRandom(b, compressed, random);
	const size_t directory = b.size();
	appendText(b, "PK\x01\x02");
	appendLE16(b, 0x031e); // made by
	appendCommon(b);
	appendLE16(b, 0); // comment
	appendLE16(b, 0); // disk
	appendLE16(b, 0); // internal attributes
	appendLE32(b, 0x81a40000UL);
	appendLE32(b, 0); // local header offset
	appendText(b, name);
	appendText(b, "PK\x05\x06");
	appendLE16(b, 0);
	appendLE16(b, 0);
	appendLE16(b, 1);
	appendLE16(b, 1);
	// The 12 bytes of the end record already written are taken off, leaving the directory's size,
	// 46 + 25 = 71. Another field put before this one has to be added to the 12.
	appendLE32(b, (unsigned long)(b.size() - directory - 12));
	appendLE32(b, (unsigned long)directory);
	appendLE16(b, 0);
	return b;
}

} // namespace tolvanic_test
