// Object trees on the null device: the immediate draw's flushes and blending, the skeleton
// draw's refusal of batches the pool cannot hold, the merge into "SUB%d" render models with
// its material limit, the plain white build, pruning, bounds, and building an object from a
// model, plainly or against a skeleton.
#include "render/submesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/fixedunits.h"
#include "common/testfiles.h"
#include "core/log.h"
#include "model/objectmodel.h"
#include "nulldevice.h"
#include "render/lodbuild.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/statecache.h"
#include "render/view.h"

namespace {

class SubMeshObjects : public NullScene {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the view and the tests need its null device.
        NullScene::SetUp();
        BuildTrigTables();
        ResetReferenceAxes();
        // The eye is at the origin and looks along +z: an object at z = 10 m is drawn, one at -20
        // m is not.
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -ONE, 0};
        const float sun[3] = {0.0f, 0.0f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        // This is a global, so it is set for each test and does not depend on what ran before.
        OrthoViewScale = 0;
        part.colour[0] = part.colour[1] = part.colour[2] = 200;
    }

    // Gives the triangle count of each indexed draw in call order, so a test can check both how
    // many flushes there were and how a batch was split between them. Field c of the record holds
    // the triangles and field d the vertices.
    std::vector<uint32_t> DrawTriangles() const
    {
        std::vector<uint32_t> out;
        for (const NullCallRecord& c : null->Calls())
            if (c.call == NULLCALL_DRAWINDEXED)
                out.push_back(c.c);
        return out;
    }

    // Counts the lines of the whole log file. The tests compare a count taken before a step with
    // one taken after it, so older entries do not matter.
    static int LogLines()
    {
        const std::string text = ReadWholeFile(LogPath());
        return int(std::count(text.begin(), text.end(), '\n'));
    }

    // Appends a batch of `vertices` vertices and `triangles` triangles that all use the
    // batch's first three vertices. The object sits 10 m in front of the eye.
    void AddBatch(SubMeshObject& o, Material* material, int vertices, int triangles,
                  uint8_t flags = 0)
    {
        // Taken before the vertices are added, so the triangles index the object's whole vertex
        // list: a second batch after one of three vertices uses 3, 4 and 5.
        const uint16_t first = uint16_t(o.vertices.size());
        for (int i = 0; i < vertices; i++) {
            ObjectVertex v;
            // The height alternates between 0 and 1 m, so the first three vertices, (0, 0), (1/16,
            // 1) and (2/16, 0), form a real triangle and not a line.
            v.position = {i * ONE / 16, (i % 2) * ONE, 0};
            v.normal = {0, 0, ONE};
            v.part = &part;
            o.vertices.push_back(v);
        }
        // The triangles repeat the same three corners, so a test can ask for thousands of them
        // without coming near the 16-bit index limit.
        for (int t = 0; t < triangles; t++) {
            ObjectTriangle tri;
            tri.v[0] = first;
            tri.v[1] = uint16_t(first + 1);
            tri.v[2] = uint16_t(first + 2);
            tri.part = &part;
            o.triangles.push_back(tri);
        }
        // A batch holds counts and no start offsets. Its vertices and triangles are found by
        // adding up the batches before it, so all three lists must grow in the same order.
        o.batches.push_back({flags, material, vertices, triangles});
        // Origin and radius are written again by each call, so a test that wants the object
        // elsewhere must move it after its last batch.
        o.local.origin = {0, 0, 10 * ONE};
        o.radius = 4 * ONE;
    }

    // Vertices and triangles keep a pointer to this part. As a member of the fixture it outlives
    // the objects, which are locals of the tests.
    ModelPart part{};
};

