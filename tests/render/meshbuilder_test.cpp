// The swept-shape mesh builder: rings past its 4096-entry stores refused, tile rows at the
// repeat boundaries, pattern entries of 255 leaving holes, one slot for two segments of one
// material, degenerate triangles skipped, both outputs, corner splits of the lit mesh, plain
// materials chosen by texture name, and baked light values.
#include "render/meshbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/fixedunits.h"
#include "core/log.h"
#include "render/litmesh.h"
#include "render/materials.h"
#include "render/submesh.h"
#include "render/view.h"

namespace {

// A ring of two points 1 m apart across x at height step along y.
std::vector<FxVector> Ring(int step)
{
    return {{0, step * ONE, 0}, {ONE, step * ONE, 0}};
}

// Makes an input with one segment on material 0. It holds a pointer to the caller's vector, so the
// materials must outlive every use of the input.
MeshBuilderInput Input(const std::vector<BuilderMaterial>& materials, int rings, bool materialMode)
{
    MeshBuilderInput in;
    in.materials = &materials;
    in.segments = {BuilderSegment{0, 0, 0, 0, 1}};
    in.ringCount = rings;
    in.materialMode = materialMode;
    return in;
}

// Each test gets a new builder and the same view record, so colours lit from the view don't depend
// on which test ran before.
class MeshBuilding : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTrigTables();
        ResetReferenceAxes();
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -ONE, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
    }
    MeshBuilder builder;
};

TEST_F(MeshBuilding, RingsPastTheStoresAreRefused)
{
    // Plain quads: two vertices a ring, two triangles a band.
    struct Case {
        int rings;
        int vertices;
        int refused;
    };
    // At two vertices a ring, 2048 rings fill the 4096 entries exactly. Ring 2049 is the first
    // refused, and of 2100 rings the last 52 are.
    const Case cases[] = {{2048, 4096, 0}, {2049, 4096, 1}, {2100, 4096, 52}};
    std::vector<BuilderMaterial> materials(1);
    materials[0].flags0 = 2;
    for (const Case& c : cases) {
        // Run takes ring 0 itself, which is why the loop emits from ring 1.
        ASSERT_TRUE(builder.Run(Input(materials, c.rings, false), Ring(0), nullptr));
        int refused = 0;
        for (int r = 1; r < c.rings; r++) {
            const std::vector<FxVector> ring = Ring(r);
            // A refused ring must leave the counts as they were, and the rings after it are
            // refused too.
            if (!builder.Emit(&ring, nullptr))
                refused++;
        }
        EXPECT_EQ(builder.VertexCount(), c.vertices) << c.rings;
        EXPECT_EQ(refused, c.refused) << c.rings;
        // Bands lie between kept rings: 4096 / 2 = 2048 rings make 2047 bands and 4094 triangles.
        EXPECT_EQ(builder.TriangleCount(), 2 * (c.vertices / 2 - 1)) << c.rings;
    }
}

