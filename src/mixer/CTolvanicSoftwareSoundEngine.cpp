// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareSoundEngine.h"

#include "ISoundMixedOutputReceiver.h"
#include "engine/CTolvanicSoundGroup.h"
#include "engine/CVirtualUnknown.h"
#include "mixer/CTolvanicSoftwareSound.h"
#include "mixer/kernels/SampleKernels.h"
#include "mixer/voice/CVoiceTailPool.h"
#include "platform/ICriticalSection.h"

#include <cstring>

namespace tolvanic
{

namespace
{

// Frames mixed per pass over the list of playing sounds.
const int MIX_CHUNK_FRAMES = 2048;

} // namespace

CTolvanicSoftwareSoundEngine::CTolvanicSoftwareSoundEngine(tv_internal::io::IFileSystem* fileSystem,
                                                           int options, bool startThread)
    : CTolvanicSoundEngine(fileSystem, options, startThread), mixedOutputReceiver(nullptr),
      tailPool(new CVoiceTailPool())
{
}

CTolvanicSoftwareSoundEngine::~CTolvanicSoftwareSoundEngine()
{
	// The sounds are stopped after this, by the engine base: they find the pool closed and
	// let their voices go at once.
	{
		tv_internal::CriticalSectionGuard guard(getCriticalSection());
		tailPool->close();
	}
	tailPool->drop();
}

bool CTolvanicSoftwareSoundEngine::hasFadingVoices() const
{
	return !tailPool->isEmpty();
}

bool CTolvanicSoftwareSoundEngine::setMixedDataOutputReceiver(ISoundMixedOutputReceiver* receiver)
{
	mixedOutputReceiver.store(receiver, std::memory_order_release);
	if (receiver)
		signalSoundStarted(); // it gets every block: a stopped device runs again
	return true;
}

CTolvanicSound* CTolvanicSoftwareSoundEngine::createSound(CTolvanicBufferedSamples* samples,
                                                          CTolvanicSoundSource* source, bool looped, bool,
                                                          float minDistance, float maxDistance, bool)
{
	const int rate = GetPlaybackRate();
	CTolvanicSoftwareSound* sound =
	    new CVirtualUnknown<CTolvanicSoftwareSound>(source, samples, looped, rate, minDistance, maxDistance);
	sound->setTailPool(tailPool);
	return sound;
}

CTolvanicSound* CTolvanicSoftwareSoundEngine::createStream(IAudioStream* stream, CTolvanicSoundSource* source,
                                                           bool looped, bool, float minDistance,
                                                           float maxDistance, bool)
{
	const int rate = GetPlaybackRate();
	CTolvanicSoftwareSound* sound =
	    new CVirtualUnknown<CTolvanicSoftwareSound>(source, stream, looped, rate, minDistance, maxDistance);
	sound->setTailPool(tailPool);
	return sound;
}

bool CTolvanicSoftwareSoundEngine::setOutputLimiter(const SOutputLimiter& settings)
{
	if (!(settings.ceiling >= 0.01f && settings.ceiling <= 1.0f) ||
	    !(settings.releaseSeconds >= 0.001f && settings.releaseSeconds <= 10.0f))
		return false;
	limiterEnabled.store(settings.enabled);
	limiterCeiling.store(settings.ceiling);
	limiterRelease.store(settings.releaseSeconds);
	limiterGeneration.fetch_add(1, std::memory_order_release);
	return true;
}

SOutputLimiter CTolvanicSoftwareSoundEngine::getOutputLimiter() const
{
	SOutputLimiter settings;
	settings.enabled = limiterEnabled.load();
	settings.ceiling = limiterCeiling.load();
	settings.releaseSeconds = limiterRelease.load();
	return settings;
}

void CTolvanicSoftwareSoundEngine::applyLimiterSettings()
{
	const unsigned generation = limiterGeneration.load(std::memory_order_acquire);
	if (generation == appliedLimiterGeneration)
		return;
	appliedLimiterGeneration = generation;
	limiter.configure(getOutputLimiter(), GetPlaybackRate());
}

void CTolvanicSoftwareSoundEngine::internalSourceRemoved(ISoundSource* source)
{
	tailPool->releaseVoicesOf(source);
}

void CTolvanicSoftwareSoundEngine::readSamples(void* target, int frameCount)
{
	// One read of the receiver for the whole call: a receiver replaced meanwhile gets the
	// next block, never half of this one.
	readSamples(target, frameCount, mixedOutputReceiver.load(std::memory_order_acquire));
}

// Mixing thread, engine lock held: allocates nothing, all buffers are automatic storage.
void CTolvanicSoftwareSoundEngine::readSamples(void* target, int frameCount,
                                               ISoundMixedOutputReceiver* receiver)
{
	// What a stream's readFrames ends meanwhile is released after the mix.
	MixScope mixing(*this);
	applyLimiterSettings();
	if (frameCount < 0)
		frameCount = 0; // a negative request writes nothing

	// Every sound in the list was created by this engine, so each is a software sound.
	bool anyToMix = !tailPool->isEmpty();
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
	{
		if (static_cast<CTolvanicSoftwareSound*>(*it)->needsMixing())
		{
			anyToMix = true;
			break;
		}
	}

	// The limiter still holds the last frames of the mix: they leave it with the silence.
	if (!anyToMix && !limiter.isEnabled())
	{
		if (frameCount)
			std::memset(target, 0, (size_t)frameCount * 4);
		// Fades move on in silence too.
		for (int left = frameCount; fadesUnderWay && left > 0;)
		{
			left -= stepFades(left);
			stopWhatFadesEnded();
		}
	}
	else
	{
		const SSampleKernels& kernels = getSampleKernels();
		// On cache lines: the kernels' 32-byte loads and stores of them then never straddle two.
		alignas(64) int accumulator[MIX_CHUNK_FRAMES * 2];
		// What mono voices with one gain for both sides add, once a frame instead of twice:
		// zeroed by the first of them in a chunk, added to both channels after every voice.
		alignas(64) int monoSums[MIX_CHUNK_FRAMES];
		SMixChunk mono = {monoSums, 0, false, nullptr};
		short* out = static_cast<short*>(target);
		int remaining = frameCount;
		while (remaining > 0)
		{
			int chunk = remaining < MIX_CHUNK_FRAMES ? remaining : MIX_CHUNK_FRAMES;
			// While a fade is under way the mix goes in pieces that end where a fade does.
			const bool fading = fadesUnderWay;
			if (fading)
				chunk = stepFades(chunk);
			const int samples = chunk * 2;
			std::memset(accumulator, 0, sizeof(int) * samples);
			mono.frames = chunk;
			mono.monoUsed = false;
			mono.prefetched = nullptr;
			for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
			{
				CTolvanicSoftwareSound* sound = static_cast<CTolvanicSoftwareSound*>(*it);
				if (!sound->needsMixing())
					continue;
				// A silent sound still moves on, as far as if it were heard, without making
				// its frames (a NaN volume counts as audible); the others are added with their
				// pan and volume.
				sound->mixInto(accumulator, &mono, chunk);
			}
			// Voices the engine stopped fade out after every sound still playing.
			tailPool->mixInto(accumulator, &mono, chunk);
			if (mono.monoUsed)
				kernels.accumulateDoubled(accumulator, monoSums, chunk);
			limiter.process(accumulator, chunk);
			// Saturated once, after every sound is added: the order of the sounds never matters.
			kernels.saturate(out, accumulator, samples);
			out += samples;
			remaining -= chunk;
			if (fading)
				stopWhatFadesEnded();
		}
	}

	if (receiver)
		receiver->mixedOutputReady(target, frameCount * 4, GetPlaybackRate());
}

int CTolvanicSoftwareSoundEngine::stepFades(int limit)
{
	const uint64_t toEnd = framesToNextFadeEnd();
	if (toEnd == 0)
		return limit;
	int frames = limit < CVoiceMixStage::RAMP_FRAMES ? limit : CVoiceMixStage::RAMP_FRAMES;
	if (toEnd < (uint64_t)frames)
		frames = (int)toEnd;
	// The sounds a fade moves are marked before the fades move on: a fade that ends in this
	// piece is over afterwards. Only a group's fade needs every sound looked at.
	const auto mark = [&](CTolvanicSoftwareSound* sound)
	{
		const CTolvanicSoundGroup* group = sound->getGroup();
		if (!sound->isFading() && !(group && group->isChainFading()))
			return false;
		if (!sound->hasMixGains())
			internalUpdateSound(sound); // the gains it starts from
		sound->beginFadeStep();
		sound->advanceFade((uint64_t)frames);
		return true;
	};
	const auto glide = [&](CTolvanicSoftwareSound* sound)
	{
		if (!sound->isInFadeStep())
			return;
		internalUpdateSound(sound);
		sound->glideToFade(frames);
	};
	// Every sound in the lists was created by this engine, so each is a software sound. A
	// group's fade has every sound looked at once; those it moves are noted where there is
	// room, and when there is not, every sound is looked at again.
	const bool everySound = aGroupFadeMovesSounds();
	bool noted = true;
	movedByGroupFade.clear();
	if (everySound)
		for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
		{
			if (!mark(static_cast<CTolvanicSoftwareSound*>(*it)))
				continue;
			if (movedByGroupFade.size() < movedByGroupFade.capacity())
				movedByGroupFade.push_back(*it); // within its room: allocates nothing
			else
				noted = false;
		}
	else
		for (CTolvanicSound* sound : fadingSounds)
			mark(static_cast<CTolvanicSoftwareSound*>(sound));
	for (CTolvanicSoundGroup* group : groups)
		group->advanceFade((uint64_t)frames);
	if (!noted)
		for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
			glide(static_cast<CTolvanicSoftwareSound*>(*it));
	else
		for (CTolvanicSound* sound : everySound ? movedByGroupFade : fadingSounds)
			glide(static_cast<CTolvanicSoftwareSound*>(sound));
	return frames;
}

} // namespace tolvanic
