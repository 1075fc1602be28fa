/*
 * Turns a loaded world's entities into what drawing and collision need: merged render models,
 * preloaded textures, one light map and a cell grid of placed objects. A rebuild is a state
 * machine whose step and cursors live in World, so WorldRebuild can stop when its time budget is
 * spent and go on at the next call. StartWorldRebuild arms it at step 1, while RestartPreload
 * enters at the texture steps. In the merging step CollectMeshBatch gathers entities, AddToBatch
 * decides whether each one fits, and BuildWorldMesh makes the model. Path lists name entities by
 * index and other lists by pointer, so RemoveWorldObject must clear both before it deletes
 * anything.
 */
#include "track/worldmesh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/fixed.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "model/objectmodel.h"
#include "physics/physobj.h"
#include "physics/physworld.h"
#include "platform/os/clock.h"
#include "track/entity.h"
#include "track/flag.h"
#include "track/lightmap.h"
#include "track/modelobject.h"
#include "track/objectdef.h"
#include "track/section.h"
#include "track/services.h"
#include "track/smallentities.h"
#include "track/surface.h"
#include "track/tree.h"
#include "track/world.h"
#include "track/worldload.h"

WorldMeshRenderTable WorldMeshRender;

namespace {

// The one light map in use, shared by all worlds. It must be freed or forgotten before another is
// stored here, or the old one is lost.
WorldLightMap* currentLightMap = nullptr;

bool Expired(uint32_t start)
{
    return TimeMs() - start >= static_cast<uint32_t>(WorldLoadBudgetMs);
}

int SimpleTrack()
{
    return WorldMeshRender.SimpleTrack ? WorldMeshRender.SimpleTrack() : 0;
}

// Added objects sit at the end of Entities, so this is also the index where they begin: 120
// entities with 20 added gives 100, and ids 0 to 99 take part in merging.
int WorldEntityCount(const World& w)
{
    return w.EntityCount - w.AddedObjectCount;
}

// The cast is unchecked and relies on HasMesh being true for mesh entities only. Empty slots and
// entities without a mesh both come back as null.
MeshEntity* MeshAt(World& w, int i)
{
    WorldEntity* e = w.Entities[i];
    return e && e->HasMesh() ? static_cast<MeshEntity*>(e) : nullptr;
}

// With an empty table no entity has a record, so the rebuild steps that test this simply pass over
// everything.
bool HasRecord(MeshEntity* m)
{
    return WorldMeshRender.HasRenderRecord && WorldMeshRender.HasRenderRecord(m);
}

void FreeRecord(MeshEntity* m)
{
    if (WorldMeshRender.FreeRenderRecord)
        WorldMeshRender.FreeRenderRecord(m);
}

// The entity's plain mesh at the pass's level into parts; the count, or -1 when it has none.
int BuildParts(MeshEntity* m, int level, MeshPart* parts)
{
    // Without a mesh builder every entity counts as having no plain mesh, so nothing is batched
    // and the pass only moves its cursor.
    if (!WorldMeshRender.BuildEntityMesh)
        return -1;
    int n = WorldMeshRender.BuildEntityMesh(m, level, parts, MESH_MAX_PARTS);
    // Callers read as many parts as the returned count, so it must not exceed the array they
    // passed. A result of -1 goes through unchanged.
    return n > MESH_MAX_PARTS ? MESH_MAX_PARTS : n;
}

// Visits the visibility lists and the toggle lists of both node arrays in each configuration's
// route. Entity ids are indices, so a list skipped here would name the wrong entity after a
// removal. The two ints are handed on to fn because a plain function pointer cannot carry captured
// values.
void ForEachListOf(World& w, void (*fn)(IdList&, int, int), int a, int b)
{
    for (int c = 0; c < w.ConfigCount; ++c) {
        Path& p = w.Configs[c].Route;
        for (IdList& list : p.VisLists)
            fn(list, a, b);
        for (int i = 0; i < p.NodeCount; ++i)
            for (IdList& list : p.Nodes[i].Toggles)
                fn(list, a, b);
        for (int i = 0; i < p.SecondNodeCount; ++i)
            for (IdList& list : p.SecondNodes[i].Toggles)
                fn(list, a, b);
    }
}

// Removes every entry naming the entity from a list of count entries, keeping the order.
template <class T>
void DropFromList(T** list, int32_t& count, int capacity, const WorldEntity* e)
{
    // Compacts in place, with kept trailing i: dropping E from A, E, B, E leaves A, B and a count
    // of 2.
    int kept = 0;
    for (int i = 0; i < count && i < capacity; ++i)
        if (static_cast<const WorldEntity*>(list[i]) != e)
            list[kept++] = list[i];
    // The freed tail is cleared while count still holds the old length, so no stale pointer stays
    // behind the new end.
    for (int i = kept; i < count && i < capacity; ++i)
        list[i] = nullptr;
    count = kept;
}

// The start objects' lists keep no pointer to a removed entity.
void ForgetStartObject(World& w, const WorldEntity* e)
{
    // A light object's slot is emptied without closing the gap or lowering the count, so readers
    // of this list must test for null, as WorldUpdateLights does.
    for (int i = 0; i < w.StartLightObjectCount && i < MAX_START_LIGHT_OBJECTS; ++i)
        if (w.StartLightObjects[i] == e)
            w.StartLightObjects[i] = nullptr;
    // Positions and slots are indexed by position number: the entry empties, the count drops.
    for (int i = 0; i < MAX_START_POSITIONS; ++i) {
        // The loop runs over the whole array because, once an entry has been emptied, the count no
        // longer tells where the last one is.
        if (w.StartPositions[i] && static_cast<const WorldEntity*>(w.StartPositions[i]) == e) {
            w.StartPositions[i] = nullptr;
            --w.StartPositionCount;
        }
        if (w.Slots[i] && static_cast<const WorldEntity*>(w.Slots[i]) == e) {
            w.Slots[i] = nullptr;
            --w.SlotCount;
        }
    }
    if (w.StartGrid && static_cast<const WorldEntity*>(w.StartGrid) == e)
        w.StartGrid = nullptr;
    DropFromList(w.PitZones, w.PitZoneCount, MAX_PIT_ZONES, e);
    DropFromList(w.CameraZones, w.CameraZoneCount, MAX_CAMERA_ZONES, e);
    DropFromList(w.PitObjects, w.PitObjectCount, MAX_PIT_OBJECTS, e);
}

// The last object fills the gap, so the list's order is not kept. One match is enough, as
// BuildCollisionObjects lists each entity slot at most once.
void DropFromCollisionList(World& w, WorldEntity* e)
{
    for (int i = 0; i < w.CollisionCount; ++i)
        if (w.CollisionObjects[i] == e) {
            // The cells must let go of the object while it still exists; the caller deletes it
            // afterwards.
            RemoveObjectFromCells(w.CollisionObjects[i]);
            w.CollisionObjects[i] = w.CollisionObjects[--w.CollisionCount];
            w.CollisionObjects[w.CollisionCount] = nullptr;
            return;
        }
}

}  // namespace

