// Packing colour bytes into vertex colours and the pixel formats of the back buffer: the top
// bits of each channel are kept by the 16-bit formats.
#include "render/colour.h"

#include <cstring>

#include "core/datafile.h"
#include "render/materials.h"
#include "render/view.h"

namespace {

// Going through uint32_t makes the mask well defined for negative input: -1 gives 255, and 256
// wraps to 0. Nothing saturates here, so callers clamp first when they need it.
uint32_t Byte(int v)
{
    return uint32_t(v) & 0xFF;
}

}  // namespace

uint32_t PackColourAlpha(int r, int g, int b)
{
    return Byte(r) << 16 | Byte(g) << 8 | Byte(b);
}

// Red keeps five bits in 15..11, green six in 10..5 and blue five in 4..0. For example (255, 128,
// 8) gives 0xF800 | 0x0400 | 0x0001 = 0xFC01.
uint32_t PackRgb565(int r, int g, int b)
{
    return (Byte(r) & 0xF8) << 8 | (Byte(g) & 0xFC) << 3 | Byte(b) >> 3;
}

// Bit 15 stays clear, so UnpackRgb555 returns 0 for a pixel packed here.
uint32_t PackRgb555(int r, int g, int b)
{
    return (Byte(r) & 0xF8) << 7 | (Byte(g) & 0xF8) << 2 | Byte(b) >> 3;
}

uint32_t PackColour(int r, int g, int b)
{
    return 0xFF000000u | Byte(r) << 16 | Byte(g) << 8 | Byte(b);
}

PixelWriter CurrentPixelWriter = PackColourAlpha;
int PixelBits = 32;
PixelWriter ColourPacker = PackColour;

// Green is read back with five bits, not six, because bit 5, its lowest bit in the pixel, serves
// as the flag for the extra value.
int UnpackRgb565(uint32_t p, int* r, int* g, int* b)
{
    *r = int((p >> 8) & 0xF8);
    *g = int((p >> 3) & 0xF8);
    *b = int((p & 0x1F) << 3);
    // The nine bits 6..14 overlap the upper green and lower red bits. The flagged result runs from
    // 1 to 512: 0x0020 gives 512 - 0 = 512 and 0xFFFF gives 512 - 511 = 1.
    return (p & 0x20) ? 512 - int((p >> 6) & 0x1FF) : 0;
}

int UnpackRgb555(uint32_t p, int* r, int* g, int* b)
{
    *r = int((p >> 7) & 0xF8);
    *g = int((p >> 2) & 0xF8);
    *b = int((p & 0x1F) << 3);
    return (p & 0x8000) ? 512 - int((p >> 6) & 0x1FF) : 0;
}

// Clearing the flags also clears COLOUR_UNLIT, so a material set through here is lit.
void SetRgb(ColourRecord& c, int r, int g, int b)
{
    c.r = uint8_t(r);
    c.g = uint8_t(g);
    c.b = uint8_t(b);
    c.flags = 0;
}

// The byte order must stay the same as in WriteColour4.
void ReadColour4(ColourRecord& c, DataFile& f)
{
    c.r = uint8_t(ReadByte(f));
    c.g = uint8_t(ReadByte(f));
    c.b = uint8_t(ReadByte(f));
    c.flags = uint8_t(ReadByte(f));
}

void WriteColour4(const ColourRecord& c, DataFile& f)
{
    WriteByte(f, c.r);
    WriteByte(f, c.g);
    WriteByte(f, c.b);
    WriteByte(f, c.flags);
}

// All black with zero flags until InitTextColours has run.
ColourRecord TextColours[TEXT_COLOUR_COUNT];

void InitTextColours()
{
    // The rows stand in the order of the TC_ constants, which index the table: row 9, {250, 140,
    // 120}, is TC_ERROR. A new colour needs its row and its constant at the same place.
    static const uint8_t rgb[TEXT_COLOUR_COUNT][3] = {
        {0, 0, 0},       {255, 0, 0},     {0, 255, 0},     {255, 255, 0},   {0, 0, 255},
        {255, 0, 255},   {0, 255, 255},   {255, 255, 255}, {148, 148, 148}, {250, 140, 120},
        {160, 255, 160}, {255, 255, 160}, {160, 160, 255}, {250, 160, 250}, {160, 250, 250},
        {255, 160, 60},  {255, 210, 160}, {255, 200, 80},  {200, 200, 200}, {32, 32, 32},
        {16, 16, 16},    {230, 110, 90},  {100, 220, 60},  {120, 150, 220},
    };
    for (int i = 0; i < TEXT_COLOUR_COUNT; i++)
        SetRgb(TextColours[i], rgb[i][0], rgb[i][1], rgb[i][2]);
}

