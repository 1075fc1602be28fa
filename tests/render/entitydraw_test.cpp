// The faces of cross sections as the batch gets them (which triangles each side draws, their
// corner order, texture coordinates and colour), the object levels that are not built, and
// the round shapes revolved into drawable objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/fixed.h"
#include "render/entitydraw.h"
#include "render/materials.h"
#include "render/submesh.h"
#include "track/instance.h"
#include "track/material.h"
#include "track/objectdef.h"
#include "track/roundshape.h"
#include "track/section.h"
#include "track/world.h"

namespace {

// A 4 m wide, 2 m high panel at y = 10 m along x (heading 0): points left-bottom,
// right-bottom, right-top, left-top.
struct Panel {
    SectionEntity s;
    std::vector<SectionTriangle> tris;

    explicit Panel(const std::vector<std::vector<uint8_t>>& corners, uint8_t flags = 0)
    {
        s.X = 0;
        s.Y = FxFromFloat(10.0f);
        s.SectionFlags = flags;
        s.PointCount = 4;
        s.Points = new SectionPoint[4];
        const float lat[4] = {-2, 2, 2, -2}, h[4] = {0, 0, 2, 2};
        for (int i = 0; i < 4; i++) {
            s.Points[i].Lateral = FxFromFloat(lat[i]);
            s.Points[i].PointHeight = FxFromFloat(h[i]);
        }
        s.TriangleCount = uint8_t(corners.size());
        s.Triangles = new SectionTriangle[corners.size()];
        // The loader refuses a corner past the points before the bounds are made; a fixture
        // with one (to show the draw leaves it out) makes its bounds without that corner.
        for (size_t t = 0; t < corners.size(); t++)
            for (int k = 0; k < 3; k++)
                s.Triangles[t].Corner[k] = corners[t][size_t(k)] < 4 ? corners[t][size_t(k)] : 0;
        s.ComputeBounds();
        for (size_t t = 0; t < corners.size(); t++)
            for (int k = 0; k < 3; k++)
                s.Triangles[t].Corner[k] = corners[t][size_t(k)];
    }
};

// The batch's order is clockwise seen from the lit side: its normal (by the right-hand rule)
// points away from the side the face is lit towards.
double Facing(const SectionFace& f, size_t t)
{
    const SectionFace::Vertex& a = f.vertices[size_t(f.triangles[t])];
    const SectionFace::Vertex& b = f.vertices[size_t(f.triangles[t + 1])];
    const SectionFace::Vertex& c = f.vertices[size_t(f.triangles[t + 2])];
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2];
    return nx * f.normal[0] + ny * f.normal[1];
}

TEST(SectionFace, EachSideDrawsItsOwnTrianglesClockwiseSeenFromThatSide)
{
    // (0, 1, 2) turns counter-clockwise in (lateral, height): faces the back; (0, 2, 1) the
    // front; a corner past the points is left out.
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> corners;
        int side;
        size_t triangles;
    };
    const Case cases[] = {
        {"back-facing seen from the back", {{0, 1, 2}, {0, 2, 3}}, SECTION_BACK, 2},
        {"back-facing seen from the front", {{0, 1, 2}, {0, 2, 3}}, SECTION_FRONT, 0},
        {"front-facing seen from the front", {{0, 2, 1}}, SECTION_FRONT, 1},
        {"both ways, the back", {{0, 1, 2}, {0, 3, 2}}, SECTION_BACK, 1},
        {"both ways, the front", {{0, 1, 2}, {0, 3, 2}}, SECTION_FRONT, 1},
        {"a corner past the points", {{0, 1, 9}, {0, 2, 3}}, SECTION_BACK, 1},
    };
    for (const Case& c : cases) {
        Panel p(c.corners);
        SectionFace face;
        ASSERT_TRUE(BuildSectionFace(p.s, c.side, face)) << c.what;
        EXPECT_EQ(face.vertices.size(), 4u) << c.what;
        ASSERT_EQ(face.triangles.size(), 3 * c.triangles) << c.what;
        // Lit from the seen side: the back's normal is -y (towards a camera at y < 10).
        EXPECT_FLOAT_EQ(face.normal[1], c.side == SECTION_BACK ? -1.0f : 1.0f) << c.what;
        for (size_t t = 0; t < face.triangles.size(); t += 3)
            EXPECT_LT(Facing(face, t), 0.0) << c.what << ", triangle " << t / 3;
    }
}

