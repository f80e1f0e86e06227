// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_BUFFERED_SAMPLES_AUDIO_STREAM_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_BUFFERED_SAMPLES_AUDIO_STREAM_H_INCLUDED

#include "IAudioStream.h"

namespace tolvanic
{

class CTolvanicBufferedSamples;

/** Presents fully decoded samples as a stream, so that buffered sounds take the same path
 *  as streamed ones. Copies frames from the shared data; allocates nothing. */
class CTolvanicBufferedSamplesAudioStream : public IAudioStream
{
public:
	/** Grabs samples. */
	explicit CTolvanicBufferedSamplesAudioStream(CTolvanicBufferedSamples* samples);
	virtual ~CTolvanicBufferedSamplesAudioStream();

	virtual SAudioStreamFormat getFormat();
	virtual bool setPosition(int pos);
	virtual int readFrames(void* target, int frameCountToRead);

private:
	// Bytes of one frame and of the whole data (0 when there is no data).
	long long bytesPerFrame() const;
	long long dataLength() const;

	CTolvanicBufferedSamples* samples; // owned, one reference
	long long byteCursor;
};

} // namespace tolvanic

#endif
