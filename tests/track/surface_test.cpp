/*
 * Exercises surfaces made of strips that run along curves between two track sections: contact
 * probes, normals, bumps, levels of detail, mesh rows, record reading and index linking. World1
 * builds two sections and a surface, links them and then computes bounds, and most tests start
 * from it. A probe is a point P and a vector D; the surface is looked for from P back against D,
 * and HitDepth tells in 16.16 how much of D lies beyond it. Tests that change the globals
 * CheckpointProbeMask or MeshRender reset them at the end.
 */
#include "track/surface.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core/checksum.h"
#include "track/material.h"
#include "track/section.h"
#include "track/trackbytes.h"
#include "zyndata/world_file.h"

namespace {

using Pt = SectionPt;

// Two sections (entities 0 and 1) facing forward along +y and one surface (entity 2) between
// them: curve c runs from stored point c of A to stored point c of B (B read reversed).
struct World1 {
    // The surface names its sections by their position in this list, so the sections must be
    // entries 0 and 1 and the surface entry 2.
    std::vector<WorldEntity*> entities;
    // The size must match the material count of 5 passed to LinkSurfaces; strips use index 3
    // unless a test asks for another.
    WorldMaterial materials[5];
    CurveSurface* surface = nullptr;

    World1(const std::vector<Pt>& profile, float length, std::vector<std::array<int, 2>> strips,
           int material = 3, float segment = 1.0f)
    {
        entities.push_back(NewTestSection(0, 0, 0.0f, profile));
        entities.push_back(NewTestSection(0, length, 0.0f, profile));
        std::vector<std::pair<int, int>> pairs;
        for (const std::array<int, 2>& st : strips)
            pairs.push_back({st[0], st[1]});
        surface = NewTestSurface(0, 1, static_cast<int>(profile.size()), pairs, material);
        surface->TextureLength = 1.0f;
        // Both lengths must be set before the link and bounds steps below, since the levels of
        // detail depend on SegmentLength.
        surface->SegmentLength = segment;
        entities.push_back(surface);
        const char* error = nullptr;
        // A gtest ASSERT returns from its function and cannot stand in a constructor, so a failed
        // link is reported here and construction goes on.
        EXPECT_TRUE(LinkSurfaces(entities.data(), 3, materials, nullptr, 5, &error)) << error;
        for (WorldEntity* e : entities)
            e->ComputeBounds();
    }
    ~World1()
    {
        for (WorldEntity* e : entities) {
            // World1 owns its entities; the model is released while the object still exists, then
            // the object is deleted.
            e->FreeModel();
            delete e;
        }
    }
};

ContactProbe EmptyProbe()
{
    ContactProbe p{};
    // Depth 0 means no hit so far. A probe reports a hit when it is deeper than the stored one, so
    // a leftover depth would hide shallower hits.
    p.HitDepth = 0;
    return p;
}

int Probe(CurveSurface& s, float x, float y, float z, float dx, float dy, float dz, ContactProbe& r)
{
    // P is the far end of the probe, so the crossing is P - t x D. With z = -1 and dz = -2 a floor
    // at 0 gives t = 0.5, reported as HitDepth 32768.
    FxVector P = {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
    FxVector D = {FxFromFloat(dx), FxFromFloat(dy), FxFromFloat(dz)};
    return s.ProbeSurface(P, D, r, nullptr, nullptr, nullptr);
}

TEST(CurveSurface, FlatSquareProbesTable)
{
    World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}});
    // The end lines have a small tolerance: 5 mm past y = 0 or y = 10 still hits, 2 cm past does
    // not. Sideways, 1.5 m outside the outer curve is a miss.
    const struct {
        float x, y;
        bool hit;
    } cases[] = {
        {0, 5, true},       {-4.9f, 0.5f, true}, {4.9f, 9.5f, true},
        {0, -0.005f, true}, {0, -0.02f, false},  {0, 10.005f, true},
        {0, 10.02f, false}, {6.5f, 5, false},    {-6.5f, 5, false},
    };
    for (const auto& c : cases) {
        ContactProbe r = EmptyProbe();
        int hit = Probe(*w.surface, c.x, c.y, -1.0f, 0, 0, -2.0f, r);
        EXPECT_EQ(hit, c.hit ? 1 : 0) << "at " << c.x << ", " << c.y;
        if (!hit)
            continue;
        EXPECT_EQ(r.HitPos.z, 0) << c.x << ", " << c.y;
        EXPECT_NEAR(r.HitPos.x / 65536.0, c.x, 1e-3);
        EXPECT_NEAR(r.HitNormal.x, 0.0f, 1e-4);
        EXPECT_NEAR(r.HitNormal.y, 0.0f, 1e-4);
        EXPECT_NEAR(r.HitNormal.z, 1.0f, 1e-4);
        EXPECT_EQ(r.HitSurface, &w.materials[3]);
        EXPECT_EQ(r.HitObject, nullptr);
        EXPECT_EQ(r.HitDepth, 32768);
    }
}

