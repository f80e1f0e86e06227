// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_AUDIO_STREAM_OGG_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_AUDIO_STREAM_OGG_H_INCLUDED

#include "IAudioStream.h"
#include "IFileReader.h"

// The header's ready-made stdio callback tables are unused here and would only warn.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <vector>

namespace tolvanic
{

/** Decodes an Ogg Vorbis file into signed 16-bit little-endian interleaved frames.
 *  libvorbisfile reads through the reader callbacks below, so disk files, memory and
 *  application file factories decode alike. Logs nothing: the engine reports failures.
 *  Damaged files are kept off the library's faulty paths: a chain it would fail to open
 *  after reading a link's headers is refused, and a seek before the first intact page of a
 *  damaged stream reopens the decoder and decodes forward instead of seeking. */
class CTolvanicAudioStreamOGG : public IAudioStream
{
public:
	/** Opens the decoder on file (grabbed while the stream is OK); null leaves it not OK. */
	explicit CTolvanicAudioStreamOGG(IFileReader* file);
	virtual ~CTolvanicAudioStreamOGG();

	virtual SAudioStreamFormat getFormat();
	virtual bool setPosition(int pos);
	virtual int readFrames(void* target, int frameCountToRead);

	/** True when the file was an Ogg Vorbis stream with a playable format. */
	bool isOk() const { return file != 0; }

	// Reader callbacks handed to libvorbisfile; the data source is the IFileReader.
	static size_t OggFileRead(void* buffer, size_t size, size_t count, void* source);
	static int OggFileSeek(void* source, ogg_int64_t offset, int whence);
	static int OggFileClose(void* source);
	static long OggFileTell(void* source);

private:
	CTolvanicAudioStreamOGG(const CTolvanicAudioStreamOGG&) = delete;
	CTolvanicAudioStreamOGG& operator=(const CTolvanicAudioStreamOGG&) = delete;

	/** Where a playable logical stream starts, and up to which frame a seek into it must not
	 *  go through the library's sample seek (-1: no frame). */
	struct SLink
	{
		long long firstFrame;
		long long guardedUpTo;
	};

	/** Opens the library's decoder on the reader at its current position, after checking
	 *  that the library can open the file's links without losing memory when asked to. */
	bool openDecoder(bool checkLinks);
	/** Frames of the leading logical streams that share the first one's rate and channels;
	 *  records each of them in links. */
	long long findPlayableLinks();
	/** Reopens the decoder at the start and decodes up to pos; not OK when that fails. */
	bool reopenAndSkipTo(int pos);

	OggVorbis_File decoder; // open while file is not null
	IFileReader* file;      // one reference while OK, else null
	SAudioStreamFormat format;
	std::vector<SLink> links;
	// Set once the library could not make a link's decoder (a codebook that does not decode):
	// it keeps that link half made, and a second attempt divides by zero inside the library,
	// so the stream delivers nothing more and does not seek from then on.
	bool linkUnusable = false;
};

} // namespace tolvanic

#endif
