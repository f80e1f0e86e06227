// SPDX-License-Identifier: Zlib
// The MP3 plugin's decoder stream over arbitrary bytes: open and scan, read to the end,
// seek around.
#include "CTolvanicAudioStreamMP3.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	tv_internal::io::CMemoryReadFile* file = tolvanic_fuzz::openBytes(data, size, "fuzz.mp3");
	tolvanic::CTolvanicAudioStreamMP3* stream = new tolvanic::CTolvanicAudioStreamMP3(file);
	file->drop();
	if (stream->isOk())
	{
		tolvanic_fuzz::drain(stream, 1 << 22);
		tolvanic_fuzz::seekAround(stream, (uint32_t)size * 2654435761u);
	}
	stream->drop();
	return 0;
}
