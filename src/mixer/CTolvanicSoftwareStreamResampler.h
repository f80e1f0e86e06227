// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_H_INCLUDED

#include "mixer/CTolvanicSoftwareStreamResamplerBase.h"
#include "mixer/voice/CVoice.h"

#include <dumb.h>

namespace tolvanic
{

class CTolvanicBufferedSamples;

/** Converts a stream, or decoded 16-bit samples read where they lie, to interleaved 16-bit
 *  stereo at the output rate with a cubic resampler that gives exactly DUMB's results: the
 *  resampler's face to the sound, over the stages of one voice (mixer/voice/), which do the
 *  work. Mono is played on both channels; a stream of more than two channels plays its first
 *  two channels. Used under the engine lock; reading allocates nothing. */
class CTolvanicSoftwareStreamResampler : public CTolvanicSoftwareStreamResamplerBase
{
public:
	/** Source frames held per buffer, and output frames converted per step. */
	static constexpr int BUFFER_FRAMES = CVoiceSourceCursor::BUFFER_FRAMES;
	/** Bytes of the buffer a stream reads into. */
	static constexpr int READ_BUFFER_BYTES = CVoiceSourceCursor::READ_BUFFER_BYTES;

	/** Grabs stream and reads its first buffer. */
	CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream);

	/** Over 16-bit frames in memory that stay valid and unchanged while stream (grabbed,
	 *  which keeps them alive and whose format they have) lives: data points at the first
	 *  sample. The frames are read where they lie, and seeks move in them. */
	CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream, const short* data);

	/** Over decoded 16-bit samples (grabbed), read where they lie; no stream is involved. */
	CTolvanicSoftwareStreamResampler(int outputRate, CTolvanicBufferedSamples* samples);

	virtual int readFrames(void* target, int frameCount, float speed);
	virtual int skipFrames(int frameCount, float speed);
	virtual int mixFrames(CVoiceMixStage& stage, int frameCount, float speed);
	virtual bool setPosition(int frame);
	virtual double getPlayedFramesPerFrame(float speed) const;
	virtual int wrapToStart();
	virtual bool holdsNextFrames(int frameCount, float speed) const;

	/** Reads the next source buffer from the stream into the cursor's arrays. */
	void readResampleBuffers();

	/** Starts both channels of the resampler from the start of what is held, with a cleared
	 *  history. */
	void initResampling();

	/** Moves a resampler on into a refilled buffer, keeping its fraction and history.
	 *  (The misspelt name is the interface's own.) */
	void restartDumpResamlper(DUMB_RESAMPLER& resampler);

	/** Whether the samples are resampled where they lie rather than through buffers. */
	bool readsSamplesInPlace() const { return voice.getCursor().isInPlace(); }

	/** Whether reads at a step of exactly 1.0 copy the source frames instead of running the
	 *  interpolator (on by default; the output is identical either way). */
	void setUnitStepShortcut(bool enabled) { voice.getResampler().setUnitStepShortcut(enabled); }

	/** Output frames the shortcut has copied so far (for diagnostics and tests). */
	long long getUnitStepFrames() const { return voice.getResampler().getUnitStepFrames(); }

	/** The voice this resampler presents. */
	CVoice& getVoice() { return voice; }

private:
	CVoice voice;
};

} // namespace tolvanic

#endif
