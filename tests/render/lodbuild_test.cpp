// Lit meshes built from object models: vertex sharing and smooth normals within a group and
// part, normal weights, twin points shared on the centre line, a triangle across the centre
// line settling its surface on one material, unbound materials, sub-objects merged into the
// parent's groups, and the planar texture coordinates.
#include "render/lodbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/fixedunits.h"
#include "model/objectmodel.h"
#include "render/litmesh.h"
#include "render/materials.h"
#include "render/view.h"

namespace {

// Models are built by hand and turned into lit meshes with no graphics device at all: materials
// are plain objects compared by address, and the results are read from the mesh's arrays.
class LodBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTrigTables();
        ResetReferenceAxes();
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -ONE, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        // Building a mesh also lights its vertices from the current view, so a view record must
        // exist before any build.
        InitViewRecord(eye, back, 2.0f, sun);
    }

    // One part, one surface projected on (x, y) over 0..1 m, two bound materials; the
    // surface's stored side uses material 0, its twin side material 1 unless told.
    ObjectModel Model(const std::vector<FxVector>& points, int twinMaterial = 0)
    {
        ObjectModel m;
        ObjectModelInit(&m);
        m.lodCount = 1;
        // Two smoothing groups and two parts exist so that a test can move a triangle to group 1
        // or part 1 without going out of range.
        m.groupCount = 2;
        m.partRows = 1;
        m.partColumns = 2;
        m.parts.resize(2);
        for (ModelPart& p : m.parts) {
            p = ModelPart{};
            p.colour[0] = p.colour[1] = p.colour[2] = 128;
        }
        for (const FxVector& p : points) {
            ModelPoint mp{};
            mp.pos = p;
            m.points.push_back(mp);
        }
        m.textures.resize(1);
        m.textures[0] = ModelTexture{};
        m.materials.resize(2);
        for (int i = 0; i < 2; i++) {
            m.materials[size_t(i)] = ModelMaterial{};
            // A scale of 64 stands for one, so these materials leave the projected coordinates as
            // they are.
            m.materials[size_t(i)].uScale = m.materials[size_t(i)].vScale = 64;
            // The pointers lead into the fixture and not into the model, so they stay valid when
            // the model is returned or copied into another as a sub-object.
            m.materials[size_t(i)].bound = &materials[i];
        }
        ModelSurface s{};
        s.projection = 5;
        s.uEnd = s.vEnd = ONE;
        s.material = 0;
        // With the default of 0 both sides of the surface use the same material; a test that needs
        // the sides to differ passes 1.
        s.twinMaterial = twinMaterial;
        m.surfaces.push_back(s);
        return m;
    }

    // References are 16 bits wide and may carry REF_TWIN beside the point number. The weight is a
    // byte, 255 at most. Members not set here stay zero, which puts the triangle on surface 0 and
    // detail level 0.
    static ModelTriangle Tri(int a, int b, int c, int group = 0, int part = 0, int weight = 1)
    {
        ModelTriangle t{};
        t.part = uint8_t(part);
        t.group = uint8_t(group);
        t.weight = uint8_t(weight);
        t.ref[0] = uint16_t(a);
        t.ref[1] = uint16_t(b);
        t.ref[2] = uint16_t(c);
        return t;
    }

    // The model is taken by non-const reference because a build can change it: a triangle across
    // the centre line rewrites its surface's twin material. The level built is 0, placed with no
    // movement or turn.
    static LitMesh Build(ObjectModel& m)
    {
        LitMesh mesh;
        ObjectModelBuildLod(m, mesh, IdentityFxTransform, IdentityFxMatrix, 0, 0);
        return mesh;
    }

    // The normal of the mesh vertex at the position (metres).
    static std::vector<std::vector<float>> NormalsAt(const LitMesh& mesh, float x, float y, float z)
    {
        // One entry is returned for each vertex at the position, so the size of the result counts
        // the copies. Positions are compared exactly in 16.16, which suits the whole-metre points
        // used here.
        std::vector<std::vector<float>> out;
        for (const LitVertexRecord& v : mesh.vertices)
            if (v.position[0] == int32_t(x * ONE) && v.position[1] == int32_t(y * ONE) &&
                v.position[2] == int32_t(z * ONE))
                out.push_back({v.normal[0], v.normal[1], v.normal[2]});
        return out;
    }

    // Their addresses are what tells one mesh group from another.
    Material materials[2];
};