bool AddToBatch(MeshBatch& batch, const MeshPart* parts, int count)
{
    // Parts are merged into a local copy that is written back only when all of them fit, so each
    // early return leaves the batch untouched.
    BatchMaterial list[BATCH_MAX_MATERIALS];
    int n = batch.MaterialCount;
    std::copy(batch.Materials, batch.Materials + n, list);
    for (int i = 0; i < count; ++i) {
        const MeshPart& part = parts[i];
        // Empty parts take no material slot. A mesh made only of them is accepted and adds no
        // material.
        if (part.Count == 0)
            continue;
        bool first = (part.DrawFlags & 3) != 0;
        int at = -1;
        for (int k = 0; k < n; ++k)
            if (list[k].Material == part.Material) {
                at = k;
                break;
            }
        if (at >= 0) {
            // Summed in 64 bits so that large counts cannot overflow before the test. With 5000
            // already there, 120 more reaches 5120 and fits, while 121 rejects the mesh.
            int64_t sum = static_cast<int64_t>(list[at].Count) + part.Count;
            if (sum > BATCH_MAX_ELEMENTS)
                return false;
            list[at].Count = static_cast<int32_t>(sum);
            // Moves the entry to the front and shifts those before it by one: A, B, C with C drawn
            // first becomes C, A, B.
            if (first)
                std::rotate(list, list + at, list + at + 1);
            continue;
        }
        // Testing before the insertion keeps both the append and the shift below inside the array.
        if (n == BATCH_MAX_MATERIALS)
            return false;
        BatchMaterial added{part.Material, part.Count};
        if (first) {
            // The ranges overlap, so the copy runs from the back; a forward copy would overwrite
            // entries not yet moved.
            std::copy_backward(list, list + n, list + n + 1);
            list[0] = added;
        } else {
            list[n] = added;
        }
        ++n;
    }
    std::copy(list, list + n, batch.Materials);
    batch.MaterialCount = n;
    return true;
}

