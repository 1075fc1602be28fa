// JPEG encoding (libjpeg-turbo): skins and pictures of the default data folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height RGB pixels (3 bytes each, rows top first) at the quality (1..100).
bool EncodeJpeg(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>* out,
                std::string* error);
// Encodes and writes the file through a temporary file.
bool WriteJpegFile(const char* path, const uint8_t* rgb, int width, int height, int quality,
                   std::string* error);
