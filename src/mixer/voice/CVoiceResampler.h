// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VOICE_RESAMPLER_H_INCLUDED
#define TOLVANIC_C_VOICE_RESAMPLER_H_INCLUDED

#include <dumb.h>

namespace tolvanic
{

class CVoiceSourceCursor;

/** The second stage of a voice: the state of its cubic resampler over the frames the source
 *  cursor holds (position, fraction, history per channel, and the step of the last speed),
 *  and the calls that move it on. It gives exactly DUMB's results: the interpolation runs
 *  in the resampling kernels, and the shortcuts at a step of 1 leave the state as DUMB's
 *  own run would. Both channels always stand at the same place. Mixing thread, engine lock
 *  held; allocates nothing. */
class CVoiceResampler
{
public:
	CVoiceResampler();

	/** For a source at sourceRate played into outputRate (before the first start). */
	void setRates(int sourceRate, int outputRate);

	/** Starts both channels on what the cursor holds, from its start frame, with a cleared
	 *  history (after opening and after a seek). */
	void start(const CVoiceSourceCursor& cursor);

	/** Moves a channel on into a refilled buffer of framesHeld frames, keeping its fraction
	 *  and history, as one run over both buffers would. */
	static void continueInto(DUMB_RESAMPLER& channel, int framesHeld);

	/** Both channels into a refilled buffer (continueInto on each). */
	void continueInto(int framesHeld);

	/** Source frames per output frame at speed, within the limits DUMB can hold; 0 when no
	 *  read can be made at that speed (a stream without a rate, a NaN speed). */
	float stepFor(float speed) const;

	/** One resampling call over count output frames at step into left and right (right is
	 *  not touched for mono), added into them at volume; with null destinations and volume 0
	 *  the state only moves on. Returns the frames produced (0 at the end of what is held). */
	long resample(const CVoiceSourceCursor& cursor, sample_t* left, sample_t* right, long count, float volume,
	              float step);

	/** At a step of exactly 1 and no fraction the cubic resampler hands back the source frames
	 *  themselves, two frames behind its position. How many of up to count frames may be
	 *  copied so (the frames at source frame getPosition() - 2 on); 0 when the state does not
	 *  allow it (not primed, a fraction, a pickup pending, fewer than 3 frames left). */
	long copyableFrames(int channels, long count) const;

	/** The same for moving on without output: also before the resampler is primed. */
	long skippableFrames(int channels, long count) const;

	/** Moves both channels on by n (at least 3) whole frames as a run at a step of 1 would:
	 *  n frames further, with the last three source frames passed as history. */
	void moveOn(const CVoiceSourceCursor& cursor, long n);

	/** How far one output frame read at speed moves through the content, in frames at the
	 *  output rate: the step the resampler really takes (its 16.16 value), not the speed
	 *  asked for; 0 when a read at speed produces nothing. */
	double getPlayedFramesPerFrame(float speed) const;

	/** Source frame of the left channel's position in what the cursor holds. */
	long getPosition() const { return left.pos; }

	/** Frames read since the last start (the resampler needs two before it is primed). */
	long getFramesSinceStart() const { return left.pos - left.start; }

	/** Whether reads at a step of exactly 1.0 copy the source frames instead of running the
	 *  interpolator (on by default; the output is identical either way). */
	void setUnitStepShortcut(bool enabled) { unitStepShortcut = enabled; }
	bool getUnitStepShortcut() const { return unitStepShortcut; }

	/** Output frames copied at a step of 1 so far (counted by the caller through
	 *  countUnitStepFrames, for diagnostics and tests). */
	long long getUnitStepFrames() const { return unitStepFrames; }
	void countUnitStepFrames(long n) { unitStepFrames += n; }

	DUMB_RESAMPLER left;  // the first channel
	DUMB_RESAMPLER right; // the second channel, used for two

private:
	// Whether both channels stand on a whole source frame, going forward, primed, with no
	// pickup and in step.
	bool standsOnWholeFrame(int channels) const;

	int sourceRate;
	int outputRate;
	mutable float stepSpeed; // the speed speedStep was worked out for
	mutable float speedStep; // source frames per output frame at stepSpeed, before any limits
	bool unitStepShortcut;
	long long unitStepFrames;
};

} // namespace tolvanic

#endif