// Configuration 2 gives bit 2, value 4; reversed it gives bit 18, value 0x40000. A shift outside 0
// to 31 gives 0, which matches no ConfigMask, so BuildCollisionObjects would then list nothing.
int32_t WorldConfigBit(const World& w)
{
    int shift = w.Config + (w.Reversed ? 16 : 0);
    if (shift < 0 || shift > 31)
        return 0;
    return static_cast<int32_t>(1u << shift);
}

// The cells reflect Config, Reversed and the entity order at the time of the call, so a change to
// any of them needs another call.
void BuildWorldMapSquares(World& w)
{
    BuildMapSquares(w, w.Entities, w.EntityCount, WorldConfigBit(w));
}

// Files the object once in each cell its bounding square touches, with one pool node per cell: a
// range of 2 rows by 3 columns takes six nodes. It works on TrackWorld and needs the object's
// physics and the pool to exist already.
void AddObjectToCells(ModelObject* obj)
{
    World* w = TrackWorld;
    if (!w || !obj || !obj->Physics || !w->CellPool || w->PoolSize <= 0)
        return;
    int col0, col1, row0, row1;
    int32_t r = FxFromFloat(obj->Physics->Radius);
    if (!WorldCellRange(obj->Physics->Pos.x, obj->Physics->Pos.y, r, col0, col1, row0, row1))
        return;
    for (int row = row0; row <= row1; ++row)
        for (int col = col0; col <= col1; ++col) {
            // A full pool drops the rest rather than searching for ever.
            int tries = 0;
            // The cursor stays on the node just taken, and the next search steps over it. Going
            // round the ring also finds nodes that RemoveObjectFromCells has released.
            while (w->CellPool[w->PoolCursor].Object && tries < w->PoolSize) {
                w->PoolCursor = (w->PoolCursor + 1) % w->PoolSize;
                ++tries;
            }
            CellNode& node = w->CellPool[w->PoolCursor];
            // Reached when a full round found no free node. The object stays filed in the cells
            // already handled.
            if (node.Object)
                return;
            CellNode*& head = w->CellHeads[row * GRID_CELLS + col];
            node.Object = obj;
            node.Next = head;
            head = &node;
        }
}

// Unlinks the object from the cells of TrackWorld and returns its nodes to the pool. An object
// that was never filed changes nothing.
void RemoveObjectFromCells(ModelObject* obj)
{
    World* w = TrackWorld;
    if (!w || !obj)
        return;
    // Every cell is searched: the object may have been filed at another pose.
    for (CellNode*& head : w->CellHeads)
        for (CellNode** link = &head; *link;) {
            // link is the pointer that leads to the node, be it the cell head or a Next field, so
            // both cases unlink alike. After an unlink it already holds the following node and
            // must not advance.
            CellNode* node = *link;
            if (node->Object == obj) {
                *link = node->Next;
                node->Next = nullptr;
                // A null Object is what marks a node as free for AddObjectToCells.
                node->Object = nullptr;
            } else {
                link = &node->Next;
            }
        }
}

