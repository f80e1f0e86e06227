// SPDX-License-Identifier: Zlib
#include "RealTimeCompare.h"

#include "CpuClock.h"
#include "PeerMixer.h"

#include "ISoundEngine.h"
#include "ISoundSource.h"
#include "tolvanic.h"

#ifdef TOLVANIC_BENCH_HAVE_CLOCKED_PCM
#include "clocked_pcm/ClockedPcmStats.h"
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#ifdef TOLVANIC_BENCH_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#endif

namespace bench
{

#ifndef TOLVANIC_BENCH_HAVE_CLOCKED_PCM

// Measures audio libraries playing in real time on an ALSA test device and prints a Markdown
// table; without that device in the build, a stub says so and reports success. The full version
// points ALSA at the device's configuration, loads its counters, then drives each library through
// one interface in two separate sessions: idle cost, latency and CPU first, under-runs on crowded
// cores second. Results gather in one row per library, where a negative value means not measured.
// The counters belong to the device, not to a library, so the libraries must run one after the
// other.
bool runRealTime(double, int, double, double)
{
	std::printf("Real time: not built (the clocked test PCM comes with the tests)\n\n");
	// False would report a failed measurement, and none was attempted here.
	return true;
}

#else

namespace
{

// Steady, so a change of the system's wall clock cannot bend a latency or a deadline.
typedef std::chrono::steady_clock Clock;

// The printed headings spell this number out as 64, so a change here has to be made there too.
const int VOICES = 64;

long long nowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A second of a tone per voice, each voice its own pitch: 64 distinct sources.
std::vector<short> voiceSamples(int voice, int rate)
{
	std::vector<short> samples((size_t)rate);
	// Whole hertz over exactly one second gives whole cycles, so the loop's end meets its start
	// without a jump. Voice 0 gets 110 Hz, voice 63 gets 551 Hz.
	const double hz = 110.0 + 7.0 * voice;
	for (int i = 0; i < rate; ++i)
		samples[(size_t)i] = (short)(600.0 * std::sin(2.0 * M_PI * hz * i / rate));
	return samples;
}

// 50 ms of a constant: its first sample is audible.
std::vector<short> shotSamples()
{
	return std::vector<short>(44100 / 20, 8000);
}

/** One library playing on the clocked PCM. */
class Contender
{
public:
	// Virtual because runRealTime deletes the contenders through pointers to this base.
	virtual ~Contender() {}
	virtual const char* name() const = 0;
	// Called again after close(), since measure() and countUnderruns() each open the contender for
	// themselves.
	virtual bool open() = 0;
	virtual void close() = 0;
	virtual bool playVoices(int rate) = 0; // VOICES looping voices of sources at rate
	virtual void stopVoices() = 0;
	virtual bool playShot() = 0;
};

// Nothing here calls the engine's update(), so playback has to advance on the engine's own thread,
// which is why open() asks for the multi-threaded option.
class Ours : public Contender
{
public:
	const char* name() const override { return "Tolvanic"; }
	bool open() override
	{
		engine = tolvanic::createTolvanicDevice(tolvanic::DRIVER_AUTO, tolvanic::OPTION_MULTI_THREADED,
		                                        "tolvanic_clocked");
		if (!engine)
			return false;
		// Kept in a member because the source is registered without the copy flag. It is refilled
		// only here, after close() has dropped the engine that used it before.
		shot = shotSamples();
		tolvanic::SAudioStreamFormat format = {1, (int)shot.size(), 44100, tolvanic::SAMPLE_FORMAT_S16};
		shotSource =
		    engine->addSoundSourceFromPCMData(shot.data(), (int)(shot.size() * 2), "shot", format, false);
		return shotSource != nullptr;
	}
	void close() override
	{
		if (engine)
			engine->drop();
		engine = nullptr;
	}
	bool playVoices(int rate) override
	{
		samples.assign(VOICES, std::vector<short>());
		for (int v = 0; v < VOICES; ++v)
		{
			samples[v] = voiceSamples(v, rate);
			tolvanic::SAudioStreamFormat format = {1, rate, rate, tolvanic::SAMPLE_FORMAT_S16};
			// The rate is part of the name because measure() plays 44100 and then 48000 Hz voices
			// on one engine, and the first set of sources is still registered when the second is
			// added.
			const std::string name = "voice " + std::to_string(v) + " at " + std::to_string(rate);
			tolvanic::ISoundSource* source = engine->addSoundSourceFromPCMData(
			    samples[v].data(), (int)(samples[v].size() * 2), name.c_str(), format, true);
			if (!source)
				return false;
			engine->play2D(source, true);
		}
		return true;
	}
	void stopVoices() override { engine->stopAllSounds(); }
	bool playShot() override
	{
		engine->play2D(shotSource);
		return true;
	}

private:
	tolvanic::ISoundEngine* engine = nullptr;
	tolvanic::ISoundSource* shotSource = nullptr;
	std::vector<short> shot;
	std::vector<std::vector<short>> samples; // copied by the sources: stopped voices fade out of them
};

#ifdef TOLVANIC_BENCH_HAVE_OPENAL
// Unlike our contender, it creates and deletes its voice sources and buffers itself, so each
// playVoices() needs a stopVoices() before the next one.
class Peer : public Contender
{
public:
	const char* name() const override { return "OpenAL Soft"; }
	bool open() override
	{
		configurePeerForDevice(); // the clocked PCM, a ring of 2 x 256 frames
		// A null name asks for the default device, which the configuration just written sets to
		// the clocked PCM.
		device = alcOpenDevice(nullptr);
		if (!device)
			return false;
		// The PCM's own rate, so that 44100 Hz voices play without conversion. The zero ends the
		// list.
		const ALCint attrs[] = {ALC_FREQUENCY, 44100, 0};
		context = alcCreateContext(device, attrs);
		if (!context || !alcMakeContextCurrent(context))
			return false;
		alGenBuffers(1, &shotBuffer);
		const std::vector<short> shot = shotSamples();
		// OpenAL copies the data, so the local vector may go when open() returns.
		alBufferData(shotBuffer, AL_FORMAT_MONO16, shot.data(), (ALsizei)(shot.size() * 2), 44100);
		alGenSources(1, &shotSource);
		alSourcei(shotSource, AL_BUFFER, (ALint)shotBuffer);
		// The error state holds the first error since it was last read, so one check covers all
		// the calls above.
		return alGetError() == AL_NO_ERROR;
	}
	void close() override
	{
		// Sources go before buffers, as a buffer still attached to a source cannot be deleted, and
		// both go while the context is still current.
		stopVoices();
		if (shotSource)
			alDeleteSources(1, &shotSource);
		if (shotBuffer)
			alDeleteBuffers(1, &shotBuffer);
		shotSource = shotBuffer = 0;
		alcMakeContextCurrent(nullptr);
		if (context)
			alcDestroyContext(context);
		if (device)
			alcCloseDevice(device);
		// Cleared so that a later open() starts afresh and a repeated close() finds nothing to
		// release.
		context = nullptr;
		device = nullptr;
	}
	bool playVoices(int rate) override
	{
		buffers.assign(VOICES, 0);
		sources.assign(VOICES, 0);
		alGenBuffers(VOICES, buffers.data());
		alGenSources(VOICES, sources.data());
		for (int v = 0; v < VOICES; ++v)
		{
			const std::vector<short> samples = voiceSamples(v, rate);
			alBufferData(buffers[v], AL_FORMAT_MONO16, samples.data(), (ALsizei)(samples.size() * 2), rate);
			alSourcei(sources[v], AL_BUFFER, (ALint)buffers[v]);
			alSourcei(sources[v], AL_LOOPING, AL_TRUE);
		}
		// One call starts all the voices together instead of one by one.
		alSourcePlayv(VOICES, sources.data());
		return alGetError() == AL_NO_ERROR;
	}
	void stopVoices() override
	{
		// Lets close() call this whether or not voices were played or already stopped.
		if (sources.empty())
			return;
		alSourceStopv((ALsizei)sources.size(), sources.data());
		alDeleteSources((ALsizei)sources.size(), sources.data());
		alDeleteBuffers((ALsizei)buffers.size(), buffers.data());
		sources.clear();
		buffers.clear();
	}
	bool playShot() override
	{
		// A single source serves every shot. The callers leave at least 90 ms between shots of 50
		// ms, so the previous one has normally ended.
		alSourceRewind(shotSource);
		alSourcePlay(shotSource);
		return true;
	}

private:
	ALCdevice* device = nullptr;
	ALCcontext* context = nullptr;
	ALuint shotBuffer = 0, shotSource = 0;
	std::vector<ALuint> buffers, sources;
};
#endif

STolvanicClockedPcmStats* clockedStats()
{
	// Loaded on first use and kept. The module is never closed, so the pointer stays valid; a
	// failed load leaves null and is tried again on the next call.
	static STolvanicClockedPcmStats* stats = nullptr;
	if (!stats)
	{
		// ALSA loads the same file: one copy of the counters.
		void* module = dlopen(TOLVANIC_CLOCKED_PCM_MODULE, RTLD_NOW);
		TolvanicClockedPcmStatsFunction get =
		    module ? (TolvanicClockedPcmStatsFunction)dlsym(module, "tolvanicClockedPcmStats") : nullptr;
		stats = get ? get() : nullptr;
	}
	return stats;
}

// Latencies are in milliseconds, the two CPU costs in CPU milliseconds per second, the idle cost
// in CPU seconds per minute. A field left at -1 prints as a dash.
struct Row
{
	double underruns = -1, latencyMedian = -1, latencyMin = -1, latencyMax = -1, cpuMatched = -1,
	       cpuConverted = -1, idlePerMinute = -1;
};

// Samples the CPU clock on both sides of a sleep, so the caller itself adds next to nothing. With
// 30,000,000 ns used over 2 seconds the result is 15.
double cpuMsPerSecond(double seconds)
{
	const long long cpu0 = cpuNanoseconds();
	std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
	return (cpuNanoseconds() - cpu0) / 1e6 / seconds;
}

// Every measurement but the under-runs, on one open of the contender.
bool measure(Contender& c, STolvanicClockedPcmStats* stats, int rounds, double cpuSeconds, double idleSeconds,
             Row& row)
{
	if (!c.open())
		return false;
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	// Taken before the first shot, while the contender has played nothing. 5 ms per second becomes
	// 5 * 60 / 1000 = 0.3 s per minute.
	row.idlePerMinute = cpuMsPerSecond(idleSeconds) * 60.0 / 1000.0;

	std::vector<double> ms;
	for (int i = 0; i < rounds; ++i)
	{
		// The stamp is cleared and the trigger armed before the shot is played; armed afterwards,
		// it could miss the shot's first samples. The start time is read before playShot(), so the
		// cost of that call counts as latency.
		stats->heardAtNs.store(0);
		stats->armed.store(1);
		const long long played = nowNs();
		c.playShot();
		const auto deadline = Clock::now() + std::chrono::seconds(2);
		// The device clears the flag when it has stamped the shot. The 100 microsecond polling
		// does not blur the result, because the time comes from the stamp and not from this loop.
		while (stats->armed.load() && Clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		if (stats->armed.load())
		{
			std::printf("(%s: a played shot was never written)\n", c.name());
			// Disarmed so that no later sound is taken for this shot.
			stats->armed.store(0);
			c.close();
			return false;
		}
		ms.push_back((stats->heardAtNs.load() - played) / 1e6);
		// Longer than the 50 ms shot, so its tail has ended before the next arming. The pauses
		// vary from 90 to 139 ms (90, 127, 114, 101, ...), so that plays fall at different points
		// of the 5.8 ms period.
		std::this_thread::sleep_for(std::chrono::milliseconds(90 + (i * 37) % 50));
	}
	// Needs at least one round. With an even count the median is the upper of the middle two:
	// index 2 of 4.
	std::sort(ms.begin(), ms.end());
	row.latencyMin = ms.front();
	row.latencyMedian = ms[ms.size() / 2];
	row.latencyMax = ms.back();

	if (!c.playVoices(44100))
	{
		std::printf("(%s: the voices do not play)\n", c.name());
		c.close();
		return false;
	}
	// Keeps the cost of creating and starting the voices out of the CPU figure.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	row.cpuMatched = cpuMsPerSecond(cpuSeconds);
	c.stopVoices();
	// The device runs at 44100 Hz, so these voices add rate conversion to the same mixing.
	if (!c.playVoices(48000))
	{
		std::printf("(%s: the converted voices do not play)\n", c.name());
		c.close();
		return false;
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	row.cpuConverted = cpuMsPerSecond(cpuSeconds);
	c.stopVoices();
	c.close();
	return true;
}

// 64 looping voices and a shot every 100 ms, with ten busy workers, everything on three
// cores (every thread started here inherits them).
bool countUnderruns(Contender& c, STolvanicClockedPcmStats* stats, double seconds, Row& row)
{
	cpu_set_t saved;
	if (sched_getaffinity(0, sizeof(saved), &saved) != 0)
		return false;
	cpu_set_t three;
	CPU_ZERO(&three);
	// Takes the first three CPUs this thread may use: from 2, 3, 5 and 7 it picks 2, 3 and 5. With
	// fewer allowed, it takes those there are.
	for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu)
		if (CPU_ISSET(cpu, &saved))
		{
			CPU_SET(cpu, &three);
			++taken;
		}
	// Has to come before the workers and open(): it changes the calling thread only, and new
	// threads inherit the setting when they are created.
	if (sched_setaffinity(0, sizeof(three), &three) != 0)
		return false;
	std::atomic<bool> spinning(true);
	std::vector<std::thread> workers;
	for (int i = 0; i < 10; ++i)
		workers.emplace_back(
		    [&spinning]
		    {
			    // Volatile, so the compiler has to keep the work in the loop.
			    volatile unsigned long work = 0;
			    while (spinning.load(std::memory_order_relaxed))
				    work = work + 1;
		    });
	bool ok = c.open() && c.playVoices(44100);
	if (ok)
	{
		std::this_thread::sleep_for(std::chrono::seconds(1)); // start-up aside
		// The counter runs on across contenders and start-up, so only the difference over the
		// timed stretch is reported.
		const unsigned before = stats->underruns.load();
		const auto end = Clock::now() + std::chrono::duration<double>(seconds);
		while (Clock::now() < end)
		{
			c.playShot();
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		row.underruns = stats->underruns.load() - before;
		c.stopVoices();
	}
	c.close(); // shutdown aside
	// The workers hold a reference to this local flag, so they must be joined before the function
	// returns.
	spinning.store(false);
	for (std::thread& w : workers)
		w.join();
	// The next contender and the bare feeder start from the original CPU set again.
	sched_setaffinity(0, sizeof(saved), &saved);
	return ok;
}

// What the clocked PCM alone costs a thread that feeds it: silence written a period at a
// time into the same 2 x 256 ring, with nothing mixed. Every library pays this much on this
// device, so it is the floor under each CPU row; -1 when the PCM does not open.
double bareDeviceMsPerSecond(double seconds)
{
	snd_pcm_t* pcm = nullptr;
	if (snd_pcm_open(&pcm, "tolvanic_clocked", SND_PCM_STREAM_PLAYBACK, 0) < 0)
		return -1;
	// Two periods of 256 frames, as both libraries' rings: the simple set-up call would pick
	// four periods of 128 for the same latency, and so twice the wake-ups.
	const snd_pcm_uframes_t period = 256;
	snd_pcm_hw_params_t* hw = nullptr;
	snd_pcm_hw_params_alloca(&hw);
	unsigned int rate = 44100;
	// The "near" calls write back what the device granted, and the line printed at the end shows
	// those values, not the ones asked for.
	snd_pcm_uframes_t granted = period, ring = 2 * period;
	if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
	    snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
	    snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) < 0 ||
	    snd_pcm_hw_params_set_channels(pcm, hw, 2) < 0 ||
	    snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, 0) < 0 ||
	    snd_pcm_hw_params_set_period_size_near(pcm, hw, &granted, 0) < 0 ||
	    snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring) < 0 || snd_pcm_hw_params(pcm, hw) < 0)
	{
		snd_pcm_close(pcm);
		return -1;
	}
	std::atomic<bool> running(true);
	std::thread feeder(
	    [&]
	    {
		    const std::vector<short> silence(period * 2, 0);
		    while (running.load())
		    {
			    // The PCM was opened in blocking mode, so this call waits for room in the ring and
			    // paces the loop without a timer.
			    snd_pcm_sframes_t written = snd_pcm_writei(pcm, silence.data(), period);
			    // After an under-run the PCM accepts no more data until it is prepared again,
			    // which the recovery call does; the 1 keeps it from printing a message.
			    if (written < 0)
				    snd_pcm_recover(pcm, (int)written, 1);
		    }
	    });
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	const double ms = cpuMsPerSecond(seconds);
	// The feeder must have ended before the PCM it writes to is dropped and closed.
	running.store(false);
	feeder.join();
	snd_pcm_drop(pcm);
	snd_pcm_close(pcm);
	std::printf("(the bare feeder's ring: %lu frames in periods of %lu)\n", (unsigned long)ring,
	            (unsigned long)granted);
	return ms;
}

