// SPDX-License-Identifier: Zlib
#include "formats/wav/CTolvanicAudioStreamWAV.h"

#include "IFileReader.h"
#include "platform/ByteOrder.h"
#include "platform/Printer.h"
#include "tolString.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace tolvanic
{

namespace
{

const char* const UnsupportedFormat = "Wave file has unknown or not supported format.";
const char* const NoDataChunk = "Wave file has no data chunk.";

struct SFormatTagName
{
	unsigned int tag;
	const char* name;
};

// Names of the encodings we refuse, so the message says what the file holds.
const SFormatTagName FormatTagNames[] = {
    {2, "MS ADPCM"},
    {3, "IEEE float"},
    {5, "IBM CVSD"},
    {6, "ALAW"},
    {7, "MULAW"},
    {16, "OKI ADPCM"},
    {17, "DVI/IMA ADPCM"},
    {18, "MEDIASPACE ADPCM"},
    {19, "SIERRA ADPCM"},
    {20, "G723 ADPCM"},
    {21, "DIGISTD"},
    {22, "DIGIFIX"},
    {23, "DIALOGIC OKI ADPCM"},
    {32, "YAMAHA ADPCM"},
    {33, "SONARC"},
    {34, "DSPGROUP TRUESPEECH"},
    {35, "ECHOSC1"},
    {36, "AUDIOFILE AF36"},
    {37, "APTX"},
    {38, "AUDIOFILE AF10"},
    {48, "DOLBY AC2"},
    {49, "GSM610"},
    {51, "ANTEX ADPCME"},
    {52, "CONTROL RES VQLPC"},
    {54, "DIGIADPCM"},
    {55, "CONTROL RES CR10"},
    {56, "NMS VBXADPCM"},
    {57, "CS IMAADPCM"},
    {64, "G721 ADPCM"},
    {80, "MPEG"},
    {82, "RT24"},
    {85, "MPEGLAYER3"},
    {98, "VOXWARE"},
    {257, "IBM mu-law"},
    {258, "IBM a-law"},
    {259, "IBM AVC ADPCM"},
    {512, "CREATIVE ADPCM"},
    {514, "CREATIVE FASTSPEECH8"},
    {515, "CREATIVE FASTSPEECH10"},
    {768, "FM TOWNS SND"},
    {4096, "OLIGSM"},
    {4097, "OLIADPCM"},
    {4098, "OLICELP"},
    {4099, "OLISBC"},
    {4100, "OLIOPR"},
    {65534, "EXTENSIBLE"},
};

using tv_internal::os::le16;
using tv_internal::os::le32;

// Reads a chunk header; false when the file does not deliver all 8 bytes.
bool readChunkHeader(IFileReader* file, unsigned char id[4], uint32_t* size)
{
	unsigned char sizeBytes[4] = {0, 0, 0, 0};
	int got = file->read(id, 4);
	got += file->read(sizeBytes, 4);
	*size = le32(sizeBytes);
	return got == 8;
}

// Skips a chunk body. A size beyond the signed range cannot be sought relatively (it would
// wrap to a backward seek and could loop over the same chunks for ever), so it fails.
bool skipBody(IFileReader* file, uint32_t size)
{
	if (size > uint32_t(INT_MAX))
		return false;
	return file->seek(int(size), true);
}

const unsigned int TagPcm = 1;
const unsigned int TagFloat = 3;
const unsigned int TagExtensible = 65534;

// WAVE_FORMAT_EXTENSIBLE appends cbSize, valid bits, channel mask and a 16-byte sub-format
// GUID to the 16-byte body; the GUID's first two bytes are the format tag it wraps, the rest
// is fixed for the tags that have one.
const int ExtensibleBodyBytes = 40;
const int SubFormatOffset = 24;
const unsigned char SubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Reads of samples wider than 16 bits go through a stack block of whole frames: 48 bytes is
// a multiple of every frame size (3, 4, 6, 8 and 16 bytes).
const int ConversionBlockBytes = 48 * 128;

// value is in 16-bit units. Rounds to the nearest integer, halves away from zero, and clips
// to the 16-bit range; NaN gives 0. The fraction is taken exactly, so values just below a
// half do not round up. Written without branches: the fractions of real signals are random,
// and a mispredicted branch per sample would cost more than the rest of the conversion.
int16_t roundToS16(double value) noexcept
{
	value = value == value ? value : 0.0;
	value = value < -32768.0 ? -32768.0 : (value > 32767.0 ? 32767.0 : value);
	const int whole = int(value);
	const double fraction = value - whole;
	return int16_t(whole + int(fraction >= 0.5) - int(fraction <= -0.5));
}

// A 32-bit sample to 16 bits by the same rule: the low 16 bits are the fraction, which the
// arithmetic shift rounds down; adding one less than a half below zero rounds halves away
// from zero there too.
int16_t roundS32ToS16(int32_t sample) noexcept
{
	const int64_t rounded = ((int64_t)sample + 32768 - (sample < 0)) >> 16;
	return int16_t(rounded > 32767 ? 32767 : rounded);
}

float leFloat(const unsigned char* p) noexcept
{
	const uint32_t bits = le32(p);
	float value;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

double leDouble(const unsigned char* p) noexcept
{
	const uint64_t bits = uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
	double value;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

} // namespace

CTolvanicAudioStreamWAV::CTolvanicAudioStreamWAV(IFileReader* reader)
    : file(reader), format(), dataStart(0), fileSamples(FILE_SAMPLES_U8), bytesPerFileSample(1)
{
	format.channelCount = 0;
	format.frameCount = 0;
	format.sampleRate = 0;
	format.sampleFormat = SAMPLE_FORMAT_U8;
	if (!file)
		return;
	file->grab();
	if (!parse())
	{
		file->drop();
		file = 0;
	}
}

// The reason the file is refused, named for a receiver of log events: the line's text is
// the reason alone.
void CTolvanicAudioStreamWAV::refuse(const char* reason) const
{
	tv_internal::os::Printer::log(reason, LOG_NORMAL, LOG_CATEGORY_DECODER_FAILURE, file->getFileName());
}

CTolvanicAudioStreamWAV::~CTolvanicAudioStreamWAV()
{
	if (file)
		file->drop();
}

bool CTolvanicAudioStreamWAV::parse()
{
	unsigned char header[12];
	std::memset(header, 0, sizeof(header));
	file->read(header, 4);
	file->read(header + 4, 4);
	file->read(header + 8, 4);
	if (le32(header + 4) == 0 || std::memcmp(header, "RIFF", 4) != 0 ||
	    std::memcmp(header + 8, "WAVE", 4) != 0)
	{
		refuse("Unknown wave header in file");
		return false;
	}

	unsigned char id[4];
	uint32_t size = 0;
	for (;;)
	{
		if (!readChunkHeader(file, id, &size))
		{
			refuse(UnsupportedFormat);
			return false;
		}
		if (std::memcmp(id, "fmt ", 4) == 0 && int32_t(size) >= 16)
			break;
		if (!skipBody(file, size))
		{
			refuse(UnsupportedFormat);
			return false;
		}
	}

	unsigned char fmt[16];
	if (file->read(fmt, 16) != 16)
	{
		refuse(UnsupportedFormat);
		return false;
	}
	unsigned int formatTag = le16(fmt);
	const unsigned int channels = le16(fmt + 2);
	const uint32_t sampleRate = le32(fmt + 4);
	const unsigned int bits = le16(fmt + 14);
	uint32_t fmtBytesRead = 16;

	// An extensible body long enough to hold its sub-format stands for the tag it wraps;
	// a shorter one, or one with a sub-format of another family, is refused as extensible.
	if (formatTag == TagExtensible && size >= uint32_t(ExtensibleBodyBytes))
	{
		unsigned char extension[ExtensibleBodyBytes - 16];
		if (file->read(extension, sizeof(extension)) != int(sizeof(extension)))
		{
			refuse(UnsupportedFormat);
			return false;
		}
		fmtBytesRead = ExtensibleBodyBytes;
		const unsigned char* guid = extension + SubFormatOffset - 16;
		if (std::memcmp(guid + 2, SubFormatGuidTail, sizeof(SubFormatGuidTail)) == 0)
		{
			const unsigned int wrapped = le16(guid);
			if (wrapped == TagPcm || wrapped == TagFloat)
				formatTag = wrapped;
		}
	}

	if (!acceptFormat(formatTag, channels, bits))
		return false;
	format.channelCount = int(channels);
	format.frameCount = 0;
	format.sampleRate = int(sampleRate);
	format.sampleFormat = fileSamples == FILE_SAMPLES_U8 ? SAMPLE_FORMAT_U8 : SAMPLE_FORMAT_S16;

	if (!file->seek(int(size - fmtBytesRead), true))
	{
		refuse(UnsupportedFormat);
		return false;
	}

	if (!file->seek(12, false))
	{
		refuse(NoDataChunk);
		return false;
	}
	for (;;)
	{
		if (!readChunkHeader(file, id, &size))
		{
			refuse(NoDataChunk);
			return false;
		}
		if (std::memcmp(id, "data", 4) == 0)
		{
			dataStart = file->getPos();
			// A damaged size field may claim far more than the file holds; only the bytes
			// the file has past the chunk's start can be samples. The size field is unsigned:
			// divide without wrapping and keep the count within the signed range.
			long long bytes = size;
			const long long available = (long long)file->getSize() - dataStart;
			if (bytes > available)
				bytes = available > 0 ? available : 0;
			long long frames = bytes / bytesPerFileFrame();
			format.frameCount = frames > INT_MAX ? INT_MAX : int(frames);
			return true;
		}
		if (!skipBody(file, size))
		{
			refuse(NoDataChunk);
			return false;
		}
	}
}

bool CTolvanicAudioStreamWAV::acceptFormat(unsigned int formatTag, unsigned int channels, unsigned int bits)
{
	if (formatTag != TagPcm && formatTag != TagFloat)
	{
		string<char> text("Wave file has an unsupported format: ");
		const char* name = 0;
		for (const SFormatTagName& entry : FormatTagNames)
			if (entry.tag == formatTag)
				name = entry.name;
		if (name)
			text.append(name);
		else
			text += int(formatTag);
		text.append(" (only PCM supported currently)");
		refuse(text.c_str());
		refuse(UnsupportedFormat);
		return false;
	}
	if (channels != 1 && channels != 2)
	{
		string<char> text("Wave file has an unsupported amount of channels 2 channels: ");
		text += int(channels);
		refuse(text.c_str());
		refuse(UnsupportedFormat);
		return false;
	}
	bool known = true;
	if (formatTag == TagFloat)
	{
		if (bits == 32)
			fileSamples = FILE_SAMPLES_F32;
		else if (bits == 64)
			fileSamples = FILE_SAMPLES_F64;
		else
			known = false;
	}
	else if (bits == 8)
		fileSamples = FILE_SAMPLES_U8;
	else if (bits == 16)
		fileSamples = FILE_SAMPLES_S16;
	else if (bits == 24)
		fileSamples = FILE_SAMPLES_S24;
	else if (bits == 32)
		fileSamples = FILE_SAMPLES_S32;
	else
		known = false;
	if (!known)
	{
		string<char> text("Wave file has an unsupported bits per sample size: ");
		text += int(bits);
		refuse(text.c_str());
		refuse(UnsupportedFormat);
		return false;
	}
	bytesPerFileSample = int(bits / 8);
	return true;
}

int CTolvanicAudioStreamWAV::bytesPerFileFrame() const
{
	return format.channelCount * bytesPerFileSample;
}

SAudioStreamFormat CTolvanicAudioStreamWAV::getFormat()
{
	return format;
}

bool CTolvanicAudioStreamWAV::setPosition(int frame)
{
	if (!file)
		return false;
	long long target = dataStart;
	if (frame > 0)
		target += (long long)frame * bytesPerFileFrame();
	if (target > INT_MAX)
		return false;
	return file->seek(int(target), false);
}

int CTolvanicAudioStreamWAV::readFrames(void* target, int frameCount)
{
	if (!file || !target || frameCount <= 0)
		return 0;
	const int frameBytes = bytesPerFileFrame();
	const long long end = (long long)dataStart + (long long)frameBytes * format.frameCount;
	const long long position = file->getPos();
	long long wanted = (long long)frameBytes * frameCount;
	if (position + wanted > end)
		wanted = end - position;
	if (wanted <= 0)
		return 0;
	// One reader call takes at most INT_MAX bytes; keep whole frames.
	if (wanted > INT_MAX)
		wanted = (INT_MAX / frameBytes) * (long long)frameBytes;

	if (fileSamples == FILE_SAMPLES_U8 || fileSamples == FILE_SAMPLES_S16)
	{
		int got = file->read(target, (unsigned int)wanted);
		return got > 0 ? got / frameBytes : 0;
	}
	return readConverted(static_cast<unsigned char*>(target), wanted) / frameBytes;
}

int CTolvanicAudioStreamWAV::readConverted(unsigned char* target, long long wanted) noexcept
{
	// Through a fixed block of whole frames, so the mixing path allocates nothing. 24-bit
	// samples keep their two high bytes (the lowest byte is dropped); 32-bit integer and
	// float samples are rounded to 16 bits and clipped.
	unsigned char block[ConversionBlockBytes];
	const int frameBytes = bytesPerFileFrame();
	const int blockBytes = (ConversionBlockBytes / frameBytes) * frameBytes;
	const int step = bytesPerFileSample;
	unsigned char* out = target;
	long long total = 0;
	while (total < wanted)
	{
		long long ask = wanted - total;
		if (ask > blockBytes)
			ask = blockBytes;
		int got = file->read(block, (unsigned int)ask);
		if (got <= 0)
			break;
		for (int i = 0; i + step <= got; i += step)
		{
			const unsigned char* in = block + i;
			int16_t sample = 0;
			switch (fileSamples)
			{
			case FILE_SAMPLES_S24:
				sample = int16_t(uint16_t(in[1] | (in[2] << 8)));
				break;
			case FILE_SAMPLES_S32:
				sample = roundS32ToS16(int32_t(le32(in)));
				break;
			case FILE_SAMPLES_F32:
				sample = roundToS16(double(leFloat(in)) * 32768.0);
				break;
			case FILE_SAMPLES_F64:
				sample = roundToS16(leDouble(in) * 32768.0);
				break;
			default:
				break;
			}
			std::memcpy(out, &sample, sizeof(sample));
			out += sizeof(sample);
		}
		total += got;
		if (got < ask)
			break;
	}
	return int(total);
}

} // namespace tolvanic
