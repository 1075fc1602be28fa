// Mesh entities: world entities with level-of-detail meshes of their own (placed model
// objects and curve surfaces), their per-light-scheme lighting records, and the choice of a
// level by distance.
//
// Distances are 16.16 metres. Drawable meshes belong to the renderer: this layer holds them
// as opaque MeshInstance pointers and reaches them through MeshRender, a table of functions
// the renderer fills at start-up (empty without graphics: nothing is built or drawn).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "track/entity.h"

struct DataFile;
struct MeshInstance;  // a drawable mesh object of the renderer
struct SurfaceMeshInput;

inline constexpr int MESH_MAX_LODS = 4;
inline constexpr int LIGHT_LEVELS = 4;

// Draw modes.
inline constexpr uint8_t DRAW_AT_ONCE = 0;
inline constexpr uint8_t DRAW_ALPHA_SORTED = 1;  // the alpha tree, far to near
inline constexpr uint8_t DRAW_ALPHA_FRONT = 2;   // the alpha tree's front bucket

// LightFlags bits.
inline constexpr int32_t LIGHT_FILE_HAD_LEVELS = 0x01;
inline constexpr int32_t LIGHT_LEVELS_HELD = 0x02;

struct LodRecord {
    int32_t WorldModel = -1;  // shared world render model holding this level, -1 none
    int32_t WorldSection = 0;
    int32_t FarDistance = 0;   // used up to this distance
    int16_t Subdivisions = 0;  // rows along a surface, segments around a round shape
    int16_t FullDetail = 0;
};

// The three light arrays of one level, handed to the mesh builder as read. Levels 1 to 3
// keep only the first array.
struct MeshLightLevel {
    std::vector<int32_t> First;
    std::vector<int32_t> Second;
    int32_t ThirdValue = 0;
    std::vector<int32_t> Third;
};

struct MeshLightRecord {
    float LightValue = 0.0f;
    int32_t LightFlags = 0;
    MeshLightLevel* LightLevels = nullptr;  // four levels, owned, or null
};

// What the renderer offers for mesh entities. Null entries: nothing happens.
struct MeshRenderTable {
    // Culls a sphere against the view volume: the clip flags, 256 when wholly outside.
    int (*ClipTest)(const FxVector& centre, int32_t radius) = nullptr;
    // The camera position, 16.16.
    FxVector (*CameraPosition)() = nullptr;
    void (*AddToAlphaTree)(class MeshEntity* entity, int32_t distance) = nullptr;
    void (*AddToAlphaFront)(class MeshEntity* entity, int32_t distance) = nullptr;
    // Marks (and with draw set, draws) one section of a shared world render model.
    void (*MarkModelSection)(int32_t model, int32_t section, int32_t shadow, int draw,
                             int shadowArg) = nullptr;
    // The far placeholder instance: drawn as nothing nearer than nearDistance.
    MeshInstance* (*FarObject)(int32_t nearDistance) = nullptr;
    void (*DrawInstance)(MeshInstance* instance, int clip) = nullptr;
    void (*FreeInstance)(MeshInstance* instance) = nullptr;
    // Band of distances in which an instance stays valid (far -1: no limit).
    int32_t (*NearDistance)(MeshInstance* instance) = nullptr;
    int32_t (*FarDistance)(MeshInstance* instance) = nullptr;
    // Builds one level of a curve surface (its rows, normals, strips and lighting).
    MeshInstance* (*BuildSurfaceMesh)(const SurfaceMeshInput& input) = nullptr;
};
extern MeshRenderTable MeshRender;

// Level-of-detail distance factor of the drawing code: 1024 / (main level-of-detail setting
// x 1920), scaled per view.
extern float DrawDistanceScale;
// Whether the world has built its shared render models.
extern int WorldModelsBuilt;
// Selected light scheme of the world, used by LightLevelFor.
extern int32_t CurrentLightScheme;

class MeshEntity : public WorldEntity {
public:
    uint8_t Disturbed = 0;  // its physics object has been woken; drawn from the physics pose
    uint8_t Settled = 0;    // disturbed, come to rest, waiting to be put back
    uint8_t DrawMode = DRAW_AT_ONCE;
    uint8_t DrawFlag2 = 0;                    // a part uses an alpha-tested material
    int32_t LightSchemeCount = 0;             // records in LightRecords
    MeshLightRecord* LightRecords = nullptr;  // owned, one per light scheme, or null
    uint8_t LodCount = 0;
    uint8_t DistanceLevels = 0;  // 1: levels chosen by distance; 0: always level 0
    LodRecord Lods[MESH_MAX_LODS];
    MeshInstance* LodInstance = nullptr;  // owned
    int32_t ShadowValue = 0;

    MeshEntity() = default;
    ~MeshEntity() override;

    void FreeModel() override;
    void Draw() override;
    int HasMesh() override { return 1; }
    // Builds LodInstance for a level; mode 0 is the plain draw.
    virtual void CreateLodInstance(int level, int mode) = 0;
};

// A cleared lighting record per scheme (the loader gives them to entities it reads; other
// entities get them when made).
void MeshEntityGiveLightRecords(MeshEntity& entity, int schemeCount);
void MeshEntityRelease(MeshEntity& entity);
void FreeLodInstance(MeshEntity& entity);
void FreeLightLevels(MeshEntity& entity, int scheme);
void ReleaseMeshes(MeshEntity& entity, int recompute);
// The current scheme's level data when held, else null.
const MeshLightLevel* LightLevelFor(const MeshEntity& entity, int level);

// Reads one lighting record (8 bytes without level data). Counts are checked against the
// data left; on failure the record is left empty and *error says why.
bool ReadMeshLight(MeshLightRecord& record, DataFile& file, std::string* error = nullptr);

// The level for a scaled distance D: the first level whose FarDistance is not below D, or
// LodCount when none is.
int ChooseLod(const MeshEntity& entity, int32_t scaledDistance);
// The distance the level choice uses for a camera distance d (0 without distance levels).
int32_t ScaledLodDistance(const MeshEntity& entity, int32_t d);

void MeshEntityDrawLod(MeshEntity& entity, int32_t d, int draw, int shadowArg, int clip);