TEST_F(MeshBuilding, TileBoundariesGetTwoRowsBetweenTheFirstAndLastRing)
{
    // Repeat count 2 starting at 0: rings 0..4 fall on boundaries at 0, 2 and 4.
    std::vector<BuilderMaterial> materials(1);
    materials[0].texture[0] = 'r';
    materials[0].alongRepeats = 2;
    materials[0].patterns = {0};
    materials[0].colours = {ColourRecord{200, 200, 200, 0}};
    const int rings = 5;
    ASSERT_TRUE(builder.Run(Input(materials, rings, true), Ring(0), nullptr));
    std::vector<int> rows = {builder.LastRingRows(0)};
    std::vector<float> firstV = {builder.VertexV(0)};
    for (int r = 1; r < rings; r++) {
        // The count before Emit is the index of the first vertex the new ring adds, so
        // VertexV(before) reads the V of that ring's first row.
        const int before = builder.VertexCount();
        const std::vector<FxVector> ring = Ring(r);
        ASSERT_TRUE(builder.Emit(&ring, nullptr));
        rows.push_back(builder.LastRingRows(0));
        firstV.push_back(builder.VertexV(before));
    }
    // Ring 2 ends one tile and starts the next, and one row can't hold both V values. Rings 0 and
    // 4 are on boundaries too, but have a band on one side only, so one row is enough.
    EXPECT_EQ(rows, (std::vector<int>{1, 1, 2, 1, 1}));
    // Opening row at 1, half way at 0.5, the closing row of a tile at 0.
    EXPECT_EQ(firstV, (std::vector<float>{1.0f, 0.5f, 0.0f, 0.5f, 0.0f}));
    // Rings 0 and 1 take vertices 0 to 3, the closing row of ring 2 takes 4 and 5, and its opening
    // row starts at 6.
    EXPECT_EQ(builder.VertexV(6), 1.0f) << "the ring at 2 opens the next tile";
    // Four bands of two triangles. The two rows of ring 2 lie at the same place and get no band
    // between them.
    EXPECT_EQ(builder.TriangleCount(), 8) << "one quad a band, drawn from the opening row";
}

