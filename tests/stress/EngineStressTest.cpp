// SPDX-License-Identifier: Zlib
// Eight application threads call into a multi-threaded output engine at random while its
// update thread mixes and a paced virtual device pulls the mix, for TOLVANIC_STRESS_SECONDS
// seconds (10 by default, 30 under ThreadSanitizer). Run under ThreadSanitizer and AddressSanitizer it shows
// races, leaks and use after free; a watchdog turns a deadlock into a failure; and every sound that had a
// receiver when the engine removed it must report exactly once, with the cause that fits how it was removed.
#include "IFileFactory.h"
#include "ISound.h"
#include "ISoundSource.h"
#include "ISoundStopEventReceiver.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "support/ModuleWriter.h"
#include "support/OggWriter.h"
#include "support/PacedVirtualEngine.h"
#include "support/Watchdog.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

const int ApplicationThreads = 8;

int stressSeconds()
{
	const char* text = std::getenv("TOLVANIC_STRESS_SECONDS");
	const int seconds = text ? std::atoi(text) : TOLVANIC_STRESS_DEFAULT_SECONDS;
	return seconds > 0 ? seconds : TOLVANIC_STRESS_DEFAULT_SECONDS;
}

// What the test knows about one sound that got a receiver.
struct Tracked
{
	ISound* sound = nullptr;
	std::atomic<int> events{0};
	// Set before stop() is called. (A stop() that returns while the event is on its way may
	// still see "finished playing" told: the receiver runs outside the engine lock, after the
	// engine has removed the sound and read why.)
	std::atomic<bool> stopBegun{false};
	std::atomic<bool> cleared{false}; // the receiver was switched off (set before the call)
	// Whether the sound was still unfinished after its receiver was set: then the engine had
	// not removed it yet, and the event must come. (A receiver set on a sound that the engine
	// removed already is never called.)
	std::atomic<bool> setWhileListed{false};
};

// The removing thread marks itself, so that the receiver knows whether an event arrives from
// inside a source removal (the only place where the cause may be "source removed").
thread_local bool insideSourceRemoval = false;

class Receiver : public ISoundStopEventReceiver
{
public:
	void soundStopped(ISound* sound, E_SOUND_STOP_CAUSE cause, void* userData) override
	{
		Tracked* t = static_cast<Tracked*>(userData);
		if (!t || t->sound != sound)
		{
			wrongSound.fetch_add(1);
			return;
		}
		t->events.fetch_add(1);
		const bool removal = cause == STOP_CAUSE_SOURCE_REMOVED;
		if (removal != insideSourceRemoval)
			wrongCause.fetch_add(1);
		else if (cause == STOP_CAUSE_STOPPED_BY_USER && !t->stopBegun.load())
			wrongCause.fetch_add(1);
		else if (cause != STOP_CAUSE_FINISHED_PLAYING && cause != STOP_CAUSE_STOPPED_BY_USER && !removal)
			wrongCause.fetch_add(1);
	}

	std::atomic<int> wrongSound{0};
	std::atomic<int> wrongCause{0};
};

// Tracks are played by name only, from files an application factory serves, and are added,
// found and removed by name from every thread without any lock of the test's own: the
// registry must be safe on its own, also against a stop-event receiver that starts the next
// track by name on the update thread.
const int TrackCount = 12;

std::string trackName(int index)
{
	return "track" + std::to_string(index % TrackCount) + ".wav";
}

class TrackFactory : public IFileFactory
{
public:
	explicit TrackFactory(const std::vector<unsigned char>& wav) : wav(wav) {}
	IFileReader* createFileReader(const char* name) override
	{
		if (!name || std::string(name).compare(0, 5, "track") != 0)
			return nullptr;
		return tv_internal::io::createMemoryReadFile((void*)wav.data(), (int)wav.size(), name, false);
	}

private:
	const std::vector<unsigned char>& wav;
};

// Plays the next track by name when one stops, as long as the chains run.
class NextTrackReceiver : public ISoundStopEventReceiver
{
public:
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE, void* userData) override
	{
		if (!running.load())
			return;
		const int next = (int)(intptr_t)userData + 1;
		ISound* sound = engine->play2D(trackName(next).c_str(), false, false, true);
		if (!sound)
			return;
		sound->setSoundStopEventReceiver(this, (void*)(intptr_t)next);
		sound->drop();
		started.fetch_add(1);
	}

	ISoundEngine* engine = nullptr;
	std::atomic<bool> running{true};
	std::atomic<int> started{0};
};

struct Fixtures
{
	std::vector<unsigned char> wav = tolvanic_test::makePcmWav(3000, 2, 16);
	std::vector<unsigned char> track = tolvanic_test::makePcmWav(1500, 1, 16);
	std::vector<unsigned char> ogg = tolvanic_test::encodeOggVorbis({2, 44100, 6000});
	std::vector<unsigned char> mod = tolvanic_test::makeModule(tolvanic_test::MODULE_MOD);
	std::vector<short> pcm = std::vector<short>(2 * 2000, 1200);
};

