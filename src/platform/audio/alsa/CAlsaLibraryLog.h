// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_ALSA_LIBRARY_LOG_H_INCLUDED
#define TOLVANIC_C_ALSA_LIBRARY_LOG_H_INCLUDED

namespace tv_internal
{
namespace audio
{

/** Where libasound's own messages go. By default it writes them to standard error, eight
 *  lines on every machine without a sound card; once installed, they reach the library's
 *  logger at LOG_DEBUG instead, in libasound's own wording ("ALSA lib file:line:(function)
 *  message"). An application that set an error handler of its own keeps it. */
class CAlsaLibraryLog
{
public:
	/** Installs the handler, once per process, before anything of ALSA is opened. Any thread. */
	static void install();

private:
	static void handle(const char* file, int line, const char* function, int err, const char* format, ...);
};

} // namespace audio
} // namespace tv_internal

#endif
