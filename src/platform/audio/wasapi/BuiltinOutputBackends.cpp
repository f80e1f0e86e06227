// SPDX-License-Identifier: Zlib
// The output backends of the Windows build: WASAPI, the default.
#include "platform/audio/IAudioOutputDevice.h"
#include "platform/audio/wasapi/CWasapiOutputDevice.h"
#include "platform/audio/wasapi/WasapiSupport.h"

namespace tv_internal
{
namespace audio
{

const SAudioOutputBackend* getBuiltinAudioOutputBackends(int* count)
{
	// The default endpoint has no name of its own to tell: the layer says "default".
	static const SAudioOutputBackend builtins[] = {
	    {"wasapi", &CWasapiOutputDevice::open, nullptr, &appendRenderEndpoints},
	};
	*count = int(sizeof(builtins) / sizeof(builtins[0]));
	return builtins;
}

} // namespace audio
} // namespace tv_internal
