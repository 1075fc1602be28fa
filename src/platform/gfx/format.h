// Texture and surface pixel formats of the graphics layer: the format codes the renderer
// names (numbered as the Direct3D 8 interface numbers them, so stored values and logged codes
// keep their meaning), their memory layout, and conversion to and from 8-bit RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

// Format codes. Block formats are four-character codes, little-endian.
enum : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_L8 = 50,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = 0x31545844u,  // 'D','X','T','1'
    D3DFMT_DXT3 = 0x33545844u,  // 'D','X','T','3'
};

// True for the formats textures and surfaces of this layer can hold as colour.
bool IsColourFormat(uint32_t format);
bool IsDepthFormat(uint32_t format);
// DXT1 and DXT3: 4x4 pixel blocks of 8 and 16 bytes.
bool IsBlockFormat(uint32_t format);
// Bytes per pixel of an uncompressed colour format (0 for block and unknown formats).
int FormatBytesPerPixel(uint32_t format);
// True when the format carries alpha (A8R8G8B8, A1R5G5B5, A4R4G4B4, DXT1, DXT3).
bool FormatHasAlpha(uint32_t format);

// Row pitch in bytes of a level of the given width: for block formats the pitch of one row
// of 4x4 blocks. 0 for formats this layer does not hold.
size_t FormatPitch(uint32_t format, int width);
// Rows of the pitch above in a level of the given height (blocks rows for block formats).
int FormatRows(uint32_t format, int height);
// Bytes of one level of width x height.
size_t FormatLevelBytes(uint32_t format, int width, int height);
// Size of mip level `level` of a side (never below 1).
int MipSize(int side, int level);
// Levels of a full mip chain down to 1 x 1.
int FullMipCount(int width, int height);

// Converts width x height pixels of `src` (rows `srcPitch` bytes apart, in `format`) to
// tightly packed RGBA bytes (R first). Formats without alpha give alpha 255; L8 gives
// grey. Returns false for formats it does not know.
bool ConvertToRgba(uint32_t format, const uint8_t* src, size_t srcPitch, int width, int height,
                   uint8_t* rgba);
// The reverse: packs RGBA into `format` (block formats through the DXT encoder); L8 takes
// the luminance 0.299 R + 0.587 G + 0.114 B rounded.
bool ConvertFromRgba(uint32_t format, const uint8_t* rgba, int width, int height, uint8_t* dst,
                     size_t dstPitch);

// Short name for logs ("A8R8G8B8", "DXT1", ...); "unknown" otherwise.
const char* FormatName(uint32_t format);
