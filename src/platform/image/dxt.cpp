#include "platform/image/dxt.h"

#include <squish.h>

namespace {

int SquishFlags(bool dxt3, bool encode)
{
    int flags = dxt3 ? squish::kDxt3 : squish::kDxt1;
    // Cluster fit is libsquish's default quality; the iterative variant is several times slower
    // for a gain too small to see on skins.
    if (encode)
        flags |= squish::kColourClusterFit;
    return flags;
}

}  // namespace

size_t DxtBytes(bool dxt3, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    return blocks * (dxt3 ? 16 : 8);
}

void EncodeDxt(bool dxt3, const uint8_t* rgba, int width, int height, uint8_t* blocks)
{
    if (width <= 0 || height <= 0)
        return;
    const int flags = SquishFlags(dxt3, true);
    // The library's image call spreads the blocks over OpenMP threads; for the small levels of
    // a mip chain starting and joining them costs far more than the blocks (milliseconds per
    // call on a busy machine). Block by block gives the same bytes.
    if (width * height > 64 * 64) {
        squish::CompressImage(rgba, width, height, blocks, flags);
        return;
    }
    const size_t blockBytes = dxt3 ? 16 : 8;
    uint8_t* out = blocks;
    for (int by = 0; by < height; by += 4)
        for (int bx = 0; bx < width; bx += 4, out += blockBytes) {
            uint8_t texels[16 * 4] = {};
            int mask = 0;
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) {
                    int px = bx + x, py = by + y;
                    if (px >= width || py >= height)
                        continue;
                    const uint8_t* src = rgba + (size_t(py) * size_t(width) + size_t(px)) * 4;
                    for (int c = 0; c < 4; c++)
                        texels[(y * 4 + x) * 4 + c] = src[c];
                    mask |= 1 << (y * 4 + x);
                }
            squish::CompressMasked(texels, mask, out, flags);
        }
}

void DecodeDxt(bool dxt3, const uint8_t* blocks, int width, int height, uint8_t* rgba)
{
    if (width <= 0 || height <= 0)
        return;
    squish::DecompressImage(rgba, width, height, blocks, SquishFlags(dxt3, false));
}
