// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_SOUND_MIXED_OUTPUT_RECEIVER_H_INCLUDED
#define TOLVANIC_I_SOUND_MIXED_OUTPUT_RECEIVER_H_INCLUDED

namespace tolvanic
{

/** Receives every block the engine mixes (ISoundEngine::setMixedDataOutputReceiver).
 *  Implemented by the application, which keeps it alive while it is registered. */
class ISoundMixedOutputReceiver
{
public:
	virtual ~ISoundMixedOutputReceiver() {}

	/** Called on the mixing thread with the engine lock held: data is interleaved 16-bit
	 *  stereo, byteCount bytes, playbackRate frames per second; valid only during the call.
	 *  It may call the engine; a play of a source that another thread is loading fails at
	 *  once with a log line, since waiting for that load under the engine lock could wait for
	 *  ever (the load may be waiting for the engine lock). */
	virtual void mixedOutputReady(const void* data, int byteCount, int playbackRate) = 0;
};

} // namespace tolvanic

#endif
