// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_AUDIO_STREAM_WAV_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_AUDIO_STREAM_WAV_H_INCLUDED

#include "IAudioStream.h"

namespace tolvanic
{

class IFileReader;

/** Decodes RIFF/WAVE files with uncompressed PCM: 8-bit unsigned, 16-bit and 24-bit signed,
 *  mono or stereo. The constructor parses the header; reading and seeking go straight through
 *  the reader, whose position is the stream's position. 24-bit samples are delivered as
 *  16-bit samples. Used by one thread at a time. */
class CTolvanicAudioStreamWAV : public IAudioStream
{
public:
	/** Parses the file; on failure logs why and releases the reader (isOk() false). */
	explicit CTolvanicAudioStreamWAV(IFileReader* file);
	virtual ~CTolvanicAudioStreamWAV();

	virtual SAudioStreamFormat getFormat();
	virtual bool setPosition(int frame);
	virtual int readFrames(void* target, int frameCount);

	/** True after a successful parse. */
	bool isOk() const { return file != 0; }

	/** Reader position of the first byte of sample data. */
	int getDataStart() const { return dataStart; }

private:
	bool parse();
	int bytesPerFileFrame() const;

	IFileReader* file; // owned, one reference; null after a failed parse
	SAudioStreamFormat format;
	int dataStart;
	bool is24Bit;
};

} // namespace tolvanic

#endif
