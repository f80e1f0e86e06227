// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_VIRTUAL_OUTPUT_SELECTION_H_INCLUDED
#define TOLVANIC_TESTS_VIRTUAL_OUTPUT_SELECTION_H_INCLUDED

#include "platform/audio/AudioHardware.h"
#include "support/CVirtualOutputDevice.h"

#include <memory>

namespace tolvanic_test
{

/** For the life of the object, devices open on the virtual backend (registered here), and the next one opened
 *  is device (a fresh, unscripted one unless given). Restores ALSA at the end. */
class VirtualOutputSelection
{
public:
	explicit VirtualOutputSelection(std::shared_ptr<tv_internal::audio::CVirtualOutputDevice> d =
	                                    std::make_shared<tv_internal::audio::CVirtualOutputDevice>())
	    : device(d)
	{
		tv_internal::audio::CVirtualOutputDevice::registerBackend();
		tv_internal::audio::selectAudioOutputBackend("virtual");
		tv_internal::audio::CVirtualOutputDevice::setNextDevice(device);
	}
	~VirtualOutputSelection()
	{
		tv_internal::audio::CVirtualOutputDevice::setNextDevice(nullptr);
		tv_internal::audio::selectAudioOutputBackend("alsa");
	}
	VirtualOutputSelection(const VirtualOutputSelection&) = delete;
	VirtualOutputSelection& operator=(const VirtualOutputSelection&) = delete;

	std::shared_ptr<tv_internal::audio::CVirtualOutputDevice> device;
};

} // namespace tolvanic_test

#endif
