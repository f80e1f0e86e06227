// SPDX-License-Identifier: Zlib
// WASAPI as the native output backend.
#include "platform/audio/NativeOutputBackend.h"

#include "platform/audio/wasapi/CWasapiOutputDevice.h"
#include "platform/audio/wasapi/WasapiSupport.h"

namespace tv_internal
{
namespace audio
{

SAudioOutputBackend getNativeOutputBackend()
{
	return SAudioOutputBackend{"wasapi", &CWasapiOutputDevice::open};
}

const char* getNativeDefaultOutputDeviceName()
{
	return "default";
}

void appendNativeOutputDevices(std::vector<SOutputDeviceName>& out)
{
	appendRenderEndpoints(out);
}

} // namespace audio
} // namespace tv_internal
