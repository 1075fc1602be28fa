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
    squish::CompressImage(rgba, width, height, blocks, SquishFlags(dxt3, true));
}

void DecodeDxt(bool dxt3, const uint8_t* blocks, int width, int height, uint8_t* rgba)
{
    if (width <= 0 || height <= 0)
        return;
    squish::DecompressImage(rgba, width, height, blocks, SquishFlags(dxt3, false));
}
