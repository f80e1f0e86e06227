// SPDX-License-Identifier: Zlib
// The MP3 decoder plugin: registers its stream loader with the engine that loads it.
#include "CTolvanicAudioStreamLoaderMP3.h"
#include <tolvanic/ISoundEngine.h>

// Looked up by its C++ name (global namespace); the library passes itself and its version.
__attribute__((visibility("default"))) void tolvanicPluginInit(tolvanic::ISoundEngine* engine,
                                                               const char* version);

void tolvanicPluginInit(tolvanic::ISoundEngine* engine, const char* /*version*/)
{
	if (!engine)
		return;
	tolvanic::IAudioStreamLoader* loader = new tolvanic::CTolvanicAudioStreamLoaderMP3();
	engine->registerAudioStreamLoader(loader);
	loader->drop();
}
