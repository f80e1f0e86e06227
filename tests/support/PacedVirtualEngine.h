// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_PACED_VIRTUAL_ENGINE_H_INCLUDED
#define TOLVANIC_TESTS_PACED_VIRTUAL_ENGINE_H_INCLUDED

#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "platform/io/IFileSystem.h"
#include "support/CVirtualOutputDevice.h"
#include "support/VirtualOutputSelection.h"
#include "tolvanic.h"

#include <chrono>
#include <memory>

namespace tolvanic_test
{

/** The output driver on a fresh virtual device that asks for a buffer every period on a thread
 *  of its own, as a sound card would (256 frames per 5.8 ms unless given), for the life of the
 *  object. The engine is dropped at the end, also when a test returns early, before the
 *  virtual backend is deselected; dropEngine() drops it sooner. */
class PacedVirtualEngine
{
public:
	explicit PacedVirtualEngine(int options = tolvanic::OPTION_MULTI_THREADED,
	                            std::chrono::microseconds period = std::chrono::microseconds(5805))
	    : device(std::make_shared<tv_internal::audio::CVirtualOutputDevice>()), selection(device)
	{
		device->setPaced(true, period);
		tv_internal::io::IFileSystem* fileSystem = tv_internal::io::createFileSystem();
		engine = new tolvanic::CTolvanicCoreAudioSoundEngine(fileSystem, options);
		fileSystem->drop();
	}
	~PacedVirtualEngine() { dropEngine(); }
	PacedVirtualEngine(const PacedVirtualEngine&) = delete;
	PacedVirtualEngine& operator=(const PacedVirtualEngine&) = delete;

	void dropEngine()
	{
		if (engine)
			engine->drop();
		engine = nullptr;
	}

	std::shared_ptr<tv_internal::audio::CVirtualOutputDevice> device;
	VirtualOutputSelection selection;
	tolvanic::CTolvanicCoreAudioSoundEngine* engine;
};

} // namespace tolvanic_test

#endif
