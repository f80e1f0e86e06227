// SPDX-License-Identifier: Zlib
// Compiled once per kind of library: with TOLVANIC_LINKED_MP3 for a static library that
// carries the MP3 decoder, without it for every other.
#include "LinkedLoaders.h"

#include <tolvanic/ISoundEngine.h>

#ifdef TOLVANIC_LINKED_MP3
#include "CTolvanicAudioStreamLoaderMP3.h"
#endif

namespace tv_internal
{

void registerLinkedLoaders(tolvanic::ISoundEngine* engine)
{
#ifdef TOLVANIC_LINKED_MP3
	tolvanic::IAudioStreamLoader* loader = new tolvanic::CTolvanicAudioStreamLoaderMP3();
	engine->registerAudioStreamLoader(loader);
	loader->drop();
#else
	(void)engine;
#endif
}

} // namespace tv_internal
