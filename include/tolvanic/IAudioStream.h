// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_AUDIO_STREAM_H_INCLUDED
#define TOLVANIC_I_AUDIO_STREAM_H_INCLUDED

#include "IRefCounted.h"
#include "SAudioStreamFormat.h"

namespace tolvanic
{

/** A decoder stream: delivers the frames of one sound in its own format.
 *  Built-in decoders, plugins and applications implement it. A stream is used by one
 *  thread at a time: first the thread that starts the sound (which also decodes a fully
 *  decoded sound, without the engine lock), then the mixing thread, with the engine lock.
 *  readFrames may end its own sound (ISound::stop, stopping all sounds, removing its source
 *  or all sources), as a network stream does when its connection drops: what that releases
 *  is released once the mix is done, after the read has returned. An update() pass from it
 *  is refused with a log line. A play from readFrames of a source that another thread is
 *  loading fails with a log line rather than wait under the engine lock. */
class IAudioStream : public IRefCounted
{
public:
	virtual ~IAudioStream() {}

	/** What readFrames delivers; frameCount negative when the length is unknown.
	 *  Does not change over the stream's life. */
	virtual SAudioStreamFormat getFormat() = 0;

	/** Moves the read position to frame index `pos` from the start.
	 *  Returns true when the stream moved there, false otherwise. */
	virtual bool setPosition(int pos) = 0;

	/** Whether setPosition works. True unless a stream says otherwise. */
	virtual bool getIsSeekingSupported() { return true; }

	/** Writes at most frameCountToRead frames to target, continuing where the last call
	 *  ended. Returns the frames written: fewer at the end of the data, 0 once it ended. */
	virtual int readFrames(void* target, int frameCountToRead) = 0;
};

} // namespace tolvanic

#endif
