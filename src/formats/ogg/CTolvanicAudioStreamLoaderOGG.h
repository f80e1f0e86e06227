// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_AUDIO_STREAM_LOADER_OGG_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_AUDIO_STREAM_LOADER_OGG_H_INCLUDED

#include "IAudioStreamLoader.h"

namespace tv_internal
{
namespace io
{
class IFileSystem;
}
} // namespace tv_internal

namespace tolvanic
{

/** Builds CTolvanicAudioStreamOGG streams; claims names containing ".ogg" or ".oga". */
class CTolvanicAudioStreamLoaderOGG : public IAudioStreamLoader
{
public:
	/** Grabs fileSystem (may be null). */
	explicit CTolvanicAudioStreamLoaderOGG(tv_internal::io::IFileSystem* fileSystem);
	virtual ~CTolvanicAudioStreamLoaderOGG();

	virtual bool isALoadableFileExtension(const char* fileName);

	/** A new Ogg Vorbis stream over file with one reference for the caller, or null. */
	virtual IAudioStream* createAudioStream(IFileReader* file);

private:
	CTolvanicAudioStreamLoaderOGG(const CTolvanicAudioStreamLoaderOGG&) = delete;
	CTolvanicAudioStreamLoaderOGG& operator=(const CTolvanicAudioStreamLoaderOGG&) = delete;

	tv_internal::io::IFileSystem* fileSystem; // owned, one reference, or null
};

} // namespace tolvanic

#endif
