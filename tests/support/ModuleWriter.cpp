// SPDX-License-Identifier: Zlib
#include "support/ModuleWriter.h"

#include <cstring>

namespace tolvanic_test
{

namespace
{

typedef std::vector<unsigned char> Bytes;

const int SampleLength = ModuleSampleBytes;

// One looped cycle pair of a square wave, signed 8-bit.
signed char squareSample(int i)
{
	return (i % 32) < 16 ? 64 : -64;
}

void put8(Bytes& b, size_t at, int v)
{
	b[at] = (unsigned char)v;
}
void putLE16(Bytes& b, size_t at, int v)
{
	b[at] = (unsigned char)(v & 0xff);
	b[at + 1] = (unsigned char)((v >> 8) & 0xff);
}
void putLE32(Bytes& b, size_t at, long v)
{
	putLE16(b, at, (int)(v & 0xffff));
	putLE16(b, at + 2, (int)((v >> 16) & 0xffff));
}
void putBE16(Bytes& b, size_t at, int v)
{
	b[at] = (unsigned char)((v >> 8) & 0xff);
	b[at + 1] = (unsigned char)(v & 0xff);
}
void putText(Bytes& b, size_t at, const char* text)
{
	std::memcpy(&b[at], text, std::strlen(text));
}

enum ModEnding
{
	MOD_BREAK_EARLY, // pattern break on row ModuleRowsPlayed-1, back to the start
	MOD_PLAY_ON,     // the whole 64-row pattern, then back to the start
	MOD_SPEED_ZERO,  // speed 0 on row ModuleRowsPlayed-1: the end of the song
};

// With melody, the song plays `orders` patterns of its own, one after the other, with a note
// on every row whose pitch follows the row through the song; otherwise pattern 0 `orders`
// times.
Bytes makeMod(int orders, ModEnding ending, bool melody = false)
{
	const size_t headerSize = 1084, patternSize = 64 * 4 * 4;
	const int patterns = melody ? orders : 1;
	Bytes b(headerSize + patterns * patternSize + SampleLength, 0);
	putText(b, 0, "tolvanic test");
	// Sample 1: length, finetune, volume, loop start and loop length, in words.
	putText(b, 20, "square");
	putBE16(b, 42, SampleLength / 2);
	put8(b, 44, 0);
	put8(b, 45, 64);
	putBE16(b, 46, 0);
	putBE16(b, 48, SampleLength / 2);
	// Samples 2 to 31 stay empty, with the customary one-word loop meaning "no loop".
	for (int s = 1; s < 31; ++s)
		putBE16(b, 20 + 30 * s + 28, 1);
	put8(b, 950, orders); // song length
	put8(b, 951, 127);    // restart byte
	// Orders 952..1079 are all pattern 0, or each its own pattern.
	if (melody)
		for (int o = 0; o < orders; ++o)
			put8(b, 952 + o, o);
	putText(b, 1080, "M.K.");
	if (melody)
	{
		// Periods from 113 to 856 (the three Protracker octaves), a different one on each row.
		for (int row = 0; row < patterns * 64; ++row)
		{
			const size_t cell = headerSize + (size_t)row * 16;
			const int rowPeriod = 113 + (row * 97) % 744;
			put8(b, cell, (1 & 0xf0) | ((rowPeriod >> 8) & 0x0f));
			put8(b, cell + 1, rowPeriod & 0xff);
			put8(b, cell + 2, (1 & 0x0f) << 4);
		}
		for (int i = 0; i < SampleLength; ++i)
			put8(b, headerSize + patterns * patternSize + i, squareSample(i));
		return b;
	}

	// Row 0, channel 0: sample 1 at period 428; row ModuleRowsPlayed-1: pattern break.
	const size_t row0 = headerSize;
	const int period = 428;
	put8(b, row0, (1 & 0xf0) | ((period >> 8) & 0x0f));
	put8(b, row0 + 1, period & 0xff);
	put8(b, row0 + 2, (1 & 0x0f) << 4);
	if (ending != MOD_PLAY_ON)
	{
		const size_t lastRow = headerSize + (ModuleRowsPlayed - 1) * 16;
		put8(b, lastRow + 2, ending == MOD_BREAK_EARLY ? 0x0d : 0x0f);
		put8(b, lastRow + 3, 0);
	}

	for (int i = 0; i < SampleLength; ++i)
		put8(b, headerSize + patternSize + i, squareSample(i));
	return b;
}

Bytes makeS3m(int patterns, S3mPatternStorage storage)
{
	const bool shortPattern = storage != S3M_PATTERNS_FULL;
	// Header 96, the orders (one per pattern and the end mark, an even count), one
	// instrument and the pattern parapointers; then the instrument at 112, the patterns from
	// 192 and the sample data, all at 16-byte boundaries.
	const size_t instrumentAt = 112, patternAt = 192;
	const int orders = (patterns + 2) / 2 * 2;
	Bytes pattern;
	// Row 0: channel 0 plays C-4 with instrument 1.
	pattern.push_back(32 | 0);
	pattern.push_back(0x40);
	pattern.push_back(1);
	pattern.push_back(0);
	// A short pattern stores only the rows that play; the rest are empty.
	for (int row = 1; row < (shortPattern ? ModuleRowsPlayed : 64); ++row)
	{
		if (row == ModuleRowsPlayed - 1)
		{
			// Command C (pattern break) to row 0 of the next order.
			pattern.push_back(128 | 0);
			pattern.push_back(3);
			pattern.push_back(0);
			// Channel 1: volume 48, its last byte where the length one byte short leaves it out.
			if (storage == S3M_PATTERNS_SHORT_LENGTH_ONE_BYTE_SHORT)
			{
				pattern.push_back(64 | 1);
				pattern.push_back(48);
			}
		}
		pattern.push_back(0);
	}
	// The stored length counts its own two bytes; two spare zeros follow. One byte short, it
	// neither counts them nor the last row's end and last volume byte.
	const int storedLength = storage == S3M_PATTERNS_SHORT_LENGTH_ONE_BYTE_SHORT ? (int)pattern.size() - 2
	                                                                             : (int)(2 + pattern.size());
	const size_t patternBytes = 2 + pattern.size() + 2;
	const size_t patternStride = (patternBytes + 15) / 16 * 16;
	const size_t sampleAt = patternAt + patterns * patternStride;
	Bytes b(sampleAt + SampleLength, 0);

	putText(b, 0, "tolvanic test");
	put8(b, 28, 0x1a);
	put8(b, 29, 16);
	putLE16(b, 32, orders);
	putLE16(b, 34, 1); // instruments
	putLE16(b, 36, patterns);
	putLE16(b, 38, 0);      // flags
	putLE16(b, 40, 0x1320); // created with
	putLE16(b, 42, 2);      // unsigned samples
	putText(b, 44, "SCRM");
	put8(b, 48, 64);   // global volume
	put8(b, 49, 6);    // speed
	put8(b, 50, 125);  // tempo
	put8(b, 51, 0xb0); // stereo, master volume 48
	put8(b, 52, 16);
	put8(b, 53, 0); // no panning table
	for (int c = 0; c < 32; ++c)
		put8(b, 64 + c, c == 0 ? 0 : (c == 1 ? 8 : 255));
	for (int o = 0; o < orders; ++o)
		put8(b, 96 + o, o < patterns ? o : 255);
	putLE16(b, 96 + orders, (int)(instrumentAt / 16));
	for (int p = 0; p < patterns; ++p)
		putLE16(b, 96 + orders + 2 + 2 * p, (int)((patternAt + p * patternStride) / 16));

	const size_t ins = instrumentAt;
	put8(b, ins, 1); // sample
	putText(b, ins + 1, "SQUARE.SMP");
	put8(b, ins + 13, (int)((sampleAt / 16) >> 16));
	putLE16(b, ins + 14, (int)((sampleAt / 16) & 0xffff));
	putLE32(b, ins + 16, SampleLength);
	putLE32(b, ins + 20, 0);
	putLE32(b, ins + 24, SampleLength);
	put8(b, ins + 28, 64); // volume
	put8(b, ins + 30, 0);  // not packed
	put8(b, ins + 31, 1);  // looped, 8-bit mono
	putLE32(b, ins + 32, 8363);
	putText(b, ins + 48, "square");
	putText(b, ins + 76, "SCRS");

	for (int p = 0; p < patterns; ++p)
	{
		putLE16(b, patternAt + p * patternStride, storedLength);
		std::memcpy(&b[patternAt + p * patternStride + 2], pattern.data(), pattern.size());
	}

	for (int i = 0; i < SampleLength; ++i)
		put8(b, sampleAt + i, squareSample(i) + 128);
	return b;
}

Bytes makeXm(bool speedZeroOnLastRow)
{
	const int channels = 2;
	Bytes pattern;
	// Row 0, channel 0: note C-4 (49) with instrument 1; every other cell empty.
	pattern.push_back(0x80 | 0x01 | 0x02);
	pattern.push_back(49);
	pattern.push_back(1);
	for (int cell = 1; cell < ModuleRowsPlayed * channels; ++cell)
	{
		if (speedZeroOnLastRow && cell == (ModuleRowsPlayed - 1) * channels)
		{
			// Effect F (speed) with value 0, the tracker's end of song.
			pattern.push_back(0x80 | 0x08 | 0x10);
			pattern.push_back(0x0f);
			pattern.push_back(0);
			continue;
		}
		pattern.push_back(0x80);
	}

	const size_t headerEnd = 60 + 276;
	const size_t patternHeader = 9;
	const size_t instrumentAt = headerEnd + patternHeader + pattern.size();
	const size_t instrumentSize = 263, sampleHeaderSize = 40;
	const size_t sampleAt = instrumentAt + instrumentSize + sampleHeaderSize;
	Bytes b(sampleAt + SampleLength, 0);

	putText(b, 0, "Extended Module: ");
	putText(b, 17, "tolvanic test");
	put8(b, 37, 0x1a);
	putText(b, 38, "tolvanic tests");
	putLE16(b, 58, 0x0104);
	putLE32(b, 60, 276);
	putLE16(b, 64, 1);        // song length
	putLE16(b, 66, 0);        // restart position
	putLE16(b, 68, channels); // channels
	putLE16(b, 70, 1);        // patterns
	putLE16(b, 72, 1);        // instruments
	putLE16(b, 74, 1);        // linear frequencies
	putLE16(b, 76, 6);        // speed
	putLE16(b, 78, 125);      // tempo
	put8(b, 80, 0);           // order 0: pattern 0

	putLE32(b, headerEnd, patternHeader);
	put8(b, headerEnd + 4, 0);
	putLE16(b, headerEnd + 5, ModuleRowsPlayed);
	putLE16(b, headerEnd + 7, (int)pattern.size());
	std::memcpy(&b[headerEnd + patternHeader], pattern.data(), pattern.size());

	const size_t ins = instrumentAt;
	putLE32(b, ins, (long)instrumentSize);
	putText(b, ins + 4, "square");
	put8(b, ins + 26, 0);
	putLE16(b, ins + 27, 1); // samples
	putLE32(b, ins + 29, (long)sampleHeaderSize);
	// Note map (all notes to sample 0), envelopes off, no fade-out: all zero.

	const size_t smp = ins + instrumentSize;
	putLE32(b, smp, SampleLength);
	putLE32(b, smp + 4, 0);
	putLE32(b, smp + 8, SampleLength);
	put8(b, smp + 12, 64);  // volume
	put8(b, smp + 13, 0);   // finetune
	put8(b, smp + 14, 1);   // forward loop, 8-bit
	put8(b, smp + 15, 128); // panning
	put8(b, smp + 16, 0);   // relative note
	putText(b, smp + 18, "square");

	// Sample data is stored as differences from the previous sample.
	signed char previous = 0;
	for (int i = 0; i < SampleLength; ++i)
	{
		const signed char value = squareSample(i);
		put8(b, sampleAt + i, (signed char)(value - previous));
		previous = value;
	}
	return b;
}

Bytes makeIt()
{
	Bytes pattern;
	// Row 0: channel 1 with a new mask (note and sample), C-5 (60), sample 1.
	pattern.push_back(0x80 | 1);
	pattern.push_back(0x01 | 0x02);
	pattern.push_back(60);
	pattern.push_back(1);
	for (int row = 0; row < ModuleRowsPlayed; ++row)
		pattern.push_back(0); // end of row

	const size_t ordersAt = 192, sampleHeaderAt = 208, patternAt = 288;
	const size_t sampleAt = patternAt + 8 + pattern.size();
	Bytes b(sampleAt + SampleLength, 0);

	putText(b, 0, "IMPM");
	putText(b, 4, "tolvanic test");
	putLE16(b, 30, 0x1004);
	putLE16(b, 32, 2);           // orders, with the closing 255
	putLE16(b, 34, 0);           // instruments
	putLE16(b, 36, 1);           // samples
	putLE16(b, 38, 1);           // patterns
	putLE16(b, 40, 0x0214);      // created with
	putLE16(b, 42, 0x0214);      // compatible with
	putLE16(b, 44, 0x01 | 0x08); // stereo, linear slides, sample mode
	put8(b, 48, 128);            // global volume
	put8(b, 49, 48);             // mixing volume
	put8(b, 50, 6);              // speed
	put8(b, 51, 125);            // tempo
	put8(b, 52, 128);            // separation
	for (int c = 0; c < 64; ++c)
	{
		put8(b, 64 + c, c < 2 ? 32 : 32 | 128);
		put8(b, 128 + c, 64);
	}
	put8(b, ordersAt, 0);
	put8(b, ordersAt + 1, 255);
	putLE32(b, ordersAt + 2, (long)sampleHeaderAt);
	putLE32(b, ordersAt + 6, (long)patternAt);

	const size_t smp = sampleHeaderAt;
	putText(b, smp, "IMPS");
	putText(b, smp + 4, "SQUARE.SMP");
	put8(b, smp + 17, 64);          // global volume
	put8(b, smp + 18, 0x01 | 0x10); // has data, looped, 8-bit
	put8(b, smp + 19, 64);          // volume
	putText(b, smp + 20, "square");
	put8(b, smp + 46, 0x01); // signed
	put8(b, smp + 47, 32);
	putLE32(b, smp + 48, SampleLength);
	putLE32(b, smp + 52, 0);
	putLE32(b, smp + 56, SampleLength);
	putLE32(b, smp + 60, 8363);
	putLE32(b, smp + 72, (long)sampleAt);

	putLE16(b, patternAt, (int)pattern.size());
	putLE16(b, patternAt + 2, ModuleRowsPlayed);
	std::memcpy(&b[patternAt + 8], pattern.data(), pattern.size());

	for (int i = 0; i < SampleLength; ++i)
		put8(b, sampleAt + i, squareSample(i));
	return b;
}

} // namespace

std::vector<unsigned char> makeModule(ModuleType type)
{
	switch (type)
	{
	case MODULE_MOD:
		return makeMod(1, MOD_BREAK_EARLY);
	case MODULE_XM:
		return makeXm(false);
	case MODULE_S3M:
		return makeS3m(1, S3M_PATTERNS_FULL);
	case MODULE_IT:
		return makeIt();
	}
	return Bytes();
}

std::vector<unsigned char> makeLongMod(int orders)
{
	return makeMod(orders, MOD_PLAY_ON);
}

std::vector<unsigned char> makeMelodyMod(int patterns)
{
	return makeMod(patterns, MOD_PLAY_ON, true);
}

std::vector<unsigned char> makeModuleEndingWithSpeedZero(ModuleType type)
{
	return type == MODULE_XM ? makeXm(true) : makeMod(1, MOD_SPEED_ZERO);
}

std::vector<unsigned char> makeS3mOfPatterns(int patterns, S3mPatternStorage storage)
{
	return makeS3m(patterns, storage);
}

std::vector<unsigned char> makeMod15()
{
	// The 31-sample layout without samples 16 to 31 and without the tag: the song length at
	// 470, the orders at 472, the pattern at 600.
	const Bytes tagged = makeMod(1, MOD_BREAK_EARLY);
	const size_t samples15 = 20 + 15 * 30, removed = 16 * 30;
	Bytes b(tagged.begin(), tagged.begin() + samples15);
	b.insert(b.end(), tagged.begin() + samples15 + removed, tagged.begin() + 1080);
	b.insert(b.end(), tagged.begin() + 1084, tagged.end());
	return b;
}

const char* moduleExtension(ModuleType type)
{
	switch (type)
	{
	case MODULE_MOD:
		return ".mod";
	case MODULE_XM:
		return ".xm";
	case MODULE_S3M:
		return ".s3m";
	case MODULE_IT:
		return ".it";
	}
	return "";
}

} // namespace tolvanic_test
