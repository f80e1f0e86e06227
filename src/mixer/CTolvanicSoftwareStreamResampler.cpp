// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareStreamResampler.h"

#include "IAudioStream.h"
#include "mixer/kernels/ResampleKernel.h"
#include "mixer/kernels/SampleKernels.h"

#include <cstring>
#include <new>

namespace tolvanic
{

namespace
{

// DUMB holds the step as a 16.16 fixed-point int: steps from here on would overflow it.
const float MAX_STEP = 32767.0f;
// DUMB also divides by that fixed-point step, which rounds a step below half a unit to 0: a
// stream of a few frames per second played slowly would stop the process. Such a stream
// plays at the smallest step DUMB can hold.
const float MIN_STEP = 1.0f / 65536.0f;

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

} // namespace

CTolvanicSoftwareStreamResampler::CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream)
    : CTolvanicSoftwareStreamResamplerBase(outputRate, stream)
{
	setUp(nullptr);
}

CTolvanicSoftwareStreamResampler::CTolvanicSoftwareStreamResampler(int outputRate, IAudioStream* stream,
                                                                   const short* data)
    : CTolvanicSoftwareStreamResamplerBase(outputRate, stream)
{
	setUp(stream && streamFormat.channelCount > 0 && streamFormat.frameCount > 0 ? data : nullptr);
}

void CTolvanicSoftwareStreamResampler::setUp(const short* data)
{
	leftSamples = rightSamples = nullptr;
	framesInBuffer = 0;
	inPlace = data;
	inPlaceStride = streamFormat.channelCount;
	inPlaceStart = 0;
	unitStepShortcut = true;
	unitStepFrames = 0;
	stepSpeed = 1.0f;
	speedStep = (float)streamFormat.sampleRate / (float)outputRate;
	convertedChannels = 0;
	std::memset(&leftResampler, 0, sizeof(leftResampler));
	std::memset(&rightResampler, 0, sizeof(rightResampler));
	if (streamFormat.channelCount == 1)
		convertedChannels = 1;
	else if (streamFormat.channelCount >= 2)
		convertedChannels = 2;
	if (inPlace)
	{
		framesInBuffer = streamFormat.frameCount > 0 ? streamFormat.frameCount : 0;
		initResampling();
		return;
	}
	// Defined contents throughout, so that neither resampler ever sees stale memory. Without
	// the memory nothing is converted, and the sound ends at its first read.
	leftSamples = new (std::nothrow) sample_t[2 * BUFFER_FRAMES]();
	if (!leftSamples)
		convertedChannels = 0;
	else if (convertedChannels == 2)
		rightSamples = leftSamples + BUFFER_FRAMES;
	readFirstBuffer();
	initResampling();
}

CTolvanicSoftwareStreamResampler::~CTolvanicSoftwareStreamResampler()
{
	delete[] leftSamples;
}

void CTolvanicSoftwareStreamResampler::readResampleBuffers()
{
	if (!stream || inPlace)
		return;
	framesInBuffer = readIntoBuffers(0);
}

void CTolvanicSoftwareStreamResampler::readFirstBuffer()
{
	readResampleBuffers();
	// The resampler starts two frames into its buffer. A stream that hands out a single frame
	// first is asked for more, or those two frames would straddle the first refill and the
	// sound would start a frame early.
	while (framesInBuffer > 0 && framesInBuffer < 2)
	{
		const int more = readIntoBuffers(framesInBuffer);
		if (more <= 0)
			break;
		framesInBuffer += more;
	}
}

