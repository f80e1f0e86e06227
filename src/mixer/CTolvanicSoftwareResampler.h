// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_RESAMPLER_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_RESAMPLER_H_INCLUDED

#include "IRefCounted.h"
#include "SAudioStreamFormat.h"

namespace tolvanic
{

class IAudioStream;
class CTolvanicBufferedSamples;
class CVoiceMixStage;

/** Turns a stream into interleaved 16-bit stereo frames at the output rate, at the speed of
 *  each read. Used under the engine lock only; allocates nothing while reading. */
class CTolvanicSoftwareResampler : public IRefCounted
{
public:
	explicit CTolvanicSoftwareResampler(int outputRate);
	virtual ~CTolvanicSoftwareResampler() {}

	/** Writes up to frameCount output frames to target at the given speed; returns the count. */
	virtual int readFrames(void* target, int frameCount, float speed) = 0;

	/** Seeks the stream to a source frame index; false when it cannot. */
	virtual bool setPosition(int frame) = 0;

	/** Moves on exactly as readFrames with the same arguments would, but writes nothing and
	 *  spends nothing on the frames themselves (for a voice at volume 0); returns the count. */
	virtual int skipFrames(int frameCount, float speed) = 0;

	/** Adds up to frameCount frames, as readFrames with the same arguments would make them,
	 *  through stage (its gains, from where its block stands); returns the count. Mixing
	 *  thread, allocates nothing. This version reads through readFrames; converting
	 *  resamplers add straight from their interpolated values. */
	virtual int mixFrames(CVoiceMixStage& stage, int frameCount, float speed);

	/** How far one output frame read at speed moves through the content, in frames at the
	 *  output rate, as the conversion really steps (the unit of the play position). This
	 *  version: speed itself. Converting resamplers give the step they actually take. */
	virtual double getPlayedFramesPerFrame(float speed) const { return speed; }

	/** At the end of the data of a looped sound: goes on from the first source frame as though
	 *  the data began again right after its end. Returns the source frames of one pass of the
	 *  data (how far the content position goes back), 0 when that is not known, -1 when the
	 *  data cannot start again. This version seeks to frame 0; converting resamplers carry
	 *  their fraction and interpolation history across, so that the loop has no seam. Mixing
	 *  thread, allocates nothing. */
	virtual int wrapToStart() { return setPosition(0) ? 0 : -1; }

	/** Whether the next frameCount frames read at speed come from source frames this
	 *  resampler already holds in memory, with the frames around them the conversion reads:
	 *  producing them reads no stream, decodes nothing and does not reach the end of what is
	 *  held (no refill, no wrap, no end of the data). This version: never (it reads its
	 *  stream). */
	virtual bool holdsNextFrames(int frameCount, float speed) const
	{
		(void)frameCount;
		(void)speed;
		return false;
	}

	/** A converting resampler over stream (grabbed), or a pass-through without stream when it
	 *  is null. One reference for the caller. */
	static CTolvanicSoftwareResampler* createResampler(int outputRate, IAudioStream* stream);

	/** A converting resampler over decoded samples (grabbed): 16-bit samples are resampled
	 *  where they lie, shared by every sound that plays them; other layouts are read through
	 *  a buffered-sample stream. Null when samples is null. One reference for the caller. */
	static CTolvanicSoftwareResampler* createResamplerForSamples(int outputRate,
	                                                             CTolvanicBufferedSamples* samples);

	const SAudioStreamFormat& getOutputFormat() const { return outputFormat; }
	const SAudioStreamFormat& getStreamFormat() const { return streamFormat; }
	int getOutputRate() const { return outputRate; }

protected:
	SAudioStreamFormat outputFormat;
	SAudioStreamFormat streamFormat;
	int outputRate;
};

} // namespace tolvanic

#endif