TEST_F(SubMeshObjects, ABatchIsFlushedEvery5120TrianglesAndItsVerticesAddedAgain)
{
    struct Case {
        int triangles;
        std::vector<uint32_t> flushes;
    };
    // An exact multiple leaves no empty draw behind: 5120 gives one flush and not a second of 0,
    // while 10241 is 5120 + 5120 + 1.
    const Case cases[] = {
        {100, {100}},
        {5120, {5120}},
        {6000, {5120, 880}},
        {10241, {5120, 5120, 1}},
    };
    for (const Case& c : cases) {
        SubMeshObject o;
        o.Init();
        AddBatch(o, DefaultMaterial, 3, c.triangles);
        // A batch without triangles must add no draw of its own, so the expected lists hold the
        // first batch's flushes alone.
        AddBatch(o, DefaultMaterial, 3, 0);
        o.local.origin = {0, 0, 10 * ONE};
        null->ClearCalls();
        o.Draw(1, IdentityFxTransform, nullptr);
        EXPECT_EQ(DrawTriangles(), c.flushes) << c.triangles;
        // After each flush the shared corners are sent again: three vertices every draw.
        for (const NullCallRecord& r : null->Calls())
            if (r.call == NULLCALL_DRAWINDEXED) {
                // Indices count from the start of the flushed vertices. A corner sent before a
                // flush is out of reach after it, so each draw needs its own three.
                EXPECT_EQ(r.d, 3u) << c.triangles;
            }
    }
}

TEST_F(SubMeshObjects, BlendingIsOnFromTheFirstBlendedBatchToTheEnd)
{
    struct Case {
        const char* what;
        uint8_t firstBlended;
        bool blends;
    };
    // The value 255 lies past the last batch and stands for no blended batch; 2 is the index of
    // the third.
    const Case cases[] = {{"all opaque", 255, false}, {"third batch blended", 2, true}};
    for (const Case& c : cases) {
        SubMeshObject o;
        o.Init();
        for (int k = 0; k < 3; k++)
            AddBatch(o, DefaultMaterial, 3, 1, k == 2 && c.blends ? OBJECT_BATCH_BLENDED : 0);
        o.firstBlendedBatch = c.firstBlended;
        // Brings the device to a known 0 before the call list is cleared. Otherwise the cache
        // could send or drop a blend state according to what an earlier step left.
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
        FlushStateCache();
        null->ClearCalls();
        o.Draw(0, IdentityFxTransform, nullptr);
        // The state that turns blending off may still be queued when the draw returns; this flush
        // puts it into the call list.
        FlushStateCache();
        std::vector<std::string> seq;
        for (const NullCallRecord& r : null->Calls()) {
            if (r.call == NULLCALL_DRAWINDEXED)
                seq.push_back("draw");
            if (r.call == NULLCALL_SETRENDERSTATE && r.a == D3DRS_ALPHABLENDENABLE)
                seq.push_back(r.b ? "blend on" : "blend off");
        }
        // The opaque object must make no blend call at all, not even a redundant one that turns it
        // off.
        const std::vector<std::string> want =
            c.blends ? std::vector<std::string>{"draw", "draw", "blend on", "draw", "blend off"}
                     : std::vector<std::string>{"draw", "draw", "draw"};
        EXPECT_EQ(seq, want) << c.what;
    }
}

TEST_F(SubMeshObjects, AnObjectOutsideTheViewDrawsNothing)
{
    SubMeshObject o;
    o.Init();
    AddBatch(o, DefaultMaterial, 3, 1);
    // With its radius of 4 m the object reaches no nearer than z = -16 m, so all of it lies behind
    // the eye.
    o.local.origin = {0, 0, -20 * ONE};
    null->ClearCalls();
    o.Draw(1, IdentityFxTransform, nullptr);
    EXPECT_TRUE(DrawTriangles().empty());
}

