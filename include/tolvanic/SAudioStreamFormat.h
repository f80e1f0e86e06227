// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_S_AUDIO_STREAM_FORMAT_H_INCLUDED
#define TOLVANIC_S_AUDIO_STREAM_FORMAT_H_INCLUDED

/** @file
 *  The sample formats and the format of an audio stream. */

namespace tolvanic
{

//! Encoding of one sample.
enum E_SAMPLE_FORMAT : int
{
	//! Unsigned 8-bit samples, 128 is silence.
	SAMPLE_FORMAT_U8 = 0,
	//! Signed 16-bit samples.
	SAMPLE_FORMAT_S16 = 1,

	SAMPLE_FORMAT_FORCE_32_BIT = 0x7fffffff
};

/** The format of audio data: interleaved frames, first channel first. */
struct SAudioStreamFormat
{
	//! Samples per frame; 0 means the format is not known yet.
	int channelCount;
	//! Length in frames; negative when the decoder does not know the length.
	int frameCount;
	//! Frames per second.
	int sampleRate;
	//! Encoding of one sample.
	E_SAMPLE_FORMAT sampleFormat;

	/** Bytes of one sample: 1 for SAMPLE_FORMAT_U8, else 2. */
	int getSampleSize() const { return sampleFormat == SAMPLE_FORMAT_U8 ? 1 : 2; }

	/** Bytes of one frame. */
	int getFrameSize() const { return channelCount * getSampleSize(); }

	/** Bytes of the whole data, in signed 32-bit arithmetic as the format states it.
	 *  Use getSampleDataSize64 where the product may not fit. */
	int getSampleDataSize() const { return frameCount * getFrameSize(); }

	/** Bytes of the whole data, computed without overflow. */
	long long getSampleDataSize64() const
	{
		return static_cast<long long>(frameCount) * static_cast<long long>(channelCount) *
		       static_cast<long long>(getSampleSize());
	}
};

} // namespace tolvanic

#endif