// Works in two passes because the pool's size depends on the radii: the first builds the physics
// objects and adds up the nodes they may need, the second files them. Only model entities of the
// current configuration and direction take part.
void BuildCollisionObjects(World& w)
{
    FreeCollisionObjects(w);
    int32_t bit = WorldConfigBit(w);
    int64_t pool = 0;
    int count = 0;
    // Sized for the worst case, in which each entity qualifies, since the real number is known
    // only after the loop.
    ModelObject** list = new ModelObject*[w.EntityCount > 0 ? w.EntityCount : 1];
    for (int i = 0; i < w.EntityCount; ++i) {
        WorldEntity* e = w.Entities[i];
        if (!e || !(e->ConfigMask & bit) || !e->HasMesh() || e->TypeId() != ENT_MODEL)
            continue;
        auto* obj = static_cast<ModelObject*>(e);
        BuildObjectPhysics(obj);
        if (!obj->Physics)
            continue;
        int col0, col1, row0, row1;
        int64_t r = FxFromFloat(obj->Physics->Radius);
        // The range is asked of w itself, because TrackWorld may be another world here. An object
        // outside the grid loses its physics object again and is not listed.
        if (!WorldCellRangeIn(w, obj->Physics->Pos.x, obj->Physics->Pos.y, static_cast<int32_t>(r),
                              col0, col1, row0, row1)) {
            FreeObjectPhysics(obj);
            continue;
        }
        list[count++] = obj;
        // An upper bound on the cells touched, as a span can start anywhere inside a cell. With a
        // radius of 3 and cells of 4, each axis gives 6 / 4 + 2 = 3, so nine nodes are reserved.
        pool += ((2 * r) / w.CellH + 2) * ((2 * r) / w.CellW + 2);
    }
    w.CollisionObjects = list;
    w.CollisionCount = count;
    // The cap keeps the conversion to 32 bits in range. If it takes effect, AddObjectToCells drops
    // what no longer fits.
    w.PoolSize = static_cast<int32_t>(std::min<int64_t>(pool, 1 << 24));
    // The nodes start zeroed, and thus free. An empty pool stays null, which AddObjectToCells
    // checks first.
    w.CellPool = w.PoolSize > 0 ? new CellNode[w.PoolSize]() : nullptr;
    w.PoolCursor = 0;
    // AddObjectToCells files into TrackWorld, so w stands in for it during the loop and the former
    // world is put back afterwards.
    World* saved = TrackWorld;
    TrackWorld = &w;
    for (int i = 0; i < count; ++i)
        AddObjectToCells(list[i]);
    TrackWorld = saved;
}

// The physics list is refilled with cars before the physics objects are freed, so that it does not
// keep pointers to them. Calling this again is harmless: the arrays are null and the counts zero
// by then.
void FreeCollisionObjects(World& w)
{
    // The placed objects' physics objects go: the list in use is cleared and keeps only the
    // cars of the race (the broad phase finds the rebuilt objects again).
    if (CurrentPhysList)
        PhysListFillCars(*CurrentPhysList);
    for (int i = 0; i < w.EntityCount; ++i) {
        MeshEntity* m = MeshAt(w, i);
        if (!m)
            continue;
        m->Disturbed = 0;
        m->Settled = 0;
        // The loop covers all entities rather than the collision list, so physics objects of
        // unlisted models go too.
        if (m->TypeId() == ENT_MODEL)
            FreeObjectPhysics(static_cast<ModelObject*>(m));
    }
    delete[] w.CollisionObjects;
    w.CollisionObjects = nullptr;
    w.CollisionCount = 0;
    delete[] w.CellPool;
    w.CellPool = nullptr;
    w.PoolSize = 0;
    w.PoolCursor = 0;
    // The heads point into the pool just deleted and must be cleared with it.
    for (CellNode*& head : w.CellHeads)
        head = nullptr;
}

void RebuildCollisionObjects(World& w)
{
    FreeCollisionObjects(w);
    BuildCollisionObjects(w);
}

// The order matters: path lists, collision list and start lists drop the entity while its index
// and pointer are still valid, and only then is it deleted. An index out of range or an empty slot
// does nothing.
void RemoveWorldObject(World& w, int index, int fromLayout)
{
    if (index < 0 || index >= w.EntityCount || !w.Entities[index])
        return;
    if (fromLayout && WorldRaceHooks.SaveCarKnowledge)
        WorldRaceHooks.SaveCarKnowledge();
    ForEachListOf(
        w, [](IdList& l, int id, int) { RemoveListId(l, id); }, index, 0);
    WorldEntity* e = w.Entities[index];
    DropFromCollisionList(w, e);
    ForgetStartObject(w, e);
    e->FreeModel();
    delete e;
    // With ten entities, removing index 3 moves the entity at 9 into slot 3, and each 9 in the
    // path lists becomes 3.
    int last = --w.EntityCount;
    w.Entities[index] = w.Entities[last];
    w.Entities[last] = nullptr;
    // The removed id has already left the lists, so the swap acts as a plain renumbering. Removing
    // the last entity needs none.
    if (index != last)
        ForEachListOf(
            w, [](IdList& l, int a, int b) { SwapListIds(l, a, b); }, last, index);
    // The cell lists must not keep the freed entity.
    if (w.MapSquareBlock)
        BuildWorldMapSquares(w);
}

