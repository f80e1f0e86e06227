// SPDX-License-Identifier: Zlib
#include "OurMixer.h"

#include "CpuClock.h"
#include "mixer/CTolvanicOfflineSoundEngine.h"
#include "mixer/CTolvanicSoftwareSound.h"

#include "ISound.h"
#include "ISoundSource.h"

#include <string>
#include <vector>

namespace bench
{

MixResult renderOurs(const MixWorkload& w, long long warmFrames)
{
	MixResult result;
	if (!w.source && !w.sources)
	{
		result.message = "no source";
		return result;
	}
	tolvanic::CTolvanicOfflineSoundEngine* engine =
	    new tolvanic::CTolvanicOfflineSoundEngine(w.outputRate, 0, 0);
	// One PCM source per distinct source the voices play, registered once.
	const int distinct = w.sources ? (int)w.sources->size() : 1;
	std::vector<tolvanic::ISoundSource*> sources;
	for (int i = 0; i < distinct && i < w.voices; ++i)
	{
		const SourcePcm& pcm = sourceOf(w, i);
		tolvanic::SAudioStreamFormat format;
		format.channelCount = pcm.channels;
		format.frameCount = pcm.frames;
		format.sampleRate = pcm.sampleRate;
		format.sampleFormat = tolvanic::SAMPLE_FORMAT_S16;
		const std::string name = "voice " + std::to_string(i);
		tolvanic::ISoundSource* source = engine->addSoundSourceFromPCMData(
		    const_cast<short*>(pcm.samples.data()), (int)(pcm.samples.size() * sizeof(short)), name.c_str(),
		    format, false);
		if (!source)
		{
			result.message = "the engine cannot register a PCM source";
			engine->drop();
			return result;
		}
		sources.push_back(source);
	}
	auto sourceOfVoice = [&](size_t voice) { return sources[voice % sources.size()]; };
	std::vector<tolvanic::ISound*> sounds;
	for (int i = 0; i < w.voices; ++i)
	{
		tolvanic::ISound* sound = engine->play2D(sourceOfVoice((size_t)i), true, false, true, false);
		if (!sound)
			break;
		sound->setVolume(w.volume);
		sounds.push_back(sound);
	}
	if ((int)engine->getPlayingSounds().getSize() != w.voices)
	{
		result.message = "play2D did not start every voice";
		for (tolvanic::ISound* sound : sounds)
			sound->drop();
		engine->drop();
		return result;
	}
	// The update pass hands the volumes to the mixer, as the output driver's pass does.
	engine->update();

	// Every voice's gain for a block, handed to the mixer's setter as an update pass hands it
	// (for a 2D sound at an engine volume of 1, the sound's volume), where the gains change
	// from block to block; a store per voice, beside the mixing.
	const bool changing = w.alternateVolume >= 0.0f;
	auto setVolume = [&](long long blockNumber)
	{
		if (!changing)
			return;
		for (tolvanic::ISound* sound : sounds)
			static_cast<tolvanic::CTolvanicSoftwareSound*>(sound)->internalSetVolume(
			    volumeOfBlock(w, blockNumber));
	};

	// Every voice stopped and a new one started, and an update pass that removes the stopped
	// ones and hands the new ones their volume, as a game's frame and the driver's pass do.
	auto restartVoices = [&](long long blockNumber)
	{
		if (!w.restartEveryBlock || blockNumber == 0)
			return;
		for (size_t i = 0; i < sounds.size(); ++i)
		{
			tolvanic::ISound*& sound = sounds[i];
			sound->stop();
			sound->drop();
			sound = engine->play2D(sourceOfVoice(i), true, false, true, false);
			if (sound)
				sound->setVolume(w.volume);
		}
		engine->update();
	};

	std::vector<short> block((size_t)w.blockFrames * 2);
	long long blockNumber = 0;
	for (long long done = 0; done < warmFrames; ++blockNumber)
	{
		const int n = (int)(warmFrames - done < w.blockFrames ? warmFrames - done : w.blockFrames);
		setVolume(blockNumber);
		restartVoices(blockNumber);
		engine->mix(block.data(), n);
		digestSamples(result, block.data(), 2LL * n);
		done += n;
	}

	// With voices restarted at every block only the mixing is timed, block by block.
	long long mixing = 0;
	const long long start = cpuNanoseconds();
	for (long long done = 0; done < w.frames; ++blockNumber)
	{
		const int n = (int)(w.frames - done < w.blockFrames ? w.frames - done : w.blockFrames);
		setVolume(blockNumber);
		restartVoices(blockNumber);
		const long long before = w.restartEveryBlock ? cpuNanoseconds() : 0;
		engine->mix(block.data(), n);
		if (w.restartEveryBlock)
			mixing += cpuNanoseconds() - before;
		done += n;
	}
	result.cpuNs = w.restartEveryBlock ? mixing : cpuNanoseconds() - start;
	for (tolvanic::ISound* sound : sounds)
		if (sound)
			sound->drop();
	result.ok = true;
	engine->drop();
	return result;
}

} // namespace bench
