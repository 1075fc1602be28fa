// The utility-library surface the renderer uses, written over the device interface: texture
// creation, loading textures from JPEG and DDS files or memory, saving textures as DDS and
// surfaces as BMP, vs.1.1 assembly, and the float 4x4 matrix helpers (left-handed
// projections, inverse). Works on every back end, the null device included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/vsasm.h"

constexpr uint32_t D3DX_DEFAULT = 0xFFFFFFFFu;

enum : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_DDS = 4,
};

struct D3DXImageInfo {
    uint32_t Width, Height, Depth, MipLevels, Format, ResourceType, ImageFileFormat;
};

// Largest file the loaders read, in bytes (256 MB).
constexpr size_t D3DX_MAX_FILE_BYTES = size_t(1) << 28;

// Creates a texture, adjusting the request as the utility library does: 0 or D3DX_DEFAULT
// sides become 256, sides above the device maximum are halved until they fit, block formats
// get sides of at least 4 and multiples of 4, levels 0 or D3DX_DEFAULT mean the full chain.
int32_t D3DXCreateTexture(GfxDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                          uint32_t usage, uint32_t format, uint32_t pool, GfxTexture** texture);

// Loads a JPEG or DDS picture held in memory into a new texture.
// width, height: 0 or D3DX_DEFAULT take the picture's size rounded up to a power of two.
// mipLevels: 0 or D3DX_DEFAULT build the full chain; DDS levels present are used as they are.
// format: 0 or D3DX_DEFAULT keep the file's format (X8R8G8B8 for JPEG); L8 decodes a JPEG as
// grey; DXT1 and DXT3 encode. filter, mipFilter and colourKey are accepted and ignored (box
// filtering, no colour key). info, when given, receives the file's own size and format.
// D3DXERR_INVALIDDATA for pictures that cannot be decoded, with the reason in `message`.
int32_t D3DXCreateTextureFromFileInMemoryEx(GfxDevice* device, const void* data, size_t size,
                                            uint32_t width, uint32_t height, uint32_t mipLevels,
                                            uint32_t usage, uint32_t format, uint32_t pool,
                                            uint32_t filter, uint32_t mipFilter, uint32_t colourKey,
                                            D3DXImageInfo* info, GfxTexture** texture,
                                            std::string* message = nullptr);

// The same from a file (read whole, at most D3DX_MAX_FILE_BYTES).
int32_t D3DXCreateTextureFromFileExA(GfxDevice* device, const char* path, uint32_t width,
                                     uint32_t height, uint32_t mipLevels, uint32_t usage,
                                     uint32_t format, uint32_t pool, uint32_t filter,
                                     uint32_t mipFilter, uint32_t colourKey, D3DXImageInfo* info,
                                     GfxTexture** texture, std::string* message = nullptr);

// Saves every level of a texture as DDS (in the texture's format), or level 0 as BMP. The file
// is written beside the target and renamed over it, so a failed save keeps the old file.
int32_t D3DXSaveTextureToFileA(const char* path, uint32_t fileFormat, GfxTexture* texture,
                               std::string* message = nullptr);
// Saves a surface (or a rectangle of it) as BMP or single-level DDS.
int32_t D3DXSaveSurfaceToFileA(const char* path, uint32_t fileFormat, GfxSurface* surface,
                               const GfxRect* rect, std::string* message = nullptr);

// Assembles vs.1.1 text; D3DXERR_INVALIDDATA with the assembler's message on error.
int32_t D3DXAssembleShader(const char* text, size_t length, VsProgram* program,
                           std::string* errors);

// ---- matrices (row-vector convention, m[row][column]) ----
GfxMatrix* D3DXMatrixIdentity(GfxMatrix* out);
// out = a x b (apply a first, then b); out may be a or b.
GfxMatrix* D3DXMatrixMultiply(GfxMatrix* out, const GfxMatrix* a, const GfxMatrix* b);
GfxMatrix* D3DXMatrixTranspose(GfxMatrix* out, const GfxMatrix* m);
// Left-handed perspective: fovY in radians, aspect = width / height, depth zn..zf to 0..1.
GfxMatrix* D3DXMatrixPerspectiveFovLH(GfxMatrix* out, float fovY, float aspect, float zn, float zf);
// Left-handed orthographic of width w and height h, depth zn..zf to 0..1.
GfxMatrix* D3DXMatrixOrthoLH(GfxMatrix* out, float w, float h, float zn, float zf);
// Inverse of m; null (out untouched) when m is singular. determinant may be null.
GfxMatrix* D3DXMatrixInverse(GfxMatrix* out, float* determinant, const GfxMatrix* m);

// Reads a whole file of at most `limit` bytes; false with a message.
bool ReadWholeFile(const char* path, size_t limit, std::string* data, std::string* message);
// Writes a file through a temporary beside it and a rename.
bool WriteWholeFile(const char* path, const void* data, size_t size, std::string* message);
