// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_VEC3D_H_INCLUDED
#define TOLVANIC_VEC3D_H_INCLUDED

#include "tolMath.h"

namespace tolvanic
{

/** A 3D vector: positions, directions and velocities. */
template <class T>
class vec3d
{
public:
	vec3d() : X(0), Y(0), Z(0) {}
	//! The vector (x, y, z).
	vec3d(T x, T y, T z) : X(x), Y(y), Z(z) {}

	//! The component-wise sum.
	vec3d<T> operator+(const vec3d<T>& o) const { return vec3d<T>(X + o.X, Y + o.Y, Z + o.Z); }
	//! The component-wise difference.
	vec3d<T> operator-(const vec3d<T>& o) const { return vec3d<T>(X - o.X, Y - o.Y, Z - o.Z); }
	//! The vector scaled by s.
	vec3d<T> operator*(T s) const { return vec3d<T>(X * s, Y * s, Z * s); }
	//! Whether all three components are equal.
	bool operator==(const vec3d<T>& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
	//! Whether any component differs.
	bool operator!=(const vec3d<T>& o) const { return !(*this == o); }

	/** Scales the vector to length 1; a zero vector stays zero.
	 *  Returns the vector itself. */
	vec3d<T>& normalize();

	//! The x component (right of a listener looking along +z with +y up).
	T X;
	//! The y component (up).
	T Y;
	//! The z component.
	T Z;
};

/** Maps every finite angle in degrees into [0, 360). */
inline float normalizeAngle(float a);

/** A 2D vector, used to compute the angle of a direction. */
template <class T>
class vector2d
{
public:
	vector2d() : X(0), Y(0) {}
	//! The vector (x, y).
	vector2d(T x, T y) : X(x), Y(y) {}

	/** The angle of the vector in degrees, in [0, 360), counted from +X towards -Y
	 *  (clockwise in a y-up plane); the zero vector gives 0. */
	double getAngle() const;

	//! The x component.
	T X;
	//! The y component.
	T Y;
};

} // namespace tolvanic

#include "vec3dImpl.h"

#endif
