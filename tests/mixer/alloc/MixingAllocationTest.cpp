// SPDX-License-Identifier: Zlib
// Replaces the global allocator of this binary to count what the mixing path allocates.
#include "IAudioStreamLoader.h"
#include "IFileReader.h"
#include "ISound.h"
#include "ISoundEngine.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "platform/io/IFileSystem.h"
#include "support/MemoryAudioStream.h"
#include "support/OfflineMix.h"
#include "support/VirtualOutputSelection.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

std::atomic<bool> counting(false);
std::atomic<long> allocations(0);
// What one thread allocates and frees while this is set on it.
thread_local bool countingThisThread = false;
thread_local long allocationsOfThisThread = 0;
thread_local long freesOfThisThread = 0;
thread_local long streamCallsOfThisThread = 0;

void* allocate(std::size_t size)
{
	if (counting.load(std::memory_order_relaxed))
		allocations.fetch_add(1, std::memory_order_relaxed);
	if (countingThisThread)
		++allocationsOfThisThread;
	void* p = std::malloc(size ? size : 1);
	if (!p)
		throw std::bad_alloc();
	return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
	if (counting.load(std::memory_order_relaxed))
		allocations.fetch_add(1, std::memory_order_relaxed);
	if (countingThisThread)
		++allocationsOfThisThread;
	const std::size_t a = (std::size_t)alignment;
	void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
	if (!p)
		throw std::bad_alloc();
	return p;
}

void release(void* p) noexcept
{
	if (p && countingThisThread)
		++freesOfThisThread;
	std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
	return allocate(size);
}
void* operator new[](std::size_t size)
{
	return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	try
	{
		return allocate(size);
	}
	catch (...)
	{
		return nullptr;
	}
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	try
	{
		return allocate(size);
	}
	catch (...)
	{
		return nullptr;
	}
}
void* operator new(std::size_t size, std::align_val_t a)
{
	return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
	return allocateAligned(size, a);
}
void operator delete(void* p) noexcept
{
	release(p);
}
void operator delete[](void* p) noexcept
{
	release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
	release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
	release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
	release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
	release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
	release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
	release(p);
}

using namespace tolvanic;

namespace
{

struct CountingReceiver : public ISoundMixedOutputReceiver
{
	void mixedOutputReady(const void* data, int byteCount, int) override
	{
		if (byteCount >= 2)
			last = static_cast<const short*>(data)[0];
		++calls;
	}
	int calls = 0;
	short last = 0;
};

ISoundSource* addPcm(ISoundEngine& e, const char* name, int channels, int rate, int frames,
                     E_SAMPLE_FORMAT format)
{
	const int bytesPerSample = format == SAMPLE_FORMAT_U8 ? 1 : 2;
	std::vector<unsigned char> data((size_t)frames * channels * bytesPerSample);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = (unsigned char)(std::sin(i * 0.01) * 100 + 128);
	SAudioStreamFormat f = {channels, frames, rate, format};
	return e.addSoundSourceFromPCMData(data.data(), (int)data.size(), name, f, true);
}

// A PCM source to add and play as a sound.
struct SSoundSpec
{
	const char* name;
	int channels, rate, frames;
	E_SAMPLE_FORMAT format;
	bool looped;
};

// Adds the source and plays it; null when either fails.
ISound* addAndPlay(ISoundEngine& e, const SSoundSpec& s)
{
	ISoundSource* source = addPcm(e, s.name, s.channels, s.rate, s.frames, s.format);
	return source ? e.play2D(source, s.looped, false, true) : nullptr;
}

} // namespace

