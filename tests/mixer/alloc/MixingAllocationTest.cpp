// SPDX-License-Identifier: Zlib
// Replaces the global allocator of this binary to count what the mixing path allocates.
#include "ISound.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "support/OfflineMix.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{

std::atomic<bool> counting(false);
std::atomic<long> allocations(0);

void* allocate(std::size_t size)
{
	if (counting.load(std::memory_order_relaxed))
		allocations.fetch_add(1, std::memory_order_relaxed);
	void* p = std::malloc(size ? size : 1);
	if (!p)
		throw std::bad_alloc();
	return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
	if (counting.load(std::memory_order_relaxed))
		allocations.fetch_add(1, std::memory_order_relaxed);
	const std::size_t a = (std::size_t)alignment;
	void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
	if (!p)
		throw std::bad_alloc();
	return p;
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
	std::free(p);
}
void operator delete[](void* p) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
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

ISoundSource* addPcm(tolvanic::CTolvanicOfflineSoundEngine& e, const char* name, int channels, int rate,
                     int frames, E_SAMPLE_FORMAT format)
{
	const int bytesPerSample = format == SAMPLE_FORMAT_U8 ? 1 : 2;
	std::vector<unsigned char> data((size_t)frames * channels * bytesPerSample);
	for (size_t i = 0; i < data.size(); ++i)
		data[i] = (unsigned char)(std::sin(i * 0.01) * 100 + 128);
	SAudioStreamFormat f = {channels, frames, rate, format};
	return e.addSoundSourceFromPCMData(data.data(), (int)data.size(), name, f, true);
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
	const struct
	{
		const char* name;
		int channels, rate, frames;
		E_SAMPLE_FORMAT format;
		bool looped;
	} specs[] = {
	    {"mono16", 1, 44100, 3000, SAMPLE_FORMAT_S16, true},
	    {"stereo16", 2, 22050, 5000, SAMPLE_FORMAT_S16, true},
	    {"mono8", 1, 11025, 700, SAMPLE_FORMAT_U8, true},
	    {"stereo8", 2, 48000, 100, SAMPLE_FORMAT_U8, true},
	    {"long", 2, 44100, 1 << 20, SAMPLE_FORMAT_S16, false},
	};
	for (const auto& s : specs)
	{
		ISoundSource* source = addPcm(engine, s.name, s.channels, s.rate, s.frames, s.format);
		ASSERT_NE(source, nullptr) << s.name;
		ISound* sound = engine.play2D(source, s.looped, false, true);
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