// Removes from the end, where the added objects are, so no remaining entity changes its id. The
// collision objects of the whole world go first and stay away until BuildCollisionObjects runs
// again.
void RemoveAddedObjects(World& w)
{
    FreeCollisionObjects(w);
    int n = std::min(w.AddedObjectCount, w.EntityCount);
    for (int i = 0; i < n; ++i)
        RemoveWorldObject(w, w.EntityCount - 1, 1);
    w.AddedObjectCount = 0;
}

// Only arms the rebuild; the work is done in slices by WorldRebuild. While LoaderState is 16,
// WorldLoading reports 1.
void StartWorldRebuild(World& w, int arg)
{
    w.RebuildArg = arg;
    w.RebuildStep = 1;
    WorldSetProgress(w, "Rebuilding");
    w.LoaderState = 16;
    // A WorldModel of -1 means the level is in no merged model. Step 4 later looks for entities
    // whose levels all still read -1.
    for (int i = 0; i < WorldEntityCount(w); ++i) {
        MeshEntity* m = MeshAt(w, i);
        if (m && HasRecord(m))
            for (LodRecord& lod : m->Lods)
                lod.WorldModel = -1;
    }
}

// Must run before each level's pass. A world without object definitions has no models to merge, so
// its pass starts directly with the surfaces.
void StartLodPass(World& w)
{
    w.BatchCursor = 0;
    w.PassDone = 0;
    w.ModelsDone = w.ObjectDefCount == 0 ? 1 : 0;
}

// Fills one batch and leaves BatchCursor where the next call continues. A pass walks the entities
// twice, first for placed models and then for surfaces, and one batch may hold both.
void CollectMeshBatch(World& w, MeshBatch& batch)
{
    batch = MeshBatch();
    int count = WorldEntityCount(w);
    MeshPart parts[MESH_MAX_PARTS];
    // Any simple setting leaves the placed models out. This call returns an empty batch, and the
    // next one begins the surfaces.
    if (!w.ModelsDone && SimpleTrack() != 0) {
        w.BatchCursor = 0;
        w.ModelsDone = 1;
        return;
    }
    while (!w.ModelsDone && batch.EntityCount < BATCH_MAX_ENTITIES) {
        if (w.BatchCursor >= count) {
            w.BatchCursor = 0;
            w.ModelsDone = 1;
            break;
        }
        WorldEntity* e = w.Entities[w.BatchCursor];
        if (e && e->TypeId() == ENT_MODEL) {
            auto* obj = static_cast<ModelObject*>(e);
            const ObjectDef* def = obj->Def();
            // A LodCount of 0 counts as one level. An object with two levels joins passes 0 and 1
            // and is passed over in 2 and 3.
            int lods = obj->LodCount ? obj->LodCount : 1;
            if (def && lods > w.LodPass && !(obj->ModelFlags & MODEL_FLAG_START_LIGHT)) {
                ModelObjectRelease(obj);
                int n = BuildParts(obj, w.LodPass, parts);
                if (n >= 0) {
                    // When a mesh does not fit a batch already in use, the return leaves the
                    // cursor on it, so the same entity opens the next batch.
                    if (!AddToBatch(batch, parts, n)) {
                        // A mesh too large even for an empty batch keeps its own mesh.
                        if (batch.EntityCount > 0)
                            return;
                    } else {
                        batch.Entities[batch.EntityCount++] = obj;
                    }
                }
            }
        }
        ++w.BatchCursor;
    }
    while (w.ModelsDone && !w.PassDone && batch.EntityCount < BATCH_MAX_ENTITIES) {
        if (w.BatchCursor >= count) {
            // May be set in the same call that returns the last batch, so the caller must build
            // that batch before it tests PassDone.
            w.PassDone = 1;
            break;
        }
        WorldEntity* e = w.Entities[w.BatchCursor];
        int simple = SimpleTrack();
        // With a simple setting only ground surfaces are merged.
        if (e && e->TypeId() == ENT_SURFACE && e->HasMesh() && (!simple || e->IsGround())) {
            auto* m = static_cast<MeshEntity*>(e);
            FreeRecord(m);
            int n = BuildParts(m, w.LodPass, parts);
            if (n >= 0) {
                if (!AddToBatch(batch, parts, n)) {
                    if (batch.EntityCount > 0)
                        return;
                } else {
                    batch.Entities[batch.EntityCount++] = m;
                }
            }
        }
        ++w.BatchCursor;
    }
}

