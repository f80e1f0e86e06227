// SPDX-License-Identifier: Zlib
// The output backends of the Linux build: ALSA, the default. Another platform's build
// compiles its own backend folder instead of this one, with its own table.
#include "platform/audio/IAudioOutputDevice.h"
#include "platform/audio/alsa/AlsaDeviceNameHints.h"
#include "platform/audio/alsa/CAlsaOutputDevice.h"

namespace tv_internal
{
namespace audio
{

const SAudioOutputBackend* getBuiltinAudioOutputBackends(int* count)
{
	static const SAudioOutputBackend builtins[] = {
	    {"alsa", &CAlsaOutputDevice::open, &CAlsaOutputDevice::defaultPcmName,
	     &AlsaDeviceNameHints::appendPlaybackDevices},
	};
	*count = int(sizeof(builtins) / sizeof(builtins[0]));
	return builtins;
}

} // namespace audio
} // namespace tv_internal
