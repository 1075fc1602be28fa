/*
 * Stateless helpers turn the arguments of device calls into checked ranges, byte offsets and level
 * descriptions. The checks return false on bad input and pass results out through pointers, which
 * mean nothing after a false. BufferStore::Lock, the draw checks and ForEachCopyRect in the shared
 * device code rely on them before memory is touched.
 */
#include "platform/gfx/device_common.h"

GfxMatrix IdentityMatrix()
{
    GfxMatrix m{};
    for (int i = 0; i < 4; i++)
        m.m[i][i] = 1.0f;
    return m;
}

bool LockRange(uint32_t length, uint32_t offset, uint32_t* size)
{
    // With length 100, offset 40 gives 60; offset 100 or more gives 0, which the return below
    // refuses.
    if (*size == 0)
        *size = offset <= length ? length - offset : 0;
    // The 64-bit sum keeps a large offset plus size from wrapping round to a small, passing value.
    return uint64_t(offset) + *size <= length && *size != 0;
}

bool LockArea(const GfxRect* rect, uint32_t width, uint32_t height, uint32_t format, GfxRect* out)
{
    GfxRect r{0, 0, int32_t(width), int32_t(height)};
    if (rect) {
        r = *rect;
        if (r.left < 0 || r.top < 0 || r.right > int32_t(width) || r.bottom > int32_t(height) ||
            r.left >= r.right || r.top >= r.bottom)
            return false;
        // The OR has a low bit set if either corner is off the 4-pixel grid: left 4, top 6 gives 6
        // & 3 = 2, refused. Right and bottom may end inside a block.
        if (IsBlockFormat(format) && ((r.left | r.top) & 3))
            return false;
    }
    *out = r;
    return true;
}

size_t LevelOffset(uint32_t format, size_t pitch, int32_t x, int32_t y)
{
    // Here pitch spans a row of blocks, so DXT1 pixel (8, 4) lies at pitch + 16.
    if (IsBlockFormat(format))
        return size_t(y / 4) * pitch + size_t(x / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    return size_t(y) * pitch + size_t(x) * size_t(FormatBytesPerPixel(format));
}

uint32_t TextureLevels(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage)
{
    uint32_t full = uint32_t(FullMipCount(int(width), int(height)));
    if (levels == 0 || levels > full)
        levels = full;
    if (usage & D3DUSAGE_RENDERTARGET)
        levels = 1;
    return levels;
}

GfxSurfaceDesc LevelDesc(uint32_t format, uint32_t usage, uint32_t pool, uint32_t width,
                         uint32_t height)
{
    return GfxSurfaceDesc{format,
                          D3DRTYPE_SURFACE,
                          usage,
                          pool,
                          uint32_t(FormatLevelBytes(format, int(width), int(height))),
                          width,
                          height};
}

bool PrimitiveVertices(uint32_t type, uint32_t count, uint64_t* vertices)
{
    // Counts widen before multiplying, so huge draws cannot wrap past the callers' buffer checks.
    switch (type) {
    case D3DPT_TRIANGLELIST: *vertices = uint64_t(count) * 3; return true;
    case D3DPT_LINELIST: *vertices = uint64_t(count) * 2; return true;
    case D3DPT_POINTLIST: *vertices = count; return true;
    default: return false;
    }
}

bool CopyRectAt(const GfxRect* rects, const GfxPoint* points, uint32_t i, uint32_t srcWidth,
                uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight, GfxRect* r, GfxPoint* p)
{
    *r = rects ? rects[i] : GfxRect{0, 0, int32_t(srcWidth), int32_t(srcHeight)};
    *p = points ? points[i] : GfxPoint{r->left, r->top};
    int32_t w = r->right - r->left, h = r->bottom - r->top;
    // The copy never scales, so the source's w and h also bound the destination.
    return !(r->left < 0 || r->top < 0 || w <= 0 || h <= 0 || r->right > int32_t(srcWidth) ||
             r->bottom > int32_t(srcHeight) || p->x < 0 || p->y < 0 ||
             p->x + w > int32_t(dstWidth) || p->y + h > int32_t(dstHeight));
}