TEST_F(SubMeshObjects, TheSkeletonDrawRefusesBatchesThePoolCannotHold)
{
    struct Case {
        int triangles;
        uint8_t bone;
        bool drawn;
    };
    // 5461 triangles need 16383 indices and 5462 need 16386, so the pool's limit lies between the
    // two. The last case is small enough but names bone 2, while two transforms allow just 0 and
    // 1.
    const Case cases[] = {{5461, 0, true}, {5462, 0, false}, {10, 2, false}};
    const FxTransform bones[2] = {IdentityFxTransform, IdentityFxTransform};
    for (const Case& c : cases) {
        SubMeshObject o;
        o.Init();
        AddBatch(o, DefaultMaterial, 3, c.triangles);
        for (ObjectVertex& v : o.vertices)
            v.bone = c.bone;
        const int lines = LogLines();
        null->ClearCalls();
        o.DrawBones(IdentityFxTransform, bones, 2);
        // A batch that fits goes out in one piece: 5461 triangles make a single draw here, where
        // the immediate draw would have split them after 5120.
        EXPECT_EQ(DrawTriangles().size(), c.drawn ? 1u : 0u) << c.triangles;
        EXPECT_EQ(LogLines() > lines, !c.drawn) << "a refusal is logged";
    }
}

TEST_F(SubMeshObjects, MergedObjectsAreNamedSub0Sub1AndBuiltOnce)
{
    // The number in the name comes from a global counter, so without this the names would depend
    // on the tests that ran before.
    ResetMergedObjectNumber();
    // The merge groups by the address of the material, so two separate records give two parts even
    // though their contents are equal.
    Material a, b;
    SubMeshObject first, second;
    for (SubMeshObject* o : {&first, &second}) {
        o->Init();
        AddBatch(*o, &a, 3, 1);
        AddBatch(*o, &b, 3, 1);
    }
    RenderModel* m0 = CachedBuild(first);
    RenderModel* m1 = CachedBuild(second);
    ASSERT_NE(m0, nullptr);
    ASSERT_NE(m1, nullptr);
    EXPECT_STREQ(m0->name, "SUB0");
    EXPECT_STREQ(m1->name, "SUB1");
    // The first call keeps its result in the object's merged pointer, and later calls return that
    // same model.
    EXPECT_EQ(CachedBuild(first), m0) << "built once";
    ASSERT_EQ(m0->parts.size(), 2u);
    // The second batch's triangle names its part's own vertices 0..2, so the section holds it.
    for (const RenderPart& p : m0->parts) {
        // Each part has its own three vertices, so the second batch's indices 3, 4 and 5 must have
        // been brought back to 0, 1 and 2.
        EXPECT_EQ(p.vertexCount, 3);
        EXPECT_EQ(p.indexCount, 3);
    }
    FreeObjectTree(first);
    // The pointer must be cleared with the model, or a later build would hand out a freed one.
    EXPECT_EQ(first.merged, nullptr);
}

TEST_F(SubMeshObjects, AMergeOfMoreThan64MaterialsIsRefused)
{
    // The vector keeps its size from here on, so the addresses stored in the batches stay valid.
    std::vector<Material> materials(65);
    SubMeshObject o;
    o.Init();
    for (Material& m : materials)
        AddBatch(o, &m, 3, 1);
    // The number is read before the build and again after it: a refused merge must not use up a
    // name.
    const int number = NextMergedObjectNumber();
    const int lines = LogLines();
    EXPECT_EQ(CachedBuild(o), nullptr);
    EXPECT_GT(LogLines(), lines);
    EXPECT_EQ(NextMergedObjectNumber(), number);
    // This removes the batch but leaves its vertices and triangles. They are the last in their
    // lists, so the counts of the other 64 batches still match what they cover.
    o.batches.pop_back();
    EXPECT_NE(CachedBuild(o), nullptr) << "64 fit";
}

