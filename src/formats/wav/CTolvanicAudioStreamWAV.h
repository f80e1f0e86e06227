// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_AUDIO_STREAM_WAV_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_AUDIO_STREAM_WAV_H_INCLUDED

#include "IAudioStream.h"

namespace tolvanic
{

class IFileReader;

/** Decodes RIFF/WAVE files with uncompressed samples, mono or stereo: PCM of 8 bits
 *  (unsigned), 16, 24 and 32 bits (signed), and IEEE float of 32 and 64 bits, also when
 *  wrapped in WAVE_FORMAT_EXTENSIBLE. The constructor parses the header; reading and seeking
 *  go straight through the reader, whose position is the stream's position. Samples wider
 *  than 16 bits are delivered as 16-bit samples. Used by one thread at a time. */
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

	/** How the samples are stored in the file. */
	enum EFileSamples
	{
		FILE_SAMPLES_U8,
		FILE_SAMPLES_S16,
		FILE_SAMPLES_S24,
		FILE_SAMPLES_S32,
		FILE_SAMPLES_F32,
		FILE_SAMPLES_F64
	};

private:
	bool parse();
	//! Logs why the file is refused.
	void refuse(const char* reason) const;
	/** Checks the encoding and sets how samples are stored; logs why when it refuses. */
	bool acceptFormat(unsigned int formatTag, unsigned int channels, unsigned int bits);
	int bytesPerFileFrame() const;
	int readConverted(unsigned char* target, long long wanted) noexcept;

	IFileReader* file; // owned, one reference; null after a failed parse
	SAudioStreamFormat format;
	int dataStart;
	EFileSamples fileSamples;
	int bytesPerFileSample;
};

} // namespace tolvanic

#endif
