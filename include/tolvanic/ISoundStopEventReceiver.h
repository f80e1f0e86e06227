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

	/** Called with the engine lock held, on the thread that runs the update pass or the
	 *  stopping operation; may call the engine again on that thread, and may even drop the
	 *  engine's last reference: the engine is then destroyed as soon as the operation that
	 *  delivered the event has returned (on the update thread: after its pass). */
	virtual void soundStopped(ISound* sound, E_SOUND_STOP_CAUSE reason, void* userData) = 0;
};

} // namespace tolvanic

#endif
