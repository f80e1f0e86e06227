// SPDX-License-Identifier: Zlib
#include "mixer/voice/CVoiceResampler.h"

#include "mixer/kernels/ResampleKernel.h"
#include "mixer/voice/CVoiceSourceCursor.h"

#include <cstring>

namespace tolvanic
{

namespace
{

// Puts a resampler at a whole frame pos (at least 3 frames into its source, whose samples of
// type T lie stride apart) with the three frames before it as its history, as a run at a
// step of 1 that arrives there leaves it.
template <class T>
inline void moveTo(DUMB_RESAMPLER& r, long pos, long stride) noexcept
{
	const T* s = static_cast<const T*>(r.src) + (pos - 3) * stride;
	const int a = s[0], b = s[stride], c = s[2 * stride];
	r.x.x24[0] = a;
	r.x.x24[1] = b;
	r.x.x24[2] = c;
	r.pos = pos;
	r.overshot = 0;
}

// wrapAround for one channel over length frames of T stride apart from data.
template <class T>
void wrapChannel(DUMB_RESAMPLER& r, const T* data, long stride, long length, bool moved,
                 long startedAt) noexcept
{
	// Frame i of the source laid end to end, pass after pass.
	const auto at = [&](long i) { return (int)data[(i % length) * stride]; };
	if (!moved)
	{
		// Fewer frames from the start to the end than the two a fresh start steps through
		// into its history: the state those two steps reach over the repeated source.
		r.x.x24[0] = r.x.x24[1] = at(startedAt);
		r.x.x24[2] = at(startedAt + 1);
		r.pos = (startedAt + 2) % length;
		r.subpos = 0;
	}
	else
	{
		// The channel stopped overshoot frames past the end; the frames it passed there (the
		// newest of its history, held as 0 so far) are those of the next pass.
		const long overshoot = r.pos - r.end;
		for (int k = 1; k <= 3; ++k)
			if (overshoot >= k)
				r.x.x24[3 - k] = at(overshoot - k);
		r.pos = overshoot % length;
	}
	r.start = 0;
	r.end = length;
	r.dir = 1;
	r.overshot = 0;
}

} // namespace

CVoiceResampler::CVoiceResampler()
    : sourceRate(0), outputRate(0), stepSpeed(1.0f), speedStep(0.0f), unitStepShortcut(true),
      unitStepFrames(0), moved(false), historyPending(false)
{
	std::memset(&left, 0, sizeof(left));
	std::memset(&right, 0, sizeof(right));
}

void CVoiceResampler::setRates(int source, int output)
{
	sourceRate = source;
	outputRate = output;
	stepSpeed = 1.0f;
	speedStep = (float)sourceRate / (float)outputRate;
	playedSpeed = -1.0f; // worked out afresh for the new rates
}

void CVoiceResampler::start(const CVoiceSourceCursor& cursor)
{
	moved = false;
	historyPending = false; // a start clears the history
	if (cursor.isInPlace())
	{
		// The whole sound is one buffer; the channels start at the cursor's start frame. The
		// kernel reads their sources as 16-bit samples a frame apart.
		const long at = cursor.getStartFrame();
		const short* samples = cursor.getSamples16();
		dumb_reset_resampler(&left, reinterpret_cast<sample_t*>(const_cast<short*>(samples)), 1, at, at,
		                     cursor.getFramesHeld());
		if (cursor.getChannels() == 2)
			dumb_reset_resampler(&right, reinterpret_cast<sample_t*>(const_cast<short*>(samples + 1)), 1, at,
			                     at, cursor.getFramesHeld());
		return;
	}
	dumb_reset_resampler(&left, cursor.getLeft(), 1, 0, 0, cursor.getFramesHeld());
	if (cursor.getChannels() == 2)
		dumb_reset_resampler(&right, cursor.getRight(), 1, 0, 0, cursor.getFramesHeld());
}

void CVoiceResampler::continueInto(DUMB_RESAMPLER& channel, int framesHeld)
{
	// The new buffer continues the old one: position, fraction and history go on exactly as
	// one run over both buffers would, so neither the phase nor the length of the sound moves
	// at a refill. The resampler may have stopped whole frames past the old end; it goes on
	// that far into the new buffer, and DUMB, which has noted how far it overshot, fetches
	// the history frames that lie there from the new buffer at its next call.
	const long overshoot = channel.pos - channel.end;
	channel.pos = overshoot > 0 ? overshoot : 0;
	channel.start = 0;
	channel.end = framesHeld;
	channel.dir = 1;
}

void CVoiceResampler::continueInto(int framesHeld)
{
	continueInto(left, framesHeld);
	continueInto(right, framesHeld);
}

void CVoiceResampler::wrapAround(const CVoiceSourceCursor& cursor, int length, int startedAt)
{
	if (length <= 0)
		return;
	settleHistory(cursor);
	const bool two = cursor.getChannels() == 2;
	if (cursor.isInPlace())
	{
		const short* samples = cursor.getSamples16();
		wrapChannel<short>(left, samples, cursor.getStride(), length, moved, startedAt);
		if (two)
			wrapChannel<short>(right, samples + 1, cursor.getStride(), length, moved, startedAt);
	}
	else
	{
		wrapChannel<sample_t>(left, cursor.getLeft(), 1, length, moved, startedAt);
		if (two)
			wrapChannel<sample_t>(right, cursor.getRight(), 1, length, moved, startedAt);
	}
	moved = true;
}

double CVoiceResampler::workOutPlayedFramesPerFrame(float speed) const
{
	// The resampler moves on by its step rounded to 1/65536 of a source frame; the position
	// follows that, so that it stays where the sound is heard.
	const int fixedStep = resampleStep(stepFor(speed));
	if (fixedStep <= 0 || sourceRate <= 0)
		return 0.0;
	return (double)fixedStep / 65536.0 * (double)outputRate / (double)sourceRate;
}

void CVoiceResampler::settleHistory(const CVoiceSourceCursor& cursor)
{
	if (!historyPending)
		return;
	historyPending = false;
	moveTo<short>(left, left.pos, cursor.getStride());
	if (cursor.getChannels() == 2)
		moveTo<short>(right, right.pos, cursor.getStride());
}

long CVoiceResampler::resample(const CVoiceSourceCursor& cursor, sample_t* l, sample_t* r, long count,
                               float volume, float step)
{
	settleHistory(cursor);
	const SResampleKernels& kernels = getResampleKernels();
	const bool two = cursor.getChannels() == 2;
	long produced;
	if (cursor.isInPlace())
		produced =
		    two ? kernels.resample16StereoStore(&left, &right, cursor.getStride(), l, r, count, volume, step)
		        : kernels.resample16Store(&left, cursor.getStride(), l, count, volume, step);
	else
		produced = two ? kernels.resampleStereoStore(&left, &right, l, r, count, volume, step)
		               : kernels.resampleStore(&left, l, count, volume, step);
	if (produced > 0)
		moved = true;
	return produced;
}

void CVoiceResampler::moveOnInBuffers(const CVoiceSourceCursor& cursor, long pos)
{
	moveTo<sample_t>(left, pos, 1);
	if (cursor.getChannels() == 2)
		moveTo<sample_t>(right, pos, 1);
}

} // namespace tolvanic
