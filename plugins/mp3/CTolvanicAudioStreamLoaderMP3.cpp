// SPDX-License-Identifier: Zlib
#include "CTolvanicAudioStreamLoaderMP3.h"

#include "CTolvanicAudioStreamMP3.h"

#include <cstring>

namespace tolvanic
{

// Screens files by name, then lets the decoder's attempt to open the content decide whether a
// stream is returned.
bool CTolvanicAudioStreamLoaderMP3::isALoadableFileExtension(const char* fileName)
{
	return fileName && strstr(fileName, ".mp3") != 0;
}

IAudioStream* CTolvanicAudioStreamLoaderMP3::createAudioStream(IFileReader* file)
{
	if (!file)
		return 0;
	CTolvanicAudioStreamMP3* stream = new CTolvanicAudioStreamMP3(file);
	if (stream->isOk())
		return stream;
	// Gives up the reference from new; the stream's destructor then closes the decoder and drops
	// its grab on file.
	stream->drop();
	return 0;
}

} // namespace tolvanic
