// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_SIGNAL_MEASURE_H_INCLUDED
#define TOLVANIC_TESTS_SIGNAL_MEASURE_H_INCLUDED

#include <vector>

namespace tolvanic_test
{

/** Power of DFT bins 0..n/2 of n values from x, under a four-term Blackman-Harris window
 *  (side lobes below -92 dB), by a plain DFT: slow (n x n), exact, and simple to trust. */
std::vector<double> windowedPowerSpectrum(const double* x, int n);

/** Energy above cutoffHz in a window of windowMs around eventFrame (the window's centre) of
 *  one channel (0 left, 1 right) of interleaved 16-bit stereo, relative to all the energy of
 *  the steady signal in a window of the same length around steadyFrame, in dB. This is what
 *  a click adds to a low tone: a clean tone below the cutoff reads near the 16-bit noise
 *  floor (about -90 dB), a step in it far higher. */
double highBandEnergyDb(const std::vector<short>& stereo, int channel, int eventFrame, int steadyFrame,
                        int rate, double cutoffHz = 5000.0, double windowMs = 10.0);

/** Power of everything but the tone relative to the tone, in dB, over length frames of one
 *  channel from frame first: bins within toneBins of toneHz count as the tone (the window's
 *  main lobe is four bins either side). */
double powerOutsideToneDb(const std::vector<short>& stereo, int channel, int first, int length, double toneHz,
                          int rate, int toneBins = 6);

/** A sine of amplitude at hz, rounded to 16 bits, as mono samples. */
std::vector<short> sine(int rate, double hz, int frames, double amplitude = 16000.0);

} // namespace tolvanic_test

#endif