// A roof: a flat triangle and one sloping up to (1, 1, 1), sharing the edge (1,0,0)-(0,1,0).
const std::vector<FxVector> kRoof = {{0, 0, 0}, {ONE, 0, 0}, {0, ONE, 0}, {ONE, ONE, ONE}};

TEST_F(LodBuild, VerticesAreSharedWithinAGroupAndPartAndNormalsSmoothedWithinAGroup)
{
    struct Case {
        const char* what;
        int group2, part2;
        size_t vertices;
        bool smoothShared;  // the shared corners lean towards the slope
    };
    // The group here is the triangle's smoothing group, whereas a mesh group gathers triangles by
    // material. Two triangles sharing two corners need 4 vertices when everything matches, and 3 +
    // 3 = 6 when the group or part differs.
    const Case cases[] = {
        {"same group and part", 0, 0, 4, true},
        {"different groups", 1, 0, 6, false},
        {"same group, different parts", 0, 1, 6, true},
    };
    for (const Case& c : cases) {
        ObjectModel m = Model(kRoof);
        m.triangles = {Tri(0, 1, 2), Tri(1, 3, 2, c.group2, c.part2)};
        const LitMesh mesh = Build(m);
        // Both triangles lie on the same surface and so have one material, whatever their
        // smoothing group or part.
        ASSERT_EQ(mesh.groups.size(), 1u) << c.what;
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(mesh.groups[0].triangleCount, 2) << c.what;
        // The corner only the flat triangle has faces straight up.
        const auto flat = NormalsAt(mesh, 0, 0, 0);
        ASSERT_EQ(flat.size(), 1u) << c.what;
        EXPECT_EQ(flat[0], (std::vector<float>{0, 0, 1})) << c.what;
        const auto shared = NormalsAt(mesh, 1, 0, 0);
        ASSERT_EQ(shared.size(), c.vertices == 4 ? 1u : 2u) << c.what;
        for (const auto& n : shared) {
            // The flat triangle's cross product is (0, 0, 1) and the slope's is (-1, -1, 1), so a
            // smoothed corner leans towards negative x and its z falls below 1.
            const bool smooth = n[0] < -0.01f && n[2] < 0.999f;
            // Unshared, the flat triangle's copy stays flat.
            if (!c.smoothShared && n[0] == 0.0f)
                continue;
            if (c.smoothShared) {
                EXPECT_TRUE(smooth) << c.what;
            }
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-3f) << c.what;
        }
        // Different parts keep separate vertices, perhaps with different colours, but smoothing
        // runs across the parts, so both copies must hold the same normal.
        if (shared.size() == 2 && c.smoothShared) {
            EXPECT_EQ(shared[0], shared[1]) << c.what;
        }
        // Lit from the view: the part's colour through the lighting.
        EXPECT_NE(mesh.vertices[0].litColour, 0u) << c.what;
        ObjectModelFree(&m);
    }
}

TEST_F(LodBuild, AWeightedTriangleOverridesUnweightedOnesInEitherOrder)
{
    // With the slope first, its normal has already reached the shared corners when the weighted
    // triangle arrives and must be thrown away; with it second, it must not be added. Both orders
    // have to end at (0, 0, 1).
    for (bool weightedFirst : {true, false}) {
        ObjectModel m = Model(kRoof);
        const ModelTriangle flat = Tri(0, 1, 2, 0, 0, 1);
        const ModelTriangle slope = Tri(1, 3, 2, 0, 0, 0);
        m.triangles = weightedFirst ? std::vector<ModelTriangle>{flat, slope}
                                    : std::vector<ModelTriangle>{slope, flat};
        const LitMesh mesh = Build(m);
        const auto shared = NormalsAt(mesh, 1, 0, 0);
        ASSERT_EQ(shared.size(), 1u);
        EXPECT_EQ(shared[0], (std::vector<float>{0, 0, 1})) << weightedFirst;
        // The corner only the unweighted triangle has keeps its face normal.
        const auto alone = NormalsAt(mesh, 1, 1, 1);
        ASSERT_EQ(alone.size(), 1u);
        // The slope's (-1, -1, 1) has length 1.73205, which gives 0.57735 for each component.
        EXPECT_NEAR(alone[0][0], -0.57735f, 1e-3f) << weightedFirst;
        EXPECT_NEAR(alone[0][2], 0.57735f, 1e-3f) << weightedFirst;
        ObjectModelFree(&m);
    }
}