TEST_F(SubMeshObjects, PruningKeepsMarkersAndObjectsWithTriangles)
{
    struct Child {
        uint8_t kind;
        int triangles;
        bool kept;
    };
    // Kinds 7 and 6 stay although they are empty, while kinds 2 and 10 need a triangle to stay.
    // The two children of kind 2 differ in that alone.
    const Child children[] = {
        {7, 0, true}, {2, 0, false}, {2, 1, true}, {6, 0, true}, {10, 0, false}};
    SubMeshObject root;
    root.Init();
    for (const Child& c : children) {
        auto child = std::make_unique<SubMeshObject>();
        child->Init();
        child->kind = c.kind;
        if (c.triangles)
            AddBatch(*child, DefaultMaterial, 3, c.triangles);
        root.children.push_back(std::move(child));
    }
    PruneObjects(root);
    std::vector<int> kinds;
    // Packs kind and triangle count into one number, so 21 is kind 2 with one triangle. The
    // comparison also shows that the remaining children keep their order.
    for (const auto& c : root.children)
        kinds.push_back(c->kind * 10 + c->TriangleCount());
    EXPECT_EQ(kinds, (std::vector<int>{70, 21, 60}));

    SubMeshObject lone;
    lone.Init();
    lone.children.push_back(std::make_unique<SubMeshObject>());
    lone.children.back()->Init();
    PruneObjects(lone);
    EXPECT_TRUE(lone.children.empty());
    // Removing the elements alone would keep the vector's storage, so a capacity of 0 shows that
    // the storage was given back too.
    EXPECT_EQ(lone.children.capacity(), 0u) << "an emptied child list is freed";
}

TEST_F(SubMeshObjects, BoundsTakeVerticesAndChildrenAndFlatObjectsSharpenTheirTextures)
{
    TextureRecord texture;
    Material material;
    material.texture = &texture;
    SubMeshObject o;
    o.Init();
    ObjectVertex v;
    // This vertex is 5 m from the origin (3, 4, 5). The child reaches further, 10 m of offset plus
    // 1 m of radius, so the result is the larger value of 11 m and not a sum of both.
    v.position = {3 * ONE, 4 * ONE, 0};
    o.vertices = {v, ObjectVertex{}};
    // The batch has no triangles; its two vertices are enough for both the radius and the flatness
    // check.
    o.batches.push_back({0, &material, 2, 0});
    auto child = std::make_unique<SubMeshObject>();
    child->Init();
    child->local.origin = {0, 0, 10 * ONE};
    child->radius = ONE;
    o.children.push_back(std::move(child));
    EXPECT_EQ(o.Bounds(), 11 * ONE);
    EXPECT_EQ(texture.lodClass, 3) << "flat";

    // The class was raised in the shared texture record by the first call, so it has to be cleared
    // by hand before the second can show anything.
    texture.lodClass = 0;
    o.vertices[1].position.z = 65;
    o.Bounds();
    EXPECT_EQ(texture.lodClass, 0) << "not flat: heights 65/65536 m apart";
}

// A model of one triangle with one material, and a twin sub-object of one triangle.
ObjectModel TwoLevelModel(Material* material, uint8_t layer)
{
    ObjectModel m;
    // Sets the model's fields to their starting values, so this must come before any of them is
    // filled in.
    ObjectModelInit(&m);
    m.kind = 2;
    m.groupCount = 1;
    m.partRows = 1;
    m.partColumns = 1;
    m.parts.resize(1);
    m.parts[0] = ModelPart{};
    // All corners have x above 0, from 1 to 2 m, so a mirrored copy lies wholly on the negative
    // side and is easy to tell apart.
    for (const FxVector& p :
         {FxVector{ONE, 0, 0}, FxVector{2 * ONE, 0, 0}, FxVector{ONE, ONE, 0}}) {
        ModelPoint mp{};
        mp.pos = p;
        m.points.push_back(mp);
    }
    ModelTriangle t{};
    t.weight = 1;
    // The builder checks the layer against its mask; a triangle on a layer outside the mask is
    // left out.
    t.layer = layer;
    t.ref[0] = 0;
    t.ref[1] = 1;
    t.ref[2] = 2;
    m.triangles.push_back(t);
    m.textures.resize(1);
    m.textures[0] = ModelTexture{};
    m.materials.resize(1);
    m.materials[0] = ModelMaterial{};
    m.materials[0].uScale = m.materials[0].vScale = 64;
    // The model points at the caller's material and does not own it, so the material must live as
    // long as the model.
    m.materials[0].bound = material;
    ModelSurface s{};
    s.projection = 5;
    s.uEnd = s.vEnd = ONE;
    m.surfaces.push_back(s);
    m.lodFar[0] = 50 * ONE;
    // Copied before the sub-object is added, so the copy has the triangle and its layer but no
    // sub-objects of its own.
    ObjectModel sub = m;
    sub.kind = 7;
    // This flag makes the builder produce two children from the one sub-object, a mirrored and a
    // stored one.
    sub.flags |= MODEL_TWIN;
    sub.position = {0, 0, 3 * ONE};
    m.subObjects.push_back(sub);
    return m;
}

