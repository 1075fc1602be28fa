// Lit meshes on the null device: the vertex lighting cases, the reflection texture
// coordinates, the draw through the 3D batch (lit colours, reversed winding, one flush a group
// that fits a batch) and the groups it refuses, and the far placeholder.
#include "render/litmesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/fixedunits.h"
#include "common/testfiles.h"
#include "core/log.h"
#include "nulldevice.h"
#include "render/buffers.h"
#include "render/colour.h"
#include "render/materials.h"
#include "render/view.h"
#include "track/meshentity.h"

namespace {

// The fixture fixes the view and the light, reads results back from the null device's recorded
// calls and from the log file, and builds small meshes by hand. Tests write straight into
// CurrentView, so the view record has to be initialised before any of them runs.
class LitMeshes : public NullScene {
protected:
    // The sun direction is +z, so a normal of (0, 0, 1) takes the whole sun and (0, 0, -1) none;
    // the expected colours rest on that. With the eye at the origin, a vertex's position is also
    // the ray from the eye to it, which the reflection cases use.
    void SetUp() override
    {
        NullScene::SetUp();
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -ONE, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        OverBright = 0;
    }
    void TearDown() override
    {
        // OverBright is a global that the lighting cases change, so it is put back to 0 before the
        // base class tears down and another test starts.
        OverBright = 0;
        NullScene::TearDown();
    }

    // Terms set straight: ground and sky-minus-ground per channel, the sun's scaled colour.
    static void Light(int ground, int skyMinusGround, int sun)
    {
        // The three channels get the same value, so expected colours differ between channels only
        // through the material. The ground term is narrowed to a byte and has to lie in 0..255.
        // CurrentView is written here, so this can't be called before SetUp.
        for (int c = 0; c < 3; c++) {
            ViewGroundTerms[c] = uint8_t(ground);
            ViewSkyTerms[c] = skyMinusGround;
            CurrentView->sunColourScaled[c] = sun;
        }
    }

    struct DrawCall {
        uint32_t triangles, vertices;
    };
    std::vector<DrawCall> Draws() const
    {
        // Other recorded calls are skipped, so state changes don't disturb the counts. The list
        // keeps growing across draws; tests call ClearCalls first to see just their own.
        std::vector<DrawCall> out;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_DRAWINDEXED)
                out.push_back({c.c, c.d});
        return out;
    }

    static int LogLines()
    {
        // The whole file is counted, earlier tests' lines included, so the result means something
        // only as a difference between two calls.
        const std::string text = ReadWholeFile(LogPath());
        return int(std::count(text.begin(), text.end(), '\n'));
    }

    // A group of n vertices in a row along x (16.16 metres) and the given triangles.
    static void AddGroup(LitMesh& mesh, Material* material, int n,
                         const std::vector<LitTriangle>& tris, uint8_t flags = 0)
    {
        // The index is written into the position, the lit colour and u, so a vertex read back from
        // a buffer tells which one it was: vertex 1 has x = 1 m, colour 0xFF000001 and u = 1. The
        // ambient colour is a fixed 0xFF101010, so the two colours can't be confused.
        for (int i = 0; i < n; i++) {
            LitVertexRecord v{};
            v.position[0] = i * ONE;
            v.normal[2] = 1.0f;
            v.litColour = 0xFF000000u | uint32_t(i);
            v.ambientColour = 0xFF101010u;
            v.u = float(i);
            mesh.vertices.push_back(v);
        }
        mesh.triangles.insert(mesh.triangles.end(), tris.begin(), tris.end());
        // A group stores counts and no start offset: its vertices and triangles begin where those
        // of the groups before it end. Groups must therefore be added in the order of the arrays,
        // and triangle indices count from the group's own first vertex.
        mesh.groups.push_back({flags, material, n, int32_t(tris.size())});
    }
};

