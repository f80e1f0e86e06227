// SPDX-License-Identifier: Zlib
#include "platform/Printer.h"

#include <cstdio>

namespace tv_internal
{
namespace os
{

std::atomic<bool> Printer::PrintToStdOut(true);
std::atomic<tolvanic::ILogger*> Printer::Logger(nullptr);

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
	tolvanic::ILogger* logger = Logger;
	if (logger)
		logger->log(message, level, lineBreak);
}

void Printer::log(const char* message, const char* detail, tolvanic::ELOG_LEVEL level, bool lineBreak)
{
	tolvanic::ILogger* logger = Logger;
	if (logger)
		logger->log(message, detail, level, lineBreak);
}

} // namespace os
} // namespace tv_internal
