// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicSoftwareSound.h"

#include "IAudioStream.h"
#include "engine/CTolvanicBufferedSamples.h"
#include "engine/CTolvanicSoundEngine.h"
#include "engine/CTolvanicSoundSource.h"
#include "mixer/CTolvanicSoftwareResampler.h"
#include "mixer/kernels/SampleKernels.h"
#include "mixer/voice/CVoiceTailPool.h"
#include "platform/ICriticalSection.h"

#include <algorithm>
#include <cmath>
#include <string.h>

namespace tolvanic
{

namespace
{

const int BYTES_PER_FRAME = 4; // interleaved 16-bit stereo

// Factors this close to 1 leave the frames bit for bit as the resampler made them.
const float UNITY_TOLERANCE = 0.000001f;

// Truncation toward zero into unsigned 32 bits: negative values and NaN give 0, values of
// 2^32 or more give all bits set.
unsigned int truncateToUnsigned(float value)
{
	if (!(value > 0.0f))
		return 0;
	if (value >= 4294967296.0f)
		return 0xFFFFFFFFu;
	return (unsigned int)value;
}

bool isUnity(float factor)
{
	return factor > 1.0f - UNITY_TOLERANCE && factor < 1.0f + UNITY_TOLERANCE;
}

} // namespace

CTolvanicSoftwareSound::CTolvanicSoftwareSound(CTolvanicSoundSource* source, IAudioStream* stream,
                                               bool looped, int outputRate, float minDistance,
                                               float maxDistance)
    : CTolvanicSound(source, looped, minDistance, maxDistance), mixVolume(1.0f), mixPan(0.0f),
      playbackSpeed(1.0f), playedFrames(0), playedExact(0.0), resampler(0), endedResampler(0),
      tailPool(nullptr), fadingOut(false), dataEnded(false), inFadeStep(false), overSamples(false)
{
	if (stream)
		resampler = CTolvanicSoftwareResampler::createResampler(outputRate, stream);
}

CTolvanicSoftwareSound::CTolvanicSoftwareSound(CTolvanicSoundSource* source,
                                               CTolvanicBufferedSamples* samples, bool looped, int outputRate,
                                               float minDistance, float maxDistance)
    : CTolvanicSound(source, looped, minDistance, maxDistance), mixVolume(1.0f), mixPan(0.0f),
      playbackSpeed(1.0f), playedFrames(0), playedExact(0.0), resampler(0), endedResampler(0),
      tailPool(nullptr), fadingOut(false), dataEnded(false), inFadeStep(false), overSamples(true)
{
	resampler = CTolvanicSoftwareResampler::createResamplerForSamples(outputRate, samples);
}

CTolvanicSoftwareSound::~CTolvanicSoftwareSound()
{
	if (resampler)
		resampler->drop();
	if (endedResampler)
		endedResampler->drop();
	if (tailPool)
		tailPool->drop();
}

void CTolvanicSoftwareSound::setTailPool(CVoiceTailPool* pool)
{
	if (pool)
		pool->grab();
	if (tailPool)
		tailPool->drop();
	tailPool = pool;
}

// The resampler pointer is only looked at under the engine lock: the mixing thread clears it
// when the data run out.

unsigned int CTolvanicSoftwareSound::getPlayPosition()
{
	if (!source)
		return 0xFFFFFFFFu;
	tv_internal::CriticalSectionGuard guard(getEngineLock());
	if (!source || !resampler)
		return 0xFFFFFFFFu;
	// In double precision: in single precision the frame count alone rounds to whole frames
	// after six minutes and to several frames later on.
	const double ms = (double)playedFrames * 1000.0 / (double)resampler->getOutputRate();
	if (!(ms > 0.0))
		return 0;
	return ms >= 4294967296.0 ? 0xFFFFFFFFu : (unsigned int)ms;
}

bool CTolvanicSoftwareSound::setPlayPosition(unsigned int pos)
{
	if (!source)
		return false;
	tv_internal::CriticalSectionGuard guard(getEngineLock());
	if (!source || !resampler)
		return false;

	const SAudioStreamFormat& format = resampler->getStreamFormat();
	if (format.frameCount <= 0)
		return false; // length unknown

	const float streamRate = (float)format.sampleRate;
	unsigned int sourceFrame = truncateToUnsigned((float)pos * streamRate / 1000.0f);
	sourceFrame = clamp(sourceFrame, 0u, (unsigned int)format.frameCount);

	if (!resampler->setPosition((int)sourceFrame))
		return false;
	playedFrames = truncateToUnsigned((float)resampler->getOutputRate() / streamRate * (float)sourceFrame);
	playedExact = playedFrames;
	return true;
}

bool CTolvanicSoftwareSound::setPlaybackSpeed(float speed)
{
	if (!source)
		return false;
	tv_internal::CriticalSectionGuard guard(getEngineLock());
	if (!source || !resampler)
		return false;
	// A NaN would reach the resampler's step computation; refuse it.
	if (speed != speed)
		return false;
	if (speed < 0.01f)
		playbackSpeed = 0.01f;
	else if (speed > 5.0f)
		playbackSpeed = 5.0f;
	else
		playbackSpeed = speed;
	return true;
}

float CTolvanicSoftwareSound::getPlaybackSpeed()
{
	if (!source)
		return playbackSpeed;
	tv_internal::CriticalSectionGuard guard(getEngineLock());
	return playbackSpeed;
}

void CTolvanicSoftwareSound::interalUpdate(float masterVolume, vec3d<float> listenerPosition,
                                           vec3d<float> listenerLook, vec3d<float> listenerUp,
                                           bool linearAttenuation, float rolloffFactor)
{
	if (resampler)
		internalSoftwareUpdatePanAndVolume(masterVolume, listenerPosition, listenerLook, listenerUp,
		                                   linearAttenuation, rolloffFactor);
}

void CTolvanicSoftwareSound::internalStop()
{
	// A pause that the engine makes: what is heard fades out over one ramp, while the sound
	// counts as paused at once (its position stands still).
	if (resampler && mixStage.hasGains() && !mixStage.isSilent())
	{
		mixStage.fadeOut();
		fadingOut = true;
	}
}

void CTolvanicSoftwareSound::internalPlay()
{
	// Resuming fades in from wherever a fade-out got to. A sound that was never heard starts
	// as its data do at their beginning, and fades in when it starts anywhere else.
	fadingOut = false;
	if (mixStage.hasGains())
		mixStage.settle();
	else if (playedExact != 0.0)
		mixStage.fadeIn();
}

void CTolvanicSoftwareSound::internalFinalStop()
{
	// Callers hold the engine lock. A stop that the engine makes (not the end of the data)
	// hands a voice that is heard to the tail pool, which fades it out; the sound is finished
	// either way.
	const bool heard = !isHeld() || fadingOut;
	if (resampler && !dataEnded && heard && tailPool &&
	    tailPool->adopt(resampler, source, source && source->readsApplicationMemory(), mixStage, mixSpeed()))
		resampler = 0;
	if (resampler)
		resampler->drop();
	resampler = 0;
	if (endedResampler)
		endedResampler->drop();
	endedResampler = 0;
	setPlayed(0.0);
	fadingOut = false;
}

void CTolvanicSoftwareSound::endOfData()
{
	// What internalFinalStop does at the end of the data (nothing to fade: the data ended),
	// but the resampler goes only when the sound is stopped finally (its removal).
	// A sound's data end once: it has no resampler after that.
	dataEnded = true;
	endedResampler = resampler;
	resampler = 0;
	setPlayed(0.0);
	fadingOut = false;
}

bool CTolvanicSoftwareSound::internalCanBeRemoved()
{
	return resampler == 0;
}

void CTolvanicSoftwareSound::internalSetPan(float newPan)
{
	mixPan = newPan;
}

void CTolvanicSoftwareSound::internalSetVolume(float newVolume)
{
	mixVolume = newVolume;
}

bool CTolvanicSoftwareSound::getChannelGains(float& left, float& right) const
{
	// A positive pan quietens the right channel, a negative (or NaN) pan the left; a pan of
	// 0.1 or more silences that side. Worked out in locals and stored once: through the two
	// references, which might be one, every step would be stored and read back.
	float l = 1.0f;
	float r = 1.0f;
	const float p = mixPan;
	if (p > 0.0f)
		r = clamp(1.0f - 10.0f * p, 0.0f, 1.0f);
	else if (!(p == 0.0f))
		l = clamp(1.0f + 10.0f * p, 0.0f, 1.0f);
	l *= mixVolume;
	r *= mixVolume;
	left = l;
	right = r;
	return !(isUnity(l) && isUnity(r));
}

void CTolvanicSoftwareSound::beginFadeStep()
{
	inFadeStep = true;
	if (!resampler || isHeld() || mixStage.hasGains())
		return;
	float left, right;
	const bool scaled = getChannelGains(left, right);
	mixStage.moveGains(left, right, !scaled);
}

void CTolvanicSoftwareSound::glideToFade(int frames)
{
	inFadeStep = false;
	// A paused voice takes its gains when it resumes, as it does for any change.
	if (!resampler || isHeld())
		return;
	float left, right;
	const bool scaled = getChannelGains(left, right);
	mixStage.glideGains(left, right, !scaled, frames);
}

int CTolvanicSoftwareSound::producedOf(int frames, int frameCount)
{
	return std::min(std::max(frames, 0), frameCount);
}

bool CTolvanicSoftwareSound::mixesFromMemory(int frameCount) const
{
	// A finished sound mixes nothing.
	return overSamples || !resampler || resampler->holdsNextFrames(frameCount, mixSpeed());
}

float CTolvanicSoftwareSound::mixSpeed() const
{
	// The Doppler pitch is 1 unless the engine's 3D model shifts this sound.
	const float pitch = getDopplerPitch();
	if (pitch == 1.0f)
		return playbackSpeed;
	return clamp(playbackSpeed * pitch, 0.01f, 5.0f);
}

int CTolvanicSoftwareSound::readFramesAndProcess(void* target, int frameCount)
{
	if (!resampler || frameCount <= 0)
		return 0;
	const int produced = producedOf(resampler->readFrames(target, frameCount, mixSpeed()), frameCount);
	float left, right;
	if (!getChannelGains(left, right))
		return produced;
	// The whole requested range is scaled; the caller overwrites what was not produced.
	// A NaN gain silences its channel; huge gains are held where they saturate every sample.
	getSampleKernels().scaleFrames(static_cast<short*>(target), frameCount, left, right);
	return produced;
}

void CTolvanicSoftwareSound::readFrames(void* target, int frameCount)
{
	if (frameCount <= 0)
		return;
	unsigned char* bytes = static_cast<unsigned char*>(target);
	// At volume 0 every frame scales to 0: the sound only moves on, and the output is
	// silence.
	if (!resampler || mixVolume == 0.0f)
	{
		memset(bytes, 0, (size_t)frameCount * BYTES_PER_FRAME);
		skipFrames(frameCount);
		return;
	}
	advance(
	    frameCount,
	    [&](int offset, int n) { return readFramesAndProcess(bytes + (size_t)offset * BYTES_PER_FRAME, n); },
	    [&](int offset) {
		    memset(bytes + (size_t)offset * BYTES_PER_FRAME, 0,
		           (size_t)(frameCount - offset) * BYTES_PER_FRAME);
	    });
}

void CTolvanicSoftwareSound::skipFrames(int frameCount)
{
	if (frameCount <= 0 || !resampler)
		return;
	advance(
	    frameCount, [&](int, int n) { return producedOf(resampler->skipFrames(n, mixSpeed()), n); },
	    [](int) {});
}

void CTolvanicSoftwareSound::mixInto(int* accumulator, SMixChunk* mono, int frameCount)
{
	// A finished sound adds nothing, a silent one only moves on; the others are added
	// straight from the resampler through the mix stage, scaled on the way when pan or volume
	// ask for it: the same sums as reading the frames and adding them. When pan or volume
	// changed, the stage moves the gains there across the block instead of at once, so a
	// voice turned down to 0 is heard until its ramp has ended.
	if (frameCount <= 0 || !resampler)
		return;
	if (isHeld())
	{
		// Paused: only the fade-out is heard, and the position stands still.
		const int n = frameCount < mixStage.getRampFramesLeft() ? frameCount : mixStage.getRampFramesLeft();
		mixStage.beginBlock(accumulator, mono);
		const int produced = n > 0 && fadingOut ? resampler->mixFrames(mixStage, n, mixSpeed()) : 0;
		if (!mixStage.isRamping() || produced < n)
			fadingOut = false;
		return;
	}
	// A voice that stays at volume 0 has nothing to move: it only moves on.
	if (mixVolume == 0.0f && mixStage.isSilent())
	{
		skipFrames(frameCount);
		return;
	}
	float left, right;
	const bool scaled = getChannelGains(left, right);
	mixStage.moveGains(left, right, !scaled);
	if (mixStage.isSilent())
	{
		skipFrames(frameCount);
		return;
	}
	mixStage.beginBlock(accumulator, mono);
	// The stage goes on where its last add ended: a wrap adds the frames after it there.
	advance(
	    frameCount, [&](int, int n) { return producedOf(resampler->mixFrames(mixStage, n, mixSpeed()), n); },
	    [](int) {});
}

inline void CTolvanicSoftwareSound::countPlayed(int produced)
{
	if (produced <= 0 || !resampler)
		return;
	// What the resampler really moved through, with the fraction of a frame carried from
	// call to call: at a speed such as 1.1 a 256-frame block plays 281.6 frames, and
	// dropping the 0.6 at every block would put the position 0.2% behind the sound.
	// The resampler's rate for a speed never changes: it is asked again only when the speed
	// does, not at every block.
	const float speed = mixSpeed();
	if (!(speed == countedSpeed))
	{
		countedSpeed = speed;
		countedPerFrame = resampler->getPlayedFramesPerFrame(speed);
	}
	setPlayed(playedExact + (double)produced * countedPerFrame);
}

inline void CTolvanicSoftwareSound::setPlayed(double frames)
{
	playedExact = frames;
	// Below 2^24 the whole frames are a float exactly, so truncation alone gives the same
	// count as the floor through float does above: one conversion at every block instead of
	// a floor and two range checks.
	if (frames > 0.0 && frames < 16777216.0)
		playedFrames = (unsigned int)(int)frames;
	else
		playedFrames = frames > 0.0 ? truncateToUnsigned((float)std::floor(frames)) : 0;
}

void CTolvanicSoftwareSound::wrapPlayed(int passFrames)
{
	// One pass of the data less. Right after the wrap the position lies a frame or two below
	// 0: the last frames of the pass are still to come out of the resampler.
	const int streamRate = resampler ? resampler->getStreamFormat().sampleRate : 0;
	if (passFrames > 0 && streamRate > 0)
		setPlayed(playedExact - (double)passFrames * resampler->getOutputRate() / streamRate);
	else
		setPlayed(0.0);
}

template <class Pull, class Silence>
void CTolvanicSoftwareSound::advance(int frameCount, Pull pull, Silence silence)
{
	int done = pull(0, frameCount);
	countPlayed(done);
	if (done >= frameCount)
		return;

	if (!source || !looped)
	{
		silence(done);
		CTolvanicSoundEngine* engine = source ? source->getEngine() : nullptr;
		if (engine && engine->mixFreesNothing())
			endOfData();
		else
		{
			dataEnded = true;
			internalFinalStop();
		}
		return;
	}

	// The data goes on from its start without a seam; a loop shorter than the rest of the
	// request wraps again until the request is full. The position goes back by one pass. A
	// wrap that yields nothing (empty data, or a stream that cannot go back) leaves silence,
	// because the mixer adds every frame of the buffer.
	while (done < frameCount)
	{
		wrapPlayed(resampler->wrapToStart());
		const int more = pull(done, frameCount - done);
		countPlayed(more);
		if (more <= 0)
		{
			silence(done);
			return;
		}
		done += more;
	}
}

} // namespace tolvanic
