// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_MIX_FORMAT_WRITER_H_INCLUDED
#define TOLVANIC_C_MIX_FORMAT_WRITER_H_INCLUDED

#include <windows.h>

#include <mmreg.h>

namespace tv_internal
{
namespace audio
{

/** Writes stereo float frames in an endpoint's mix format: 32-bit float, or signed 16-, 24-
 *  or 32-bit integers (also 24 valid bits in a 32-bit container), the pair on the first two
 *  channels (front left and right in every speaker layout) and silence on the others, or the
 *  two mixed down for a mono endpoint. Integers saturate. */
class CMixFormatWriter
{
public:
	/** Takes the layout of format (WAVEFORMATEX or WAVEFORMATEXTENSIBLE); false, and nothing
	 *  changed, for one it cannot write. */
	bool describe(const WAVEFORMATEX* format);

	/** Whether other writes the same samples in the same layout at the same rate. */
	bool sameLayout(const CMixFormatWriter& other) const;

	unsigned int getChannels() const { return channels; }
	unsigned int getFrameBytes() const { return frameBytes; }

	/** Writes frames frames of interleaved stereo floats (-1..1) to out, which holds
	 *  frames * getFrameBytes() bytes. Audio-thread safe: no allocation, no lock. */
	void write(const float* stereo, unsigned int frames, unsigned char* out) const noexcept;

private:
	enum ESampleKind
	{
		SAMPLE_FLOAT32,
		SAMPLE_INT16,
		SAMPLE_INT24,
		SAMPLE_INT32
	};

	void writeSample(unsigned char* out, float value) const noexcept;

	ESampleKind kind = SAMPLE_FLOAT32;
	unsigned int rate = 0;
	unsigned int channels = 0;
	unsigned int frameBytes = 0;
	unsigned int sampleBytes = 0;
};

} // namespace audio
} // namespace tv_internal

#endif
