// SPDX-License-Identifier: Zlib
#include "SignalWatcher.h"

#include "Terminal.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace
{

std::atomic<int> pendingSignal(0);
static_assert(std::atomic<int>::is_always_lock_free, "the signal handlers need a lock-free flag");

void onStopRequest(int signalNumber)
{
	// Done first because the signal raised below may end the process with the terminal still in
	// raw mode.
	Terminal::restoreFromSignalHandler();
	// A second ^C while the player shuts down ends it the usual way.
	if (pendingSignal.exchange(signalNumber) != 0)
	{
		std::signal(signalNumber, SIG_DFL);
		std::raise(signalNumber);
	}
}

void onTerminalStop(int)
{
	Terminal::restoreFromSignalHandler();
	std::signal(SIGTSTP, SIG_DFL);
	// SIGTSTP is blocked while its handler runs, so the process stops with the default action once
	// this handler returns.
	std::raise(SIGTSTP);
}

void installHandler(int signalNumber, void (*handler)(int))
{
	struct sigaction action;
	std::memset(&action, 0, sizeof(action));
	// No flags are set, so a read interrupted by a signal fails with EINTR instead of being
	// restarted.
	action.sa_handler = handler;
	sigemptyset(&action.sa_mask);
	sigaction(signalNumber, &action, 0);
}

void onContinue(int)
{
	// The stop put SIGTSTP back to its default; without installing the handler again, the next ^Z
	// would leave the terminal in raw mode.
	installHandler(SIGTSTP, onTerminalStop);
	Terminal::reenterFromSignalHandler();
}

} // namespace

void SignalWatcher::install()
{
	static bool installed = false;
	if (installed)
		return;
	installed = true;
	for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
		installHandler(signalNumber, onStopRequest);
	installHandler(SIGTSTP, onTerminalStop);
	installHandler(SIGCONT, onContinue);
}

int SignalWatcher::getPendingSignal()
{
	return pendingSignal.load();
}