int CTolvanicSoftwareStreamResampler::readIntoBuffers(int offset)
{
	// The stream writes frames in its own format: only as many whole frames as fit into the
	// read buffer are asked for, so streams of many channels cannot overrun it.
	// In 64 bits: a format of absurdly many channels must not wrap the product around.
	const long long frameSize = (long long)streamFormat.channelCount * streamFormat.getSampleSize();
	int wanted = 0;
	if (convertedChannels && frameSize > 0)
	{
		wanted = (int)(READ_BUFFER_BYTES / frameSize);
		if (wanted > BUFFER_FRAMES - offset)
			wanted = BUFFER_FRAMES - offset;
	}
	if (wanted <= 0)
		return 0;

	alignas(sample_t) unsigned char buffer[READ_BUFFER_BYTES];
	int got = stream->readFrames(buffer, wanted);
	if (got < 0)
		got = 0;
	if (got > wanted)
		got = wanted; // a stream claiming more than it was asked for

	// Mono fills leftSamples only; otherwise the first two channels are de-interleaved.
	sample_t* left = leftSamples + offset;
	const int stride = streamFormat.channelCount;
	sample_t* right = convertedChannels == 2 ? rightSamples + offset : nullptr;
	if (streamFormat.sampleFormat == SAMPLE_FORMAT_S16)
		getSampleKernels().widen16(left, right, reinterpret_cast<const short*>(buffer), stride, got);
	else
		getSampleKernels().widen8(left, right, buffer, stride, got);
	return got;
}

void CTolvanicSoftwareStreamResampler::initResampling()
{
	if (inPlace)
	{
		// The whole sound is one buffer; the resamplers start at the stream's position. The
		// kernel reads their sources as 16-bit samples inPlaceStride apart.
		const long at = inPlaceStart;
		sample_t* source = reinterpret_cast<sample_t*>(const_cast<short*>(inPlace));
		dumb_reset_resampler(&leftResampler, source, 1, at, at, framesInBuffer);
		if (convertedChannels == 2)
			dumb_reset_resampler(&rightResampler,
			                     reinterpret_cast<sample_t*>(const_cast<short*>(inPlace + 1)), 1, at, at,
			                     framesInBuffer);
		return;
	}
	dumb_reset_resampler(&leftResampler, leftSamples, 1, 0, 0, framesInBuffer);
	if (convertedChannels == 2)
		dumb_reset_resampler(&rightResampler, rightSamples, 1, 0, 0, framesInBuffer);
}

void CTolvanicSoftwareStreamResampler::restartDumpResamlper(DUMB_RESAMPLER& resampler)
{
	// The new buffer continues the old one: position, fraction and history go on exactly as
	// one run over both buffers would, so neither the phase nor the length of the sound moves
	// at a refill. The resampler may have stopped whole frames past the old end; it goes on
	// that far into the new buffer, and DUMB, which has noted how far it overshot, fetches
	// the history frames that lie there from the new buffer at its next call. The fraction
	// stays as it is.
	const long overshoot = resampler.pos - resampler.end;
	resampler.pos = overshoot > 0 ? overshoot : 0;
	resampler.start = 0;
	resampler.end = framesInBuffer;
	resampler.dir = 1;
}

int CTolvanicSoftwareStreamResampler::readFrames(void* target, int frameCount, float speed)
{
	return convert(static_cast<short*>(target), nullptr, nullptr, frameCount, speed);
}

int CTolvanicSoftwareStreamResampler::skipFrames(int frameCount, float speed)
{
	// A silent voice at a step of 1 mostly stays inside its buffer: it moves on at once,
	// without the conversion loop. What is left (the end of the buffer) takes the loop, as
	// the rest of a read there would.
	int skipped = 0;
	if (speed == stepSpeed && speedStep == 1.0f && unitStepShortcut && stream && (inPlace || leftSamples) &&
	    frameCount <= BUFFER_FRAMES)
	{
		skipped = skipAtUnitStep(frameCount);
		if (skipped == frameCount)
			return skipped;
	}
	return skipped + convert(nullptr, nullptr, nullptr, frameCount - skipped, speed);
}

int CTolvanicSoftwareStreamResampler::mixFrames(int* accumulator, int frameCount, float speed,
                                                const float* gains)
{
	return convert(nullptr, accumulator, gains, frameCount, speed);
}