TEST(CurveSurface, ProbeAboveOrAwayNeverHits)
{
    World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}});
    // Three ways to miss: P is still above the floor, the vector points up so the crossing lies on
    // the wrong side of P, or the vector is parallel to the floor and gives no crossing.
    const struct {
        float z, dx, dy, dz;
    } cases[] = {{0.5f, 0, 0, -0.4f}, {-1.0f, 0, 0, 2.0f}, {-1.0f, 1.0f, 0, 0}};
    for (const auto& c : cases) {
        ContactProbe r = EmptyProbe();
        EXPECT_EQ(Probe(*w.surface, 0, 5, c.z, c.dx, c.dy, c.dz, r), 0) << c.z << " " << c.dz;
    }
    // A deeper hit already in the record is kept.
    ContactProbe r = EmptyProbe();
    // Alone this probe would reach depth 32768, less than these 40000, so it has to answer 0.
    r.HitDepth = 40000;
    EXPECT_EQ(Probe(*w.surface, 0, 5, -1.0f, 0, 0, -2.0f, r), 0);
}

TEST(CurveSurface, InReachWithinMarginOfEndLines)
{
    World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}});
    // A point at y = -0.5 or 10.5 lies 0.5 m past an end line, so a margin of 0.4 falls short and
    // 0.6 reaches it.
    const struct {
        float y, margin;
        int want;
    } cases[] = {{5, 0, 1}, {-0.5f, 0.4f, 0}, {-0.5f, 0.6f, 1}, {10.5f, 0.6f, 1}, {10.5f, 0.4f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(w.surface->SurfaceInReach(0, FxFromFloat(c.y), FxFromFloat(c.margin)), c.want)
            << c.y << " " << c.margin;
}

TEST(CurveSurface, WallGivesHorizontalNormal)
{
    // The second strip climbs from (5, 0) to (5, 2) and forms a wall on the right. Its normal
    // points to -x, back over the floor, and the probe pushes 0.5 m through it.
    World1 w({{-5, 0}, {5, 0}, {5, 2}}, 10.0f, {{0, 1}, {1, 2}});
    ContactProbe r = EmptyProbe();
    ASSERT_EQ(Probe(*w.surface, 5.5f, 5, 1.0f, 1.0f, 0, 0, r), 1);
    EXPECT_NEAR(r.HitPos.x / 65536.0, 5.0, 1e-3);
    EXPECT_NEAR(r.HitNormal.x, -1.0f, 1e-4);
    EXPECT_NEAR(r.HitNormal.y, 0.0f, 1e-4);
    EXPECT_NEAR(r.HitNormal.z, 0.0f, 1e-4);
    // The floor still answers under the wall's foot.
    ContactProbe floor = EmptyProbe();
    ASSERT_EQ(Probe(*w.surface, 4.0f, 5, -1.0f, 0, 0, -2.0f, floor), 1);
    EXPECT_NEAR(floor.HitNormal.z, 1.0f, 1e-4);
}

TEST(CurveSurface, BankedSurfaceGivesBankedNormal)
{
    World1 w({{-5, 0}, {5, 1}}, 10.0f, {{0, 1}});
    ContactProbe r = EmptyProbe();
    ASSERT_EQ(Probe(*w.surface, 0, 5, -1.0f, 0, 0, -3.0f, r), 1);
    // The strip rises 1 m over 10 m, so its normal is (-1, 0, 10) divided by the root of 101,
    // about (-0.0995, 0, 0.995). At x = 0 the height is halfway up, 0.5 m.
    const float len = std::sqrt(1.0f + 100.0f);
    EXPECT_NEAR(r.HitPos.z / 65536.0, 0.5, 2e-3);
    EXPECT_NEAR(r.HitNormal.x, -1.0f / len, 1e-3);
    EXPECT_NEAR(r.HitNormal.y, 0.0f, 1e-3);
    EXPECT_NEAR(r.HitNormal.z, 10.0f / len, 1e-3);
}

TEST(CurveSurface, CheckpointOnlyWhileMaskSet)
{
    World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}});
    w.surface->Checkpoint = 2;
    // Forward configurations use the low 16 bits and reverse ones the high 16. Mask 2 matches bit
    // 1; 1 << 17 is the reverse bit of configuration 1 and misses, because the high half here
    // holds bit 16.
    w.surface->CheckpointMask = 0x00010002;  // configuration 1 forward
    const struct {
        int32_t mask;
        int32_t want;
    } cases[] = {{0, 0}, {2, 2}, {4, 0}, {1 << 17, 0}};
    for (const auto& c : cases) {
        GroundProbe g{};
        CheckpointProbeMask = c.mask;
        FxVector P = {0, FxFromFloat(5), FxFromFloat(-1)};
        FxVector D = {0, 0, FxFromFloat(-2)};
        // The contact is found whatever the mask is; just the checkpoint depends on it. The probe
        // receives g.Contact, yet the answer is read from g, so a surface with a checkpoint needs
        // a Contact that sits inside a GroundProbe.
        EXPECT_EQ(w.surface->ProbeSurface(P, D, g.Contact, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(g.HitCheckpoint, c.want) << "mask " << c.mask;
    }
    // The mask is global, so it goes back to 0 for tests that run afterwards.
    CheckpointProbeMask = 0;
}

TEST(CurveSurface, LevelsOfDetailTable)
{
    // The first level has length / segment subdivisions, and the next ones fit (n - 1) / 2 in
    // whole numbers until 0: 7, 3, 1 or 4, 1. The last level reaches to 0x40000000; those before
    // it end at 64 m (0x400000) and 256 m (0x1000000).
    const struct {
        float segment;
        int count;
        int subdivisions[3];
        int32_t far[3];
    } cases[] = {
        {10.0f / 7.0f, 3, {7, 3, 1}, {0x400000, 0x1000000, 0x40000000}},
        {10.0f / 4.0f, 2, {4, 1, 0}, {0x400000, 0x40000000, 0}},
        {5.0f, 1, {2, 0, 0}, {0x40000000, 0, 0}},
        {100.0f, 1, {1, 0, 0}, {0x40000000, 0, 0}},
        {0.0f, 1, {1, 0, 0}, {0x40000000, 0, 0}},
    };
    for (const auto& c : cases) {
        // The 100 m and 0 m segments test the lower limit: a segment longer than the curve, or of
        // no length, still gives one level with one subdivision.
        World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}}, 3, c.segment);
        ASSERT_EQ(w.surface->LodCount, c.count) << c.segment;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(w.surface->Lods[i].Subdivisions, c.subdivisions[i]) << c.segment;
            EXPECT_EQ(w.surface->Lods[i].FarDistance, c.far[i]) << c.segment;
        }
    }
}