// Once sounds play, mixing blocks, reading frames, resampling across refills and loops, and
// the update pass (pan, volume, 3D) allocate nothing.
TEST(MixingAllocation, MixingAndUpdatePassesAllocateNothingAfterWarmUp)
{
	tolvanic::CTolvanicOfflineSoundEngine engine(48000, 0, 256);
	CountingReceiver receiver;
	engine.setMixedDataOutputReceiver(&receiver);

	std::vector<ISound*> sounds;
	const SSoundSpec specs[] = {
	    {"mono16", 1, 44100, 3000, SAMPLE_FORMAT_S16, true},
	    {"stereo16", 2, 22050, 5000, SAMPLE_FORMAT_S16, true},
	    {"mono8", 1, 11025, 700, SAMPLE_FORMAT_U8, true},
	    {"stereo8", 2, 48000, 100, SAMPLE_FORMAT_U8, true},
	    {"long", 2, 44100, 1 << 20, SAMPLE_FORMAT_S16, false},
	};
	for (const SSoundSpec& s : specs)
	{
		ISound* sound = addAndPlay(engine, s);
		ASSERT_NE(sound, nullptr) << s.name;
		sounds.push_back(sound);
	}
	// A WAV file in memory, streamed while it plays: the decoder's reads count too.
	std::vector<uint8_t> wav = tolvanic_test::makePcmWav(3000, 2, 16, 44100);
	ISoundSource* streamed = engine.addSoundSourceFromMemory(wav.data(), (int)wav.size(), "streamed.wav");
	ASSERT_NE(streamed, nullptr);
	streamed->setStreamMode(STREAM_MODE_STREAMING);
	ISound* streamedSound = engine.play2D(streamed, true, false, true);
	ASSERT_NE(streamedSound, nullptr);
	sounds.push_back(streamedSound);
	ISound* in3D = engine.play3D(engine.getSoundSource("mono16"), vec3d<float>(3, 0, 4), true, false, true);
	ASSERT_NE(in3D, nullptr);
	sounds.push_back(in3D);
	sounds[0]->setPan(0.05f);
	sounds[1]->setVolume(0.3f);
	sounds[2]->setPlaybackSpeed(1.7f);
	sounds[3]->setVolume(0.0f);

	std::vector<short> block(2 * 5000);
	for (int i = 0; i < 20; ++i)
	{
		engine.update();
		engine.mix(block.data(), 5000);
	}

	allocations = 0;
	counting = true;
	for (int i = 0; i < 2000; ++i)
	{
		engine.update();
		engine.mix(block.data(), 5000);
	}
	counting = false;
	EXPECT_EQ(allocations.load(), 0);
	EXPECT_GT(receiver.calls, 4000);
	EXPECT_FALSE(sounds[0]->isFinished());

	for (ISound* s : sounds)
		s->drop();
}

// A stream in memory whose reads and seeks are counted on the thread that counts: what a
// decoder or an application's stream does there.
class CWatchedStream : public tolvanic_test::MemoryAudioStream
{
public:
	using MemoryAudioStream::MemoryAudioStream;
	bool setPosition(int pos) override
	{
		if (countingThisThread)
			++streamCallsOfThisThread;
		return MemoryAudioStream::setPosition(pos);
	}
	int readFrames(void* target, int frameCount) override
	{
		if (countingThisThread)
			++streamCallsOfThisThread;
		return MemoryAudioStream::readFrames(target, frameCount);
	}
};

// Files named "<frames>x<channels>@<rate>.watched" open as watched streams of that format.
class CWatchedLoader : public IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char* name) override
	{
		return std::strstr(name, ".watched") != nullptr;
	}
	IAudioStream* createAudioStream(IFileReader* file) override
	{
		int frames = 0, channels = 0, rate = 0;
		if (std::sscanf(file->getFileName(), "%dx%d@%d", &frames, &channels, &rate) != 3)
			return nullptr;
		const std::vector<uint8_t> bytes = tolvanic_test::patternSamples(frames, channels, 16);
		return new CWatchedStream(SAudioStreamFormat{channels, frames, rate, SAMPLE_FORMAT_S16},
		                          std::vector<unsigned char>(bytes.begin(), bytes.end()));
	}
};

