// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PRINTER_H_INCLUDED
#define TOLVANIC_PRINTER_H_INCLUDED

#include "ILogEventReceiver.h"
#include "ILogger.h"

#include <atomic>

namespace tv_internal
{
namespace os
{

/** Delivery of log lines to the process-wide logger, and writing to standard output. */
class Printer
{
public:
	/** Writes text to standard output while PrintToStdOut is set, with a line break when asked. */
	static void print(const char* text, bool lineBreak = true);

	/** Hands the message to the application's logger, or else to Logger; lost while there
	 *  is neither. */
	static void log(const char* message, tolvanic::ELOG_LEVEL level = tolvanic::LOG_NORMAL,
	                bool lineBreak = true);

	/** Hands message and detail to the application's logger as they are, or else to Logger
	 *  (which joins them with ": "); lost while there is neither. */
	static void log(const char* message, const char* detail,
	                tolvanic::ELOG_LEVEL level = tolvanic::LOG_NORMAL, bool lineBreak = true);

	/** As log(message, level), and tells the application's event receiver that the line
	 *  reports an event of category about subject (a file or device name), which the
	 *  message's text need not name. The lines above reach the receiver as information. */
	static void log(const char* message, tolvanic::ELOG_LEVEL level, tolvanic::ELOG_CATEGORY category,
	                const char* subject);

	/** As log(message, detail, level), and tells the application's event receiver that the
	 *  line reports an event of category about subject, or about detail when subject is null. */
	static void log(const char* message, const char* detail, tolvanic::ELOG_LEVEL level,
	                tolvanic::ELOG_CATEGORY category, const char* subject = nullptr);

	//! Messages reach standard output only while this is true. Set by every engine construction.
	//! Atomic because any thread may log while an engine is being made or destroyed.
	static std::atomic<bool> PrintToStdOut;

	//! The process-wide logger, or null. Owned by the engines (one reference each).
	//! Atomic for the same reason; read it once into a local before use.
	static std::atomic<tolvanic::ILogger*> Logger;

	/** Installs the application's logger, which from now on receives every line instead of
	 *  Logger, also while no engine exists; null goes back to Logger. Grabs the new logger
	 *  and drops the previous one, after any line being delivered to it has been. */
	static void setApplicationLogger(tolvanic::ILogger* logger);

	/** Installs the application's receiver of log events, which from now on hears every line
	 *  besides the logger; null removes it. Grabs the new receiver and drops the previous
	 *  one, after any line being delivered to it has been. */
	static void setEventReceiver(tolvanic::ILogEventReceiver* receiver);
};

} // namespace os
} // namespace tv_internal

#endif
