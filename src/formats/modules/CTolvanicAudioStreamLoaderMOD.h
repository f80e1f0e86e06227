// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_AUDIO_STREAM_LOADER_MOD_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_AUDIO_STREAM_LOADER_MOD_H_INCLUDED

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

/** Builds CTolvanicAudioStreamMOD streams; claims names containing ".mod", ".xm", ".s3m"
 *  or ".it". */
class CTolvanicAudioStreamLoaderMOD : public IAudioStreamLoader
{
public:
	/** Grabs fileSystem (may be null). */
	explicit CTolvanicAudioStreamLoaderMOD(tv_internal::io::IFileSystem* fileSystem);
	virtual ~CTolvanicAudioStreamLoaderMOD();

	virtual bool isALoadableFileExtension(const char* fileName);

	/** A new module stream over file with one reference for the caller, or null. */
	virtual IAudioStream* createAudioStream(IFileReader* file);

private:
	CTolvanicAudioStreamLoaderMOD(const CTolvanicAudioStreamLoaderMOD&) = delete;
	CTolvanicAudioStreamLoaderMOD& operator=(const CTolvanicAudioStreamLoaderMOD&) = delete;

	tv_internal::io::IFileSystem* fileSystem; // one reference, or null
};

} // namespace tolvanic

#endif
