// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicMemorySoundSource.h"

#include "platform/io/IFileSystem.h"

#include <cstring>
#include <new>

namespace tolvanic
{

// Serves a sound file from memory, either the application's block or a private copy made at
// construction, by creating readers over those bytes on request; with a null block there is no
// reader.
CTolvanicMemorySoundSource::CTolvanicMemorySoundSource(void* mem, int sizeInBytes, const char* name,
                                                       CTolvanicSoundEngine* engine, bool copyMemory)
    : CTolvanicSoundSource(name, STREAM_MODE_NO_STREAMING, engine), memory(static_cast<unsigned char*>(mem)),
      size(sizeInBytes), ownsMemory(copyMemory)
{
	if (copyMemory && memory)
	{
		// A failed allocation gives null instead of throwing, and a size of zero or less takes the
		// same path.
		unsigned char* copy = size > 0 ? new (std::nothrow) unsigned char[size] : 0;
		if (copy)
			std::memcpy(copy, memory, size_t(size));
		// Without a copy there is nothing to read: the source then fails to open.
		memory = copy;
		if (!copy)
			size = 0;
	}
}

CTolvanicMemorySoundSource::~CTolvanicMemorySoundSource()
{
	// Only a private copy came from new[]; the application's block must not be deleted here.
	if (ownsMemory && memory)
		delete[] memory;
	memory = 0;
}

IFileReader* CTolvanicMemorySoundSource::createReadFileFromSource(tv_internal::io::IFileSystem*)
{
	if (!memory)
		return 0;
	return tv_internal::io::createMemoryReadFile(memory, size, name.c_str(), false);
}

} // namespace tolvanic