TEST(CurveSurface, MeshRowsAndBounds)
{
    World1 w({{-5, 0}, {5, 1}}, 10.0f, {{0, 1}}, 3, 2.5f);
    CurveSurface& s = *w.surface;
    // Interior rows carry the rounding of the 16.16 width fractions (a few 1/65536 m).
    EXPECT_NEAR(s.MinX / 65536.0, -5.0, 1e-3);
    EXPECT_NEAR(s.MaxX / 65536.0, 5.0, 1e-3);
    EXPECT_NEAR(s.MinY / 65536.0, 0.0, 1e-3);
    EXPECT_NEAR(s.MaxY / 65536.0, 10.0, 1e-3);
    EXPECT_NEAR(s.MaxZ / 65536.0, 1.0, 1e-3);
    // The radius is half the diagonal of the box: half sizes of 5, 5 and 0.5 m give the root of
    // 50.25, about 7.09 m.
    EXPECT_NEAR(s.Radius / 65536.0, std::sqrt(25.0 + 25.0 + 0.25), 1e-3);
    // Four subdivisions make five rows of two curve points, stored row by row, so point c of row i
    // is at i * 2 + c. The two extra slots catch a write past the end.
    std::vector<FxVector> rows(5 * 2 + 2, FxVector{7, 7, 7});
    SurfaceMeshRows(s, 4, rows.data());
    for (int i = 0; i <= 4; ++i) {
        EXPECT_NEAR(rows[i * 2].y / 65536.0, 2.5 * i, 1e-3) << i;
        EXPECT_NEAR(rows[i * 2].x / 65536.0, -5.0, 1e-3) << i;
        EXPECT_NEAR(rows[i * 2 + 1].z / 65536.0, 1.0, 1e-3) << i;
    }
    EXPECT_EQ(rows[10].x, 7);  // sentinel past the last row untouched
}

