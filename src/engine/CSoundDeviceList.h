// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_SOUND_DEVICE_LIST_H_INCLUDED
#define TOLVANIC_C_SOUND_DEVICE_LIST_H_INCLUDED

#include "ISoundDeviceList.h"
#include "tolArray.h"
#include "tolString.h"

namespace tolvanic
{

/** One entry of a device list. */
struct SSoundDevice
{
	string<char> id;
	string<char> description;
};

/** A list of output devices: the default device (identifier "") at index 0, then whatever
 *  addDevice appends. */
class CSoundDeviceList : public ISoundDeviceList
{
public:
	CSoundDeviceList();

	virtual int getDeviceCount();
	virtual const char* getDeviceID(int index);
	virtual const char* getDeviceDescription(int index);

	/** Appends a device; a null argument leaves its string empty. */
	void addDevice(const char* id, const char* description);

private:
	array<SSoundDevice> devices;
};

} // namespace tolvanic

#endif
