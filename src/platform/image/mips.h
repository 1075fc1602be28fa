// Mip building and resizing of RGBA images (box filter).
#pragma once

#include <cstdint>
#include <vector>

// The next mip level of a w x h RGBA image: each output pixel is the rounded average of a
// 2 x 2 block (of two pixels along a side of 1). Output (max(1, w/2)) x (max(1, h/2)).
void HalveRgba(const uint8_t* src, int width, int height, std::vector<uint8_t>* dst);

// Resamples to new x new size: repeated halving while both sides can halve towards the target,
// then a box average over each target pixel's footprint (bilinear when enlarging).
void ResizeRgba(const uint8_t* src, int width, int height, int newWidth, int newHeight,
                std::vector<uint8_t>* dst);

// Smallest power of two at least n (1 for n <= 1).
int NextPowerOfTwo(int n);
