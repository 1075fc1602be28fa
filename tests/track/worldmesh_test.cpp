// Mesh batching, the collision-object grid, world-object removal, the rebuild's skip of a
// world of added objects, and the ground queries over the cell grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "physics/physobj.h"
#include "track/bodyworld.h"
#include "track/entity.h"
#include "track/flag.h"
#include "track/material.h"
#include "track/modelobject.h"
#include "track/objectgrid.h"
#include "track/section.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/tree.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "zyndata/world_file.h"

namespace {

// Builds small worlds in code, runs one world service on each and compares the records it leaves
// behind with values worked out by hand or by a slower direct method. The mesh batch helpers need
// no world at all, while the grid and zone services take no world argument and reach theirs
// through the global TrackWorld, so a test points it at its own World and puts it back afterwards.
// Hooks, render callbacks and the load budget are globals too and are replaced for the length of
// one test. Entities put into a World stay there until a removal, WorldClear or WorldFree.
MeshBatch BatchOf(std::initializer_list<BatchMaterial> materials)
{
    MeshBatch b;
    for (const BatchMaterial& m : materials)
        b.Materials[b.MaterialCount++] = m;
    return b;
}

bool SameBatch(const MeshBatch& a, const MeshBatch& b)
{
    if (a.MaterialCount != b.MaterialCount)
        return false;
    // The comparison goes slot by slot, so the order of the materials counts: two batches with the
    // same materials in a different order are not equal. Slots past MaterialCount are not looked
    // at.
    for (int i = 0; i < a.MaterialCount; ++i)
        if (a.Materials[i].Material != b.Materials[i].Material ||
            a.Materials[i].Count != b.Materials[i].Count)
            return false;
    return true;
}

// Pins AddToBatch as all or nothing: it takes every part and returns true, or returns false and
// leaves the batch as it was. In the second case {2, 5} would fit, but 5000 + 121 = 5121 is over
// the limit, so material 2 must still hold 10. The limit applies to a sum with an existing entry,
// which is why 6000 elements of a new material are accepted.
TEST(MeshBatch, AddToBatchCases)
{
    struct Case {
        const char* what;
        MeshBatch before;
        // The third number of a part is nonzero for a drawn-first material. With {1, 2} in the
        // batch, part 3 goes in front to give 3, 1, 2, then part 2 is merged to 15 and moved in
        // front of it, giving 2, 3, 1.
        std::vector<MeshPart> parts;
        bool accepted;
        MeshBatch after;
    } cases[] = {
        {"6000 elements of a new material into an empty batch",
         BatchOf({}),
         {{7, 6000, 0}},
         true,
         BatchOf({{7, 6000}})},
        {"a sum above 5120 starts the next model",
         BatchOf({{1, 5000}, {2, 10}}),
         {{2, 5}, {1, 121}},
         false,
         BatchOf({{1, 5000}, {2, 10}})},
        {"a sum of exactly 5120 fits",
         BatchOf({{1, 5000}}),
         {{1, 120}},
         true,
         BatchOf({{1, 5120}})},
        {"drawn-first material goes to the front",
         BatchOf({{1, 10}, {2, 10}}),
         {{3, 4, 1}, {2, 5, 2}},
         true,
         BatchOf({{2, 15}, {3, 4}, {1, 10}})},
        {"empty sub-meshes are skipped",
         BatchOf({{1, 5120}}),
         {{1, 0}, {4, 0}},
         true,
         BatchOf({{1, 5120}})},
    };
    for (Case& c : cases) {
        MeshBatch b = c.before;
        EXPECT_EQ(AddToBatch(b, c.parts.data(), static_cast<int>(c.parts.size())), c.accepted)
            << c.what;
        EXPECT_TRUE(SameBatch(b, c.after)) << c.what;
    }
    // Every slot is taken here. The part for material 0 can be merged into its slot, but material
    // 99 has nowhere to go, so the merge before it must not show either.
    MeshBatch full;
    for (int i = 0; i < BATCH_MAX_MATERIALS; ++i)
        full.Materials[full.MaterialCount++] = {i, 1};
    MeshBatch copy = full;
    MeshPart parts[] = {{0, 2, 0}, {99, 1, 0}};
    EXPECT_FALSE(AddToBatch(full, parts, 2));
    EXPECT_TRUE(SameBatch(full, copy));
}

// A model object with a bare physics object at (x, y), radius r metres.
ModelObject* PlacedObject(float x, float y, float r)
{
    // The position is given twice because the model object and its physics object each hold one,
    // and the two must agree. The caller owns the result and frees the physics before the object.
    ModelObject* obj = ModelObjectNew(FxFromFloat(x), FxFromFloat(y), 0);
    obj->Physics = new PhysObj;
    obj->Physics->Pos = {FxFromFloat(x), FxFromFloat(y), 0};
    obj->Physics->Radius = r;
    return obj;
}

int CellListLength(const World& w, int col, int row, const ModelObject* obj)
{
    int n = 0;
    // Counts each node that names obj rather than stopping at the first, so an object linked twice
    // into one cell gives 2 and a leftover node after a removal shows up.
    for (CellNode* node = w.CellHeads[row * GRID_CELLS + col]; node; node = node->Next)
        n += node->Object == obj;
    return n;
}

TEST(CollisionGrid, PoolAddAndRemove)
{
    // Lays the grid by hand: 160 m in 16.16 fixed point with 10 m cells, so columns and rows 0 to
    // 15 cover it.
    World w;
    w.GridX0 = w.GridY0 = 0;
    w.GridX1 = w.GridY1 = 160 << 16;
    w.CellW = w.CellH = 10 << 16;
    w.PoolSize = 6;
    // The parentheses zero the nodes. A null Object marks a node as free, which the count of free
    // nodes below relies on.
    w.CellPool = new CellNode[6]();
    TrackWorld = &w;
    // A radius of 1 m around x = 10 spans 9 to 11 and needs two nodes, while the other object
    // spans 54 to 56 and needs one. With the first removed, 5 of the 6 nodes are free again.
    ModelObject* a = PlacedObject(10.0f, 5.0f, 1.0f);  // across columns 0 and 1
    ModelObject* b = PlacedObject(55.0f, 55.0f, 1.0f);
    AddObjectToCells(a);
    EXPECT_EQ(CellListLength(w, 0, 0, a), 1);
    EXPECT_EQ(CellListLength(w, 1, 0, a), 1);
    AddObjectToCells(b);
    EXPECT_EQ(CellListLength(w, 5, 5, b), 1);
    RemoveObjectFromCells(a);
    EXPECT_EQ(CellListLength(w, 0, 0, a), 0);
    EXPECT_EQ(CellListLength(w, 1, 0, a), 0);
    EXPECT_EQ(CellListLength(w, 5, 5, b), 1);
    int freeNodes = 0;
    for (int i = 0; i < w.PoolSize; ++i)
        freeNodes += w.CellPool[i].Object == nullptr;
    EXPECT_EQ(freeNodes, 5);
    // A full pool drops what does not fit instead of searching for ever.
    for (int i = 0; i < 10; ++i)
        AddObjectToCells(a);
    // The ten adds ask for 20 nodes where 5 are free, so the object sits in its cells several
    // times over. One removal has to unlink all of these copies, or the heads checked next would
    // not be null.
    RemoveObjectFromCells(a);
    RemoveObjectFromCells(b);
    for (CellNode* head : w.CellHeads)
        EXPECT_EQ(head, nullptr);
    delete[] w.CellPool;
    w.CellPool = nullptr;
    TrackWorld = nullptr;
    // FreeObjectPhysics works on a living object, so it comes before the delete.
    for (ModelObject* o : {a, b}) {
        FreeObjectPhysics(o);
        delete o;
    }
}

// Removal fills the hole with the last entity, so every id list that named the last index has to
// follow it. Removing 1 moves entity 3 into slot 1; removing 3 itself moves nothing and only drops
// its entries.
TEST(WorldObjects, RemovalRenumbersTheLastEntity)
{
    for (int removed : {1, 3}) {
        World w;
        WorldInit(w);
        w.ConfigCount = 1;
        w.Configs = new ConfigRecord[1];
        Path& p = w.Configs[0].Route;
        p.NodeCount = 1;
        p.Nodes = new PathNode[1];
        for (int i = 0; i < 4; ++i)
            w.Entities[w.EntityCount++] = NewCameraEntity(i << 16, 0, 0);
        IdList& vis = p.VisLists[0];
        vis.Count = 3;
        vis.Entries = new IdEntry[3]{{0, 1, 0}, {1, 2, 0}, {3, 8, 0}};
        // Here the entry for 3 stands before the entry for 1. If 3 were renumbered to 1 before the
        // old entries of 1 were dropped, both would look alike and be lost. The differing bits, 4
        // and 16, tell which one survived.
        IdList& toggles = p.Nodes[0].Toggles[1];
        toggles.Count = 2;
        toggles.Entries = new IdEntry[2]{{3, 4, 0}, {1, 16, 0}};
        WorldEntity* last = w.Entities[3];
        RemoveWorldObject(w, removed, 0);
        EXPECT_EQ(w.EntityCount, 3);
        if (removed == 3) {
            EXPECT_EQ(vis.Count, 2);
            EXPECT_EQ(vis.Entries[1].Id, 1);
            EXPECT_EQ(toggles.Count, 1);
            EXPECT_EQ(toggles.Entries[0].Id, 1);
        } else {
            EXPECT_EQ(w.Entities[1], last);
            // Entity 1's entries are gone; entity 3's now name slot 1 with their bits.
            ASSERT_EQ(vis.Count, 2);
            EXPECT_EQ(vis.Entries[1].Id, 1);
            EXPECT_EQ(vis.Entries[1].Bits, 8);
            ASSERT_EQ(toggles.Count, 1);
            EXPECT_EQ(toggles.Entries[0].Id, 1);
            EXPECT_EQ(toggles.Entries[0].Bits, 4);
        }
        WorldFree(w);
    }
}

TEST(WorldRebuild, OnlyAddedObjectsSkipsGeneration)
{
    World w;
    WorldInit(w);
    w.Entities[w.EntityCount++] = NewCameraEntity(0, 0, 0);
    // One entity and one added object: the world holds nothing but added objects, the case in
    // which generation is skipped.
    w.AddedObjectCount = 1;
    int saved = WorldLoadBudgetMs;
    WorldLoadBudgetMs = 0;
    StartWorldRebuild(w, 0);
    EXPECT_EQ(w.LoaderState, 16);
    std::vector<int> steps;
    // Ten calls are the ceiling, so a rebuild that never ends fails the check for step 0 instead
    // of hanging. The step is noted after each call, and step 3 must not turn up among these.
    for (int i = 0; i < 10 && w.RebuildStep; ++i) {
        WorldRebuild(w, 0);
        steps.push_back(w.RebuildStep);
    }
    WorldLoadBudgetMs = saved;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 3), 0);
    EXPECT_EQ(w.MeshCount, 0);
    EXPECT_EQ(w.RebuildStep, 0);
    EXPECT_STREQ(w.ProgressText, "FINISHED");
    WorldFree(w);
}

