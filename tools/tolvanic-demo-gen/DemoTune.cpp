// SPDX-License-Identifier: Zlib
#include "DemoTune.h"

#include <cmath>

namespace
{

const double Pi = 3.14159265358979323846;

double noteFrequency(int semitone)
{
	return 261.6255653 * std::pow(2.0, semitone / 12.0);
}

} // namespace

const std::vector<DemoTune::Note>& DemoTune::getNotes()
{
	// An arpeggio up and down, then a held chord.
	static const std::vector<Note> notes = {
	    {0, 0, 4, -0.6f},  {4, 2, 4, -0.2f},  {7, 4, 4, 0.2f},  {12, 6, 4, 0.6f},   {7, 8, 4, 0.2f},
	    {4, 10, 4, -0.2f}, {0, 12, 8, -0.4f}, {7, 12, 8, 0.4f}, {-12, 12, 8, 0.0f},
	};
	return notes;
}

std::vector<int16_t> DemoTune::render(int sampleRate)
{
	const int frames = (int)(StepCount * StepSeconds * sampleRate);
	std::vector<double> mix(2 * (size_t)frames, 0.0);
	for (const Note& note : getNotes())
	{
		const int start = (int)(note.startStep * StepSeconds * sampleRate);
		const int length = (int)(note.lengthSteps * StepSeconds * sampleRate);
		const double frequency = noteFrequency(note.semitone);
		// Equal-power pan.
		const double angle = (note.pan + 1.0) * Pi / 4.0;
		const double left = std::cos(angle), right = std::sin(angle);
		for (int i = 0; i < length && start + i < frames; ++i)
		{
			const double t = (double)i / sampleRate;
			// A plucked tone: three harmonics under a fast attack and an exponential decay,
			// faded out over the last 10 ms so the note ends without a click.
			const double attack = t < 0.005 ? t / 0.005 : 1.0;
			const double release =
			    (length - i) < sampleRate / 100 ? (double)(length - i) / (sampleRate / 100) : 1.0;
			const double envelope = attack * release * std::exp(-3.0 * t);
			const double phase = 2.0 * Pi * frequency * t;
			const double value =
			    envelope * (std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase));
			mix[2 * (size_t)(start + i)] += 0.25 * left * value;
			mix[2 * (size_t)(start + i) + 1] += 0.25 * right * value;
		}
	}

	std::vector<int16_t> samples(mix.size());
	for (size_t i = 0; i < mix.size(); ++i)
	{
		const double scaled = std::round(mix[i] * 32767.0);
		samples[i] = (int16_t)(scaled > 32767 ? 32767 : (scaled < -32768 ? -32768 : scaled));
	}
	return samples;
}
