// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_VIRTUAL_OUTPUT_SELECTION_H_INCLUDED
#define TOLVANIC_TESTS_VIRTUAL_OUTPUT_SELECTION_H_INCLUDED

#include "platform/audio/AudioHardware.h"
#include "support/CVirtualOutputDevice.h"

#include <memory>
#include <string>

namespace tolvanic_test
{

/** For the life of the object, devices open on the virtual backend (registered here), and the next one opened
 *  is device (a fresh, unscripted one unless given). Restores the backend selected before at the end, and
 *  the virtual backend's device names (see CVirtualOutputDevice::setDeviceNames) to none. */
class VirtualOutputSelection
{
public:
	explicit VirtualOutputSelection(std::shared_ptr<tv_internal::audio::CVirtualOutputDevice> d =
	                                    std::make_shared<tv_internal::audio::CVirtualOutputDevice>())
	    : device(d), previous(tv_internal::audio::getSelectedAudioOutputBackend())
	{
		tv_internal::audio::CVirtualOutputDevice::registerBackend();
		tv_internal::audio::selectAudioOutputBackend("virtual");
		tv_internal::audio::CVirtualOutputDevice::setNextDevice(device);
	}
	~VirtualOutputSelection()
	{
		tv_internal::audio::CVirtualOutputDevice::setNextDevice(nullptr);
		tv_internal::audio::CVirtualOutputDevice::setDeviceNames(nullptr, {});
		tv_internal::audio::selectAudioOutputBackend(previous.c_str());
	}
	VirtualOutputSelection(const VirtualOutputSelection&) = delete;
	VirtualOutputSelection& operator=(const VirtualOutputSelection&) = delete;

	std::shared_ptr<tv_internal::audio::CVirtualOutputDevice> device;

private:
	const std::string previous;
};

} // namespace tolvanic_test

#endif
