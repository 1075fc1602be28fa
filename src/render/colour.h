// Colour packing into vertex colours and back-buffer pixels, the text colours, the vertex
// lighting of objects, car parts and tyres from the current view's light, and the car colour
// record with its file.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "physics/carfile.h"

struct DataFile;

// Packs three colour bytes (red, green, blue) into a vertex colour or a back-buffer pixel.
// Only the low byte of each channel counts.
using PixelWriter = uint32_t (*)(int r, int g, int b);

// 0x00RRGGBB: the 32-bit pixel formats, whose fourth byte is not drawn.
uint32_t PackColourAlpha(int r, int g, int b);
// The top bits of each channel in their fields.
uint32_t PackRgb565(int r, int g, int b);
uint32_t PackRgb555(int r, int g, int b);

// The back buffer's pixel packer, chosen by its format (the number-plate painter writes
// through it).
extern PixelWriter CurrentPixelWriter;
extern int PixelBits;
// The vertex colour packer (PackColour unless a caller selects another): the lighting and the
// ground-colour clear pack through it.
extern PixelWriter ColourPacker;

// 0xFF000000 with three bytes (opaque vertex colour).
uint32_t PackColour(int r, int g, int b);
// Reads back a pixel that the number-plate painter packed itself. The channels keep their top
// bits; the result is the painter's extra value (512 minus the 9 bits above bit 5 when bit 5,
// or bit 15 for 555, is set, else 0).
int UnpackRgb565(uint32_t p, int* r, int* g, int* b);
int UnpackRgb555(uint32_t p, int* r, int* g, int* b);

// Red, green, blue and a flag byte; in lit materials flag bit 0 means "use unlit".
struct ColourRecord {
    uint8_t r, g, b, flags;
};
constexpr uint8_t COLOUR_UNLIT = 1;

void SetRgb(ColourRecord& c, int r, int g, int b);
void ReadColour4(ColourRecord& c, DataFile& f);
void WriteColour4(const ColourRecord& c, DataFile& f);

constexpr int TEXT_COLOUR_COUNT = 24;
enum {
    TC_BLACK,
    TC_RED,
    TC_GREEN,
    TC_YELLOW,
    TC_BLUE,
    TC_MAGENTA,
    TC_CYAN,
    TC_WHITE,
    TC_GREY,
    TC_ERROR,  // light red
    TC_LIGHT_GREEN,
    TC_LIGHT_YELLOW,
    TC_LIGHT_BLUE,
    TC_LIGHT_MAGENTA,
    TC_LIGHT_CYAN,
    TC_ORANGE,
    TC_PEACH,
    TC_AMBER,
    TC_NORMAL,  // light grey, the normal message colour
    TC_DARK_GREY,
    TC_NEAR_BLACK,
    TC_BRICK,
    TC_LIME,
    TC_STEEL_BLUE,
};
extern ColourRecord TextColours[TEXT_COLOUR_COUNT];
// Fills the table of 24 text colours.
void InitTextColours();

// Vertex lighting from the current view (render/view.h): ambient between the ground and sky
// terms by how far the normal points up, plus the sun. Normals are 16.16 unit vectors;
// material channels are bytes. The over-bright option (materials) halves what the texture
// stage doubles.
uint32_t LightVertexColour(const FxVector& viewNormal, const uint8_t material[3]);
uint32_t LightVertexColour2(const FxVector& worldNormal, const ColourRecord& material);
uint32_t LightColourBytes(const FxVector& viewNormal, const ColourRecord& material, int shift);
uint32_t LightVertexColourRGB(const FxVector& viewNormal, const uint8_t material[3]);
uint32_t LightHighlights(const FxVector& viewNormal);

// The car colour record: skin name (up to 15 characters; "DEFAULT" for the car's own look)
// and two groups of four colours. 48 bytes in memory and in files.
using CarColours = CarColourRecord;
constexpr int CAR_COLOUR_FILE_VERSION = 251;

// 0 when the two records are equal byte for byte, else 1.
int SameColours(const CarColours& a, const CarColours& b);
// The skin name as a 16-byte field, then the eight colours.
void WriteColourRecord(const CarColours& c, DataFile& f);
// Colour channels are clamped to 10..160 as they are read; flag bytes are kept.
void ReadColourRecord(CarColours& c, DataFile& f);
// A car colour file "ZYNCFG". 1 written, 0 when it cannot be created (the old file is kept).
int SaveCarColours(const CarColours& c, const char* path);
// 1 read; 0 when missing, of another format, of a later version or cut short, leaving the
// record as it was. Neither shows a message.
int LoadCarColourFile(CarColours& c, const char* path);
