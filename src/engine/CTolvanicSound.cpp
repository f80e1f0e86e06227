// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicSound.h"

#include "engine/CTolvanicSoundEngine.h"
#include "engine/CTolvanicSoundGroup.h"
#include "engine/CTolvanicSoundSource.h"
#include "platform/ICriticalSection.h"

#include <math.h>

namespace tolvanic
{

// Keeps the playback parameters of one sound and turns them, together with the listener's
// placement, into a pan and a volume for the mixer. The setters for volume, pan, distances and
// position only store their value; it counts the next time internalSoftwareUpdatePanAndVolume runs
// and passes its results to the internalSetPan and internalSetVolume hooks, which are empty here
// and left to a subclass. A new sound is paused, and setIsPaused(false) starts it once the engine
// has refreshed it. The source, referenced from construction to destruction, leads to the engine
// lock these operations share.
CTolvanicSound::CTolvanicSound(CTolvanicSoundSource* source, bool looped, float minDistance,
                               float maxDistance)
    : position(0, 0, 0), velocity(0, 0, 0), volume(1.0f), pan(0.0f), minDistance(minDistance),
      maxDistance(maxDistance), source(source), stopEventReceiver(0), receiverUserPointer(0), paused(true),
      is3D(false), looped(looped), stoppedByUser(false)
{
	// Balanced by the drop in the destructor. A null source is accepted, and the locked operations
	// then give their neutral answers.
	if (source)
		source->grab();
}

CTolvanicSound::~CTolvanicSound()
{
	if (group)
	{
		group->countSound(-1);
		group->drop();
	}
	if (source)
		source->drop();
}

tv_internal::ICriticalSection* CTolvanicSound::getEngineLock()
{
	// Looked up anew on each call, because a source that outlives its engine is detached from it.
	CTolvanicSoundEngine* engine = source ? source->getEngine() : 0;
	return engine ? engine->getCriticalSection() : 0;
}

ISoundSource* CTolvanicSound::getSoundSource()
{
	return locked<ISoundSource*>(nullptr, [&] { return source; });
}

void CTolvanicSound::setIsPaused(bool pause)
{
	locked(
	    [&]
	    {
		    if (pause == paused.load())
			    return;
		    // A sound held by a paused group is silent already; its own pause state only
		    // changes what happens when the group resumes.
		    if (pause)
		    {
			    if (!heldByGroup.load())
				    internalStop();
			    paused.store(true);
			    return;
		    }
		    if (heldByGroup.load())
		    {
			    paused.store(false);
			    return;
		    }
		    // Pan and volume must be current before the first frame after the pause is mixed.
		    if (CTolvanicSoundEngine* engine = source->getEngine())
			    engine->internalUpdateSound(this);
		    internalPlay();
		    paused.store(false);
	    });
}

bool CTolvanicSound::setGroup(CTolvanicSoundGroup* newGroup)
{
	CTolvanicSoundEngine* engine = source ? source->getEngine() : 0;
	if (newGroup && newGroup->getEngine() != engine)
		return false;
	tv_internal::CriticalSectionGuard guard(getEngineLock());
	if (newGroup)
	{
		newGroup->grab();
		newGroup->countSound(1);
	}
	if (group)
	{
		group->countSound(-1);
		group->drop();
	}
	group = newGroup;
	setHeldByGroup(group && group->isChainPaused());
	return true;
}

void CTolvanicSound::setHeldByGroup(bool held)
{
	if (held == heldByGroup.load())
		return;
	heldByGroup.store(held);
	if (paused.load() || !source)
		return; // paused by the application: it stays so either way
	if (held)
	{
		internalStop();
		return;
	}
	if (CTolvanicSoundEngine* engine = source->getEngine())
		engine->internalUpdateSound(this);
	internalPlay();
}

bool CTolvanicSound::fadeVolume(float target, unsigned int milliseconds, bool stopAtEnd)
{
	if (!(target >= 0.0f))
		return false;
	CTolvanicSoundEngine* engine = source ? source->getEngine() : 0;
	tv_internal::CriticalSectionGuard guard(getEngineLock());
	const uint64_t frames = engine ? engine->fadeFrames(milliseconds) : 0;
	// A finished sound has left the mix, or leaves it at the next pass: nothing to fade.
	if (frames == 0 || internalCanBeRemoved())
	{
		fade.cancel();
		volume = target;
		if (stopAtEnd)
			stop();
		return true;
	}
	fade.start(volume, target, frames, stopAtEnd);
	// The mix moves it on from its next frame.
	engine->noteFadeStarted(this);
	return true;
}

void CTolvanicSound::advanceFade(uint64_t frames)
{
	if (!fade.isActive())
		return;
	bool ended = false;
	volume = fade.advance(frames, ended);
}

bool CTolvanicSound::stopIfFadeEnded()
{
	if (!fade.takeStop())
		return false;
	internalStopByUser();
	return true;
}

void CTolvanicSound::internalStopByUser()
{
	stoppedByUser = true;
	internalFinalStop();
}

bool CTolvanicSound::getIsPaused()
{
	return paused.load();
}

void CTolvanicSound::stop()
{
	locked(
	    [&]
	    {
		    stoppedByUser = true;
		    // From inside a mix (its own stream's readFrames, say), the data the mix is reading
		    // are released once it is done.
		    CTolvanicSoundEngine* engine = source->getEngine();
		    if (!engine || !engine->deferFinalStopDuringMix(this))
			    internalFinalStop();
	    });
}

float CTolvanicSound::getVolume()
{
	return locked(0.0f, [&] { return volume; });
}

void CTolvanicSound::setVolume(float newVolume)
{
	locked(
	    [&]
	    {
		    fade.cancel();
		    volume = newVolume;
	    });
}

void CTolvanicSound::setPan(float newPan)
{
	locked([&] { pan = newPan; });
}

float CTolvanicSound::getPan()
{
	return locked(0.0f, [&] { return pan; });
}

bool CTolvanicSound::isLooped()
{
	return locked(false, [&] { return looped; });
}

void CTolvanicSound::setIsLooped(bool newLooped)
{
	locked([&] { looped = newLooped; });
}

bool CTolvanicSound::isFinished()
{
	return locked(true, [&] { return internalCanBeRemoved(); });
}

void CTolvanicSound::setMinDistance(float min)
{
	locked([&] { minDistance = min; });
}

float CTolvanicSound::getMinDistance()
{
	return locked(0.0f, [&] { return minDistance; });
}

void CTolvanicSound::setMaxDistance(float max)
{
	locked([&] { maxDistance = max; });
}

float CTolvanicSound::getMaxDistance()
{
	return locked(0.0f, [&] { return maxDistance; });
}

void CTolvanicSound::setPosition(vec3d<float> newPosition)
{
	locked([&] { position = newPosition; });
}

vec3d<float> CTolvanicSound::getPosition()
{
	return locked(vec3d<float>(0, 0, 0), [&] { return position; });
}

void CTolvanicSound::setVelocity(vec3d<float> vel)
{
	locked([&] { velocity = vel; });
}

vec3d<float> CTolvanicSound::getVelocity()
{
	return locked(vec3d<float>(0, 0, 0), [&] { return velocity; });
}

unsigned int CTolvanicSound::getPlayPosition()
{
	return 0xFFFFFFFFu;
}

bool CTolvanicSound::setPlayPosition(unsigned int)
{
	return false;
}

bool CTolvanicSound::setPlaybackSpeed(float)
{
	return false;
}

float CTolvanicSound::getPlaybackSpeed()
{
	return 1.0f;
}

int CTolvanicSound::getPlayLength()
{
	// Asked without the engine lock: the source may load its file to learn the length, and a
	// load never runs under the engine lock (see the lock order in CTolvanicSoundEngine.h).
	// The source stays as long as the sound, which holds a reference to it.
	return source ? source->getPlayLength() : 0;
}

void* CTolvanicSound::getSoundEffectControl()
{
	return 0;
}

void CTolvanicSound::setSoundStopEventReceiver(ISoundStopEventReceiver* receiver, void* userData)
{
	locked(
	    [&]
	    {
		    stopEventReceiver = receiver;
		    receiverUserPointer = userData;
	    });
}

void CTolvanicSound::interalUpdate(float, vec3d<float>, vec3d<float>, vec3d<float>, bool, float)
{
}

void CTolvanicSound::internalStop()
{
}

void CTolvanicSound::internalPlay()
{
}

void CTolvanicSound::internalFinalStop()
{
}

bool CTolvanicSound::internalCanBeRemoved()
{
	// With this answer an update pass never removes the sound; it leaves the list when all sounds
	// are stopped or its source is removed.
	return false;
}

void CTolvanicSound::internalSetPan(float)
{
}

void CTolvanicSound::internalSetVolume(float)
{
}

E_SOUND_STOP_CAUSE CTolvanicSound::getStopCause(bool sourceRemoval) const
{
	if (sourceRemoval)
		return STOP_CAUSE_SOURCE_REMOVED;
	return stoppedByUser ? STOP_CAUSE_STOPPED_BY_USER : STOP_CAUSE_FINISHED_PLAYING;
}

void CTolvanicSound::sendStopEvent(bool sourceRemoval)
{
	if (stopEventReceiver)
		stopEventReceiver->soundStopped(this, getStopCause(sourceRemoval), receiverUserPointer);
}

void CTolvanicSound::internalSoftwareUpdatePanAndVolume(float masterVolume, vec3d<float> listenerPosition,
                                                        vec3d<float> listenerLook, vec3d<float> listenerUp,
                                                        bool linearAttenuation, float rolloffFactor)
{
	float v = masterVolume * volume;
	float newPan = pan;
	dopplerPitch = 1.0f;

	if (is3D)
	{
		CTolvanicSoundEngine* engine = source ? source->getEngine() : 0;
		const CTolvanicSpatialModel* spatial = engine ? &engine->getSpatialModelLocked() : 0;
		const vec3d<float> delta = position - listenerPosition;

		// Distance: differences in single precision, squares and root in double.
		const double dx = delta.X;
		const double dy = delta.Y;
		const double dz = delta.Z;
		const float dist = (float)sqrt(dx * dx + dy * dy + dz * dz);

		if (spatial && !spatial->usesDefaultDistance())
			v *= spatial->distanceGain(dist, minDistance, maxDistance, rolloffFactor);
		else
			v = defaultAttenuation(v, dist, linearAttenuation);

		if (spatial && !spatial->usesDefaultPan())
		{
			float left = 1.0f;
			float right = 1.0f;
			float scale = 1.0f;
			CTolvanicSpatialModel::constantPowerGains(delta, listenerLook, listenerUp, left, right);
			CTolvanicSpatialModel::toMixerPan(left, right, newPan, scale);
			v *= scale;
		}
		else
			newPan = defaultPan(delta, listenerLook, listenerUp);

		if (spatial && spatial->usesDoppler())
			dopplerPitch = spatial->dopplerPitch(delta, velocity, engine->getListenerVelocityLocked());
	}

	internalSetPan(newPan);
	internalSetVolume(v);
}

float CTolvanicSound::defaultAttenuation(float v, float dist, bool linearAttenuation) const
{
	if (minDistance > dist)
		return v;
	const float d = dist - minDistance;
	const float range = maxDistance - minDistance;
	if (!(range > 0.0f))
		v = 1.0f;
	else if (linearAttenuation)
		v = (d > range ? 0.0f : 1.0f - d / range) * v;
	else
		v = (d > range ? minDistance / range : (d == 0.0f ? 1.0f : minDistance / d)) * v;
	return v > 1.0f ? 1.0f : v;
}

float CTolvanicSound::defaultPan(const vec3d<float>& delta, const vec3d<float>& listenerLook,
                                 const vec3d<float>& listenerUp)
{
	// Angles are measured in the plane across the up vector's dominant axis; ties go to
	// y before x and to x before z, so the zero vector selects y.
	vec3d<float> up = listenerUp;
	up.normalize();
	const float ux = up.X * up.X;
	const float uy = up.Y * up.Y;
	const float uz = up.Z * up.Z;

	vector2d<float> look;
	vector2d<float> toSound;
	if (uy >= ux && uy >= uz)
	{
		look = vector2d<float>(listenerLook.X, listenerLook.Z);
		toSound = vector2d<float>(delta.X, delta.Z);
	}
	else if (ux >= uy && ux >= uz)
	{
		look = vector2d<float>(listenerLook.Y, listenerLook.Z);
		toSound = vector2d<float>(delta.Y, delta.Z);
	}
	else
	{
		look = vector2d<float>(listenerLook.X, listenerLook.Y);
		toSound = vector2d<float>(delta.X, delta.Y);
	}

	const float lookAngle = (float)look.getAngle();
	const float soundAngle = (float)toSound.getAngle();
	// 1260 = 3 * 360 + 180 keeps the fmodf argument positive; the result is the signed
	// angle from the look direction to the sound in [-180, 180), over 180.
	return (fmodf(normalizeAngle(lookAngle) - normalizeAngle(soundAngle) + 1260.0f, 360.0f) - 180.0f) /
	       180.0f;
}

} // namespace tolvanic
