// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PRINTER_H_INCLUDED
#define TOLVANIC_PRINTER_H_INCLUDED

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
};

} // namespace os
} // namespace tv_internal

#endif
