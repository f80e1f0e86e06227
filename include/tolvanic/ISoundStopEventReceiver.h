// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_SOUND_STOP_EVENT_RECEIVER_H_INCLUDED
#define TOLVANIC_I_SOUND_STOP_EVENT_RECEIVER_H_INCLUDED

/** @file
 *  Why a sound stopped, and the receiver of stop events. */

namespace tolvanic
{

class ISound;

//! Why a sound stopped.
enum E_SOUND_STOP_CAUSE : int
{
	//! The data ran out, all sounds were stopped, or the engine stopped it otherwise.
	STOP_CAUSE_FINISHED_PLAYING = 0,
	//! ISound::stop() was called.
	STOP_CAUSE_STOPPED_BY_USER = 1,
	//! The sound's source was removed.
	STOP_CAUSE_SOURCE_REMOVED = 2,

	E_SOUND_STOP_CAUSE_FORCE_32_BIT = 0x7fffffff
};

/** Told once when the engine removes a sound (ISound::setSoundStopEventReceiver).
 *  Implemented by the application, which keeps it alive while any sound names it. */
class ISoundStopEventReceiver
{
public:
	virtual ~ISoundStopEventReceiver() {}

	/** Called once per removed sound, in the order the sounds were removed, one call at a
	 *  time, and never with the engine lock held: on the thread of the stopping operation (or
	 *  of update() in a single-threaded engine) before that operation returns, and for the
	 *  passes of a multi-threaded engine's update thread on a thread of the engine's own, so
	 *  that a receiver may take its time (decode the next track) while mixing goes on. It may
	 *  call the engine, play any source (one that another thread is loading: it waits for that
	 *  load), and even drop the engine's last reference: the engine is then destroyed as soon
	 *  as the operation that delivered the event has returned, or at once on the engine's
	 *  own thread. */
	virtual void soundStopped(ISound* sound, E_SOUND_STOP_CAUSE reason, void* userData) = 0;
};

} // namespace tolvanic

#endif