TEST_F(LodBuild, HeavyWeightsOnLargeTrianglesStillGiveAUnitNormal)
{
    // A fan of eight triangles of 200 m round a centre, stored 400 times over, each at the
    // largest weight: the centre's sum is past what a 64-bit product with 65536 holds.
    std::vector<FxVector> points = {{0, 0, 0}};
    // Points 1 to 8 stand 45 degrees apart, counter-clockwise seen from above, so all the
    // triangles face +z. In 16.16 a coordinate of 200 m is about 13.1 million, well inside 32
    // bits.
    for (int k = 0; k < 8; k++) {
        const double a = k * 3.14159265358979 / 4;
        points.push_back({int32_t(std::lround(200.0 * std::cos(a) * ONE)),
                          int32_t(std::lround(200.0 * std::sin(a) * ONE)), 0});
    }
    ObjectModel m = Model(points);
    // The surface range grows with the fan, so u stays within -1..1 and doesn't run to 200
    // repeats.
    m.surfaces[0].uEnd = m.surfaces[0].vEnd = 200 * ONE;
    // A triangle's cross product is 200 x 200 x sin 45 = 28284; times weight 255 and 3200
    // triangles it sums to about 2.3e10. In 16.16 that is 1.5e15, and one more factor of 65536
    // gives 9.9e19, past the 9.2e18 of a signed 64-bit integer. The remainder by 8 closes the fan
    // from point 8 back to point 1.
    for (int copy = 0; copy < 400; copy++)
        for (int k = 0; k < 8; k++)
            m.triangles.push_back(Tri(0, 1 + k, 1 + (k + 1) % 8, 0, 0, 255));
    const LitMesh mesh = Build(m);
    const auto centre = NormalsAt(mesh, 0, 0, 0);
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_EQ(centre[0], (std::vector<float>{0, 0, 1}));
    ObjectModelFree(&m);
}

TEST_F(LodBuild, TwinPointsOnTheCentreLineAreOneVertex)
{
    ObjectModel m = Model({{0, 0, 0}, {ONE, 0, 0}, {0, ONE, 0}});
    // Points 0 and 2 have x = 0 and are their own mirror image, so they are marked as shared.
    // Point 1 is off the line and gets a separate twin at x = -1.
    m.points[0].flags = POINT_HAS_TWIN | POINT_TWIN_SHARED;
    m.points[1].flags = POINT_HAS_TWIN;
    m.points[2].flags = POINT_HAS_TWIN | POINT_TWIN_SHARED;
    ModelTriangle t = Tri(0, 1, 2);
    t.flags = TRI_TWIN;
    m.triangles = {t};
    const LitMesh mesh = Build(m);
    // The triangle and its mirror image would need 6 vertices; sharing the two corners on the
    // centre line leaves 4.
    EXPECT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(NormalsAt(mesh, -1, 0, 0).size(), 1u) << "the mirrored corner";
    ObjectModelFree(&m);
}

TEST_F(LodBuild, ATriangleAcrossTheCentreSettlesItsSurfaceOnOneMaterial)
{
    // The twin side starts on material 1 so that the surface really has two materials to choose
    // between.
    ObjectModel m = Model({{ONE, 0, 0}, {ONE, ONE, 0}, {0, ONE, 0}}, 1);
    m.points[2].flags = POINT_HAS_TWIN;
    // Its third corner is the twin of a point: the twin side's material.
    m.triangles = {Tri(0, 1, 2 | REF_TWIN)};
    const LitMesh mesh = Build(m);
    // The choice is written back into the model: the stored side's material replaces the twin
    // side's, so the three corners land in one group and the triangle isn't split between two.
    EXPECT_EQ(m.surfaces[0].twinMaterial, 0);
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].material, &materials[0]);
    EXPECT_EQ(mesh.groups[0].vertexCount, 3);
    EXPECT_EQ(mesh.groups[0].triangleCount, 1);
    ObjectModelFree(&m);
}

