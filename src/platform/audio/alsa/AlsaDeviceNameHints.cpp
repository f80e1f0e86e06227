// SPDX-License-Identifier: Zlib
#include "platform/audio/alsa/AlsaDeviceNameHints.h"

#include "platform/audio/alsa/AlsaLibraryLog.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <cstring>

namespace tv_internal
{
namespace audio
{

namespace
{

// A hint's field as a string; ALSA allocates it with malloc.
std::string takeHint(const void* hint, const char* field)
{
	char* value = snd_device_name_get_hint(hint, field);
	std::string text = value ? value : "";
	std::free(value);
	return text;
}

bool contains(const std::vector<SOutputDeviceName>& devices, const std::string& id)
{
	for (const SOutputDeviceName& device : devices)
		if (device.id == id)
			return true;
	return false;
}

} // namespace

void AlsaDeviceNameHints::appendPlaybackDevices(std::vector<SOutputDeviceName>& out)
{
	AlsaLibraryLog::install();
	void** hints = 0;
	if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
		return;
	for (void** hint = hints; *hint; ++hint)
	{
		// No direction means both; "Input" PCMs cannot play.
		if (takeHint(*hint, "IOID") == "Input")
			continue;
		SOutputDeviceName device;
		device.id = takeHint(*hint, "NAME");
		if (device.id.empty() || contains(out, device.id))
			continue;
		device.description = takeHint(*hint, "DESC");
		device.description = device.description.substr(0, device.description.find('\n'));
		out.push_back(device);
	}
	snd_device_name_free_hint(hints);
}

} // namespace audio
} // namespace tv_internal
