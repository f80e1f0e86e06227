// SPDX-License-Identifier: Zlib
#include "support/SignalMeasure.h"

#include <algorithm>
#include <cmath>

namespace tolvanic_test
{

namespace
{

const double PI = 3.14159265358979323846;

// Below any energy a 16-bit signal can hold in a window: keeps the logarithm finite.
const double ENERGY_FLOOR = 1e-30;

// Frames outside the recording read as zero, so a window may hang over either end: one of 441
// frames centred on frame 100 starts at -120 and gets 120 leading zeros.
std::vector<double> channelWindow(const std::vector<short>& stereo, int channel, int first, int length)
{
	std::vector<double> x((size_t)(length > 0 ? length : 0), 0.0);
	const long frames = (long)stereo.size() / 2;
	for (int n = 0; n < length; ++n)
	{
		const long frame = (long)first + n;
		if (frame >= 0 && frame < frames)
			x[(size_t)n] = stereo[2 * (size_t)frame + (size_t)channel];
	}
	return x;
}

double decibels(double energy, double reference)
{
	// Flooring both sides also avoids a division by zero; two silent windows compare as 0 dB.
	return 10.0 * std::log10(std::max(energy, ENERGY_FLOOR) / std::max(reference, ENERGY_FLOOR));
}

} // namespace

std::vector<double> windowedPowerSpectrum(const double* x, int n)
{
	if (n <= 0)
		return {};
	std::vector<double> w((size_t)n), cosTable((size_t)n), sinTable((size_t)n);
	for (int i = 0; i < n; ++i)
	{
		const double a = 2.0 * PI * i / n;
		// The angle divides by n, not n - 1, which gives the periodic form of the window that
		// suits a DFT.
		w[(size_t)i] =
		    (0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a)) * x[i];
		cosTable[(size_t)i] = std::cos(a);
		sinTable[(size_t)i] = std::sin(a);
	}
	std::vector<double> power((size_t)n / 2 + 1);
	for (int k = 0; k <= n / 2; ++k)
	{
		double re = 0.0, im = 0.0;
		long index = 0; // k x i modulo n, kept without a division per term
		for (int i = 0; i < n; ++i)
		{
			re += w[(size_t)i] * cosTable[(size_t)index];
			im -= w[(size_t)i] * sinTable[(size_t)index];
			// index stays below n and k is at most n / 2, so one subtraction is enough to wrap.
			// For n = 8 and k = 3 it runs 0, 3, 6, 1, 4, 7, 2, 5.
			index += k;
			if (index >= n)
				index -= n;
		}
		power[(size_t)k] = re * re + im * im;
	}
	return power;
}

double highBandEnergyDb(const std::vector<short>& stereo, int channel, int eventFrame, int steadyFrame,
                        int rate, double cutoffHz, double windowMs)
{
	// 10 ms at 44100 Hz gives 441 frames. Both windows share this length, so their unnormalised
	// powers can be compared directly.
	const int length = std::max(8, (int)std::lround(windowMs * rate / 1000.0));
	const std::vector<double> event = channelWindow(stereo, channel, eventFrame - length / 2, length);
	const std::vector<double> steady = channelWindow(stereo, channel, steadyFrame - length / 2, length);
	const std::vector<double> eventPower = windowedPowerSpectrum(event.data(), length);
	const std::vector<double> steadyPower = windowedPowerSpectrum(steady.data(), length);

	double high = 0.0, reference = 0.0;
	for (size_t k = 0; k < eventPower.size(); ++k)
	{
		// Bins are rate / length apart: with 441 frames at 44100 Hz that is 100 Hz, so a 5000 Hz
		// cutoff counts from bin 50 upwards.
		if ((double)k * rate / length >= cutoffHz)
			high += eventPower[k];
		reference += steadyPower[k];
	}
	return decibels(high, reference);
}

double powerOutsideToneDb(const std::vector<short>& stereo, int channel, int first, int length, double toneHz,
                          int rate, int toneBins)
{
	const std::vector<double> x = channelWindow(stereo, channel, first, length);
	const std::vector<double> power = windowedPowerSpectrum(x.data(), length);
	// May fall between two bins, so it stays fractional. 440 Hz over 4410 frames at 44100 Hz is
	// bin 44, and with toneBins 6 bins 38 to 50 count as the tone.
	const double toneBin = toneHz * length / rate;
	double tone = 0.0, rest = 0.0;
	for (size_t k = 0; k < power.size(); ++k)
		(std::fabs((double)k - toneBin) <= toneBins ? tone : rest) += power[k];
	return decibels(rest, tone);
}

std::vector<short> sine(int rate, double hz, int frames, double amplitude)
{
	std::vector<short> s((size_t)(frames > 0 ? frames : 0));
	for (int i = 0; i < frames; ++i)
		s[(size_t)i] = (short)std::lrint(amplitude * std::sin(2.0 * PI * hz * i / rate));
	return s;
}

} // namespace tolvanic_test
