// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_AUDIO_STREAM_LOADER_WAV_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_AUDIO_STREAM_LOADER_WAV_H_INCLUDED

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

/** The built-in loader of WAV files: claims names containing ".wav" and builds
 *  CTolvanicAudioStreamWAV streams. */
class CTolvanicAudioStreamLoaderWAV : public IAudioStreamLoader
{
public:
	explicit CTolvanicAudioStreamLoaderWAV(tv_internal::io::IFileSystem* fileSystem);
	virtual ~CTolvanicAudioStreamLoaderWAV();

	virtual bool isALoadableFileExtension(const char* fileName);
	virtual IAudioStream* createAudioStream(IFileReader* file);

private:
	tv_internal::io::IFileSystem* fileSystem; // owned, one reference; otherwise unused
};

} // namespace tolvanic

#endif
