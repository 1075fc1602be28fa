/*
 * Converts between DDS files held in memory and images made of separate mip levels. Both read
 * functions go through one header parser, which turns the flags, bit masks and sizes into a format
 * code and a level count; the full reader then cuts the bytes after the header into levels. The
 * writer checks every level's size before it lays out the header, then appends the levels largest
 * first. One mask table serves both directions, so an uncompressed layout must be listed there to
 * be read or written.
 */
#include "platform/image/dds.h"

#include <cstdio>

#include "platform/gfx/format.h"

namespace {

// Header flags and caps.
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000,
                   DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_VOLUME = 0x200000;

// Little-endian reads at fixed offsets of the 128-byte header block (bounds checked by the
// caller once: the block is complete).
uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift; a plain byte would promote to signed int, where
    // shifting 0x80 or more by 24 reaches the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
    v[at + 2] = uint8_t(x >> 16);
    v[at + 3] = uint8_t(x >> 24);
}

struct PixelFormat {
    uint32_t format;
    uint32_t flags, bits, r, g, b, a;
};

// Uncompressed layouts by their masks; swapped means red and blue are exchanged on read.
struct MaskFormat {
    uint32_t format;
    uint32_t bits, r, g, b, a;
    bool swapped;
};
// A zero alpha mask tells the X layouts from the A ones. The swapped rows repeat a format code
// already listed, because their pixels are turned into that format on reading.
constexpr MaskFormat MASKS[] = {
    {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
    {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0, false},
    {D3DFMT_A8R8G8B8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, true},
    {D3DFMT_X8R8G8B8, 32, 0xFF, 0xFF00, 0xFF0000, 0, true},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0, false},
    {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, false},
    {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0, false},
    {D3DFMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000, false},
};

// Returns false in every case, so a caller can report and leave in one statement; message may be
// null.
bool Fail(std::string* message, const char* text)
{
    if (message)
        *message = text;
    return false;
}

struct Header {
    uint32_t format;
    bool swapped;
    int width, height, levels;
};

// Fills h step by step, so its contents count only when the result is true.
bool ParseHeader(const uint8_t* data, size_t size, Header* h, std::string* message)
{
    if (!data || size < DDS_HEADER_BYTES)
        return Fail(message, "DDS: file shorter than its header");
    if (data[0] != 'D' || data[1] != 'D' || data[2] != 'S' || data[3] != ' ')
        return Fail(message, "DDS: bad magic");
    // Offsets from here skip the 4 magic bytes, so they are 4 lower than the writer's: the height
    // is at 8 here and at 12 in WriteDds.
    const uint8_t* hd = data + 4;
    if (U32(hd) != 124 || U32(hd + 72) != 32)
        return Fail(message, "DDS: bad header size");
    uint32_t flags = U32(hd + 4);
    uint32_t height = U32(hd + 8), width = U32(hd + 12);
    uint32_t mips = U32(hd + 24);
    uint32_t pfFlags = U32(hd + 76), fourcc = U32(hd + 80), bits = U32(hd + 84);
    uint32_t rm = U32(hd + 88), gm = U32(hd + 92), bm = U32(hd + 96), am = U32(hd + 100);
    uint32_t caps2 = U32(hd + 108);
    if ((caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) || (flags & DDSD_DEPTH))
        return Fail(message, "DDS: cube maps and volumes are not supported");
    // Compared while still unsigned, so a value such as 0xFFFFFFFF is refused here and cannot turn
    // negative in the casts to int below.
    if (width == 0 || height == 0 || width > DDS_MAX_SIDE || height > DDS_MAX_SIDE)
        return Fail(message, "DDS: picture size out of range");
    h->swapped = false;
    if (pfFlags & DDPF_FOURCC) {
        if (fourcc != D3DFMT_DXT1 && fourcc != D3DFMT_DXT3)
            return Fail(message, "DDS: compression not supported");
        h->format = fourcc;
    } else if ((pfFlags & DDPF_LUMINANCE) && bits == 8 && !(pfFlags & DDPF_ALPHAPIXELS)) {
        h->format = D3DFMT_L8;
    } else if (pfFlags & DDPF_RGB) {
        // The alpha mask counts only when its flag is set: 32-bit pixels with mask 0xFF000000 but
        // no flag match the X8R8G8B8 row.
        uint32_t alpha = (pfFlags & DDPF_ALPHAPIXELS) ? am : 0;
        h->format = 0;
        for (const MaskFormat& m : MASKS)
            if (m.bits == bits && m.r == rm && m.g == gm && m.b == bm && m.a == alpha) {
                h->format = m.format;
                h->swapped = m.swapped;
                break;
            }
        if (h->format == 0)
            return Fail(message, "DDS: pixel layout not supported");
    } else {
        return Fail(message, "DDS: pixel format not supported");
    }
    int full = FullMipCount(int(width), int(height));
    // A missing flag or a count of 0 means the top level alone. The cap comes before the cast,
    // since a count of 0xFFFFFFFF would otherwise become -1 and pass the comparison with full.
    int levels = (flags & DDSD_MIPMAPCOUNT) && mips > 0 ? int(mips > 32 ? 32 : mips) : 1;
    if (levels > full)
        return Fail(message, "DDS: more mip levels than the size allows");
    h->width = int(width);
    h->height = int(height);
    h->levels = levels;
    return true;
}

}  // namespace