// The output driver on a virtual device whose procedure the test's thread calls as the
// device's thread would: each call renders one buffer of 256 frames into samples.
struct CalledDevice
{
	CalledDevice()
	{
		tv_internal::io::IFileSystem* fileSystem = tv_internal::io::createFileSystem();
		engine = new CTolvanicCoreAudioSoundEngine(fileSystem, OPTION_MULTI_THREADED);
		fileSystem->drop();
		list->mNumberBuffers = 1;
		list->mBuffers[0].mNumberChannels = 2;
		list->mBuffers[0].mDataByteSize = tv_internal::audio::UInt32(samples.size() * sizeof(float));
		list->mBuffers[0].mData = samples.data();
	}
	~CalledDevice() { engine->drop(); }
	CalledDevice(const CalledDevice&) = delete;
	CalledDevice& operator=(const CalledDevice&) = delete;

	void call()
	{
		CTolvanicCoreAudioSoundEngine::tolvanicCoreAudioIOProc(1, nullptr, nullptr, nullptr, list, nullptr,
		                                                       engine);
	}

	tolvanic_test::VirtualOutputSelection selection; // renders only when called
	CTolvanicCoreAudioSoundEngine* engine;
	std::vector<float> samples = std::vector<float>(512);
	std::vector<unsigned char> listStorage =
	    std::vector<unsigned char>(sizeof(tv_internal::audio::AudioBufferList));
	tv_internal::audio::AudioBufferList* list =
	    reinterpret_cast<tv_internal::audio::AudioBufferList*>(listStorage.data());
};

// The output driver mixes on the device's thread while every sound is decoded: there that mix,
// the update of each sound's pan and volume before it and the end of a sound's data in it
// allocate and free nothing (what ends is let go by the update thread).
TEST(MixingAllocation, TheDeviceThreadsMixAllocatesAndFreesNothing)
{
	CalledDevice device;
	CTolvanicCoreAudioSoundEngine* engine = device.engine;
	ASSERT_TRUE(engine->isOK());
	const int rate = engine->GetPlaybackRate();
	std::vector<ISound*> sounds;
	const SSoundSpec specs[] = {
	    {"mono16", 1, rate, 3000, SAMPLE_FORMAT_S16, true},
	    {"stereo16", 2, 22050, 5000, SAMPLE_FORMAT_S16, true},
	    {"mono8", 1, 11025, 700, SAMPLE_FORMAT_U8, true},
	    {"shot", 2, rate, 256 * 40 + 100, SAMPLE_FORMAT_S16, false}, // ends in the counted blocks
	};
	for (const SSoundSpec& s : specs)
	{
		ISound* sound = addAndPlay(*engine, s);
		ASSERT_NE(sound, nullptr) << s.name;
		sounds.push_back(sound);
	}
	sounds[0]->setPan(0.05f);
	sounds[1]->setVolume(0.3f);
	sounds[2]->setPlaybackSpeed(1.7f);

	for (int i = 0; i < 10; ++i)
		device.call();

	const unsigned mixedBefore = engine->getDeviceMixedBlockCount();
	countingThisThread = true;
	for (int i = 0; i < 200; ++i)
		device.call();
	countingThisThread = false;
	EXPECT_EQ(allocationsOfThisThread, 0);
	EXPECT_EQ(freesOfThisThread, 0);
	EXPECT_TRUE(sounds[3]->isFinished());
	// Now and then a pass of the update thread holds the engine lock, and the block is mixed
	// there instead.
	EXPECT_GT(engine->getDeviceMixedBlockCount() - mixedBefore, 150u);

	for (ISound* s : sounds)
		s->drop();
}

