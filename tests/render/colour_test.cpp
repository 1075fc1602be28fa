// Packing colour bytes into vertex colours and back-buffer pixels: the top bits of each
// channel in their fields, only the low byte of a channel counting, and no alpha in the pixel
// packers.
#include "render/colour.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourPacking, PixelFields)
{
    // RGB565 keeps 5, 6 and 5 bits and RGB555 keeps 5 of each. For 0x34, 0x56, 0x78 the 565 fields
    // are 6, 21 and 15, giving 0x3000 + 0x2A0 + 0xF = 0x32AF. The rows 7, 3, 7 and 8, 4, 8 lie on
    // both sides of the smallest value that survives; green 4 still counts in 565 but is lost in
    // 555.
    struct Case {
        int r, g, b;
        uint32_t pixel32, rgb565, rgb555;
    } cases[] = {
        {255, 255, 255, 0x00FFFFFF, 0xFFFF, 0x7FFF},
        {0, 0, 0, 0x00000000, 0x0000, 0x0000},
        {255, 0, 0, 0x00FF0000, 0xF800, 0x7C00},
        {0, 255, 0, 0x0000FF00, 0x07E0, 0x03E0},
        {0, 0, 255, 0x000000FF, 0x001F, 0x001F},
        {7, 3, 7, 0x00070307, 0x0000, 0x0000},
        {8, 4, 8, 0x00080408, 0x0821, 0x0401},
        {8, 8, 8, 0x00080808, 0x0841, 0x0421},
        {0x34, 0x56, 0x78, 0x00345678, 0x32AF, 0x194F},
        // A channel out of byte range must not spill into its neighbour's field.
        {0x1FF, -1, 0x100, 0x00FFFF00, 0xFFE0, 0x7FE0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackColourAlpha(c.r, c.g, c.b), c.pixel32) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(PackRgb565(c.r, c.g, c.b), c.rgb565) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(PackRgb555(c.r, c.g, c.b), c.rgb555) << c.r << " " << c.g << " " << c.b;
        // Despite the names, PackColourAlpha leaves the top byte 0 and PackColour is the one that
        // fills it with 0xFF.
        EXPECT_EQ(PackColour(c.r, c.g, c.b), 0xFF000000u | c.pixel32);
    }
}

}  // namespace

#include <sys/stat.h>

#include <cstring>

#include "../common/testfiles.h"
#include "render/materials.h"
#include "render/view.h"

namespace {

TEST(ColourPacking, BytesAndReadBack)
{
    EXPECT_EQ(PackColour(255, 128, 0), 0xFFFF8000u);
    EXPECT_EQ(PackRgb565(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(PackRgb555(255, 255, 255), 0x7FFFu);
    int r, g, b;
    EXPECT_EQ(UnpackRgb565(0xF800, &r, &g, &b), 0);
    // The field is shifted back up without filling the low bits, so a full channel reads 0xF8 and
    // not 255.
    EXPECT_EQ(r, 0xF8);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    // The return value is 0 unless a marker bit is set. Here that is the lowest green bit, 0x20,
    // and the five green bits above it hold 3, which gives 512 - 3 = 509.
    EXPECT_EQ(UnpackRgb565(0x0020 | (3 << 6), &r, &g, &b), 512 - 3 - 0);
    // In 555 the marker is the top bit, which no channel uses. Blue is 31 here and does not lower
    // the result.
    EXPECT_EQ(UnpackRgb555(0x801F, &r, &g, &b), 512 - 0);
    EXPECT_EQ(b, 0xF8);
    InitTextColours();
    EXPECT_EQ(TextColours[TC_ERROR].r, 250);
    EXPECT_EQ(TextColours[TC_STEEL_BLUE].b, 220);
    EXPECT_EQ(TextColours[TC_NORMAL].g, 200);
}

// Gives the lighting functions a view with round numbers: up is +z, the sun is along +y, and 65536
// stands for 1.0. The vectors are written after InitViewRecord so that they replace what it
// derived. OverBright and ColourPacker are globals, hence the value set again in TearDown.
class VertexLighting : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -65536, 0};
        const float sun[3] = {0, 1, 0};
        InitViewRecord(eye, back, 1.0f, sun);
        ViewRecord& v = *CurrentView;
        v.upView[0] = v.upView[1] = 0;
        v.upView[2] = 65536;
        v.sunDirView[0] = v.sunDirView[2] = 0;
        v.sunDirView[1] = 65536;
        const uint8_t ground[3] = {50, 60, 70};
        for (int c = 0; c < 3; c++) {
            ViewGroundTerms[c] = ground[c];
            ViewSkyTerms[c] = 100;
        }
        OverBright = 0;
        ColourPacker = PackColour;
    }
    void TearDown() override { OverBright = 1; }
};

