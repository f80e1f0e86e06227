// SPDX-License-Identifier: Zlib
// The whole path an application takes with a file it was handed: register it from memory,
// play it (2D or 3D, streamed or decoded, through whichever loader takes it), mix a few
// hundred blocks while seeking, changing speed, looping, pausing and stopping, then remove
// it. Trailing bytes steer the run; the rest is the file.
#include "CTolvanicAudioStreamLoaderMP3.h"
#include "FuzzSupport.h"
#include "ISound.h"
#include "ISoundSource.h"
#include "support/OfflineMix.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace
{

const int FramesPerBlock = 512;

tolvanic::CTolvanicOfflineSoundEngine* engine()
{
	static tolvanic::CTolvanicOfflineSoundEngine* e = []
	{
		tolvanic::CTolvanicOfflineSoundEngine* created =
		    new tolvanic::CTolvanicOfflineSoundEngine(44100, 0, FramesPerBlock);
		tolvanic::CTolvanicAudioStreamLoaderMP3* mp3 = new tolvanic::CTolvanicAudioStreamLoaderMP3();
		created->registerAudioStreamLoader(mp3);
		mp3->drop();
		return created;
	}();
	return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	tolvanic::CTolvanicOfflineSoundEngine* e = engine();
	FuzzedDataProvider in(data, size);
	static const char* const names[] = {"fuzz",    "fuzz.wav", "fuzz.ogg", "fuzz.mod",
	                                    "fuzz.xm", "fuzz.s3m", "fuzz.it",  "fuzz.mp3"};
	const char* name = names[in.ConsumeIntegral<uint8_t>() & 7];
	const uint8_t flags = in.ConsumeIntegral<uint8_t>();
	const uint16_t blocks = in.ConsumeIntegralInRange<uint16_t>(1, 300);
	const uint16_t seekBlock = in.ConsumeIntegral<uint16_t>();
	const uint32_t seekMs = in.ConsumeIntegral<uint32_t>();
	const uint16_t speedBlock = in.ConsumeIntegral<uint16_t>();
	const float speed = in.ConsumeFloatingPointInRange<float>(-4.0f, 16.0f);
	const uint16_t stopBlock = in.ConsumeIntegral<uint16_t>();
	const float pan = in.ConsumeFloatingPointInRange<float>(-2.0f, 2.0f);
	const float volume = in.ConsumeFloatingPointInRange<float>(0.0f, 4.0f);
	const std::vector<uint8_t> file = in.ConsumeRemainingBytes<uint8_t>();
	if (file.empty())
		return 0;

	tolvanic::ISoundSource* source =
	    e->addSoundSourceFromMemory((void*)file.data(), (int)file.size(), name, (flags & 1) != 0);
	tolvanic_fuzz::check(source != 0);
	if (flags & 2)
		source->setForcedStreamingThreshold(1); // any decoded size above 1 byte: streamed from memory
	const bool looped = (flags & 4) != 0;
	tolvanic::ISound* sound =
	    (flags & 8) ? e->play3D(source, tolvanic::vec3d<float>(pan * 10, 0, volume), looped, false, true)
	                : e->play2D(source, looped, false, true);
	if (sound)
	{
		sound->setPan(pan);
		sound->setVolume(volume);
		for (int block = 0; block < blocks; ++block)
		{
			if (block == seekBlock % 300)
				sound->setPlayPosition(seekMs % (1u + (unsigned)sound->getPlayLength() * 2u));
			if (block == speedBlock % 300)
				sound->setPlaybackSpeed(speed);
			if ((flags & 16) && block == 7)
				sound->setIsLooped(!looped);
			if ((flags & 32) && block == 3)
				sound->setIsPaused(true);
			if ((flags & 32) && block == 5)
				sound->setIsPaused(false);
			if (block == stopBlock % 600)
				sound->stop();
			e->update();
			sound->getPlayPosition();
		}
		if (flags & 64)
			e->play2D(source, false, false, false); // one the engine alone owns
		e->update();
		sound->drop();
	}
	e->removeAllSoundSources();
	tolvanic_fuzz::check(e->getSoundSourceCount() == 0 && e->getPlayingSounds().getSize() == 0);
	return 0;
}
