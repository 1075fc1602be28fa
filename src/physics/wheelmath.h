// Float vector helpers of the wheel and tyre modules beyond those of physics/vec3.h.
#pragma once

#include <cmath>

#include "physics/vec3.h"

namespace wheelmath {

inline Vec3 V(float x, float y, float z) { return Vec3{x, y, z}; }
// The unit vector of a; a zero vector stays zero (it has no direction).
inline Vec3 Normalise(const Vec3& a)
{
    float l = Vec3Length(a);
    return l > 0.0f ? Vec3Scale(a, 1.0f / l) : a;
}
// Column c of m: the body axis c in world co-ordinates for an orientation matrix.
inline Vec3 Column(const Matrix3& m, int c) { return Vec3{m.m[0][c], m.m[1][c], m.m[2][c]}; }
// NaN passes through: callers keep NaN out before they clamp.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace wheelmath
