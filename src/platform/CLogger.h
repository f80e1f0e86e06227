// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_LOGGER_H_INCLUDED
#define TOLVANIC_C_LOGGER_H_INCLUDED

#include "ILogger.h"

#include <atomic>

namespace tv_internal
{

/** The process-wide logger: drops messages below its level and prints the rest. */
class CLogger : public tolvanic::ILogger
{
public:
	CLogger();

	tolvanic::ELOG_LEVEL getLogLevel() override;
	void setLogLevel(tolvanic::ELOG_LEVEL ll) override;
	void log(const char* message, tolvanic::ELOG_LEVEL level = tolvanic::LOG_NORMAL,
	         bool lineBreak = true) override;
	void log(const char* message, const char* detail, tolvanic::ELOG_LEVEL level = tolvanic::LOG_NORMAL,
	         bool lineBreak = true) override;

private:
	// Atomic: any thread may log while the application changes the level.
	std::atomic<tolvanic::ELOG_LEVEL> LogLevel;
};

} // namespace tv_internal

#endif
