// Little-endian trace records of the determinism tests: the bits of each value, so that a
// hash of the trace tells whether two runs computed the same.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/vec3.h"

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

inline void PutVec(std::vector<uint8_t>& out, const Vec3& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}