TEST_F(LodBuild, UnboundMaterialsAndLevelsPastTheCountBuildNothing)
{
    ObjectModel m = Model(kRoof);
    m.triangles = {Tri(0, 1, 2)};
    m.materials[0].bound = nullptr;
    EXPECT_TRUE(Build(m).groups.empty());
    // The marker isn't null, so it needs its own check; treated as a pointer it would lead
    // nowhere.
    m.materials[0].bound = reinterpret_cast<Material*>(~uintptr_t(0));
    EXPECT_TRUE(Build(m).groups.empty()) << "the no-graphics marker is not a material";
    m.materials[0].bound = &materials[0];
    LitMesh mesh;
    // The model has one level, so level 1 is the first past the end and returns 0. The material
    // was bound again above, so nothing else can be the cause.
    EXPECT_EQ(ObjectModelBuildLod(m, mesh, IdentityFxTransform, IdentityFxMatrix, 1, 0), 0);
    // A triangle at level -1 belongs to no level that can be built, so level 0 comes out empty.
    m.triangles[0].lod = -1;
    EXPECT_TRUE(Build(m).groups.empty());
    ObjectModelFree(&m);
}

TEST_F(LodBuild, SubObjectsMergeIntoTheGroupOfTheirMaterial)
{
    ObjectModel m = Model(kRoof);
    m.triangles = {Tri(0, 1, 2)};
    ObjectModel sub = Model(kRoof);
    sub.position = {0, 0, 5 * ONE};
    sub.triangles = {Tri(0, 1, 2)};
    // The sub-object goes in as a copy, and its material is bound to the same address as the
    // parent's. That address is what joins the two in one group.
    m.subObjects.push_back(sub);
    const LitMesh mesh = Build(m);
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].vertexCount, 6);
    ASSERT_EQ(mesh.triangles.size(), 2u);
    // The sub-object's triangle names its own vertices, placed 5 m up.
    for (int32_t k : mesh.triangles[1].v) {
        // Vertices 0..2 are the parent's, so the sub-object's indices must have been moved up by
        // 3. An index left as it was would name a corner at height 0.
        ASSERT_GE(k, 3);
        EXPECT_EQ(mesh.vertices[size_t(k)].position[2], 5 * ONE);
    }
    ObjectModelFree(&m);
}

TEST_F(LodBuild, MergingGrowsTheGroupOfTheSameMaterialAndAppendsNewOnes)
{
    Material a, b, c;
    // The tag is stored in position x, so the order of the merged vertex array can be read back
    // directly.
    auto vertex = [](int tag) {
        LitVertexRecord v{};
        v.position[0] = tag;
        return v;
    };
    LitMesh parent;
    parent.vertices = {vertex(1), vertex(2), vertex(3), vertex(10), vertex(11), vertex(12)};
    // Both groups number their vertices from 0, so the second triangle means tags 10 to 12, not 1
    // to 3.
    parent.triangles = {{{0, 1, 2}}, {{0, 1, 2}}};
    parent.groups = {{0, &a, 3, 1}, {0, &b, 3, 1}};
    LitMesh child;
    child.vertices = {vertex(20), vertex(21), vertex(22), vertex(30), vertex(31), vertex(32)};
    child.triangles = {{{2, 1, 0}}, {{0, 2, 1}}};
    child.groups = {{0, &b, 3, 1}, {0, &c, 3, 1}};
    // The first child group shares its material with the parent's second and is added to its end;
    // the other has no match and becomes a third group.
    MergeLitMesh(parent, child);
    ASSERT_EQ(parent.groups.size(), 3u);
    EXPECT_EQ(parent.groups[1].vertexCount, 6);
    EXPECT_EQ(parent.groups[1].triangleCount, 2);
    EXPECT_EQ(parent.groups[2].material, &c);
    std::vector<int32_t> tags;
    for (const LitVertexRecord& v : parent.vertices)
        tags.push_back(v.position[0]);
    EXPECT_EQ(tags, (std::vector<int32_t>{1, 2, 3, 10, 11, 12, 20, 21, 22, 30, 31, 32}));
    ASSERT_EQ(parent.triangles.size(), 4u);
    // The parent's group already had 3 vertices, so the child's (2, 1, 0) becomes (5, 4, 3). The
    // new group starts afresh, and its indices need no change.
    EXPECT_EQ(parent.triangles[2].v[0], 5);
    EXPECT_EQ(parent.triangles[2].v[2], 3);
    EXPECT_EQ(parent.triangles[3].v[1], 2) << "the appended group keeps its numbers";
}

