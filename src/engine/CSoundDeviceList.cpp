// SPDX-License-Identifier: Zlib
#include "engine/CSoundDeviceList.h"

namespace tolvanic
{

// Keeps identifier and description pairs in one array whose index is the device number; the
// constructor fills entry 0, so later addDevice calls number from 1.
CSoundDeviceList::CSoundDeviceList()
{
	addDevice("", "default device");
}

void CSoundDeviceList::addDevice(const char* id, const char* description)
{
	SSoundDevice device;
	if (id)
		device.id = id;
	if (description)
		device.description = description;
	devices.push_back(device);
}

int CSoundDeviceList::getDeviceCount()
{
	return (int)devices.size();
}

const char* CSoundDeviceList::getDeviceID(int index)
{
	if (index < 0 || index >= getDeviceCount())
		return 0;
	// Points into the list's own string, so the caller must not use it after the list is gone.
	return devices[index].id.c_str();
}

const char* CSoundDeviceList::getDeviceDescription(int index)
{
	if (index < 0 || index >= getDeviceCount())
		return 0;
	return devices[index].description.c_str();
}

} // namespace tolvanic