int RaceScreenOn()
{
    return 1;
}

int RaceScreenOff()
{
    return 0;
}

TEST(ObjectGrid, HeightAtRoadPointsIsTheRoadHeight)
{
    TestWorld ring;
    ASSERT_TRUE(BuildTestWorld(ring, TW_BANKED_RING));
    World w;
    ASSERT_TRUE(InstallBodyWorld(w, ring.Entities.data(), static_cast<int>(ring.Entities.size())));
    WorldRaceHooks.RaceScreenRunning = RaceScreenOff;
    EXPECT_EQ(ObjectHeightAt(FxFromFloat(ring.ProbeX[0]), FxFromFloat(ring.ProbeY[0]), 0, 1), 0)
        << "no race screen";
    WorldRaceHooks.RaceScreenRunning = RaceScreenOn;
    for (size_t k = 0; k < ring.ProbeX.size(); ++k) {
        int32_t x = FxFromFloat(ring.ProbeX[k]), y = FxFromFloat(ring.ProbeY[k]);
        // The road height by probing every body straight down, without the grid.
        ContactProbe direct{};
        FxVector from = {x, y, -20 << 16}, down = {0, 0, -80 << 16};
        // One probe record goes through all the ground entities, so what they find gathers in it,
        // and a HitDepth still 0 at the end means that none was hit.
        for (WorldEntity* e : ring.Entities)
            if (e->IsGround())
                e->ProbeSurface(from, down, direct, nullptr, nullptr, nullptr);
        ASSERT_NE(direct.HitDepth, 0) << k;
        // Exact equality is wanted: the grid only narrows down which entities are probed and must
        // not change the height found.
        EXPECT_EQ(ObjectHeightAt(x, y, 0, 1), direct.HitPos.z) << k;
        // The short query crosses the surface along a shorter segment: the same height within
        // the crossing's rounding (1/256 m).
        EXPECT_NEAR(ObjectHeightAt(x, y, direct.HitPos.z, 0), direct.HitPos.z, 256) << k;
    }
    // A point on the seam of two ring surfaces (the section on the x axis) finds the road.
    const float seam[] = {26.0f, 28.0f, 30.0f};
    for (float r : seam) {
        int32_t x = FxFromFloat(r);
        ContactProbe direct{};
        FxVector from = {x, 0, -20 << 16}, down = {0, 0, -80 << 16};
        for (WorldEntity* e : ring.Entities)
            if (e->IsGround())
                e->ProbeSurface(from, down, direct, nullptr, nullptr, nullptr);
        // A radius at which the direct probe finds no road is passed over, since there is then no
        // height to compare with.
        if (direct.HitDepth != 0) {
            EXPECT_EQ(ObjectHeightAt(x, 0, 0, 1), direct.HitPos.z) << r;
        }
    }
    // Outside the grid, and on its far edge, nothing is hit.
    EXPECT_EQ(ObjectHeightAt(w.GridX0 - 65536, 0, 0, 1), 0);
    ContactProbe probe{};
    // The far edge does not belong to the grid. With 10 m cells over 160 m, x = 160 would give
    // column 16, one past the last.
    EXPECT_EQ(TestObjectsAt({w.GridX1, 0, 0}, {0, 0, -65536}, probe), 0);
    // Puts the default table back, or later tests would still run with the stub that reports a
    // race screen.
    WorldRaceHooks = WorldRaceHookTable();
    RemoveBodyWorld(w);
}

