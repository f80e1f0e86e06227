// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_FUZZ_SUPPORT_H_INCLUDED
#define TOLVANIC_TESTS_FUZZ_SUPPORT_H_INCLUDED

#include "IAudioStream.h"
#include "platform/io/CMemoryReadFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tolvanic_fuzz
{

/** Stops the run with a crash report: a broken stream contract is a finding too. */
inline void check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

/** A reader over the fuzzer's bytes (not copied), named name, one reference. */
inline tv_internal::io::CMemoryReadFile* openBytes(const uint8_t* data, size_t size, const char* name)
{
	return new tv_internal::io::CMemoryReadFile(const_cast<uint8_t*>(data), (int)size, name, false);
}

/** Reads the stream the way the mixer does, 2048 frames at a time, at most maxFrames in all,
 *  and checks what readFrames promises: never more than asked, never a byte beyond. Returns
 *  the frames read. */
inline long long drain(tolvanic::IAudioStream* stream, long long maxFrames)
{
	const tolvanic::SAudioStreamFormat format = stream->getFormat();
	const int frameBytes = format.getFrameSize();
	check(frameBytes > 0 && frameBytes <= 2 * 255);
	const int chunk = 2048;
	// The buffer is exactly one request long, so that ASan sees a write past it.
	std::vector<unsigned char> buffer((size_t)chunk * frameBytes);
	long long total = 0;
	while (total < maxFrames)
	{
		const int n = stream->readFrames(buffer.data(), chunk);
		check(n >= 0 && n <= chunk);
		if (n == 0)
			break;
		total += n;
	}
	return total;
}

/** Seeks to the positions a player asks for (start, middle, end, and out of range), reading
 *  a little after each. */
inline void seekAround(tolvanic::IAudioStream* stream, uint32_t salt)
{
	const tolvanic::SAudioStreamFormat format = stream->getFormat();
	const long long length = format.frameCount;
	const long long wanted[] = {
	    0,         length > 0 ? (long long)(salt % (uint64_t)length) : 0, length / 2, length, -1, length + 1,
	    0x7fffffff};
	int positions[7];
	for (int i = 0; i < 7; ++i)
		positions[i] = (int)(wanted[i] > 0x7fffffff ? 0x7fffffff : wanted[i]);
	for (int pos : positions)
	{
		stream->setPosition(pos);
		drain(stream, 4096);
	}
	check(stream->getFormat().channelCount == format.channelCount);
}

} // namespace tolvanic_fuzz

#endif
