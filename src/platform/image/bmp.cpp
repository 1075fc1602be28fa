/*
 * Builds a complete BMP file in memory from RGBA pixels. The output vector is sized once and
 * zeroed, the headers are filled in at fixed offsets, and the rows are then copied last to first
 * with red and blue exchanged. Numbers are written byte by byte, low byte first, so the result
 * depends on neither the host's byte order nor alignment.
 */
#include "platform/image/bmp.h"

#include <cstddef>

namespace {

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

bool EncodeBmp(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* out)
{
    // At the largest size the file is 3221225526 bytes, which still fits its 32-bit size field.
    if (!rgba || width <= 0 || height <= 0 || width > 32768 || height > 32768)
        return false;
    constexpr uint32_t FILE_HEADER = 14, INFO_HEADER = 40;
    // Width 5 gives 15 bytes, plus 3 is 18, masked down to 16; the padding keeps the zeros from
    // assign.
    size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    size_t imageBytes = rowBytes * size_t(height);
    std::vector<uint8_t>& v = *out;
    v.assign(FILE_HEADER + INFO_HEADER + imageBytes, 0);
    uint8_t* p = v.data();
    p[0] = 'B';
    p[1] = 'M';
    Put32(p + 2, uint32_t(v.size()));
    Put32(p + 10, FILE_HEADER + INFO_HEADER);  // offset of the pixels
    uint8_t* info = p + FILE_HEADER;
    Put32(info, INFO_HEADER);
    Put32(info + 4, uint32_t(width));
    Put32(info + 8, uint32_t(height));  // positive: rows stored bottom-up
    Put16(info + 12, 1);                // planes
    Put16(info + 14, 24);               // bits per pixel
    Put32(info + 16, 0);                // no compression
    Put32(info + 20, uint32_t(imageBytes));
    Put32(info + 24, 2835);  // 72 dots per inch, in dots per metre
    Put32(info + 28, 2835);
    uint8_t* pixels = p + FILE_HEADER + INFO_HEADER;
    for (int y = 0; y < height; y++) {
        const uint8_t* s = rgba + size_t(height - 1 - y) * size_t(width) * 4;
        uint8_t* d = pixels + size_t(y) * rowBytes;
        for (int x = 0; x < width; x++, s += 4, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
    return true;
}
