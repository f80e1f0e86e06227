// SPDX-License-Identifier: Zlib
#include "Terminal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace
{

// Shared with the signal handlers, which may only use these through async-signal-safe calls.
struct termios savedMode;
struct termios rawMode;
std::atomic<bool> rawActive(false); // the terminal is in raw mode now
std::atomic<bool> rawWanted(false); // the player wants raw mode (between enter and restore)

void restoreAtExit()
{
	Terminal::restoreFromSignalHandler();
}

long long nowMilliseconds()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Set once standard input reports its end (a closed terminal): from then on readKey only
// waits, instead of returning at once in a busy loop.
bool inputEnded = false;

// The byte waiting on standard input, or -1 after waitMs without one.
int readByte(int waitMs)
{
	struct pollfd in = {STDIN_FILENO, POLLIN, 0};
	if (poll(&in, 1, waitMs) <= 0)
		return -1;
	unsigned char c;
	const ssize_t got = read(STDIN_FILENO, &c, 1);
	if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
		inputEnded = true;
	if (got != 1)
		return -1;
	return c;
}

void sleepMilliseconds(int milliseconds)
{
	struct timespec wait = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
	while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
	{
	}
}

} // namespace

bool Terminal::isTerminal(int fd)
{
	return isatty(fd) == 1;
}

int Terminal::getWidth(int fd)
{
	struct winsize size;
	if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
		return size.ws_col;
	return 80;
}

bool Terminal::enterRawMode()
{
	if (raw)
		return true;
	// Only in the foreground: a background process changing the mode would be stopped.
	if (!isTerminal(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp() ||
	    tcgetattr(STDIN_FILENO, &savedMode) != 0)
		return false;
	rawMode = savedMode;
	rawMode.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
	rawMode.c_cc[VMIN] = 0;
	rawMode.c_cc[VTIME] = 0;
	static bool atExitRegistered = false;
	if (!atExitRegistered)
	{
		std::atexit(restoreAtExit);
		atExitRegistered = true;
	}
	if (tcsetattr(STDIN_FILENO, TCSANOW, &rawMode) != 0)
		return false;
	rawActive = true;
	rawWanted = true;
	raw = true;
	return true;
}

void Terminal::restore()
{
	if (!raw)
		return;
	rawWanted = false;
	restoreFromSignalHandler();
	raw = false;
}

void Terminal::restoreFromSignalHandler()
{
	if (rawActive.exchange(false))
		tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

void Terminal::reenterFromSignalHandler()
{
	// Only when the player is in raw mode and was switched back for the stop.
	if (rawWanted && !rawActive && tcgetattr(STDIN_FILENO, &savedMode) == 0)
	{
		if (tcsetattr(STDIN_FILENO, TCSANOW, &rawMode) == 0)
			rawActive = true;
	}
}

PlayerKey Terminal::readKey(int timeoutMs)
{
	if (!raw || inputEnded)
	{
		sleepMilliseconds(timeoutMs);
		return KEY_NONE;
	}

	const long long end = nowMilliseconds() + timeoutMs;
	for (;;)
	{
		const long long left = end - nowMilliseconds();
		const int c = readByte(left > 0 ? (int)left : 0);
		if (c < 0)
		{
			if (inputEnded && left > 0)
				sleepMilliseconds((int)left);
			return KEY_NONE;
		}
		switch (c)
		{
		case ' ':
			return KEY_PAUSE;
		case 'q':
		case 'Q':
			return KEY_QUIT;
		case 0x1b:
		{
			// Cursor keys arrive as ESC [ A..D (or ESC O A..D in application mode).
			const int second = readByte(20);
			if (second != '[' && second != 'O')
				return second < 0 ? KEY_QUIT : KEY_NONE;
			switch (readByte(20))
			{
			case 'A':
				return KEY_VOLUME_UP;
			case 'B':
				return KEY_VOLUME_DOWN;
			case 'C':
				return KEY_SEEK_FORWARD;
			case 'D':
				return KEY_SEEK_BACK;
			default:
				return KEY_NONE;
			}
		}
		default:
			break; // ignored; keep waiting for the rest of the time
		}
	}
}