TEST(CurveSurface, BumpTablesCrcIsFrozen)
{
    // CrcBuffer needs the table that InitCrcTable fills. Building the bump tables twice shows that
    // the second build starts afresh and does not add to the first.
    InitCrcTable();
    BuildBumpTables();
    uint32_t crc = CrcBuffer(BumpHeights, sizeof BumpHeights);
    BuildBumpTables();
    EXPECT_EQ(CrcBuffer(BumpHeights, sizeof BumpHeights), crc);
    // The fixed value pins the exact table bytes, so a change in how they are made fails here even
    // if the range checks below still pass.
    EXPECT_EQ(crc, 2259985763u) << crc;
    int lo = 0, hi = 0;
    for (int8_t v : BumpHeights) {
        lo = std::min<int>(lo, v);
        hi = std::max<int>(hi, v);
    }
    EXPECT_GE(lo, -32);
    EXPECT_LE(hi, 32);
    // At the sampled points the ramp is half its index: 32 at 64 and 64 at 128.
    EXPECT_EQ(BumpRamp[0], 0);
    EXPECT_EQ(BumpRamp[128], 64);
    EXPECT_EQ(BumpRamp[64], 32);
}

TEST(CurveSurface, BumpWordsRefusedOutsideTables)
{
    World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}});
    FxVector p = {FxFromFloat(1.25f), FxFromFloat(2.5f), 0};
    // The shift sits above the low 16 bits: 0x000F4001 holds 15 and 0x00204001 holds 32, both
    // refused, while 0x00104001 holds 16 and gives a bump. A refused word yields offset 0, not an
    // error.
    const struct {
        uint32_t word;
        int32_t t;
        bool zero;
    } cases[] = {
        {0x000F4001u, 0x8000, true},   // shift 15
        {0x00204001u, 0x8000, true},   // shift 32
        {0x00104002u, 0x40000, true},  // mode-2 index above 255
        {0x00104001u, 0x1000, false},
    };
    for (const auto& c : cases) {
        int32_t a = SurfaceBump(*w.surface, c.word, c.t, p);
        if (c.zero)
            EXPECT_EQ(a, 0) << std::hex << c.word;
        else
            EXPECT_NE(a, 0) << std::hex << c.word;
    }
}

TEST(CurveSurface, ReaderStripAndMaskRules)
{
    Bytes b;
    b.Header("KDWORL", 251).U8(ENT_SURFACE).U8(0).U8(0).U8(0);
    b.U16(1).U16(0).U16(1).U16(2).U16(0).U16(1).U8(0).U8(0).U8(2).U8(1);  // checkpoint 0: no mask
    for (int c = 0; c < 2; ++c)
        b.U8(0).U8(0).U8(c).U8(1 - c).F32(0).F32(0).F32(0).F32(0);
    // The low byte of each i32 becomes the curve index: 0x100 gives 0 and 0x201 gives 1, although
    // the full values exceed the two curves.
    b.U16(3).U8(1).U8(0).U16(0).U8(5).U8(5).I32(0x100).I32(0x201);  // equal bytes: two i32 follow
    b.F32(1.0f).F32(2.0f);
    DataFile f;
    OpenBytes(f, b);
    const char* error = nullptr;
    WorldEntity* e = ReadWorldEntity(f, 251, &error);
    ASSERT_TRUE(e) << error;
    auto* s = static_cast<CurveSurface*>(e);
    // Checkpoint 0 has no mask in the record, so the reader fills in -1, with all bits set.
    EXPECT_EQ(s->CheckpointMask, -1);
    EXPECT_EQ(s->Strips[0].StripCurveA, 0);
    EXPECT_EQ(s->Strips[0].StripCurveB, 1);
    EXPECT_FLOAT_EQ(s->TextureLength, 2.0f);
    // Nothing left over shows that the optional parts were read at their right sizes; a wrong size
    // would shift whatever follows in a world.
    EXPECT_EQ(DataFileRemaining(f), 0u);
    e->FreeModel();
    delete e;

    // A strip naming curve 5 of 2 is refused.
    b.v[b.v.size() - 16] = 5;
    DataFile g;
    OpenBytes(g, b);
    EXPECT_EQ(ReadWorldEntity(g, 251, &error), nullptr);
}

