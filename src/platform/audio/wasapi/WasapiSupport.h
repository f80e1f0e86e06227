// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_WASAPI_SUPPORT_H_INCLUDED
#define TOLVANIC_WASAPI_SUPPORT_H_INCLUDED

#include "platform/audio/AudioHardware.h"

#include <vector>

struct IMMDevice;

namespace tv_internal
{
namespace audio
{

/** True when device is an active render endpoint (not a capture one, not unplugged). */
bool isActiveRenderEndpoint(IMMDevice* device);

/** Appends the active render endpoints (their IDs in UTF-8 and friendly names) to out, each
 *  once and none that out holds already. Any thread: the enumeration runs on a thread of its
 *  own in the multithreaded apartment. */
void appendRenderEndpoints(std::vector<SOutputDeviceName>& out);

} // namespace audio
} // namespace tv_internal

#endif