TEST(SectionFace, NothingToDrawWithoutTrianglesOrForAnotherSide)
{
    Panel none({});
    SectionFace face;
    EXPECT_FALSE(BuildSectionFace(none.s, SECTION_BACK, face));
    Panel one({{0, 1, 2}});
    EXPECT_FALSE(BuildSectionFace(one.s, 0, face));
    EXPECT_FALSE(BuildSectionFace(one.s, SECTION_FRONT | SECTION_BACK, face));
}

TEST(SectionFace, TexturedPointsCarryTheirCoordinatesAndTheMaterialColour)
{
    World world;
    world.Materials.Materials.resize(1);
    WorldMaterial& m = world.Materials.Materials[0];
    // Unlit, so the colour is the material's own: the average colour under a texture, the
    // shade without one.
    m.AvgColour[0] = 10, m.AvgColour[1] = 200, m.AvgColour[2] = 30;
    m.Shade[0] = 220, m.Shade[1] = 20, m.Shade[2] = 40, m.Shade[3] = 1;
    World* saved = TrackWorld;
    TrackWorld = &world;

    Panel textured({{0, 1, 2}}, SECTION_TEXTURED);
    textured.s.Points[2].TexU = 65535;
    textured.s.Points[2].TexV = 32768;
    SectionFace face;
    ASSERT_TRUE(BuildSectionFace(textured.s, SECTION_BACK, face));
    EXPECT_FLOAT_EQ(face.vertices[2].u, 1.0f);
    EXPECT_NEAR(face.vertices[2].v, 0.5f, 1e-4f);
    EXPECT_EQ(face.vertices[2].colour & 0xFFFFFFu, 0x0AC81Eu);

    Panel plain({{0, 1, 2}});
    plain.s.Points[2].TexU = 65535;
    ASSERT_TRUE(BuildSectionFace(plain.s, SECTION_BACK, face));
    EXPECT_EQ(face.vertices[2].u, 0.0f);
    EXPECT_EQ(face.vertices[2].colour & 0xFFFFFFu, 0xDC1428u);

    TrackWorld = saved;
}

TEST(ObjectLevels, NoLevelIsBuiltWithoutAModelOrShapeOrOutsideThePlainDraw)
{
    InstallEntityDrawServices();
    ASSERT_NE(ObjectRender.BuildLevel, nullptr);
    FxMatrix rotation = {{{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}}};
    const FxVector origin{0, 0, 0};
    struct Case {
        const char* what;
        uint8_t kind;
        int mode;
    };
    const Case cases[] = {
        {"a round shape without its shape", OBJ_KIND_ROUND, 0},
        {"kind 3", 3, 0},
        {"a model without its model", OBJ_KIND_MODEL, 0},
        {"a model in a mode other than the plain draw", OBJ_KIND_MODEL, 1},
    };
    for (const Case& c : cases) {
        ObjectDef def;
        def.ObjKind = c.kind;
        int transparent = 7, alphaTested = 7;
        EXPECT_EQ(ObjectRender.BuildLevel(def, rotation, origin, 0, 0, c.mode, nullptr, 0.0f,
                                          &transparent, &alphaTested),
                  nullptr)
            << c.what;
        EXPECT_EQ(transparent, 0) << c.what;
        EXPECT_EQ(alphaTested, 0) << c.what;
    }
    SectionRender = SectionRenderTable{};
    ObjectRender = ObjectRenderTable{};
    InstanceRender = InstanceRenderTable{};
}

