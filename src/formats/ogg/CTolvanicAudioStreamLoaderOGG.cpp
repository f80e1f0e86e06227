// SPDX-License-Identifier: Zlib
#include "formats/ogg/CTolvanicAudioStreamLoaderOGG.h"

#include "formats/ogg/CTolvanicAudioStreamOGG.h"
#include "platform/io/IFileSystem.h"

#include <cstring>

namespace tolvanic
{

// Pairs a name test with the real check: the stream's constructor opens the decoder, and its
// isOk() decides whether the caller gets a stream or null.
CTolvanicAudioStreamLoaderOGG::CTolvanicAudioStreamLoaderOGG(tv_internal::io::IFileSystem* fs)
    : fileSystem(fs)
{
	if (fileSystem)
		fileSystem->grab();
}

CTolvanicAudioStreamLoaderOGG::~CTolvanicAudioStreamLoaderOGG()
{
	if (fileSystem)
		fileSystem->drop();
}

// Matches anywhere in the name, so "a.ogg.bak" passes too; null gives false.
bool CTolvanicAudioStreamLoaderOGG::isALoadableFileExtension(const char* fileName)
{
	// ".oga" is the usual extension of Ogg files holding audio only.
	return fileName && (std::strstr(fileName, ".ogg") != 0 || std::strstr(fileName, ".oga") != 0);
}

IAudioStream* CTolvanicAudioStreamLoaderOGG::createAudioStream(IFileReader* file)
{
	CTolvanicAudioStreamOGG* stream = new CTolvanicAudioStreamOGG(file);
	if (stream->isOk())
		return stream;
	// A failed stream has already released its grab on file, so the caller's own reference is
	// unaffected.
	stream->drop();
	return 0;
}

} // namespace tolvanic
