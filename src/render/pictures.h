// Picture files into textures: the program's own square ".raw" pictures with their alpha
// companion files and mip levels built here, JPEG, grey ".jbw" and DDS pictures through the
// texture loader of the platform layer, and the DDS cache folder that holds raw pictures
// converted once to block-compressed form.
//
// Every size is checked before memory is taken: a raw picture must be d x d x 3 bytes (d x d
// for a companion alone) for a power of two d up to 4096, JPEG and DDS headers must name a
// side of at most PICTURE_MAX_SIDE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextureRecord;

constexpr int RAW_MAX_SIDE = 4096;
constexpr int PICTURE_MAX_SIDE = 4096;

// Alpha kinds of raw pictures, from the companion file's suffix.
enum {
    ALPHA_NONE = 0,
    ALPHA_ONOFF = 1,  // "ATEST.raw" (drawn with alpha test) and "ALP15.raw"
    ALPHA_FOUR = 4,   // "ALPHA.raw", 4-bit alpha
    ALPHA_FULL = 8,   // "ALP24.raw", 8-bit alpha, one mip level
    ALPHA_ONLY = 32,  // "AONLY.raw", white with alpha
};

// Set by the callers before a load and kept until changed.
struct PictureLoadSettings {
    int mipLevels = 0;             // JPEG, .jbw and raw loads; 0 = the full chain
    int compressedLoad = 0;        // raw through the DDS cache, JPEG as DXT1, skins from DDS
    int trueColour = 0;            // raw pictures become X8R8G8B8
    int worldCompressed = 0;       // the track's pictures load with compressedLoad (DDS option)
    int compressionSupported = 1;  // the device makes DXT1 and DXT3 textures
    int halfTextureSize = 0;       // raw pictures above 16 are halved once
    int maxTextureSize = 4096;     // larger raw pictures are halved until they fit
    int maxPictureSize = 0;        // 0 or a limit on the raw side ("Too big")
    // An RGBA image of side memoryPictureSide supplied instead of a raw file.
    const uint8_t* memoryPicture = nullptr;
    int memoryPictureSide = 0;
    // A whole picture file in memory (a downloaded skin), saved as DDS to the load's path.
    const uint8_t* memoryFile = nullptr;
    size_t memoryFileSize = 0;
};
extern PictureLoadSettings PictureLoad;

// 0 none, 1 "Invalid" (size rules), 2 "Too big".
enum { PICERR_NONE = 0, PICERR_INVALID = 1, PICERR_TOO_BIG = 2 };
extern int TextureLoadError;
// "Invalid", "Too big" or "Can't open" for TextureLoadError and the last result.
const char* TextureLoadErrorText(int result);
// Why the last load failed, with the file's path; empty after a success.
const std::string& TextureLoadMessage();

uint32_t PlainTextureFormat(int kind);
uint32_t CompressedTextureFormat(int kind);

// 0; -1 empty path, bad name or raw reader error; -2 cannot open; -3 the picture loader
// failed; -4 the raw picture's texture could not be made. On an error the record made for the
// name stays without a device texture and the debug log names the file and the reason.
int LoadTextureImage(const char* name, const char* path, TextureRecord** out, int lodClass, int id);
int LoadRawTexture(const char* name, const char* path, TextureRecord* record);

// Suffix table of the alpha companions; returns the path's length.
int RawAlphaKind(const char* path, int* kind, int* alphaTest, int* oneLevel);
// Reads a raw picture (or the memory picture) into an RGBA working image of side *side.
// 0 or -1 (TextureLoadError tells why).
int ReadRawImage(std::vector<uint8_t>* image, const char* path, int* side, int* kind,
                 int* alphaTest, int* mipLevels, int maxTextureSize, int halve,
                 uint8_t averageColour[4]);
// The next mip level of a d x d RGBA image, in place from the image's start.
void HalveImage(uint8_t* image, int side, int kind);
// Writes an alpha-only image into cell (cellX, cellY) of every level of a 16-bit texture.
void WriteTextureLevels(TextureRecord* record, const uint8_t* image, int side, int cellX, int cellY,
                        int levels);

// A regular file exists under the data folder's naming rules.
bool PictureFileExists(const char* path);