TEST_F(SubMeshObjects, AModelBuildsAnObjectWithTwinChildrenAndPlacements)
{
    Material material;
    ObjectModel m = TwoLevelModel(&material, 0);
    SubMeshObject o;
    o.Init();
    std::vector<ModelPlacement> placements;
    const int32_t radius = ObjectModelInstantiate(m, o, &placements, 0, 1, 0, ONE, ONE, 1);
    ASSERT_EQ(o.batches.size(), 1u);
    EXPECT_EQ(o.batches[0].material, &material);
    EXPECT_EQ(o.batches[0].vertexCount, 3);
    EXPECT_EQ(o.batches[0].triangleCount, 1);
    EXPECT_EQ(o.lodFar, 50 * ONE);
    EXPECT_EQ(o.kind, 2);
    // The builder also writes into the model: it records the object built from it, which is why
    // the model cannot be const.
    EXPECT_EQ(m.builtObject, &o);
    ASSERT_EQ(o.children.size(), 2u);
    // The mirrored copy comes first.
    const auto* mirrored = static_cast<const SubMeshObject*>(o.children[0].get());
    const auto* stored = static_cast<const SubMeshObject*>(o.children[1].get());
    ASSERT_EQ(mirrored->vertices.size(), 3u);
    ASSERT_EQ(stored->vertices.size(), 3u);
    // Both minima start at 0. The stored copy, with x from 1 to 2 m, leaves its minimum there,
    // while the mirrored one brings it down to -2 m.
    int32_t minMirrored = 0, minStored = 0;
    for (int i = 0; i < 3; i++) {
        minMirrored = std::min(minMirrored, mirrored->vertices[size_t(i)].position.x);
        minStored = std::min(minStored, stored->vertices[size_t(i)].position.x);
    }
    EXPECT_EQ(minMirrored, -2 * ONE);
    EXPECT_EQ(minStored, 0);
    // The mirrored copy is made by turning the sub-object's own points over for a while, so the
    // model must come out with its first point at +1 m again.
    EXPECT_EQ(m.subObjects[0].points[0].pos.x, ONE) << "the sub-object is mirrored back";
    // Three entries fit the object itself and its two children.
    EXPECT_EQ(placements.size(), 3u);
    // Radius: the children sit 3 m up and reach 2 m out.
    EXPECT_GE(radius, 3 * ONE + 2 * ONE - 1);

    SubMeshObject hidden;
    hidden.Init();
    // The sub-object was copied from the model and so has layer 3 too, which is why no child is
    // attached either.
    ObjectModel other = TwoLevelModel(&material, 3);
    ObjectModelInstantiate(other, hidden, nullptr, 0, 0, 0, ONE, ONE, 1);
    EXPECT_TRUE(hidden.batches.empty()) << "layer 3 is not in the mask";
    EXPECT_TRUE(hidden.children.empty());
}

