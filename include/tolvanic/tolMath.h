// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TOL_MATH_H_INCLUDED
#define TOLVANIC_TOL_MATH_H_INCLUDED

namespace tolvanic
{

//! 180 / pi as a double.
const double RADTODEG64 = 57.29577951308232;

/** The smaller of high and the larger of value and low. */
inline float clamp(float value, float low, float high)
{
	float v = value > low ? value : low;
	return v < high ? v : high;
}

/** The smaller of high and the larger of value and low. */
inline unsigned int clamp(unsigned int value, unsigned int low, unsigned int high)
{
	unsigned int v = value > low ? value : low;
	return v < high ? v : high;
}

} // namespace tolvanic

#endif
