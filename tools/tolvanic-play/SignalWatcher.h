// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PLAY_SIGNAL_WATCHER_H_INCLUDED
#define TOLVANIC_PLAY_SIGNAL_WATCHER_H_INCLUDED

/** Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into a request to stop that the player's loop
 *  polls, so that it can shut the engine down and finish the recording. Each of them, and a
 *  stop with ^Z, puts the terminal back into its own mode at once; continuing after ^Z
 *  enters raw mode again. */
class SignalWatcher
{
public:
	/** Installs the handlers (once per process). */
	static void install();

	/** The signal that asked the player to stop, or 0. */
	static int getPendingSignal();
};

#endif
