// SPDX-License-Identifier: Zlib
// The keyboard on a Windows console: key events read from the console input, line input and
// echo off while the player runs. Without a console (input from a pipe or file) the player
// only waits.
#include "Terminal.h"

#include <atomic>
#include <cstdlib>
#include <io.h>
#include <windows.h>

namespace
{

DWORD savedMode = 0;
std::atomic<bool> rawActive(false);

HANDLE consoleInput()
{
	return GetStdHandle(STD_INPUT_HANDLE);
}

bool isConsole(HANDLE handle)
{
	DWORD mode = 0;
	return handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode);
}

void restoreAtExit()
{
	Terminal::restoreFromSignalHandler();
}

PlayerKey keyOf(const KEY_EVENT_RECORD& key)
{
	switch (key.wVirtualKeyCode)
	{
	case VK_SPACE:
		return KEY_PAUSE;
	case 'Q':
	case VK_ESCAPE:
		return KEY_QUIT;
	case VK_UP:
		return KEY_VOLUME_UP;
	case VK_DOWN:
		return KEY_VOLUME_DOWN;
	case VK_RIGHT:
		return KEY_SEEK_FORWARD;
	case VK_LEFT:
		return KEY_SEEK_BACK;
	default:
		return KEY_NONE;
	}
}

} // namespace

bool Terminal::isTerminal(int fd)
{
	return _isatty(fd) != 0;
}

int Terminal::getWidth(int fd)
{
	HANDLE handle = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
	CONSOLE_SCREEN_BUFFER_INFO info;
	if (!GetConsoleScreenBufferInfo(handle, &info))
		return 80;
	const int width = info.srWindow.Right - info.srWindow.Left + 1;
	return width > 0 ? width : 80;
}

bool Terminal::enterRawMode()
{
	HANDLE input = consoleInput();
	if (raw || !isConsole(input) || !GetConsoleMode(input, &savedMode))
		return false;
	// Keys arrive one by one, unechoed; ^C still reaches the signal handler.
	if (!SetConsoleMode(input,
	                    (savedMode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT))
		return false;
	static bool atExitInstalled = false;
	if (!atExitInstalled)
	{
		std::atexit(restoreAtExit);
		atExitInstalled = true;
	}
	rawActive.store(true);
	raw = true;
	return true;
}

void Terminal::restore()
{
	if (!raw)
		return;
	restoreFromSignalHandler();
	raw = false;
}

PlayerKey Terminal::readKey(int timeoutMs)
{
	HANDLE input = consoleInput();
	if (!raw)
	{
		Sleep(DWORD(timeoutMs > 0 ? timeoutMs : 0));
		return KEY_NONE;
	}
	const ULONGLONG end = GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0);
	for (;;)
	{
		const ULONGLONG now = GetTickCount64();
		const DWORD wait = now < end ? DWORD(end - now) : 0;
		if (WaitForSingleObject(input, wait) != WAIT_OBJECT_0)
			return KEY_NONE;
		INPUT_RECORD record;
		DWORD got = 0;
		if (!ReadConsoleInputW(input, &record, 1, &got) || got != 1)
			return KEY_NONE;
		if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
		{
			const PlayerKey key = keyOf(record.Event.KeyEvent);
			if (key != KEY_NONE)
				return key;
		}
		if (GetTickCount64() >= end)
			return KEY_NONE;
	}
}

void Terminal::restoreFromSignalHandler()
{
	if (rawActive.exchange(false))
		SetConsoleMode(consoleInput(), savedMode);
}

void Terminal::reenterFromSignalHandler()
{
	// Windows consoles have no job control: nothing stops and continues the player.
}
