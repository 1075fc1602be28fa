// DDS files: our own reader and writer of the DirectDraw Surface container for 2D textures
// in DXT1, DXT3 and the uncompressed formats of the graphics layer, with mip levels.
//
// The reader is safe for downloaded files: the header fields are checked (sizes, counts,
// flags), and every level's size is checked against the bytes present before it is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int DDS_MAX_SIDE = 16384;
constexpr size_t DDS_HEADER_BYTES = 128;  // "DDS " and the 124-byte header

struct DdsImage {
    uint32_t format = 0;  // D3DFMT_ code (platform/gfx/format.h)
    int width = 0, height = 0;
    // Level i holds FormatLevelBytes(format, max(1, width >> i), max(1, height >> i)) bytes,
    // rows (or block rows) tightly packed.
    std::vector<std::vector<uint8_t>> levels;
};

// Reads a whole file held in memory. Formats other than those of the layer are refused, as are
// cube maps and volumes. A file declaring more levels than it holds is refused. Files written
// with red and blue swapped (A8B8G8R8, X8B8G8R8) are read as A8R8G8B8 and X8R8G8B8.
bool ReadDds(const uint8_t* data, size_t size, DdsImage* out, std::string* message);

// Reads only the header: format, size and level count.
bool ReadDdsHeader(const uint8_t* data, size_t size, uint32_t* format, int* width, int* height,
                   int* levels, std::string* message);

// Builds the file for an image; false when the format cannot be written or a level has the
// wrong size.
bool WriteDds(const DdsImage& image, std::vector<uint8_t>* out, std::string* message);
