// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_H_INCLUDED

#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"

#include <dumb.h>

namespace tolvanic
{

/** Converts a stream to interleaved 16-bit stereo at the output rate with DUMB's cubic
 *  resampler. Source frames are held 2048 at a time as 32-bit values on the 16-bit scale and
 *  refilled from the stream as they run out; position, fraction and interpolation history
 *  run on across refills, so the output is that of one run over the whole stream. Mono is played on both
 * channels; a stream of more than two channels plays its first two channels. Used under the engine lock;
 * reading allocates nothing. */
class CTolvanicSoftwareStreamResampler : public CTolvanicSoftwareStreamResamplerBase
{
public:
	/** Source frames held per buffer, and output frames converted per step. */
	static constexpr int BUFFER_FRAMES = 2048;
	/** Bytes of the buffer a stream reads into. */
	static constexpr int READ_BUFFER_BYTES = 8192;

	/** Grabs stream and reads its first buffer. */
	CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream);

	virtual int readFrames(void* target, int frameCount, float speed);
	virtual int skipFrames(int frameCount, float speed);
	virtual bool setPosition(int frame);

	/** Reads the next source buffer from the stream into leftSamples and rightSamples. */
	void readResampleBuffers();

	/** Starts both resamplers from the start of the buffer with a cleared history. */
	void initResampling();

	/** Moves a resampler on into a refilled buffer, keeping its fraction and history. */
	void restartDumpResamlper(DUMB_RESAMPLER& resampler);

	/** Source frames currently held. */
	int getFramesInBuffer() const { return framesInBuffer; }

	/** Whether reads at a step of exactly 1.0 copy the source frames instead of running the
	 *  interpolator (on by default; the output is identical either way). */
	void setUnitStepShortcut(bool enabled) { unitStepShortcut = enabled; }

	/** Output frames the shortcut has copied so far (for diagnostics and tests). */
	long long getUnitStepFrames() const { return unitStepFrames; }

protected:
	sample_t leftSamples[BUFFER_FRAMES];
	sample_t rightSamples[BUFFER_FRAMES];
	int framesInBuffer;
	DUMB_RESAMPLER leftResampler;
	DUMB_RESAMPLER rightResampler;

private:
	// readFrames into out, or skipFrames when out is null.
	int convert(short* out, int frameCount, float speed);

	// The first buffer after construction or a seek, holding at least the two frames the
	// resampler starts on when the stream has them.
	void readFirstBuffer();

	// Reads one stream buffer into the sample arrays from frame offset on; returns the frames
	// read.
	int readIntoBuffers(int offset);

	// At a step of exactly 1.0 and no fractional position, the cubic resampler hands back the
	// source frames themselves, two frames behind its read position. Copies up to count such
	// frames to out and moves both resamplers on as their own run would; 0 when the state
	// does not allow it (then the interpolator runs).
	int copyAtUnitStep(short* out, int count);

	bool unitStepShortcut;
	long long unitStepFrames;
	// Channels the stream delivers and that are converted: 1 (mono) or 2 (stereo, also for
	// streams of more channels, of which the first two are kept); 0 for a stream whose
	// channel count is not positive, which delivers nothing.
	int convertedChannels;
};

} // namespace tolvanic

#endif