// Streamed sounds are mixed on the device's thread too while what their resamplers hold
// covers the block; a block that would refill a stream or wrap its loop is mixed by the
// update thread. The device's thread allocates and frees nothing, and the device hears the
// same samples as when the update thread mixes every block (a receiver of the mix keeps it
// there).
TEST(MixingAllocation, TheDeviceThreadMixesStreamsFromWhatTheyHoldAndHearsTheSameSamples)
{
	struct Run
	{
		std::vector<float> heard;
		unsigned deviceMixed = 0;
		long allocations = 0, frees = 0, streamCalls = 0;
	};
	const auto play = [](bool receiverSet, Run& run)
	{
		CalledDevice device;
		CTolvanicCoreAudioSoundEngine* engine = device.engine;
		ASSERT_TRUE(engine->isOK());
		CountingReceiver receiver;
		if (receiverSet)
		{
			ASSERT_TRUE(engine->setMixedDataOutputReceiver(&receiver));
		}
		CWatchedLoader* loader = new CWatchedLoader();
		engine->registerAudioStreamLoader(loader);
		loader->drop();
		// Converted music, refilled every seven blocks or so, and a short loop at the output
		// rate, which wraps every twelve blocks.
		const std::string names[] = {"96000x2@48000.watched",
		                             "3000x1@" + std::to_string(engine->GetPlaybackRate()) + ".watched"};
		unsigned char bytes[16] = {0};
		std::vector<ISound*> sounds;
		for (const std::string& name : names)
		{
			ISoundSource* source = engine->addSoundSourceFromMemory(bytes, sizeof(bytes), name.c_str());
			ASSERT_NE(source, nullptr) << name;
			source->setStreamMode(STREAM_MODE_STREAMING);
			ISound* sound = engine->play2D(source, true, false, true);
			ASSERT_NE(sound, nullptr) << name;
			sounds.push_back(sound);
		}
		sounds[1]->setVolume(0.5f);
		for (int i = 0; i < 10; ++i)
		{
			device.call();
			run.heard.insert(run.heard.end(), device.samples.begin(), device.samples.end());
		}
		const unsigned mixedBefore = engine->getDeviceMixedBlockCount();
		allocationsOfThisThread = freesOfThisThread = streamCallsOfThisThread = 0;
		countingThisThread = true;
		for (int i = 0; i < 200; ++i)
		{
			device.call();
			countingThisThread = false;
			run.heard.insert(run.heard.end(), device.samples.begin(), device.samples.end());
			countingThisThread = true;
		}
		countingThisThread = false;
		run.allocations = allocationsOfThisThread;
		run.frees = freesOfThisThread;
		run.streamCalls = streamCallsOfThisThread;
		run.deviceMixed = engine->getDeviceMixedBlockCount() - mixedBefore;
		for (ISound* s : sounds)
			s->drop();
		engine->setMixedDataOutputReceiver(nullptr);
	};
	Run onDevice, onUpdate;
	play(false, onDevice);
	play(true, onUpdate);
	EXPECT_EQ(onDevice.allocations, 0);
	EXPECT_EQ(onDevice.frees, 0);
	EXPECT_EQ(onDevice.streamCalls, 0);
	// About one block in five refills or wraps; now and then a pass holds the engine lock.
	EXPECT_GT(onDevice.deviceMixed, 120u);
	EXPECT_EQ(onUpdate.deviceMixed, 0u);

	// The sounds start in the first block mixed after they were played: the runs are lined
	// up at their first sample heard.
	const auto firstHeard = [](const std::vector<float>& v)
	{
		size_t i = 0;
		while (i < v.size() && v[i] == 0.0f)
			++i;
		return i;
	};
	const size_t a = firstHeard(onDevice.heard), b = firstHeard(onUpdate.heard);
	ASSERT_LT(a, 2 * 256u * 4);
	ASSERT_LT(b, 2 * 256u * 4);
	const size_t n = 2 * 256 * 180;
	ASSERT_GE(onDevice.heard.size() - a, n);
	ASSERT_GE(onUpdate.heard.size() - b, n);
	size_t differing = 0;
	for (size_t i = 0; i < n; ++i)
		differing += onDevice.heard[a + i] != onUpdate.heard[b + i];
	EXPECT_EQ(differing, 0u);
}
