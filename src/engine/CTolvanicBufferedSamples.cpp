// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicBufferedSamples.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace tolvanic
{

CTolvanicBufferedSamples::CTolvanicBufferedSamples() : format(), data(0)
{
	format.channelCount = 0;
	format.frameCount = 0;
	format.sampleRate = 0;
	format.sampleFormat = SAMPLE_FORMAT_U8;
}

CTolvanicBufferedSamples::CTolvanicBufferedSamples(void* source, const SAudioStreamFormat& f)
    : format(f), data(0)
{
	const long long size = getByteSize();
	// Every consumer measures the data in signed 32-bit bytes, so a larger block is refused
	// here rather than allocated and then read with a wrapped size.
	if (size <= 0 || size > INT_MAX)
		return;
	data = static_cast<unsigned char*>(std::malloc(size_t(size)));
	if (!data)
		return;
	if (source)
		std::memcpy(data, source, size_t(size));
	else
		std::memset(data, 0, size_t(size));
}

CTolvanicBufferedSamples::~CTolvanicBufferedSamples()
{
	std::free(data);
	data = 0;
}

bool CTolvanicBufferedSamples::setFrameCapacity(int frames)
{
	SAudioStreamFormat resized = format;
	resized.frameCount = frames > 0 ? frames : 0;
	const long long size = resized.getSampleDataSize64();
	if (size <= 0 || size > INT_MAX)
		return false;
	unsigned char* moved = static_cast<unsigned char*>(std::realloc(data, size_t(size)));
	if (!moved)
		return false;
	const long long kept = getByteSize();
	if (size > kept)
		std::memset(moved + kept, 0, size_t(size - kept));
	data = moved;
	format.frameCount = resized.frameCount;
	return true;
}

long long CTolvanicBufferedSamples::getByteSize() const
{
	long long size = format.getSampleDataSize64();
	return size > 0 ? size : 0;
}

} // namespace tolvanic
