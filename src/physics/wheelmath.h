// Float vector helpers of the wheel and tyre modules beyond those of physics/vec3.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "physics/vec3.h"

namespace wheelmath {

inline Vec3 V(float x, float y, float z)
{
    return Vec3{x, y, z};
}
// The unit vector of a; a zero vector stays zero (it has no direction).
inline Vec3 Normalise(const Vec3& a)
{
    float l = Vec3Length(a);
    return l > 0.0f ? Vec3Scale(a, 1.0f / l) : a;
}
// Column c of m: the body axis c in world co-ordinates for an orientation matrix.
inline Vec3 Column(const Matrix3& m, int c)
{
    return Vec3{m.m[0][c], m.m[1][c], m.m[2][c]};
}
// NaN passes through: callers keep NaN out before they clamp.
inline float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The bit pattern of a float: cache keys compare bits, so -0 and +0 differ and a NaN never
// matches anything but itself.
inline uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Round to the nearest integer, ties to even, as nearbyint does in the default rounding mode
// (which the simulation step runs in), without the library call. At and above 2^23 every
// float is an integer already and infinities pass through; a NaN comes out quiet, as from
// the library.
inline float RoundHalfEven(float x)
{
    float a = std::fabs(x);
    if (!(a < 8388608.0f)) {
        if (a != a) {
            uint32_t b = Bits(x) | 0x00400000u;
            std::memcpy(&x, &b, sizeof x);
        }
        return x;
    }
    // a + 2^23 lies where the float spacing is 1, so the sum itself rounds a to an integer.
    float r = (a + 8388608.0f) - 8388608.0f;
    return std::signbit(x) ? -r : r;
}

}  // namespace wheelmath