TEST_F(LitMeshes, VertexLightingCases)
{
    struct Case {
        const char* what;
        int ground, skyMinusGround, sun;
        FxVector normal;
        ColourRecord material;
        int shift, overBright;
        uint32_t lit, ambient;
    };
    const FxVector up{0, 0, ONE}, down{0, 0, -ONE}, side{ONE, 0, 0};
    // The numbers follow ambient = (ground + sky term x (1 + n.z) / 2) / 2, plus half the sun when
    // facing it, with a material value of 128 as one. For ground 100, sky 60, sun 200 facing up:
    // ambient 80, sun 100, so material 64 gives 180 x 64 / 128 = 90 lit and 40 ambient. Sideways
    // the ambient is (100 + 30) / 2 = 65.
    const Case cases[] = {
        {"unlit material keeps its colour",
         10,
         10,
         255,
         up,
         {200, 100, 50, COLOUR_UNLIT},
         0,
         0,
         PackColour(200, 100, 50),
         PackColour(200, 100, 50)},
        {"facing down, sun overhead: ground / 2 for both",
         200,
         40,
         255,
         down,
         {128, 128, 128, 0},
         0,
         0,
         PackColour(100, 100, 100),
         PackColour(100, 100, 100)},
        {"full ambient on white: 508 clamps to 255",
         255,
         255,
         0,
         up,
         {255, 255, 255, 0},
         0,
         0,
         PackColour(255, 255, 255),
         PackColour(255, 255, 255)},
        {"up, sun overhead: ambient 80 and sun 100",
         100,
         60,
         200,
         up,
         {64, 64, 64, 0},
         0,
         0,
         PackColour(90, 90, 90),
         PackColour(40, 40, 40)},
        {"the same over-bright halves",
         100,
         60,
         200,
         up,
         {64, 64, 64, 0},
         0,
         1,
         PackColour(45, 45, 45),
         PackColour(20, 20, 20)},
        {"the builder's shift halves too",
         100,
         60,
         200,
         up,
         {64, 64, 64, 0},
         1,
         0,
         PackColour(45, 45, 45),
         PackColour(20, 20, 20)},
        {"light clamps to 255 before the material",
         200,
         200,
         255,
         up,
         {128, 64, 0, 0},
         0,
         0,
         PackColour(255, 127, 0),
         PackColour(200, 100, 0)},
        {"sideways: half the sky, no sun",
         100,
         60,
         200,
         side,
         {128, 128, 128, 0},
         0,
         0,
         PackColour(65, 65, 65),
         PackColour(65, 65, 65)},
    };
    for (const Case& c : cases) {
        Light(c.ground, c.skyMinusGround, c.sun);
        // Set per case, since a value left from the case before would halve the next one's
        // colours.
        OverBright = c.overBright;
        LitVertexRecord v{};
        LightVertices(v, c.material, c.normal, c.shift);
        EXPECT_EQ(v.litColour, c.lit) << c.what;
        EXPECT_EQ(v.ambientColour, c.ambient) << c.what;
    }
}