TEST_F(LodBuild, PlanarTextureCoordinates)
{
    struct Case {
        const char* what;
        int projection;
        float uStart, uEnd;  // metres; v over 0..2
        int rotation, orientation, uScale, uOffset, mark;
        FxVector p;
        float u, v;
    };
    const FxVector p{ONE, 0, ONE / 2};
    // For x = 1 and z = 0.5 over 0..2, u = 1 / 2 and v = 1 - 0.5 / 2 = 0.75, since v runs
    // downwards. Scale 128 and offset 32 are 2 and 0.5 in 64ths: 0.5 x 2 + 0.5 = 1.5. On the
    // marked surface x = -1.5 is mirrored to 1.5, so u = (1.5 - 1) / 2 = 0.25. The turned point
    // lies 0.5 right of the centre (1, 1) and ends 0.5 below it, at (1, 0.5).
    const Case cases[] = {
        {"(x, z)", 2, 0, 2, 0, 0, 64, 0, 0, p, 0.5f, 0.75f},
        {"orientation 5 swaps", 2, 0, 2, 0, 5, 64, 0, 0, p, 0.75f, 0.5f},
        {"orientation 2 turns half", 2, 0, 2, 0, 2, 64, 0, 0, p, 0.5f, 0.25f},
        {"a zero-width u range gives 0", 2, 1, 1, 0, 0, 64, 0, 0, p, 0.0f, 0.75f},
        {"scale 2, offset 0.5", 2, 0, 2, 0, 0, 128, 32, 0, p, 1.5f, 0.75f},
        {"no projection", 0, 0, 2, 0, 0, 64, 0, 0, p, 0.0f, 1.0f},
        {"(-x, z)", 1, -2, 0, 0, 0, 64, 0, 0, p, 0.5f, 0.75f},
        {"a twin point on a marked surface",
         2,
         1,
         3,
         0,
         0,
         64,
         0,
         1,
         {-3 * ONE / 2, 0, ONE / 2},
         0.25f,
         0.75f},
        {"turned 90 degrees about the centre",
         2,
         0,
         2,
         90,
         0,
         64,
         0,
         0,
         {3 * ONE / 2, 0, ONE},
         0.5f,
         0.75f},
    };
    for (const Case& c : cases) {
        ModelSurface s{};
        s.projection = uint8_t(c.projection);
        s.uStart = int32_t(c.uStart * ONE);
        s.uEnd = int32_t(c.uEnd * ONE);
        s.vEnd = 2 * ONE;
        // The angle is in whole degrees in a signed byte, so a case can't go past 127.
        s.rotation = int8_t(c.rotation);
        s.mark = uint8_t(c.mark);
        ModelMaterial m{};
        m.uScale = uint8_t(c.uScale);
        m.vScale = 64;
        m.uOffset = uint8_t(c.uOffset);
        m.orientation = uint8_t(c.orientation);
        // Some cases expect exactly 0, so the outputs start at a value no case expects, to show
        // they were written.
        float u = -9, v = -9;
        SurfaceTexCoords(c.p, s, m, &u, &v);
        EXPECT_NEAR(u, c.u, 1e-4f) << c.what;
        EXPECT_NEAR(v, c.v, 1e-4f) << c.what;
    }
}

}  // namespace