// A removed placed object (a layout object taken away) leaves no pointer in the start
// objects' lists: positions, slots, pit objects, pit and camera zones, the start grid.
// Clearing the world (a new load, a failed one, the release) frees every entity: the start
// objects that pointed at them are forgotten with them, and the services that read them find
// nothing rather than freed entities.
TEST(WorldObjects, ClearLeavesNoPointerInTheStartObjects)
{
    World w;
    WorldInit(w);
    auto* position = static_cast<ModelObject*>(NewModelObject(0, 0, 0));
    auto* pit = static_cast<ModelObject*>(NewModelObject(1 << 16, 0, 0));
    auto* zone = static_cast<ZoneEntity*>(NewZoneEntity(0, 0, 0));
    auto* grid = static_cast<StartGridEntity*>(NewStartGrid(0, 0, 0));
    for (WorldEntity* e : {static_cast<WorldEntity*>(position), static_cast<WorldEntity*>(pit),
                           static_cast<WorldEntity*>(zone), static_cast<WorldEntity*>(grid)})
        w.Entities[w.EntityCount++] = e;
    w.StartPositions[0] = position;
    w.StartPositionCount = 1;
    // Slot 3 is filled while the count is 1: the count tells how many slots are in use, not where
    // they are. That is why the check after the clear walks all MAX_START_POSITIONS indexes.
    w.Slots[3] = position;
    w.SlotCount = 1;
    w.PitObjects[0] = pit;
    w.PitObjectCount = 1;
    w.PitZones[0] = zone;
    w.PitZoneCount = 1;
    w.CameraZones[0] = zone;
    w.CameraZoneCount = 1;
    w.StartGrid = grid;
    w.StartLightObjects[0] = pit;
    w.StartLightObjectCount = 1;

    // From here on the local entity pointers dangle, so the checks read only the world's own
    // lists.
    WorldClear(w);
    struct Count {
        const char* name;
        int32_t value;
    } counts[] = {
        {"start positions", w.StartPositionCount}, {"slots", w.SlotCount},
        {"pit objects", w.PitObjectCount},         {"pit zones", w.PitZoneCount},
        {"camera zones", w.CameraZoneCount},       {"start lights", w.StartLightObjectCount}};
    for (const Count& c : counts)
        EXPECT_EQ(c.value, 0) << c.name;
    for (int i = 0; i < MAX_START_POSITIONS; ++i) {
        EXPECT_EQ(w.StartPositions[i], nullptr) << "start position " << i;
        EXPECT_EQ(w.Slots[i], nullptr) << "slot " << i;
    }
    EXPECT_EQ(w.PitObjects[0], nullptr);
    EXPECT_EQ(w.PitZones[0], nullptr);
    EXPECT_EQ(w.CameraZones[0], nullptr);
    EXPECT_EQ(w.StartGrid, nullptr);

    World* saved = TrackWorld;
    // The zone lookups take only a position and search the world TrackWorld points at.
    TrackWorld = &w;
    EXPECT_EQ(FindPitZone(0, 0), nullptr);
    EXPECT_EQ(FindCameraZone(0, 0), nullptr);
    TrackWorld = saved;
    WorldFree(w);
}

