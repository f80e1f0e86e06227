// SPDX-License-Identifier: Zlib
#include "formats/CTolvanicAudioStreamWAV.h"

#include "IFileReader.h"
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

uint16_t le16(const unsigned char* p)
{
	// Built byte by byte, so the result depends on neither the host's byte order nor the alignment
	// of p.
	return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p)
{
	// Each byte is widened before its shift: as a plain int, a top byte of 128 or more would not
	// fit after << 24.
	return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reads a chunk header; false when the file does not deliver all 8 bytes.
bool readChunkHeader(IFileReader* file, unsigned char id[4], uint32_t* size)
{
	// Zeroed so that a short read still leaves a defined size; callers use it only after a true
	// result.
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

// Chunk size of 24-bit reads: a whole number of frames of 3-byte samples for 1 or 2 channels.
const int ConversionBlockBytes = 3 * 2 * 512;

} // namespace

CTolvanicAudioStreamWAV::CTolvanicAudioStreamWAV(IFileReader* reader)
    : file(reader), format(), dataStart(0), is24Bit(false)
{
	format.channelCount = 0;
	format.frameCount = 0;
	format.sampleRate = 0;
	format.sampleFormat = SAMPLE_FORMAT_U8;
	if (!file)
		return;
	file->grab();
	// On failure the reference is given back and file stays null, which is what setPosition and
	// readFrames test before doing anything.
	if (!parse())
	{
		file->drop();
		file = 0;
	}
}

CTolvanicAudioStreamWAV::~CTolvanicAudioStreamWAV()
{
	if (file)
		file->drop();
}

// Searches the chunks twice, first for the format and then, from the start again, for the data, so
// the two may come in either order. On success the reader stands at the first data byte, ready for
// readFrames. Every failure is logged here.
bool CTolvanicAudioStreamWAV::parse()
{
	using tv_internal::os::Printer;

	unsigned char header[12];
	std::memset(header, 0, sizeof(header));
	file->read(header, 4);
	file->read(header + 4, 4);
	file->read(header + 8, 4);
	// The RIFF size only has to be non-zero; it is not compared with the file's real length.
	if (le32(header + 4) == 0 || std::memcmp(header, "RIFF", 4) != 0 ||
	    std::memcmp(header + 8, "WAVE", 4) != 0)
	{
		Printer::log("Unknown wave header in file");
		return false;
	}

	unsigned char id[4];
	uint32_t size = 0;
	for (;;)
	{
		if (!readChunkHeader(file, id, &size))
		{
			Printer::log(UnsupportedFormat);
			return false;
		}
		// A format chunk under 16 bytes is skipped like an unknown one. The signed compare also
		// turns away sizes above INT_MAX, which skipBody then refuses, so size - 16 below fits an
		// int.
		if (std::memcmp(id, "fmt ", 4) == 0 && int32_t(size) >= 16)
			break;
		if (!skipBody(file, size))
		{
			Printer::log(UnsupportedFormat);
			return false;
		}
	}

	unsigned char fmt[16];
	if (file->read(fmt, 16) != 16)
	{
		Printer::log(UnsupportedFormat);
		return false;
	}
	// Bytes 8 to 13 of the chunk are not used: the frame size comes from channels and bits alone.
	const unsigned int formatTag = le16(fmt);
	const unsigned int channels = le16(fmt + 2);
	const uint32_t sampleRate = le32(fmt + 4);
	const unsigned int bits = le16(fmt + 14);

	if (formatTag != 1)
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
		Printer::log(text.c_str());
		Printer::log(UnsupportedFormat);
		return false;
	}
	if (channels != 1 && channels != 2)
	{
		string<char> text("Wave file has an unsupported amount of channels 2 channels: ");
		text += int(channels);
		Printer::log(text.c_str());
		Printer::log(UnsupportedFormat);
		return false;
	}
	// 24-bit files are reported as S16 because readFrames converts them. A stereo frame then takes
	// 6 bytes in the file but 4 in the caller's buffer.
	if (bits == 24)
		is24Bit = true;
	else if (bits != 8 && bits != 16)
	{
		string<char> text("Wave file has an unsupported bits per sample size: ");
		text += int(bits);
		Printer::log(text.c_str());
		Printer::log(UnsupportedFormat);
		return false;
	}

	format.channelCount = int(channels);
	format.frameCount = 0;
	format.sampleRate = int(sampleRate);
	format.sampleFormat = bits == 8 ? SAMPLE_FORMAT_U8 : SAMPLE_FORMAT_S16;

	if (!file->seek(int(size - 16), true))
	{
		Printer::log(UnsupportedFormat);
		return false;
	}

	// Back to the first chunk, just after the 12-byte RIFF header.
	if (!file->seek(12, false))
	{
		Printer::log(NoDataChunk);
		return false;
	}
	for (;;)
	{
		if (!readChunkHeader(file, id, &size))
		{
			Printer::log(NoDataChunk);
			return false;
		}
		if (std::memcmp(id, "data", 4) == 0)
		{
			dataStart = file->getPos();
			// The size field is unsigned: divide without wrapping and keep the count within
			// the signed range of the format.
			long long frames = (long long)size / bytesPerFileFrame();
			// The division drops an incomplete last frame: 1003 bytes of 16-bit stereo give 250
			// frames. It needs the channel count and is24Bit set above.
			format.frameCount = frames > INT_MAX ? INT_MAX : int(frames);
			return true;
		}
		if (!skipBody(file, size))
		{
			Printer::log(NoDataChunk);
			return false;
		}
	}
}

