// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_E_TOLVANIC_TYPES_H_INCLUDED
#define TOLVANIC_E_TOLVANIC_TYPES_H_INCLUDED

/** @file
 *  The enumerations of engine creation: stream modes, output drivers and engine options. */

/** The public interface of the library: the entry points of tolvanic.h and every interface,
 *  value type and enumeration they use. */
namespace tolvanic
{

//! How a source's data reach the mixer.
enum E_STREAM_MODE : int
{
	//! Decide by decoded size when the file is first loaded.
	STREAM_MODE_AUTO = 0,
	//! Decode while playing.
	STREAM_MODE_STREAMING = 1,
	//! Decode fully into memory before playing.
	STREAM_MODE_NO_STREAMING = 2,

	STREAM_MODE_FORCE_32_BIT = 0x7fffffff
};

//! The output driver asked of createTolvanicDevice. Every int value may be passed: values
//! outside the list are refused.
enum E_SOUND_OUTPUT_DRIVER : int
{
	//! The best driver of the platform: the native audio output, DRIVER_COREAUDIO.
	DRIVER_AUTO = 0,
	//! Not on this platform: refused with a log line.
	DRIVER_DIRECTSOUND8 = 1,
	//! Not on this platform: refused with a log line.
	DRIVER_DIRECTSOUND = 2,
	//! Not on this platform: refused with a log line.
	DRIVER_WINMM = 3,
	//! Refused with a log line saying to use DRIVER_AUTO, whose driver plays through ALSA.
	DRIVER_ALSA = 4,
	//! The native audio output of this library. Its name and its messages say "CoreAudio";
	//! on this platform it plays through ALSA.
	DRIVER_COREAUDIO = 5,
	//! The silent engine: sources work, nothing is played.
	DRIVER_NULL = 6,

	E_SOUND_OUTPUT_DRIVER_FORCE_32_BIT = 0x7fffffff
};

//! Option bits of createTolvanicDevice, combined with bitwise or.
enum E_ENGINE_OPTION : int
{
	//! The engine runs its update pass on a thread of its own; update() then does nothing.
	OPTION_MULTI_THREADED = 0x01,
	//! Decoder plugins are loaded at creation: those of the current directory, then those of
	//! the installed plugin directory (a name already loaded is not loaded again).
	OPTION_LOAD_PLUGINS = 0x04,
	//! Accepted; has no effect.
	OPTION_PRINT_TO_DEBUGGER = 0x10,
	//! Log messages are written to standard output (unless setTolvanicLogger installed a
	//! logger of the application, which then receives them instead).
	OPTION_PRINT_TO_STDOUT = 0x20,
	//! 3D sounds are attenuated linearly with distance instead of inversely (see
	//! ISound::setMinDistance).
	OPTION_LINEAR_ATTENUATION = 0x40,

	E_ENGINE_OPTION_FORCE_32_BIT = 0x7fffffff
};

} // namespace tolvanic

#endif
