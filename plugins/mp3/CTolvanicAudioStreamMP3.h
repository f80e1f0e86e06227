// SPDX-License-Identifier: Zlib
#ifndef TVPMP3_C_TOLVANIC_AUDIO_STREAM_MP3_H_INCLUDED
#define TVPMP3_C_TOLVANIC_AUDIO_STREAM_MP3_H_INCLUDED

#include <tolvanic/IAudioStream.h>

struct mpg123_handle_struct;

namespace tolvanic
{

class IFileReader;

/** An MP3 decoder stream on libmpg123: signed 16-bit mono or stereo at the file's rate,
 *  gapless (encoder delay and padding removed), sample-accurate seeking, length known after
 *  a scan (-1 when it cannot be determined). Reads through the engine's file reader. */
class CTolvanicAudioStreamMP3 : public IAudioStream
{
public:
	/** Opens the stream over file (grabbed). isOk() tells whether it is MP3 content. */
	explicit CTolvanicAudioStreamMP3(IFileReader* file);
	virtual ~CTolvanicAudioStreamMP3();

	virtual SAudioStreamFormat getFormat();
	virtual bool setPosition(int pos);
	virtual int readFrames(void* target, int frameCountToRead);

	bool isOk() const { return ok; }

private:
	bool open();

	IFileReader* file;            // owned, one reference
	mpg123_handle_struct* handle; // owned
	SAudioStreamFormat format;
	bool ok;
	bool ended;
};

} // namespace tolvanic

#endif
