#pragma once
// 16.16 helpers the surface probe shares with its tests: products, wrapping, the guarded
// division, the side distance to an end line, and a stored cubic evaluated in line.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/fixed.h"

namespace surfacefx {

inline int32_t Mul(int64_t a, int64_t b)
{
    return static_cast<int32_t>((a * b) >> 16);
}

inline int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(v);
}

// (a * 65536) / b in 64 bits, 0 when b is 0.
inline int32_t Div16(int64_t a, int64_t b)
{
    if (b == 0)
        return 0;
    int64_t q = (a * 65536) / b;
    return Wrap(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// ((p - q) x d) side distance: positive means outside the surface for both end lines.
inline int64_t SideDist(int32_t px, int32_t py, const FxVector& q, int32_t dx, int32_t dy)
{
    return ((static_cast<int64_t>(py) - q.y) * dx - (static_cast<int64_t>(px) - q.x) * dy) >> 16;
}

// A stored cubic at t (16.16), with CubicEval's arithmetic, in line: the surface probe runs
// for every wheel and contact point in every sub-step.
inline int32_t CurveValue(const int32_t c[4], int32_t t)
{
    auto mul = [](int32_t a, int32_t b) {
        return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
    };
    int32_t t2 = mul(t, t);
    int32_t t3 = mul(t2, t);
    int64_t sum = static_cast<int64_t>(mul(c[0], t3)) + mul(c[1], t2) + mul(c[2], t) + c[3];
    return static_cast<int32_t>(sum);
}

}  // namespace surfacefx
