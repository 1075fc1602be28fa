// The venues' generated pictures: ground textures that tile, their DDS mip chains, the sky
// pictures per light scheme, and the texture lengths of the venue surfaces.
#include "zyndata/textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/testfiles.h"
#include "platform/gfx/format.h"
#include "platform/image/dds.h"
#include "track/entity.h"
#include "track/surface.h"
#include "zyndata/venue.h"
#include "zyndata/venue_geometry.h"

namespace {

int Channel(const TexImage& im, int x, int y, int c)
{
    return im.rgba[(size_t(y) * size_t(im.width) + size_t(x)) * 4 + size_t(c)];
}

// Mean absolute difference between two columns (or, with rows set, two rows) of a picture.
double Step(const TexImage& im, bool rows, int a, int b)
{
    double sum = 0;
    int n = rows ? im.width : im.height;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            sum += rows ? std::abs(Channel(im, i, a, c) - Channel(im, i, b, c))
                        : std::abs(Channel(im, a, i, c) - Channel(im, b, i, c));
    return sum / (3.0 * n);
}

double Average(const TexImage& im, int c)
{
    double sum = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            sum += Channel(im, x, y, c);
    return sum / (double(im.width) * im.height);
}

VenueLight Scheme(int time, int sky, float elevation)
{
    VenueLight l;
    l.Time = time;
    l.Sky = sky;
    l.SunElevation = elevation;
    return l;
}

}  // namespace

TEST(TileNoise, WrapsAtTheSquaresEdges)
{
    for (float v : {0.0f, 0.37f, 0.9f}) {
        EXPECT_EQ(TileNoise(7, 1.0f, v, 5, 3), TileNoise(7, 0.0f, v, 5, 3));
        EXPECT_EQ(TileNoise(7, v, 1.0f, 5, 3), TileNoise(7, v, 0.0f, 5, 3));
        EXPECT_NEAR(TileNoise(7, 0.99999f, v, 5, 3), TileNoise(7, 0.0f, v, 5, 3), 1e-3f);
    }
    // Negative coordinates wrap too, and no cell count below one.
    EXPECT_EQ(TileNoise(3, -0.25f, 0.5f, 4, 4), TileNoise(3, 0.75f, 0.5f, 4, 4));
    float n = TileNoise(3, 0.4f, 0.6f, 0, -2);
    EXPECT_GE(n, 0.0f);
    EXPECT_LE(n, 1.0f);
}

// Across the texture's wrap-around edge (last column to first, last row to first) the step
// is no bigger than the biggest between neighbours inside: no seam where it repeats.
TEST(GroundTextures, TileWithoutSeams)
{
    for (int t = 0; t < TEX_GROUND_COUNT; ++t) {
        SCOPED_TRACE(GroundTextureName(t));
        TexImage im;
        MakeGroundTexture(t, &im);
        ASSERT_GT(im.width, 0);
        ASSERT_EQ(im.rgba.size(), size_t(im.width) * im.height * 4);
        double worstColumn = 0, worstRow = 0;
        for (int x = 1; x < im.width; ++x)
            worstColumn = std::max(worstColumn, Step(im, false, x - 1, x));
        for (int y = 1; y < im.height; ++y)
            worstRow = std::max(worstRow, Step(im, true, y - 1, y));
        // The road, kerb and wall textures span their strip across and need not wrap that way.
        if (t != TEX_ASPHALT && t != TEX_KERB && t != TEX_WALL) {
            EXPECT_LE(Step(im, false, im.width - 1, 0), worstColumn * 1.05);
        }
        EXPECT_LE(Step(im, true, im.height - 1, 0), worstRow * 1.05);
        // Sides of powers of two, names that fit a world material's texture field.
        EXPECT_EQ(im.width & (im.width - 1), 0);
        EXPECT_EQ(im.height & (im.height - 1), 0);
        EXPECT_LT(std::string(GroundTextureName(t)).size(), 16u);
    }
    EXPECT_STREQ(GroundTextureName(-1), "");
    EXPECT_STREQ(GroundTextureName(TEX_GROUND_COUNT), "");
}

