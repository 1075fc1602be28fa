/*
 * Shrinks RGBA pixel buffers by averaging blocks and resamples them to a chosen size. The resize
 * copies its input, runs the halving step on the copy while the target allows, swapping between
 * two buffers, and covers the remaining distance by bilinear interpolation. Sides must be at least
 * 1, and rows are tightly packed, four bytes per pixel.
 */
#include "platform/image/mips.h"

#include <cmath>
#include <cstring>

void HalveRgba(const uint8_t* src, int width, int height, std::vector<uint8_t>* dst)
{
    // Integer division drops the last column or row of an odd side: 5 pixels give 2, made from
    // columns 0 to 3.
    int w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    dst->resize(size_t(w) * size_t(h) * 4);
    int sx = width > 1 ? 2 : 1, sy = height > 1 ? 2 : 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 4; c++) {
                uint32_t sum = 0;
                for (int dy = 0; dy < sy; dy++)
                    for (int dx = 0; dx < sx; dx++)
                        sum += src[(size_t(y * sy + dy) * size_t(width) + size_t(x * sx + dx)) * 4 +
                                   size_t(c)];
                // n is 4, 2 or 1; adding half of it rounds to nearest, so a sum of 10 over 4 gives
                // 12 / 4 = 3.
                uint32_t n = uint32_t(sx * sy);
                (*dst)[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] =
                    uint8_t((sum + n / 2) / n);
            }
}

int NextPowerOfTwo(int n)
{
    int p = 1;
    // The bound stops the doubling before it would overflow a signed int; 5 gives 8.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

void ResizeRgba(const uint8_t* src, int width, int height, int newWidth, int newHeight,
                std::vector<uint8_t>* dst)
{
    std::vector<uint8_t> cur(src, src + size_t(width) * size_t(height) * 4), next;
    int w = width, h = height;
    // 100 x 60 towards 30 x 20 halves once, to 50 x 30, as 25 would undershoot 30.
    while (w / 2 >= newWidth && h / 2 >= newHeight && (w > 1 || h > 1)) {
        HalveRgba(cur.data(), w, h, &next);
        cur.swap(next);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    if (w == newWidth && h == newHeight) {
        dst->swap(cur);
        return;
    }
    dst->resize(size_t(newWidth) * size_t(newHeight) * 4);
    // Bilinear sampling at each target pixel centre; after the halving above the footprint
    // of a target pixel is less than two source pixels, so this is close to a box filter.
    double fx = double(w) / newWidth, fy = double(h) / newHeight;
    for (int y = 0; y < newHeight; y++) {
        // Doubling a side puts the first sample at 0.5 * 0.5 - 0.5 = -0.25, so y0 is -1 and both
        // rows clamp to row 0.
        double syf = (y + 0.5) * fy - 0.5;
        int y0 = int(std::floor(syf));
        double ty = syf - y0;
        int ya = y0 < 0 ? 0 : y0, yb = y0 + 1 >= h ? h - 1 : y0 + 1;
        if (ya >= h)
            ya = h - 1;
        for (int x = 0; x < newWidth; x++) {
            double sxf = (x + 0.5) * fx - 0.5;
            int x0 = int(std::floor(sxf));
            double tx = sxf - x0;
            int xa = x0 < 0 ? 0 : x0, xb = x0 + 1 >= w ? w - 1 : x0 + 1;
            if (xa >= w)
                xa = w - 1;
            for (int c = 0; c < 4; c++) {
                auto at = [&](int xx, int yy) {
                    return double(cur[(size_t(yy) * size_t(w) + size_t(xx)) * 4 + size_t(c)]);
                };
                double v = (at(xa, ya) * (1 - tx) + at(xb, ya) * tx) * (1 - ty) +
                           (at(xa, yb) * (1 - tx) + at(xb, yb) * tx) * ty;
                (*dst)[(size_t(y) * size_t(newWidth) + size_t(x)) * 4 + size_t(c)] =
                    uint8_t(v + 0.5 > 255.0 ? 255 : v + 0.5);
            }
        }
    }
}