TEST(CurveSurface, LinkRefusesBadIndexes)
{
    World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}});
    // Each row breaks one index. Entry 2 is the surface itself, point 2 is one past the two points
    // of section B, and material 5 is one past the five given.
    const struct {
        const char* name;
        int sectionA, pointB, material;
    } cases[] = {{"section is a surface", 2, 0, 3},
                 {"section past end", 9, 0, 3},
                 {"point B past end", 0, 2, 3},
                 {"material past end", 0, 0, 5}};
    for (const auto& c : cases) {
        CurveSurface& s = *w.surface;
        s.SectionIndexA = static_cast<uint16_t>(c.sectionA);
        s.Curves[0].PointB = static_cast<uint8_t>(c.pointB);
        s.Strips[0].StripMaterial = static_cast<uint16_t>(c.material);
        const char* error = nullptr;
        EXPECT_FALSE(LinkSurfaces(w.entities.data(), 3, w.materials, nullptr, 5, &error)) << c.name;
        // The good values go back after each case, so the next row is refused for its own index
        // and not for the one before.
        s.SectionIndexA = 0;
        s.Curves[0].PointB = 1;
        s.Strips[0].StripMaterial = 3;
    }
}

}  // namespace

namespace {

TEST(CurveSurface, NormalsOfStripSidesAndSmoothing)
{
    World1 w({{-5, 0}, {5, 0}, {5, 2}}, 10.0f, {{0, 1}, {1, 2}});
    Vec3 n[4];
    // Each strip gets two normals, one per side, so n[0] and n[1] belong to the floor and n[2] and
    // n[3] to the wall. The position 0x8000 is halfway along the surface.
    SurfaceNormals(*w.surface, 0x8000, n);
    const struct {
        int index;
        float x, z;
    } sharp[] = {{0, 0, 1}, {1, 0, 1}, {2, -1, 0}, {3, -1, 0}};
    for (const auto& c : sharp) {
        EXPECT_NEAR(n[c.index].x, c.x, 1e-4) << c.index;
        EXPECT_NEAR(n[c.index].y, 0.0f, 1e-4) << c.index;
        EXPECT_NEAR(n[c.index].z, c.z, 1e-4) << c.index;
    }
    // Smoothing across the wall's foot averages floor and wall there only.
    w.surface->Curves[1].CurveFlags |= 1;
    SurfaceNormals(*w.surface, 0x8000, n);
    // Adding (0, 0, 1) and (-1, 0, 0) and normalising gives 0.7071 on both axes. The sides that
    // meet at curve 1, n[1] and n[2], share it; the outer sides keep their own normals.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(n[1].x, -h, 1e-4);
    EXPECT_NEAR(n[1].z, h, 1e-4);
    EXPECT_NEAR(n[2].x, -h, 1e-4);
    EXPECT_NEAR(n[0].z, 1.0f, 1e-4);
    EXPECT_NEAR(n[3].x, -1.0f, 1e-4);
}

}  // namespace

