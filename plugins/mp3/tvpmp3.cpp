// SPDX-License-Identifier: Zlib
// The MP3 decoder plugin: registers its stream loader with the engine that loads it.
#include "CTolvanicAudioStreamLoaderMP3.h"
#include "ISoundEngine.h"

namespace tolvanic
{

// Looked up by its C++ name; the library passes itself and its version text.
__attribute__((visibility("default"))) void tolvanicPluginInit(ISoundEngine* engine, const char* version);

void tolvanicPluginInit(ISoundEngine* engine, const char* /*version*/)
{
	if (!engine)
		return;
	IAudioStreamLoader* loader = new CTolvanicAudioStreamLoaderMP3();
	engine->registerAudioStreamLoader(loader);
	loader->drop();
}

} // namespace tolvanic