TEST(WorldObjects, RemovalLeavesNoPointerInTheStartObjects)
{
    World w;
    WorldInit(w);
    auto* kept = static_cast<ModelObject*>(NewModelObject(0, 0, 0));
    auto* gone = static_cast<ModelObject*>(NewModelObject(1 << 16, 0, 0));
    auto* zone = static_cast<ZoneEntity*>(NewZoneEntity(0, 0, 0));
    auto* grid = static_cast<StartGridEntity*>(NewStartGrid(0, 0, 0));
    w.Entities[w.EntityCount++] = kept;
    w.Entities[w.EntityCount++] = gone;
    w.Entities[w.EntityCount++] = zone;
    w.Entities[w.EntityCount++] = grid;
    w.StartPositions[0] = kept;
    w.StartPositions[4] = gone;
    w.StartPositionCount = 2;
    w.Slots[7] = gone;
    w.SlotCount = 1;
    w.PitObjects[0] = gone;
    w.PitObjects[1] = kept;
    w.PitObjectCount = 2;
    w.PitZones[0] = zone;
    w.PitZoneCount = 1;
    w.CameraZones[0] = zone;
    w.CameraZoneCount = 1;
    w.StartGrid = grid;

    // Start positions and slots are addressed by index, so the removed object leaves a null there
    // and the others stay put. The pit objects are a packed list instead: the kept one moves from
    // index 1 down to 0 and the freed end is nulled.
    RemoveWorldObject(w, 1, 1);
    EXPECT_EQ(w.StartPositions[4], nullptr);
    EXPECT_EQ(w.StartPositions[0], kept);
    EXPECT_EQ(w.StartPositionCount, 1);
    EXPECT_EQ(w.Slots[7], nullptr);
    EXPECT_EQ(w.SlotCount, 0);
    ASSERT_EQ(w.PitObjectCount, 1);
    EXPECT_EQ(w.PitObjects[0], kept);
    EXPECT_EQ(w.PitObjects[1], nullptr);

    // The last entity (the grid) moved into slot 1; removing it and the zone clears them too.
    RemoveWorldObject(w, 1, 1);
    EXPECT_EQ(w.StartGrid, nullptr);
    // The zone was last and moved into slot 1 when the grid went, so the same index now removes
    // the zone. It stood in both zone lists and must leave both.
    RemoveWorldObject(w, 1, 1);
    EXPECT_EQ(w.PitZoneCount, 0);
    EXPECT_EQ(w.CameraZoneCount, 0);
    EXPECT_EQ(w.PitZones[0], nullptr);
    WorldFree(w);
}

