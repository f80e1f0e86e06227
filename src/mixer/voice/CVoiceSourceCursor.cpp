// SPDX-License-Identifier: Zlib
#include "mixer/voice/CVoiceSourceCursor.h"

#include "IAudioStream.h"
#include "mixer/kernels/SampleKernels.h"

#include <new>

namespace tolvanic
{

namespace
{

int convertedChannels(const SAudioStreamFormat& format)
{
	if (format.channelCount == 1)
		return 1;
	return format.channelCount >= 2 ? 2 : 0;
}

} // namespace

CVoiceSourceCursor::CVoiceSourceCursor()
    : stream(nullptr), keeper(nullptr), inPlace(nullptr), format(), left(nullptr), right(nullptr),
      channels(0), framesHeld(0), startFrame(0), readable(false), streamFrame(0), bufferStart(0), lastHeld(0),
      lastStart(-1)
{
}

void CVoiceSourceCursor::openStream(IAudioStream* from)
{
	if (!from)
		return;
	stream = from;
	format = stream->getFormat();
	channels = convertedChannels(format);
	// Defined contents throughout, so that the resampler never sees stale memory. Without
	// the memory nothing is converted, and the sound ends at its first read.
	left = new (std::nothrow) sample_t[2 * BUFFER_FRAMES]();
	if (!left)
		channels = 0;
	else if (channels == 2)
		right = left + BUFFER_FRAMES;
	readable = left != nullptr;
	readFirstBuffer();
}

void CVoiceSourceCursor::openSamples(const short* data, const SAudioStreamFormat& samplesFormat,
                                     IRefCounted* samplesKeeper)
{
	format = samplesFormat;
	channels = convertedChannels(format);
	keeper = samplesKeeper;
	if (keeper)
		keeper->grab();
	if (!data || format.channelCount <= 0 || format.frameCount <= 0)
		return;
	inPlace = data;
	framesHeld = format.frameCount;
	readable = true;
}

CVoiceSourceCursor::~CVoiceSourceCursor()
{
	delete[] left;
	if (keeper)
		keeper->drop();
}

int CVoiceSourceCursor::refill()
{
	if (!stream || !left)
		return 0;
	if (framesHeld > 0)
	{
		lastHeld = framesHeld;
		lastStart = bufferStart;
	}
	bufferStart = streamFrame;
	framesHeld = readIntoBuffers(0);
	return framesHeld;
}

bool CVoiceSourceCursor::seek(int frame)
{
	if (inPlace)
	{
		if (frame < 0 || frame > format.frameCount)
			return false;
		startFrame = frame;
		return true;
	}
	if (!stream || !stream->setPosition(frame))
		return false;
	streamFrame = frame;
	lastHeld = 0;
	lastStart = -1;
	readFirstBuffer();
	return true;
}

int CVoiceSourceCursor::holdWholeSource()
{
	startFrame = 0;
	if (!inPlace)
	{
		framesHeld = lastHeld;
		bufferStart = 0;
	}
	return framesHeld;
}

bool CVoiceSourceCursor::rewind(bool afterHeld)
{
	if (!stream || !left)
		return false;
	const int held = framesHeld > 0 ? framesHeld : lastHeld;
	if (!stream->setPosition(0))
		return false;
	streamFrame = 0;
	lastHeld = 0;
	lastStart = -1;
	if (!afterHeld)
	{
		readFirstBuffer();
		return true;
	}
	// The frames still to be stepped through stay where they are, the source from its start
	// follows them: at least the two frames a fresh start steps into its history.
	int total = held;
	for (int more; total < held + 2 && (more = readIntoBuffers(total)) > 0;)
		total += more;
	framesHeld = total;
	bufferStart = -1;
	return true;
}

void CVoiceSourceCursor::readFirstBuffer()
{
	refill();
	// The resampler starts two frames into its buffer. A stream that hands out a single frame
	// first is asked for more, or those two frames would straddle the first refill and the
	// sound would start a frame early.
	while (framesHeld > 0 && framesHeld < 2)
	{
		const int more = readIntoBuffers(framesHeld);
		if (more <= 0)
			break;
		framesHeld += more;
	}
}

int CVoiceSourceCursor::readIntoBuffers(int offset)
{
	// The stream writes frames in its own format: only as many whole frames as fit into the
	// read buffer are asked for, so streams of many channels cannot overrun it. In 64 bits: a
	// format of absurdly many channels must not wrap the product around.
	const long long frameSize = (long long)format.channelCount * format.getSampleSize();
	int wanted = 0;
	if (channels && frameSize > 0)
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
	streamFrame += got;

	// Mono fills the left array only; otherwise the first two channels are de-interleaved.
	sample_t* l = left + offset;
	sample_t* r = channels == 2 ? right + offset : nullptr;
	if (format.sampleFormat == SAMPLE_FORMAT_S16)
		getSampleKernels().widen16(l, r, reinterpret_cast<const short*>(buffer), format.channelCount, got);
	else
		getSampleKernels().widen8(l, r, buffer, format.channelCount, got);
	return got;
}

} // namespace tolvanic
