// SPDX-License-Identifier: Zlib
#ifndef TVPMP3_C_TOLVANIC_AUDIO_STREAM_LOADER_MP3_H_INCLUDED
#define TVPMP3_C_TOLVANIC_AUDIO_STREAM_LOADER_MP3_H_INCLUDED

#include <tolvanic/IAudioStreamLoader.h>

namespace tolvanic
{

/** Claims names containing ".mp3" and accepts MP3 content under any name. */
class CTolvanicAudioStreamLoaderMP3 : public IAudioStreamLoader
{
public:
	virtual bool isALoadableFileExtension(const char* fileName);
	virtual IAudioStream* createAudioStream(IFileReader* file);
};

} // namespace tolvanic

#endif