long CTolvanicSoftwareStreamResampler::resample(sample_t* left, sample_t* right, long count, float volume,
                                                float step)
{
	const SResampleKernels& kernels = getResampleKernels();
	if (inPlace)
	{
		if (convertedChannels == 2)
			return kernels.resample16Stereo(&leftResampler, &rightResampler, inPlaceStride, left, right,
			                                count, volume, step);
		return kernels.resample16(&leftResampler, inPlaceStride, left, count, volume, step);
	}
	if (convertedChannels == 2)
		return kernels.resampleStereo(&leftResampler, &rightResampler, left, right, count, volume, step);
	return kernels.resample(&leftResampler, left, count, volume, step);
}

float CTolvanicSoftwareStreamResampler::stepFor(float speed) const
{
	// The step of the last speed is kept: most reads come at the speed of the read before.
	if (!(speed == stepSpeed))
	{
		stepSpeed = speed;
		speedStep = (float)streamFormat.sampleRate * speed / (float)outputRate;
	}
	const float step = speedStep;
	// A zero, negative, infinite or NaN step (a stream without a rate, a NaN speed) would
	// make DUMB run backwards out of its buffer or never advance: such a read produces nothing.
	if (!(step > 0.0f) || !(step < MAX_STEP))
		return 0.0f;
	return step < MIN_STEP ? MIN_STEP : step;
}

double CTolvanicSoftwareStreamResampler::getPlayedFramesPerFrame(float speed) const
{
	// The resampler moves on by its step rounded to 1/65536 of a source frame; the position
	// follows that, not the speed asked for, so that it stays where the sound is heard.
	const int fixedStep = resampleStep(stepFor(speed));
	if (fixedStep <= 0 || streamFormat.sampleRate <= 0)
		return 0.0;
	return (double)fixedStep / 65536.0 * (double)outputRate / (double)streamFormat.sampleRate;
}

int CTolvanicSoftwareStreamResampler::convert(short* out, int* accumulator, const float* gains,
                                              int frameCount, float speed)
{
	if (!stream || !(inPlace || leftSamples))
		return 0;

	const float step = stepFor(speed);
	if (step == 0.0f)
		return 0;

	// Without an output the resampler runs at volume 0: it then only moves its position and
	// history on, exactly as far as it would have interpolated, and writes nothing.
	const bool render = out || accumulator;
	sample_t left[BUFFER_FRAMES];
	sample_t right[BUFFER_FRAMES];
	int remaining = frameCount;
	while (remaining > 0)
	{
		int chunk = remaining < BUFFER_FRAMES ? remaining : BUFFER_FRAMES;
		if (!render && step == 1.0f && unitStepShortcut)
		{
			// Silent at a step of 1: the position moves on by whole frames, worked out at once.
			const int skipped = skipAtUnitStep(chunk);
			if (skipped > 0)
			{
				remaining -= skipped;
				continue;
			}
		}
		if (render && step == 1.0f && unitStepShortcut)
		{
			const int copied = copyAtUnitStep(out, accumulator, gains, chunk);
			if (copied > 0)
			{
				remaining -= copied;
				if (out)
					out += 2 * copied;
				else
					accumulator += 2 * copied;
				continue;
			}
			// Fresh at the start of a buffer, the interpolator needs two frames before the
			// copy can take over: it renders only those, and the copy the rest of the chunk.
			if (leftResampler.pos - leftResampler.start < 2 && chunk > 2)
				chunk = 2;
		}
		if (render)
		{
			std::memset(left, 0, sizeof(sample_t) * chunk);
			if (convertedChannels == 2)
				std::memset(right, 0, sizeof(sample_t) * chunk);
		}
		// Both channels move in lockstep and meet the end of the buffer together.
		const int produced = (int)resample(render ? left : nullptr, render ? right : nullptr, chunk,
		                                   render ? 1.0f : 0.0f, step);
		if (produced <= 0)
		{
			if (inPlace)
				break;
			readResampleBuffers();
			if (framesInBuffer <= 0)
				break;
			restartDumpResamlper(leftResampler);
			restartDumpResamlper(rightResampler);
			continue;
		}
		remaining -= produced;
		const sample_t* second = convertedChannels == 2 ? right : left;
		if (out)
		{
			getSampleKernels().interleaveSaturated(out, left, second, produced);
			out += 2 * produced;
		}
		else if (accumulator)
		{
			getSampleKernels().accumulateInterleaved(accumulator, left, second, produced, gains);
			accumulator += 2 * produced;
		}
	}
	return frameCount - remaining;
}