// Source names the threads add, alias, play and remove; a few of each kind.
const char* const SourceNames[] = {"wav0", "wav1", "ogg0",   "ogg1",  "mod0",
                                   "pcm0", "pcm1", "alias0", "alias1"};
const int SourceNameCount = sizeof(SourceNames) / sizeof(SourceNames[0]);

class Stress
{
public:
	Stress(ISoundEngine* engine, const Fixtures& fixtures) : engine(engine), fixtures(fixtures) {}

	// Adds the source called name from the fixtures (the registry lock must be held).
	void addSource(const char* name)
	{
		const std::string n = name;
		if (n.compare(0, 3, "wav") == 0)
			engine->addSoundSourceFromMemory((void*)fixtures.wav.data(), (int)fixtures.wav.size(), name);
		else if (n.compare(0, 3, "ogg") == 0)
			engine->addSoundSourceFromMemory((void*)fixtures.ogg.data(), (int)fixtures.ogg.size(), name);
		else if (n.compare(0, 3, "mod") == 0)
			engine->addSoundSourceFromMemory((void*)fixtures.mod.data(), (int)fixtures.mod.size(), name);
		else if (n.compare(0, 3, "pcm") == 0)
		{
			SAudioStreamFormat format = {2, (int)fixtures.pcm.size() / 2, 22050, SAMPLE_FORMAT_S16};
			engine->addSoundSourceFromPCMData((void*)fixtures.pcm.data(), (int)fixtures.pcm.size() * 2, name,
			                                  format);
		}
		else
		{
			ISoundSource* base = engine->getSoundSource(SourceNames[n.back() == '0' ? 0 : 2], false);
			if (base)
				engine->addSoundSourceAlias(base, name);
		}
	}

	void run(int threadIndex, std::chrono::steady_clock::time_point end)
	{
		std::mt19937 random(1234u + (unsigned)threadIndex);
		auto chance = [&](int n) { return (int)(random() % (unsigned)n); };
		auto real = [&](float lo, float hi) { return lo + (hi - lo) * (float)(random() % 10001) / 10000.0f; };
		std::vector<std::pair<ISound*, Tracked*>> held;

		while (std::chrono::steady_clock::now() < end)
		{
			const int op = chance(100);
			if (op < 30)
			{
				// Play by name or by source, 2D or 3D.
				const char* name = SourceNames[chance(SourceNameCount)];
				const bool looped = chance(4) == 0;
				const bool paused = chance(8) == 0;
				const bool is3D = chance(2) == 0;
				const vec3d<float> at(real(-20, 20), real(-5, 5), real(-20, 20));
				ISound* sound = nullptr;
				if (chance(2))
				{
					// By name: safe beside any registry call of another thread.
					sound = is3D ? engine->play3D(name, at, looped, paused, true)
					             : engine->play2D(name, looped, paused, true);
				}
				else
				{
					ISoundSource* source = nullptr;
					{
						std::lock_guard<std::mutex> lock(registry);
						source = engine->getSoundSource(name, false);
						if (source)
							source->grab();
					}
					if (source)
					{
						sound = is3D ? engine->play3D(source, at, looped, paused, true)
						             : engine->play2D(source, looped, paused, true);
						source->drop();
					}
				}
				if (!sound)
					continue;
				Tracked* t = nullptr;
				if (chance(4) != 0)
				{
					t = newTracked(threadIndex, sound);
					sound->setSoundStopEventReceiver(&receiver, t);
					t->setWhileListed.store(!sound->isFinished());
				}
				if (held.size() < 8)
					held.push_back({sound, t});
				else
					sound->drop();
			}
			else if (op < 70 && !held.empty())
			{
				// Steer one of the sounds this thread holds.
				const size_t i = (size_t)chance((int)held.size());
				ISound* sound = held[i].first;
				Tracked* t = held[i].second;
				switch (chance(13))
				{
				case 0:
					if (t)
						t->stopBegun.store(true);
					sound->stop();
					break;
				case 1:
					sound->setIsPaused(!sound->getIsPaused());
					break;
				case 2:
					sound->setPlayPosition((unsigned)chance(200));
					break;
				case 3:
					sound->setPlaybackSpeed(real(0.25f, 3.0f));
					break;
				case 4:
					sound->setVolume(real(0, 1.5f));
					break;
				case 5:
					sound->setPan(real(-1, 1));
					break;
				case 6:
					sound->setPosition(vec3d<float>(real(-30, 30), 0, real(-30, 30)));
					break;
				case 7:
					sound->setMinDistance(real(0, 5));
					sound->setMaxDistance(real(5, 100));
					break;
				case 8:
					sound->setIsLooped(!sound->isLooped());
					break;
				case 9:
					// Receiver cleared, or set again with a fresh record.
					if (t && !t->cleared.load())
					{
						t->cleared.store(true);
						sound->setSoundStopEventReceiver(nullptr);
					}
					break;
				case 10:
					sound->getPlayPosition();
					sound->isFinished();
					sound->getPlayLength();
					break;
				default:
					sound->drop();
					held.erase(held.begin() + (long)i);
					break;
				}
			}
			else if (op < 76)
				engine->stopAllSounds();
			else if (op < 80)
				engine->setAllSoundsPaused(chance(3) == 0);
			else if (op < 86)
				engine->setListenerPosition(vec3d<float>(real(-10, 10), 0, real(-10, 10)),
				                            vec3d<float>(real(-1, 1), 0, real(-1, 1)));
			else if (op < 89)
			{
				engine->setSoundVolume(real(0.2f, 1));
				engine->setDefault3DSoundMinDistance(real(0, 3));
				engine->setDefault3DSoundMaxDistance(real(10, 1000));
				engine->setRolloffFactor(real(0, 2));
			}
			else if (op < 95)
			{
				// Tracks, by name only, without the test's lock.
				const std::string name = trackName(chance(TrackCount));
				const int what = chance(4);
				insideSourceRemoval = true;
				if (what == 0)
					engine->removeSoundSource(name.c_str());
				else if (what == 1)
					engine->getSoundSource(name.c_str(), chance(2) == 0);
				else if (what == 2)
					engine->addSoundSourceFromFile(name.c_str());
				else
				{
					ISound* sound = engine->play2D(name.c_str(), false, false, true);
					if (sound)
						sound->drop();
				}
				insideSourceRemoval = false;
			}
			else
			{
				// Calls that use a source pointer while others may remove the source: the
				// pointer holds no reference, so these take the test's lock.
				std::lock_guard<std::mutex> lock(registry);
				const char* name = SourceNames[chance(SourceNameCount)];
				const int what = chance(20);
				insideSourceRemoval = true;
				if (what < 9)
					addSource(name);
				else if (what < 14)
					engine->removeSoundSource(name);
				else if (what < 19)
				{
					ISoundSource* source = engine->getSoundSource(name, false);
					if (source)
						engine->removeSoundSource(source);
				}
				else
					engine->removeAllSoundSources();
				insideSourceRemoval = false;
			}
		}
		for (auto& h : held)
			h.first->drop();
	}

