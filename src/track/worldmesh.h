// The world's merged meshes, texture preload and light map, the collision-object grid of the
// placed objects, and world-object removal.
//
// Merging entity meshes into "World%d" render models and preloading textures is the
// renderer's work: the rebuild reaches it through WorldMeshRender, a table that render fills
// at start-up and that stays empty without graphics (the rebuild then only walks its steps).
#pragma once

#include <cstdint>

struct World;
struct ObjectDef;
struct RenderModel;
struct WorldLightMap;
class MeshEntity;

inline constexpr int BATCH_MAX_MATERIALS = 32;
inline constexpr int BATCH_MAX_ELEMENTS = 5120;  // per material
inline constexpr int BATCH_MAX_ENTITIES = 512;

// One sub-mesh of an entity's mesh: material, element count and draw flags (bits 0-1: drawn
// first).
struct MeshPart {
    int32_t Material = 0;
    int32_t Count = 0;
    uint8_t DrawFlags = 0;
};

struct BatchMaterial {
    int32_t Material = 0;
    int32_t Count = 0;
};

struct MeshBatch {
    int MaterialCount = 0;
    BatchMaterial Materials[BATCH_MAX_MATERIALS];
    int EntityCount = 0;
    MeshEntity* Entities[BATCH_MAX_ENTITIES] = {};
};

inline constexpr int MESH_MAX_PARTS = 64;

struct WorldMeshRenderTable {
    // The graphics card file's "Simple Track " setting (0, 1 or 2).
    int (*SimpleTrack)() = nullptr;
    // The entity's mesh at a level for merging: the part count when it is a plain mesh, -1
    // otherwise; at most max parts are written.
    int (*BuildEntityMesh)(MeshEntity* entity, int level, MeshPart* parts, int max) = nullptr;
    // The entity's merged render record.
    int (*HasRenderRecord)(MeshEntity* entity) = nullptr;
    void (*FreeRenderRecord)(MeshEntity* entity) = nullptr;
    // The entity's own meshes, for an entity that was not merged.
    void (*BuildOwnMesh)(MeshEntity* entity) = nullptr;
    RenderModel* (*CreateModel)(const char* name, int materialCount, int entityCount) = nullptr;
    void (*AddModelMaterial)(RenderModel* model, int32_t material, int vertexFormat) = nullptr;
    void (*MergeEntity)(RenderModel* model, MeshEntity* entity, int level) = nullptr;
    void (*FinishModel)(RenderModel* model) = nullptr;
    void (*FreeModel)(RenderModel* model) = nullptr;
    void (*ComputeWorldLighting)() = nullptr;
    int (*DeviceUsable)() = nullptr;
    // Draws the texture once on a small dark-grey quad so that it is uploaded.
    void (*PreloadTexture)(const char* name) = nullptr;
    WorldLightMap* (*CreateLightMap)(const uint32_t* colours, int w, int h, int size,
                                     int cellSize) = nullptr;
    void (*FreeLightMap)(WorldLightMap* map) = nullptr;
    // The lighting record's sun channels (0..765 each).
    void (*SunChannels)(int rgb[3]) = nullptr;
};
extern WorldMeshRenderTable WorldMeshRender;

// Adds the parts of one mesh to the batch: a material already there adds its count (above
// 5120 rejects the mesh), a new one is appended (at the front when its draw flags bits 0-1 are
// set; a 33rd rejects the mesh). False, with the batch exactly as before, on rejection.
bool AddToBatch(MeshBatch& batch, const MeshPart* parts, int count);

// Config bit 1 << Config, or 1 << (Config + 16) reversed, and the cell lists for it.
int32_t WorldConfigBit(const World& world);
void BuildWorldMapSquares(World& world);

void BuildCollisionObjects(World& world);
void FreeCollisionObjects(World& world);
void RebuildCollisionObjects(World& world);

// Removes entity index: its id leaves every path list (renumbering the last entity, which
// takes its slot). fromLayout: the cars' path knowledge is saved first.
void RemoveWorldObject(World& world, int index, int fromLayout);
void RemoveAddedObjects(World& world);

void StartWorldRebuild(World& world, int arg);
// One slice of the rebuild, until the budget counted from start is spent.
void WorldRebuild(World& world, uint32_t start);
void FreeWorldMeshes(World& world);
void StartLodPass(World& world);
// One "World%d" model from the next batch; 1 when one was built.
int BuildWorldMesh(World& world);
void CollectMeshBatch(World& world, MeshBatch& batch);
void AddTextureName(World& world, const char* name);

void BuildWorldLightMaps(World& world);
void FreeWorldLightMaps(World& world);
// Drops the light map without freeing it (after a device reset).
void ForgetLightMap();
// The light map of the selected scheme as the renderer built it; null while there is none.
const WorldLightMap* CurrentWorldLightMap();