TEST_F(LitMeshes, GivenLightValuesTakeTheAmbientsPlace)
{
    struct Case {
        const char* what;
        ColourRecord light;
        FxVector normal;
        ColourRecord material;
        int overBright;
        uint32_t lit, ambient;
    };
    const FxVector up{0, 0, ONE}, down{0, 0, -ONE};
    const ColourRecord grey{64, 64, 64, 0};
    // The fourth member of the light is the sun flag. Without it 80 x 64 / 128 = 40 is both
    // results; with it and the sun overhead, half of 200 is added, so (80 + 100) x 64 / 128 = 90
    // is the lit colour while the ambient one stays 40.
    const Case cases[] = {
        {"no sun flag: the light alone",
         {80, 80, 80, 0},
         up,
         grey,
         0,
         PackColour(40, 40, 40),
         PackColour(40, 40, 40)},
        {"sun flag, sun overhead: 80 + 100",
         {80, 80, 80, 1},
         up,
         grey,
         0,
         PackColour(90, 90, 90),
         PackColour(40, 40, 40)},
        {"sun flag, facing away",
         {80, 80, 80, 1},
         down,
         grey,
         0,
         PackColour(40, 40, 40),
         PackColour(40, 40, 40)},
        {"over-bright halves",
         {80, 80, 80, 1},
         up,
         grey,
         1,
         PackColour(45, 45, 45),
         PackColour(20, 20, 20)},
        {"per channel",
         {255, 128, 0, 0},
         up,
         {128, 128, 128, 0},
         0,
         PackColour(255, 128, 0),
         PackColour(255, 128, 0)},
        {"unlit material keeps its colour",
         {0, 0, 0, 1},
         up,
         {200, 100, 50, COLOUR_UNLIT},
         0,
         PackColour(200, 100, 50),
         PackColour(200, 100, 50)},
    };
    // Were the view's ambient used, the upward grey case would give 250 x 64 / 128 = 125 in place
    // of 40. The sun of 200 is still needed by the flagged cases.
    Light(250, 250, 200);  // view ambient that must not show
    for (const Case& c : cases) {
        OverBright = c.overBright;
        LitVertexRecord v{};
        LightVertexGiven(v, c.material, c.normal, c.light);
        EXPECT_EQ(v.litColour, c.lit) << c.what;
        EXPECT_EQ(v.ambientColour, c.ambient) << c.what;
    }
}

TEST_F(LitMeshes, ReflectionCoordinatesMirrorTheEyeRayTurnedByTheSunHeading)
{
    struct Case {
        const char* what;
        int32_t position[3];
        float normal[3];
        float sunSin, sunCos, scale;
        float u, v;
    };
    // The ray is mirrored about the normal and its level part mapped from -1..1 to 0..1. For (10,
    // 0, -10) it is (0.7071, 0, -0.7071), mirrored to (0.7071, 0, 0.7071), so u = 0.5 + 0.7071 / 2
    // = 0.853553. A quarter turn moves that offset to v as 0.5 - 0.353553. A ray of zero length
    // gives the middle of the texture.
    const Case cases[] = {
        {"straight below, facing up", {0, 0, -10 * ONE}, {0, 0, 1}, 0, 1, 1, 0.5f, 0.5f},
        {"straight below, flattened", {0, 0, -10 * ONE}, {0, 0, 1}, 0, 1, 0.5f, 0.5f, 0.5f},
        {"ahead and below", {10 * ONE, 0, -10 * ONE}, {0, 0, 1}, 0, 1, 1, 0.853553f, 0.5f},
        {"the same, sun a quarter turn",
         {10 * ONE, 0, -10 * ONE},
         {0, 0, 1},
         1,
         0,
         1,
         0.5f,
         0.146447f},
        {"the eye on the vertex", {0, 0, 0}, {0, 0, 1}, 0, 1, 1, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        CurrentView->sunSin = c.sunSin;
        CurrentView->sunCos = c.sunCos;
        CurrentView->reflectionScale = c.scale;
        LitVertexRecord v{};
        std::memcpy(v.position, c.position, sizeof v.position);
        std::memcpy(v.normal, c.normal, sizeof v.normal);
        // Both start outside the expected range, so an output left unwritten fails the comparison.
        float u = -1, t = -1;
        ReflectionTexCoords(v, &u, &t);
        EXPECT_NEAR(u, c.u, 1e-5) << c.what;
        EXPECT_NEAR(t, c.v, 1e-5) << c.what;
    }
}

TEST_F(LitMeshes, EachGroupIsOneBatchWithLitColoursAndReversedWinding)
{
    LitMesh mesh;
    // Both groups use the same material, so two draws show that groups aren't joined even when
    // their state matches.
    AddGroup(mesh, DefaultMaterial, 4, {{{0, 1, 2}}, {{2, 3, 0}}});
    AddGroup(mesh, DefaultMaterial, 3, {{{0, 1, 2}}});
    null->ClearCalls();
    mesh.Draw(0);
    const std::vector<DrawCall> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].triangles, 2u);
    EXPECT_EQ(draws[0].vertices, 4u);
    EXPECT_EQ(draws[1].triangles, 1u);
    // The last flush: the second group, its vertices from the mesh's fifth.
    uint8_t* p = nullptr;
    // The pool buffers still hold the last flush after the draw, so they can be locked for
    // reading. Triangle (0, 1, 2) is expected as 0, 2, 1; its indices start at 0 although the
    // group begins at the mesh's vertex 4.
    ASSERT_EQ(LockIndexBuffer(PoolIndexBuffer(POOL_B), D3DLOCK_READONLY, &p, 0, 3), 0);
    uint16_t idx[3];
    std::memcpy(idx, p, sizeof idx);
    UnlockIndexBuffer(PoolIndexBuffer(POOL_B));
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 2);
    EXPECT_EQ(idx[2], 1);
    ASSERT_EQ(LockVertexBuffer(PoolVertexBuffer(POOL_B), D3DLOCK_READONLY, &p, 0, 3), 0);
    const int stride = PoolVertexBuffer(POOL_B)->stride;
    float x;
    uint32_t colour;
    float uv[2];
    // Skipping one stride reaches the group's second vertex. Within it the position takes 12
    // bytes, then come the 4-byte colour and the texture coordinates at 16.
    std::memcpy(&x, p + stride, 4);
    std::memcpy(&colour, p + stride + 12, 4);
    std::memcpy(uv, p + stride + 16, 8);
    UnlockVertexBuffer(PoolVertexBuffer(POOL_B));
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(colour, 0xFF000001u) << "the lit colour, not the ambient one";
    EXPECT_EQ(uv[0], 1.0f);
}