	Tracked* newTracked(int threadIndex, ISound* sound)
	{
		// Only this thread appends to its own deque; the records outlive every sound.
		tracked[threadIndex].emplace_back();
		Tracked* t = &tracked[threadIndex].back();
		t->sound = sound;
		return t;
	}

	ISoundEngine* engine;
	const Fixtures& fixtures;
	std::mutex registry;
	Receiver receiver;
	std::deque<Tracked> tracked[ApplicationThreads];
};

} // namespace

TEST(EngineStress, EightThreadsOfRandomCallsLeaveEveryStopEventDeliveredOnce)
{
	const int seconds = stressSeconds();
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(seconds + 120), "stress test");

	tolvanic_test::PacedVirtualEngine paced(OPTION_MULTI_THREADED, std::chrono::milliseconds(2));
	CTolvanicCoreAudioSoundEngine* engine = paced.engine;
	const std::shared_ptr<tv_internal::audio::CVirtualOutputDevice>& device = paced.device;
	ASSERT_TRUE(engine->isOK());

	Fixtures fixtures;
	Stress stress(engine, fixtures);
	for (const char* name : SourceNames)
		stress.addSource(name);
	TrackFactory* tracks = new TrackFactory(fixtures.track);
	engine->addFileFactory(tracks);
	tracks->drop();
	NextTrackReceiver nextTrack;
	nextTrack.engine = engine;
	// Sixteen chains: receivers run beside the other threads' calls, so a chain ends when
	// another thread stops every sound between a receiver's play and its setting the next
	// receiver (that stop has no one to tell); enough chains keep the receivers busy.
	for (int chain = 0; chain < 16; ++chain)
	{
		ISound* sound = engine->play2D(trackName(chain * 3).c_str(), false, false, true);
		ASSERT_NE(sound, nullptr);
		sound->setSoundStopEventReceiver(&nextTrack, (void*)(intptr_t)(chain * 3));
		sound->drop();
	}

	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
	std::vector<std::thread> threads;
	for (int i = 0; i < ApplicationThreads; ++i)
		threads.emplace_back([&stress, i, end] { stress.run(i, end); });
	for (std::thread& t : threads)
		t.join();

	// Whatever still plays is removed now, its events delivered.
	nextTrack.running.store(false);
	engine->stopAllSounds();
	EXPECT_GT(nextTrack.started.load(), 10) << "tracks started by the receiver";
	EXPECT_GT(device->getRenderCount(), 100);

	int sounds = 0, delivered = 0, missing = 0, repeated = 0;
	for (auto& perThread : stress.tracked)
		for (Tracked& t : perThread)
		{
			++sounds;
			const int events = t.events.load();
			delivered += events;
			if (events > 1)
				++repeated;
			if (events == 0 && !t.cleared.load() && t.setWhileListed.load())
				++missing;
		}
	EXPECT_GT(sounds, 100);
	EXPECT_GT(delivered, 0);
	EXPECT_EQ(missing, 0) << "of " << sounds << " sounds with a receiver";
	EXPECT_EQ(repeated, 0);
	EXPECT_EQ(stress.receiver.wrongSound.load(), 0);
	EXPECT_EQ(stress.receiver.wrongCause.load(), 0);

	paced.dropEngine();
}
