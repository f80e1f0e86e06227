// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PLAY_TERMINAL_H_INCLUDED
#define TOLVANIC_PLAY_TERMINAL_H_INCLUDED

/** The keys the player reacts to. */
enum PlayerKey
{
	KEY_NONE,
	KEY_PAUSE,
	KEY_SEEK_BACK,
	KEY_SEEK_FORWARD,
	KEY_VOLUME_UP,
	KEY_VOLUME_DOWN,
	KEY_QUIT
};

/** Standard input as a keyboard: raw mode (no line buffering, no echo; ^C still raises
 *  SIGINT) while the object lives, restored on destruction, at exit and on fatal signals. */
class Terminal
{
public:
	/** Whether fd is a terminal. */
	static bool isTerminal(int fd);

	/** The width of the terminal on fd in columns; 80 when unknown. */
	static int getWidth(int fd);

	/** Switches standard input to raw mode. False when it is no terminal. */
	bool enterRawMode();

	/** Restores the mode standard input had before enterRawMode. */
	void restore();

	/** Waits up to timeoutMs for input and returns the key it makes; KEY_NONE when
	 *  nothing (or an unknown key) arrived. Without raw mode it only waits. */
	PlayerKey readKey(int timeoutMs);

	/** Async-signal-safe: puts back the saved mode, for signal handlers. */
	static void restoreFromSignalHandler();

	/** Async-signal-safe: enters raw mode again after the process was continued. */
	static void reenterFromSignalHandler();

	~Terminal() { restore(); }

private:
	bool raw = false;
};

#endif