namespace {

TEST(CurveSurface, CopiedEndShapeNeverWritesPastEndSection)
{
    World1 w({{-5, 0}, {5, 0}}, 10.0f, {{0, 1}});
    auto* a = static_cast<SectionEntity*>(w.entities[0]);
    auto* b = static_cast<SectionEntity*>(w.entities[1]);
    // A gains a third point; B keeps its two (plus a sentinel slot we watch).
    SectionPoint* grown = new SectionPoint[3];
    grown[0] = a->Points[0];
    grown[1] = a->Points[1];
    grown[1].PointHeight = FxFromFloat(0.5f);
    grown[2].Lateral = FxFromFloat(9.0f);
    // The section owns Points as a new[] array, so the old points are copied before delete[] and
    // the replacement comes from new[] too.
    delete[] a->Points;
    a->Points = grown;
    a->PointCount = 3;
    a->Heading = 0.25f;
    SectionPoint* withSentinel = new SectionPoint[3];
    withSentinel[0] = b->Points[0];
    withSentinel[1] = b->Points[1];
    withSentinel[2].Lateral = 12345;
    delete[] b->Points;
    b->Points = withSentinel;
    // Flag 2 makes the surface's ComputeBounds copy heading and point heights from section A to
    // section B, so computing these bounds changes another entity. The copy must stop at the
    // smaller point count, two here, although A has three.
    w.surface->SurfaceFlags |= 2;
    w.surface->ComputeBounds();
    EXPECT_FLOAT_EQ(b->Heading, 0.25f);
    EXPECT_EQ(b->Points[1].PointHeight, FxFromFloat(0.5f));
    EXPECT_EQ(b->Points[2].Lateral, 12345);
    EXPECT_EQ(b->PointCount, 2);
}

TEST(CurveSurface, Version250RecordReads)
{
    Bytes b;
    b.Header("KDWORL", 250).U8(ENT_SURFACE).U8(0).U16(0);
    // Version 250 stores counts and curve points as 32-bit integers where 251 uses bytes and
    // 16-bit words. Both layouts must fill the same fields.
    b.U16(1).U16(0).I32(1).I32(0).I32(2).I32(1).F32(2.0f).F32(3.0f).I32(2);
    for (int c = 0; c < 2; ++c)
        b.I32(c).I32(1 - c).U8(0).U8(0).U8(0).U8(0).F32(0).F32(0).F32(0).F32(0);
    b.I32(1).U16(1).U8(1).U8(0).U16(0).U8(0).U8(1);
    // Checkpoint 2 is followed by the byte 3 and the 16-bit mask 0x0004. The reader puts that mask
    // into the low and the high half, which gives 0x00040004.
    b.U8(2).U8(3).U16(0x0004).I32(7).I32(0);
    DataFile f;
    OpenBytes(f, b);
    const char* error = nullptr;
    WorldEntity* e = ReadWorldEntity(f, 250, &error);
    ASSERT_TRUE(e) << error;
    auto* s = static_cast<CurveSurface*>(e);
    EXPECT_EQ(s->DirB, 2);
    EXPECT_EQ(s->SectionIndexB, 1);
    EXPECT_EQ(s->CurveCount, 2);
    EXPECT_EQ(s->Curves[1].PointA, 1);
    EXPECT_EQ(s->Checkpoint, 2);
    EXPECT_EQ(static_cast<uint32_t>(s->CheckpointMask), 0x00040004u);
    EXPECT_EQ(s->SurfaceSpare, 7);
    EXPECT_FLOAT_EQ(s->SegmentLength, 2.0f);
    EXPECT_EQ(DataFileRemaining(f), 0u);
    e->FreeModel();
    delete e;
}

}  // namespace

namespace {

// What the renderer's mesh builder was handed, copied out of the call.
struct BuiltLevel {
    int calls = 0;
    int level = -1, subdivisions = 0, mode = -1;
    int32_t nearD = 0, farD = 0;
    float segment = 0.0f;
    std::vector<float> fit;
    FxVector lastRowFirst = {0, 0, 0};
    Vec3 firstNormal = {0, 0, 0};
};
// FakeBuild is a free function with no object to store into, so it records here. The test resets
// this before a call whose results it checks.
BuiltLevel built;
// This made-up address serves as a marker to compare with. It must not be dereferenced, which is
// why FakeFree does nothing.
MeshInstance* const kInstance = reinterpret_cast<MeshInstance*>(0x1000);

MeshInstance* FakeBuild(const SurfaceMeshInput& in)
{
    built.calls++;
    built.level = in.Level;
    built.subdivisions = in.Subdivisions;
    built.mode = in.Mode;
    built.nearD = in.NearDistance;
    built.farD = in.FarDistance;
    built.segment = in.SegmentLength;
    built.fit.clear();
    // FitWidths may be null; otherwise it holds one width per strip. The values are copied so that
    // the test does not rely on the array after the call.
    if (in.FitWidths)
        built.fit.assign(in.FitWidths, in.FitWidths + in.Surface->StripCount);
    // There is one row more than there are subdivisions, so this index is curve 0 of the last row.
    built.lastRowFirst = in.Rows[in.Subdivisions * in.Surface->CurveCount];
    built.firstNormal = in.Normals[0];
    return kInstance;
}
void FakeFree(MeshInstance*) {}

}  // namespace

