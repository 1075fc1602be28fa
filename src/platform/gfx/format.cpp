/*
 * Describes the memory layout of pixel formats and converts pixels between those layouts and 8-bit
 * RGBA. Sizes build on each other: a level's bytes are its pitch times its rows, and block formats
 * count rows of 4x4 blocks instead of pixel rows. The two converters mirror each other, stepping
 * through uncompressed formats pixel by pixel and handing DXT data to the block codec, by way of a
 * packed buffer when the caller's pitch is not the tight one. No state is kept between calls.
 */
#include "platform/gfx/format.h"

#include <cstring>
#include <vector>

#include "platform/image/dxt.h"

namespace {

// Bit expansion that maps the full scale of n bits onto 0..255 (31 -> 255, 0 -> 0).
inline uint8_t Expand5(uint32_t v)
{
    // The top bits are repeated in the low ones: 16 gives 128 | 4 = 132, where a plain shift would
    // stop at 248 for full scale.
    return uint8_t((v << 3) | (v >> 2));
}
inline uint8_t Expand6(uint32_t v)
{
    // Same repetition with two low bits: 32 gives 128 | 2 = 130.
    return uint8_t((v << 2) | (v >> 4));
}
inline uint8_t Expand4(uint32_t v)
{
    // Exact, since 255 / 15 = 17.
    return uint8_t(v * 17);
}
// Rounded reduction of 0..255 to n bits.
inline uint32_t Reduce(uint32_t v, uint32_t maxValue)
{
    // Adding 127 rounds to nearest: 128 to five bits is (3968 + 127) / 255 = 16. It undoes the
    // Expand functions, so a 16-bit pixel expanded to RGBA and packed again keeps its value.
    return (v * maxValue + 127) / 255;
}

inline uint16_t Load16(const uint8_t* p)
{
    // Built from single bytes, so the source needs no alignment and the result is little-endian on
    // every host.
    return uint16_t(p[0] | (p[1] << 8));
}
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

bool IsColourFormat(uint32_t format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT3: return true;
    default: return false;
    }
}

bool IsDepthFormat(uint32_t format)
{
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32: return true;
    default: return false;
    }
}

bool IsBlockFormat(uint32_t format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3;
}

// Covers the depth formats too. The 0 for block and unknown codes carries through FormatPitch, so
// an unknown format gets a pitch and a level size of 0.
int FormatBytesPerPixel(uint32_t format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_D16:
    case D3DFMT_D15S1: return 2;
    case D3DFMT_L8: return 1;
    default: return 0;
    }
}

bool FormatHasAlpha(uint32_t format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 ||
           format == D3DFMT_DXT1 || format == D3DFMT_DXT3;
}

size_t FormatPitch(uint32_t format, int width)
{
    // Stops a negative width before the cast to size_t would turn it into a huge number.
    if (width <= 0)
        return 0;
    // Partial blocks take a whole one: width 6 is (6 + 3) / 4 = 2 blocks, so 16 bytes for DXT1 and
    // 32 for DXT3.
    if (IsBlockFormat(format))
        return size_t((width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    // Rows are tight, with no rounding up to 4 bytes: width 5 in R5G6B5 gives 10.
    return size_t(width) * size_t(FormatBytesPerPixel(format));
}

int FormatRows(uint32_t format, int height)
{
    if (height <= 0)
        return 0;
    // A height of 1 or 2 still needs one full row of blocks, and 6 needs two.
    return IsBlockFormat(format) ? (height + 3) / 4 : height;
}

size_t FormatLevelBytes(uint32_t format, int width, int height)
{
    return FormatPitch(format, width) * size_t(FormatRows(format, height));
}

int MipSize(int side, int level)
{
    // Keeps the shift below the width of int, where it would be undefined. A side shifted by 31
    // would be 0 and end up as 1 anyway.
    if (level < 0 || level > 30)
        return 1;
    // Halves are rounded down: side 100 at level 3 is 12, and at level 7 the shift gives 0, raised
    // to 1.
    int s = side >> level;
    return s < 1 ? 1 : s;
}

int FullMipCount(int width, int height)
{
    // The larger side decides, as the smaller one stays at 1 once it gets there: 256 x 64 gives 9
    // levels, 5 x 3 gives 3 (5, 2, 1).
    int side = width > height ? width : height;
    int levels = 1;
    while (side > 1) {
        side >>= 1;
        levels++;
    }
    return levels;
}

bool ConvertToRgba(uint32_t format, const uint8_t* src, size_t srcPitch, int width, int height,
                   uint8_t* rgba)
{
    // An empty area succeeds before the format is looked at, so even an unknown format returns
    // true here.
    if (width <= 0 || height <= 0)
        return true;
    if (IsBlockFormat(format)) {
        // Block data has no row padding of its own beyond whole blocks; a wider pitch is
        // compacted first.
        size_t pitch = FormatPitch(format, width);
        int rows = FormatRows(format, height);
        // DecodeDxt takes no pitch, so it can read the source directly only when the block rows
        // follow each other without gaps.
        if (srcPitch == pitch) {
            DecodeDxt(format == D3DFMT_DXT3, src, width, height, rgba);
            return true;
        }
        std::vector<uint8_t> packed(pitch * size_t(rows));
        for (int r = 0; r < rows; r++)
            std::memcpy(packed.data() + pitch * size_t(r), src + srcPitch * size_t(r), pitch);
        DecodeDxt(format == D3DFMT_DXT3, packed.data(), width, height, rgba);
        return true;
    }
    for (int y = 0; y < height; y++) {
        const uint8_t* s = src + srcPitch * size_t(y);
        uint8_t* d = rgba + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; x++, d += 4) {
            // Each case moves s on by its own pixel size while the loop moves d by 4. An unknown
            // format returns at the first pixel, before anything is written.
            switch (format) {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
                // The 32-bit value is stored low byte first, so memory holds B, G, R, A:
                // 0xFF102030 lies as 30 20 10 FF and comes out as 10 20 30 FF.
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = format == D3DFMT_A8R8G8B8 ? s[3] : 255;
                s += 4;
                break;
            case D3DFMT_R8G8B8:
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                d[3] = 255;
                s += 3;
                break;
            case D3DFMT_R5G6B5: {
                uint32_t p = Load16(s);
                d[0] = Expand5(p >> 11);
                d[1] = Expand6((p >> 5) & 63);
                d[2] = Expand5(p & 31);
                d[3] = 255;
                s += 2;
                break;
            }
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                uint32_t p = Load16(s);
                d[0] = Expand5((p >> 10) & 31);
                d[1] = Expand5((p >> 5) & 31);
                d[2] = Expand5(p & 31);
                // One alpha bit gives 0 or 255; in the X format the top bit is ignored and the
                // pixel is opaque.
                d[3] = (format == D3DFMT_X1R5G5B5 || (p & 0x8000)) ? 255 : 0;
                s += 2;
                break;
            }
            case D3DFMT_A4R4G4B4: {
                uint32_t p = Load16(s);
                // Alpha sits in the top four bits: 0x8F04 gives red 255, green 0, blue 68, alpha
                // 136.
                d[0] = Expand4((p >> 8) & 15);
                d[1] = Expand4((p >> 4) & 15);
                d[2] = Expand4(p & 15);
                d[3] = Expand4(p >> 12);
                s += 2;
                break;
            }
            case D3DFMT_L8:
                d[0] = d[1] = d[2] = s[0];
                d[3] = 255;
                s += 1;
                break;
            default: return false;
            }
        }
    }
    return true;
}