// Needs only the first 128 bytes and does not check that the levels are present. The outputs are
// written only on success.
bool ReadDdsHeader(const uint8_t* data, size_t size, uint32_t* format, int* width, int* height,
                   int* levels, std::string* message)
{
    Header h{};
    if (!ParseHeader(data, size, &h, message))
        return false;
    *format = h.format;
    *width = h.width;
    *height = h.height;
    *levels = h.levels;
    return true;
}

bool ReadDds(const uint8_t* data, size_t size, DdsImage* out, std::string* message)
{
    Header h{};
    if (!ParseHeader(data, size, &h, message))
        return false;
    size_t at = DDS_HEADER_BYTES;
    // Levels are gathered locally and swapped in at the end, so a failed read leaves out as it
    // was.
    std::vector<std::vector<uint8_t>> levels(size_t(h.levels));
    for (int l = 0; l < h.levels; l++) {
        size_t bytes = FormatLevelBytes(h.format, MipSize(h.width, l), MipSize(h.height, l));
        // The subtraction cannot wrap: the parser ensured size is at least 128, and at grows only
        // by amounts that fitted. Bytes after the last level are ignored.
        if (bytes > size - at)
            return Fail(message, "DDS: file shorter than its mip levels");
        levels[size_t(l)].assign(data + at, data + at + bytes);
        at += bytes;
        // Only 32-bit layouts are marked swapped, hence the step of 4: bytes R, G, B, A become B,
        // G, R, A.
        if (h.swapped) {
            std::vector<uint8_t>& v = levels[size_t(l)];
            for (size_t i = 0; i + 3 < v.size(); i += 4)
                std::swap(v[i], v[i + 2]);
        }
    }
    out->format = h.format;
    out->width = h.width;
    out->height = h.height;
    out->levels.swap(levels);
    return true;
}

bool WriteDds(const DdsImage& image, std::vector<uint8_t>* out, std::string* message)
{
    uint32_t f = image.format;
    if (!IsColourFormat(f) || f == D3DFMT_R8G8B8)
        return Fail(message, "DDS: format cannot be written");
    if (image.width <= 0 || image.height <= 0 || image.width > DDS_MAX_SIDE ||
        image.height > DDS_MAX_SIDE || image.levels.empty() ||
        int(image.levels.size()) > FullMipCount(image.width, image.height))
        return Fail(message, "DDS: bad size or level count");
    // The total is the header plus the levels: an 8x8 DXT1 image with two levels takes 128 + 32 +
    // 8 = 168 bytes. The copy at the end relies on this sum.
    size_t total = DDS_HEADER_BYTES;
    for (size_t l = 0; l < image.levels.size(); l++) {
        size_t bytes =
            FormatLevelBytes(f, MipSize(image.width, int(l)), MipSize(image.height, int(l)));
        if (image.levels[l].size() != bytes)
            return Fail(message, "DDS: level of the wrong size");
        total += bytes;
    }
    std::vector<uint8_t>& v = *out;
    v.assign(total, 0);
    v[0] = 'D';
    v[1] = 'D';
    v[2] = 'S';
    v[3] = ' ';
    bool block = IsBlockFormat(f);
    bool mipped = image.levels.size() > 1;
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                     (block ? DDSD_LINEARSIZE : DDSD_PITCH) | (mipped ? DDSD_MIPMAPCOUNT : 0);
    Put32(v, 4, 124);
    Put32(v, 8, flags);
    Put32(v, 12, uint32_t(image.height));
    Put32(v, 16, uint32_t(image.width));
    // This field has two meanings, and the flag chosen above must agree: the byte size of the
    // whole top level for block formats, the bytes of one row otherwise.
    Put32(v, 20, block ? uint32_t(image.levels[0].size()) : uint32_t(FormatPitch(f, image.width)));
    Put32(v, 28, uint32_t(image.levels.size()));
    Put32(v, 76, 32);
    if (block) {
        Put32(v, 80, DDPF_FOURCC);
        // For block formats the format code is itself the FourCC, which is why the parser can
        // compare and store it directly.
        Put32(v, 84, f);
    } else if (f == D3DFMT_L8) {
        Put32(v, 80, DDPF_LUMINANCE);
        Put32(v, 88, 8);
        Put32(v, 92, 0xFF);
    } else {
        const MaskFormat* m = nullptr;
        // Swapped rows share their format code with a plain row but describe the other byte order,
        // so they must not be picked for pixels written unchanged.
        for (const MaskFormat& k : MASKS)
            if (k.format == f && !k.swapped) {
                m = &k;
                break;
            }
        if (!m)
            return Fail(message, "DDS: format cannot be written");
        // The alpha flag follows the mask, because the parser ignores an alpha mask without it and
        // would read the file back as an X layout.
        Put32(v, 80, DDPF_RGB | (m->a ? DDPF_ALPHAPIXELS : 0));
        Put32(v, 88, m->bits);
        Put32(v, 92, m->r);
        Put32(v, 96, m->g);
        Put32(v, 100, m->b);
        Put32(v, 104, m->a);
    }
    Put32(v, 108, DDSCAPS_TEXTURE | (mipped ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0));
    size_t at = DDS_HEADER_BYTES;
    for (const std::vector<uint8_t>& level : image.levels) {
        std::copy(level.begin(), level.end(), v.begin() + long(at));
        at += level.size();
    }
    return true;
}
