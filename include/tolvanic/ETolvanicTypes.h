// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_E_TOLVANIC_TYPES_H_INCLUDED
#define TOLVANIC_E_TOLVANIC_TYPES_H_INCLUDED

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
	//! The best driver of the platform: the native audio output.
	DRIVER_AUTO = 0,
	DRIVER_DIRECTSOUND8 = 1,
	DRIVER_DIRECTSOUND = 2,
	DRIVER_WINMM = 3,
	DRIVER_ALSA = 4,
	//! The native audio output of this library.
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
	//! Decoder plugins are loaded from the current directory at creation.
	OPTION_LOAD_PLUGINS = 0x04,
	//! Accepted; has no effect.
	OPTION_PRINT_TO_DEBUGGER = 0x10,
	//! Log messages are written to standard output.
	OPTION_PRINT_TO_STDOUT = 0x20,
	//! 3D sounds are attenuated linearly with distance instead of inversely.
	OPTION_LINEAR_ATTENUATION = 0x40,

	E_ENGINE_OPTION_FORCE_32_BIT = 0x7fffffff
};

} // namespace tolvanic

#endif
