// SPDX-License-Identifier: Zlib
// The exported entry points: engine creation with driver selection, the version check and
// the device lists.
#include "tolvanic.h"

#include "engine/CSoundDeviceList.h"
#include "engine/CTolvanicNULLSoundEngine.h"
#include "engine/CTolvanicSoundEngine.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "platform/Printer.h"
#include "platform/audio/AudioHardware.h"
#include "platform/io/IFileSystem.h"

#include <cstring>

using tv_internal::os::Printer;

namespace tolvanic
{

namespace
{

// The native output driver; this is the one place that creates it. A non-empty deviceID
// names the output device to open instead of the default one.
CTolvanicSoundEngine* createNativeOutputEngine(tv_internal::io::IFileSystem* fileSystem, int options,
                                               const char* deviceID)
{
	return new CTolvanicCoreAudioSoundEngine(fileSystem, options, deviceID);
}

CTolvanicSoundEngine* createEngine(E_SOUND_OUTPUT_DRIVER driver, int options, const char* deviceID,
                                   tv_internal::io::IFileSystem* fileSystem)
{
	// Only createTolvanicDevice maps DRIVER_AUTO to the native output.
	if (driver == DRIVER_AUTO)
		driver = DRIVER_DIRECTSOUND;

	bool ownFileSystem = false;
	if (!fileSystem)
	{
		fileSystem = tv_internal::io::createFileSystem();
		ownFileSystem = true;
	}

	CTolvanicSoundEngine* engine = 0;
	switch (driver)
	{
	case DRIVER_DIRECTSOUND8:
		Printer::log("DirectSound8 is not supported on this system.");
		break;
	case DRIVER_DIRECTSOUND:
		Printer::log("DirectSound is not supported on this system.");
		break;
	case DRIVER_WINMM:
		Printer::log("WinMM is not supported on this system.");
		break;
	case DRIVER_ALSA:
		// The native output driver is the one that plays through ALSA here; there is no
		// second one under this value.
		Printer::log("ALSA is not supported on this system.");
		Printer::log("DRIVER_ALSA names no driver of its own: use DRIVER_AUTO, whose driver (it calls "
		             "itself CoreAudio) plays through ALSA.");
		break;
	case DRIVER_COREAUDIO:
		engine = createNativeOutputEngine(fileSystem, options, deviceID);
		break;
	case DRIVER_NULL:
		engine = new CTolvanicNULLSoundEngine(fileSystem, options);
		break;
	default:
		break;
	}

	// The engine holds its own reference; without one the file system goes here.
	if (ownFileSystem && fileSystem)
		fileSystem->drop();

	if (!engine)
		Printer::log("Invalid sound driver specified.", LOG_IMPORTANT);
	return engine;
}

} // namespace

TOLVANIC_API ISoundEngine* createTolvanicDevice(E_SOUND_OUTPUT_DRIVER driver, int options,
                                                const char* deviceID, const char* sdkVersion)
{
	internalCheckTolvanicVersion(sdkVersion);

	if (driver == DRIVER_AUTO)
		driver = DRIVER_COREAUDIO;

	CTolvanicSoundEngine* engine = createEngine(driver, options, deviceID, 0);
	if (!engine)
		return 0;

	// No fallback to another driver.
	if (!engine->isOK())
	{
		engine->drop();
		return 0;
	}

	internalInitEngine(engine);
	return engine;
}

TOLVANIC_API ISoundEngine* internalCreateTolvanicDevice(E_SOUND_OUTPUT_DRIVER driver, int options,
                                                        const char* deviceID,
                                                        tv_internal::io::IFileSystem* fileSystem)
{
	return createEngine(driver, options, deviceID, fileSystem);
}

TOLVANIC_API void internalInitEngine(ISoundEngine* engine)
{
	if (!engine)
		return;
	// The look direction is deliberately not normalised.
	engine->setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(1, 1, 0), vec3d<float>(0, 0, 0),
	                            vec3d<float>(0, 1, 0));
}

TOLVANIC_API void internalCheckTolvanicVersion(const char* sdkVersion)
{
	if (sdkVersion && std::strcmp(sdkVersion, TOLVANIC_SDK_VERSION) == 0)
		return;

	// Wide constants narrowed to 8-bit text by the string conversion.
	string<char> text(L"Warning: The library version of tolvanic (");
	text += string<char>(L"" TOLVANIC_SDK_VERSION);
	text += string<char>(L") does not match the version the application was compiled with (");
	if (sdkVersion)
		text += sdkVersion;
	text += "). This may cause problems.";
	// Straight to standard output: no engine, and so no logger, need exist yet.
	Printer::print(text.c_str(), true);
}

TOLVANIC_API E_SOUND_OUTPUT_DRIVER getAutoSelectedDriverType(E_SOUND_OUTPUT_DRIVER driver)
{
	return driver == DRIVER_AUTO ? DRIVER_COREAUDIO : DRIVER_AUTO;
}

TOLVANIC_API ISoundDeviceList* createSoundDeviceList(E_SOUND_OUTPUT_DRIVER driver, const char* sdkVersion)
{
	(void)driver;
	(void)sdkVersion;
	// The default device first, as always, then every output device the platform names.
	CSoundDeviceList* list = new CSoundDeviceList();
	std::vector<tv_internal::audio::SOutputDeviceName> named;
	tv_internal::audio::appendNamedOutputDevices(named);
	for (const tv_internal::audio::SOutputDeviceName& device : named)
		list->addDevice(device.id.c_str(), device.description.c_str());
	return list;
}

TOLVANIC_API ISoundDeviceList* createAudioRecorderDeviceList(E_SOUND_OUTPUT_DRIVER driver,
                                                             const char* sdkVersion)
{
	return createSoundDeviceList(driver, sdkVersion);
}

TOLVANIC_API void* createTolvanicAudioRecorder(ISoundEngine* engine, E_SOUND_OUTPUT_DRIVER driver,
                                               const char* deviceID, const char* sdkVersion)
{
	(void)driver;
	(void)deviceID;
	internalCheckTolvanicVersion(sdkVersion);
	if (!engine)
		Printer::log("Cannot create IAudioRecorder, no tolvanicDevice provided.");
	// This library has no audio recorder.
	return 0;
}

TOLVANIC_API void setTolvanicLogger(ILogger* logger)
{
	Printer::setApplicationLogger(logger);
}

TOLVANIC_API void setTolvanicLogEventReceiver(ILogEventReceiver* receiver)
{
	Printer::setEventReceiver(receiver);
}

TOLVANIC_API void* internalCreateAudioRecorder(E_SOUND_OUTPUT_DRIVER driver, ISoundEngine* engine,
                                               const char* deviceID)
{
	(void)driver;
	(void)engine;
	(void)deviceID;
	return 0;
}

} // namespace tolvanic