// ---- vertex lighting ----

namespace {

// 16.16 dot product, exact in 64 bits.
int64_t Dot(const FxVector& a, const int32_t b[3])
{
    // Each product has 32 fraction bits. The sum is shifted once, at the end, so rounding happens
    // a single time.
    return (int64_t(a.x) * b[0] + int64_t(a.y) * b[1] + int64_t(a.z) * b[2]) >> 16;
}

int Clamp255(int64_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}

// Ambient per channel for e (16.16, 0..1): ground + (sky - ground) x e.
void Ambient(int64_t e, int64_t out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = int64_t(ViewGroundTerms[c]) + ((int64_t(ViewSkyTerms[c]) * e) >> 16);
}

// Maps the cosine to the view's up direction from -1..1 onto 0..1: 65536 gives 65536, 0 gives
// 32768 and -65536 gives 0.
int64_t UpMix(const FxVector& n)
{
    return (Dot(n, CurrentView->upView) + 65536) / 2;
}

uint32_t HalveOverBright(uint32_t colour)
{
    // One shift halves all the channels together. The mask removes the bit that each colour
    // channel receives from its upper neighbour: 0x0000FF00 becomes 0x00007F80, then 0x00007F00.
    return OverBright ? (colour >> 1) & 0xFF7F7F7F : colour;
}

// Shared last step of the two vertex lighters. Light times material byte is divided by 256, so
// ambient 256 on material 128 gives 32768 / 256 = 128. The sun counts only for s above 0; a
// negative s would darken surfaces turned away from it.
uint32_t Lit(const int64_t ambient[3], int64_t s, const uint8_t m[3])
{
    int ch[3];
    for (int c = 0; c < 3; c++) {
        int64_t v = ambient[c] * m[c];
        if (s > 0)
            v += (s * (int64_t(CurrentView->sunColourScaled[c]) * m[c])) >> 16;
        ch[c] = Clamp255(v / 256);
    }
    return HalveOverBright(ColourPacker(ch[0], ch[1], ch[2]));
}

}  // namespace

uint32_t LightVertexColour(const FxVector& n, const uint8_t m[3])
{
    int64_t ambient[3];
    Ambient(UpMix(n), ambient);
    return Lit(ambient, Dot(n, CurrentView->sunDirView), m);
}

// Takes a world-space normal, so z itself is the upward part and the sun direction is the world
// one. LightVertexColour needs the view-space pair instead; mixing them lights from the wrong
// side.
uint32_t LightVertexColour2(const FxVector& n, const ColourRecord& m)
{
    if (m.flags & COLOUR_UNLIT)
        return HalveOverBright(ColourPacker(m.r, m.g, m.b));
    // A normal slightly longer than one unit could push the blend below 0, hence the floor.
    int64_t e = n.z <= -65536 ? 0 : (int64_t(n.z) + 65536) / 2;
    int64_t ambient[3];
    Ambient(e, ambient);
    const uint8_t bytes[3] = {m.r, m.g, m.b};
    return Lit(ambient, Dot(n, CurrentView->sunDir), bytes);
}

uint32_t LightColourBytes(const FxVector& n, const ColourRecord& m, int shift)
{
    if (m.flags & COLOUR_UNLIT)
        return PackColour(m.r, m.g, m.b);
    int64_t light[3];
    Ambient(UpMix(n), light);
    int64_t s = Dot(n, CurrentView->sunDirView);
    if (s > 0)
        for (int c = 0; c < 3; c++)
            light[c] += (s * CurrentView->sunColourScaled[c]) >> 16;
    // 8 undoes the byte scale of the material, and each further step halves the result. Light 256
    // on material 200 with shift 1 and no over-bright gives 51200 >> 9 = 100.
    int total = shift + (OverBright ? 1 : 0) + 8;
    const uint8_t bytes[3] = {m.r, m.g, m.b};
    int ch[3];
    for (int c = 0; c < 3; c++)
        ch[c] = Clamp255((light[c] * bytes[c]) >> total);
    return PackColour(ch[0], ch[1], ch[2]);
}

