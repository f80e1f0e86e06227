// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicPurePCMSoundSource.h"

#include "engine/CTolvanicBufferedSamples.h"

namespace tolvanic
{

// Wraps raw samples in a buffered block at construction, so playing needs neither reader nor
// decoder. The frame count is cut to what the memory holds before the block is made, and the block
// then either copies the memory or points straight at it.
CTolvanicPurePCMSoundSource::CTolvanicPurePCMSoundSource(void* memory, int size, SAudioStreamFormat format,
                                                         const char* name, CTolvanicSoundEngine* engine,
                                                         bool copyMemory)
    : CTolvanicSoundSource(name, STREAM_MODE_NO_STREAMING, engine), ownsData(copyMemory)
{
	// Read no byte beyond what the application handed over: keep the whole frames
	// that fit.
	const long long frameBytes = (long long)format.channelCount * format.getSampleSize();
	if (format.frameCount < 0)
		format.frameCount = 0;
	if (frameBytes > 0)
	{
		// With 16-bit stereo a frame is 4 bytes, so 10 bytes hold 2 whole frames and a claimed
		// count of 5 becomes 2.
		const long long framesHeld = size > 0 ? (long long)size / frameBytes : 0;
		if ((long long)format.frameCount > framesHeld)
			format.frameCount = (int)framesHeld;
	}
	audioFormat = format;

	if (copyMemory)
		bufferedSamples = new CTolvanicBufferedSamples(memory, format);
	else
	{
		bufferedSamples = new CTolvanicBufferedSamples();
		bufferedSamples->format = format;
		bufferedSamples->data = static_cast<unsigned char*>(memory);
	}
}

// Clearing data leaves the block's own destructor, which calls free on it, nothing to release.
CTolvanicPurePCMSoundSource::~CTolvanicPurePCMSoundSource()
{
	// The application's memory is not ours to free.
	if (!ownsData && bufferedSamples)
		bufferedSamples->data = 0;
}

void CTolvanicPurePCMSoundSource::forceReloadAtNextUse()
{
}

IFileReader* CTolvanicPurePCMSoundSource::createReadFileFromSource(tv_internal::io::IFileSystem*)
{
	return 0;
}

void CTolvanicPurePCMSoundSource::preload(tv_internal::io::IFileSystem*)
{
}

} // namespace tolvanic
