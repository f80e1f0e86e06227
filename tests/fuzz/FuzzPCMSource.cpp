// SPDX-License-Identifier: Zlib
// A raw PCM source from an arbitrary format (any channel count, sample format, rate and
// frame count) over a block of arbitrary size: register, play, mix, seek, change speed.
#include "FuzzSupport.h"
#include "ISound.h"
#include "ISoundSource.h"
#include "support/OfflineMix.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static tolvanic::CTolvanicOfflineSoundEngine* engine =
	    new tolvanic::CTolvanicOfflineSoundEngine(44100, 0, 512);
	FuzzedDataProvider in(data, size);
	tolvanic::SAudioStreamFormat format;
	// Mostly plausible values, now and then any 32-bit value at all.
	const uint8_t pick = in.ConsumeIntegral<uint8_t>();
	format.channelCount =
	    (pick & 1) ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 3);
	format.frameCount =
	    (pick & 2) ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(-1, 70000);
	format.sampleRate =
	    (pick & 4) ? in.ConsumeIntegral<int32_t>() : in.ConsumeIntegralInRange<int32_t>(0, 200000);
	// Any value the enumeration can hold (it is 31 bits wide).
	format.sampleFormat = (pick & 8)
	                          ? (tolvanic::E_SAMPLE_FORMAT)in.ConsumeIntegralInRange<int32_t>(0, 0x7fffffff)
	                          : (tolvanic::E_SAMPLE_FORMAT)in.ConsumeIntegralInRange<int32_t>(0, 1);
	const bool copy = (pick & 16) != 0;
	const bool looped = (pick & 32) != 0;
	const uint32_t seekMs = in.ConsumeIntegral<uint32_t>();
	const float speed = in.ConsumeFloatingPointInRange<float>(-2.0f, 12.0f);
	const int blocks = in.ConsumeIntegralInRange<int>(1, 64);
	std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
	if (bytes.empty())
		return 0;

	tolvanic::ISoundSource* source =
	    engine->addSoundSourceFromPCMData(bytes.data(), (int)bytes.size(), "pcm", format, copy);
	if (source)
	{
		source->getPlayLength();
		tolvanic::ISound* sound = engine->play2D(source, looped, false, true);
		if (sound)
		{
			for (int block = 0; block < blocks; ++block)
			{
				if (block == 1)
					sound->setPlayPosition(seekMs);
				if (block == 2)
					sound->setPlaybackSpeed(speed);
				engine->update();
			}
			sound->drop();
		}
	}
	engine->removeAllSoundSources();
	tolvanic_fuzz::check(engine->getSoundSourceCount() == 0);
	return 0;
}
