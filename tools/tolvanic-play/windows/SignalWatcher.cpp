// SPDX-License-Identifier: Zlib
// Stop requests on Windows: ^C and ^Break (SIGINT, SIGBREAK) and SIGTERM.
#include "SignalWatcher.h"

#include "Terminal.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace
{

std::atomic<int> pendingSignal(0);

void onStopRequest(int signalNumber)
{
	Terminal::restoreFromSignalHandler();
	// A second ^C while the player shuts down ends it the usual way.
	if (pendingSignal.exchange(signalNumber) != 0)
	{
		std::signal(signalNumber, SIG_DFL);
		std::raise(signalNumber);
		return;
	}
	// The C runtime resets the handler before it calls it.
	std::signal(signalNumber, onStopRequest);
}

} // namespace

void SignalWatcher::install()
{
	static bool installed = false;
	if (installed)
		return;
	installed = true;
	for (int signalNumber : {SIGINT, SIGTERM, SIGBREAK})
		std::signal(signalNumber, onStopRequest);
}

int SignalWatcher::getPendingSignal()
{
	return pendingSignal.load();
}
