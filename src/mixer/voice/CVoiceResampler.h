// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VOICE_RESAMPLER_H_INCLUDED
#define TOLVANIC_C_VOICE_RESAMPLER_H_INCLUDED

#include "mixer/voice/CVoiceSourceCursor.h"

#include <dumb.h>

namespace tolvanic
{

/** The second stage of a voice: the state of its cubic resampler over the frames the source
 *  cursor holds (position, fraction, history per channel, and the step of the last speed),
 *  and the calls that move it on. It gives exactly DUMB's results: the interpolation runs
 *  in the resampling kernels, and the shortcuts at a step of 1 leave the state as DUMB's
 *  own run would. Both channels always stand at the same place. Mixing thread, engine lock
 *  held; allocates nothing. */
class CVoiceResampler
{
public:
	/** DUMB holds the step as a 16.16 fixed-point int: steps from here on would overflow it. */
	static constexpr float MAX_STEP = 32767.0f;
	/** DUMB also divides by that fixed-point step, which rounds a step below half a unit to 0:
	 *  a stream of a few frames per second played slowly would stop the process. Such a
	 *  stream plays at the smallest step DUMB can hold. */
	static constexpr float MIN_STEP = 1.0f / 65536.0f;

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

	/** Whether the channels have produced or passed a frame since the last start; before
	 *  that they are still stepping into their history. */
	bool hasMovedSinceStart() const { return moved; }

	/** Whether the channels ran into the end of what the cursor holds. */
	bool isAtEnd() const { return left.pos >= left.end; }

	/** At the end of a source the cursor holds whole (length frames from its first, in
	 *  memory or in the refill arrays): goes round in it as one run over the source laid end
	 *  to end would, with the position past the end coming back in at the start, the frames
	 *  passed there taken into the history and the fraction kept. Channels that have not yet
	 *  moved since they started at frame startedAt take the state their first steps over the
	 *  repeated source give. */
	void wrapAround(const CVoiceSourceCursor& cursor, int length, int startedAt);

	/** Source frames per output frame at speed, within the limits DUMB can hold; 0 when no
	 *  read can be made at that speed (a stream without a rate, a NaN speed). */
	float stepFor(float speed) const
	{
		// The step of the last speed is kept: most reads come at the speed of the read before.
		if (!(speed == stepSpeed))
		{
			stepSpeed = speed;
			speedStep = (float)sourceRate * speed / (float)outputRate;
		}
		const float step = speedStep;
		// A zero, negative, infinite or NaN step would make DUMB run backwards out of its
		// buffer or never advance: such a read produces nothing.
		if (!(step > 0.0f) || !(step < MAX_STEP))
			return 0.0f;
		return step < MIN_STEP ? MIN_STEP : step;
	}

	/** One resampling call over count output frames at step into left and right (right is
	 *  not touched for mono), written there at volume (the frames produced; nothing needs
	 *  clearing first); with null destinations and volume 0 the state only moves on. Returns
	 *  the frames produced (0 at the end of what is held). */
	long resample(const CVoiceSourceCursor& cursor, sample_t* left, sample_t* right, long count, float volume,
	              float step);

	/** At a step of exactly 1 and no fraction the cubic resampler hands back the source frames
	 *  themselves, two frames behind its position. How many of up to count frames may be
	 *  copied so (the frames at source frame getPosition() - 2 on); 0 when the state does not
	 *  allow it (not primed, a fraction, a pickup pending, fewer than 3 frames left). */
	long copyableFrames(int channels, long count) const
	{
		// Primed: at least two frames read since the resampler started.
		return getFramesSinceStart() < 2 ? 0 : skippableFrames(channels, count);
	}

	/** The same for moving on without output: also before the resampler is primed. */
	long skippableFrames(int channels, long count) const
	{
		// Up to the end of the buffer, which the interpolator reaches and stops at by itself.
		// A resampler that stands less than three frames from the end is left to the
		// interpolator.
		if (!standsOnWholeFrame(channels))
			return 0;
		const long n = left.end - left.pos < count ? left.end - left.pos : count;
		return n < 3 ? 0 : n;
	}

	/** Moves both channels on by n (at least 3) whole frames as a run at a step of 1 would:
	 *  n frames further, with the last three source frames passed as history. Over frames in
	 *  memory the history is only read from them when a call next needs it (the interpolator,
	 *  a wrap): a voice that is skipped or copied block after block reads no frames for it. */
	void moveOn(const CVoiceSourceCursor& cursor, long n)
	{
		// Inline: every matched-rate voice, heard or silent, moves on so at every block.
		moved = true;
		const long pos = left.pos + n;
		if (!cursor.isInPlace())
		{
			moveOnInBuffers(cursor, pos);
			return;
		}
		// Frames in memory stay where they are while the voice lives: the history is read
		// from them when it is next needed, which a silent voice or a copy at a step of 1
		// never does, block after block.
		left.pos = pos;
		left.overshot = 0;
		if (cursor.getChannels() == 2)
		{
			right.pos = pos;
			right.overshot = 0;
		}
		historyPending = true;
	}

	/** How far one output frame read at speed moves through the content, in frames at the
	 *  output rate: the step the resampler really takes (its 16.16 value), not the speed
	 *  asked for; 0 when a read at speed produces nothing. */
	double getPlayedFramesPerFrame(float speed) const
	{
		// Worked out again only when the speed changes: most reads come at the speed of the
		// read before.
		if (!(speed == playedSpeed))
		{
			playedSpeed = speed;
			playedPerFrame = workOutPlayedFramesPerFrame(speed);
		}
		return playedPerFrame;
	}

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

	// The channels' DUMB state. After a moveOn over frames in memory their history is read
	// only at the next resample or wrapAround, which the calls here make first.
	DUMB_RESAMPLER left;  // the first channel
	DUMB_RESAMPLER right; // the second channel, used for two

private:
	double workOutPlayedFramesPerFrame(float speed) const;

	// moveOn over a stream's refill arrays, to pos, history and all (a refill replaces them).
	void moveOnInBuffers(const CVoiceSourceCursor& cursor, long pos);

	// Puts the history a moveOn over frames in memory left for later in place.
	void settleHistory(const CVoiceSourceCursor& cursor);

	// Whether both channels stand on a whole source frame, going forward, primed, with no
	// pickup and in step.
	bool standsOnWholeFrame(int channels) const
	{
		// Forward, no fraction, history filled and not waiting for frames past a refill, no
		// pickup; and for two channels both in the same place.
		const DUMB_RESAMPLER& l = left;
		if (l.subpos != 0 || l.dir != 1 || l.overshot != 0 || l.pickup)
			return false;
		if (channels != 2)
			return true;
		const DUMB_RESAMPLER& r = right;
		return r.pos == l.pos && r.subpos == 0 && r.start == l.start && r.end == l.end && r.dir == 1 &&
		       r.overshot == 0 && !r.pickup;
	}

	int sourceRate;
	int outputRate;
	mutable float stepSpeed;       // the speed speedStep was worked out for
	mutable float speedStep;       // source frames per output frame at stepSpeed, before any limits
	mutable float playedSpeed;     // the speed playedPerFrame was worked out for
	mutable double playedPerFrame; // getPlayedFramesPerFrame at playedSpeed
	bool unitStepShortcut;
	long long unitStepFrames;
	bool moved;          // produced or passed a frame since the last start
	bool historyPending; // the channels' history is that of the three frames before pos, not yet read
};

} // namespace tolvanic

#endif
