// BMP writing: 24-bit uncompressed Windows bitmaps (screenshots).
#pragma once

#include <cstdint>
#include <vector>

// Encodes RGBA pixels (row 0 the top row, alpha dropped) as a 24-bit bottom-up bitmap with
// rows padded to 4 bytes. False for sizes outside 1..32768.
bool EncodeBmp(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* out);
