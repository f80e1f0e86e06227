// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicCoreAudioSoundEngine.h"

#include "platform/ICriticalSection.h"
#include "platform/Printer.h"
#include "platform/Timer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

using namespace tv_internal::audio;

namespace tolvanic
{

namespace
{

const int blockCount = 32;
const int framesPerBlock = 256;
const int samplesPerBlock = framesPerBlock * 2;
const int updateIntervalMs = 25;
const int shutdownRetryMs = 25;
// The single-precision value nearest 1/32767: 32767 becomes 1.0, -32768 a little below -1.0.
const float sampleFactor = 3.0518509e-05f;

// The floats a buffer can hold.
UInt32 floatCapacity(const AudioBuffer& buffer)
{
	return buffer.mDataByteSize / UInt32(sizeof(float));
}

// Zeroes what follows the first written floats of the buffer, so that a buffer larger than
// a block plays the block and then silence rather than whatever it held before.
void silenceAfter(AudioBuffer& buffer, UInt32 written)
{
	const UInt32 usedBytes = written * UInt32(sizeof(float));
	if (buffer.mDataByteSize > usedBytes)
		std::memset(static_cast<char*>(buffer.mData) + usedBytes, 0, buffer.mDataByteSize - usedBytes);
}

// Interleaved stereo: the block's samples in order.
void writeStereo(AudioBuffer& buffer, const short* block)
{
	float* out = static_cast<float*>(buffer.mData);
	UInt32 count = floatCapacity(buffer);
	if (count > UInt32(samplesPerBlock))
		count = samplesPerBlock;
	for (UInt32 i = 0; i < count; ++i)
		out[i] = block[i] * sampleFactor;
	silenceAfter(buffer, count);
}

// One channel: the left samples (side 0) or the right samples (side 1) of the block.
void writeMono(AudioBuffer& buffer, const short* block, int side)
{
	float* out = static_cast<float*>(buffer.mData);
	UInt32 count = floatCapacity(buffer);
	if (count > UInt32(framesPerBlock))
		count = framesPerBlock;
	for (UInt32 i = 0; i < count; ++i)
		out[i] = block[2 * i + side] * sampleFactor;
	silenceAfter(buffer, count);
}

// More than two interleaved channels: even channels left, odd channels right.
void writeMultichannel(AudioBuffer& buffer, const short* block)
{
	float* out = static_cast<float*>(buffer.mData);
	const UInt32 channels = buffer.mNumberChannels;
	UInt32 count = floatCapacity(buffer);
	if (count > UInt32(framesPerBlock) * channels)
		count = UInt32(framesPerBlock) * channels;
	for (UInt32 i = 0; i < count; ++i)
		out[i] = block[2 * (i / channels) + (i % channels) % 2] * sampleFactor;
	silenceAfter(buffer, count);
}

void silence(AudioBuffer& buffer)
{
	std::memset(buffer.mData, 0, buffer.mDataByteSize);
}

} // namespace

CTolvanicCoreAudioSoundEngine::CTolvanicCoreAudioSoundEngine(tv_internal::io::IFileSystem* fs,
                                                             int engineOptions, const char* deviceID)
    : CTolvanicSoftwareSoundEngine(fs, engineOptions, false), outputDevice(0), deviceRate(0),
      deviceChannels(0), blockLock(0)
{
	updateInterval = updateIntervalMs;

	// The default output device, or the one the application named.
	OSStatus status;
	if (deviceID && *deviceID)
		status = openNamedOutputDevice(deviceID, &outputDevice);
	else
	{
		UInt32 size = sizeof(outputDevice);
		status = AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &outputDevice);
	}
	if (status || outputDevice == 0)
	{
		failSetUp("Could not get default output device for CoreAudio");
		return;
	}

	AudioStreamBasicDescription format;
	std::memset(&format, 0, sizeof(format));
	UInt32 size = sizeof(format);
	status = AudioDeviceGetProperty(outputDevice, 0, false, kAudioDevicePropertyStreamFormat, &size, &format);
	if (status)
	{
		failSetUp("Could not get stream format CoreAudio");
		return;
	}

	// A rate that is not a number or out of any sensible range counts as none, so the engine
	// reports itself unusable rather than mixing at a nonsensical rate.
	const double rate = format.mSampleRate;
	deviceRate = rate >= 1.0 && rate <= 1000000.0 ? int(rate) : 0;
	deviceChannels = int(format.mChannelsPerFrame);

	if (format.mFormatID != kAudioFormatLinearPCM)
	{
		failSetUp("Available audio format of default ouput device is not linear PCM.");
		return;
	}

	// 256 frames of 32-bit float per channel: one block per device buffer.
	UInt32 bufferBytes = UInt32(deviceChannels) * 1024u;
	status = AudioDeviceSetProperty(outputDevice, 0, 0, false, kAudioDevicePropertyBufferSize,
	                                sizeof(bufferBytes), &bufferBytes);
	if (status)
	{
		failSetUp("Could not set buffer size for CoreAudio");
		return;
	}

	// The pool and its lock exist before the procedure can run.
	blockLock = tv_internal::createCriticalSection();
	for (int i = 0; i < blockCount; ++i)
	{
		short* block = new short[samplesPerBlock];
		std::memset(block, 0, samplesPerBlock * sizeof(short));
		blocks.push_back(block);
		freeBlocks.push_back(block);
	}

