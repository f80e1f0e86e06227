// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_AUDIO_STREAM_LOADER_H_INCLUDED
#define TOLVANIC_I_AUDIO_STREAM_LOADER_H_INCLUDED

#include "IAudioStream.h"
#include "IRefCounted.h"

namespace tolvanic
{

class IFileReader;

/** Knows one family of audio formats and builds decoder streams for it.
 *  Register one with ISoundEngine::registerAudioStreamLoader (from any thread). The engine
 *  calls it on the thread that starts or preloads a sound, without its engine lock unless
 *  that thread holds it already (a mixing callback that plays), and with the source's load
 *  lock held; it may call the engine. Two threads may ask it for two files at once. */
class IAudioStreamLoader : public IRefCounted
{
public:
	virtual ~IAudioStreamLoader() {}

	/** Whether a (lower-cased) file name looks like this loader's format. Only decides
	 *  whether the loader is asked first; it may be asked for other files too. */
	virtual bool isALoadableFileExtension(const char* fileName) = 0;

	/** A new stream over file (positioned at its start) with one reference for the caller,
	 *  or null when the content is not this loader's. A stream that keeps the reader grabs it. */
	virtual IAudioStream* createAudioStream(IFileReader* file) = 0;
};

} // namespace tolvanic

#endif
