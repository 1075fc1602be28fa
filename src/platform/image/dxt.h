// DXT1 and DXT3 block compression (4x4 pixel blocks of 8 and 16 bytes) over libsquish.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of a width x height image in DXT1 (dxt3 false) or DXT3 (dxt3 true).
size_t DxtBytes(bool dxt3, int width, int height);
// Encodes tightly packed RGBA (R first) into blocks, row of blocks after row of blocks.
// DXT1 keeps one bit of alpha: texels with alpha below 128 become transparent black.
void EncodeDxt(bool dxt3, const uint8_t* rgba, int width, int height, uint8_t* blocks);
// Decodes blocks into tightly packed RGBA; `blocks` must hold DxtBytes(dxt3, width, height).
void DecodeDxt(bool dxt3, const uint8_t* blocks, int width, int height, uint8_t* rgba);
