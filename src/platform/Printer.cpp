// SPDX-License-Identifier: Zlib
#include "platform/Printer.h"

#include <cstdio>
#include <mutex>

namespace tv_internal
{
namespace os
{

std::atomic<bool> Printer::PrintToStdOut(true);
std::atomic<tolvanic::ILogger*> Printer::Logger(nullptr);

namespace
{
// The application's logger (one reference). Lines are handed to it under the lock, so that
// replacing it never drops it while another thread is inside its log(); recursive, so that
// its log() may itself reach code that logs. The atomic lets the common case, no logger of
// the application, go without the lock.
std::recursive_mutex applicationLoggerLock;
std::atomic<tolvanic::ILogger*> applicationLogger(nullptr);

// Calls deliver with the application's logger; false when there is none.
template <typename Deliver>
bool toApplicationLogger(Deliver deliver)
{
	if (!applicationLogger.load())
		return false;
	std::lock_guard<std::recursive_mutex> guard(applicationLoggerLock);
	tolvanic::ILogger* logger = applicationLogger.load();
	if (!logger)
		return false;
	deliver(logger);
	return true;
}
} // namespace

void Printer::setApplicationLogger(tolvanic::ILogger* logger)
{
	std::lock_guard<std::recursive_mutex> guard(applicationLoggerLock);
	if (logger)
		logger->grab();
	tolvanic::ILogger* previous = applicationLogger.exchange(logger);
	if (previous)
		previous->drop();
}

void Printer::print(const char* text, bool lineBreak)
{
	if (!PrintToStdOut || !text)
		return;
	// One call per message, so lines from several threads do not interleave; fputs never
	// interprets the text. Flushed so that the line is out before anything else happens.
	if (lineBreak)
		puts(text);
	else
		fputs(text, stdout);
	fflush(stdout);
}

void Printer::log(const char* message, tolvanic::ELOG_LEVEL level, bool lineBreak)
{
	if (toApplicationLogger([&](tolvanic::ILogger* own) { own->log(message, level, lineBreak); }))
		return;
	tolvanic::ILogger* logger = Logger;
	if (logger)
		logger->log(message, level, lineBreak);
}

void Printer::log(const char* message, const char* detail, tolvanic::ELOG_LEVEL level, bool lineBreak)
{
	if (toApplicationLogger([&](tolvanic::ILogger* own) { own->log(message, detail, level, lineBreak); }))
		return;
	tolvanic::ILogger* logger = Logger;
	if (logger)
		logger->log(message, detail, level, lineBreak);
}

} // namespace os
} // namespace tv_internal
