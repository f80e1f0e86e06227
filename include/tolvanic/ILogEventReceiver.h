// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_LOG_EVENT_RECEIVER_H_INCLUDED
#define TOLVANIC_I_LOG_EVENT_RECEIVER_H_INCLUDED

#include "ILogger.h"
#include "IRefCounted.h"
#include "tolCompileConfig.h"

/** @file
 *  Log lines a game can act on: every line the library logs, with the kind of event it
 *  reports and the file or device it is about, for a receiver the application installs
 *  with setTolvanicLogEventReceiver. The logger and standard output keep their lines as
 *  they are; the receiver sees the same lines besides.
 *
 *  Which lines a game should show its player (or its log file) as errors: those of a
 *  category for which isLogFailure() is true. Each names its file or device as subject:
 *  - LOG_CATEGORY_FILE_MISSING: "Could not open sound file: NAME"
 *  - LOG_CATEGORY_FORMAT_REFUSED: "Could not open audio stream for sound file: NAME" (also
 *    with "(maybe the tolvanic mp3 plugin is missing?)" for a .mp3 name)
 *  - LOG_CATEGORY_DECODER_FAILURE: the reason a decoder gives before that line, such as
 *    "Unknown wave header in file" or "Wave file has an unsupported format: ...", which
 *    names no file in its text; the subject does
 *  - LOG_CATEGORY_DEVICE_FAILURE: why the output device could not be set up, such as
 *    "Could not get default output device for CoreAudio", then "Audio device: PCM"
 *  - LOG_CATEGORY_DEVICE_LOST: "Audio device lost: PCM"
 *  - LOG_CATEGORY_PLUGIN_FAILURE: "Could not load plugin: PATH" and its kin
 *  LOG_CATEGORY_DEVICE_BACK ("Audio device back: PCM") ends a loss; everything else,
 *  LOG_CATEGORY_INFO, is information: the version banner, the driver in use, plugins loaded,
 *  and what an application did that the engine could not do (a source name taken twice,
 *  for example), which a developer wants to read and a player does not. */

namespace tolvanic
{

//! What a log line reports, for a receiver of log events.
enum ELOG_CATEGORY : int
{
	//! Information: banners, the driver in use, plugins loaded, refused calls.
	LOG_CATEGORY_INFO = 0,
	//! A sound file could not be opened (missing, or not readable); subject: its name.
	LOG_CATEGORY_FILE_MISSING = 1,
	//! No decoder takes a file: an unknown format, or a damaged file; subject: its name.
	LOG_CATEGORY_FORMAT_REFUSED = 2,
	//! A decoder's reason for refusing or failing on a file; subject: the file's name.
	LOG_CATEGORY_DECODER_FAILURE = 3,
	//! The output device could not be opened or set up; subject: the PCM that was tried.
	LOG_CATEGORY_DEVICE_FAILURE = 4,
	//! The output device stopped taking sound (unplugged, failed); subject: the PCM.
	LOG_CATEGORY_DEVICE_LOST = 5,
	//! A lost output device plays again; subject: the PCM.
	LOG_CATEGORY_DEVICE_BACK = 6,
	//! A plugin file could not be loaded or has no entry function; subject: its path.
	LOG_CATEGORY_PLUGIN_FAILURE = 7,

	ELOG_CATEGORY_FORCE_32_BIT = 0x7fffffff
};

/** Whether lines of category report a failure a game may want to show: every category but
 *  LOG_CATEGORY_INFO and LOG_CATEGORY_DEVICE_BACK. */
inline bool isLogFailure(ELOG_CATEGORY category)
{
	return category != LOG_CATEGORY_INFO && category != LOG_CATEGORY_DEVICE_BACK;
}

/** A receiver of every log line with its category, installed with
 *  setTolvanicLogEventReceiver. */
class ILogEventReceiver : public virtual IRefCounted
{
public:
	virtual ~ILogEventReceiver() {}

	/** Called for every line the library logs, whatever the level of the logger and
	 *  whether or not lines reach standard output. line is the whole text as the logger
	 *  writes it (a message and its detail joined with ": "); level its level; subject the
	 *  file or device the line is about: never null for a category other than
	 *  LOG_CATEGORY_INFO, and for information the detail of a two-part line, or null. The
	 *  texts live only for the call. Called on whichever thread logs, the engine's update
	 *  thread and the device's thread included, one line at a time; it must not call into
	 *  the engine, nor call setTolvanicLogEventReceiver. */
	virtual void onLogEvent(const char* line, ELOG_LEVEL level, ELOG_CATEGORY category,
	                        const char* subject) = 0;
};

/** Installs receiver, which from now on hears every log line with its category, also while
 *  no engine exists; null removes it. The library grabs receiver and drops the one it
 *  replaces; when it returns, the replaced receiver is no longer in use. The logger
 *  (setTolvanicLogger) and standard output get their lines as before. Any thread may call
 *  it. */
TOLVANIC_API void setTolvanicLogEventReceiver(ILogEventReceiver* receiver);

} // namespace tolvanic

#endif
