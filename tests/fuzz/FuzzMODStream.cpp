// SPDX-License-Identifier: Zlib
// The tracker-module stream over arbitrary bytes: load, render (bounded: a module may play
// for hours before it loops), restart, seek into the middle, refuse seeks past the end.
#include "FuzzSupport.h"
#include "formats/modules/CTolvanicAudioStreamMOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The stream tries the four module readers on the content; the name plays no part.
	tv_internal::io::CMemoryReadFile* file = tolvanic_fuzz::openBytes(data, size, "fuzz.mod");
	tolvanic::CTolvanicAudioStreamMOD* stream = new tolvanic::CTolvanicAudioStreamMOD(file);
	file->drop();
	if (stream->isOk())
	{
		tolvanic_fuzz::drain(stream, 1 << 17);
		tolvanic_fuzz::check(stream->setPosition(0));
		tolvanic_fuzz::drain(stream, 4096);
		const int length = stream->getFormat().frameCount;
		if (length > 0)
		{
			// DUMB may fail to start there; the stream then plays on where it was.
			stream->setPosition(length / 2);
			tolvanic_fuzz::drain(stream, 4096);
		}
		tolvanic_fuzz::check(!stream->setPosition(length < 0 ? 1 : length + 1));
		tolvanic_fuzz::drain(stream, 4096);
	}
	stream->drop();
	return 0;
}
