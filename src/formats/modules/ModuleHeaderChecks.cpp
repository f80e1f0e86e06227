// SPDX-License-Identifier: Zlib
#include "formats/modules/ModuleHeaderChecks.h"

#include "formats/modules/ModuleLayout.h"

#include <climits>
#include <cstring>
#include <vector>

namespace tolvanic
{
namespace ModuleHeaderChecks
{

namespace
{

using namespace ModuleLayout;

// Signatures.
const int XmSignatureOffset = 0;
const char XmSignature[] = "Extended Module: ";
const int ItSignatureOffset = 0;
const char ItSignature[] = "IMPM";
const int ModTagOffset = 1080;

// IT song header (192 bytes), its tables and the headers they point to.
const int ItHeaderSize = 192;
const int ItOrderCountOffset = 32;
const int ItInstrumentCountOffset = 34;
const int ItSampleCountOffset = 36;
const int ItPatternCountOffset = 38;
const int ItSampleHeaderSize = 80;
const int ItSampleFlagsOffset = 18;
const int ItSampleLengthOffset = 48;
const int ItSampleSpeedOffset = 60;
const int ItSampleDataPointerOffset = 72;
const int ItPatternRowsOffset = 2;
const int ItPatternHeaderSize = 8; // length of the packed data, rows, 4 unused bytes
const unsigned char ItSampleHasData = 0x01, ItSample16Bit = 0x02, ItSampleStereo = 0x04,
                    ItSampleCompressed = 0x08;

// XM song header: the fixed part up to the header size field, which DUMB requires to be
// XmSongHeaderSize, and the counts within it.
const int XmFixedHeaderSize = 60;
const int XmHeaderSizeOffset = 60;
const unsigned long XmSongHeaderSize = 276;
const int XmOrderCountOffset = 64;
const int XmChannelCountOffset = 68;
const int XmPatternCountOffset = 70;
const int XmInstrumentCountOffset = 72;
const int XmReadHeaderSize = 80;
// Pattern header: its size (9), packing type, rows, packed data size.
const int XmPatternHeaderSize = 9;
const int XmPatternPackingOffset = 4;
const int XmPatternDataSizeOffset = 7;
// Instrument header as DUMB reads it: size, name, type, sample count; with samples, the
// sample header size (40), note map, envelopes, vibrato, fade-out and two reserved bytes.
const int XmInstrumentShortSize = 29;
const int XmInstrumentLongSize = 243;
const int XmInstrumentSampleCountOffset = 27;
const int XmInstrumentSampleHeaderSizeOffset = 29;
const int XmVolumeEnvelopeOffset = 129;
const int XmPanEnvelopeOffset = 177;
const int XmVolumeNodeCountOffset = 225;
const int XmPanNodeCountOffset = 226;
const int XmVolumeTypeOffset = 233;
const int XmPanTypeOffset = 234;
const int XmVibratoTypeOffset = 235;
const unsigned long XmSampleHeaderSize = 40;
const unsigned long XmMaxSamplesPerInstrument = 16;
const int XmMaxEnvelopeNodes = 12;
const unsigned long XmMaxEnvelopeValue = 64;
const int XmVibratoTypes = 4;
const unsigned long XmMaxOrders = 256, XmMaxPatterns = 256, XmMaxInstruments = 128, XmMaxChannels = 64;
const unsigned long XmMaxPatternBytesPerChannel = 1280;
// Sample header: length in bytes, loop start and loop length, ..., type.
const int XmSampleTypeOffset = 14;
const unsigned char XmSample16Bit = 0x10, XmSampleStereo = 0x20;

// 15-sample MOD: title, 15 sample headers, song length, restart byte, 128 orders, patterns.
const int ModSampleHeadersOffset = 20;
const int ModSampleCount15 = 15;
const int ModSampleHeaderSize = 30;
const int ModSampleNameSize = 22;
const int ModSampleLengthOffset = 22; // in 16-bit words, big-endian, as are the loop points
const int ModSampleVolumeOffset = 25;
const int ModSampleLoopStartOffset = 26;
const int ModSampleLoopLengthOffset = 28;
const int ModSongLengthOffset15 = 470;
const int ModOrdersOffset15 = 472;
const int ModOrderCount = 128;
const int ModPatternsOffset15 = 600;
const long long ModPatternBytes = 64 * 4 * 4; // 64 rows of 4 channels of 4 bytes
const unsigned long ModMaxSampleWords = 32768;
const unsigned long ModMaxVolume = 64;
const int ModMaxSongLength = 128;
const int ModMaxPattern = 63;

// The largest sample speed the IT format itself allows.
const unsigned long MaxSampleSpeed = 9999999;
// DUMB's resampler divides by its step in 16.16 fixed point, rounded to the nearest whole
// value, and a step that rounds to zero is a division by zero. The lowest pitch DUMB plays is
// its slide limit, 128 semitones below C-5 (a factor of 1/1625.5); our run-through, which
// works out the length, renders at 65536 Hz, where the step is zero below 0.5 Hz. C-5 speeds
// below 813 Hz are refused. A C-0 note at 5 Hz, or a slide down on a sample of 100 Hz, killed
// the process with SIGFPE
// (ModuleFuzzRegression.SampleTooSlowForTheLowestPitchIsRefusedBeforeDumbDividesByZero).
// DUMB doubles an S3M file's speed.
const unsigned long MinC5Speed = 813;

bool readAt(IFileReader* file, long long pos, void* buffer, int size)
{
	if (pos < 0 || pos > INT_MAX || !file->seek((int)pos, false))
		return false;
	return file->read(buffer, (unsigned int)size) == size;
}

bool hasTextAt(IFileReader* file, int start, int offset, const char* text)
{
	char bytes[32];
	const int length = (int)std::strlen(text);
	return readAt(file, (long long)start + offset, bytes, length) && std::memcmp(bytes, text, length) == 0;
}

// c5PerUnit: what DUMB multiplies the stored speed by (2 for S3M, 1 for IT).
bool playableSpeed(unsigned long speed, unsigned long long c5PerUnit)
{
	return speed * c5PerUnit >= MinC5Speed && speed <= MaxSampleSpeed;
}

// The tags at 1080 that DUMB's MOD reader takes for a module of 31 samples; anything else
// (a file shorter than 1084 bytes too) it reads as a 15-sample module without tag.
bool isModTag(const unsigned char* tag)
{
	static const char* const Tags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8",
	                                   "CD81", "OCTA", "OKTA", "16CN", "32CN"};
	for (const char* known : Tags)
		if (std::memcmp(tag, known, 4) == 0)
			return true;
	auto digit = [](unsigned char c, char from) { return c >= from && c <= '9'; };
	if (tag[2] == 'C' && tag[3] == 'H') // 10CH to 39CH
		return tag[0] >= '1' && tag[0] <= '3' && digit(tag[1], '0');
	if (std::memcmp(tag + 1, "CHN", 3) == 0) // 1CHN to 9CHN
		return digit(tag[0], '1');
	if (std::memcmp(tag, "TDZ", 3) == 0) // TDZ1 to TDZ9
		return digit(tag[3], '1');
	return false;
}

// DUMB's S3M and IT readers keep effect numbers as the file stores them (1 to 26, A to Z),
// and its renderer takes 32 for the XM key-off, which looks up the channel's instrument: in
// an S3M or IT file without instruments the process died with SIGSEGV once a note played
// on that channel (ModuleFuzzRegression.EffectNumber32InAnS3mOrItPatternIsRefused).
const unsigned char DumbXmKeyOffEffect = 32;
const int S3mRowsPerPattern = 64;
const int MaxPatternBytes = 65536;

// The S3M pattern at pos as DUMB reads it: past the stored length, then entries until 64
// rows have ended, whatever the stored length says.
bool s3mPatternHoldsXmKeyOff(IFileReader* file, long long pos)
{
	std::vector<unsigned char> data(MaxPatternBytes);
	if (pos < 0 || pos + 2 > INT_MAX || !file->seek((int)pos + 2, false))
		return false;
	const int got = file->read(data.data(), (unsigned int)data.size());
	int rows = 0;
	for (int at = 0; rows < S3mRowsPerPattern && at < got;)
	{
		const unsigned char b = data[at++];
		if (!(b >> 5))
		{
			++rows;
			continue;
		}
		at += (b & 32) ? 2 : 0; // note, instrument
		at += (b & 64) ? 1 : 0; // volume
		if (b & 128)
		{
			if (at < got && data[at] == DumbXmKeyOffEffect)
				return true;
			at += 2;
		}
	}
	return false;
}

// The IT pattern at pos: its packed data, of the length it states.
bool itPatternHoldsXmKeyOff(IFileReader* file, long long pos)
{
	unsigned char header[ItPatternHeaderSize];
	if (!readAt(file, pos, header, sizeof(header)))
		return false;
	std::vector<unsigned char> data(le16(header));
	if (!readAt(file, pos + ItPatternHeaderSize, data.data(), (int)data.size()))
		return false;
	unsigned char masks[64] = {};
	for (size_t at = 0; at < data.size();)
	{
		const unsigned char b = data[at++];
		if (b == 0)
			continue; // end of row
		unsigned char& mask = masks[(b - 1) & 63];
		if ((b & 128) && at < data.size())
			mask = data[at++];
		at += (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1); // note, instrument, volume
		if (mask & 8)
		{
			if (at < data.size() && data[at] == DumbXmKeyOffEffect)
				return true;
			at += 2;
		}
	}
	return false;
}

// DUMB's IT reader allocates each sample at the length its header claims before it reads
// the data: a header of a few hundred bytes can make it take gigabytes. Plain sample data
// lies in the file after its pointer; compressed data needs at least one bit per sample.
// A sample that cannot be in the file marks it as damaged
// (ModuleFuzzRegression.ItSampleLongerThanTheFileIsRefusedBeforeAnythingIsAllocated).
bool itSampleFitsFile(IFileReader* file, int start, unsigned char flags, unsigned long length,
                      unsigned long pointer)
{
	const long long available = (long long)file->getSize() - start - (long long)pointer;
	if (available < 0)
		return false;
	const long long bytesPerFrame = ((flags & ItSample16Bit) ? 2 : 1) * ((flags & ItSampleStereo) ? 2 : 1);
	if (flags & ItSampleCompressed)
		return (long long)length <= available * 8;
	return (long long)length * bytesPerFrame <= available;
}

// Unreadable parts are left to DUMB, which refuses them.
bool itIsSafe(IFileReader* file, int start)
{
	unsigned char header[ItHeaderSize];
	if (!readAt(file, start, header, sizeof(header)))
		return true;
	const long long table = start + (long long)ItHeaderSize + le16(header + ItOrderCountOffset) +
	                        4LL * le16(header + ItInstrumentCountOffset);
	const unsigned long samples = le16(header + ItSampleCountOffset);
	const unsigned long patterns = le16(header + ItPatternCountOffset);
	// A pattern of no rows made DUMB's run-through loop for ever
	// (AudioStreamMOD.RefusesSampleSettingsThatBreakDumb).
	for (unsigned long i = 0; i < patterns; ++i)
	{
		unsigned char pointer[4], pattern[4];
		if (!readAt(file, table + 4LL * samples + 4LL * i, pointer, 4))
			break;
		if (le32(pointer) == 0)
			continue;
		if (readAt(file, start + (long long)le32(pointer), pattern, 4) &&
		    le16(pattern + ItPatternRowsOffset) == 0)
			return false;
		if (itPatternHoldsXmKeyOff(file, start + (long long)le32(pointer)))
			return false;
	}
	for (unsigned long i = 0; i < samples; ++i)
	{
		unsigned char pointer[4], sample[ItSampleHeaderSize];
		if (!readAt(file, table + 4LL * i, pointer, 4))
			return true;
		if (!readAt(file, start + (long long)le32(pointer), sample, ItSampleHeaderSize))
			continue;
		const unsigned char flags = sample[ItSampleFlagsOffset];
		const unsigned long length = le32(sample + ItSampleLengthOffset);
		if (!(flags & ItSampleHasData) || length == 0)
			continue;
		// A speed of 0 made DUMB divide by zero, a huge one stall for ever
		// (AudioStreamMOD.RefusesSampleSettingsThatBreakDumb).
		if (!playableSpeed(le32(sample + ItSampleSpeedOffset), 1))
			return false;
		// DUMB ends the whole process on a compressed stereo sample
		// (AudioStreamMOD.RefusesSampleSettingsThatBreakDumb).
		if ((flags & (ItSampleCompressed | ItSampleStereo)) == (ItSampleCompressed | ItSampleStereo))
			return false;
		if (!itSampleFitsFile(file, start, flags, length, le32(sample + ItSampleDataPointerOffset)))
			return false;
	}
	return true;
}

// The bytes DUMB's S3M reader allocates for a sample and reads from the file: a looped
// sample is cut at its loop end.
long long s3mSampleBytes(const unsigned char* instrument)
{
	unsigned long length = le32(instrument + S3mInstrumentLengthOffset);
	const unsigned long loopStart = le32(instrument + S3mInstrumentLoopStartOffset);
	const unsigned long loopEnd = le32(instrument + S3mInstrumentLoopEndOffset);
	const unsigned char flags = instrument[S3mInstrumentFlagsOffset];
	if ((flags & S3mSampleLooped) && loopEnd <= length && loopStart < loopEnd)
		length = loopEnd;
	return (long long)length * ((flags & S3mSampleStereo) ? 2 : 1) * ((flags & S3mSample16Bit) ? 2 : 1);
}

bool s3mSamplesAreSafe(IFileReader* file, int start)
{
	unsigned char header[S3mHeaderSize];
	if (!readAt(file, start, header, sizeof(header)))
		return true;
	const long long table = start + (long long)S3mHeaderSize + le16(header + S3mOrderCountOffset);
	const unsigned long instruments = le16(header + S3mInstrumentCountOffset);
	for (unsigned long i = 0; i < instruments; ++i)
	{
		unsigned char pointer[2], instrument[S3mInstrumentHeaderSize];
		if (!readAt(file, table + 2LL * i, pointer, 2))
			return true;
		if (!readAt(file, start + S3mUnit * (long long)le16(pointer), instrument, S3mInstrumentHeaderSize))
			continue;
		if (instrument[S3mInstrumentTypeOffset] == 0 || le32(instrument + S3mInstrumentLengthOffset) == 0)
			continue; // no sample data
		// A sample speed of 0 made DUMB divide by zero, a huge one stall for ever
		// (AudioStreamMOD.RefusesSampleSettingsThatBreakDumb).
		if (!playableSpeed(le32(instrument + S3mInstrumentSpeedOffset), 2))
			return false;
		// DUMB allocates a sample at the length its header claims before it reads the data,
		// up to 4 GB for a damaged header; sample data must lie in the file
		// (ModuleFuzzRegression.S3mSampleLongerThanTheFileIsRefusedBeforeDumbReadsIt).
		const long long at = start + S3mUnit * (long long)le16(instrument + S3mSampleOffsetOffset);
		if (at + s3mSampleBytes(instrument) > file->getSize())
			return false;
	}
	return true;
}

// A read position that moves the way DUMB's own reading moves through our file callbacks:
// a read or a skip that would end past the end of the file fails, and so does everything
// after it.
class ForwardCursor
{
public:
	ForwardCursor(IFileReader* reader, long long position)
	    : file(reader), pos(position), size(reader->getSize()), failed(false)
	{
	}

