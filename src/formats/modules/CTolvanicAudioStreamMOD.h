// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_AUDIO_STREAM_MOD_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_AUDIO_STREAM_MOD_H_INCLUDED

#include "IAudioStream.h"
#include "IFileReader.h"

#include <dumb.h>

namespace tolvanic
{

/** Plays a tracker module (MOD, XM, S3M or IT) once from its start to the point where it
 *  would loop, as signed 16-bit stereo at 44100 Hz in the host's byte order. The module is
 *  read through the DUMB file callbacks below. Seeks to any frame up to its length when the
 *  length is known. Logs nothing. */
class CTolvanicAudioStreamMOD : public IAudioStream
{
public:
	/** Loads the module from file (grabbed until destruction) and starts rendering. */
	explicit CTolvanicAudioStreamMOD(IFileReader* file);
	virtual ~CTolvanicAudioStreamMOD();

	virtual SAudioStreamFormat getFormat();

	/** Restarts the module for pos <= 0 (true). A later frame up to the length starts the
	 *  song at that time, as DUMB starts a renderer there (true); beyond the length, with the
	 *  length unknown or when DUMB cannot start there, false and playback goes on as it was. */
	virtual bool setPosition(int pos);

	/** True when the module's length is known: it seeks within it. */
	virtual bool getIsSeekingSupported() { return module != 0 && format.frameCount >= 0; }
	virtual int readFrames(void* target, int frameCountToRead);

	/** True when one of the four module readers accepted the data. */
	bool isOk() const { return module != 0; }

	// DUMB file callbacks; the file pointer DUMB passes back is the IFileReader.
	static int DUMBskip(void* f, long n);
	static int DUMBgetc(void* f);
	static long DUMBgetnc(char* ptr, long n, void* f);
	static void DUMBclose(void* f);

	/** Loop callback: tells the renderer to stop where the module would loop. */
	static int DUMBloop(void* data);

private:
	CTolvanicAudioStreamMOD(const CTolvanicAudioStreamMOD&) = delete;
	CTolvanicAudioStreamMOD& operator=(const CTolvanicAudioStreamMOD&) = delete;

	/** A new renderer at position (DUMB time units from the start) with the loop and end
	 *  callbacks installed, or null. */
	DUH_SIGRENDERER* startRenderer(long position);

	IFileReader* file; // one reference from construction to destruction, or null
	SAudioStreamFormat format;
	DUH* module;               // owned, null when loading failed
	DUH_SIGRENDERER* renderer; // owned, null when none could be started
};

} // namespace tolvanic

#endif
