// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_MIX_CONTROL_COMPARE_H_INCLUDED
#define TOLVANIC_BENCH_MIX_CONTROL_COMPARE_H_INCLUDED

namespace bench
{

/** What each mix-control extension costs per voice: 64 looping voices of the mixing rows'
 *  mono source mixed at 44100 Hz by the offline engine's update passes (256 frames each,
 *  the per-sound update included), seconds of output per row, in rounds that take turns
 *  between the rows (the fastest round of each counts). Rows: plain 2D voices (the
 *  baseline); the same on an engine whose 3D model, Doppler shift and groups are on but
 *  used by none of them; the same beside another group's fade; in nested groups; under
 *  fades; 3D with the default model; 3D with the constant-power pan and a distance model;
 *  the Doppler shift at a pitch that changes every block; the output limiter. Prints a
 *  table; returns false when a row renders silence or what the voices do not use changes a
 *  sample of the baseline. */
bool runMixControl(double seconds);

} // namespace bench

#endif
