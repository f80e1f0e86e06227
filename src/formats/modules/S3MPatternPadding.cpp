// SPDX-License-Identifier: Zlib
#include "formats/modules/S3MPatternPadding.h"

#include "formats/modules/ModuleLayout.h"

#include <algorithm>
#include <cstring>

namespace tolvanic
{
namespace S3MPatternPadding
{

namespace
{

using namespace ModuleLayout;

const int RowsPerPattern = 64;
// An empty row is one zero byte: 64 of them complete any pattern and fill whole 16-byte units.
// A pattern cut inside its last entry gets one unit more, for the bytes the entry lacks (at
// most 5).
const long long RowPadding = RowsPerPattern;
const long long MaxFileBytes = 64LL << 20;

void putLE16(unsigned char* p, unsigned long v)
{
	p[0] = (unsigned char)(v & 0xff);
	p[1] = (unsigned char)((v >> 8) & 0xff);
}

unsigned long sampleUnits(const unsigned char* instrument)
{
	return le16(instrument + S3mSampleOffsetOffset);
}

// Empty rows added where a short pattern's stored data ends; more than DUMB reads, in whole
// units so that every part behind it stays aligned.
struct Insertion
{
	long long at;
	long long bytes;
};

// How far an offset of the original file moves in the rebuilt one.
long long shiftOf(const std::vector<Insertion>& insertions, long long offset)
{
	long long shift = 0;
	for (const Insertion& insertion : insertions)
		if (insertion.at <= offset)
			shift += insertion.bytes;
	return shift;
}

// The pattern at offset walked the way DUMB reads it (a byte below 32 ends a row, any other
// is followed by the bytes its flags announce), but only up to bound. Returns bound when
// fewer than 64 rows end before it, -1 when it holds them all. *overrun is how many bytes the
// last entry lacks when it runs past bound: the pattern is cut at bound all the same, and the
// entry takes empty bytes for those, as players that read the pattern as its stored length
// delimits it do.
long long shortPatternEnd(const std::vector<unsigned char>& in, long long offset, long long bound,
                          long long* overrun)
{
	static const int EntryBytes[8] = {0, 2, 1, 3, 2, 4, 3, 5};
	long long pos = offset + 2; // past the stored length
	int rows = 0;
	while (rows < RowsPerPattern && pos < bound)
	{
		const unsigned char b = in[(size_t)pos++];
		if (b >> 5)
			pos += EntryBytes[b >> 5];
		else
			++rows;
	}
	if (rows == RowsPerPattern)
		return -1;
	*overrun = pos - bound;
	return bound;
}

} // namespace

std::vector<unsigned char> withFullPatterns(IFileReader* file, int start)
{
	const std::vector<unsigned char> none;
	const long long size = (long long)file->getSize() - start;
	if (start < 0 || size < S3mHeaderSize || size > MaxFileBytes || !file->seek(start, false))
		return none;
	std::vector<unsigned char> in((size_t)size);
	if (file->read(in.data(), (unsigned int)size) != (int)size ||
	    std::memcmp(&in[S3mSignatureOffset], S3mSignature, std::strlen(S3mSignature)) != 0)
		return none;

	const long long table = S3mHeaderSize + (long long)le16(&in[S3mOrderCountOffset]);
	const unsigned long instruments = le16(&in[S3mInstrumentCountOffset]);
	const unsigned long patterns = le16(&in[S3mPatternCountOffset]);
	const long long patternTable = table + 2LL * (long long)instruments;
	if (patternTable + 2LL * (long long)patterns > size)
		return none;

	// Every part DUMB moves to: instrument headers, sample data, patterns.
	std::vector<long long> parts, patternOffsets;
	for (unsigned long i = 0; i < instruments; ++i)
	{
		const long long at = S3mUnit * (long long)le16(&in[(size_t)(table + 2 * i)]);
		parts.push_back(at);
		if (at + S3mInstrumentHeaderSize <= size && in[(size_t)at] == S3mInstrumentIsSample)
			parts.push_back(S3mUnit * (long long)sampleUnits(&in[(size_t)at]));
	}
	for (unsigned long i = 0; i < patterns; ++i)
	{
		const long long at = S3mUnit * (long long)le16(&in[(size_t)(patternTable + 2 * i)]);
		if (at != 0) // no pattern: DUMB makes it 64 empty rows itself
		{
			parts.push_back(at);
			patternOffsets.push_back(at);
		}
	}
	std::sort(parts.begin(), parts.end());
	std::sort(patternOffsets.begin(), patternOffsets.end());
	patternOffsets.erase(std::unique(patternOffsets.begin(), patternOffsets.end()), patternOffsets.end());

	std::vector<Insertion> insertions;
	for (long long at : patternOffsets)
	{
		if (at + 2 > size)
			return none;
		// The stored length, taken as not counting its own two bytes (the larger of the two
		// readings writers use), and never past the next part or the end of the file.
		const std::vector<long long>::iterator next = std::upper_bound(parts.begin(), parts.end(), at);
		const long long bound =
		    std::min({at + 2 + (long long)le16(&in[(size_t)at]), next == parts.end() ? size : *next, size});
		long long overrun = 0;
		const long long end = shortPatternEnd(in, at, bound, &overrun);
		if (end >= 0)
			insertions.push_back({end, RowPadding + (overrun > 0 ? S3mUnit : 0)});
	}
	// The tables must lie before every pattern for the offsets in them to be moved.
	if (insertions.empty() || insertions.front().at < patternTable + 2LL * (long long)patterns)
		return none;

	std::vector<unsigned char> out;
	out.reserve((size_t)(size + shiftOf(insertions, size)));
	long long copied = 0;
	for (const Insertion& insertion : insertions) // in file order: patternOffsets is sorted
	{
		out.insert(out.end(), in.begin() + copied, in.begin() + insertion.at);
		out.insert(out.end(), (size_t)insertion.bytes, 0);
		copied = insertion.at;
	}
	out.insert(out.end(), in.begin() + copied, in.end());

	// Move every offset behind an insertion; the tables lie before all patterns.
	for (unsigned long i = 0; i < instruments + patterns; ++i)
	{
		unsigned char* pointer = &out[(size_t)(table + 2 * i)];
		const long long units = (long long)le16(pointer);
		if (units == 0)
			continue;
		const long long moved = units + shiftOf(insertions, S3mUnit * units) / S3mUnit;
		if (moved > 0xffff)
			return none;
		putLE16(pointer, (unsigned long)moved);
		if (i >= instruments)
			continue;
		// The instrument header has moved too; its sample offset is read where it now lies.
		const long long header = S3mUnit * units + shiftOf(insertions, S3mUnit * units);
		const long long original = S3mUnit * units;
		if (original + S3mInstrumentHeaderSize > size || in[(size_t)original] != S3mInstrumentIsSample)
			continue;
		unsigned char* sample = &out[(size_t)header];
		const long long sampleAt = S3mUnit * (long long)sampleUnits(sample);
		const long long sampleMoved = sampleAt / S3mUnit + shiftOf(insertions, sampleAt) / S3mUnit;
		if (sampleMoved > 0xffff)
			return none;
		putLE16(sample + S3mSampleOffsetOffset, (unsigned long)sampleMoved);
	}
	return out;
}

} // namespace S3MPatternPadding
} // namespace tolvanic
