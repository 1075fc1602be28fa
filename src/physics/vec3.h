// Small float 3-vector and matrix helpers of the dynamics (SI units), and the 16.16 helpers
// of the collision probes.
//
// Every helper evaluates in one fixed order (x, y, z; left to right), so the same inputs give
// the same bits at every optimisation level (the build uses -ffp-contract=off).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/fixed.h"
#include "core/matrix3.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr float FX_TO_METRES = 1.0f / 65536.0f;

inline Vec3 Vec3Add(const Vec3& a, const Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 Vec3Sub(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 Vec3Scale(const Vec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline float Vec3Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vec3LengthSq(const Vec3& a)
{
    return Vec3Dot(a, a);
}
// sqrt is exactly rounded by IEEE 754, so it gives the same bits everywhere.
inline float Vec3Length(const Vec3& a)
{
    return std::sqrt(Vec3Dot(a, a));
}

// m v.
inline Vec3 MatrixApply(const Matrix3& m, const Vec3& v)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// transpose(m) v: for a rotation, world axes to body axes.
inline Vec3 MatrixApplyTransposed(const Matrix3& m, const Vec3& v)
{
    return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
            m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
            m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}
inline Matrix3 MatrixIdentity()
{
    return {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

inline FxVector FxAdd(const FxVector& a, const FxVector& b)
{
    return {FxWrapAdd(a.x, b.x), FxWrapAdd(a.y, b.y), FxWrapAdd(a.z, b.z)};
}
inline FxVector FxSub(const FxVector& a, const FxVector& b)
{
    return {FxWrapSub(a.x, b.x), FxWrapSub(a.y, b.y), FxWrapSub(a.z, b.z)};
}
// The three-term sum of 16.16 products, exact in 64 bits, shifted right by 16 (toward minus
// infinity). Kept in 64 bits: callers compare it, and long probes must not wrap.
inline int64_t FxDot(const FxVector& a, const FxVector& b)
{
    int64_t sum = static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y +
                  static_cast<int64_t>(a.z) * b.z;
    return sum >> 16;
}
// (a - b) in float metres.
inline Vec3 FxDiffMetres(const FxVector& a, const FxVector& b)
{
    FxVector d = FxSub(a, b);
    return {static_cast<float>(d.x) * FX_TO_METRES, static_cast<float>(d.y) * FX_TO_METRES,
            static_cast<float>(d.z) * FX_TO_METRES};
}
// Float metres to 16.16 per component (rounded to single precision, then half to even).
inline FxVector FxFromVec3(const Vec3& v)
{
    return {FxFromFloat(v.x), FxFromFloat(v.y), FxFromFloat(v.z)};
}

// MatrixMultiply (out = a b; out may be a or b) with each row of the product in one SSE2
// vector: every element takes the same three products and the same two sums, left to right,
// so the bits are those of MatrixMultiply at every optimisation level.
inline void MatrixProduct(const Matrix3& a, const Matrix3& b, Matrix3& out)
{
#if defined(__SSE2__)
    static_assert(sizeof(Matrix3) == 9 * sizeof(float));
    const float* f = &b.m[0][0];
    // Rows of b from four-float loads that stay inside the matrix.
    const __m128 b0 = _mm_loadu_ps(f);
    const __m128 b1 = _mm_loadu_ps(f + 3);
    const __m128 t = _mm_loadu_ps(f + 5);
    const __m128 b2 = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 1));
    __m128 r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0),
                                     _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1)),
                          _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
    float* o = &out.m[0][0];
    _mm_storeu_ps(o, r[0]);      // its fourth lane is overwritten by the next row
    _mm_storeu_ps(o + 3, r[1]);  // likewise by the last
    _mm_storel_pi(reinterpret_cast<__m64*>(o + 6), r[2]);
    _mm_store_ss(o + 8, _mm_movehl_ps(r[2], r[2]));
#else
    MatrixMultiply(a, b, out);
#endif
}
