// SPDX-License-Identifier: Zlib
// The short include form keeps working beside <tolvanic/tolvanic.h>.
#include <tolvanic.h>

int countOutputDevices()
{
	tolvanic::ISoundDeviceList* list = tolvanic::createSoundDeviceList();
	const int count = list->getDeviceCount();
	list->drop();
	return count;
}
