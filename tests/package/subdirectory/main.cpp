// SPDX-License-Identifier: Zlib
// A game built together with Tolvanic: checks that TOLVANIC_PLUGIN_DIR is the directory its
// project expects (first argument), loads the MP3 plugin from there and opens the MP3 file
// named as the second argument with it.
#include <tolvanic/tolvanic.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
	if (argc != 3)
		return 2;
	if (std::strcmp(argv[1], TOLVANIC_PLUGIN_DIR) != 0)
	{
		std::printf("FAIL: TOLVANIC_PLUGIN_DIR is %s, not %s\n", TOLVANIC_PLUGIN_DIR, argv[1]);
		return 1;
	}
	tolvanic::ISoundEngine* engine = tolvanic::createTolvanicDevice(tolvanic::DRIVER_NULL, 0);
	if (!engine)
		return 1;
	bool ok = engine->loadPlugins(TOLVANIC_PLUGIN_DIR);
	tolvanic::ISoundSource* mp3 = ok ? engine->addSoundSourceFromFile(argv[2]) : 0;
	ok = mp3 && mp3->getAudioFormat().channelCount == 2;
	engine->drop();
	std::printf("%s: the MP3 plugin from %s opens %s\n", ok ? "OK" : "FAIL", TOLVANIC_PLUGIN_DIR, argv[2]);
	return ok ? 0 : 1;
}