std::string cell(double v, const char* format)
{
	if (v < 0)
		return "-";
	char text[48];
	std::snprintf(text, sizeof(text), format, v);
	return text;
}

// A dash when either side was not measured, or when the peer's value is zero and would divide by
// zero. 12 against 16 gives "0.75".
std::string ratio(double ours, double peer)
{
	return ours >= 0 && peer > 0 ? cell(ours / peer, "%.2f") : "-";
}

} // namespace

bool runRealTime(double underrunSeconds, int rounds, double cpuSeconds, double idleSeconds)
{
	// ALSA reads this configuration (the system's and the clocked PCM) from the next open on.
	setenv("ALSA_CONFIG_PATH", TOLVANIC_CLOCKED_PCM_CONF, 1);
	STolvanicClockedPcmStats* stats = clockedStats();
	if (!stats)
	{
		std::printf("Real time: the clocked test PCM could not be loaded\n\n");
		return false;
	}
	std::vector<std::unique_ptr<Contender>> contenders;
	// The order matters: the report reads row 0 as ours and row 1, if there is one, as the peer's.
	contenders.emplace_back(new Ours());
#ifdef TOLVANIC_BENCH_HAVE_OPENAL
	contenders.emplace_back(new Peer());
#endif
	std::vector<Row> rows(contenders.size());
	bool ok = true;
	for (size_t i = 0; i < contenders.size(); ++i)
	{
		if (!measure(*contenders[i], stats, rounds, cpuSeconds, idleSeconds, rows[i]))
		{
			std::printf("(%s played nothing on the clocked PCM)\n", contenders[i]->name());
			ok = false;
			// A failed contender skips the under-run test but keeps the values it got so far, and
			// the others still run.
			continue;
		}
		if (!countUnderruns(*contenders[i], stats, underrunSeconds, rows[i]))
			ok = false;
	}
	const double floorMs = bareDeviceMsPerSecond(cpuSeconds);
	const Row& ours = rows[0];
	// Without a peer in the build this is a row of -1, so its column prints dashes.
	const Row peer = rows.size() > 1 ? rows[1] : Row();
	std::printf("Real time on the clocked test PCM (plays at 44100 Hz by the clock, counts under-runs), ring "
	            "2 x 256 frames, each library through its public API with 64 distinct sources\n\n");
	std::printf("| | Tolvanic | OpenAL Soft | ours/peer |\n|---|---:|---:|---:|\n");
	std::printf("| under-runs in %g s, 64 looping voices and a shot every 100 ms, ten CPU-bound workers on "
	            "the same 3 cores | %s | %s | |\n",
	            underrunSeconds, cell(ours.underruns, "%.0f").c_str(), cell(peer.underruns, "%.0f").c_str());
	std::printf("| play -> heard, median ms (%d plays; written + the ring) | %s | %s | %s |\n", rounds,
	            cell(ours.latencyMedian, "%.1f").c_str(), cell(peer.latencyMedian, "%.1f").c_str(),
	            ratio(ours.latencyMedian, peer.latencyMedian).c_str());
	std::printf("| play -> heard, min - max ms | %s - %s | %s - %s | |\n",
	            cell(ours.latencyMin, "%.1f").c_str(), cell(ours.latencyMax, "%.1f").c_str(),
	            cell(peer.latencyMin, "%.1f").c_str(), cell(peer.latencyMax, "%.1f").c_str());
	std::printf("| CPU ms per second of audio, 64 voices, 44.1 kHz sources (matched) | %s | %s | %s |\n",
	            cell(ours.cpuMatched, "%.1f").c_str(), cell(peer.cpuMatched, "%.1f").c_str(),
	            ratio(ours.cpuMatched, peer.cpuMatched).c_str());
	std::printf("| the same, 48 kHz sources (converted) | %s | %s | %s |\n",
	            cell(ours.cpuConverted, "%.1f").c_str(), cell(peer.cpuConverted, "%.1f").c_str(),
	            ratio(ours.cpuConverted, peer.cpuConverted).c_str());
	// One measurement fills both columns, because the floor belongs to the device and not to a
	// library.
	std::printf("| the clocked PCM alone: a bare thread writing silence into the same ring, CPU ms per "
	            "second (what either library pays under both CPU rows) | %s | %s | |\n",
	            cell(floorMs, "%.1f").c_str(), cell(floorMs, "%.1f").c_str());
	std::printf("| idle, nothing playing: CPU s per minute (%g s measured, scaled) | %s | %s | %s |\n\n",
	            idleSeconds, cell(ours.idlePerMinute, "%.3f").c_str(),
	            cell(peer.idlePerMinute, "%.3f").c_str(),
	            ratio(ours.idlePerMinute, peer.idlePerMinute).c_str());
	// The next two summaries print only with valid figures. The second subtracts the floor from
	// both sides, so the peer must lie above it: with a floor of 2, 8 against 10 gives 6 / 8 =
	// 0.75.
	if (floorMs >= 0 && peer.cpuMatched > 0 && peer.cpuConverted > 0)
		std::printf("The clocked PCM alone costs %.2f of the peer's matched row and %.2f of its converted "
		            "row.\n\n",
		            floorMs / peer.cpuMatched, floorMs / peer.cpuConverted);
	// What each library costs above the device itself: its mixing and its own threads.
	if (floorMs >= 0 && peer.cpuMatched > floorMs && peer.cpuConverted > floorMs && ours.cpuMatched >= 0 &&
	    ours.cpuConverted >= 0)
		std::printf(
		    "Above the clocked PCM alone, ours/peer is %.2f matched (%.1f against %.1f ms per second) "
		    "and %.2f converted (%.1f against %.1f).\n\n",
		    (ours.cpuMatched - floorMs) / (peer.cpuMatched - floorMs), ours.cpuMatched - floorMs,
		    peer.cpuMatched - floorMs, (ours.cpuConverted - floorMs) / (peer.cpuConverted - floorMs),
		    ours.cpuConverted - floorMs, peer.cpuConverted - floorMs);
	std::fflush(stdout);
	return ok;
}

#endif

} // namespace bench
