// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_ALSA_LIBRARY_LOG_H_INCLUDED
#define TOLVANIC_ALSA_LIBRARY_LOG_H_INCLUDED

namespace tv_internal
{
namespace audio
{

/** Where libasound's own messages go. By default it writes them to standard error, eight
 *  lines on every machine without a sound card; once installed, they reach the library's
 *  logger at LOG_DEBUG instead, in libasound's own wording ("ALSA lib file:line:(function)
 *  message"). An application that set an error handler of its own keeps it. */
namespace AlsaLibraryLog
{

/** Installs the handler, once per process, before anything of ALSA is opened. Any thread. */
void install();

} // namespace AlsaLibraryLog

} // namespace audio
} // namespace tv_internal

#endif
