// SPDX-License-Identifier: Zlib
#include "platform/audio/wasapi/CMixFormatWriter.h"

#include <cmath>
#include <cstring>

namespace tv_internal
{
namespace audio
{

namespace
{

// The PCM and float sub-formats of WAVEFORMATEXTENSIBLE, spelt out so that no GUID library
// is needed.
const GUID subFormatPcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID subFormatFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// A float sample in -1..1 as a signed integer of bits bits, rounded and saturated.
long long toInteger(float value, int bits) noexcept
{
	// For 16 bits top is 32767, so 0.5 scales to 16383.5 and rounds to 16384. Double holds even
	// the 32-bit top, 2147483647, exactly, which float cannot.
	const double top = double((1ll << (bits - 1)) - 1);
	double scaled = double(value) * top;
	// Only NaN differs from itself. It becomes silence here, since both comparisons below would
	// let it through to the rounding.
	if (!(scaled == scaled))
		return 0;
	if (scaled > top)
		scaled = top;
	// The negative side reaches one step further: -1.0 gives -32767 at 16 bits, and only values
	// beyond it can reach -32768.
	if (scaled < -top - 1.0)
		scaled = -top - 1.0;
	return (long long)std::llround(scaled);
}

} // namespace

bool CMixFormatWriter::describe(const WAVEFORMATEX* format)
{
	if (!format)
		return false;
	WORD tag = format->wFormatTag;
	if (tag == WAVE_FORMAT_EXTENSIBLE)
	{
		// cbSize counts the bytes that follow the WAVEFORMATEX; without enough of them the cast
		// below would read SubFormat past the end of the structure.
		if (format->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX))
			return false;
		const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->SubFormat;
		if (IsEqualGUID(sub, subFormatFloat))
			tag = WAVE_FORMAT_IEEE_FLOAT;
		else if (IsEqualGUID(sub, subFormatPcm))
			tag = WAVE_FORMAT_PCM;
		else
			return false;
	}
	ESampleKind found;
	if (tag == WAVE_FORMAT_IEEE_FLOAT && format->wBitsPerSample == 32)
		found = SAMPLE_FLOAT32;
	else if (tag == WAVE_FORMAT_PCM && format->wBitsPerSample == 16)
		found = SAMPLE_INT16;
	else if (tag == WAVE_FORMAT_PCM && format->wBitsPerSample == 24)
		found = SAMPLE_INT24;
	else if (tag == WAVE_FORMAT_PCM && format->wBitsPerSample == 32)
		found = SAMPLE_INT32; // also 24 valid bits in a 32-bit container: the top bits count
	else
		return false;
	// Frames must be packed without gaps, for example 6 channels of 16 bits in 12 bytes, because
	// write() finds each channel at c * sampleBytes and the next frame at frameBytes.
	if (format->nChannels == 0 || format->nSamplesPerSec == 0 ||
	    format->nBlockAlign != format->nChannels * (format->wBitsPerSample / 8))
		return false;
	kind = found;
	rate = format->nSamplesPerSec;
	channels = format->nChannels;
	frameBytes = format->nBlockAlign;
	sampleBytes = format->wBitsPerSample / 8u;
	return true;
}

bool CMixFormatWriter::sameLayout(const CMixFormatWriter& other) const
{
	return kind == other.kind && rate == other.rate && channels == other.channels &&
	       frameBytes == other.frameBytes;
}

void CMixFormatWriter::writeSample(unsigned char* out, float value) const noexcept
{
	switch (kind)
	{
	case SAMPLE_FLOAT32:
		std::memcpy(out, &value, 4);
		break;
	case SAMPLE_INT16:
	{
		const short s = short(toInteger(value, 16));
		std::memcpy(out, &s, 2);
		break;
	}
	case SAMPLE_INT24:
	{
		// The low three bytes go out lowest first: -1.0 becomes -8388607, written as 01 00 80.
		const long long s = toInteger(value, 24);
		out[0] = (unsigned char)(s & 0xff);
		out[1] = (unsigned char)((s >> 8) & 0xff);
		out[2] = (unsigned char)((s >> 16) & 0xff);
		break;
	}
	case SAMPLE_INT32:
	{
		const int s = int(toInteger(value, 32));
		std::memcpy(out, &s, 4);
		break;
	}
	}
}

void CMixFormatWriter::write(const float* stereo, unsigned int frames, unsigned char* out) const noexcept
{
	for (unsigned int frame = 0; frame < frames; ++frame, stereo += 2, out += frameBytes)
	{
		if (channels == 1)
		{
			// Halving the sum keeps it within -1..1: 1.0 and 0.5 give 0.75.
			writeSample(out, (stereo[0] + stereo[1]) * 0.5f);
			continue;
		}
		// From the third channel on, stereo[c] would already belong to the next frame, so zero is
		// written instead.
		for (unsigned int c = 0; c < channels; ++c)
			writeSample(out + c * sampleBytes, c < 2 ? stereo[c] : 0.0f);
	}
}

} // namespace audio
} // namespace tv_internal
