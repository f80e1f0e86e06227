// SPDX-License-Identifier: Zlib
#include "MixControlCompare.h"

#include "CpuClock.h"
#include "Workload.h"
#include "mixer/CTolvanicOfflineSoundEngine.h"
#include "tolvanic.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace bench
{

namespace
{

const int RATE = 44100;
const int BLOCK = 256;
const int VOICES = 64;
// A row's output is split evenly over these rounds, so more rounds make each timed stretch
// shorter, not the run longer.
const int ROUNDS = 3;

// The values index ROW_LABELS and best, and runMixControl casts plain ints back to Row, so they
// must stay contiguous from 0 with ROW_COUNT last.
enum Row
{
	PLAIN,
	UNUSED,
	BESIDE_FADE,
	GROUPED,
	FADING,
	DEFAULT_3D,
	SMOOTH_3D,
	DOPPLER_3D,
	LIMITER,
	ROW_COUNT
};

// Indexed by Row: a new row needs its label at the same position, or the table names the wrong
// measurement.
const char* const ROW_LABELS[ROW_COUNT] = {
    "2D (the baseline)",
    "2D, the 3D model, Doppler and groups on for the engine, none used by these voices",
    "2D, beside a fade of another group (its sound paused)",
    "2D, in a group nested in another",
    "2D, each under a fade all along",
    "3D, the default model",
    "3D, constant-power pan and a clamped inverse distance model",
    "3D with the Doppler shift, the velocity changed at every block",
    "2D, output limiter on",
};

// The extensions a row switches on, on an engine of its own.
void setUp(Row row, tolvanic::CTolvanicOfflineSoundEngine& engine, tolvanic::ISoundGroup*& inner)
{
	using namespace tolvanic;
	tolvanic::SSpatialModel model;
	if (row == SMOOTH_3D || row == DOPPLER_3D || row == UNUSED)
	{
		model.panLaw = EPL_CONSTANT_POWER;
		model.distanceModel = EDM_INVERSE_CLAMPED;
		// True for DOPPLER_3D and also for UNUSED, whose 2D voices should then render the same
		// samples as PLAIN.
		model.doppler = row != SMOOTH_3D;
	}
	setSpatialModel(&engine, model);
	SOutputLimiter limiter;
	limiter.enabled = row == LIMITER;
	setOutputLimiter(&engine, limiter);
	// Both groups exist on every row's engine, the baseline's too; only GROUPED puts its voices in
	// one. The reference to inner passes to the caller, which drops it.
	ISoundGroup* outer = createSoundGroup(&engine, "outer");
	inner = createSoundGroup(&engine, "inner", outer);
	outer->setVolume(0.8f);
	inner->setVolume(0.9f);
	outer->drop();
	engine.setListenerPosition(tolvanic::vec3d<float>(0, 0, 0), tolvanic::vec3d<float>(0, 0, 1));
}

// Renders warmPasses untimed passes (digested) and then passes timed ones.
MixResult renderRow(Row row, const SourcePcm& pcm, long long warmPasses, long long passes)
{
	using namespace tolvanic;
	MixResult result;
	CTolvanicOfflineSoundEngine* engine = new CTolvanicOfflineSoundEngine(RATE, 0, BLOCK);
	SAudioStreamFormat format = {pcm.channels, pcm.frames, pcm.sampleRate, SAMPLE_FORMAT_S16};
	ISoundSource* source =
	    engine->addSoundSourceFromPCMData(const_cast<short*>(pcm.samples.data()),
	                                      (int)(pcm.samples.size() * sizeof(short)), "voice", format, false);
	ISoundGroup* inner = nullptr;
	setUp(row, *engine, inner);
	// Beside the voices, a fade of another group under way all along, whose one sound is
	// paused: the mix looks at every sound for the ones the fade moves, and mixes no more.
	if (row == BESIDE_FADE && source)
	{
		ISoundGroup* music = createSoundGroup(engine, "music");
		ISound* song = engine->play2D(source, true, true, true);
		setSoundGroup(song, music);
		// An hour in milliseconds, so the fade outlasts any row that renders less than that.
		music->fadeTo(0.5f, 3600000);
		song->drop();
		music->drop();
	}
	const bool is3D = row == DEFAULT_3D || row == SMOOTH_3D || row == DOPPLER_3D;
	std::vector<ISound*> sounds;
	for (int i = 0; source && i < VOICES; ++i)
	{
		// Voices stand 0.1 radian apart on a circle of radius 3 around the listener: voice 63 is
		// at 6.3, just past a full turn. All are equally distant and differ only in direction.
		const float angle = 0.1f * (float)i;
		// Started paused, so that volume and group are in place before the first block is mixed.
		ISound* s = is3D ? engine->play3D(source, vec3d<float>(3 * std::sin(angle), 0, 3 * std::cos(angle)),
		                                  true, true, true)
		                 : engine->play2D(source, true, true, true);
		if (!s)
			break;
		s->setVolume(0.5f);
		if (row == GROUPED)
			setSoundGroup(s, inner);
		s->setIsPaused(false);
		sounds.push_back(s);
	}
	// Runs on from the warm passes into the timed ones, so fades and velocities continue without a
	// jump.
	long long pass = 0;
	// What a game does between two blocks for the row: new velocities, a new fade now and then
	// (a fade lasts 172 blocks and is replaced after 128, so one is always under way).
	auto beforePass = [&]
	{
		if (row == DOPPLER_3D)
			for (int i = 0; i < VOICES; ++i)
				sounds[(size_t)i]->setVelocity(
				    vec3d<float>(0, 0, 10.0f * std::sin(0.05f * (float)(pass + i))));
		// Targets alternate so that each fade has somewhere to go: pass 0 heads for 0.7, pass 128
		// for 0.3, pass 256 for 0.7 again.
		if (row == FADING && pass % 128 == 0)
			for (ISound* s : sounds)
				fadeSound(s, pass % 256 ? 0.3f : 0.7f, 1000);
		++pass;
	};
	// Timing a partial set would be misleading, since the caller divides by VOICES.
	if ((int)sounds.size() == VOICES)
	{
		for (long long p = 0; p < warmPasses; ++p)
		{
			beforePass();
			engine->update();
			const short* block = engine->getLastPass();
			digestSamples(result, block, 2LL * BLOCK);
		}
		const long long start = cpuNanoseconds();
		for (long long p = 0; p < passes; ++p)
		{
			// Inside the timed stretch, so the Doppler and fading rows include the cost of these
			// calls.
			beforePass();
			engine->update();
		}
		result.cpuNs = cpuNanoseconds() - start;
		result.ok = true;
	}
	for (ISound* s : sounds)
		s->drop();
	if (inner)
		inner->drop();
	engine->drop();
	return result;
}

} // namespace

bool runMixControl(double seconds)
{
	const SourcePcm mono = makeSourcePcm(1);
	// For 10 seconds: 441000 / 256 gives 1722 passes, hence 574 timed per round and 172 warm ones,
	// about a second. Below one block of output there are no warm passes, nothing is digested and
	// every row is reported as silent.
	const long long totalPasses = (long long)(seconds * RATE / BLOCK);
	const long long passes = totalPasses / ROUNDS > 0 ? totalPasses / ROUNDS : 1;
	const long long warmPasses = totalPasses < RATE / BLOCK ? totalPasses : RATE / BLOCK;
	MixResult best[ROW_COUNT];
	for (int round = 0; round < ROUNDS; ++round)
		for (int row = 0; row < ROW_COUNT; ++row)
		{
			// Only round 0 digests samples, so its digest and nonZero stay in best; later rounds
			// can only lower the time or clear ok.
			const MixResult r = renderRow((Row)row, mono, round == 0 ? warmPasses : 0, passes);
			if (round == 0)
				best[row] = r;
			else if (!r.ok)
				best[row].ok = false;
			else if (r.cpuNs < best[row].cpuNs)
				best[row].cpuNs = r.cpuNs;
		}

	std::printf("Mix control: CPU ns per output frame per voice; %d looping voices of the mono source at "
	            "44100 Hz mixed at 44100 Hz by the offline engine's update passes (%d frames each, the "
	            "per-sound update included); %.3g s of output per row in %d rounds, fastest round shown\n\n",
	            VOICES, BLOCK, (double)passes * ROUNDS * BLOCK / RATE, ROUNDS);
	std::printf("| voices | ns | / baseline |\n|---|---:|---:|\n");
	const double perVoice = (double)passes * BLOCK * VOICES;
	bool allGood = true;
	for (int row = 0; row < ROW_COUNT; ++row)
	{
		const MixResult& r = best[row];
		if (!r.ok || r.nonZero == 0)
		{
			std::printf("| %s | - | - |\n", ROW_LABELS[row]);
			std::printf("(%s)\n", r.ok ? "this row rendered silence" : "this row could not start its voices");
			allGood = false;
			continue;
		}
		std::printf("| %s | %.3f | %.2f |\n", ROW_LABELS[row], (double)r.cpuNs / perVoice,
		            best[PLAIN].ok ? (double)r.cpuNs / (double)best[PLAIN].cpuNs : 0.0);
	}
	// Divided by frames alone, not by voices as in the table. Timing noise can make it negative.
	if (best[PLAIN].ok && best[LIMITER].ok)
		std::printf("\nlimiter: %.2f ns per output frame above the baseline\n",
		            (double)(best[LIMITER].cpuNs - best[PLAIN].cpuNs) / ((double)passes * BLOCK));
	// Extensions that these voices do not use leave their samples as they are.
	for (int row : {UNUSED, BESIDE_FADE})
		if (best[PLAIN].ok && best[row].ok && best[PLAIN].digest != best[row].digest)
		{
			// The digests are comparable because both rows digested the same number of warm passes
			// of the same voices.
			std::printf("(%s: the samples differ from the baseline's)\n", ROW_LABELS[row]);
			allGood = false;
		}
	std::printf("\n");
	std::fflush(stdout);
	return allGood;
}

} // namespace bench
