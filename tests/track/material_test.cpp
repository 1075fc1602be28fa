/*
 * Checks how material tables are written, read, coloured and marked. File cases build materials in
 * memory, turn them into bytes with TableBytes and load them with ReadTable, so writer and reader
 * are tested as a pair; refusal cases spoil the material first or patch the bytes afterwards.
 * Colour and used-mark cases work on a table directly. The venue code and the render hooks are
 * globals, so the cases that set them put them back at the end.
 */
#include "track/material.h"

#include <gtest/gtest.h>

#include <cstring>

#include "track/worldobj_helper.h"

namespace {

WorldMaterial Plain(const char* name, int kind)
{
    WorldMaterial m;
    std::strncpy(m.Name, name, 15);
    std::strcpy(m.Texture, "grass.jpg");
    m.Kind = uint8_t(kind);
    m.Tint[0] = m.Tint[1] = m.Tint[2] = m.Tint[3] = 255;
    return m;
}

// Two columns 0.5 m and 1.5 m wide, two rows; palette red and blue (blue flagged).
WorldMaterial Gridded()
{
    WorldMaterial m = Plain("asphalt", 1);
    m.Rows = 2;
    // Red is the lowest byte, 0xC8 = 200, and blue the third, 0x64 = 100. The top byte holds the
    // flag, 1 on the blue entry.
    m.Palette = {0x000000C8u, 0x01640000u};
    m.PaletteCount = 2;
    // Edges are running positions in 16.16 fixed point, not widths: 0.5 m and 2.0 m, which makes
    // the second column 2.0 - 0.5 = 1.5 m wide.
    m.ColumnEdges = {32768, 131072};
    m.Columns = 2;
    // Cells run row by row: red, blue, then empty, red. 255 marks an empty cell and passes the
    // palette range check on reading.
    m.Cells = {0, 1, 255, 0};
    m.Value = 0x00030201;
    m.Flags = MAT_KEPT | MAT_TOUCH_LEVEL2;
    return m;
}

bool ReadTable(MaterialTable& t, const std::vector<uint8_t>& bytes, std::string* error,
               size_t length = SIZE_MAX)
{
    DataFile f;
    OpenWorldBytes(f, bytes, std::min(length, bytes.size()));
    return ReadMaterialTable(t, f, WORLD_VERSION, error);
}

std::vector<uint8_t> TableBytes(const std::vector<WorldMaterial>& ms, int format)
{
    MaterialTable t;
    t.Materials = ms;
    t.Count = int(ms.size());
    return WorldBytes([&](DataFile& f) { WriteMaterialTable(f, t, format); });
}

TEST(MaterialTable, BothFormatsRoundTrip)
{
    for (int format : {0, 1}) {
        WorldMaterial m = Gridded();
        m.Format = uint8_t(format);  // compact records with format 1 carry the extras
        m.ExtraInt[0] = 7;
        m.ExtraFloat[2] = 3.5f;
        MaterialTable t;
        std::string error;
        ASSERT_TRUE(ReadTable(t, TableBytes({m, Plain("kerb", 4)}, format), &error))
            << format << error;
        ASSERT_EQ(t.Count, 2);
        const WorldMaterial& r = t.Materials[0];
        EXPECT_STREQ(r.Name, "asphalt");
        EXPECT_EQ(r.Rows, 2);
        EXPECT_EQ(r.Palette, m.Palette);
        EXPECT_EQ(r.ColumnEdges, m.ColumnEdges);
        EXPECT_EQ(r.Cells, m.Cells);
        EXPECT_EQ(r.Value, m.Value);
        EXPECT_EQ(r.Kind, 1);
        EXPECT_EQ(r.Flags, m.Flags);
        EXPECT_EQ(t.Materials[1].Kind, 4);
        if (format == 1) {
            EXPECT_EQ(r.ExtraInt[0], 7);
            EXPECT_EQ(r.ExtraFloat[2], 3.5f);
        }
    }
}

// Materials go in as kind 2, so a 9 shows that the name rule fired. The prefix fence matches in
// either case, while BIN_L_A must match whole and in capitals.
TEST(MaterialTable, FenceNamesGetTheFenceKind)
{
    struct Case {
        const char* name;
        int format;
        int want;
    };
    const Case cases[] = {
        {"fence_wire", 0, 9}, {"FENCE", 0, 9},    {"FeNcEpost", 0, 9},
        {"BIN_L_A", 0, 9},    {"BIN_L_AB", 0, 2}, {"bin_l_a", 0, 2},
        {"fenc", 0, 2},       {"my fence", 0, 2}, {"fence_wire", 1, 2},  // compact: no rule
    };
    for (const Case& c : cases) {
        MaterialTable t;
        ASSERT_TRUE(ReadTable(t, TableBytes({Plain(c.name, 2)}, c.format), nullptr)) << c.name;
        EXPECT_EQ(t.Materials[0].Kind, c.want) << c.name << " format " << c.format;
    }
}

// A swap depends on venue and texture together: adboard_b.jpg changes at TF but not at TE. The
// number in the new name follows the old one, with b giving 2 and BANNER5 giving 5.
TEST(MaterialTable, AdvertisementsAreSubstitutedPerVenue)
{
    struct Case {
        const char* venue;
        const char* texture;
        const char* want;
    };
    const Case cases[] = {
        {"TF", "adboard_b.jpg", "TF_ADS2.jpg"}, {"TE", "BANNER5.JPG", "TE_ADS5.jpg"},
        {"TG", "hoarding1.jpg", "TG_ADS1.jpg"}, {"TE", "adboard_b.jpg", "adboard_b.jpg"},
        {"TF", "grass.jpg", "grass.jpg"},       {"TE", "grass.jpg", "grass.jpg"},
        {"TG", "grass.jpg", "grass.jpg"},       {"TA", "banner1.jpg", "banner1.jpg"},
    };
    for (const Case& c : cases) {
        char name[16] = {};
        std::strcpy(name, c.texture);
        SubstituteAdTextureFor(c.venue, name);
        EXPECT_STREQ(name, c.want) << c.venue << " " << c.texture;
    }
    // Here the reader makes the swap itself and takes the venue from this global, so a code left
    // set would affect later reads too.
    std::strcpy(AdVenueCode, "TF");
    WorldMaterial m = Plain("board", 0);
    std::strcpy(m.Texture, "adboard_a.jpg");
    MaterialTable t;
    ASSERT_TRUE(ReadTable(t, TableBytes({m}, 0), nullptr));
    EXPECT_STREQ(t.Materials[0].Texture, "TF_ADS1.jpg");
    AdVenueCode[0] = 0;
}

TEST(MaterialTable, AverageColourWeighsColumnsByWidth)
{
    MaterialTable t;
    t.Materials = {Gridded()};
    ComputeMaterialColours(t);
    const WorldMaterial& m = t.Materials[0];
    // Row 0: red over 0.5 m, blue over 1.5 m; row 1: empty, red over 1.5 m. Sums per row
    // count; divided by the two rows.
    EXPECT_EQ(m.AvgColour[0], (100 + 300) / 2);
    EXPECT_EQ(m.AvgColour[1], 0);
    // The one blue cell gives 100 x 1.5 m = 150, halved for the two rows. The total width is not
    // divided out.
    EXPECT_EQ(m.AvgColour[2], 150 / 2);
    EXPECT_EQ(m.AvgColour[3], 1);
    EXPECT_TRUE(m.Flags & MAT_COLOURED);
    ApplyMaterialTint(t.Materials[0]);
    // 255 x 200 = 51000, and the shift by 8 leaves 199: full tint is 255 while the shift divides
    // by 256.
    EXPECT_EQ(t.Materials[0].Shade[0], (255 * 200) >> 8);
    EXPECT_EQ(t.Materials[0].Shade[3] & 1, 1);
}

TEST(MaterialTable, EmptyCellsGiveBlackAndNoColouredFlag)
{
    MaterialTable t;
    WorldMaterial m = Gridded();
    m.Cells = {255, 255, 255, 255};
    // USED and COLOURED are set beforehand to show that the colour pass clears both, while KEPT
    // and TOUCH_LEVEL2 survive it.
    m.Flags = MAT_KEPT | MAT_USED | MAT_COLOURED | MAT_TOUCH_LEVEL2;
    t.Materials = {m};
    ComputeMaterialColours(t);
    EXPECT_EQ(t.Materials[0].AvgColour[0], 0);
    EXPECT_EQ(t.Materials[0].AvgColour[1], 0);
    EXPECT_EQ(t.Materials[0].AvgColour[2], 0);
    EXPECT_EQ(t.Materials[0].Flags, MAT_KEPT | MAT_TOUCH_LEVEL2);

    WorldMaterial none = Plain("none", 0);  // no rows: nothing to divide by
    t.Materials = {none};
    ComputeMaterialColours(t);
    EXPECT_EQ(t.Materials[0].AvgColour[0], 0);
}

TEST(MaterialTable, FourIndexCellsAverageOverTwiceTheRows)
{
    MaterialTable t;
    t.FourIndexCells = 1;
    WorldMaterial m = Plain("four", 0);
    m.Rows = 1;
    m.Palette = {0x000000C8u};
    m.PaletteCount = 1;
    m.ColumnEdges = {65536};
    m.Columns = 1;
    // One 32-bit cell packs four one-byte indices, here 0, 0, 255, 255 from the low byte up. Two
    // reds at a width of 1 m sum to 400, and dividing by 2 x 1 row gives 200.
    m.Cells = {0xFFFF0000u};  // two red indices, two empty
    t.Materials = {m};
    ComputeMaterialColours(t);
    EXPECT_EQ(t.Materials[0].AvgColour[0], 200);
}

Material* const kDefault = reinterpret_cast<Material*>(0x10);
Material* const kMissing = reinterpret_cast<Material*>(0x20);
Material* const kTexture = reinterpret_cast<Material*>(0x30);
Material* const kSky = reinterpret_cast<Material*>(0x40);

// The ending of the name picks blend or alpha test, and something must stand before it: ALPHA or
// ATEST alone gives no flag.
TEST(MaterialPrepare, DrawFlagsFromTheTextureName)
{
    MaterialRender.DefaultMaterial = [] { return kDefault; };
    MaterialRender.DefaultColour = [](uint8_t c[4]) { c[0] = c[1] = c[2] = c[3] = 200; };
    MaterialRender.MissingMaterial = [] { return kMissing; };
    MaterialRender.GetMaterial = [](const char*, int) { return kTexture; };
    // The null for a non-zero environment drives the fallback: S_ENV gets the missing material but
    // keeps its sky flag.
    MaterialRender.SkyMaterial = [](int environment) { return environment ? nullptr : kSky; };
    struct Case {
        const char* texture;
        uint8_t flags;
        Material* bound;
    };
    const Case cases[] = {
        {"glassALPHA", MAT_DRAW_BLEND, kTexture},
        {"glass_alp15", MAT_DRAW_BLEND, kTexture},
        {"treeALP24", MAT_DRAW_BLEND, kTexture},
        {"wireatest", MAT_DRAW_ALPHA_TEST, kTexture},
        {"ATEST", 0, kTexture},
        {"ALPHA", 0, kTexture},
        {"s_sky", MAT_DRAW_SKY, kSky},
        {"S_ENV", MAT_DRAW_SKY, kMissing},
        {"", 0, kDefault},
    };
    for (const Case& c : cases) {
        WorldMaterial m = Plain("x", 0);
        std::strcpy(m.Texture, c.texture);
        // Starting with every bit set shows that PrepareMaterial replaces old flags instead of
        // adding to them.
        m.DrawFlags = 0xFF;
        PrepareMaterial(m);
        EXPECT_EQ(m.DrawFlags, c.flags) << c.texture;
        EXPECT_EQ(m.RenderMaterial, c.bound) << c.texture;
    }
    WorldMaterial plain = Plain("x", 0);
    plain.Texture[0] = 0;
    PrepareMaterial(plain);
    EXPECT_EQ(plain.Tint[0], 200);
    // Putting back the default table removes the hooks and also sets up the last case, where a
    // textured material must end with a null RenderMaterial.
    MaterialRender = MaterialRenderTable();
    WorldMaterial headless = Plain("x", 0);
    PrepareMaterial(headless);
    EXPECT_EQ(headless.RenderMaterial, nullptr);
}

TEST(MaterialTable, BadInputIsRefusedAndLeavesNothing)
{
    WorldMaterial badKind = Gridded();
    badKind.Kind = 17;
    WorldMaterial badCell = Gridded();
    badCell.Cells[2] = 5;  // palette has two entries
    WorldMaterial badRows = Gridded();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"kind full", TableBytes({badKind}, 0)},
        {"kind compact", TableBytes({badKind}, 1)},
        {"palette index", TableBytes({badCell}, 0)},
        {"palette index compact", TableBytes({badCell}, 1)},
    };
    // A count of 65535 (read unsigned) larger than the file.
    std::vector<uint8_t> bigCount = TableBytes({Gridded()}, 0);
    bigCount[8] = 0xFF;
    bigCount[9] = 0xFF;
    cases.push_back({"count", bigCount});
    // A full record whose palette count is negative.
    std::vector<uint8_t> negPalette = TableBytes({Gridded()}, 0);
    const size_t paletteAt = 8 + 4 + 16 + 16 + 4 + 4 + 4 + 4;
    // The offsets add up to 60, so this is the top byte of a little-endian 32-bit count, and 0x80
    // sets its sign bit.
    negPalette[paletteAt + 3] = 0x80;
    cases.push_back({"palette count", negPalette});
    for (const Case& c : cases) {
        MaterialTable t;
        // The old entry shows that a refused read empties the table and does not keep earlier
        // content.
        t.Materials = {Plain("old", 0)};
        t.Count = 1;
        std::string error;
        EXPECT_FALSE(ReadTable(t, c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(t.Count, 0) << c.what;
        EXPECT_TRUE(t.Materials.empty()) << c.what;
    }
    // Every truncation of a good table fails.
    const std::vector<uint8_t> good = TableBytes({Gridded(), Plain("b", 3)}, 1);
    // The first 8 bytes come before the table's count, so cuts start there. The null error pointer
    // shows that the message is optional.
    for (size_t n = 8; n < good.size(); ++n) {
        MaterialTable t;
        EXPECT_FALSE(ReadTable(t, good, nullptr, n)) << n;
        EXPECT_EQ(t.Count, 0);
    }
}

TEST(MaterialTable, UsedMarks)
{
    MaterialTable t;
    t.Materials = {Plain("a", 0), Plain("b", 0)};
    t.Materials[0].Flags = MAT_USED | MAT_KEPT;
    ClearUsedMaterials(t);
    EXPECT_EQ(t.Materials[0].Flags, MAT_KEPT);
    MarkMaterialUsed(t, 1);
    // The table has indices 0 and 1, so 2 and -1 must be ignored.
    MarkMaterialUsed(t, 2);
    MarkMaterialUsed(t, -1);
    EXPECT_EQ(t.Materials[1].Flags, MAT_USED);
}

}  // namespace