// Built against bones, every vertex is stored in its bone's frame (the twin side in the
// transform after its bone's when the skeleton says so): carried back by that transform it
// lands where the plain build puts it, with the plain build's normal.
TEST_F(SubMeshObjects, ASkeletonBuildStoresVerticesInTheirBonesFrames)
{
    Material material;
    ObjectModel m = TwoLevelModel(&material, 0);
    // Without sub-objects, the two triangles can come from nothing but the main triangle and its
    // twin.
    m.subObjects.clear();
    m.triangles[0].flags |= TRI_TWIN;
    // The triangle's flag asks for the mirrored copy; the flag on each point says that the point
    // has a mirrored side to use.
    for (ModelPoint& p : m.points)
        p.flags |= POINT_HAS_TWIN;
    // Point 1 is the one at x = 2 m, which lets the check below recognise its vertices by
    // position.
    m.points[1].bone = 1;
    m.points[2].pos.z = ONE / 2;  // a slanted normal shows a wrong turn
    SubMeshObject plain;
    plain.Init();
    ObjectModelInstantiate(m, plain, nullptr, 0, 0, 0, ONE, ONE, 1);
    ASSERT_EQ(plain.triangles.size(), 2u);

    FxTransform transforms[3];
    // The three transforms differ in heading, pitch and origin, so a vertex stored in the wrong
    // frame does not come back to its place.
    const int32_t headings[3] = {16384, -8000, 3000};
    const FxVector origins[3] = {{ONE, 0, 0}, {-ONE, ONE / 4, 0}, {0, 0, 2 * ONE}};
    for (int i = 0; i < 3; i++) {
        FxMatrix r;
        FxHeadingPitchRoll(r, headings[i], 1000 * i, 0);
        InitFxTransform(transforms[i], r, origins[i]);
    }
    // Bone 0 has its twin in the next transform; bone 1 does not.
    const SkeletonEntry entries[2] = {{0, 1}, {2, 0}};
    // Bone 0's twin would be transform 256, past what a vertex's byte holds.
    const SkeletonEntry high[2] = {{255, 1}, {2, 0}};
    // There are enough transforms for both 255 and 256 to exist, so the missing twin in the last
    // case is due to the byte's range and not to a short list.
    std::vector<FxTransform> many(300, transforms[2]);
    struct Case {
        const SkeletonEntry* entries;
        int entryCount;
        const FxTransform* transforms;
        int transformCount;
        size_t triangles;
    };
    const Case cases[] = {
        {entries, 2, transforms, 3, 2},
        {entries, 1, transforms, 3, 0},  // a point names bone 1, which the skeleton lacks
        {entries, 2, transforms, 2, 0},  // bone 1 follows transform 2, which is missing
        {high, 2, many.data(), 300, 1},  // only the stored triangle
    };
    for (const Case& c : cases) {
        const ModelSkeleton skeleton{c.entries, c.entryCount, c.transforms, c.transformCount};
        SubMeshObject o;
        o.Init();
        // The scales are 3 here and 1 in the plain build. The results must still agree, so a build
        // against bones takes no notice of them.
        ObjectModelInstantiate(m, o, nullptr, 0, 0, 0, 3 * ONE, 3 * ONE, 1, &skeleton);
        ASSERT_EQ(o.triangles.size(), c.triangles) << c.entryCount << " " << c.transformCount;
        // Cases that lost a triangle have no full vertex list to compare, so their triangle count
        // is the whole check.
        if (c.triangles != 2)
            continue;
        ASSERT_EQ(o.vertices.size(), plain.vertices.size());
        for (size_t i = 0; i < o.vertices.size(); i++) {
            const ObjectVertex& v = o.vertices[i];
            const ObjectVertex& want = plain.vertices[i];
            // The expected value is the index of a transform, not of a bone. Vertices at x = 2 or
            // -2 m belong to bone 1, which uses transform 2 for both sides. The others belong to
            // bone 0 and use transform 1 when the low bit of cls marks the twin side, otherwise 0.
            const int bone = (want.position.x == 2 * ONE || want.position.x == -2 * ONE)
                                 ? 2
                                 : ((want.cls & 1) ? 1 : 0);
            EXPECT_EQ(v.bone, bone) << "vertex " << i;
            FxVector back, normal;
            FxTransformPoint(transforms[v.bone], v.position, back);
            // A normal is a direction, so it is turned by the matrix alone; adding the origin
            // would spoil it.
            FxMatrixApply(transforms[v.bone].m, v.normal, normal);
            // Going into the bone's frame and back rounds the fixed-point values twice. A
            // tolerance of 4 units is about 0.06 mm, and the normals get 32 units out of 65536.
            EXPECT_NEAR(back.x, want.position.x, 4) << "vertex " << i << ", unscaled";
            EXPECT_NEAR(back.y, want.position.y, 4) << "vertex " << i;
            EXPECT_NEAR(back.z, want.position.z, 4) << "vertex " << i;
            EXPECT_NEAR(normal.x, want.normal.x, 32) << "vertex " << i;
            EXPECT_NEAR(normal.y, want.normal.y, 32) << "vertex " << i;
            EXPECT_NEAR(normal.z, want.normal.z, 32) << "vertex " << i;
        }
    }
}

