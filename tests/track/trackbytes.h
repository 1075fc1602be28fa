// A little-endian byte image builder for the track readers' tests, and a DataFile over it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/datafile.h"

struct Bytes {
    std::vector<uint8_t> v;

    // The 8-byte frame header: six magic letters and the version high byte first.
    Bytes& Header(const char* magic, int version)
    {
        for (int i = 0; i < 6; ++i)
            v.push_back(static_cast<uint8_t>(magic[i]));
        v.push_back(static_cast<uint8_t>(version >> 8));
        v.push_back(static_cast<uint8_t>(version));
        return *this;
    }
    Bytes& U8(int x)
    {
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    Bytes& U16(int x)
    {
        U8(x);
        return U8(x >> 8);
    }
    Bytes& I32(int64_t x)
    {
        U16(static_cast<int>(x & 0xFFFF));
        return U16(static_cast<int>((x >> 16) & 0xFFFF));
    }
    Bytes& F32(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return I32(u);
    }
};

// Opens a memory DataFile over the bytes (which must carry the frame header).
inline int OpenBytes(DataFile& f, const Bytes& b)
{
    int version = 0;
    SetMemoryImage(f, b.v.data(), b.v.size(), &version);
    return version;
}