TEST_F(LitMeshes, GroupsABatchCannotTakeAreRefusedOrSplit)
{
    // This marker has every bit set, so a plain null check lets it through; the draw has to
    // compare against it before using the material.
    Material* marker = reinterpret_cast<Material*>(~uintptr_t(0));
    struct Case {
        const char* what;
        Material* material;
        int vertices, triangles;
        bool badIndex;
        std::vector<uint32_t> flushes;  // triangles per draw call
        bool logged;
    };
    // 5461 triangles are 16383 indices, and the other 539 of the 6000 go in a second flush. In the
    // last case indices 0..2 are valid, so the triangle naming 3 is dropped while its neighbour is
    // still drawn.
    const Case cases[] = {
        {"the no-graphics marker", marker, 3, 1, false, {}, false},
        {"no material", nullptr, 3, 1, false, {}, false},
        {"more vertices than a batch",
         DefaultMaterial,
         LIT_GROUP_MAX_VERTICES + 1,
         1,
         false,
         {},
         true},
        {"a full batch of vertices", DefaultMaterial, LIT_GROUP_MAX_VERTICES, 1, false, {1}, false},
        {"6000 triangles over two flushes", DefaultMaterial, 3, 6000, false, {5461, 539}, false},
        {"a triangle naming a vertex outside the group", DefaultMaterial, 3, 2, true, {1}, false},
    };
    for (const Case& c : cases) {
        LitMesh mesh;
        std::vector<LitTriangle> tris(size_t(c.triangles), LitTriangle{{0, 1, 2}});
        if (c.badIndex)
            tris.back() = {{0, 1, 3}};
        AddGroup(mesh, c.material, c.vertices, tris);
        const int before = LogLines();
        null->ClearCalls();
        // The same mesh is drawn twice so that a refused group has the chance to log again; the
        // flushes must simply repeat, which is why the wanted list is doubled below.
        mesh.Draw(0);
        mesh.Draw(0);
        std::vector<uint32_t> got;
        for (const DrawCall& d : Draws())
            got.push_back(d.triangles);
        std::vector<uint32_t> want = c.flushes;
        want.insert(want.end(), c.flushes.begin(), c.flushes.end());
        EXPECT_EQ(got, want) << c.what;
        // Logged once, not every frame.
        EXPECT_EQ(LogLines() - before, c.logged ? 1 : 0) << c.what;
    }
}