// The size of a frame as stored in the file, not as readFrames delivers it.
int CTolvanicAudioStreamWAV::bytesPerFileFrame() const
{
	int bytesPerSample = is24Bit ? 3 : (format.sampleFormat == SAMPLE_FORMAT_U8 ? 1 : 2);
	return format.channelCount * bytesPerSample;
}

SAudioStreamFormat CTolvanicAudioStreamWAV::getFormat()
{
	return format;
}

bool CTolvanicAudioStreamWAV::setPosition(int frame)
{
	if (!file)
		return false;
	// Negative frames mean the start. A frame past the end is not refused here, but readFrames
	// then returns 0. With data at byte 44, frame 100 of 24-bit stereo is at 44 + 600 = 644.
	long long target = dataStart;
	if (frame > 0)
		target += (long long)frame * bytesPerFileFrame();
	if (target > INT_MAX)
		return false;
	return file->seek(int(target), false);
}

// Reads on from the reader's current position, so nothing else may move the reader between calls.
// The target must hold frameCount frames in the format getFormat reports.
int CTolvanicAudioStreamWAV::readFrames(void* target, int frameCount)
{
	if (!file || !target || frameCount <= 0)
		return 0;
	const int frameBytes = bytesPerFileFrame();
	// Stops at the end of the data chunk, so that chunks after it are not played as sound.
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

	if (!is24Bit)
	{
		int got = file->read(target, (unsigned int)wanted);
		return got > 0 ? got / frameBytes : 0;
	}

	// 24-bit: read through a fixed block of whole frames, so the mixing path allocates
	// nothing, and keep the two high bytes of each sample (the lowest byte is dropped).
	unsigned char block[ConversionBlockBytes];
	// 3072 bytes either way: 1024 mono frames of 3 bytes or 512 stereo frames of 6.
	const int blockBytes = (ConversionBlockBytes / frameBytes) * frameBytes;
	unsigned char* out = static_cast<unsigned char*>(target);
	long long total = 0;
	while (total < wanted)
	{
		long long ask = wanted - total;
		if (ask > blockBytes)
			ask = blockBytes;
		int got = file->read(block, (unsigned int)ask);
		if (got <= 0)
			break;
		for (int i = 0; i + 3 <= got; i += 3)
		{
			// The file bytes 56 34 12 (hex) become 0x1234, and 00 00 80 becomes -32768: the sign
			// sits in the third byte.
			int16_t sample = int16_t(uint16_t(block[i + 1] | (block[i + 2] << 8)));
			// Copied bytewise because target need not be aligned for 16-bit values.
			std::memcpy(out, &sample, sizeof(sample));
			out += sizeof(sample);
		}
		total += got;
		// A short read may end inside a sample; reading on would start the next block out of step.
		if (got < ask)
			break;
	}
	// total counts file bytes, so it is divided by the file's frame size, not the output's.
	return int(total / frameBytes);
}

} // namespace tolvanic
