// SPDX-License-Identifier: Zlib
// What each mix-control extension costs: 64 looping voices of one mono 44100 Hz source,
// mixed by the offline engine through its update passes (256 frames each, the per-sound
// update included), at 44100 Hz. The rows: plain 2D voices at volume 0.5 (the baseline);
// the same in a group nested in another; 3D voices with the default model and with the
// constant-power pan law and a distance model; 3D voices with the Doppler shift whose
// velocity changes every pass (a new pitch every block); the baseline with the output
// limiter on. Time per iteration is 8 passes; ns per frame per voice = time / (8 x 256 x 64).
#include "mixer/CTolvanicOfflineSoundEngine.h"
#include "tolvanic.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace tolvanic;

namespace
{

const int RATE = 44100;
const int VOICES = 64;
const int PASSES = 8;

enum Variant
{
	PLAIN,
	GROUPED,
	DEFAULT_3D,
	SMOOTH_3D,
	DOPPLER_3D,
	LIMITER
};

void BM_MixControl(benchmark::State& state)
{
	const Variant variant = (Variant)state.range(0);
	CTolvanicOfflineSoundEngine engine(RATE, 0, 256);
	std::vector<short> tone(RATE);
	for (size_t i = 0; i < tone.size(); ++i)
		tone[i] = (short)(8000 * std::sin(2 * 3.14159265358979 * 440.0 * (double)i / RATE));
	SAudioStreamFormat format = {1, (int)tone.size(), RATE, SAMPLE_FORMAT_S16};
	ISoundSource* source =
	    engine.addSoundSourceFromPCMData(tone.data(), (int)(tone.size() * 2), "tone", format);

	SSpatialModel model;
	if (variant == SMOOTH_3D || variant == DOPPLER_3D)
	{
		model.panLaw = EPL_CONSTANT_POWER;
		model.distanceModel = EDM_INVERSE_CLAMPED;
		model.doppler = variant == DOPPLER_3D;
	}
	setSpatialModel(&engine, model);
	SOutputLimiter limiter;
	limiter.enabled = variant == LIMITER;
	setOutputLimiter(&engine, limiter);
	ISoundGroup* outer = createSoundGroup(&engine, "outer");
	ISoundGroup* inner = createSoundGroup(&engine, "inner", outer);
	outer->setVolume(0.8f);
	inner->setVolume(0.9f);
	engine.setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1));

	const bool is3D = variant == DEFAULT_3D || variant == SMOOTH_3D || variant == DOPPLER_3D;
	std::vector<ISound*> sounds;
	for (int i = 0; i < VOICES; ++i)
	{
		const float angle = 0.1f * (float)i;
		ISound* s = is3D ? engine.play3D(source, vec3d<float>(3 * std::sin(angle), 0, 3 * std::cos(angle)),
		                                 true, true, true)
		                 : engine.play2D(source, true, true, true);
		s->setVolume(0.5f);
		if (variant == GROUPED)
			setSoundGroup(s, inner);
		s->setIsPaused(false);
		sounds.push_back(s);
	}
	int pass = 0;
	for (auto _ : state)
	{
		for (int p = 0; p < PASSES; ++p, ++pass)
		{
			if (variant == DOPPLER_3D)
				for (int i = 0; i < VOICES; ++i)
					sounds[(size_t)i]->setVelocity(
					    vec3d<float>(0, 0, 10.0f * std::sin(0.05f * (float)(pass + i))));
			engine.update();
		}
	}
	state.counters["ns/frame/voice"] =
	    benchmark::Counter((double)state.iterations() * PASSES * 256 * VOICES,
	                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	for (ISound* s : sounds)
		s->drop();
	inner->drop();
	outer->drop();
}

} // namespace

BENCHMARK(BM_MixControl)
    ->ArgName("variant")
    ->Arg(PLAIN)
    ->Arg(GROUPED)
    ->Arg(DEFAULT_3D)
    ->Arg(SMOOTH_3D)
    ->Arg(DOPPLER_3D)
    ->Arg(LIMITER)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
