// The vector font file (data/abc/zyn.abc, magic "KDCHAR"): a writer for any content (test
// fixtures), and the default font made from DejaVu Sans through FreeType. Field map in
// FONTFILE.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/font.h"

struct FontFileGlyph {
    std::vector<float> points;                      // x, y pairs in design units
    std::vector<std::array<uint8_t, 2>> segments;   // point a, point b
    std::vector<std::array<uint8_t, 3>> triangles;  // point indices
    struct Dot {
        uint8_t point = 0, rx = 0, ry = 0;  // radii in tenths of a unit
    };
    std::vector<Dot> dots;
    struct Curve {
        uint8_t segA = 0, segB = 0, flagA = 0, flagB = 0;
        float pairA[2] = {}, pairB[2] = {};  // slant angles, radians
    };
    std::vector<Curve> curves;
    uint8_t bitmap[100] = {};  // 11 rows of the pixel width, top row first
};

struct FontFileTable {
    int32_t codePage = 0;
    FontMapEntry map[224] = {};  // bytes 32 to 255
};

struct FontFileData {
    int version = FONT_FILE_VERSION;
    std::vector<FontFileGlyph> glyphs;  // slots 0 .. size - 1
    // The glyph count written in place of the real one, for fixtures that lie about it.
    std::optional<int32_t> glyphCountOverride;
    std::vector<FontFileTable> tables;
    std::vector<std::array<int16_t, 192>> pages;  // UTF-16 units of trail bytes 64 to 255
};

// The whole file, header included. Counts above a byte are cut to the byte in the record.
std::vector<uint8_t> FontFileImage(const FontFileData& font);
bool WriteFontFile(const char* path, const FontFileData& font, std::string* error);

// Where the default font came from and what it holds, for the data build's log and the tests.
struct DefaultFontReport {
    std::string sourceFont;  // the .ttf used
    int glyphsUsed = 0;      // slots holding a shape
    int unmapped = 0;        // characters of the code pages shown as the replacement glyph
    int simplified = 0;      // outlines flattened more coarsely to fit the record limits
    int squeezed = 0;        // outlines pressed vertically into the visible band
};

// The default font: DejaVu Sans outlines in the 7 x 9 design cell, the tables of the ten code
// pages and the symbol set, the double-byte pages from iconv.
bool MakeDefaultFont(FontFileData* font, DefaultFontReport* report, std::string* error);
// MakeDefaultFont written to <folder>/abc/zyn.abc.
bool WriteDefaultFont(const char* folder, std::string* error);

// The design cell's layout of the default font (design units).
inline constexpr float FONT_BASELINE = 2.2f;  // y of the baseline
inline constexpr float FONT_EM = 7.0f;        // the outline's em square
// The code page number of the symbol set (table 10): Latin 1 with arrows.
inline constexpr int FONT_SYMBOL_CODE_PAGE = 42;
