// SPDX-License-Identifier: Zlib
#include "formats/modules/CTolvanicAudioStreamLoaderMOD.h"

#include "formats/modules/CTolvanicAudioStreamMOD.h"
#include "platform/io/IFileSystem.h"

#include <cstring>

namespace tolvanic
{

// Claims module files by name alone and leaves the real test to the stream's constructor, whose
// failure to load the data becomes a null result.
CTolvanicAudioStreamLoaderMOD::CTolvanicAudioStreamLoaderMOD(tv_internal::io::IFileSystem* fs)
    : fileSystem(fs)
{
	if (fileSystem)
		fileSystem->grab();
}

CTolvanicAudioStreamLoaderMOD::~CTolvanicAudioStreamLoaderMOD()
{
	if (fileSystem)
		fileSystem->drop();
}

bool CTolvanicAudioStreamLoaderMOD::isALoadableFileExtension(const char* fileName)
{
	if (!fileName)
		return false;
	static const char* const Extensions[] = {".mod", ".xm", ".s3m", ".it"};
	// Case-sensitive and matched anywhere in the name: "a.mod.bak" is claimed, "A.MOD" is not.
	for (const char* extension : Extensions)
		if (std::strstr(fileName, extension))
			return true;
	return false;
}

IAudioStream* CTolvanicAudioStreamLoaderMOD::createAudioStream(IFileReader* file)
{
	CTolvanicAudioStreamMOD* stream = new CTolvanicAudioStreamMOD(file);
	if (stream->isOk())
		return stream;
	// Dropping the only reference destroys the stream, which in turn releases its reference on
	// file.
	stream->drop();
	return 0;
}

} // namespace tolvanic
