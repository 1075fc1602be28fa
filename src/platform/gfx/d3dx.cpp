/*
 * Creates textures from DDS or JPEG data, saves textures and surfaces as DDS or BMP files, and
 * does the matrix arithmetic that goes with them. Loading runs from the file to memory, then to a
 * texture whose size the device limits may have changed, and last to its levels. Levels that
 * already fit are copied; the others pass through 32-bit RGBA, where scaling and halving take
 * place. Between a locked surface and the converters, pixels travel as packed rows without
 * padding. Failures come back as Direct3D codes, in many cases with a text in the optional
 * message.
 */
#include "platform/gfx/d3dx.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/image/bmp.h"
#include "platform/image/dds.h"
#include "platform/image/jpeg.h"
#include "platform/image/mips.h"
#include "platform/os/files.h"

namespace {

// Both 0 and D3DX_DEFAULT leave the choice to the callee, for sizes, level counts and formats
// alike.
bool IsDefault(uint32_t v)
{
    return v == 0 || v == D3DX_DEFAULT;
}

void SetMessage(std::string* message, const std::string& text)
{
    if (message)
        *message = text;
}

// Copies packed rows into a locked level (pitch may be wider than the packed rows).
int32_t WriteLevel(GfxTexture* t, uint32_t level, uint32_t format, int w, int h,
                   const uint8_t* packed)
{
    GfxLockedRect lr{};
    int32_t hr = t->LockRect(level, &lr, nullptr, 0);
    if (hr != D3D_OK)
        return hr;
    // The row length and row count come from the format, not from w and h directly, because a
    // block format stores a line of blocks as one row. Source rows follow each other at this
    // packed pitch, target rows at the locked one, so padding in the texture is stepped over.
    size_t pitch = FormatPitch(format, w);
    int rows = FormatRows(format, h);
    for (int r = 0; r < rows; r++)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(r) * size_t(lr.Pitch),
                    packed + size_t(r) * pitch, pitch);
    return t->UnlockRect(level);
}

