// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VOICE_SOURCE_CURSOR_H_INCLUDED
#define TOLVANIC_C_VOICE_SOURCE_CURSOR_H_INCLUDED

#include "SAudioStreamFormat.h"

#include <dumb.h>

namespace tolvanic
{

class IAudioStream;
class IRefCounted;

/** The first stage of a voice: where its source frames lie and how the next ones are
 *  fetched. Either 16-bit frames in memory, read where they lie (the whole sound is one
 *  span; a seek only moves the start), or a stream with a refill buffer of BUFFER_FRAMES
 *  frames held as 32-bit values on the 16-bit scale, one array per converted channel. The
 *  cursor holds the frames; the resampler stage reads them. Refills and seeks run on the
 *  mixing thread under the engine lock and allocate nothing. */
class CVoiceSourceCursor
{
public:
	/** Source frames held per refill. */
	static constexpr int BUFFER_FRAMES = 2048;
	/** Bytes of the buffer a stream reads into. */
	static constexpr int READ_BUFFER_BYTES = 8192;

	/** Over nothing until one of the open operations runs (once). */
	CVoiceSourceCursor();
	~CVoiceSourceCursor();

	/** Over a stream (may be null; not grabbed: whoever owns the voice keeps it alive):
	 *  allocates the refill arrays and reads the first buffer. */
	void openStream(IAudioStream* stream);

	/** Over 16-bit frames of the given format in memory that stay valid and unchanged while
	 *  keeper (grabbed, may be null) lives; data points at the first sample. */
	void openSamples(const short* data, const SAudioStreamFormat& format, IRefCounted* keeper);

	CVoiceSourceCursor(const CVoiceSourceCursor&) = delete;
	CVoiceSourceCursor& operator=(const CVoiceSourceCursor&) = delete;

	/** Whether frames are read where they lie in memory rather than from refill arrays. */
	bool isInPlace() const { return inPlace != nullptr; }

	/** Whether there is anything to read from at all (a stream or frames in memory, and the
	 *  refill arrays when streaming). */
	bool isReadable() const { return readable; }

	/** The format of the source frames. */
	const SAudioStreamFormat& getFormat() const { return format; }

	/** Channels converted: 1 (mono) or 2 (the first two of a stream of two or more); 0 for a
	 *  format without channels, which delivers nothing. */
	int getChannels() const { return channels; }

	/** Frames the resampler may read: the refill buffer's count, or in memory the whole
	 *  sound. */
	int getFramesHeld() const { return framesHeld; }

	/** In memory: the frame the last seek put the start at. 0 for a stream. */
	int getStartFrame() const { return startFrame; }

	/** In memory: the first sample and the samples from one frame to the next. */
	const short* getSamples16() const { return inPlace; }
	int getStride() const { return format.channelCount; }

	/** Refill arrays of a stream (right is null for mono). */
	sample_t* getLeft() const { return left; }
	sample_t* getRight() const { return right; }

	/** Streamed: reads the next buffer, replacing the held frames; returns the frames read (0
	 *  at the end of the stream). In memory there is nothing further: 0. */
	int refill();

	/** Moves to a source frame. Streamed: seeks the stream and reads the first buffer there;
	 *  in memory: 0..frame count. False (nothing changed) when that is impossible. */
	bool seek(int frame);

	/** The frames of one pass of the source, at its end: in memory the frame count; streamed,
	 *  where the stream stands (the frames it delivered since it was last positioned, plus
	 *  that position). */
	int getPassFrames() const { return inPlace ? format.frameCount : streamFrame; }

	/** At the end of the source: whether all of it, from its first frame, is held (in memory
	 *  always; streamed when the last buffer began at frame 0 and the stream ended after it),
	 *  so that a loop can go round in it with no further read. */
	bool holdsWholeSource() const { return inPlace || (framesHeld <= 0 && lastStart == 0 && lastHeld > 0); }

	/** After holdsWholeSource: holds that whole source again from its first frame (streamed,
	 *  the last buffer, which the empty read at the end left in the arrays); returns its
	 *  frames. */
	int holdWholeSource();

	/** At the end of a streamed source: seeks the stream back to frame 0 and reads from there,
	 *  as the first buffer after a seek, or with afterHeld after the frames still held (those
	 *  the resampler has not yet stepped through). False when the stream cannot go back. */
	bool rewind(bool afterHeld);

private:
	// The first buffer after opening or a seek, holding at least the two frames the resampler
	// starts on when the stream has them.
	void readFirstBuffer();

	// Reads one stream buffer into the arrays from frame offset on; returns the frames read.
	int readIntoBuffers(int offset);

	IAudioStream* stream; // not counted, kept alive by the voice's owner; null in memory
	IRefCounted* keeper;  // owned, one reference; keeps inPlace alive; may be null
	const short* inPlace; // not owned: the frames in memory, or null when streaming
	SAudioStreamFormat format;
	sample_t* left;  // owned, 2 x BUFFER_FRAMES values (right's too); null in memory
	sample_t* right; // inside left's allocation, for two channels; else null
	int channels;
	int framesHeld;
	int startFrame;
	bool readable;
	// Streamed: where the stream stands; the stream frame the held buffer begins at (-1 when
	// it is not one span of the stream); and the last buffer that held frames, which the
	// arrays still hold after the empty read at the end.
	int streamFrame;
	int bufferStart;
	int lastHeld;
	int lastStart;
};

} // namespace tolvanic

#endif