int CTolvanicSoftwareStreamResampler::copyAtUnitStep(short* out, int* accumulator, const float* gains,
                                                     int count)
{
	// Primed (at least two frames read since the resampler started), no fraction, and both
	// channels in step; the buffer's end is left to the interpolator, which stops there.
	const long pos = leftResampler.pos;
	if (!standsOnWholeFrame() || pos - leftResampler.start < 2)
		return 0;
	long n = leftResampler.end - pos;
	if (n > count)
		n = count;
	if (n < 3)
		return 0;

	const SSampleKernels& kernels = getSampleKernels();
	if (inPlace)
	{
		const short* from = inPlace + (pos - 2) * inPlaceStride;
		if (out)
			kernels.interleave16(out, from, inPlaceStride, convertedChannels == 2, (int)n);
		else // added straight from the samples
			kernels.accumulate16(accumulator, from, inPlaceStride, convertedChannels == 2, (int)n, gains);
	}
	else
	{
		// The values are source samples, inside the 16-bit range: saturating leaves them as
		// they are.
		const sample_t* left = leftSamples + pos - 2;
		const sample_t* right = convertedChannels == 2 ? rightSamples + pos - 2 : left;
		if (out)
			kernels.interleaveSaturated(out, left, right, (int)n);
		else
			kernels.accumulateInterleaved(accumulator, left, right, (int)n, gains);
	}

	moveOnAtUnitStep(n);
	unitStepFrames += n;
	return (int)n;
}

bool CTolvanicSoftwareStreamResampler::standsOnWholeFrame() const
{
	// Forward, no fraction, history filled and not waiting for frames past a refill, no
	// pickup; and for two channels both resamplers in the same place.
	const DUMB_RESAMPLER& l = leftResampler;
	if (l.subpos != 0 || l.dir != 1 || l.overshot != 0 || l.pickup)
		return false;
	if (convertedChannels != 2)
		return true;
	const DUMB_RESAMPLER& r = rightResampler;
	return r.pos == l.pos && r.subpos == 0 && r.start == l.start && r.end == l.end && r.dir == 1 &&
	       r.overshot == 0 && !r.pickup;
}

void CTolvanicSoftwareStreamResampler::moveOnAtUnitStep(long n)
{
	// What the interpolator's own run over n >= 3 whole frames at a step of 1 leaves: the
	// position n frames on, and as its history the last three source frames it passed.
	const long pos = leftResampler.pos + n;
	if (inPlace)
	{
		moveTo<short>(leftResampler, pos, inPlaceStride);
		if (convertedChannels == 2)
			moveTo<short>(rightResampler, pos, inPlaceStride);
		return;
	}
	moveTo<sample_t>(leftResampler, pos, 1);
	if (convertedChannels == 2)
		moveTo<sample_t>(rightResampler, pos, 1);
}

int CTolvanicSoftwareStreamResampler::skipAtUnitStep(int count)
{
	// Up to the end of the buffer, which the interpolator reaches and stops at by itself. A
	// resampler that has not yet started (it steps two frames to fill its history first) or
	// that stands less than three frames from the end is left to the interpolator.
	if (!standsOnWholeFrame())
		return 0;
	long n = leftResampler.end - leftResampler.pos;
	if (n > count)
		n = count;
	if (n < 3)
		return 0;
	moveOnAtUnitStep(n);
	return (int)n;
}

bool CTolvanicSoftwareStreamResampler::setPosition(int frame)
{
	if (!stream)
		return false;
	if (!stream->setPosition(frame))
		return false;
	if (inPlace)
		inPlaceStart = frame;
	else
		readFirstBuffer();
	initResampling();
	return true;
}

} // namespace tolvanic
