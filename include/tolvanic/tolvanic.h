// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_H_INCLUDED
#define TOLVANIC_H_INCLUDED

/** @file
 *  The whole public interface of the library and its entry points: createTolvanicDevice,
 *  createSoundDeviceList, setTolvanicLogger and setTolvanicLogEventReceiver. Programs include it as
 *  <tolvanic/tolvanic.h> (or <tolvanic.h>, which includes this file). */

#include "ETolvanicTypes.h"
#include "IAudioStream.h"
#include "IAudioStreamLoader.h"
#include "IFileFactory.h"
#include "IFileReader.h"
#include "ILogEventReceiver.h"
#include "ILogger.h"
#include "IRefCounted.h"
#include "ISound.h"
#include "ISoundDeviceList.h"
#include "ISoundEngine.h"
#include "ISoundGroup.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "ISoundStopEventReceiver.h"
#include "IVirtualRefCounted.h"
#include "SAudioStreamFormat.h"
#include "SOfflineRendering.h"
#include "SOutputLimiter.h"
#include "SSpatialModel.h"
#include "tolAllocator.h"
#include "tolArray.h"
#include "tolCompileConfig.h"
#include "tolList.h"
#include "tolMath.h"
#include "tolString.h"
#include "vec3d.h"

// TOLVANIC_PLUGIN_DIR, the directory of the installed decoder plugins: a CMake build that
// links tolvanic::tolvanic has it as a compile definition; an installation also writes it
// into tolInstallPaths.h beside this header, for builds with pkg-config or a bare -I.
#if !defined(TOLVANIC_PLUGIN_DIR) && defined(__has_include)
#if __has_include("tolInstallPaths.h")
#include "tolInstallPaths.h"
#endif
#endif

namespace tv_internal
{
namespace io
{
class IFileSystem;
}
} // namespace tv_internal

namespace tolvanic
{

/** Creates the sound engine. driver DRIVER_AUTO picks the native output, the driver whose
 *  name and messages say "CoreAudio": on this platform it plays through ALSA. DRIVER_NULL
 *  gives a silent engine. deviceID names the ALSA PCM to open (an identifier of
 *  createSoundDeviceList, or any PCM name such as "null" or "hw:0,0"); null or "" opens the
 *  PCM that the environment variable TOLVANIC_DEVICE names, or else ALSA's "default".
 *  sdkVersion is the version the application was built with; a mismatch prints a warning.
 *  With OPTION_MULTI_THREADED (the default) the engine mixes on a thread of its own that the
 *  device wakes whenever it has played a block, keeping only a few blocks of 256 frames
 *  queued: a sound is heard about 15 ms after play2D (plus the device's own buffer, two
 *  periods on ALSA). Without it the engine mixes only inside update(), which then fills the
 *  whole queue of 32 blocks, so changes reach the device up to 186 ms later; call update()
 *  at least every 150 ms or the device runs dry. Dropping the engine plays what is mixed
 *  before the device stops (at most those 186 ms).
 *  Returns the engine with one reference for the caller, or null when the driver cannot be
 *  used. Call from one thread at a time, like every engine creation and destruction. */
TOLVANIC_API ISoundEngine* createTolvanicDevice(E_SOUND_OUTPUT_DRIVER driver = DRIVER_AUTO,
                                                int options = OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
                                                const char* deviceID = 0,
                                                const char* sdkVersion = TOLVANIC_SDK_VERSION);

/** Creates the engine object for one driver, without the version check or the usability
 *  test. A null fileSystem makes a new one. Returns the engine (one reference) or null. */
TOLVANIC_API ISoundEngine* internalCreateTolvanicDevice(E_SOUND_OUTPUT_DRIVER driver, int options,
                                                        const char* deviceID,
                                                        tv_internal::io::IFileSystem* fileSystem);

/** Sets the default listener of a new engine; nothing for null. */
TOLVANIC_API void internalInitEngine(ISoundEngine* engine);

/** Prints a warning to standard output when sdkVersion is not this library's version. */
TOLVANIC_API void internalCheckTolvanicVersion(const char* sdkVersion);

/** DRIVER_COREAUDIO (the native output) for DRIVER_AUTO; DRIVER_AUTO for anything else. */
TOLVANIC_API E_SOUND_OUTPUT_DRIVER getAutoSelectedDriverType(E_SOUND_OUTPUT_DRIVER driver);

/** A list of the output devices with one reference for the caller; never null. Index 0 is
 *  the default device (identifier ""); ALSA's playback PCMs follow, each identifier being
 *  a deviceID for createTolvanicDevice. Both arguments are ignored. Any thread. */
TOLVANIC_API ISoundDeviceList* createSoundDeviceList(E_SOUND_OUTPUT_DRIVER driver = DRIVER_AUTO,
                                                     const char* sdkVersion = TOLVANIC_SDK_VERSION);

/** A list of the recording devices with one reference for the caller: the same list as
 *  createSoundDeviceList gives. Any thread. */
TOLVANIC_API ISoundDeviceList* createAudioRecorderDeviceList(E_SOUND_OUTPUT_DRIVER driver = DRIVER_AUTO,
                                                             const char* sdkVersion = TOLVANIC_SDK_VERSION);

/** Always null: this library has no audio recorder. */
TOLVANIC_API void* createTolvanicAudioRecorder(ISoundEngine* engine,
                                               E_SOUND_OUTPUT_DRIVER driver = DRIVER_AUTO,
                                               const char* deviceID = 0,
                                               const char* sdkVersion = TOLVANIC_SDK_VERSION);

/** Installs the application's own logger: from now on every line the library logs goes to
 *  logger->log() instead of the built-in logger (which writes to standard output while
 *  OPTION_PRINT_TO_STDOUT is set), with its level and, for a line made of a message and a
 *  detail (usually a file name), the two parts apart; the application's logger decides what
 *  to keep. It receives lines also while no engine exists, so that a failed
 *  createTolvanicDevice can say why. The version warning of a mismatched sdkVersion is not
 *  a log line and still goes to standard output.
 *
 *  The library grabs logger and drops the logger it replaces; pass null to go back to the
 *  built-in logger, and do so before a logger that was not made with new goes away.
 *  log() is called on whichever thread logs, the engine's update thread included, one line
 *  at a time; it must not call into the engine, nor call setTolvanicLogger itself. Any
 *  thread may call setTolvanicLogger; when it returns, the replaced logger is no longer in
 *  use by the library. */
TOLVANIC_API void setTolvanicLogger(ILogger* logger);

/** Always null: this library has no audio recorder. */
TOLVANIC_API void* internalCreateAudioRecorder(E_SOUND_OUTPUT_DRIVER driver, ISoundEngine* engine,
                                               const char* deviceID);

} // namespace tolvanic

#endif
