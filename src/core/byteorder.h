// Little-endian byte access for the fixed layouts of files, game packets and player records:
// every field is read and written one at a time at its offset, never by copying a struct, so
// the layout is the same on any host. Bounds are the caller's: these touch exactly 1, 2 or 4
// bytes from p.
#pragma once

#include <bit>
#include <cstdint>

inline void PutLe8(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>(v);
}
// The low 16 bits of v; a signed value passes through uint32_t as its two's complement.
inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// A 32-bit IEEE float by its bit pattern: NaN payloads, signed zeros and denormals are kept
// exactly.
inline void PutLeF32(uint8_t* p, float v)
{
    PutLe32(p, std::bit_cast<uint32_t>(v));
}

inline uint16_t GetLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t GetLeI16(const uint8_t* p)
{
    return static_cast<int16_t>(GetLe16(p));
}
inline uint32_t GetLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetLeI32(const uint8_t* p)
{
    return static_cast<int32_t>(GetLe32(p));
}
inline float GetLeF32(const uint8_t* p)
{
    return std::bit_cast<float>(GetLe32(p));
}