TEST_F(LitMeshes, GroupCountsPastTheArraysStopTheDraw)
{
    LitMesh mesh;
    AddGroup(mesh, DefaultMaterial, 3, {{{0, 1, 2}}});
    AddGroup(mesh, DefaultMaterial, 3, {{{0, 1, 2}}});
    // The mesh holds two triangles and the first group takes one, so a count of 2 here reaches one
    // past the array. The first group is still drawn, as the check is made group by group.
    mesh.groups[1].triangleCount = 2;
    null->ClearCalls();
    mesh.Draw(0);
    EXPECT_EQ(Draws().size(), 1u);
    mesh.groups[1].triangleCount = 1;
    // The second group's own counts are valid again, so zero draws shows that the bad group ends
    // the loop and isn't merely skipped: the start of later groups depends on its count.
    mesh.groups[0].vertexCount = -5;
    null->ClearCalls();
    mesh.Draw(0);
    EXPECT_EQ(Draws().size(), 0u) << "a negative count stops the draw";
}

TEST_F(LitMeshes, ReleaseAndThePlaceholder)
{
    LitMesh mesh;
    AddGroup(mesh, DefaultMaterial, 3, {{{0, 1, 2}}});
    mesh.nearDistance = 10 * ONE;
    mesh.farDistance = 50 * ONE;
    EXPECT_EQ(mesh.TypeId(), MESH_INSTANCE_LIT);
    mesh.Release();
    EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty() && mesh.groups.empty());
    EXPECT_EQ(mesh.nearDistance, 0);
    // A released mesh reads near 0 and far -1, not 0 for both; the placeholder below resets to the
    // same pair.
    EXPECT_EQ(mesh.farDistance, -1);

    FarPlaceholder far;
    far.nearDistance = 300 * ONE;
    EXPECT_EQ(far.TypeId(), MESH_INSTANCE_FAR);
    null->ClearCalls();
    // The placeholder has a type and distances but no geometry, so drawing it must leave no
    // indexed draw behind.
    far.Draw(0);
    EXPECT_TRUE(Draws().empty());
    far.Release();
    EXPECT_EQ(far.nearDistance, 0);
    EXPECT_EQ(far.farDistance, -1);

    LitTriangle t{};
    SetLitTriangle(t, 4, 5, 6);
    EXPECT_EQ(t.v[0], 4);
    EXPECT_EQ(t.v[2], 6);
}

TEST_F(LitMeshes, TheMeshEntitiesReachInstancesThroughTheirTable)
{
    // The calls below go through MeshRender's function pointers, which this fills in; it has to
    // come before the first of them.
    InstallMeshInstanceServices();
    MeshInstance* far = MeshRender.FarObject(300 * ONE);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->TypeId(), MESH_INSTANCE_FAR);
    EXPECT_EQ(MeshRender.NearDistance(far), 300 * ONE);
    EXPECT_EQ(MeshRender.FarDistance(far), -1);
    MeshRender.FreeInstance(far);

    // The mesh comes from new because it is handed over to FreeInstance, and the pointer isn't
    // used after that call.
    auto* mesh = new LitMesh;
    AddGroup(*mesh, DefaultMaterial, 3, {{{0, 1, 2}}});
    null->ClearCalls();
    MeshRender.DrawInstance(mesh, 0);
    EXPECT_EQ(Draws().size(), 1u);
    MeshRender.FreeInstance(mesh);
    // The table is global, so it is emptied again to keep the installed functions from reaching
    // other tests.
    MeshRender = MeshRenderTable{};
}

}  // namespace