// Reads a locked level into packed rows.
bool ReadLevel(GfxTexture* t, uint32_t level, std::vector<uint8_t>* packed, GfxSurfaceDesc* desc)
{
    // The description is filled before the lock because the packed size depends on it; callers
    // also use it afterwards for the format and size.
    if (t->GetLevelDesc(level, desc) != D3D_OK)
        return false;
    GfxLockedRect lr{};
    if (t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return false;
    size_t pitch = FormatPitch(desc->Format, int(desc->Width));
    int rows = FormatRows(desc->Format, int(desc->Height));
    packed->resize(pitch * size_t(rows));
    for (int r = 0; r < rows; r++)
        std::memcpy(packed->data() + size_t(r) * pitch,
                    static_cast<const uint8_t*>(lr.pBits) + size_t(r) * size_t(lr.Pitch), pitch);
    t->UnlockRect(level);
    return true;
}

// Fills every level of `t` (size w x h, `levels` levels, `format`) from an RGBA top level of
// the same size, halving for each further level.
int32_t FillFromRgba(GfxTexture* t, uint32_t format, int w, int h, uint32_t firstLevel,
                     uint32_t levels, std::vector<uint8_t> rgba)
{
    // rgba, w and h describe level firstLevel, which need not be level 0. The picture is taken by
    // value because the halved levels replace it.
    std::vector<uint8_t> packed, next;
    for (uint32_t l = firstLevel; l < levels; l++) {
        packed.assign(FormatLevelBytes(format, w, h), 0);
        if (!ConvertFromRgba(format, rgba.data(), w, h, packed.data(), FormatPitch(format, w)))
            return D3DERR_INVALIDCALL;
        int32_t hr = WriteLevel(t, l, format, w, h, packed.data());
        if (hr != D3D_OK)
            return hr;
        // Nothing is halved after the last level. A side stops at 1 while the other goes on: 8 x 2
        // is followed by 4 x 1, 2 x 1 and 1 x 1.
        if (l + 1 < levels) {
            HalveRgba(rgba.data(), w, h, &next);
            rgba.swap(next);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    return D3D_OK;
}

// Texture side after the utility library's adjustments.
uint32_t AdjustSide(uint32_t side, uint32_t max, bool block)
{
    if (IsDefault(side))
        side = 256;
    // Halves until the side fits, rounding up: with a limit of 4096, 10000 becomes 5000 and then
    // 2500.
    while (side > max && side > 1)
        side = (side + 1) / 2;
    if (block && side < 4)
        side = 4;
    // Block formats need sides in multiples of 4: 10 becomes 12. This comes after the halving,
    // which can itself produce odd sides.
    if (block && (side & 3))
        side = (side + 3) & ~3u;
    return side;
}

}  // namespace

int32_t D3DXCreateTexture(GfxDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                          uint32_t usage, uint32_t format, uint32_t pool, GfxTexture** texture)
{
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    GfxCaps caps{};
    device->GetDeviceCaps(&caps);
    bool block = IsBlockFormat(format);
    // A device that reports no limit (0) is taken to allow 4096.
    width = AdjustSide(width, caps.MaxTextureWidth ? caps.MaxTextureWidth : 4096, block);
    height = AdjustSide(height, caps.MaxTextureHeight ? caps.MaxTextureHeight : 4096, block);
    uint32_t full = uint32_t(FullMipCount(int(width), int(height)));
    // The count is limited after the sides are final, since they decide how many levels fit. If
    // the full chain has 9 levels, a request for 0 or 12 gives 9 and one for 3 stays 3.
    if (IsDefault(levels) || levels > full)
        levels = full;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

// The three unnamed parameters receive the filter, mip filter and colour key of
// D3DXCreateTextureFromFileExA and have no effect. On success the caller owns the texture and must
// release it; on failure *texture is not written.
int32_t D3DXCreateTextureFromFileInMemoryEx(GfxDevice* device, const void* data, size_t size,
                                            uint32_t width, uint32_t height, uint32_t mipLevels,
                                            uint32_t usage, uint32_t format, uint32_t pool,
                                            uint32_t, uint32_t, uint32_t, D3DXImageInfo* info,
                                            GfxTexture** texture, std::string* message)
{
    if (!device || !data || !texture)
        return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The kind is told by the leading bytes, not by a file name. The size tests come first so that
    // short data is not read past its end.
    bool isDds = size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0;
    bool isJpeg = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    DdsImage dds;
    RgbaImage jpeg;
    std::string why;
    uint32_t srcFormat;
    int srcW, srcH, srcLevels;
    if (isDds) {
        if (!ReadDds(bytes, size, &dds, &why)) {
            SetMessage(message, why);
            return D3DXERR_INVALIDDATA;
        }
        srcFormat = dds.format;
        srcW = dds.width;
        srcH = dds.height;
        srcLevels = int(dds.levels.size());
    } else if (isJpeg) {
        if (!DecodeJpeg(bytes, size, format == D3DFMT_L8, &jpeg, &why)) {
            SetMessage(message, why);
            return D3DXERR_INVALIDDATA;
        }
        // A JPEG has no Direct3D format of its own. This one is reported in info and is also what
        // the texture gets when the caller leaves the format open.
        srcFormat = D3DFMT_X8R8G8B8;
        srcW = jpeg.width;
        srcH = jpeg.height;
        srcLevels = 1;
    } else {
        SetMessage(message, "picture is neither JPEG nor DDS");
        return D3DXERR_INVALIDDATA;
    }
    // Describes the source picture, not the texture, and is filled in even if creating the texture
    // fails further down.
    if (info)
        *info = D3DXImageInfo{uint32_t(srcW),
                              uint32_t(srcH),
                              1,
                              uint32_t(srcLevels),
                              srcFormat,
                              D3DRTYPE_TEXTURE,
                              isDds ? D3DXIFF_DDS : D3DXIFF_JPG};

    uint32_t dstFormat = IsDefault(format) ? srcFormat : format;
    // Sides left open are rounded up to a power of two: a 300 x 200 picture asks for 512 x 256.
    uint32_t w = IsDefault(width) ? uint32_t(NextPowerOfTwo(srcW)) : width;
    uint32_t h = IsDefault(height) ? uint32_t(NextPowerOfTwo(srcH)) : height;
    GfxTexture* t = nullptr;
    int32_t hr = D3DXCreateTexture(device, w, h, IsDefault(mipLevels) ? 0 : mipLevels, usage,
                                   dstFormat, pool, &t);
    if (hr != D3D_OK) {
        SetMessage(message, device->LastMessage());
        return hr;
    }
    // The creation may have adjusted the size and the level count, so both are read back from the
    // texture. What follows must use tw, th and levels, not w, h and mipLevels.
    GfxSurfaceDesc top{};
    t->GetLevelDesc(0, &top);
    int tw = int(top.Width), th = int(top.Height);
    uint32_t levels = t->GetLevelCount();

    // DDS in the wanted format with a level of the wanted size: its levels go in unchanged,
    // further levels are built from the last one present.
    if (isDds && dds.format == dstFormat) {
        // Looks for the file level that matches the texture's top level. A 1024 x 1024 file loaded
        // as 256 x 256 starts at its level 2, with no scaling and no loss from converting.
        int first = -1;
        for (int l = 0; l < srcLevels; l++)
            if (MipSize(srcW, l) == tw && MipSize(srcH, l) == th) {
                first = l;
                break;
            }
        if (first >= 0) {
            uint32_t copied = 0;
            // copied counts texture levels, and the file level is first + copied. The loop ends
            // when either side runs out of levels, or at a failed write, which the test of hr
            // below picks up.
            for (; copied < levels && first + int(copied) < srcLevels; copied++) {
                int lw = MipSize(tw, int(copied)), lh = MipSize(th, int(copied));
                hr = WriteLevel(t, copied, dstFormat, lw, lh,
                                dds.levels[size_t(first) + copied].data());
                if (hr != D3D_OK)
                    break;
            }
            // At least one level has been copied here, so copied - 1 is a valid index. If the file
            // supplies 4 levels for a 256 x 256 texture with 9, its 32 x 32 level 3 is decoded and
            // halved to 16 x 16 for level 4, and FillFromRgba makes 5 to 8 from that.
            if (hr == D3D_OK && copied < levels) {
                int lw = MipSize(tw, int(copied) - 1), lh = MipSize(th, int(copied) - 1);
                std::vector<uint8_t> rgba(size_t(lw) * size_t(lh) * 4), next;
                ConvertToRgba(dstFormat, dds.levels[size_t(first) + copied - 1].data(),
                              FormatPitch(dstFormat, lw), lw, lh, rgba.data());
                HalveRgba(rgba.data(), lw, lh, &next);
                hr = FillFromRgba(t, dstFormat, MipSize(tw, int(copied)), MipSize(th, int(copied)),
                                  copied, levels, std::move(next));
            }
            // The texture has not been handed to the caller yet, so it has to be released here.
            if (hr != D3D_OK) {
                t->Release();
                return hr;
            }
            *texture = t;
            return D3D_OK;
        }
    }

    // Reached by a JPEG, and by a DDS in another format or without a level of the right size. From
    // such a DDS just the top level is used; the smaller ones are made anew.
    std::vector<uint8_t> rgba;
    if (isDds) {
        rgba.resize(size_t(srcW) * size_t(srcH) * 4);
        ConvertToRgba(dds.format, dds.levels[0].data(), FormatPitch(dds.format, srcW), srcW, srcH,
                      rgba.data());
    } else {
        rgba.swap(jpeg.rgba);
    }
    // Scales straight to the size the texture really has, so the picture is resized once even if
    // the device limit changed the requested size.
    if (srcW != tw || srcH != th) {
        std::vector<uint8_t> resized;
        ResizeRgba(rgba.data(), srcW, srcH, tw, th, &resized);
        rgba.swap(resized);
    }
    hr = FillFromRgba(t, dstFormat, tw, th, 0, levels, std::move(rgba));
    if (hr != D3D_OK) {
        t->Release();
        return hr;
    }
    *texture = t;
    return D3D_OK;
}

int32_t D3DXCreateTextureFromFileExA(GfxDevice* device, const char* path, uint32_t width,
                                     uint32_t height, uint32_t mipLevels, uint32_t usage,
                                     uint32_t format, uint32_t pool, uint32_t filter,
                                     uint32_t mipFilter, uint32_t colourKey, D3DXImageInfo* info,
                                     GfxTexture** texture, std::string* message)
{
    std::string data;
    // A missing, unreadable or oversized file gives D3DERR_NOTAVAILABLE, which sets it apart from
    // D3DXERR_INVALIDDATA for contents that cannot be decoded.
    if (!ReadWholeFile(path, D3DX_MAX_FILE_BYTES, &data, message))
        return D3DERR_NOTAVAILABLE;
    return D3DXCreateTextureFromFileInMemoryEx(device, data.data(), data.size(), width, height,
                                               mipLevels, usage, format, pool, filter, mipFilter,
                                               colourKey, info, texture, message);
}

// A DDS keeps the texture's format and its whole level chain, while a BMP holds level 0 converted
// through RGBA. The file is built in memory first, so a failed read or encoding leaves the file at
// path untouched.
int32_t D3DXSaveTextureToFileA(const char* path, uint32_t fileFormat, GfxTexture* texture,
                               std::string* message)
{
    if (!path || !texture)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> file;
    GfxSurfaceDesc desc{};
    if (fileFormat == D3DXIFF_DDS) {
        DdsImage image;
        for (uint32_t l = 0; l < texture->GetLevelCount(); l++) {
            std::vector<uint8_t> packed;
            if (!ReadLevel(texture, l, &packed, &desc)) {
                SetMessage(message, "could not read a texture level");
                return D3DERR_INVALIDCALL;
            }
            // desc is overwritten for each level, so the header's size and format have to be taken
            // at level 0.
            if (l == 0) {
                image.format = desc.Format;
                image.width = int(desc.Width);
                image.height = int(desc.Height);
            }
            image.levels.push_back(std::move(packed));
        }
        std::string why;
        if (!WriteDds(image, &file, &why)) {
            SetMessage(message, why);
            return D3DERR_INVALIDCALL;
        }
    } else if (fileFormat == D3DXIFF_BMP) {
        std::vector<uint8_t> packed;
        if (!ReadLevel(texture, 0, &packed, &desc)) {
            SetMessage(message, "could not read the texture");
            return D3DERR_INVALIDCALL;
        }
        std::vector<uint8_t> rgba(size_t(desc.Width) * desc.Height * 4);
        if (!ConvertToRgba(desc.Format, packed.data(), FormatPitch(desc.Format, int(desc.Width)),
                           int(desc.Width), int(desc.Height), rgba.data()) ||
            !EncodeBmp(rgba.data(), int(desc.Width), int(desc.Height), &file)) {
            SetMessage(message, "could not encode the bitmap");
            return D3DERR_INVALIDCALL;
        }
    } else {
        SetMessage(message, "file format not supported");
        return D3DERR_INVALIDCALL;
    }
    return WriteWholeFile(path, file.data(), file.size(), message) ? D3D_OK : E_FAIL_CODE;
}

int32_t D3DXSaveSurfaceToFileA(const char* path, uint32_t fileFormat, GfxSurface* surface,
                               const GfxRect* rect, std::string* message)
{
    if (!path || !surface)
        return D3DERR_INVALIDCALL;
    GfxSurfaceDesc desc{};
    if (surface->GetDesc(&desc) != D3D_OK)
        return D3DERR_INVALIDCALL;
    GfxRect r = rect ? *rect : GfxRect{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    // The rectangle is ignored for block formats, whose pixels cannot be cut out at arbitrary
    // edges; the whole surface is saved.
    if (IsBlockFormat(desc.Format))
        r = GfxRect{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    int w = r.right - r.left, h = r.bottom - r.top;
    // Refuses an empty or reversed rectangle before w and h go into buffer sizes.
    if (w <= 0 || h <= 0)
        return D3DERR_INVALIDCALL;
    GfxLockedRect lr{};
    // Locking with the rectangle makes pBits point at its top left corner, so the copy below
    // starts at row 0 without adding an offset.
    int32_t hr = surface->LockRect(&lr, &r, D3DLOCK_READONLY);
    if (hr != D3D_OK) {
        SetMessage(message, "could not lock the surface");
        return hr;
    }
    size_t pitch = FormatPitch(desc.Format, w);
    int rows = FormatRows(desc.Format, h);
    std::vector<uint8_t> packed(pitch * size_t(rows));
    for (int y = 0; y < rows; y++)
        std::memcpy(packed.data() + size_t(y) * pitch,
                    static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), pitch);
    // The pixels are copied out by now, so the surface is not kept locked during encoding and
    // writing.
    surface->UnlockRect();
    std::vector<uint8_t> file;
    if (fileFormat == D3DXIFF_BMP) {
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        if (!ConvertToRgba(desc.Format, packed.data(), pitch, w, h, rgba.data()) ||
            !EncodeBmp(rgba.data(), w, h, &file)) {
            SetMessage(message, "could not encode the bitmap");
            return D3DERR_INVALIDCALL;
        }
    } else if (fileFormat == D3DXIFF_DDS) {
        DdsImage image;
        image.format = desc.Format;
        image.width = w;
        image.height = h;
        image.levels.push_back(std::move(packed));
        std::string why;
        if (!WriteDds(image, &file, &why)) {
            SetMessage(message, why);
            return D3DERR_INVALIDCALL;
        }
    } else {
        SetMessage(message, "file format not supported");
        return D3DERR_INVALIDCALL;
    }
    return WriteWholeFile(path, file.data(), file.size(), message) ? D3D_OK : E_FAIL_CODE;
}

int32_t D3DXAssembleShader(const char* text, size_t length, VsProgram* program, std::string* errors)
{
    return AssembleVertexShader(text, length, program, errors) ? D3D_OK : D3DXERR_INVALIDDATA;
}

// ---- matrices ----

GfxMatrix* D3DXMatrixIdentity(GfxMatrix* out)
{
    *out = GfxMatrix{};
    for (int i = 0; i < 4; i++)
        out->m[i][i] = 1.0f;
    // Like the other matrix functions, returns out so that a call can serve as an argument of
    // another.
    return out;
}

// The sum is built in a local matrix, so out may be the same object as a or b. The projections
// below keep their offsets in row 3, the layout for row vectors: in the product a acts first, then
// b.
GfxMatrix* D3DXMatrixMultiply(GfxMatrix* out, const GfxMatrix* a, const GfxMatrix* b)
{
    GfxMatrix r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += a->m[i][k] * b->m[k][j];
            r.m[i][j] = s;
        }
    *out = r;
    return out;
}

GfxMatrix* D3DXMatrixTranspose(GfxMatrix* out, const GfxMatrix* m)
{
    // The local copy is needed when out and m are the same matrix; writing in place would
    // overwrite elements not yet read.
    GfxMatrix r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// fovY is in radians. The 1 in m[2][3] copies the view depth into w, and the division by w then
// gives depth 0 at zn and 1 at zf. With zn 1 and zf 101, m[2][2] is 1.01 and m[3][2] is -1.01, so
// z = 101 yields 101 / 101 = 1. zn and zf must differ, and aspect must not be 0.
GfxMatrix* D3DXMatrixPerspectiveFovLH(GfxMatrix* out, float fovY, float aspect, float zn, float zf)
{
    float yScale = 1.0f / std::tan(fovY * 0.5f);
    float xScale = yScale / aspect;
    *out = GfxMatrix{};
    out->m[0][0] = xScale;
    out->m[1][1] = yScale;
    out->m[2][2] = zf / (zf - zn);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zn * zf / (zf - zn);
    return out;
}

// Maps x from -w/2..w/2 and y from -h/2..h/2 to -1..1, and depth linearly from zn..zf to 0..1.
// With zn 1 and zf 101, z = 51 gives 0.51 - 0.01 = 0.5. w and h must not be 0, and zn and zf must
// differ.
GfxMatrix* D3DXMatrixOrthoLH(GfxMatrix* out, float w, float h, float zn, float zf)
{
    *out = GfxMatrix{};
    out->m[0][0] = 2.0f / w;
    out->m[1][1] = 2.0f / h;
    out->m[2][2] = 1.0f / (zf - zn);
    out->m[3][2] = -zn / (zf - zn);
    out->m[3][3] = 1.0f;
    return out;
}

// Returns null when the determinant is zero or not finite. out is then unchanged, but *determinant
// has been written. Since src is copied first, out may be the same matrix.
GfxMatrix* D3DXMatrixInverse(GfxMatrix* out, float* determinant, const GfxMatrix* src)
{
    // Cofactor expansion in double, then the adjugate over the determinant.
    double a[16], inv[16];
    // Both arrays run row by row: index 6 is row 1, column 2.
    for (int i = 0; i < 16; i++)
        a[i] = src->m[i / 4][i % 4];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row of a; the matching cofactors stand in the first column of inv
    // (0, 4, 8, 12), because inv is already transposed.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (determinant)
        *determinant = float(det);
    if (det == 0.0 || !std::isfinite(det))
        return nullptr;
    for (int i = 0; i < 16; i++)
        out->m[i / 4][i % 4] = float(inv[i] / det);
    return out;
}

// ---- files ----

bool ReadWholeFile(const char* path, size_t limit, std::string* data, std::string* message)
{
    FILE* f = path ? OpenFile(path, "rb") : nullptr;
    if (!f) {
        SetMessage(message, std::string("could not open ") + (path ? path : "(null)"));
        return false;
    }
    data->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before appending, so data does not grow beyond the limit; a file of exactly limit
        // bytes is accepted. After this failure data still holds the part read so far.
        if (data->size() + n > limit) {
            std::fclose(f);
            SetMessage(message, std::string("file too large: ") + path);
            return false;
        }
        data->append(buf, n);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the file is closed.
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok)
        SetMessage(message, std::string("could not read ") + path);
    return ok;
}

// Writes to a temporary file beside the target and renames it at the end, so a failed write does
// not leave a half-written file under the real name. Both names come from the resolved path, which
// keeps them in one directory, as rename does not work across file systems.
bool WriteWholeFile(const char* path, const void* data, size_t size, std::string* message)
{
    std::string real = ResolvePath(path);
    std::string tmp = real + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        SetMessage(message, std::string("could not create ") + tmp);
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // Closing flushes the buffered rest, so a full disk may show up here first. fclose stands on
    // the left of the && so that it runs even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(tmp.c_str(), real.c_str()) == 0;
    // Clears away the temporary file; a file that was already at the target keeps its old
    // contents.
    if (!ok) {
        std::remove(tmp.c_str());
        SetMessage(message, std::string("could not write ") + path);
    }
    return ok;
}
