// SPDX-License-Identifier: Zlib
#include "platform/Printer.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tv_internal
{
namespace os
{

std::atomic<bool> Printer::PrintToStdOut(true);
std::atomic<tolvanic::ILogger*> Printer::Logger(nullptr);

namespace
{
// An object of the application that hears the lines: its logger, its receiver of log
// events (one reference each). Lines are handed to it under the lock, so that replacing it
// never drops it while another thread is inside its call; recursive, so that the call may
// itself reach code that logs. The atomic lets the common case, none installed, go without
// the lock.
template <typename T>
struct SInstalled
{
	std::recursive_mutex lock;
	std::atomic<T*> object{nullptr};

	// Calls deliver with the object; false when there is none.
	template <typename Deliver>
	bool deliverTo(Deliver deliver)
	{
		if (!object.load())
			return false;
		std::lock_guard<std::recursive_mutex> guard(lock);
		T* installed = object.load();
		if (!installed)
			return false;
		deliver(installed);
		return true;
	}

	void install(T* replacement)
	{
		std::lock_guard<std::recursive_mutex> guard(lock);
		if (replacement)
			replacement->grab();
		T* previous = object.exchange(replacement);
		if (previous)
			previous->drop();
	}
};

SInstalled<tolvanic::ILogger> applicationLogger;
SInstalled<tolvanic::ILogEventReceiver> eventReceiver;

// Hands one line to the event receiver, then to the application's logger or else Logger.
// A two-part line keeps its detail apart for the loggers and joined for the receiver.
void deliver(const char* message, bool twoPart, const char* detail, tolvanic::ELOG_LEVEL level,
             bool lineBreak, tolvanic::ELOG_CATEGORY category, const char* subject)
{
	eventReceiver.deliverTo(
	    [&](tolvanic::ILogEventReceiver* receiver)
	    {
		    if (!twoPart)
		    {
			    receiver->onLogEvent(message ? message : "", level, category, subject);
			    return;
		    }
		    std::string line(message ? message : "");
		    line += ": ";
		    line += detail ? detail : "";
		    receiver->onLogEvent(line.c_str(), level, category, subject);
	    });
	auto toLogger = [&](tolvanic::ILogger* logger)
	{
		if (twoPart)
			logger->log(message, detail, level, lineBreak);
		else
			logger->log(message, level, lineBreak);
	};
	if (applicationLogger.deliverTo(toLogger))
		return;
	tolvanic::ILogger* logger = Printer::Logger;
	if (logger)
		toLogger(logger);
}
} // namespace

void Printer::setApplicationLogger(tolvanic::ILogger* logger)
{
	applicationLogger.install(logger);
}

void Printer::setEventReceiver(tolvanic::ILogEventReceiver* receiver)
{
	eventReceiver.install(receiver);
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
	deliver(message, false, nullptr, level, lineBreak, tolvanic::LOG_CATEGORY_INFO, nullptr);
}

void Printer::log(const char* message, const char* detail, tolvanic::ELOG_LEVEL level, bool lineBreak)
{
	deliver(message, true, detail, level, lineBreak, tolvanic::LOG_CATEGORY_INFO, detail);
}

void Printer::log(const char* message, tolvanic::ELOG_LEVEL level, tolvanic::ELOG_CATEGORY category,
                  const char* subject)
{
	deliver(message, false, nullptr, level, true, category, subject);
}

void Printer::log(const char* message, const char* detail, tolvanic::ELOG_LEVEL level,
                  tolvanic::ELOG_CATEGORY category, const char* subject)
{
	deliver(message, true, detail, level, true, category, subject ? subject : detail);
}

} // namespace os
} // namespace tv_internal