// A drawable level goes to the mesh builder with its band of distances, segment length,
// fitted strip widths and normals; transparent materials choose the alpha draw mode even
// without a renderer.
TEST(CurveSurface, DrawableLevelsGoToTheMeshBuilder)
{
    World1 w({{-5, 0}, {-1, 0}, {5, 0}}, 14.0f, {{0, 1}, {1, 2}}, 3, 2.0f);
    CurveSurface& s = *w.surface;
    ASSERT_EQ(s.LodCount, 3);  // 7 segments of 2 m
    // Strip 1 runs from x = -1 to 5, so with the fit flag its width arrives as 6 m, while strip 0
    // without the flag arrives as 0.
    s.Strips[1].StripTextureFit = 1;

    // MeshRender is a global table of callbacks; it is saved before the fakes go in and restored
    // on the last line.
    const MeshRenderTable saved = MeshRender;
    s.CreateLodInstance(0, 0);  // no renderer: nothing is built
    EXPECT_EQ(s.LodInstance, nullptr);
    EXPECT_EQ(s.DrawMode, DRAW_AT_ONCE);

    MeshRender.BuildSurfaceMesh = FakeBuild;
    MeshRender.FreeInstance = FakeFree;
    // A level starts at 0.95 of the previous level's far distance and ends at 1.05 of its own, so
    // neighbours overlap: level 0 ends at 67.2 m and level 1 begins at 60.8 m.
    const struct {
        int level, mode, subdivisions;
        int32_t nearD, farD;
    } cases[] = {
        {0, 0, 7, 0, RoundToInt(0x400000 * 1.05f)},
        {1, 0, 3, RoundToInt(0x400000 * 0.95f), RoundToInt(0x1000000 * 1.05f)},
        {2, 1, 1, RoundToInt(0x1000000 * 0.95f), RoundToInt(0x40000000 * 1.05f)},
    };
    for (const auto& c : cases) {
        built = BuiltLevel();
        s.CreateLodInstance(c.level, c.mode);
        EXPECT_EQ(s.LodInstance, kInstance);
        FreeLodInstance(s);
        ASSERT_EQ(built.calls, 1) << c.level;
        EXPECT_EQ(built.subdivisions, c.subdivisions) << c.level;
        EXPECT_EQ(built.nearD, c.nearD) << c.level;
        EXPECT_EQ(built.farD, c.farD) << c.level;
        EXPECT_NEAR(built.segment, 14.0f / c.subdivisions, 1e-4f) << c.level;
        // The last row is the B end: curve 0 at section B (x -5, y 14).
        EXPECT_NEAR(built.lastRowFirst.y / 65536.0f, 14.0f, 1e-3f) << c.level;
        EXPECT_NEAR(built.firstNormal.z, 1.0f, 1e-5f) << c.level;
        if (c.mode == 0) {
            ASSERT_EQ(built.fit.size(), 2u);
            EXPECT_EQ(built.fit[0], 0.0f);  // keeps the texture's own scale
            EXPECT_NEAR(built.fit[1], 6.0f, 1e-3f);
        } else {
            // In mode 1 no fitted widths are passed, even though strip 1 still has its fit flag.
            EXPECT_TRUE(built.fit.empty());
        }
    }
    built = BuiltLevel();
    s.CreateLodInstance(3, 0);  // no such level
    EXPECT_EQ(built.calls, 0);

    // Material flag 1 selects alpha drawing, and surface flag 0x20 then turns sorted into front.
    // Material flag 2 leaves the mode at once but sets DrawFlag2.
    const struct {
        uint8_t drawFlags;
        uint16_t surfaceFlags;
        uint8_t mode, flag2;
    } looks[] = {
        {0, 1, DRAW_AT_ONCE, 0},
        {1, 1, DRAW_ALPHA_SORTED, 0},
        {1, 0x21, DRAW_ALPHA_FRONT, 0},
        {2, 1, DRAW_AT_ONCE, 1},
    };
    for (const auto& l : looks) {
        // Mode and flag are reset for each row, so a value left by the previous row cannot pass
        // for a result of this one.
        s.DrawMode = DRAW_AT_ONCE;
        s.DrawFlag2 = 0;
        s.SurfaceFlags = l.surfaceFlags;
        w.materials[3].DrawFlags = l.drawFlags;
        s.CreateLodInstance(0, 2);
        FreeLodInstance(s);
        EXPECT_EQ(s.DrawMode, l.mode) << int(l.drawFlags) << " " << l.surfaceFlags;
        EXPECT_EQ(s.DrawFlag2, l.flag2) << int(l.drawFlags);
    }
    MeshRender = saved;
}