// Declared outside the test so that the lambda, which captures nothing, can return its address.
Material WhiteAlpha;

TEST_F(SubMeshObjects, ThePlainBuildPutsEveryBatchWhiteIntoTheWhiteAlphaPart)
{
    // The services are global, so the whole record is saved here and put back at the end for later
    // tests.
    const ModelBindingServices saved = ModelBinding;
    ModelBinding.whiteAlpha = [] { return &WhiteAlpha; };
    Material a, b;
    SubMeshObject o;
    o.Init();
    AddBatch(o, &a, 3, 2);
    AddBatch(o, &b, 4, 1);
    // Starts the coordinates at 0.5 so that the zeros checked below must have been written by the
    // build.
    for (ObjectVertex& v : o.vertices)
        v.u = v.v = 0.5f;
    // No batch counts this triangle, and its last index is one past the seven vertices 0 to 6.
    ObjectTriangle stray;
    stray.v[0] = 0;
    stray.v[1] = 1;
    stray.v[2] = 7;  // past the vertices: left out
    o.triangles.push_back(stray);

    RenderModel* model = GetRenderModel("PLAINLOD");
    // The white part is the second of the two, so the build has to look for it by material and
    // cannot just take part 0.
    AllocModelParts(model, 2, 1);
    SetModelPartMaterial(model, 0, &a, MODEL_FORMAT_FROM_MATERIAL);
    SetModelPartMaterial(model, 1, &WhiteAlpha, MODEL_FORMAT_FROM_MATERIAL);
    ObjectBuildModelPlain(o, model);
    const RenderPart& other = model->parts[0];
    const RenderPart& white = model->parts[1];
    EXPECT_TRUE(other.vertices.empty());
    ASSERT_EQ(white.vertices.size(), 7u);
    for (const ModelVertex& v : white.vertices) {
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.v, 0.0f);
        // The object's normal is ONE along z in fixed point, which becomes 1.0 in the model's
        // floats.
        EXPECT_EQ(v.nz, 1.0f);
    }
    // Vertex 4 is number 1 of the second batch, so its x is ONE / 16 in fixed point, or 0.0625 m.
    EXPECT_FLOAT_EQ(white.vertices[4].x, 1.0f / 16.0f) << "the second batch's second vertex";
    // The second batch's triangle names the object's vertices 3..5 as they are.
    const std::vector<uint16_t> want = {0, 1, 2, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(white.indices, want);
    DeleteRenderModel(&model);

    RenderModel* none = GetRenderModel("NOWHITE");
    AllocModelParts(none, 1, 1);
    // Here the model's single part has another material; the build must leave it empty and not
    // fall back to it.
    SetModelPartMaterial(none, 0, &a, MODEL_FORMAT_FROM_MATERIAL);
    ObjectBuildModelPlain(o, none);
    EXPECT_TRUE(none->parts[0].vertices.empty()) << "no white alpha-mode part";
    DeleteRenderModel(&none);
    ModelBinding = saved;
}

}  // namespace