	if (AudioDeviceAddIOProc(outputDevice, tolvanicCoreAudioIOProc, this))
		std::printf("Warning: Could not add IO Proc for CoreAudio");
	if (AudioDeviceStart(outputDevice, tolvanicCoreAudioIOProc))
		std::printf("Warning: Could not start Device for CoreAudio");

	internalAudioInterface.coreAudioDeviceID = int(outputDevice);

	startUpdateThread();

	tv_internal::os::Printer::log("Using CoreAudio driver", LOG_NORMAL);
}

void CTolvanicCoreAudioSoundEngine::failSetUp(const char* message)
{
	outputDevice = 0;
	std::printf("%s", message);
}

const char* CTolvanicCoreAudioSoundEngine::getDriverName()
{
	return "CoreAudio";
}

CTolvanicCoreAudioSoundEngine::~CTolvanicCoreAudioSoundEngine()
{
	if (outputDevice != 0)
	{
		stopRequested.store(true);
		removeAllSoundSources();

		// No callback runs once the device is stopped: only then may the pool go.
		AudioDeviceStop(outputDevice, tolvanicCoreAudioIOProc);
		AudioDeviceRemoveIOProc(outputDevice, tolvanicCoreAudioIOProc);
		outputDevice = 0;
		internalAudioInterface.coreAudioDeviceID = 0;

		// The update thread mixes into the pool too: wait until it has left its loop.
		while (threadRunning.load())
			tv_internal::os::Timer::sleep(shutdownRetryMs);

		blockLock->drop();
		blockLock = 0;
		for (unsigned int i = 0; i < blocks.size(); ++i)
			delete[] blocks[i];
	}
	freeBlocks.clear();
	filledBlocks.clear();
	blocks.clear();
}

bool CTolvanicCoreAudioSoundEngine::isOK()
{
	return outputDevice != 0 && deviceRate != 0;
}

int CTolvanicCoreAudioSoundEngine::GetPlaybackRate()
{
	return deviceRate;
}

void CTolvanicCoreAudioSoundEngine::updateAllSounds()
{
	tv_internal::CriticalSectionGuard engineGuard(getCriticalSection());
	internalUpdateSoundsImpl();
	{
		// Lock order: the engine lock, then the block lock.
		tv_internal::CriticalSectionGuard blockGuard(blockLock);
		while (!freeBlocks.empty())
		{
			readSamples(*freeBlocks.begin(), framesPerBlock);
			freeBlocks.moveFrontTo(filledBlocks);
		}
	}
	fireRemainingStopEvents();
}

int CTolvanicCoreAudioSoundEngine::getFilledBlockCount()
{
	tv_internal::CriticalSectionGuard guard(blockLock);
	return int(filledBlocks.getSize());
}

int CTolvanicCoreAudioSoundEngine::getFreeBlockCount()
{
	tv_internal::CriticalSectionGuard guard(blockLock);
	return int(freeBlocks.getSize());
}

OSStatus CTolvanicCoreAudioSoundEngine::tolvanicCoreAudioIOProc(AudioDeviceID, const AudioTimeStamp*,
                                                                const AudioBufferList*, const AudioTimeStamp*,
                                                                AudioBufferList* outputData,
                                                                const AudioTimeStamp*,
                                                                void* clientData) noexcept
{
	CTolvanicCoreAudioSoundEngine* engine = static_cast<CTolvanicCoreAudioSoundEngine*>(clientData);
	if (engine && outputData)
		engine->fillDeviceBuffers(outputData);
	return 0;
}

// With the block lock held: moves the oldest mixed block to the free list and returns it, or
// null when none is mixed. The block stays unchanged while the lock is held.
short* CTolvanicCoreAudioSoundEngine::takeFilledBlock() noexcept
{
	if (filledBlocks.empty())
		return 0;
	short* block = *filledBlocks.begin();
	filledBlocks.moveFrontTo(freeBlocks);
	return block;
}

void CTolvanicCoreAudioSoundEngine::fillDeviceBuffers(AudioBufferList* output) noexcept
{
	// Indexed through a pointer: the list holds mNumberBuffers entries, more than declared.
	AudioBuffer* buffers = output->mBuffers;
	const UInt32 bufferCount = output->mNumberBuffers;

	if (bufferCount == 1 && buffers[0].mNumberChannels == 2)
	{
		if (!buffers[0].mData)
			return;
		tv_internal::CriticalSectionGuard guard(blockLock);
		short* block = takeFilledBlock();
		if (block)
			writeStereo(buffers[0], block);
		else
			silence(buffers[0]);
		return;
	}

	// Only this thread reports; the flag is atomic because every engine's device thread
	// shares it.
	static std::atomic<bool> errorReported(false);
	if (!errorReported.exchange(true))
	{
		std::printf("Warning: unusual outputdata (buffers:%d, channels:%d)\n", int(bufferCount),
		            bufferCount > 0 ? int(buffers[0].mNumberChannels) : -1);
	}

	tv_internal::CriticalSectionGuard guard(blockLock);
	short* block = takeFilledBlock();
	for (UInt32 b = 0; b < bufferCount; ++b)
	{
		AudioBuffer& buffer = buffers[b];
		if (!buffer.mData)
			continue;
		if (!block || buffer.mNumberChannels == 0)
			silence(buffer);
		else if (buffer.mNumberChannels == 1)
			writeMono(buffer, block, int(b % 2));
		else if (buffer.mNumberChannels == 2)
			writeStereo(buffer, block);
		else
			writeMultichannel(buffer, block);
	}
}

} // namespace tolvanic