// A return of 0 does not mean that the pass is over: the cursor may have moved past entities that
// gave nothing to merge. WorldRebuild therefore goes by PassDone.
int BuildWorldMesh(World& w)
{
    MeshBatch batch;
    CollectMeshBatch(w, batch);
    if (batch.EntityCount == 0 || batch.MaterialCount == 0 || !WorldMeshRender.CreateModel ||
        w.MeshCount >= MAX_WORLD_MESHES)
        return 0;
    char name[24];
    std::snprintf(name, sizeof name, "World%d", w.MeshCount);
    RenderModel* model = WorldMeshRender.CreateModel(name, batch.MaterialCount, batch.EntityCount);
    if (!model)
        return 0;
    // Materials go in batch order, which puts those flagged to be drawn first at the front.
    for (int i = 0; i < batch.MaterialCount; ++i)
        if (WorldMeshRender.AddModelMaterial)
            WorldMeshRender.AddModelMaterial(model, batch.Materials[i].Material, 14);
    for (int i = 0; i < batch.EntityCount; ++i) {
        if (WorldMeshRender.MergeEntity)
            WorldMeshRender.MergeEntity(model, batch.Entities[i], w.LodPass);
        FreeRecord(batch.Entities[i]);
    }
    if (WorldMeshRender.FinishModel)
        WorldMeshRender.FinishModel(model);
    w.WorldMeshes[w.MeshCount++] = model;
    return 1;
}

void FreeWorldMeshes(World& w)
{
    for (int i = 0; i < w.MeshCount; ++i) {
        if (w.WorldMeshes[i] && WorldMeshRender.FreeModel)
            WorldMeshRender.FreeModel(w.WorldMeshes[i]);
        w.WorldMeshes[i] = nullptr;
    }
    w.MeshCount = 0;
    // Freeing the meshes also cancels a rebuild under way, whose next steps would rely on them.
    // Other loader states are left alone.
    if (w.LoaderState == 16) {
        w.LoaderState = 0;
        w.RebuildStep = 0;
    }
}

// Keeps each name once, ignoring case. Null and empty names are skipped.
void AddTextureName(World& w, const char* name)
{
    if (!name || !*name)
        return;
    for (int i = 0; i < w.TextureNameCount; ++i)
        if (EqualNoCase(w.TextureNames[i], name))
            return;
    // Tested after the search for duplicates, so a full list complains only about a name it does
    // not have yet.
    if (w.TextureNameCount >= MAX_TEXTURE_NAMES) {
        AddMessage("Too many textures", MSG_COLOUR_ERROR);
        return;
    }
    // Allocated with the first name and released by FreeTextureNames, so a world without textures
    // never needs it.
    if (!w.TextureNames)
        w.TextureNames = new char[MAX_TEXTURE_NAMES][TEXTURE_NAME_SIZE]();
    CopyTextField(w.TextureNames[w.TextureNameCount++], name, TEXTURE_NAME_SIZE);
}

