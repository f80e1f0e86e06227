// SPDX-License-Identifier: Zlib
#include "mixer/voice/CVoice.h"

#include "mixer/kernels/SampleKernels.h"
#include "mixer/voice/CVoiceMixStage.h"
#include "platform/Prefetch.h"

#include <cstdint>

namespace tolvanic
{

namespace
{

// The three outputs. Each takes the frames the interpolator made (32-bit values, saturated
// to 16 bits on the way) and source frames copied at a step of 1 (16-bit samples stride
// apart); RENDERS says whether frames are wanted at all.

struct SFrameWriter
{
	static constexpr bool RENDERS = true;
	short* out;

	void interpolated(const sample_t* left, const sample_t* right, int n) noexcept
	{
		getSampleKernels().interleaveSaturated(out, left, right, n);
		out += 2 * n;
	}
	void samples16(const short* from, int stride, bool twoChannels, int n) noexcept
	{
		getSampleKernels().interleave16(out, from, stride, twoChannels, n);
		out += 2 * n;
	}
};

struct SMixer
{
	static constexpr bool RENDERS = true;
	CVoiceMixStage& stage;

	void interpolated(const sample_t* left, const sample_t* right, int n) noexcept
	{
		stage.addInterpolated(left, right, n);
	}
	void samples16(const short* from, int stride, bool twoChannels, int n) noexcept
	{
		stage.addSamples16(from, stride, twoChannels, n);
	}
};

struct SDiscard
{
	static constexpr bool RENDERS = false;
	void interpolated(const sample_t*, const sample_t*, int) noexcept {}
	void samples16(const short*, int, bool, int) noexcept {}
};

} // namespace

void CVoice::openStream(IAudioStream* stream, int outputRate)
{
	cursor.openStream(stream);
	resampler.setRates(cursor.getFormat().sampleRate, outputRate);
	resampler.start(cursor);
}

void CVoice::openSamples(const short* data, const SAudioStreamFormat& format, IRefCounted* keeper,
                         int outputRate)
{
	cursor.openSamples(data, format, keeper);
	resampler.setRates(cursor.getFormat().sampleRate, outputRate);
	resampler.start(cursor);
}

int CVoice::read(short* out, int frameCount, float speed)
{
	SFrameWriter writer{out};
	return run(writer, frameCount, speed);
}

int CVoice::mix(CVoiceMixStage& stage, int frameCount, float speed)
{
	SMixer mixer{stage};
	const int produced = run(mixer, frameCount, speed);
	// A voice that has gone silent (a fade-out that ended) is not mixed again.
	if (!stage.isSilent())
		prefetchNextMix(frameCount, speed, stage.getChunk());
	return produced;
}

void CVoice::prefetchNextMix(int frameCount, float speed, SMixChunk* chunk)
{
	// Voices over distinct sources read a few short runs of frames each, one voice after
	// another: too short for the processor's own prefetcher, so that the mix would wait for
	// memory at every voice. Fetched a whole mix ahead, the frames are in the caches when that
	// mix comes (a mix of 64 voices reads 32 to 64 KB of them, well within the second level).
	// Two channels copied at a step of 1 fetch the mix after the next one: measured, while
	// other work shared the caches their frames came from memory, and one mix ahead still
	// left the mix waiting for them; one channel (half the frames) and converted voices (whose
	// interpolation takes far longer than the frames' reads) are in time one mix ahead, and
	// read slower fetched two. A stream's refill arrays are the voice's own and read over and
	// over.
	if (!cursor.isInPlace())
		return;
	if (frameCount != fetchFrameCount || !(speed == fetchSpeed))
	{
		// The copy at a step of 1 reads from two frames behind the position, the
		// interpolator from the position on (its history is held apart); a few frames past
		// the last cover the taps ahead, two lines more a start inside a line and the
		// rounding. A long jump (a high step) is worth no more lines than a refill holds.
		fetchFrameCount = frameCount;
		fetchSpeed = speed;
		const float step = resampler.stepFor(speed);
		float frames = (float)frameCount * step;
		if (!(frames < (float)CVoiceSourceCursor::BUFFER_FRAMES))
			frames = (float)CVoiceSourceCursor::BUFFER_FRAMES;
		const int frameBytes = cursor.getStride() * (int)sizeof(short);
		fetchLines = (int)((frames + 4.0f) * (float)frameBytes / (float)tv_internal::CACHE_LINE_BYTES) + 2;
		fetchAhead = cursor.getStride() >= 2 && step == 1.0f ? (int)frames * frameBytes : 0;
	}
	const long position = resampler.getPosition();
	const short* from = cursor.getSamples16() + (position >= 2 ? position - 2 : 0) * cursor.getStride();
	// Voices over one source at one place need the lines once.
	if (chunk)
	{
		if (chunk->prefetched == from)
			return;
		chunk->prefetched = from;
	}
	// The lines may lie past the frames: their addresses are only handed to the processor.
	const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(from) + (std::uintptr_t)fetchAhead;
	tv_internal::prefetchLinesForLater(tv_internal::lineOf(reinterpret_cast<const void*>(first)), fetchLines);
}

int CVoice::skipThroughLoop(int frameCount, float speed)
{
	SDiscard discard;
	return run(discard, frameCount, speed);
}

bool CVoice::seek(int frame)
{
	if (!cursor.seek(frame))
		return false;
	resampler.start(cursor);
	return true;
}

int CVoice::wrapToStart()
{
	if (!cursor.isReadable() || !cursor.getChannels())
		return -1;
	// Only channels that ran into the end go round; a read that produced nothing for another
	// reason (a step that cannot be taken) leaves them where they are.
	const bool moved = resampler.hasMovedSinceStart();
	if (moved && !resampler.isAtEnd())
		return -1;
	const int passFrames = cursor.getPassFrames();
	if (cursor.holdsWholeSource())
	{
		const int startedAt = cursor.getStartFrame();
		resampler.wrapAround(cursor, cursor.holdWholeSource(), startedAt);
		return passFrames;
	}
	// A channel that has not moved yet has frames from its start still to step through: the
	// source from its first frame goes after them, and it starts afresh over both.
	if (!cursor.rewind(!moved))
		return -1;
	if (!moved)
		resampler.start(cursor);
	else if (cursor.getFramesHeld() > 0)
		resampler.continueInto(cursor.getFramesHeld());
	return passFrames;
}

bool CVoice::holdsNextFrames(int frameCount, float speed) const
{
	if (!cursor.isReadable() || cursor.getChannels() <= 0 || frameCount < 0)
		return false;
	const float step = resampler.stepFor(speed);
	if (step == 0.0f)
		return false;
	// The kernels step by the 16.16 value of step, rounded; one unit more covers the rounding.
	// Every frame produced lies before the end: the last one stands at the position plus
	// the fraction plus frameCount - 1 steps. Five frames more cover the two a fresh start
	// steps over, a pickup's history and a unit-step copy's lag, with room to spare.
	const long long dt = (long long)((double)step * 65536.0) + 1;
	const long framesHeld = cursor.getFramesHeld();
	const int channels = cursor.getChannels();
	for (int c = 0; c < channels; ++c)
	{
		const DUMB_RESAMPLER& r = c == 0 ? resampler.left : resampler.right;
		if (r.dir != 1 || r.pickup || r.end != framesHeld || r.pos < 0 || r.pos > framesHeld)
			return false;
		const long long reach = ((long long)(r.pos + 5) << 16) + r.subpos + (long long)frameCount * dt;
		if (reach > (long long)framesHeld << 16)
			return false;
	}
	return true;
}

template <class Sink>
int CVoice::run(Sink& sink, int frameCount, float speed)
{
	if (!cursor.isReadable())
		return 0;
	const float step = resampler.stepFor(speed);
	if (step == 0.0f)
		return 0;

	const int channels = cursor.getChannels();
	const bool two = channels == 2;
	const bool unitStep = step == 1.0f && resampler.getUnitStepShortcut();
	sample_t left[CVoiceSourceCursor::BUFFER_FRAMES];
	sample_t right[CVoiceSourceCursor::BUFFER_FRAMES];
	int remaining = frameCount;
	while (remaining > 0)
	{
		int chunk =
		    remaining < CVoiceSourceCursor::BUFFER_FRAMES ? remaining : CVoiceSourceCursor::BUFFER_FRAMES;
		if (!Sink::RENDERS && unitStep)
		{
			// Silent at a step of 1: the position moves on by whole frames, worked out at once.
			const long n = resampler.skippableFrames(channels, chunk);
			if (n > 0)
			{
				resampler.moveOn(cursor, n);
				remaining -= (int)n;
				continue;
			}
		}
		if (Sink::RENDERS && unitStep)
		{
			// The source frames themselves, two frames behind the position.
			const long n = resampler.copyableFrames(channels, chunk);
			if (n > 0)
			{
				const long from = resampler.getPosition() - 2;
				if (cursor.isInPlace())
					sink.samples16(cursor.getSamples16() + from * cursor.getStride(), cursor.getStride(), two,
					               (int)n);
				else // source values lie inside the 16-bit range: saturating leaves them
					sink.interpolated(cursor.getLeft() + from,
					                  two ? cursor.getRight() + from : cursor.getLeft() + from, (int)n);
				resampler.moveOn(cursor, n);
				resampler.countUnitStepFrames(n);
				remaining -= (int)n;
				continue;
			}
			// Fresh at the start of a buffer, the interpolator needs two frames before the
			// copy can take over: it renders only those, and the copy the rest of the chunk.
			if (resampler.getFramesSinceStart() < 2 && chunk > 2)
				chunk = 2;
		}
		// Both channels move in lockstep and meet the end of the buffer together. The kernel
		// writes the frames it produces, so the scratch arrays need no clearing.
		const int produced =
		    (int)resampler.resample(cursor, Sink::RENDERS ? left : nullptr, Sink::RENDERS ? right : nullptr,
		                            chunk, Sink::RENDERS ? 1.0f : 0.0f, step);
		if (produced <= 0)
		{
			if (cursor.refill() <= 0)
				break;
			resampler.continueInto(cursor.getFramesHeld());
			continue;
		}
		remaining -= produced;
		sink.interpolated(left, two ? right : left, produced);
	}
	return frameCount - remaining;
}

} // namespace tolvanic
