// SPDX-License-Identifier: Zlib
#include "formats/wav/CTolvanicAudioStreamLoaderWAV.h"

#include "formats/wav/CTolvanicAudioStreamWAV.h"
#include "platform/io/IFileSystem.h"

#include <cstring>

namespace tolvanic
{

// Claims files by name, then lets the stream's constructor parse the header and hands out only
// streams that parsed; the file system is merely kept referenced until destruction.
CTolvanicAudioStreamLoaderWAV::CTolvanicAudioStreamLoaderWAV(tv_internal::io::IFileSystem* fs)
    : fileSystem(fs)
{
	if (fileSystem)
		fileSystem->grab();
}

CTolvanicAudioStreamLoaderWAV::~CTolvanicAudioStreamLoaderWAV()
{
	if (fileSystem)
		fileSystem->drop();
}

bool CTolvanicAudioStreamLoaderWAV::isALoadableFileExtension(const char* fileName)
{
	// Case-sensitive and matched anywhere in the name: "a.wav.bak" is claimed, "A.WAV" is not.
	return fileName && std::strstr(fileName, ".wav") != 0;
}

IAudioStream* CTolvanicAudioStreamLoaderWAV::createAudioStream(IFileReader* file)
{
	CTolvanicAudioStreamWAV* stream = new CTolvanicAudioStreamWAV(file);
	if (stream->isOk())
		return stream;
	// The failed parse has already given back the stream's reference to the reader, so the
	// caller's own is untouched.
	stream->drop();
	return 0;
}

} // namespace tolvanic