// The shared instance of a round shape (what a knocked round object is drawn with): the
// profile revolved through the mesh builder, one band a segment, two triangles a band and
// segment less those that fall on the axis, coloured from the material's grid.
TEST(RoundInstances, TheProfileIsRevolvedIntoBandsOfTriangles)
{
    MaterialTable table;
    table.Materials.resize(1);
    WorldMaterial& m = table.Materials[0];
    m.Rows = m.Columns = 1;
    m.Extra[0] = m.Extra[1] = 64;
    m.Palette = {0x011E1EC8u};
    m.PaletteCount = 1;
    m.ColumnEdges = {65536};
    MaterialTable* savedTable = WorldMaterials;
    WorldMaterials = &table;
    InstallEntityDrawServices();
    ASSERT_NE(ObjectRender.InstantiateRound, nullptr);

    struct Case {
        const char* what;
        std::vector<FloatPair> profile;  // (radius, height) m; bands join consecutive points
        int segments;
        uint32_t cell;
        uint16_t material;
        int triangles;  // -1: no instance
        float radius;   // of the instance at scale 2, m
    };
    const Case cases[] = {
        {"an open cylinder", {{1.0f, 0.0f}, {1.0f, 2.0f}}, 12, 0, 0, 24, 2 * std::sqrt(5.0f)},
        {"a cone, its apex on the axis", {{0.5f, 0.0f}, {0.0f, 1.0f}}, 12, 0, 0, 12, 2.0f},
        {"a disc with an edge", {{0.0f, 0.02f}, {1.2f, 0.02f}, {1.2f, 0.0f}}, 6, 0, 0, 18, 2.4f},
        {"an empty grid cell", {{1.0f, 0.0f}, {1.0f, 2.0f}}, 12, 255, 0, 0, 0.0f},
        {"a band naming a missing material", {{1.0f, 0.0f}, {1.0f, 2.0f}}, 12, 0, 3, -1, 0.0f},
        // Two vertices a ring: the builder's 4096 vertices end it after 2047 bands.
        {"more segments than the builder holds",
         {{4.0f, 0.0f}, {4.0f, 2.0f}},
         2200,
         0,
         0,
         4094,
         2 * std::sqrt(20.0f)},
    };
    for (const Case& c : cases) {
        m.Cells = {c.cell};
        RoundShape shape;
        RoundShapeInit(shape);
        std::snprintf(shape.ShapeName, sizeof shape.ShapeName, "test");
        shape.Profile.items = c.profile;
        shape.Profile.count = int32_t(c.profile.size());
        for (size_t k = 0; k + 1 < c.profile.size(); k++) {
            RoundBand band;
            band.Material = c.material;
            band.CurveA = uint8_t(k);
            band.CurveB = uint8_t(k + 1);
            shape.Bands.push_back(band);
        }
        shape.BandCount = int32_t(shape.Bands.size());
        MeshInstance* instance = ObjectRender.InstantiateRound(&shape, c.segments, 2 * 65536);
        if (c.triangles < 0) {
            EXPECT_EQ(instance, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(instance, nullptr) << c.what;
        ASSERT_EQ(instance->TypeId(), MESH_INSTANCE_TREE) << c.what;
        const SubMeshObject& object = static_cast<ObjectTreeInstance*>(instance)->object;
        EXPECT_EQ(object.TriangleCount(), c.triangles) << c.what;
        if (c.triangles > 0) {
            EXPECT_NEAR(float(object.radius) / 65536.0f, c.radius, 0.05f) << c.what;
            EXPECT_EQ(object.vertices[0].part->colour[0], 200) << c.what;
        }
        instance->Release();
        delete instance;
    }
    // The shapes' plain materials stay in the material set until it is emptied.
    ClearMaterials(0);
    SectionRender = SectionRenderTable{};
    ObjectRender = ObjectRenderTable{};
    InstanceRender = InstanceRenderTable{};
    WorldMaterials = savedTable;
}

}  // namespace
