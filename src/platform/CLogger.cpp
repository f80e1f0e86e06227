// SPDX-License-Identifier: Zlib
#include "platform/CLogger.h"

#include "platform/Printer.h"
#include "tolString.h"

namespace tv_internal
{

CLogger::CLogger() : LogLevel(tolvanic::LOG_NORMAL)
{
}

tolvanic::ELOG_LEVEL CLogger::getLogLevel()
{
	return LogLevel;
}

void CLogger::setLogLevel(tolvanic::ELOG_LEVEL ll)
{
	LogLevel = ll;
}

void CLogger::log(const char* message, tolvanic::ELOG_LEVEL level, bool lineBreak)
{
	// A message exactly at LogLevel is still printed.
	if (level < LogLevel)
		return;
	os::Printer::print(message, lineBreak);
}

void CLogger::log(const char* message, const char* detail, tolvanic::ELOG_LEVEL level, bool lineBreak)
{
	// Tested before the text is built, so a dropped message costs no string work.
	if (level < LogLevel)
		return;
	// A null message counts as empty, so with detail "x" the line reads ": x".
	tolvanic::string<char> text(message ? message : "");
	text += ": ";
	if (detail)
		text += detail;
	log(text.c_str(), level, lineBreak);
}

} // namespace tv_internal