namespace {

void FreeTextureNames(World& w)
{
    delete[] w.TextureNames;
    w.TextureNames = nullptr;
    w.TextureNameCount = 0;
}

// Flags the world materials in use and adds their textures, then those of the object models, then
// the tree leaves. Stale flags are cleared first, or materials no longer used would be preloaded.
void CollectTextureNames(World& w)
{
    // Sections, curve-surface strips, cloth flags and round shapes name world materials.
    ClearUsedMaterials(w.Materials);
    for (int i = 0; i < w.EntityCount; ++i) {
        WorldEntity* e = w.Entities[i];
        if (!e)
            continue;
        if (e->TypeId() == ENT_SURFACE) {
            auto* s = static_cast<CurveSurface*>(e);
            for (int k = 0; k < s->StripCount; ++k)
                MarkMaterialUsed(w.Materials, s->Strips[k].StripMaterial);
        } else if (e->TypeId() == ENT_SECTION) {
            MarkMaterialUsed(w.Materials, static_cast<SectionEntity*>(e)->MaterialIndex);
        } else if (e->TypeId() == ENT_FLAG) {
            MarkMaterialUsed(w.Materials, static_cast<ClothFlag*>(e)->MaterialIndex);
        }
    }
    MarkRoundShapeMaterials(w.Materials, w.ObjectDefs, w.ObjectDefCount);
    for (const WorldMaterial& m : w.Materials.Materials)
        if (m.Flags & MAT_USED) {
            char name[17];
            CopyTextField(name, m.Texture, 17);
            AddTextureName(w, name);
        }
    for (int i = 0; i < w.ObjectDefCount; ++i) {
        const ObjectDef& def = w.ObjectDefs[i];
        if (def.ObjKind != OBJ_KIND_MODEL || !def.Model)
            continue;
        for (const ModelTexture& t : def.Model->textures)
            if (!EqualNoCase(t.name, "s_sky") && !EqualNoCase(t.name, "s_env"))
                AddTextureName(w, t.name);
    }
    // Trees never load their leaf picture themselves: the preload brings it in.
    for (int i = 0; i < w.EntityCount; ++i)
        if (w.Entities[i] && w.Entities[i]->TypeId() == ENT_TREE) {
            const int leaf = static_cast<TreeEntity*>(w.Entities[i])->LeafTexture;
            // A leaf number out of range adds nothing. Number 7 becomes LEAF7ATEST.
            if (leaf >= 0 && leaf < TREE_LEAF_TEXTURES) {
                char name[16];
                std::snprintf(name, sizeof name, "LEAF%dATEST", leaf);
                AddTextureName(w, name);
            }
        }
}

// The names must go, because the next collection appends to whatever list it finds.
void EndRebuild(World& w)
{
    FreeTextureNames(w);
    w.RebuildStep = 0;
    WorldSetProgress(w, "FINISHED");
}

}  // namespace

void WorldRebuild(World& w, uint32_t start)
{
    int count = WorldEntityCount(w);
    // The budget is tested after a turn, so each call makes some progress even when the time is
    // already spent. Most turns handle one entity, batch or texture, but step 5 collects all names
    // in one go.
    do {
        switch (w.RebuildStep) {
        case 1:
            ApplyLightScheme(w.RebuildArg);
            w.StageIndex = 0;
            w.RebuildStep = 2;
            break;
        case 2:
            // Setting 2 skips both the freeing of records and the merging, as does a world with
            // nothing to merge.
            if (SimpleTrack() == 2 || count <= 0) {
                WorldSetProgress(w, "Preloading");
                w.StageIndex = 0;
                w.RebuildStep = 4;
                break;
            }
            if (w.StageIndex < count) {
                MeshEntity* m = MeshAt(w, w.StageIndex++);
                if (m && HasRecord(m))
                    FreeRecord(m);
                break;
            }
            w.LodPass = 0;
            w.RebuildStep = 3;
            StartLodPass(w);
            WorldSetProgress(w, "Generating");
            break;
        case 3:
            // With the model table full, the remaining batches and levels are given up, and step 4
            // takes over for entities that were never merged.
            if (w.MeshCount >= MAX_WORLD_MESHES) {
                ErrorMessage("MAX MESHES");
                WorldSetProgress(w, "Preloading");
                w.StageIndex = 0;
                w.RebuildStep = 4;
                break;
            }
            BuildWorldMesh(w);
            if (w.PassDone) {
                // Levels 0 to 3 each get a full pass over the entities.
                if (++w.LodPass >= 4) {
                    LogPrintf("Meshes : %d", w.MeshCount);
                    WorldSetProgress(w, "Preloading");
                    w.StageIndex = 0;
                    w.RebuildStep = 4;
                } else {
                    LogText("Next LOD");
                    StartLodPass(w);
                }
            }
            break;
        case 4:
            // StageIndex is 0 only on the first turn of this step, so the lighting is computed
            // once, before any own mesh is built.
            if (w.StageIndex == 0 && WorldMeshRender.ComputeWorldLighting)
                WorldMeshRender.ComputeWorldLighting();
            if (w.StageIndex < count) {
                MeshEntity* m = MeshAt(w, w.StageIndex++);
                if (m && HasRecord(m) && WorldMeshRender.BuildOwnMesh) {
                    // One merged level is enough to keep an entity from getting its own mesh here.
                    bool unbuilt = true;
                    for (const LodRecord& lod : m->Lods)
                        unbuilt = unbuilt && lod.WorldModel == -1;
                    if (unbuilt)
                        WorldMeshRender.BuildOwnMesh(m);
                }
                break;
            }
            w.RebuildStep = 5;
            break;
        case 5:
            CollectTextureNames(w);
            if (w.TextureNameCount == 0) {
                EndRebuild(w);
                return;
            }
            w.StageIndex = 0;
            w.RebuildStep = 6;
            break;
        case 6:
            // If the device is not usable the preload ends at once instead of waiting, and the
            // names left over are dropped.
            if (w.StageIndex < w.TextureNameCount && WorldMeshRender.PreloadTexture &&
                WorldMeshRender.DeviceUsable && WorldMeshRender.DeviceUsable()) {
                WorldMeshRender.PreloadTexture(w.TextureNames[w.StageIndex++]);
                break;
            }
            EndRebuild(w);
            return;
        default: w.RebuildStep = 0; return;
        }
    } while (!Expired(start));
}

