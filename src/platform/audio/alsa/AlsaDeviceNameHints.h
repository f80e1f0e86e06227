// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_ALSA_DEVICE_NAME_HINTS_H_INCLUDED
#define TOLVANIC_ALSA_DEVICE_NAME_HINTS_H_INCLUDED

#include "platform/audio/AudioHardware.h"

#include <vector>

namespace tv_internal
{
namespace audio
{

/** The playback PCMs ALSA's configuration names (what aplay -L lists). */
namespace AlsaDeviceNameHints
{

/** Appends every PCM that can play, in ALSA's order, each name once and none that out
 *  holds already: its name (what snd_pcm_open takes) and the first line of its
 *  description. Appends nothing when ALSA gives no hints. */
void appendPlaybackDevices(std::vector<SOutputDeviceName>& out);

} // namespace AlsaDeviceNameHints

} // namespace audio
} // namespace tv_internal

#endif
