// Track light maps on the null device: the strip layout of a ring, the texels of every strip
// around the ring's end, the texel conversion, refused layouts, and the textures' life beside
// the texture cache.
#include "render/lightmaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/testfiles.h"
#include "core/log.h"
#include "nulldevice.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "render/materials.h"
#include "render/textures.h"
#include "track/lightmap.h"
#include "track/worldmesh.h"

namespace {

// A ring whose texels say where they came from: red and green the row (0..1023), blue the
// texel across, each in steps of 8 so that the 5-bit channels keep them.
std::vector<uint32_t> RingImage(int width, int rows)
{
    std::vector<uint32_t> image(size_t(width) * size_t(rows));
    for (int r = 0; r < rows; r++)
        for (int x = 0; x < width; x++)
            image[size_t(r) * size_t(width) + size_t(x)] =
                uint32_t((r % 32) * 8) | uint32_t((r / 32 % 32) * 8) << 8 |
                uint32_t((x % 32) * 8) << 16 | 0xAB000000u;
    return image;
}

uint16_t RingTexel(int row, int across)
{
    return uint16_t((row % 32) << 10 | (row / 32 % 32) << 5 | (across % 32));
}

uint16_t TexelAt(TextureRecord* t, int x, int y)
{
    GfxLockedRect l{};
    EXPECT_EQ(t->texture->LockRect(0, &l, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint16_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(l.pBits) + size_t(y) * size_t(l.Pitch) + size_t(x) * 2,
                2);
    t->texture->UnlockRect(0);
    return v;
}

using LightMaps = NullScene;

TEST_F(LightMaps, LayoutOfRings)
{
    struct Case {
        int width, rows, size, overlap;
        int stripsPerTexture, step, strips, count;
    };
    const Case cases[] = {
        {8, 8, 512, 32, 64, 480, 1, 1},
        {32, 10000, 512, 32, 16, 480, 21, 2},
        {32, 7680, 512, 32, 16, 480, 16, 1},  // exactly one texture of strips
        {32, 7681, 512, 32, 16, 480, 17, 2},
        {512, 1, 512, 0, 1, 512, 1, 1},  // one strip fills the texture
        {5, 1000, 64, 63, 12, 1, 1000, 84},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> image = RingImage(c.width, c.rows);
        LightMapList list;
        ASSERT_EQ(BuildLightMaps(list, 0, c.width, c.rows, image.data(), c.size, c.overlap), 0)
            << c.width << " x " << c.rows;
        EXPECT_EQ(list.stripsPerTexture, c.stripsPerTexture) << c.width << " x " << c.rows;
        EXPECT_EQ(list.step, c.step) << c.width << " x " << c.rows;
        EXPECT_EQ(list.strips, c.strips) << c.width << " x " << c.rows;
        EXPECT_EQ(list.count, c.count) << c.width << " x " << c.rows;
        for (int k = 0; k < list.count; k++) {
            char name[24];
            std::snprintf(name, sizeof name, "!!LMAP%02d", k);
            ASSERT_EQ(FindTexture(name), list.textures[k]) << name;
            EXPECT_EQ(list.textures[k]->width, c.size);
            EXPECT_EQ(list.textures[k]->format, uint32_t(D3DFMT_A1R5G5B5));
            EXPECT_EQ(list.textures[k]->texture->GetLevelCount(), 1u);
        }
    }
    EXPECT_EQ(FindTexture("!!LMAP00"), nullptr) << "the lists freed their textures";
}

// Every texel of both textures of the long ring: strip n holds rows n x 480 .. n x 480 + 511
// around the ring, so strip 20 wraps to row 0 and strips 21..31 repeat the ring's start.
TEST_F(LightMaps, StripsFollowTheRing)
{
    const int width = 32, rows = 10000;
    std::vector<uint32_t> image = RingImage(width, rows);
    LightMapList list;
    ASSERT_EQ(BuildLightMaps(list, 0, width, rows, image.data(), 512, 32), 0);
    ASSERT_EQ(list.count, 2);
    int wrong = 0;
    for (int k = 0; k < 2; k++) {
        GfxLockedRect l{};
        ASSERT_EQ(list.textures[k]->texture->LockRect(0, &l, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 512; x++) {
                const int strip = k * 16 + x / width;
                const int row = (strip * 480 + y) % rows;
                uint16_t got;
                std::memcpy(&got, static_cast<uint8_t*>(l.pBits) + y * l.Pitch + x * 2, 2);
                if (got != RingTexel(row, x % width) && wrong++ < 5)
                    ADD_FAILURE() << "texture " << k << " (" << x << ", " << y << "): got " << got
                                  << " expected " << RingTexel(row, x % width);
            }
        list.textures[k]->texture->UnlockRect(0);
    }
    EXPECT_EQ(wrong, 0);

    // The overlap: the last 32 rows of strip 0 are the first 32 of strip 1.
    EXPECT_EQ(TexelAt(list.textures[0], 3, 480), TexelAt(list.textures[0], 32 + 3, 0));
    EXPECT_EQ(TexelAt(list.textures[0], 3, 511), TexelAt(list.textures[0], 32 + 3, 31));
}

TEST_F(LightMaps, SmallImageRepeatsInEveryStrip)
{
    std::vector<uint32_t> rows = RingImage(8, 8);
    LightMapList list;
    ASSERT_EQ(BuildLightMaps(list, 0, 8, 8, rows.data(), 512, 32), 0);
    ASSERT_EQ(list.count, 1);
    for (int column : {0, 1, 63})
        for (int y : {0, 7, 8, 480, 511})
            EXPECT_EQ(TexelAt(list.textures[0], column * 8 + 5, y), RingTexel(y % 8, 5))
                << "strip " << column << " row " << y;
}

TEST_F(LightMaps, TexelConversion)
{
    struct Case {
        uint8_t byte;
        uint16_t plain, doubled;
    };
    const Case cases[] = {{0, 0, 0},     {7, 0, 1},     {8, 1, 2},     {100, 12, 25},
                          {127, 15, 31}, {128, 16, 31}, {200, 25, 31}, {255, 31, 31}};
    for (const Case& c : cases) {
        const uint32_t grey = c.byte * 0x010101u | 0xFF000000u;
        const uint16_t plain = uint16_t(c.plain << 10 | c.plain << 5 | c.plain);
        const uint16_t doubled = uint16_t(c.doubled << 10 | c.doubled << 5 | c.doubled);
        EXPECT_EQ(LightMapTexel(grey, 0), plain) << int(c.byte);
        EXPECT_EQ(LightMapTexel(grey, 1), doubled) << int(c.byte);
    }
    // Channels stay apart, and the fourth byte never sets the alpha bit.
    EXPECT_EQ(LightMapTexel(0xFF0000C8u, 0), uint16_t(25 << 10));
    EXPECT_EQ(LightMapTexel(0xFF00C800u, 1), uint16_t(31 << 5));
    EXPECT_EQ(LightMapTexel(0xFFC80000u, 0), uint16_t(25));

    const uint32_t image[64] = {0xFF0000C8u};
    LightMapList list;
    ASSERT_EQ(BuildLightMaps(list, 1, 8, 8, image, 512, 32), 0);
    EXPECT_EQ(TexelAt(list.textures[0], 0, 0), uint16_t(31 << 10));
    EXPECT_EQ(TexelAt(list.textures[0], 1, 0), uint16_t(0));
}

// Layouts that would divide by zero or never advance are refused with a log line and leave
// the list empty.
TEST_F(LightMaps, RefusedLayouts)
{
    ScopedWorkDir dir;
    ASSERT_TRUE(SetLogPath((dir / "light.log").c_str()));
    StartLog();
    std::vector<uint32_t> image = RingImage(32, 64);
    struct Case {
        int width, rows, size, overlap;
        const uint32_t* image;
    };
    const Case cases[] = {
        {0, 64, 512, 32, image.data()},   {32, 0, 512, 32, image.data()},
        {-1, 64, 512, 32, image.data()},  {513, 64, 512, 32, image.data()},
        {32, 64, 512, 512, image.data()}, {32, 64, 512, -1, image.data()},
        {32, 64, 0, 0, image.data()},     {32, 64, 512, 32, nullptr},
    };
    for (const Case& c : cases) {
        LightMapList list;
        ASSERT_EQ(BuildLightMaps(list, 0, 32, 64, image.data(), 512, 32), 0);
        EXPECT_EQ(BuildLightMaps(list, 0, c.width, c.rows, c.image, c.size, c.overlap), -1)
            << c.width << " x " << c.rows << " size " << c.size << " overlap " << c.overlap;
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.textures, nullptr);
        EXPECT_EQ(FindTexture("!!LMAP00"), nullptr) << "the earlier maps were released";
    }
    StopLog();
    SetLogPath("deb.log");
    EXPECT_NE(ReadWholeFile(dir / "light.log").find("Light map refused : 513 x 64 rows"),
              std::string::npos);
}

// The device's release of every texture deletes the light-map records too; the list freed
// afterwards must not delete them a second time, and a new build makes them again.
TEST_F(LightMaps, FreeAfterTheCacheWasEmptied)
{
    std::vector<uint32_t> image = RingImage(32, 10000);
    LightMapList list;
    ASSERT_EQ(BuildLightMaps(list, 0, 32, 10000, image.data(), 512, 32), 0);
    FreeAllTextures(1);
    FreeLightMaps(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(FindTexture("!!LMAP00"), nullptr);
    ASSERT_EQ(BuildLightMaps(list, 0, 32, 10000, image.data(), 512, 32), 0);
    EXPECT_EQ(FindTexture("!!LMAP01"), list.textures[1]);
}

TEST_F(LightMaps, PlaceOnTheTrack)
{
    std::vector<uint32_t> image = RingImage(32, 10000);
    LightMapList list;
    ASSERT_EQ(BuildLightMaps(list, 0, 32, 10000, image.data(), 512, 32), 0);
    struct Case {
        int row, across, texture, x, y;
    };
    const Case cases[] = {{0, 0, 0, 0, 0},    {479, 31, 0, 31, 479},
                          {480, 0, 0, 32, 0}, {7679, 2, 0, 15 * 32 + 2, 479},
                          {7680, 2, 1, 2, 0}, {9999, 31, 1, 4 * 32 + 31, 399}};
    for (const Case& c : cases) {
        int texture = -1;
        float u = 0, v = 0;
        ASSERT_TRUE(LightMapPlace(list, c.row, c.across, &texture, &u, &v)) << c.row;
        EXPECT_EQ(texture, c.texture) << c.row;
        EXPECT_FLOAT_EQ(u, (c.x + 0.5f) / 512.0f) << c.row;
        EXPECT_FLOAT_EQ(v, (c.y + 0.5f) / 512.0f) << c.row;
        EXPECT_EQ(TexelAt(list.textures[texture], c.x, c.y), RingTexel(c.row, c.across)) << c.row;
    }
    int texture;
    float u, v;
    EXPECT_FALSE(LightMapPlace(list, 10000, 0, &texture, &u, &v));
    EXPECT_FALSE(LightMapPlace(list, -1, 0, &texture, &u, &v));
    EXPECT_FALSE(LightMapPlace(list, 0, 32, &texture, &u, &v));
}

// Triangles placed by their path positions: every corner's texel is the ring row and column
// it stands on, in the texture of the strip that starts at or before the triangle's first row;
// a triangle over the ring's end reads rows 0, 1 ... after the last one, from the last strip.
TEST_F(LightMaps, TrianglesFromPathPositions)
{
    constexpr int rows = 10000, width = 32;
    std::vector<uint32_t> image = RingImage(width, rows);
    LightMapList list;
    ASSERT_EQ(BuildLightMaps(list, 0, width, rows, image.data(), 512, 32), 0);
    struct Corner {
        int row, column;
    };
    struct Case {
        Corner corner[3];
        int texture;
    };
    const Case cases[] = {
        {{{0, 0}, {1, 31}, {3, 16}}, 0},
        // Rows 478..482 cross the start of strip 1 but stay in strip 0's overlap.
        {{{478, 5}, {482, 5}, {480, 6}}, 0},
        {{{7680, 2}, {7683, 2}, {7681, 30}}, 1},
        // Over the ring's end: strip 20 holds rows 9600..10111, that is 0..111 again.
        {{{9998, 0}, {0, 31}, {2, 12}}, 1},
        {{{1, 7}, {9999, 7}, {9997, 8}}, 1},
    };
    for (const Case& c : cases) {
        float along[3], across[3], u[3], v[3];
        for (int k = 0; k < 3; k++) {
            along[k] = float(c.corner[k].row) / float(rows);
            across[k] = float(c.corner[k].column) / float(width - 1);
        }
        int texture = -1;
        ASSERT_TRUE(LightMapTriangle(list, along, across, &texture, u, v));
        ASSERT_EQ(texture, c.texture) << "first row " << c.corner[0].row;
        for (int k = 0; k < 3; k++) {
            const int x = int(u[k] * 512.0f), y = int(v[k] * 512.0f);
            // Texel centres: filtering reads this texel alone.
            EXPECT_NEAR(u[k] * 512.0f - float(x), 0.5f, 0.01f);
            EXPECT_NEAR(v[k] * 512.0f - float(y), 0.5f, 0.01f);
            EXPECT_EQ(TexelAt(list.textures[texture], x, y),
                      RingTexel(c.corner[k].row, c.corner[k].column))
                << "row " << c.corner[k].row << " column " << c.corner[k].column;
        }
    }
    // Between texels the coordinates run on: a quarter of the way from row 100 to 101.
    const float along[3] = {100.25f / rows, 101.0f / rows, 100.0f / rows};
    const float across[3] = {0.0f, 0.5f, 1.0f};
    float u[3], v[3];
    int texture = -1;
    ASSERT_TRUE(LightMapTriangle(list, along, across, &texture, u, v));
    EXPECT_NEAR(v[0], 100.75f / 512.0f, 1e-5f);
    EXPECT_NEAR(u[1], (15.5f + 0.5f) / 512.0f, 1e-5f);
    EXPECT_NEAR(u[2], (31.0f + 0.5f) / 512.0f, 1e-5f);
    LightMapList empty;
    EXPECT_FALSE(LightMapTriangle(empty, along, across, &texture, u, v));
}

// The world's flat map through the world mesh table: one texture of the halved sun colour,
// doubled back on a device that cannot blend at double brightness.
TEST_F(LightMaps, WorldFlatMapThroughTheTable)
{
    const WorldMeshRenderTable saved = WorldMeshRender;
    const int savedOverBright = OverBright;
    WorldMeshRender.CreateLightMap = CreateWorldLightMap;
    WorldMeshRender.FreeLightMap = FreeWorldLightMap;
    for (int overBright : {1, 0}) {
        OverBright = overBright;
        BuildFlatLightMap();
        TextureRecord* t = FindTexture("!!LMAP00");
        ASSERT_NE(t, nullptr);
        const uint16_t c = overBright ? 15 : 31;  // 127 >> 3, or min(31, 127 >> 2)
        EXPECT_EQ(TexelAt(t, 511, 511), uint16_t(c << 10 | c << 5 | c));
        FreeWorldLightMaps();
        EXPECT_EQ(FindTexture("!!LMAP00"), nullptr);
    }
    EXPECT_EQ(CreateWorldLightMap(nullptr, 8, 8, 512, 32), nullptr);
    OverBright = savedOverBright;
    WorldMeshRender = saved;
}

}  // namespace
