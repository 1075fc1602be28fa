// Small float vector helpers shared by the wheel and tyre modules. Written out component by
// component in a fixed order so the results do not depend on the compiler's choices.
#pragma once

#include <cmath>

#include "app/matrix3.h"

namespace wheelmath {

inline Vec3 V(float x, float y, float z) { return Vec3{x, y, z}; }
inline Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Scale(const Vec3& a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
// The unit vector of a; a zero vector stays zero (it has no direction).
inline Vec3 Normalise(const Vec3& a)
{
    float l = Length(a);
    return l > 0.0f ? Scale(a, 1.0f / l) : a;
}
// m x v.
inline Vec3 Apply(const Matrix3& m, const Vec3& v)
{
    return Vec3{m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
                m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
                m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// Column c of m: the body axis c in world co-ordinates for an orientation matrix.
inline Vec3 Column(const Matrix3& m, int c) { return Vec3{m.m[0][c], m.m[1][c], m.m[2][c]}; }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace wheelmath
