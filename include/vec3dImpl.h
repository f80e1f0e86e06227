// SPDX-License-Identifier: Zlib
// Out-of-line operations of vec3d and vector2d.
#ifndef TOLVANIC_VEC3D_IMPL_H_INCLUDED
#define TOLVANIC_VEC3D_IMPL_H_INCLUDED

#include <math.h>

namespace tolvanic
{

// Scales a vector to unit length and turns a 2D direction into degrees, with zero lengths and zero
// components handled before any division.
template <class T>
vec3d<T>& vec3d<T>::normalize()
{
	T l = (T)sqrt((double)(X * X + Y * Y + Z * Z));
	if (l == 0)
		return *this;
	X /= l;
	Y /= l;
	Z /= l;
	return *this;
}

template <class T>
double vector2d<T>::getAngle() const
{
	if (Y == 0)
		return X < 0 ? 180 : 0;
	// Must come before the quotient Y / X below, whose divisor would be zero here.
	if (X == 0)
		return Y < 0 ? 270 : 90;
	double a = atan((double)Y / (double)X) * RADTODEG64;
	if (X > 0)
		return Y > 0 ? a : 360 + a;
	return 180 + a;
}

} // namespace tolvanic

#endif
