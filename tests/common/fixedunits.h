// 16.16 fixed point in test fixtures: 1.0 and a value back in metres.
#pragma once

#include <cstdint>

inline constexpr int32_t ONE = 65536;

inline float M(int32_t fx)
{
    return static_cast<float>(fx) / 65536.0f;
}
