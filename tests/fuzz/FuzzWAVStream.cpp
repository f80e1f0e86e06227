// SPDX-License-Identifier: Zlib
// The WAV decoder stream over arbitrary bytes: parse, read to the end, seek around.
#include "FuzzSupport.h"
#include "formats/wav/CTolvanicAudioStreamWAV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	tv_internal::io::CMemoryReadFile* file = tolvanic_fuzz::openBytes(data, size, "fuzz.wav");
	tolvanic::CTolvanicAudioStreamWAV* stream = new tolvanic::CTolvanicAudioStreamWAV(file);
	file->drop();
	if (stream->isOk())
	{
		tolvanic_fuzz::drain(stream, 1 << 22);
		tolvanic_fuzz::seekAround(stream, (uint32_t)size * 2654435761u);
	}
	stream->drop();
	return 0;
}
