// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_SOUND_DEVICE_LIST_H_INCLUDED
#define TOLVANIC_I_SOUND_DEVICE_LIST_H_INCLUDED

#include "IRefCounted.h"

namespace tolvanic
{

/** A list of audio devices, from createSoundDeviceList. Index 0 is the default device
 *  (identifier "", description "default device"); after it come the output devices the
 *  platform names, here ALSA's playback PCMs as `aplay -L` lists them, each once. Pass an
 *  identifier as createTolvanicDevice's deviceID to play on that device. Drop the list when
 *  done. Used by one thread at a time. */
class ISoundDeviceList : public IRefCounted
{
public:
	virtual ~ISoundDeviceList() {}

	/** Number of devices. */
	virtual int getDeviceCount() = 0;

	/** The identifier of device index (owned by the list), or null when out of range. */
	virtual const char* getDeviceID(int index) = 0;

	/** The description of device index (owned by the list), or null when out of range. */
	virtual const char* getDeviceDescription(int index) = 0;
};

} // namespace tolvanic

#endif
