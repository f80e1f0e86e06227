// SPDX-License-Identifier: Zlib
// Creates the silent engine, which needs no audio hardware, prints its driver name and the
// output devices, and shuts it down again.
#include <tolvanic/tolvanic.h>

#include <cstdio>

using namespace tolvanic;

int main()
{
	// Single-threaded and printing its log lines, so the engine's own messages appear here.
	ISoundEngine* engine = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT);
	if (!engine)
	{
		std::printf("Could not create the sound engine.\n");
		return 1;
	}
	std::printf("Driver: %s\n", engine->getDriverName());

	ISoundDeviceList* devices = createSoundDeviceList();
	if (!devices)
	{
		std::printf("Could not list the output devices.\n");
		engine->drop();
		return 1;
	}
	std::printf("Output devices: %d\n", devices->getDeviceCount());
	for (int i = 0; i < devices->getDeviceCount(); ++i)
	{
		const char* id = devices->getDeviceID(i);
		std::printf("  %d: \"%s\" %s\n", i, id ? id : "", devices->getDeviceDescription(i));
	}

	devices->drop();
	engine->drop();
	return 0;
}