	bool read(void* buffer, int count)
	{
		if (failed || pos + count > size || !readAt(file, pos, buffer, count))
			failed = true;
		else
			pos += count;
		return !failed;
	}

	bool skip(long long count)
	{
		pos += count;
		if (pos < 0 || pos > size)
			failed = true;
		return !failed;
	}

private:
	IFileReader* file; // not counted
	long long pos;
	long long size;
	bool failed;
};

// DUMB refuses an instrument whose envelope is on and has more than 12 nodes or a node
// above 64; an envelope that is off may hold anything.
bool xmEnvelopeRefused(const unsigned char* points, int nodes, unsigned char type)
{
	if (!(type & 1) || nodes == 0)
		return false;
	if (nodes > XmMaxEnvelopeNodes)
		return true;
	for (int i = 0; i < nodes; ++i)
		if (le16(points + 4 * i + 2) > XmMaxEnvelopeValue)
			return true;
	return false;
}

// Follows DUMB's XM reader through the file, read for read, and tells whether it would give
// up after it has allocated sample data. It counts no sample as read until the last
// instrument is, so on such a failure it frees none of their data: each damaged file lost
// every sample block read so far
// (AudioStreamMOD.XmThatDumbRefusesAfterItsSampleDataIsRefusedFirst). This also covers
// samples that claim more than the file holds, which DUMB allocates in full before it finds
// the file too short: gigabytes for a damaged header of a few hundred bytes
// (ModuleFuzzRegression.XmSampleLongerThanTheFileIsRefusedBeforeAnythingIsAllocated).
// Failures before any sample data are DUMB's to report; it frees everything on them. The
// walk stops where DUMB stops (128 instruments of 16 samples at most), so a header claiming
// 65535 of each is decided at once
// (ModuleFuzzRegression.XmInstrumentWithSamplesThatTakeNoRoomIsDecidedQuickly).
bool xmReaderLosesSampleData(IFileReader* file, int start)
{
	unsigned char header[XmReadHeaderSize];
	if (!readAt(file, start, header, sizeof(header)) || le32(header + XmHeaderSizeOffset) != XmSongHeaderSize)
		return false;
	const unsigned long orders = le16(header + XmOrderCountOffset);
	const unsigned long channels = le16(header + XmChannelCountOffset);
	const unsigned long patterns = le16(header + XmPatternCountOffset);
	const unsigned long instruments = le16(header + XmInstrumentCountOffset);
	if (orders == 0 || orders > XmMaxOrders || patterns > XmMaxPatterns || instruments > XmMaxInstruments ||
	    channels > XmMaxChannels)
		return false;

	ForwardCursor cursor(file, start + (long long)XmFixedHeaderSize + XmSongHeaderSize);
	for (unsigned long i = 0; i < patterns; ++i)
	{
		unsigned char pattern[XmPatternHeaderSize];
		if (!cursor.read(pattern, sizeof(pattern)) || le32(pattern) != XmPatternHeaderSize ||
		    pattern[XmPatternPackingOffset] != 0)
			return false;
		const unsigned long dataSize = le16(pattern + XmPatternDataSizeOffset);
		if (dataSize > XmMaxPatternBytesPerChannel * channels || !cursor.skip((long long)dataSize))
			return false;
	}

	bool sampleDataAllocated = false;
	for (unsigned long i = 0; i < instruments; ++i)
	{
		unsigned char instrument[XmInstrumentLongSize];
		if (!cursor.read(instrument, XmInstrumentShortSize))
			return sampleDataAllocated;
		const unsigned long declaredSize = le32(instrument);
		const unsigned long samples = le16(instrument + XmInstrumentSampleCountOffset);
		if (samples > XmMaxSamplesPerInstrument)
			return sampleDataAllocated;
		int headerRead = XmInstrumentShortSize;
		if (samples)
		{
			if (!cursor.read(instrument + XmInstrumentShortSize,
			                 XmInstrumentLongSize - XmInstrumentShortSize) ||
			    le32(instrument + XmInstrumentSampleHeaderSizeOffset) != XmSampleHeaderSize ||
			    xmEnvelopeRefused(instrument + XmVolumeEnvelopeOffset, instrument[XmVolumeNodeCountOffset],
			                      instrument[XmVolumeTypeOffset]) ||
			    xmEnvelopeRefused(instrument + XmPanEnvelopeOffset, instrument[XmPanNodeCountOffset],
			                      instrument[XmPanTypeOffset]) ||
			    instrument[XmVibratoTypeOffset] >= XmVibratoTypes)
				return sampleDataAllocated;
			headerRead = XmInstrumentLongSize;
		}
		// DUMB skips the rest of the declared header size, backwards when it is smaller than
		// what it read.
		if (!cursor.skip((long long)declaredSize - headerRead))
			return sampleDataAllocated;

		unsigned char sampleHeaders[XmMaxSamplesPerInstrument][XmSampleHeaderSize];
		for (unsigned long k = 0; k < samples; ++k)
			if (!cursor.read(sampleHeaders[k], XmSampleHeaderSize))
				return sampleDataAllocated;
		// Each sample's data takes exactly the bytes its header states, also when DUMB skips
		// some of them (past a loop end, an odd byte); a sample of whole frames is allocated.
		for (unsigned long k = 0; k < samples; ++k)
		{
			const unsigned long bytes = le32(sampleHeaders[k]);
			const unsigned char type = sampleHeaders[k][XmSampleTypeOffset];
			const int shift = ((type & XmSample16Bit) ? 1 : 0) + ((type & XmSampleStereo) ? 1 : 0);
			if ((bytes >> shift) > 0)
				sampleDataAllocated = true;
			if (!cursor.skip((long long)bytes))
				return sampleDataAllocated;
		}
	}
	return false;
}

// Zero, or printable in ASCII or in Latin-1, the Amiga's character set.
bool isNameCharacter(unsigned char c)
{
	return c == 0 || (c >= 0x20 && c < 0x7f) || c >= 0xa0;
}

// A 15-sample MOD has no signature: what its header can hold decides. The sample names are
// text, the numbers lie in the ranges the format allows, and the patterns the orders name
// lie in the file (AudioStreamMOD.SignatureLessFilesLoadAsModOnlyWithAPlausibleHeaderOrName).
bool isPlausible15SampleMod(IFileReader* file, int start)
{
	unsigned char header[ModPatternsOffset15];
	if (!readAt(file, start, header, sizeof(header)))
		return false;
	for (int s = 0; s < ModSampleCount15; ++s)
	{
		const unsigned char* sample = header + ModSampleHeadersOffset + ModSampleHeaderSize * s;
		for (int i = 0; i < ModSampleNameSize; ++i)
			if (!isNameCharacter(sample[i]))
				return false;
		const unsigned long length = be16(sample + ModSampleLengthOffset);
		const unsigned long loopStart = be16(sample + ModSampleLoopStartOffset);
		const unsigned long loopLength = be16(sample + ModSampleLoopLengthOffset);
		// Early trackers stored the loop start in bytes rather than words, so it may reach
		// twice the length; the customary empty loop is one word long.
		if (length > ModMaxSampleWords || sample[ModSampleVolumeOffset] > ModMaxVolume ||
		    loopStart > 2 * length || loopLength > (length > 1 ? length : 1))
			return false;
	}
	const int songLength = header[ModSongLengthOffset15];
	if (songLength < 1 || songLength > ModMaxSongLength)
		return false;
	int highestPattern = 0;
	for (int i = 0; i < ModOrderCount; ++i)
	{
		const int pattern = header[ModOrdersOffset15 + i];
		if (i < songLength && pattern > ModMaxPattern)
			return false;
		// DUMB reads as many patterns as the highest of all 128 orders names.
		if (pattern > highestPattern)
			highestPattern = pattern;
	}
	const long long patternEnd =
	    start + (long long)ModPatternsOffset15 + (highestPattern + 1) * ModPatternBytes;
	return patternEnd <= file->getSize();
}

bool nameEndsInMod(IFileReader* file)
{
	const char* name = file->getFileName();
	const size_t length = name ? std::strlen(name) : 0;
	if (length < 4)
		return false;
	const char* extension = name + length - 4;
	return extension[0] == '.' && (extension[1] | 0x20) == 'm' && (extension[2] | 0x20) == 'o' &&
	       (extension[3] | 0x20) == 'd';
}

} // namespace

bool carriesSignature(IFileReader* file, int start, EModuleFormat format)
{
	switch (format)
	{
	case MODULE_FORMAT_MOD:
	{
		unsigned char tag[4];
		return readAt(file, (long long)start + ModTagOffset, tag, sizeof(tag)) && isModTag(tag);
	}
	case MODULE_FORMAT_XM:
		return hasTextAt(file, start, XmSignatureOffset, XmSignature);
	case MODULE_FORMAT_S3M:
		return hasTextAt(file, start, S3mSignatureOffset, S3mSignature);
	case MODULE_FORMAT_IT:
		return hasTextAt(file, start, ItSignatureOffset, ItSignature);
	case MODULE_FORMAT_COUNT:
		break;
	}
	return false;
}

bool isSafeForDumb(IFileReader* file, int start)
{
	// The signatures sit at different places, so one file can carry several; every reader
	// whose signature matches may be the one that loads it, so each of their checks must pass
	// (ModuleFuzzRegression.XmCarryingTheS3mSignatureIsStillCheckedAsXm).
	if (start < 0)
		return true;
	if (carriesSignature(file, start, MODULE_FORMAT_IT) && !itIsSafe(file, start))
		return false;
	if (carriesSignature(file, start, MODULE_FORMAT_S3M) && !s3mSamplesAreSafe(file, start))
		return false;
	if (carriesSignature(file, start, MODULE_FORMAT_XM) && xmReaderLosesSampleData(file, start))
		return false;
	return true;
}

bool s3mPatternsAreSafe(IFileReader* file, int start)
{
	unsigned char header[S3mHeaderSize];
	if (start < 0 || !readAt(file, start, header, sizeof(header)))
		return true;
	const long long table = start + (long long)S3mHeaderSize + le16(header + S3mOrderCountOffset) +
	                        2LL * le16(header + S3mInstrumentCountOffset);
	const unsigned long patterns = le16(header + S3mPatternCountOffset);
	for (unsigned long i = 0; i < patterns; ++i)
	{
		unsigned char pointer[2];
		if (!readAt(file, table + 2LL * i, pointer, 2))
			return true;
		if (le16(pointer) != 0 && s3mPatternHoldsXmKeyOff(file, start + S3mUnit * (long long)le16(pointer)))
			return false;
	}
	return true;
}

bool mayReadAsMod(IFileReader* file, int start)
{
	// DUMB reads the pattern pairs of an 8-channel Startrekker module ("FLT8") into a buffer
	// it sizes for no channels at all, and writes 2 KB past its end: the heap is corrupted and
	// the process usually dies (ModuleFuzzRegression.Flt8ModuleIsRefusedBeforeDumbOverrunsItsPatternBuffer).
	unsigned char tag[4];
	if (readAt(file, (long long)start + ModTagOffset, tag, sizeof(tag)) && std::memcmp(tag, "FLT8", 4) == 0)
		return false;
	return carriesSignature(file, start, MODULE_FORMAT_MOD) || nameEndsInMod(file) ||
	       isPlausible15SampleMod(file, start);
}

} // namespace ModuleHeaderChecks
} // namespace tolvanic