TEST_F(VertexLighting, AmbientAndSun)
{
    // Ambient light is the ground term plus a share of the sky term: all of it along up, half of
    // it level, none downwards. For red these are 150, 100 and 50, and white scales them by 255 /
    // 256 to 149, 99 and 49. Towards the sun the sum passes 255 and is held there.
    const uint8_t white[3] = {255, 255, 255};
    struct Case {
        const char* what;
        FxVector n;
        uint32_t expect;
    } cases[] = {
        {"along up: the sky term in full", {0, 0, 65536}, 0xFF959FA9},
        {"away from the sun: ambient only", {0, -65536, 0}, 0xFF636D77},
        {"towards the sun: saturated", {0, 65536, 0}, 0xFFFFFFFF},
        {"down: ground only", {0, 0, -65536}, 0xFF313B45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightVertexColour(c.n, white), c.expect) << c.what;
    OverBright = 1;
    // OverBright halves all four bytes, alpha included: 149 becomes 74 and 255 becomes 127.
    EXPECT_EQ(LightVertexColour(FxVector{0, 0, 65536}, white), 0x7F4A4F54u);

    ColourRecord unlit{12, 34, 56, COLOUR_UNLIT};
    OverBright = 0;
    // An unlit record skips the lighting, so 12, 34, 56 come out as they went in.
    EXPECT_EQ(LightVertexColour2(FxVector{0, 0, 65536}, unlit), 0xFF0C2238u);
    EXPECT_EQ(LightColourBytes(FxVector{0, 0, 65536}, unlit, 0), 0xFF0C2238u);
    ColourRecord lit{255, 255, 255, 0};
    EXPECT_EQ(LightColourBytes(FxVector{0, 0, 65536}, lit, 0), 0xFF959FA9u);
    // The last argument halves the colour even while OverBright is 0, and here alpha stays at
    // 0xFF.
    EXPECT_EQ(LightColourBytes(FxVector{0, 0, 65536}, lit, 1), 0xFF4A4F54u);
    EXPECT_EQ(LightHighlights(FxVector{0, 0, 65536}), 0xFF000000u) << "no half vectors set";
    CurrentView->sunHalfView[2] = 65536;
    EXPECT_EQ(LightHighlights(FxVector{0, 0, 65536}), 0xFF3F3F3Fu);
}

class CarColourFiles : public ::testing::Test {
protected:
    ScopedWorkDir dir;
};

TEST_F(CarColourFiles, RoundTripClampsAndCutsTheName)
{
    CarColours c;
    std::memset(&c, 0, sizeof c);
    std::strcpy(c.skin, "MY_SKIN");
    for (int i = 0; i < 8; i++) {
        c.colours[i][0] = 0;
        c.colours[i][1] = 255;
        c.colours[i][2] = uint8_t(50 + i);
        c.colours[i][3] = uint8_t(i);
    }
    ASSERT_EQ(SaveCarColours(c, "XRT_mine.col"), 1);
    std::vector<uint8_t> bytes = ReadFileBytes("XRT_mine.col");
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(std::memcmp(bytes.data(), "ZYNCFG\0\xFB", 8), 0);

    CarColours back;
    // The filler shows up any byte of the record that the load fails to set.
    std::memset(&back, 0x55, sizeof back);
    // The file was saved with other capitals, so the lookup has to ignore case.
    ASSERT_EQ(LoadCarColourFile(back, "xrt_MINE.col"), 1);
    EXPECT_STREQ(back.skin, "MY_SKIN");
    for (int i = 0; i < 8; i++) {
        // Colour bytes come back held to 10 to 160, so 0 turns into 10 and 255 into 160, while the
        // fourth byte is not limited.
        EXPECT_EQ(back.colours[i][0], 10);
        EXPECT_EQ(back.colours[i][1], 160);
        EXPECT_EQ(back.colours[i][2], 50 + i);
        EXPECT_EQ(back.colours[i][3], i) << "flags kept";
    }
    // As with memcmp, 0 means that the two are equal.
    EXPECT_EQ(SameColours(back, back), 0);
    EXPECT_EQ(SameColours(back, c), 1);

    // A name of 16 characters or more keeps its first 15 and a 0.
    std::memcpy(c.skin, "ABCDEFGHIJKLMNOP", 16);
    // The 16 letters leave no terminating 0 in the source, so the saver has to supply one itself.
    ASSERT_EQ(SaveCarColours(c, "long.col"), 1);
    bytes = ReadFileBytes("long.col");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 8), "ABCDEFGHIJKLMNO");

    // Refused: cut short, a later version, another format, missing. The record stays.
    CarColours keep = back;
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 40);
    WriteFileBytes("cut.col", cut);
    std::vector<uint8_t> later = bytes;
    // Byte 7 of the header holds the version, 0xFB or 251 in a file just saved, so 252 is one too
    // new.
    later[7] = 252;
    WriteFileBytes("later.col", later);
    std::vector<uint8_t> other = bytes;
    other[0] = 'X';
    WriteFileBytes("other.col", other);
    for (const char* path : {"cut.col", "later.col", "other.col", "none.col"}) {
        EXPECT_EQ(LoadCarColourFile(back, path), 0) << path;
        EXPECT_EQ(SameColours(back, keep), 0) << path;
    }
}

}  // namespace
