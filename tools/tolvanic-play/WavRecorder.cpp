// SPDX-License-Identifier: Zlib
#include "WavRecorder.h"

#include <cerrno>
#include <cstring>

namespace
{

// Records blocks of mixed 16-bit stereo sound into a WAV file whose header is written twice. open
// lays down a provisional header, mixedOutputReady appends samples and adds their size to
// dataBytes, and close writes the header again from that total and the first block's rate. A
// failed write does not end the recording; it sets failed, which close reports.
const int BytesPerFrame = 4;
// The 32-bit RIFF size field counts the 36 header bytes after it plus the data.
const uint32_t MaxDataBytes = (0xFFFFFFFFu - 36u) / BytesPerFrame * BytesPerFrame;

void putLE16(unsigned char* at, uint32_t v)
{
	at[0] = (unsigned char)(v & 0xff);
	at[1] = (unsigned char)((v >> 8) & 0xff);
}

void putLE32(unsigned char* at, uint32_t v)
{
	putLE16(at, v & 0xffff);
	putLE16(at + 2, v >> 16);
}

bool isLittleEndian()
{
	const uint16_t one = 1;
	unsigned char first;
	std::memcpy(&first, &one, 1);
	return first == 1;
}

} // namespace

WavRecorder::~WavRecorder()
{
	std::string ignored;
	close(ignored);
}

bool WavRecorder::open(const std::string& filePath, std::string& error)
{
	std::lock_guard<std::mutex> guard(lock);
	file = std::fopen(filePath.c_str(), "wb");
	if (!file)
	{
		error = filePath + ": " + std::strerror(errno);
		return false;
	}
	path = filePath;
	recording = true;
	if (!writeHeader())
	{
		error = path + ": could not write";
		return false;
	}
	return true;
}

// Callers already hold lock; taking it here as well would deadlock, since std::mutex is not
// recursive.
bool WavRecorder::writeHeader()
{
	// The rate is only known from the first block; until then the usual output rate.
	const uint32_t rate = sampleRate > 0 ? (uint32_t)sampleRate : 44100u;
	unsigned char header[44];
	std::memcpy(header, "RIFF", 4);
	putLE32(header + 4, 36 + dataBytes);
	std::memcpy(header + 8, "WAVEfmt ", 8);
	putLE32(header + 16, 16);
	putLE16(header + 20, 1); // PCM
	putLE16(header + 22, 2); // stereo
	putLE32(header + 24, rate);
	putLE32(header + 28, rate * BytesPerFrame);
	putLE16(header + 32, BytesPerFrame);
	putLE16(header + 34, 16);
	std::memcpy(header + 36, "data", 4);
	putLE32(header + 40, dataBytes);
	// The last seek leaves the file position at the end, so that blocks are appended after the
	// header.
	const bool ok = std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, 44, file) == 44 &&
	                std::fseek(file, 0, SEEK_END) == 0;
	failed = failed || !ok;
	return ok;
}

void WavRecorder::mixedOutputReady(const void* data, int byteCount, int playbackRate)
{
	std::lock_guard<std::mutex> guard(lock);
	if (!recording || full || byteCount <= 0 || !data)
		return;
	if (sampleRate == 0)
		sampleRate = playbackRate;

	// Keeps whole frames only: 10 bytes become 8.
	uint32_t bytes = (uint32_t)byteCount / BytesPerFrame * BytesPerFrame;
	// Comparing with the space left avoids the 32-bit wrap that dataBytes + bytes could have.
	// dataBytes never exceeds MaxDataBytes, so the subtraction cannot wrap either.
	if (bytes > MaxDataBytes - dataBytes)
	{
		// A WAV file cannot describe more; the recording ends here.
		bytes = MaxDataBytes - dataBytes;
		full = true;
	}

	if (isLittleEndian())
	{
		if (std::fwrite(data, 1, bytes, file) != bytes)
			failed = true;
	}
	else
	{
		// The mix is in native byte order; WAV samples are little-endian.
		const unsigned char* in = static_cast<const unsigned char*>(data);
		unsigned char swapped[1024];
		// bytes is a multiple of 4 and the buffer holds 1024, so no two-byte sample is split
		// between rounds.
		for (uint32_t done = 0; done < bytes; done += sizeof(swapped))
		{
			const uint32_t n = bytes - done < sizeof(swapped) ? bytes - done : (uint32_t)sizeof(swapped);
			for (uint32_t i = 0; i < n; i += 2)
			{
				swapped[i] = in[done + i + 1];
				swapped[i + 1] = in[done + i];
			}
			if (std::fwrite(swapped, 1, n, file) != n)
				failed = true;
		}
	}
	dataBytes += bytes;
}

void WavRecorder::stop()
{
	std::lock_guard<std::mutex> guard(lock);
	recording = false;
}

bool WavRecorder::close(std::string& error)
{
	std::lock_guard<std::mutex> guard(lock);
	recording = false;
	if (!file)
		return true;
	writeHeader();
	if (std::fclose(file) != 0)
		failed = true;
	// A second close, such as the destructor's after an explicit one, finds no file and returns
	// true.
	file = 0;
	if (failed)
	{
		error = path + ": could not write the recording";
		return false;
	}
	return true;
}

uint32_t WavRecorder::getFrameCount()
{
	std::lock_guard<std::mutex> guard(lock);
	return dataBytes / BytesPerFrame;
}

int WavRecorder::getSampleRate()
{
	std::lock_guard<std::mutex> guard(lock);
	return sampleRate;
}
