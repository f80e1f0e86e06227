// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_SCOPED_LOGGER_H_INCLUDED
#define TOLVANIC_TESTS_SCOPED_LOGGER_H_INCLUDED

#include "platform/CLogger.h"
#include "platform/Printer.h"

namespace tolvanic_test
{

/** Installs a fresh process-wide logger printing to standard output for the scope, so code
 *  that logs without an engine can be checked with StdoutCapture; restores the previous state. */
class ScopedLogger
{
public:
	ScopedLogger()
	    : savedLogger(tv_internal::os::Printer::Logger), savedPrint(tv_internal::os::Printer::PrintToStdOut),
	      logger(new tv_internal::CLogger())
	{
		tv_internal::os::Printer::Logger = logger;
		tv_internal::os::Printer::PrintToStdOut = true;
	}
	~ScopedLogger()
	{
		tv_internal::os::Printer::Logger = savedLogger;
		tv_internal::os::Printer::PrintToStdOut = savedPrint;
		logger->drop();
	}
	ScopedLogger(const ScopedLogger&) = delete;
	ScopedLogger& operator=(const ScopedLogger&) = delete;

private:
	tolvanic::ILogger* savedLogger;
	bool savedPrint;
	tv_internal::CLogger* logger;
};

} // namespace tolvanic_test

#endif
