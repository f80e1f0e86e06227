// SPDX-License-Identifier: Zlib
#include "platform/audio/alsa/AlsaLibraryLog.h"

#include "platform/Printer.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tv_internal
{
namespace audio
{

namespace
{

// libasound's messages, as one line each at LOG_DEBUG.
void handle(const char* file, int line, const char* function, int err, const char* format, ...)
{
	char message[512];
	va_list arguments;
	va_start(arguments, format);
	std::vsnprintf(message, sizeof(message), format ? format : "", arguments);
	va_end(arguments);
	char text[768];
	std::snprintf(text, sizeof(text), "ALSA lib %s:%d:(%s) %s%s%s", file ? file : "", line,
	              function ? function : "", message, err ? ": " : "", err ? snd_strerror(err) : "");
	os::Printer::log(text, tolvanic::LOG_DEBUG);
}

} // namespace

void AlsaLibraryLog::install()
{
	static std::once_flag installed;
	std::call_once(installed,
	               []
	               {
		               // libasound tells no handler apart from its default but by trying: resetting
		               // to the default changes the handler only if the application had its own.
		               const snd_lib_error_handler_t current = snd_lib_error;
		               snd_lib_error_set_handler(0);
		               if (snd_lib_error != current)
			               snd_lib_error_set_handler(current);
		               else
			               snd_lib_error_set_handler(&handle);
	               });
}

} // namespace audio
} // namespace tv_internal
