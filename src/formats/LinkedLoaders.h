// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_LINKED_LOADERS_H_INCLUDED
#define TOLVANIC_LINKED_LOADERS_H_INCLUDED

namespace tolvanic
{
class ISoundEngine;
}

namespace tv_internal
{

/** Registers with engine the stream loaders that this build of the library carries beyond
 *  the built-in WAV, Ogg Vorbis and module loaders, after them and before any plugin's: the
 *  MP3 decoder in a static library built with it, so that a program of one file plays MP3
 *  without a plugin file; none in the shared library, which takes MP3 from its plugin. */
void registerLinkedLoaders(tolvanic::ISoundEngine* engine);

} // namespace tv_internal

#endif