// Runs only the texture steps again, leaving lights and meshes as they are. It does nothing while
// a load or rebuild is under way or the world is empty.
void RestartPreload()
{
    World* w = TrackWorld;
    if (!w || w->LoaderState != 0 || w->EntityCount == 0)
        return;
    WorldSetProgress(*w, "Preloading");
    w->LoaderState = 16;
    w->RebuildStep = 5;
}

// Makes an 8 by 8 map of a single colour, taken from the sun channels when the renderer supplies
// them.
void BuildFlatLightMap()
{
    FreeWorldLightMaps();
    if (!WorldMeshRender.CreateLightMap)
        return;
    int rgb[3] = {255, 255, 255};
    if (WorldMeshRender.SunChannels)
        WorldMeshRender.SunChannels(rgb);
    uint32_t colour = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        // Halves a channel and limits it to a byte: 300 gives 150, 510 and above give 255, and
        // negatives give 0. The default of 255 gives 127, so without sun channels the colour is
        // 0xFF7F7F7F.
        uint32_t c = rgb[k] < 510 ? static_cast<uint32_t>(std::max(rgb[k], 0)) >> 1 : 255u;
        colour |= c << (8 * k);
    }
    uint32_t cells[64];
    std::fill(cells, cells + 64, colour);
    currentLightMap = WorldMeshRender.CreateLightMap(cells, 8, 8, 512, 32);
}

// Uses the map stored for the selected scheme when the index is valid and the map has a size and
// colours; otherwise it falls back to the flat one. Without graphics the present map is left
// alone.
void BuildWorldLightMaps(World& w)
{
    if (!GraphicsWanted)
        return;
    FreeWorldLightMaps();
    Path* p = w.LitPath;
    if (p && w.LightScheme >= 0 && w.LightScheme < p->LightMapCount) {
        const PathLightMap& map = p->LightMaps[w.LightScheme];
        if (map.W && map.H && map.Colours && WorldMeshRender.CreateLightMap) {
            currentLightMap = WorldMeshRender.CreateLightMap(map.Colours, map.W, map.H, 512, 32);
            return;
        }
    }
    BuildFlatLightMap();
}

void FreeWorldLightMaps()
{
    if (currentLightMap && WorldMeshRender.FreeLightMap)
        WorldMeshRender.FreeLightMap(currentLightMap);
    // Cleared even when the table has no free function, so a second call finds nothing to free.
    currentLightMap = nullptr;
}

// The world is ignored, because the light map belongs to no single world.
void FreeWorldLightMaps(World&)
{
    FreeWorldLightMaps();
}

// The caller only borrows the pointer: it must be fetched again after the map is rebuilt, freed or
// forgotten.
const WorldLightMap* CurrentWorldLightMap()
{
    return currentLightMap;
}

// Once forgotten, the old pointer cannot reach FreeLightMap when the next map is built.
void ForgetLightMap()
{
    currentLightMap = nullptr;
}

int WorldLoading()
{
    return TrackWorld && TrackWorld->LoaderState != 0 ? 1 : 0;
}

// Rebuilds the light map only; merged meshes and textures are not touched here.
void WorldReloadGraphics()
{
    if (TrackWorld && GraphicsWanted)
        BuildWorldLightMaps(*TrackWorld);
}
