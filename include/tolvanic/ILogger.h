// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_LOGGER_H_INCLUDED
#define TOLVANIC_I_LOGGER_H_INCLUDED

#include "IRefCounted.h"

/** @file
 *  The log levels and the logger interface. */

namespace tolvanic
{

//! Severity of a log message; a logger drops messages below its level.
enum ELOG_LEVEL : int
{
	//! Diagnostics, such as the audio library's own messages; below the default level, so a
	//! logger shows them only once set to LOG_DEBUG.
	LOG_DEBUG = -1,
	LOG_NORMAL = 0,
	LOG_IMPORTANT = 1,
	LOG_ERROR = 2,

	ELOG_LEVEL_FORCE_32_BIT = 0x7fffffff
};

/** A receiver of the library's log lines. The library's built-in logger is shared by every
 *  engine and writes to standard output; an application may implement its own and install
 *  it with setTolvanicLogger() to route the lines to its console. Any thread may log and
 *  change the level. */
class ILogger : public virtual IRefCounted
{
public:
	virtual ~ILogger() {}

	/** The current level. */
	virtual ELOG_LEVEL getLogLevel() = 0;

	/** Sets the level below which messages are dropped. */
	virtual void setLogLevel(ELOG_LEVEL ll) = 0;

	/** Writes message when level is not below the logger's level. */
	virtual void log(const char* message, ELOG_LEVEL level = LOG_NORMAL, bool lineBreak = true) = 0;

	/** Writes message, ": " and detail as one line when level is not below the logger's level. */
	virtual void log(const char* message, const char* detail, ELOG_LEVEL level = LOG_NORMAL,
	                 bool lineBreak = true) = 0;
};

} // namespace tolvanic

#endif