TEST(GroundTextures, KerbStripesAlternateAlongTheKerb)
{
    TexImage im;
    MakeGroundTexture(TEX_KERB, &im);
    // Quarter by quarter along v: red, white, red, white.
    for (int q = 0; q < 4; ++q) {
        int y = im.height * q / 4 + im.height / 8;
        int r = Channel(im, im.width / 2, y, 0), g = Channel(im, im.width / 2, y, 1);
        if (q % 2 == 0)
            EXPECT_GT(r - g, 80) << q;
        else
            EXPECT_LT(std::abs(r - g), 30) << q;
    }
}

TEST(GroundTextures, RoadIsDarkerDownTheMiddle)
{
    TexImage im;
    MakeGroundTexture(TEX_ASPHALT, &im);
    double mid = 0, side = 0;
    for (int y = 0; y < im.height; ++y) {
        mid += Channel(im, im.width / 2, y, 1);
        side += Channel(im, im.width / 8, y, 1);
    }
    EXPECT_LT(mid, side * 0.85);
    // The painted edge lines.
    EXPECT_GT(Channel(im, 2, 10, 0), 150);
    EXPECT_GT(Channel(im, im.width - 3, 10, 0), 150);
}

TEST(DdsMipChain, EveryLevelDownToOnePixel)
{
    struct Case {
        int w, h, levels;
    };
    for (Case c : {Case{512, 128, 10}, Case{4, 4, 3}, Case{1, 1, 1}, Case{2, 8, 4}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TexImage im;
        im.width = c.w;
        im.height = c.h;
        im.rgba.assign(size_t(c.w) * c.h * 4, 200);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(EncodeDdsMipChain(im, &file, &error)) << error;
        DdsImage dds;
        ASSERT_TRUE(ReadDds(file.data(), file.size(), &dds, &error)) << error;
        EXPECT_EQ(dds.format, uint32_t(D3DFMT_DXT1));
        EXPECT_EQ(dds.width, c.w);
        EXPECT_EQ(dds.height, c.h);
        EXPECT_EQ(int(dds.levels.size()), c.levels);
    }
    TexImage empty;
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(EncodeDdsMipChain(empty, &file, &error));
    EXPECT_FALSE(error.empty());
    TexImage short_;
    short_.width = short_.height = 4;
    short_.rgba.assign(10, 0);
    EXPECT_FALSE(EncodeDdsMipChain(short_, &file, &error));
}

// The program lights the scene with the sky picture's average colour: the picture's corners
// (outside the horizon, never seen) bring it to the scheme's ambient colour, or as near as a
// byte can (a clear blue sky stays bluer than a grey ambient).
TEST(SkyPicture, AverageIsTheAmbientColour)
{
    struct Case {
        int time, sky;
        uint8_t ambient[3];
    };
    for (Case c :
         {Case{6, 0, {90, 80, 100}}, Case{3, 2, {140, 140, 145}}, Case{4, 1, {120, 120, 128}},
          Case{3, 0, {115, 115, 120}}, Case{7, 0, {30, 30, 40}}}) {
        SCOPED_TRACE(std::to_string(c.time) + " " + std::to_string(c.sky));
        VenueLight l = Scheme(c.time, c.sky, 30);
        std::copy(c.ambient, c.ambient + 3, l.Ambient);
        for (int k = 0; k < 3; ++k)
            l.Fog[k] = 180;
        TexImage im;
        MakeSkyPicture(l, 5, 512, &im);
        for (int k = 0; k < 3; ++k) {
            int corner = Channel(im, 0, 0, k);
            if (corner > 0 && corner < 255)
                EXPECT_NEAR(Average(im, k), c.ambient[k], 1.0) << k;
            else if (corner == 0)
                EXPECT_GT(Average(im, k), c.ambient[k]) << k;
            else
                EXPECT_LT(Average(im, k), c.ambient[k]) << k;
        }
    }
}

TEST(SkyPicture, GradientSunAndNight)
{
    TexImage day, sunset, night;
    MakeSkyPicture(Scheme(3, 0, 50), 5, 256, &day);
    MakeSkyPicture(Scheme(5, 0, 4), 5, 256, &sunset);
    MakeSkyPicture(Scheme(7, 0, 0), 5, 256, &night);
    // Clear day: deep blue overhead, paler at the horizon.
    int zb = Channel(day, 128, 128, 2), zr = Channel(day, 128, 128, 0);
    EXPECT_GT(zb - zr, 60);
    EXPECT_GT(Channel(day, 128, 4, 0), zr + 40);
    // Sunset: the horizon towards the sun (left of the middle) glows warmer than away from it.
    EXPECT_GT(Channel(sunset, 6, 128, 0), Channel(sunset, 249, 128, 0));
    // Night: dark overhead.
    EXPECT_LT(Channel(night, 128, 120, 2), 60);
    TexImage again;
    MakeSkyPicture(Scheme(3, 0, 50), 5, 256, &again);
    EXPECT_EQ(again.rgba, day.rgba);
}

// Each surface's texture length fits a whole number of times into its length (the texture
// starts again at every surface), near the planned few metres.
TEST(VenueTextures, SurfacesRepeatTheirTexturesWhole)
{
    std::vector<VenueDesc> venues;
    std::string error;
    ASSERT_TRUE(ReadDefaultVenues(venues, &error)) << error;
    const VenueDesc& v = venues[1];
    VenueWorld w;
    ASSERT_TRUE(BuildVenueWorld(v, w, &error)) << error;
    int surfaces = 0;
    for (WorldEntity* e : w.Entities) {
        if (e->TypeId() != ENT_SURFACE)
            continue;
        auto* s = static_cast<CurveSurface*>(e);
        double length = s->SurfaceLength / 65536.0, repeats = length / s->TextureLength;
        EXPECT_NEAR(repeats, std::round(repeats), 1e-3);
        EXPECT_GE(s->TextureLength, 2.0f);
        EXPECT_LE(s->TextureLength, 6.0f);
        ++surfaces;
    }
    EXPECT_GT(surfaces, 10);
    for (int m = VM_ASPHALT; m <= VM_DIRT; ++m)
        EXPECT_STRNE(w.Materials.Materials[size_t(m)].Texture, "") << m;
}

// Every light scheme of every venue has the environment picture that the lighting step looks
// for: without it each race start reported "Can't open" for the scheme.
TEST(SkyPicture, EachSchemeHasItsEnvironmentPictureAtHalfTheSide)
{
    const std::string dir = "envpics";
    std::filesystem::create_directories(dir);
    std::vector<VenueDesc> venues;
    std::string error;
    ASSERT_TRUE(ReadDefaultVenues(venues, &error)) << error;
    ASSERT_TRUE(WriteSkyPictures(dir.c_str(), venues, &error)) << error;
    for (const VenueDesc& v : venues)
        for (size_t i = 0; i < v.Lights.size(); ++i) {
            const std::string base = dir + "/pic/" + v.Code + "_SKY" + std::to_string(i + 1);
            std::vector<uint8_t> sky = ReadFileBytes(base + ".raw");
            std::vector<uint8_t> env = ReadFileBytes(base + "_E.raw");
            ASSERT_EQ(sky.size(), size_t(512 * 512 * 3)) << base;
            ASSERT_EQ(env.size(), size_t(256 * 256 * 3)) << base;
            // The middle pixel (the zenith) is the mean of the four sky pixels it covers.
            const size_t e = (size_t(128) * 256 + 128) * 3, s = (size_t(256) * 512 + 256) * 3;
            int sum = sky[s] + sky[s + 3] + sky[s + 512 * 3] + sky[s + 512 * 3 + 3];
            EXPECT_EQ(env[e], (sum + 2) / 4) << base;
        }
}
