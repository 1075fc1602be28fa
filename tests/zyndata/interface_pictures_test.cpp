// The shared pictures as the data tool makes them: their sizes, the box pictures' nine-patch
// layout, the flags sheet's cells where the interface cuts them, the alpha kinds their names
// promise, and the same bytes on every run.
#include "zyndata/interface_pictures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint8_t PicAlpha(const PicImage& p, int x, int y)
{
    return p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3];
}
uint8_t PicRed(const PicImage& p, int x, int y)
{
    return p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
}

TEST(InterfacePictures, SizesAndLimits)
{
    struct Case {
        const char* name;
        int side;
    } cases[] = {
        {"LEAF0ATEST", 128},     {"LEAF3ATEST", 128},     {"RACELINEALPHA", 64},
        {"DISCSOLIDALP24", 256}, {"DISCDRILLALP24", 256}, {"TYRE", 256},
        {"LOGOALPHA", 256},      {"DUSTALPHA", 64},       {"NDLCTRALPHA", 64},
        {"LIGHTALPHA", 64},      {"STARTALPHA", 64},      {"ZYNFLAGSALPHA", 256},
        {"BUTTALPHA", 64},       {"SMLBALPHA", 32},       {"BrevantoALP24", 512},
    };
    for (const Case& c : cases) {
        PicImage p;
        ASSERT_TRUE(MakeSharedPicture(c.name, &p)) << c.name;
        EXPECT_EQ(p.width, c.side) << c.name;
        EXPECT_EQ(p.height, c.side) << c.name;
        EXPECT_EQ(p.rgba.size(), size_t(c.side) * c.side * 4) << c.name;
    }
    PicImage p;
    EXPECT_FALSE(MakeSharedPicture("LEAF4ATEST", &p));
    EXPECT_FALSE(MakeSharedPicture("", &p));
    EXPECT_EQ(SharedPictureNames().size(), 17u);
}

// The interface draws a box's corners from the texture's corners and its middle from
// 0.49..0.51: the corners must be clear at the very corner, the middle flat, white and opaque.
TEST(InterfacePictures, BoxesAreNinePatches)
{
    for (const char* name : {"BUTTALPHA", "SMLBALPHA"}) {
        PicImage p;
        ASSERT_TRUE(MakeSharedPicture(name, &p));
        const int s = p.width, mid = s / 2;
        for (int x : {0, s - 1})
            for (int y : {0, s - 1})
                EXPECT_EQ(PicAlpha(p, x, y), 0) << name << " corner " << x << "," << y;
        for (int d = -1; d <= 0; d++) {
            EXPECT_EQ(PicAlpha(p, mid + d, mid), 255) << name;
            EXPECT_EQ(PicRed(p, mid + d, mid), 255) << name << " white in the middle";
        }
        // Edges: opaque half way along each side, just inside the rim.
        EXPECT_GE(PicAlpha(p, mid, 1), 200) << name;
        EXPECT_GE(PicAlpha(p, 1, mid), 200) << name;
        // Symmetric alpha, so that every corner of a box looks alike.
        for (int y = 0; y < s; y++)
            for (int x = 0; x < s; x++)
                ASSERT_EQ(PicAlpha(p, x, y), PicAlpha(p, s - 1 - x, y))
                    << name << " " << x << "," << y;
    }
}

TEST(InterfacePictures, FlagCellsFillTheWindowsTheInterfaceCuts)
{
    PicImage p;
    ASSERT_TRUE(MakeSharedPicture("ZYNFLAGSALPHA", &p));
    const int count = int(FlagSheetCountries().size());
    EXPECT_GE(count, 20);
    EXPECT_LE(count, 40);
    for (int n = 0; n < count; n++) {
        const int c = n % 5, r = n / 5;
        // Cell n spans texels 48c - 1 .. 48c + 45 across and 32r - 1 .. 32r + 30 down.
        for (int y : {32 * r, 32 * r + 15, 32 * r + 30})
            for (int x : {48 * c, 48 * c + 23, 48 * c + 45})
                EXPECT_EQ(PicAlpha(p, x, y), 255)
                    << FlagSheetCountries()[size_t(n)] << " " << x << "," << y;
    }
    // Beyond the five columns and below the last row nothing is drawn.
    EXPECT_EQ(PicAlpha(p, 250, 10), 0);
    EXPECT_EQ(PicAlpha(p, 10, 32 * ((count + 4) / 5) + 5), 0);
}

TEST(InterfacePictures, AlphaKindsMatchTheirNames)
{
    // Alpha-tested leaves are on or off; the full-alpha pictures use soft values.
    PicImage leaf;
    ASSERT_TRUE(MakeSharedPicture("LEAF1ATEST", &leaf));
    int on = 0;
    for (size_t i = 3; i < leaf.rgba.size(); i += 4) {
        ASSERT_TRUE(leaf.rgba[i] == 0 || leaf.rgba[i] == 255);
        on += leaf.rgba[i] == 255;
    }
    EXPECT_GT(on, 128 * 128 / 5) << "a crown of leaves, not a few specks";
    EXPECT_LT(on, 128 * 128 * 9 / 10);
    PicImage disc;
    ASSERT_TRUE(MakeSharedPicture("DISCDRILLALP24", &disc));
    EXPECT_EQ(PicAlpha(disc, 128, 128), 0) << "the hub bore";
    EXPECT_EQ(PicAlpha(disc, 2, 2), 0);
    EXPECT_EQ(PicAlpha(disc, 128, 20), 255) << "the friction ring";
}

TEST(InterfacePictures, SameBytesEveryRun)
{
    for (const char* name : {"BUTTALPHA", "DUSTALPHA", "LEAF2ATEST"}) {
        PicImage a, b;
        ASSERT_TRUE(MakeSharedPicture(name, &a));
        ASSERT_TRUE(MakeSharedPicture(name, &b));
        EXPECT_EQ(a.rgba, b.rgba) << name;
    }
    PicImage a;
    ASSERT_TRUE(MakeBackgroundPicture("entry", &a));
    EXPECT_EQ(a.width, 1024);
    EXPECT_EQ(a.height, 512);
    EXPECT_FALSE(MakeBackgroundPicture("nosuch", &a));
}

}  // namespace
