// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_H_INCLUDED

#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"

#include <dumb.h>

namespace tolvanic
{

/** Converts a stream to interleaved 16-bit stereo at the output rate with a cubic resampler
 *  that gives exactly DUMB's results. Source frames are held 2048 at a time as 32-bit values
 *  on the 16-bit scale and refilled from the stream as they run out; position, fraction and
 *  interpolation history run on across refills, so the output is that of one run over the
 *  whole stream. Decoded 16-bit samples are instead resampled where they lie, with no
 *  buffers of the resampler's own. Mono is played on both channels; a stream of more than
 *  two channels plays its first two channels. Used under the engine lock; reading allocates
 *  nothing. */
class CTolvanicSoftwareStreamResampler : public CTolvanicSoftwareStreamResamplerBase
{
public:
	/** Source frames held per buffer, and output frames converted per step. */
	static constexpr int BUFFER_FRAMES = 2048;
	/** Bytes of the buffer a stream reads into. */
	static constexpr int READ_BUFFER_BYTES = 8192;

	/** Grabs stream and reads its first buffer. */
	CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream);

	/** Over 16-bit frames in memory that stay valid and unchanged while the resampler lives
	 *  (the decoded samples that stream, grabbed, holds a reference to): data points at the
	 *  first sample, the format is the stream's, and the stream is only asked to seek. */
	CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream, const short* data);

	virtual ~CTolvanicSoftwareStreamResampler();

	virtual int readFrames(void* target, int frameCount, float speed);
	virtual int skipFrames(int frameCount, float speed);
	virtual int mixFrames(int* accumulator, int frameCount, float speed, const float* gains);
	virtual bool setPosition(int frame);
	virtual double getPlayedFramesPerFrame(float speed) const;

	/** Reads the next source buffer from the stream into leftSamples and rightSamples. */
	void readResampleBuffers();

	/** Starts both resamplers from the start of the buffer with a cleared history. */
	void initResampling();

	/** Moves a resampler on into a refilled buffer, keeping its fraction and history.
	 *  (The misspelt name is the interface's own.) */
	void restartDumpResamlper(DUMB_RESAMPLER& resampler);

	/** Whether the samples are resampled where they lie rather than through buffers. */
	bool readsSamplesInPlace() const { return inPlace != nullptr; }

	/** Whether reads at a step of exactly 1.0 copy the source frames instead of running the
	 *  interpolator (on by default; the output is identical either way). */
	void setUnitStepShortcut(bool enabled) { unitStepShortcut = enabled; }

	/** Output frames the shortcut has copied so far (for diagnostics and tests). */
	long long getUnitStepFrames() const { return unitStepFrames; }

protected:
	sample_t* leftSamples;  // owned, BUFFER_FRAMES values; null when reading in place
	sample_t* rightSamples; // owned with leftSamples, for two channels; else null
	int framesInBuffer;
	DUMB_RESAMPLER leftResampler;
	DUMB_RESAMPLER rightResampler;

private:
	// What both constructors share, given the samples in memory or null.
	void setUp(const short* data);

	// readFrames into out, mixFrames into accumulator (with gains), or skipFrames when both
	// are null.
	int convert(short* out, int* accumulator, const float* gains, int frameCount, float speed);

	// The step a read at speed resamples with (source frames per output frame, in single
	// precision, limited to what DUMB can hold); 0 when such a read produces nothing.
	float stepFor(float speed) const;

	// One resampling call on the channels in use, into left and right (null: position only).
	long resample(sample_t* left, sample_t* right, long count, float volume, float step);

	// The first buffer after construction or a seek, holding at least the two frames the
	// resampler starts on when the stream has them.
	void readFirstBuffer();

	// Reads one stream buffer into the sample arrays from frame offset on; returns the frames
	// read.
	int readIntoBuffers(int offset);

	// At a step of exactly 1.0 and no fractional position, the cubic resampler hands back the
	// source frames themselves, two frames behind its read position. Copies up to count such
	// frames to out (or adds them to accumulator) and moves both resamplers on as their own run would; 0 when
	// the state does not allow it (then the interpolator runs).
	int copyAtUnitStep(short* out, int* accumulator, const float* gains, int count);

	// Whether both resamplers stand on a whole source frame, going forward, primed, with no
	// pickup and in step: where the unit-step shortcuts may move them by hand.
	bool standsOnWholeFrame() const;

	// Moves the resamplers on by n (at least 3) whole frames, as a run at a step of 1 would.
	void moveOnAtUnitStep(long n);

	// For a silent read at a step of exactly 1.0: moves up to count frames on without the
	// interpolator; 0 when the state does not allow it (then the interpolator runs).
	int skipAtUnitStep(int count);

	const short* inPlace; // not owned: the samples in memory, or null for buffered reading
	int inPlaceStride;    // samples from one frame to the next in inPlace
	int inPlaceStart;     // the frame the resamplers last started from in inPlace
	bool unitStepShortcut;
	long long unitStepFrames;
	mutable float stepSpeed; // the speed speedStep was worked out for
	mutable float speedStep; // source frames per output frame at stepSpeed, before any limits
	// Channels the stream delivers and that are converted: 1 (mono) or 2 (stereo, also for
	// streams of more channels, of which the first two are kept); 0 for a stream whose
	// channel count is not positive, which delivers nothing.
	int convertedChannels;
};

} // namespace tolvanic

#endif
