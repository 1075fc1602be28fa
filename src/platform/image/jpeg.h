// JPEG decoding over libjpeg-turbo, safe for downloaded data: the header's size is checked
// against limits before any pixel memory is taken, corrupt data ends in an error, not in a
// jump out of the program, and progressive files with absurd scan counts are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest side accepted, in pixels (the largest texture side the layer creates).
constexpr int JPEG_MAX_SIDE = 16384;

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4 bytes, R first, row 0 the top row
};

// Decodes a whole JPEG file held in memory into RGBA (alpha 255). With grey set the picture
// is decoded as luminance and written to red, green and blue alike. False with a message
// for bad or unsupported data.
bool DecodeJpeg(const uint8_t* data, size_t size, bool grey, RgbaImage* out, std::string* message);

// Reads only the header: the size in pixels.
bool JpegSize(const uint8_t* data, size_t size, int* width, int* height);

// Encodes RGBA (alpha ignored) as a baseline JPEG of the given quality (1..100). Used by the
// tools and the tests that need JPEG fixtures.
bool EncodeJpeg(const uint8_t* rgba, int width, int height, int quality, std::vector<uint8_t>* out);