TEST_F(MeshBuilding, PatternEntriesOf255LeaveHolesAndPatternsCycle)
{
    const int32_t E = PATTERN_EMPTY;
    struct Case {
        const char* what;
        bool perTriangle;
        std::vector<int32_t> patterns;  // two rows of two subdivisions
        // Triangles added by each of the three bands. A filled quad counts two, or four when
        // patterns are given per triangle, so a full row of two subdivisions gives 4 or 8. In the
        // first case row 1 has one hole and gives 2.
        std::vector<int> perBand;
    };
    const Case cases[] = {
        {"quads: a hole in the first quad of row 1", false, {0, 0, E, 0}, {4, 2, 4}},
        {"quads: row 0 empty", false, {E, E, 0, 0}, {0, 4, 0}},
        {"triangles: one of four, then all four",
         true,
         {0, E, E, E, E, E, E, E, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 8, 1}},
        {"triangles: every entry 255", true, std::vector<int32_t>(16, E), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<BuilderMaterial> materials(1);
        materials[0].subdivisions = 2;
        // Two subdivisions need one inner cut, here half way across.
        materials[0].fractions = {ONE / 2};
        materials[0].patternRows = 2;
        materials[0].patterns = c.patterns;
        materials[0].colours = {ColourRecord{10, 20, 30, 0}};
        // Four rings make three bands, one more than the pattern has rows, so the third band shows
        // the wrap back to row 0.
        MeshBuilderInput in = Input(materials, 4, true);
        in.perTrianglePatterns = c.perTriangle;
        ASSERT_TRUE(builder.Run(in, Ring(0), nullptr)) << c.what;
        std::vector<int> perBand;
        for (int r = 1; r < 4; r++) {
            const int before = builder.TriangleCount();
            const std::vector<FxVector> ring = Ring(r);
            ASSERT_TRUE(builder.Emit(&ring, nullptr)) << c.what;
            perBand.push_back(builder.TriangleCount() - before);
        }
        EXPECT_EQ(perBand, c.perBand) << c.what;
    }
}

TEST_F(MeshBuilding, DegenerateTrianglesAreSkippedAndOutputsGroupBySlot)
{
    std::vector<BuilderMaterial> materials(1);
    // Only the address matters here: it is what the finished group is compared with.
    Material material;
    materials[0].material = &material;
    materials[0].patterns = {0};
    materials[0].colours = {ColourRecord{10, 20, 30, 0}};
    MeshBuilderInput in = Input(materials, 3, true);
    // Two segments of one material share a slot.
    in.segments.push_back(BuilderSegment{0, 0, 0, 0, 1});
    ASSERT_TRUE(builder.Run(in, Ring(0), nullptr));
    EXPECT_EQ(builder.SlotCount(), 1);
    const std::vector<FxVector> ring = Ring(1);
    ASSERT_TRUE(builder.Emit(&ring, nullptr));
    // Two segments with one quad each make four triangles, though both go into the one slot.
    EXPECT_EQ(builder.TriangleCount(), 4);
    // Corners closer than 1/256 m on every axis make no triangle.
    EXPECT_FALSE(builder.AddTriangle(0, 0, 1, ColourRecord{1, 1, 1, 0}, 0));
    EXPECT_EQ(builder.TriangleCount(), 4);

    LitMesh mesh;
    builder.BuildLitMesh(mesh);
    ASSERT_EQ(mesh.groups.size(), 1u);
    EXPECT_EQ(mesh.groups[0].material, &material);
    EXPECT_EQ(mesh.groups[0].triangleCount, 4);
    // Two segments of two rings with two points each make 8 vertices. Sharing along the segments
    // would give fewer.
    EXPECT_EQ(mesh.groups[0].vertexCount, 8) << "segments never share vertices";

    SubMeshObject object;
    object.Init();
    builder.BuildObject(object);
    ASSERT_EQ(object.batches.size(), 1u);
    EXPECT_EQ(object.batches[0].triangleCount, 4);
    ASSERT_FALSE(object.vertices.empty());
    // The middle value of the colour record, 20, has to arrive in the middle channel of the vertex
    // colour.
    EXPECT_EQ(object.vertices[0].part->colour[1], 20);
}

// Twice the signed area of each triangle of the mesh on the ground plane, in square metres.
std::vector<double> GroundAreas(const LitMesh& mesh)
{
    // The cross product of two edges from the first corner. Its sign gives the winding, so a
    // flipped triangle shows as a change of sign and an empty one as zero.
    std::vector<double> out;
    for (const LitTriangle& t : mesh.triangles) {
        const LitVertexRecord& a = mesh.vertices[size_t(t.v[0])];
        const LitVertexRecord& b = mesh.vertices[size_t(t.v[1])];
        const LitVertexRecord& c = mesh.vertices[size_t(t.v[2])];
        const double abx = double(b.position[0] - a.position[0]) / ONE;
        const double aby = double(b.position[1] - a.position[1]) / ONE;
        const double acx = double(c.position[0] - a.position[0]) / ONE;
        const double acy = double(c.position[1] - a.position[1]) / ONE;
        out.push_back(abx * acy - aby * acx);
    }
    return out;
}

TEST_F(MeshBuilding, SplitsRefineATriangleAtACornerAndShareEdgeMidpoints)
{
    std::vector<BuilderMaterial> materials(1);
    Material material;
    materials[0].material = &material;
    materials[0].patterns = {0};
    // The fourth value is 1 for the self-lit case checked below, where the midpoints must carry
    // the same lit colour as the corners.
    materials[0].colours = {ColourRecord{100, 100, 100, 1}};
    ASSERT_TRUE(builder.Run(Input(materials, 2, true), Ring(0), nullptr));
    const std::vector<FxVector> ring = Ring(1);
    ASSERT_TRUE(builder.Emit(&ring, nullptr));
    ASSERT_EQ(builder.TriangleCount(), 2);
    LitMesh whole;
    builder.BuildLitMesh(whole);
    // The two triangles share the edge 2-1, so the band needs only its four ring points.
    ASSERT_EQ(whole.vertices.size(), 4u);
    const std::vector<double> wholeAreas = GroundAreas(whole);

    struct Case {
        const char* what;
        // Each split names a triangle, counted from 0, and a corner, counted from 1 to 3. That is
        // why {0, 0} and {1, 4} in the last case name no corner, and {2, 1} no triangle.
        std::vector<MeshSplit> splits;
        // A split puts midpoints on the two edges that meet at the corner and turns one triangle
        // into three. One split gives 4 + 2 = 6 vertices and 2 + 2 = 4 triangles. Splitting both
        // sides would add four midpoints, but the one on the shared edge is used twice, so 7
        // vertices and 6 triangles.
        size_t vertices, triangles;
    };
    // The band's triangles are (0, 2, 1) and (2, 3, 1) in ring corners: corner 2 of the first
    // and corner 1 of the second both sit on the shared edge 2-1.
    const Case cases[] = {
        {"one split", {{0, 2}}, 6, 4},
        {"both sides of the shared edge", {{0, 2}, {1, 1}}, 7, 6},
        {"no such triangle or corner", {{2, 1}, {0, 0}, {1, 4}}, 4, 2},
    };
    for (const Case& c : cases) {
        LitMesh mesh;
        // The splits shape only the mesh being built. The builder keeps its own triangles, so one
        // Run serves all the cases and each starts again from the same two triangles.
        builder.BuildLitMesh(mesh, &c.splits);
        ASSERT_EQ(mesh.groups.size(), 1u) << c.what;
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(mesh.triangles.size(), c.triangles) << c.what;
        // The group's counts must take in the added midpoints and pieces, not just what the
        // builder stored.
        EXPECT_EQ(size_t(mesh.groups[0].vertexCount), c.vertices) << c.what;
        EXPECT_EQ(size_t(mesh.groups[0].triangleCount), c.triangles) << c.what;
        // The pieces cover the band once, all with the band's winding.
        double total = 0.0;
        for (double a : GroundAreas(mesh)) {
            // The product is positive only if the piece has the sign of the first whole triangle;
            // zero fails as well.
            EXPECT_GT(a * wholeAreas[0], 0.0) << c.what << ": a piece turned over or empty";
            total += a;
        }
        // Gaps would make the sum too small and overlaps too large. The band is one metre square,
        // so the doubled areas add up to 2 in size.
        EXPECT_NEAR(total, wholeAreas[0] + wholeAreas[1], 1e-6) << c.what;
        // Vertices 0 to 3 are the ring points; whatever follows is a midpoint. The corners lie on
        // whole metres, so halves are the finest positions possible.
        for (size_t v = 4; v < mesh.vertices.size(); v++) {
            const LitVertexRecord& m = mesh.vertices[v];
            EXPECT_EQ(m.position[0] % (ONE / 2), 0) << c.what << ": midpoints on half metres";
            EXPECT_EQ(m.position[1] % (ONE / 2), 0) << c.what;
            EXPECT_FLOAT_EQ(m.normal[2], whole.vertices[0].normal[2]) << c.what;
            EXPECT_EQ(m.litColour, whole.vertices[0].litColour) << c.what << ": self-lit";
        }
    }
}

// At namespace scope because PlainByName is passed as a bare function pointer and can't carry
// pointers of its own.
Material PlainRoad, PlainKerb;

Material* PlainByName(const char* texture)
{
    // strcmp needs a terminated string, so a name that fills its field without a zero has to reach
    // this function with one added.
    return std::strcmp(texture, "kerb_long_name16") == 0 ? &PlainKerb : &PlainRoad;
}

TEST_F(MeshBuilding, PlainMaterialsReplaceTheBoundOnesAndShareSlotsByTextureName)
{
    // Three world materials, two of them showing one texture through different bound
    // materials; the third has a name that fills its whole field.
    std::vector<BuilderMaterial> materials(3);
    Material bound[3];
    const char* names[3] = {"road", "road", "kerb_long_name16"};
    for (int i = 0; i < 3; i++) {
        char* texture = materials[size_t(i)].texture;
        std::memset(texture, 0, sizeof materials[0].texture);
        // The copy is limited to the field. "road" keeps zeros behind it, while the 16 characters
        // of the kerb name leave no room for a terminator.
        std::memcpy(texture, names[i],
                    std::min(std::strlen(names[i]), sizeof materials[0].texture));
        materials[size_t(i)].material = &bound[i];
        materials[size_t(i)].patterns = {0};
        materials[size_t(i)].colours = {ColourRecord{10, 20, 30, 0}};
    }
    struct Case {
        Material* (*plain)(const char*);
        // Slots go by the material finally used. Without the callback the two "road" entries stay
        // apart, as their bound materials differ; with it both become PlainRoad and share a slot,
        // leaving two.
        std::vector<Material*> slots;
    };
    const Case cases[] = {
        {nullptr, {&bound[0], &bound[1], &bound[2]}},
        {PlainByName, {&PlainRoad, &PlainKerb}},
    };
    for (const Case& c : cases) {
        MeshBuilderInput in = Input(materials, 2, true);
        // The first value of a segment picks its material, so the three segments use materials 0,
        // 1 and 2, and the groups are expected in that order.
        in.segments = {BuilderSegment{0, 0, 0, 0, 1}, BuilderSegment{1, 0, 0, 0, 1},
                       BuilderSegment{2, 0, 0, 0, 1}};
        in.plainMaterial = c.plain;
        ASSERT_TRUE(builder.Run(in, Ring(0), nullptr));
        const std::vector<FxVector> ring = Ring(1);
        ASSERT_TRUE(builder.Emit(&ring, nullptr));
        LitMesh mesh;
        builder.BuildLitMesh(mesh);
        std::vector<Material*> got;
        for (const LitGroup& g : mesh.groups)
            got.push_back(g.material);
        EXPECT_EQ(got, c.slots) << (c.plain ? "plain" : "bound");
    }
}

TEST_F(MeshBuilding, LightValuesGoOneAVariantThenOneASplitMidpoint)
{
    std::vector<BuilderMaterial> materials(1);
    Material material;
    materials[0].material = &material;
    materials[0].patterns = {0};
    materials[0].colours = {ColourRecord{100, 100, 100, 0}};
    // Four variants, then two midpoints; the list ends before the second midpoint.
    const std::vector<ColourRecord> lights = {
        {20, 0, 0, 0}, {40, 0, 0, 0}, {60, 0, 0, 0}, {80, 0, 0, 0}, {100, 0, 0, 0}};
    // OverBright is a global that other tests also see, so its value is kept here and put back at
    // the end.
    const int overBright = OverBright;
    OverBright = 0;
    MeshBuilderInput in = Input(materials, 2, true);
    ASSERT_TRUE(builder.Run(in, Ring(0), nullptr));
    std::vector<FxVector> ring = Ring(1);
    ASSERT_TRUE(builder.Emit(&ring, nullptr));
    LitMesh viewLit;
    // The same band built without a light list gives the colour to expect wherever the list has
    // run out.
    builder.BuildLitMesh(viewLit);

    in.lights = &lights;
    ASSERT_TRUE(builder.Run(in, Ring(0), nullptr));
    ASSERT_TRUE(builder.Emit(&ring, nullptr));
    LitMesh mesh;
    const std::vector<MeshSplit> splits = {{0, 2}};
    builder.BuildLitMesh(mesh, &splits);
    // Four ring vertices and the two midpoints of the one split. With five lights, one vertex is
    // left without.
    ASSERT_EQ(mesh.vertices.size(), 6u);
    std::vector<uint32_t> got, want;
    for (const LitVertexRecord& v : mesh.vertices)
        got.push_back(v.ambientColour);
    // The material's 100 is scaled by the light over 128: 20 * 100 >> 7 is 15, 40 gives 31 and 100
    // gives 78.
    for (const ColourRecord& l : lights)
        want.push_back(PackColour(l.r * 100 >> 7, 0, 0));
    // The midpoint past the end of the list falls back to the view-lit colour. Any corner can
    // supply it, as the flat band is lit evenly.
    want.push_back(viewLit.vertices[0].ambientColour);
    // Sorting leaves open which midpoint takes the last light. The order of the ring vertices is
    // checked separately on vertex 0.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // The variants keep the order they were made in: the first ring's first point first.
    EXPECT_EQ(mesh.vertices[0].position[1], 0);
    EXPECT_EQ(mesh.vertices[0].position[0], 0);
    EXPECT_EQ(mesh.vertices[0].ambientColour, PackColour(20 * 100 >> 7, 0, 0));
    OverBright = overBright;
}

}  // namespace
