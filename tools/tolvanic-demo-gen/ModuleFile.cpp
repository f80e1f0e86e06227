// SPDX-License-Identifier: Zlib
#include "ModuleFile.h"

#include "DemoTune.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

const size_t HeaderBytes = 1084;
const int Channels = 4;
const int Rows = 64;
const size_t PatternBytes = Rows * Channels * 4;
// Two cycles of the waveform; at the period of C-2 (428) one cycle of 32 samples sounds
// at about middle C.
const int SampleBytes = 64;
const int MiddleCPeriod = 428;

const int EffectVolumeSlide = 0x0a;
const int EffectSetVolume = 0x0c;
const int EffectPatternBreak = 0x0d;

void putBE16(std::vector<unsigned char>& b, size_t at, int value)
{
	b[at] = (unsigned char)((value >> 8) & 0xff);
	b[at + 1] = (unsigned char)(value & 0xff);
}

void putText(std::vector<unsigned char>& b, size_t at, const char* text)
{
	std::memcpy(&b[at], text, std::strlen(text));
}

size_t cellAt(int row, int channel)
{
	return HeaderBytes + ((size_t)row * Channels + (size_t)channel) * 4;
}

void putCell(std::vector<unsigned char>& b, int row, int channel, int sample, int period, int effect,
             int parameter)
{
	const size_t at = cellAt(row, channel);
	b[at] = (unsigned char)((sample & 0xf0) | ((period >> 8) & 0x0f));
	b[at + 1] = (unsigned char)(period & 0xff);
	b[at + 2] = (unsigned char)(((sample & 0x0f) << 4) | (effect & 0x0f));
	b[at + 3] = (unsigned char)parameter;
}

void putEffect(std::vector<unsigned char>& b, int row, int channel, int effect, int parameter)
{
	const size_t at = cellAt(row, channel);
	b[at + 2] = (unsigned char)((b[at + 2] & 0xf0) | (effect & 0x0f));
	b[at + 3] = (unsigned char)parameter;
}

} // namespace

std::vector<unsigned char> ModuleFile::compose()
{
	std::vector<unsigned char> b(HeaderBytes + PatternBytes + SampleBytes, 0);
	putText(b, 0, "tolvanic demo");

	// Sample 1: lengths in words, full volume, looped over its whole length.
	putText(b, 20, "pluck");
	putBE16(b, 42, SampleBytes / 2);
	b[45] = 64;
	putBE16(b, 46, 0);
	putBE16(b, 48, SampleBytes / 2);
	// Samples 2 to 31 stay empty, with the customary one-word loop meaning "no loop".
	for (int s = 1; s < 31; ++s)
		putBE16(b, 20 + 30 * (size_t)s + 28, 1);
	b[950] = 1;   // one order
	b[951] = 127; // restart byte
	putText(b, 1080, "M.K.");

	// Notes starting alone take turns on channels 0 and 1 so that one rings while the next
	// begins; notes starting together take channels 0, 1, 2.
	const std::vector<DemoTune::Note>& notes = DemoTune::getNotes();
	int alternate = 0;
	for (size_t i = 0; i < notes.size(); ++i)
	{
		const DemoTune::Note& note = notes[i];
		int together = 0, index = 0;
		for (size_t j = 0; j < notes.size(); ++j)
			if (notes[j].startStep == note.startStep)
			{
				if (j < i)
					++index;
				++together;
			}
		const int channel = together > 1 ? index % 3 : (alternate++ % 2);
		const int period = (int)std::lround(MiddleCPeriod / std::pow(2.0, note.semitone / 12.0));
		putCell(b, note.startStep, channel, 1, period, 0, 0);
		// Fade while it rings, silent on its last row.
		for (int step = 1; step < note.lengthSteps && note.startStep + step < Rows; ++step)
		{
			const bool last = step == note.lengthSteps - 1;
			putEffect(b, note.startStep + step, channel, last ? EffectSetVolume : EffectVolumeSlide,
			          last ? 0 : 0x02);
		}
	}
	putEffect(b, DemoTune::StepCount - 1, 3, EffectPatternBreak, 0);

	// Signed 8-bit waveform: the same three harmonics as the synthesised notes.
	for (int i = 0; i < SampleBytes; ++i)
	{
		const double phase = 2.0 * 3.14159265358979 * (i % 32) / 32.0;
		const double value = std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase);
		b[HeaderBytes + PatternBytes + (size_t)i] = (unsigned char)(signed char)std::lround(value * 80.0);
	}
	return b;
}

bool ModuleFile::write(const std::string& path)
{
	const std::vector<unsigned char> bytes = compose();
	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	return std::fclose(file) == 0 && written;
}