namespace preload {

std::vector<std::string> names;

void Record(const char* name)
{
    // Stores a copy of the text, so the list stays valid whatever becomes of the caller's buffer.
    names.emplace_back(name);
}

int Usable()
{
    return 1;
}

WorldMaterial Textured(const char* texture)
{
    WorldMaterial m;
    // Texture is a fixed array; snprintf cuts a longer name to fit and still ends it with a zero.
    std::snprintf(m.Texture, sizeof m.Texture, "%s", texture);
    return m;
}

}  // namespace preload

// The preload brings in every picture the world draws: the materials of sections, strips and
// cloth flags, and the leaf picture of each tree kind (trees never load one themselves). An
// unused material and a leaf kind outside 0..3 are not preloaded.
TEST(WorldRebuild, PreloadNamesSectionFlagAndLeafPictures)
{
    World w;
    WorldInit(w);
    for (const char* t : {"wallsec", "flagcloth", "unused"})
        w.Materials.Materials.push_back(preload::Textured(t));
    w.Materials.Count = int32_t(w.Materials.Materials.size());
    auto* section = static_cast<SectionEntity*>(NewSectionEntity(0, 0, 0));
    section->MaterialIndex = 0;
    auto* flag = static_cast<ClothFlag*>(NewClothFlag(0, 0, 0));
    flag->MaterialIndex = 1;
    auto* tree = static_cast<TreeEntity*>(NewTreeEntity(0, 0, 0));
    tree->LeafTexture = 2;
    auto* odd = static_cast<TreeEntity*>(NewTreeEntity(0, 0, 0));
    odd->LeafTexture = 7;
    for (WorldEntity* e : std::initializer_list<WorldEntity*>{section, flag, tree, odd})
        w.Entities[w.EntityCount++] = e;

    const WorldMeshRenderTable saved = WorldMeshRender;
    WorldMeshRender.PreloadTexture = preload::Record;
    WorldMeshRender.DeviceUsable = preload::Usable;
    const int budget = WorldLoadBudgetMs;
    WorldLoadBudgetMs = 0;
    preload::names.clear();
    // Enters the rebuild directly at step 5 instead of going through StartWorldRebuild, so the
    // state and the step have to be set by hand.
    w.LoaderState = 16;
    w.RebuildStep = 5;
    for (int i = 0; i < 20 && w.RebuildStep; ++i)
        WorldRebuild(w, 0);
    WorldLoadBudgetMs = budget;
    WorldMeshRender = saved;

    // Sorting makes the check independent of the load order; capitals sort before small letters,
    // hence LEAF2ATEST first. The whole list is compared, so a picture asked for twice would fail
    // as well.
    std::sort(preload::names.begin(), preload::names.end());
    const std::vector<std::string> expected = {"LEAF2ATEST", "flagcloth", "wallsec"};
    EXPECT_EQ(preload::names, expected);
    EXPECT_EQ(w.RebuildStep, 0);
    WorldFree(w);
}

}  // namespace
