// SPDX-License-Identifier: Zlib
// Out-of-line operations of vec3d and vector2d. The precision of each step (single or
// double) is part of the result: pan and volume must come out bit for bit the same on
// every build, so the casts below are deliberate.
#ifndef TOLVANIC_VEC3D_IMPL_H_INCLUDED
#define TOLVANIC_VEC3D_IMPL_H_INCLUDED

#include "vec3d.h"

#include <math.h>

namespace tolvanic
{

inline float normalizeAngle(float a)
{
	return fmodf(fmodf(a, 360.0f) + 360.0f, 360.0f);
}

template <class T>
vec3d<T>& vec3d<T>::normalize()
{
	// The squares are summed in T, the root is taken in double.
	T squared = X * X + Y * Y + Z * Z;
	T length = static_cast<T>(sqrt(static_cast<double>(squared)));
	if (length == 0)
		return *this;
	T inverse = static_cast<T>(1) / length;
	X *= inverse;
	Y *= inverse;
	Z *= inverse;
	return *this;
}

template <class T>
double vector2d<T>::getAngle() const
{
	if (Y == 0)
		return X < 0 ? 180.0 : 0.0;
	if (X == 0)
		return Y < 0 ? 90.0 : 270.0;

	// The squares are summed in T; the quotient and everything after it in double.
	T squared = X * X + Y * Y;
	double t = static_cast<double>(Y) / sqrt(static_cast<double>(squared));
	// Rounding of the single-precision sum can put |t| a hair above 1 when X is tiny next
	// to Y; the root would then be NaN, so the cosine is held at 0 there.
	double cosine = 1.0 - t * t;
	if (cosine < 0.0)
		cosine = 0.0;
	double a = atan(sqrt(cosine) / t) * RADTODEG64;

	if (X > 0)
		return Y > 0 ? a + 270.0 : a + 90.0;
	return Y < 0 ? 90.0 - a : 270.0 - a;
}

} // namespace tolvanic

#endif