uint32_t LightVertexColourRGB(const FxVector& n, const uint8_t m[3])
{
    int64_t light[3];
    Ambient(UpMix(n), light);
    int64_t s = Dot(n, CurrentView->sunDirView);
    int64_t h = Dot(n, CurrentView->sunHalfView);
    // Squaring loses the sign, so the test of h below is what keeps highlights off surfaces facing
    // away.
    int64_t h2 = (h * h) >> 16;
    int ch[3];
    for (int c = 0; c < 3; c++) {
        int64_t a = light[c];
        if (s > 0)
            a += (s * CurrentView->sunColourScaled[c]) >> 16;
        int64_t l = a * m[c];
        if (h > 0)
            l += (h2 * (int64_t(CurrentView->sunColourScaled[c]) * 32)) >> 16;
        // Three quarters of the usual scale: l = 65536 gives 196608 / 1024 = 192. From 0x40000
        // upwards the quotient would be 256 or more, so it is set to 255.
        ch[c] = l * 3 >= 0x40000 ? 255 : Clamp255(l * 3 / 1024);
    }
    return PackColour(ch[0], ch[1], ch[2]);
}

uint32_t LightHighlights(const FxVector& n)
{
    int64_t sum[3] = {0, 0, 0};
    int64_t h = Dot(n, CurrentView->sunHalfView);
    // Highlights start above a cosine of 0.5 and follow its fourth power, made by squaring twice.
    // For h = 49152 (0.75), h2 is 36864 and the fourth power 20736 (0.316). The sky's part below
    // works alike with twice the weight.
    if (h > 32768) {
        int64_t h2 = (h * h) >> 16;
        int64_t k = ((h2 * h2) >> 16) * 64;
        for (int c = 0; c < 3; c++)
            sum[c] += (k * CurrentView->sunColourScaled[c]) >> 16;
    }
    int64_t g = Dot(n, CurrentView->skyHalfView);
    if (g > 32768) {
        int64_t g2 = (g * g) >> 16;
        int64_t k = ((g2 * g2) >> 16) * 128;
        for (int c = 0; c < 3; c++)
            sum[c] += (k * CurrentView->skyColourScaled[c]) >> 16;
    }
    int ch[3];
    for (int c = 0; c < 3; c++)
        ch[c] = Clamp255(sum[c] / (OverBright ? 512 : 256));
    return PackColour(ch[0], ch[1], ch[2]);
}

// ---- car colour records and files ----

static_assert(sizeof(CarColours) == 48, "car colour records are 48 bytes in files");

// The comparison covers all 16 skin bytes, so records whose names match but whose bytes after the
// terminator differ count as different.
int SameColours(const CarColours& a, const CarColours& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 ? 0 : 1;
}

void WriteColourRecord(const CarColours& c, DataFile& f)
{
    // The extra byte ends the string even when the skin field is full to its sixteenth character.
    char name[17];
    std::memcpy(name, c.skin, 16);
    name[16] = 0;
    WriteString(f, name, 16);
    for (const auto& colour : c.colours)
        for (uint8_t v : colour)
            WriteByte(f, v);
}

void ReadColourRecord(CarColours& c, DataFile& f)
{
    ReadCarColourRecord(c, f);
}

int SaveCarColours(const CarColours& c, const char* path)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "ZYNCFG", CAR_COLOUR_FILE_VERSION))
        return 0;
    WriteColourRecord(c, f);
    // The result of the close decides, so a file that was created but fails to close reports 0.
    return CloseDataFile(f) ? 1 : 0;
}

int LoadCarColourFile(CarColours& c, const char* path)
{
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, path, "ZYNCFG", &version, CAR_COLOUR_FILE_VERSION, false))
        return 0;
    // Read into a local record first, so a file cut short leaves the caller's colours untouched.
    CarColours read;
    ReadColourRecord(read, f);
    bool ok = DataFileOk(f);
    CloseDataFile(f);
    if (!ok)
        return 0;
    c = read;
    return 1;
}