bool ConvertFromRgba(uint32_t format, const uint8_t* rgba, int width, int height, uint8_t* dst,
                     size_t dstPitch)
{
    if (width <= 0 || height <= 0)
        return true;
    if (IsBlockFormat(format)) {
        size_t pitch = FormatPitch(format, width);
        int rows = FormatRows(format, height);
        if (dstPitch == pitch) {
            EncodeDxt(format == D3DFMT_DXT3, rgba, width, height, dst);
            return true;
        }
        // The encoder writes tight block rows, which are then copied out one at a time. Bytes of
        // dst between the end of a row and the next pitch step stay untouched, so a rectangle
        // inside a larger level can be written.
        std::vector<uint8_t> packed(pitch * size_t(rows));
        EncodeDxt(format == D3DFMT_DXT3, rgba, width, height, packed.data());
        for (int r = 0; r < rows; r++)
            std::memcpy(dst + dstPitch * size_t(r), packed.data() + pitch * size_t(r), pitch);
        return true;
    }
    for (int y = 0; y < height; y++) {
        const uint8_t* s = rgba + size_t(y) * size_t(width) * 4;
        uint8_t* d = dst + dstPitch * size_t(y);
        for (int x = 0; x < width; x++, s += 4) {
            uint32_t r = s[0], g = s[1], b = s[2], a = s[3];
            switch (format) {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8:
                d[0] = uint8_t(b);
                d[1] = uint8_t(g);
                d[2] = uint8_t(r);
                // The unused byte of X8R8G8B8 is set to 255, so the incoming alpha is dropped.
                d[3] = format == D3DFMT_A8R8G8B8 ? uint8_t(a) : 255;
                d += 4;
                break;
            case D3DFMT_R8G8B8:
                d[0] = uint8_t(b);
                d[1] = uint8_t(g);
                d[2] = uint8_t(r);
                d += 3;
                break;
            case D3DFMT_R5G6B5:
                Store16(d, (Reduce(r, 31) << 11) | (Reduce(g, 63) << 5) | Reduce(b, 31));
                d += 2;
                break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                // Alpha is cut at the middle: 127 clears the bit, 128 sets it. The X format sets
                // it for each pixel.
                uint32_t abit = (format == D3DFMT_X1R5G5B5 || a >= 128) ? 0x8000u : 0u;
                Store16(d, abit | (Reduce(r, 31) << 10) | (Reduce(g, 31) << 5) | Reduce(b, 31));
                d += 2;
                break;
            }
            case D3DFMT_A4R4G4B4:
                Store16(d, (Reduce(a, 15) << 12) | (Reduce(r, 15) << 8) | (Reduce(g, 15) << 4) |
                               Reduce(b, 15));
                d += 2;
                break;
            // The weights add up to 1000, so white stays 255; pure red gives (76245 + 500) / 1000
            // = 76. Alpha is lost.
            case D3DFMT_L8:
                // Integer weights of 0.299, 0.587, 0.114 in 1/1000, rounded.
                *d++ = uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
                break;
            default: return false;
            }
        }
    }
    return true;
}

const char* FormatName(uint32_t format)
{
    // The results are string literals, so callers may keep the pointer and must not free it.
    switch (format) {
    case D3DFMT_R8G8B8: return "R8G8B8";
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_X1R5G5B5: return "X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "A1R5G5B5";
    case D3DFMT_A4R4G4B4: return "A4R4G4B4";
    case D3DFMT_L8: return "L8";
    case D3DFMT_DXT1: return "DXT1";
    case D3DFMT_DXT3: return "DXT3";
    case D3DFMT_D16: return "D16";
    case D3DFMT_D15S1: return "D15S1";
    case D3DFMT_D24S8: return "D24S8";
    case D3DFMT_D24X8: return "D24X8";
    case D3DFMT_D24X4S4: return "D24X4S4";
    case D3DFMT_D32: return "D32";
    default: return "unknown";
    }
}
