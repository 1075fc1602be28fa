/*
 * Checks the readers for a car's part list and item table, and the helpers for material colour
 * slots, face planes and mass elements. The reader tests write raw records with the data-file
 * writer, reopen the file through Fixture and compare what comes back, so the order of the write
 * calls is the file layout being tested. Refused input must give a fixed error text and leave the
 * output containers empty. The remaining tests work on values in memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "physics/cardef.h"
#include "physics/wheel.h"

namespace fs = std::filesystem;

namespace {

// Writes a fixture through the data-file writer and opens it for reading.
struct Fixture {
    fs::path path;
    DataFile out;
    DataFile in;
    int version = 0;
    // Opens only the writer, stamped with format version v. The file is named after the running
    // test, so a loop that makes a fixture per round reuses one path and needs the previous
    // fixture destroyed first.
    explicit Fixture(int v)
    {
        path = fs::temp_directory_path() /
               ("zyn_cardef_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        CreateDataFile(out, nullptr, path.c_str(), "ZYNTST", v);
    }
    // Call this once, after the last write: the writer is closed first so that its data is in the
    // file before the reader opens it. The version member is 0 until this call fills it from the
    // file.
    DataFile& Open()
    {
        CloseDataFile(out);
        OpenDataFile(in, nullptr, path.c_str(), "ZYNTST", &version, 65535, false);
        return in;
    }
    ~Fixture()
    {
        // The reader is closed before the file is removed, because Windows does not delete a file
        // that is still open.
        CloseDataFile(in);
        fs::remove(path);
    }
};

// One link record: two point indices as words, then strength and flags. A negative index names an
// anchor instead of a point, and reads back negative because words are sign-extended.
void WriteLink(DataFile& f, int a, int b, float strength, int flags)
{
    WriteWord(f, a);
    WriteWord(f, b);
    WriteFloat(f, strength);
    WriteInt(f, flags);
}

// One point record. Coordinates are fixed point with 65536 as one unit, and only position and kind
// vary between callers; the other fields are fillers that no test reads back.
void WritePoint(DataFile& f, int x, int y, int z, uint8_t kind)
{
    WriteInt(f, x);
    WriteInt(f, y);
    WriteInt(f, z);
    WriteFloat(f, 7.0f);
    WriteWord(f, 0);
    WriteByte(f, kind);
    WriteByte(f, 0);
}

}  // namespace

TEST(CarDef_Parts, LinkStrengthsAndEvaluation)
{
    Fixture fx(252);
    DataFile& w = fx.out;
    WriteInt(w, 3);
    WritePoint(w, 65536, 0, 0, 1);
    WritePoint(w, 0, 65536, 0, 2);
    WritePoint(w, 0, 0, 65536, 0);
    WriteInt(w, 5);
    // Strengths are limited to the range 0.5 to 40 on reading, which this link and the next test
    // from both sides.
    WriteLink(w, 0, 1, 100.0f, 1);   // stored as 40, marks both points
    WriteLink(w, 1, 2, 0.1f, 0);     // stored as 0.5
    WriteLink(w, 2, -3, 100.0f, 2);  // flag bit 1: 100 is the derived strength
    WriteLink(w, -1, -2, 5.0f, 0);   // both anchors: dropped
    WriteLink(w, 0, -5, 4.0f, 0);
    DataFile& f = fx.Open();

    std::vector<CarPartPoint> points;
    std::vector<CarPartLink> links;
    std::string error;
    ASSERT_TRUE(CarPartsRead(points, links, f, &error)) << error;
    ASSERT_EQ(points.size(), 3u);
    ASSERT_EQ(links.size(), 4u) << "the link between two anchors is dropped";
    EXPECT_EQ(points[0].Kind, 1);
    EXPECT_EQ(points[1].Pos.y, 65536);
    EXPECT_FLOAT_EQ(links[0].Strength, 40.0f);
    EXPECT_FLOAT_EQ(links[1].Strength, 0.5f);
    // With flag bit 1 the number in the file goes to Derived and Strength stays 0, so the limit of
    // 40 does not apply to it.
    EXPECT_FLOAT_EQ(links[2].Strength, 0.0f);
    EXPECT_FLOAT_EQ(links[2].Derived, 100.0f);

    uint32_t carFlags = 0x200 | 0x800 | 0x1000 | 0x1;
    EvaluateCarParts(points, links, carFlags);
    // The derived strength is a hundredth of the square root: 40 gives about 0.0632, and the
    // anchor link's 4 gives 0.02.
    EXPECT_FLOAT_EQ(links[0].Derived, std::sqrt(40.0f) * 0.01f);
    EXPECT_FLOAT_EQ(links[3].Strength, 0.0f) << "a link to an anchor loses its strength";
    EXPECT_FLOAT_EQ(links[3].Derived, 0.02f) << "but keeps the derived one";
    // Point 0 has links of 0.0632 and 0.02 and must show the stronger one, not their sum.
    EXPECT_FLOAT_EQ(points[0].Strength, std::sqrt(40.0f) * 0.01f);
    EXPECT_FLOAT_EQ(points[1].Strength, std::sqrt(40.0f) * 0.01f);
    // Link 2 also touches this point with a derived strength of 100, yet the result is about
    // 0.0071, from link 1 alone.
    EXPECT_FLOAT_EQ(points[2].Strength, std::sqrt(0.5f) * 0.01f);
    // Link 0 has flag bit 0 set and marks its two end points; neither link at point 2 has that
    // bit.
    EXPECT_EQ(points[0].Flags & 1, 1);
    EXPECT_EQ(points[2].Flags & 1, 0);
    EXPECT_EQ(carFlags, 0x1u | 0x200 | 0x800 | 0x1000);
}

// Each case breaks one thing. With two points the valid indices are 0 and 1, so 2 is the first one
// past the end, and anchors go down to -6, so -7 is the first one below.
TEST(CarDef_Parts, BadIndicesAndCountsAreRefused)
{
    struct Case {
        const char* name;
        int points, links;
        int a, b;
    };
    const Case cases[] = {
        {"point index past the points", 2, 1, 0, 2},
        {"anchor below -6", 2, 1, -7, 0},
        {"point count beyond the data", 1000000, 0, 0, 0},
        {"negative link count", 1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture fx(252);
        DataFile& w = fx.out;
        WriteInt(w, c.points);
        // At most four points are written, so a count of 1000000 promises far more data than the
        // file holds.
        for (int i = 0; i < c.points && i < 4; i++)
            WritePoint(w, 0, 0, 0, 0);
        // The oversized case ends after its points, since the reader has to fail before it gets to
        // any links.
        if (c.points < 4) {
            WriteInt(w, c.links);
            for (int i = 0; i < c.links; i++)
                WriteLink(w, c.a, c.b, 1.0f, 0);
        }
        DataFile& f = fx.Open();
        std::vector<CarPartPoint> points;
        std::vector<CarPartLink> links;
        std::string error;
        EXPECT_FALSE(CarPartsRead(points, links, f, &error)) << c.name;
        // Points that were read before a bad link must be dropped as well, so a caller never sees
        // half a list.
        EXPECT_TRUE(points.empty() && links.empty()) << c.name;
        EXPECT_EQ(error, "Bad part list") << c.name;
    }
}

// Writes the same bytes as version 251 and as 252. For 251 the reader swaps the first two pairs
// with the last two and changes the items' pair indices to match: 0 and 1 become 2 and 3, while 2
// and 3 become 0 and 1. Each item therefore still refers to the same pair values.
TEST(CarDef_Items, OldPairOrderIsRemapped)
{
    for (int version : {251, 252}) {
        Fixture fx(version);
        DataFile& w = fx.out;
        WriteInt(w, 4);  // pairs: the first has a second value of 0
        const float pairs[4][2] = {{0.1f, 0.0f}, {0.2f, 0.3f}, {0.3f, 0.31f}, {0.4f, 0.32f}};
        for (auto& p : pairs) {
            WriteFloat(w, p[0]);
            WriteFloat(w, p[1]);
        }
        WriteWord(w, 3);  // first material count, limited to 1
        WriteWord(w, 2);  // entries
        // An entry is 16 bytes: four colour bytes and a name padded to 12. The literal is split
        // after \xFF because the b and C that follow are hex digits and would be taken into the
        // escape.
        WriteBlock(w,
                   "\x10\x20\x30\xFF"
                   "bC1rim\0\0\0\0\0\0",
                   16);
        WriteBlock(w,
                   "\x01\x02\x03\xFF"
                   "spoke\0\0\0\0\0\0\0",
                   16);
        WriteByte(w, 2);  // items
        // Three bytes follow the item count whether there are two items, as here, or one, as in
        // the next test.
        WriteByte(w, 0);
        WriteByte(w, 1);  // flags
        WriteByte(w, 0);
        for (int v : {0, 1, 0, 1})
            WriteWord(w, v);
        for (int v : {2, 3, -1, 0})
            WriteWord(w, v);
        DataFile& f = fx.Open();
        CarItemTable t;
        CarItemTableInit(t);
        std::string error;
        // The version passed is the one read back from the file, and it decides whether the pairs
        // are remapped.
        ASSERT_TRUE(CarItemTableRead(t, f, fx.version, &error)) << error;
        EXPECT_EQ(t.MaterialCount1, 1);
        ASSERT_EQ(t.Materials.size(), 2u);
        EXPECT_EQ(t.Items[1].Values[2], -1) << "values are sign-extended words";
        EXPECT_EQ(t.Bytes[1], 1);
        if (version == 251) {
            EXPECT_FLOAT_EQ(t.Pairs.items[0].a, 0.3f);
            EXPECT_FLOAT_EQ(t.Pairs.items[2].a, 0.1f);
            EXPECT_EQ(t.Items[0].Values[0], 2);
            EXPECT_EQ(t.Items[0].Values[1], 3);
            EXPECT_EQ(t.Items[1].Values[0], 0);
            EXPECT_EQ(t.Items[1].Values[1], 1);
        } else {
            EXPECT_FLOAT_EQ(t.Pairs.items[0].a, 0.1f);
            EXPECT_EQ(t.Items[0].Values[0], 0);
            EXPECT_EQ(t.Items[1].Values[0], 2);
        }
        int colour = 0;
        float share = 0;
        // The name bC1rim has C as its second character and 1 as its third, which gives slot 1 at
        // full share; spoke has no such pair.
        EXPECT_TRUE(CarMaterialColourSlot(t.Materials[0], colour, share));
        EXPECT_EQ(colour, 1);
        EXPECT_FLOAT_EQ(share, 1.0f);
        EXPECT_FALSE(CarMaterialColourSlot(t.Materials[1], colour, share));

        // The rim profile takes the first material's colour.
        WheelDef d;
        // Sets up the whole definition first, so the fields not assigned below have defined values
        // when the geometry is built.
        WheelDefConstruct(d);
        d.TyreWidth = 0.2f;
        d.AspectRatio = 0.5f;
        d.RimRadius = 0.2f;
        d.RimWidth = 0.18f;
        BuildTyreGeometry(d, 0.0f, &t, false, false);
        // The last profile point belongs to the rim, and 0x10 is the first colour byte of the
        // first material.
        const WheelProfilePoint& rim = d.Profile[d.ProfileCount - 1];
        EXPECT_EQ(rim.Kind, 0);
        EXPECT_EQ(rim.Colour[0], 0x10);
        CarItemTableFree(t);
    }
}

// Apart from pair index 5 the table is well formed, so the refusal can come only from that index.
// Materials read before it must be gone too.
TEST(CarDef_Items, IndicesOutsideTheTableAreRefused)
{
    Fixture fx(252);
    DataFile& w = fx.out;
    WriteInt(w, 2);
    for (int i = 0; i < 4; i++)
        WriteFloat(w, 0.1f);
    WriteWord(w, 1);
    WriteWord(w, 1);
    WriteBlock(w,
               "\x10\x20\x30\xFF"
               "m\0\0\0\0\0\0\0\0\0\0\0",
               16);
    WriteByte(w, 1);
    WriteByte(w, 0);
    WriteByte(w, 0);
    WriteByte(w, 0);
    for (int v : {0, 5, 0, 0})  // pair 5 of 2
        WriteWord(w, v);
    DataFile& f = fx.Open();
    CarItemTable t;
    CarItemTableInit(t);
    std::string error;
    EXPECT_FALSE(CarItemTableRead(t, f, fx.version, &error));
    EXPECT_EQ(error, "Bad item table");
    EXPECT_TRUE(t.Items.empty() && t.Materials.empty());
}

// The second character picks the share (C and M 1.0, D 0.6, E 0.4) and the third the slot, 1 to 4.
// The first character plays no part, and a name too short to have both gives no slot.
TEST(CarDef_Materials, ColourSlots)
{
    struct Case {
        const char* name;
        bool slot;
        int colour;
        float share;
    };
    const Case cases[] = {
        {"xC1", true, 1, 1.0f}, {"xm4", true, 4, 1.0f}, {"xD2", true, 2, 0.6f},
        {"xe3", true, 3, 0.4f}, {"xC5", false, 0, 0},   {"xF1", false, 0, 0},
        {"x", false, 0, 0},     {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        CarMaterial m{};
        std::snprintf(m.Name, sizeof m.Name, "%s", c.name);
        int colour = 0;
        float share = 0;
        EXPECT_EQ(CarMaterialColourSlot(m, colour, share), c.slot) << c.name;
        // Colour and share are compared only when a slot is found; their values after a false
        // result are left open.
        if (c.slot) {
            EXPECT_EQ(colour, c.colour) << c.name;
            EXPECT_FLOAT_EQ(share, c.share) << c.name;
        }
    }
}

TEST(CarDef_Planes, NormalsFromThreePoints)
{
    const FxVector o{0, 0, 0}, x{65536, 0, 0}, y{0, 65536, 0}, far{3 * 65536, 0, 0};
    FacePlane p;
    // The normal is (second - first) x (third - first) scaled to a length of 65536, so the x and y
    // axes give +z. Swapping two points would turn it round.
    PlaneFromPoints(p, &o, &x, &y, 42, 3);
    EXPECT_EQ(p.Normal.x, 0);
    EXPECT_EQ(p.Normal.y, 0);
    EXPECT_EQ(p.Normal.z, 65536);
    EXPECT_EQ(p.Value, 42);
    EXPECT_EQ(p.Flag, 3);
    // The plane keeps pointers to the points, not copies, so the points must outlive it.
    EXPECT_EQ(p.Points[2], &y);

    PlaneFromPoints(p, &o, &x, &far, 0, 0);
    EXPECT_EQ(p.Normal.x, 0);
    EXPECT_EQ(p.Normal.y, 0);
    EXPECT_EQ(p.Normal.z, 0) << "collinear points";

    // Points far apart do not overflow the differences.
    const FxVector a{-2000000000, 0, 0}, b{2000000000, 0, 0}, c{-2000000000, 65536, 0};
    // b.x - a.x is 4000000000, beyond the 32-bit limit of 2147483647, so the differences have to
    // be taken in a wider type.
    PlaneFromPoints(p, &a, &b, &c, 0, 0);
    EXPECT_EQ(p.Normal.z, 65536);

    MassElement e;
    MassElementInit(e, 12.5f, Vec3{0.1f, 0.2f, 0.3f}, Vec3{0.5f, 0.5f, 0.25f}, 9);
    EXPECT_FLOAT_EQ(e.Mass, 12.5f);
    // The size is stored as passed, so callers give half extents, not full ones.
    EXPECT_FLOAT_EQ(e.HalfSize.z, 0.25f);
    EXPECT_EQ(e.Word, 9u);
}
