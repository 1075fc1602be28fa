/*
 * Checks flat track sections: the bounds and facing sides worked out from their points and
 * triangles, the point queries, composite sections spanned between two others, the reader,
 * texturing and the choice of side to draw. Sections are built in memory, and ComputeBounds comes
 * before nearly all the checks because it fills in the derived data, including the side flags that
 * drawing depends on. A composite needs its two sources connected first, by LinkSections or by
 * hand. The texturing and drawing tests swap global tables for their own and put them back at the
 * end.
 */
#include "track/section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "track/material.h"
#include "track/meshentity.h"
#include "track/trackbytes.h"

namespace {

struct Pt {
    double lateral, height;
    int group;
};

// Lays out a section from metres, with the points in the given order. Slopes are 0.1, 0.2, 0.3 and
// so on, so a slope query shows which point it came from. Counts and corners are cut to 8 bits.
std::unique_ptr<SectionEntity> MakeSection(double x, double y, float heading, std::vector<Pt> pts,
                                           std::vector<std::array<int, 3>> tris = {})
{
    auto s = std::make_unique<SectionEntity>();
    s->X = FxFromFloat(static_cast<float>(x));
    s->Y = FxFromFloat(static_cast<float>(y));
    s->Heading = heading;
    s->PointCount = static_cast<uint8_t>(pts.size());
    // One slot more than PointCount, as an end slot that is not counted as a point.
    s->Points = new SectionPoint[pts.size() + 1];
    for (size_t i = 0; i < pts.size(); ++i) {
        s->Points[i].Lateral = FxFromFloat(static_cast<float>(pts[i].lateral));
        s->Points[i].PointHeight = FxFromFloat(static_cast<float>(pts[i].height));
        s->Points[i].Group = static_cast<uint8_t>(pts[i].group);
        s->Points[i].HeightSlope = 0.1f * static_cast<float>(i + 1);
    }
    s->TriangleCount = static_cast<uint8_t>(tris.size());
    if (!tris.empty()) {
        s->Triangles = new SectionTriangle[tris.size()];
        for (size_t i = 0; i < tris.size(); ++i)
            for (int k = 0; k < 3; ++k)
                s->Triangles[i].Corner[k] = static_cast<uint8_t>(tris[i][k]);
    }
    return s;
}

TEST(Section, WithoutTrianglesHasNoRadiusAndCentreAtPosition)
{
    auto s = MakeSection(3, 4, 0.0f, {{-2, 0, 0}, {2, 0, 0}});
    s->ComputeBounds();
    EXPECT_EQ(s->Radius, 0);
    EXPECT_EQ(s->Centre.x, s->X);
    EXPECT_EQ(s->Centre.y, s->Y);
    EXPECT_EQ(s->Centre.z, 0);
    EXPECT_EQ(s->SectionFlags & (SECTION_FRONT | SECTION_BACK), 0);
}

TEST(Section, GroupsSnapToOuterPoints)
{
    // Group 1 takes the lateral of the leftmost point and group 2 that of the rightmost: point 1
    // moves from 1 to -3 and point 2 from 0.5 to 2. Points in group 0 stay, even the inner one at
    // -1.
    auto s = MakeSection(0, 0, 0.0f, {{-3, 0, 0}, {1, 0, 1}, {0.5, 0, 2}, {2, 0, 0}, {-1, 0, 0}});
    s->ComputeBounds();
    const struct {
        int index;
        float lateral;
    } want[] = {{0, -3.0f}, {1, -3.0f}, {2, 2.0f}, {3, 2.0f}, {4, -1.0f}};
    for (const auto& w : want)
        EXPECT_EQ(s->Points[w.index].Lateral, FxFromFloat(w.lateral)) << w.index;
}

TEST(Section, TriangleSideFromWinding)
{
    // Counter-clockwise in (lateral, height) has a positive cross product: back (128).
    auto ccw = MakeSection(0, 0, 0.0f, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ccw->ComputeBounds();
    EXPECT_EQ(ccw->Triangles[0].SideMask, SECTION_BACK);
    EXPECT_EQ(ccw->SectionFlags & (SECTION_FRONT | SECTION_BACK), SECTION_BACK);

    // The second triangle has the same corners in the opposite order, so its cross product is
    // negative and it faces front. The section's flags are the union over its triangles.
    auto both = MakeSection(0, 0, 0.0f, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
    both->ComputeBounds();
    EXPECT_EQ(both->SectionFlags & (SECTION_FRONT | SECTION_BACK), SECTION_FRONT | SECTION_BACK);
    EXPECT_GT(both->Radius, 0);
}

TEST(Section, PointQueriesReverseWithDirectionWord)
{
    auto s = MakeSection(10, 0, 1.5707964f, {{-4, 1, 0}, {0, 2, 0}, {5, 3, 0}});
    // Direction 1 reads the points as stored, and direction 2 reads them from the other end.
    // Reversed point 0 is therefore stored point 2: its lateral 5 becomes -5 and its slope 0.3
    // becomes -0.3, while its height 3 keeps its sign.
    EXPECT_EQ(SectionPointLateral(*s, 2, 0), -FxFromFloat(5.0f));
    EXPECT_EQ(SectionPointLateral(*s, 1, 0), FxFromFloat(-4.0f));
    EXPECT_EQ(SectionPointHeight(*s, 2, 0), FxFromFloat(3.0f));
    EXPECT_FLOAT_EQ(SectionPointSlope(*s, 2, 0), -0.3f);
    EXPECT_FLOAT_EQ(SectionPointSlope(*s, 1, 0), 0.1f);
    // Heading pi/2: the lateral axis is +y.
    FxVector p = SectionPointWorld(*s, 1, 2);
    // From the section at (10, 0), the lateral of 5 m runs along +y and gives (10, 5).
    EXPECT_NEAR(p.x / 65536.0, 10.0, 0.001);
    EXPECT_NEAR(p.y / 65536.0, 5.0, 0.001);
    EXPECT_EQ(p.z, FxFromFloat(3.0f));
    // Out of range gives the section's position, never memory past the points.
    FxVector q = SectionPointWorld(*s, 1, 7);
    EXPECT_EQ(q.x, s->X);
    EXPECT_EQ(SectionPointLateral(*s, 2, 3), 0);
}

TEST(Section, CompositeSpansTheTwoSourcePoints)
{
    auto a = MakeSection(0, 0, 0.0f, {{-1, 0.5, 0}, {2, 0.25, 3}});
    auto b = MakeSection(0, 10, 0.0f, {{2, 0.75, 3}, {4, 0, 0}});
    auto c = MakeSection(0, 0, 0.0f, {{0, 0, 0}, {0, 0, 0}});
    c->SectionFlags = SECTION_COMPOSITE;
    c->SourceGroupA = 3;
    c->SourceGroupB = 3;
    WorldEntity* list[3] = {a.get(), b.get(), c.get()};
    c->SourceSectionA = 0;
    c->SourceSectionB = 1;
    const char* error = nullptr;
    // Linking has to come before ComputeBounds, since it turns the source indices into the section
    // pointers the composite is worked out from.
    ASSERT_TRUE(LinkSections(list, 3, &error)) << error;
    c->ComputeBounds();
    // The points in group 3 lie at (2, 0) and (2, 10) in the world. The composite sits midway at
    // (2, 5), heads from the first to the second along +y, and its points lie 5 m to either side,
    // each with the height of its source point.
    EXPECT_EQ(c->X, 2 << 16);
    EXPECT_EQ(c->Y, 5 << 16);
    EXPECT_EQ(c->Points[0].Lateral, -(5 << 16));
    EXPECT_EQ(c->Points[1].Lateral, 5 << 16);
    EXPECT_EQ(c->Points[0].PointHeight, FxFromFloat(0.25f));
    EXPECT_EQ(c->Points[1].PointHeight, FxFromFloat(0.75f));
    EXPECT_NEAR(c->Heading, 1.5707964f, 1e-5);
}

TEST(Section, CompositeNeverWritesMorePointsThanItHolds)
{
    auto a = MakeSection(0, 0, 0.0f, {{-1, 1, 3}, {0, 2, 3}, {1, 3, 3}});
    auto b = MakeSection(0, 10, 0.0f, {{0, 4, 3}, {1, 5, 3}});
    auto c = MakeSection(0, 0, 0.0f, {{0, 9, 0}});
    c->SectionFlags = SECTION_COMPOSITE;
    c->SourceGroupA = c->SourceGroupB = 3;
    // The sources are set directly, so this test does not depend on linking.
    c->SourceA = a.get();
    c->SourceB = b.get();
    c->ComputeBounds();  // five matching points, one slot (the sentinel slot stays)
    // The five candidates have heights 1 to 5, so the value shows which one was stored: the first
    // from source A. The next slot must still be 0, or the copy ran past PointCount.
    EXPECT_EQ(c->Points[0].PointHeight, FxFromFloat(1.0f));
    EXPECT_EQ(c->Points[1].PointHeight, 0);
}

TEST(Section, LinkRefusesBadSources)
{
    auto a = MakeSection(0, 0, 0.0f, {{0, 0, 0}});
    auto comp = MakeSection(0, 0, 0.0f, {{0, 0, 0}});
    comp->SectionFlags = SECTION_COMPOSITE;
    // In a list of two, indices 5 and 0xFFFF lie past the end, and index 1 is the composite
    // itself, which cannot be its own source. Each fault is tried on both sides.
    const struct {
        uint16_t srcA, srcB;
    } cases[] = {{0, 5}, {1, 0}, {0, 1}, {0xFFFF, 0}};
    for (const auto& c : cases) {
        comp->SourceSectionA = c.srcA;
        comp->SourceSectionB = c.srcB;
        WorldEntity* list[2] = {a.get(), comp.get()};
        const char* error = nullptr;
        EXPECT_FALSE(LinkSections(list, 2, &error)) << c.srcA << "," << c.srcB;
        EXPECT_NE(error, nullptr);
    }
}

TEST(Section, ReaderRefusesBadCornersAndShortPoints)
{
    struct Case {
        const char* name;
        int points, triangles, corner;
        bool cut;
        bool ok;
    };
    const Case cases[] = {
        {"good", 3, 1, 2, false, true},
        {"corner 3 of 3 points", 3, 1, 3, false, false},
        {"points cut", 3, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        Bytes b;
        // The bytes must follow the reader's field order exactly, as nothing in the image names a
        // field.
        b.Header("KDWORL", 251).U8(ENT_SECTION).U8(0).U8(0).U8(0).I32(0).I32(0);
        b.U8(0).U8(0).U16(0).F32(0.5f).U8(c.points).U8(c.triangles).U8(0).U8(0);
        for (int i = 0; i < c.points; ++i)
            b.I32(0).I32(i << 16).F32(0).F32(0).U8(0).U8(0).U8(0).U8(0);
        for (int i = 0; i < c.triangles; ++i)
            b.U8(0).U8(1).U8(c.corner).U8(0);
        // Each point takes 20 bytes and this case has no triangles, so dropping 3 bytes cuts into
        // the last point.
        if (c.cut)
            b.v.resize(b.v.size() - 3);
        DataFile f;
        OpenBytes(f, b);
        const char* error = nullptr;
        WorldEntity* e = ReadWorldEntity(f, 251, &error);
        EXPECT_EQ(e != nullptr, c.ok) << c.name << ": " << (error ? error : "");
        if (e) {
            // The model is released before the entity that holds it is deleted.
            e->FreeModel();
            delete e;
        }
    }
}

}  // namespace

namespace {

// A textured section of three points spanning 10 m laterally and 2 m in height, its material
// the loaded table's entry 1 with the given texture name (16 bytes, unterminated when full).
std::unique_ptr<SectionEntity> TexturedSection(MaterialTable& table, const char* name)
{
    table.Count = 2;
    table.Materials.assign(2, WorldMaterial());
    // Clearing first pads short names with zeros, also when the table is used again for another
    // name. A name of 16 characters fills the field and leaves no terminator, so the code under
    // test must stop at the field's size.
    std::memset(table.Materials[1].Texture, 0, sizeof table.Materials[1].Texture);
    std::memcpy(table.Materials[1].Texture, name,
                std::min(std::strlen(name), sizeof table.Materials[1].Texture));
    table.Materials[1].Extra[0] = 128;  // u scale 2
    table.Materials[1].Extra[1] = 64;
    auto s = MakeSection(0, 0, 0.0f, {{-5, 0, 0}, {5, 0, 0}, {5, 2, 0}}, {{0, 1, 2}});
    s->SectionFlags = SECTION_TEXTURED;
    s->MaterialIndex = 1;
    return s;
}

// In these cases a name counts as transparent when it ends in ALPHA, ATEST or ALP15, in capitals
// or small letters, after some other text. ALPHA alone, or at the front of a name, does not count.
TEST(Section, TexturedSectionTakesCoordinatesAndAlphaFlagFromTheWorldMaterials)
{
    struct Case {
        const char* name;
        bool transparent;
    } cases[] = {
        {"ROADALPHA", true}, {"road_alpha", true}, {"GRASSATEST", true},       {"ALPHA", false},
        {"ROAD", false},     {"ALPHAROAD", false}, {"FENCEXXXXXXALP15", true},  // all 16 bytes
                                                                                // used, no
                                                                                // terminator
    };
    MaterialTable table;
    MaterialTable* saved = WorldMaterials;
    WorldMaterials = &table;
    for (const Case& c : cases) {
        auto s = TexturedSection(table, c.name);
        s->ComputeBounds();
        EXPECT_EQ((s->SectionFlags & SECTION_TRANSPARENT) != 0, c.transparent) << c.name;
        // u starts at 0 on the left edge; v runs from 1 at the bottom to 0 at the top.
        EXPECT_EQ(s->Points[0].TexU, 0) << c.name;
        // A v of 1 is stored as 65535, the largest 16-bit value, because 65536 would need one bit
        // more.
        EXPECT_EQ(s->Points[0].TexV, 65535) << c.name;
        EXPECT_EQ(s->Points[2].TexV, 0) << c.name;
    }
    // An index past the table, or no table, leaves the section untextured.
    auto s = TexturedSection(table, "ROADALPHA");
    // The table holds two materials, so 2 is the first index past its end.
    s->MaterialIndex = 2;
    s->ComputeBounds();
    EXPECT_EQ(s->SectionFlags & SECTION_TRANSPARENT, 0);
    EXPECT_EQ(s->Points[2].TexV, 0);
    WorldMaterials = nullptr;
    s = TexturedSection(table, "ROADALPHA");
    s->ComputeBounds();
    EXPECT_EQ(s->SectionFlags & SECTION_TRANSPARENT, 0);
    // The table is local to this test, so the global pointer must not keep its address after the
    // return.
    WorldMaterials = saved;
}

}  // namespace

namespace {

// The render hooks are plain function pointers and cannot carry state, so the fakes pass what they
// saw, and take what they should answer, through these variables.
int drawnSide = 0;
int drawCalls = 0;
FxVector cameraAt = {0, 0, 0};
int clipResult = 0;

void FakeDrawFace(const SectionEntity&, int side)
{
    drawCalls++;
    drawnSide = side;
}
FxVector FakeCamera()
{
    return cameraAt;
}
int FakeClip(const FxVector&, int32_t)
{
    return clipResult;
}

}  // namespace

// The side drawn is the one the camera looks at, and only when the section has faces there.
TEST(Section, DrawsTheSideTheCameraSees)
{
    auto back = MakeSection(0, 10, 0.0f, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    auto both = MakeSection(0, 10, 0.0f, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
    auto none = MakeSection(0, 10, 0.0f, {{0, 0, 0}, {1, 0, 0}});
    // The facing flags come from here, and Draw needs them to tell whether the visible side has
    // any faces.
    for (auto* s : {back.get(), both.get(), none.get()})
        s->ComputeBounds();

    const MeshRenderTable savedMesh = MeshRender;
    MeshRender.CameraPosition = FakeCamera;
    MeshRender.ClipTest = FakeClip;
    SectionRender.DrawFace = FakeDrawFace;
    const struct {
        SectionEntity* section;
        float cameraY;
        int clip;
        int want;  // side drawn, 0 none
    } cases[] = {
        {back.get(), 0.0f, 0, SECTION_BACK},  // camera at lower y: looks along +y
        {back.get(), 20.0f, 0, 0},            // sees the front, which has no faces
        {both.get(), 20.0f, 0, SECTION_FRONT},
        {both.get(), 0.0f, 256, 0},  // wholly outside the view
        {none.get(), 0.0f, 0, 0},
    };
    for (const auto& c : cases) {
        // Reset for each case, so that the count belongs to one Draw call and a side left from the
        // case before cannot pass for a new one.
        drawCalls = 0;
        drawnSide = 0;
        cameraAt = {0, FxFromFloat(c.cameraY), 0};
        clipResult = c.clip;
        c.section->Draw();
        // Exactly one call is expected for a visible side, so drawing the same side twice fails as
        // well.
        EXPECT_EQ(drawCalls, c.want ? 1 : 0) << c.cameraY;
        EXPECT_EQ(drawnSide, c.want) << c.cameraY;
    }
    // Both tables are global, and hooks left in place would reach later tests. The checks above
    // are EXPECTs, which do not leave the function on failure, so these lines still run.
    SectionRender = SectionRenderTable();
    MeshRender = savedMesh;
}
