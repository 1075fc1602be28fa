// The loaded track world.
//
// Everything known about the loaded track: configurations with their paths, materials,
// object definitions, light schemes, entities, camera data, start lights, wind, the cell grid
// and the collision-object grid. The loader is in track/worldload.h.
#pragma once

#include <cstdint>

#include "core/datafile.h"
#include "core/matrix3.h"
#include "track/cellgrid.h"
#include "track/material.h"
#include "track/path.h"

struct ObjectDef;
struct RenderModel;  // a merged "World%d" model of the renderer

inline constexpr int MAX_WORLD_CONFIGS = 15;
inline constexpr int MAX_CAMERA_POINTS = 256;
inline constexpr int MAX_CAMERA_TRIANGLES = 256;
inline constexpr int MAX_WORLD_MESHES = 128;
inline constexpr int MAX_TEXTURE_NAMES = 384;
inline constexpr int TEXTURE_NAME_SIZE = 24;
inline constexpr int MAX_START_LIGHT_OBJECTS = 16;
inline constexpr int MAX_START_POSITIONS = 32;
inline constexpr int MAX_PIT_ZONES = 8;
inline constexpr int MAX_CAMERA_ZONES = 16;
inline constexpr int MAX_PIT_OBJECTS = 32;

class ZoneEntity;
class StartGridEntity;

struct ConfigRecord {
    char Name[32] = {};
    Path Route;
    int32_t LightBlockW = 24;  // light-map cells: a reversed route's maps rotate by W x H
    int32_t LightBlockH = 6;
};

// One lighting and weather variant of the track (56 bytes in the file's order).
struct LightScheme {
    uint8_t ExtraNames = 0;
    uint8_t TimeWord = 0;     // 0..7: Dawn .. Night
    uint8_t WeatherWord = 0;  // 0..2: Clear, Cloudy, Overcast
    uint8_t Spare = 0;
    char Name[16] = {};
    uint8_t AmbientColour[4] = {};
    uint8_t SunColour[4] = {};
    float SunLevel = 0.0f;
    float AmbientLevel = 0.0f;
    float SunHeading = 0.0f;    // radians, whole degrees
    float SunElevation = 0.0f;  // radians, whole degrees
    float LightScale = 0.0f;
    float FogEnd = 0.0f;  // metres
    uint8_t FogColour[4] = {};
};

struct StartLight {
    uint8_t OffColour[4] = {};
    uint8_t OnColour[4] = {};
    uint8_t* Targets[4] = {};  // material colour words that show this light
};

struct CameraPoint {
    int32_t X = 0, Y = 0;  // 16.16 metres
};

struct CameraTriangle {
    int32_t A = 0, B = 0, C = 0;  // camera point indexes
    int32_t Camera = 0;           // entity index
    float Height = 0.0f;          // metres
};

struct World {
    // Loader fields: name, stage, files, configurations, light schemes, start lights, wind,
    // entities, camera triangles, bump tables (the staged loader's own).
    char TrackName[32] = {};
    char LoadError[96] = {};  // why the last load was refused or failed, empty when it loaded
    int32_t LoaderState = 0;  // 0 idle, 1..15 load stages, 16 the rebuild
    int32_t StageIndex = 0;   // position inside a sliced stage
    int32_t FileVersion = 0;
    int32_t RebuildAfterLoad = 0;
    int32_t RebuildArg = 0;
    DataFile WorldFile;
    DataFile LightFile;
    uint8_t LightFileOpen = 0;
    char ProgressText[64] = {};
    char VenueCode[4] = {};
    uint8_t LoadFailed = 0;
    uint8_t FlagsForced = 0;
    int32_t EntitiesToRead = 0;

    int32_t Config = 1;  // 1-based
    int32_t Reversed = 0;
    int32_t ConfigCount = 0;
    ConfigRecord* Configs = nullptr;  // owned, ConfigCount
    uint32_t WorldFlags = 0;
    MaterialTable Materials;
    int32_t CheckpointCount = 0;
    float CrowdFill = 0.5f;
    float DefaultLightScale = 0.0f;
    Matrix3 StartRotation = {};
    int32_t LightScheme = 0;
    int32_t LightSchemeCount = 0;
    ::LightScheme* LightSchemes = nullptr;  // owned

    uint32_t StartElapsedMs = 0;
    StartLight StartLights[4];  // three red, one green
    int32_t StartLightObjectCount = 0;
    class ModelObject* StartLightObjects[MAX_START_LIGHT_OBJECTS] = {};
    int32_t StartCountdownMs = 0;
    int32_t StartRandomDelayMs = 0;
    int32_t StartLightState = 4;  // 0 no red yet, 1..3 reds lit, 4 green
    int32_t StartLightDef = -1;

    float WindBaseDir = 0, WindDir = 0, WindDirRate = 0;                     // radians
    float WindBaseStrength = 0, WindBaseStrengthRoot = 0, WindStrength = 0;  // m/s
    float WindStrengthRate = 0;

    Path* SelectedPath = nullptr;
    Path* LitPath = nullptr;
    Path* KnowledgePath = nullptr;
    Path* TimingPath = nullptr;
    // A car completed a lap since the path knowledge was last saved (the race sets it; the
    // knowledge save clears it once it has decided whether to write).
    uint8_t KnowledgeChanged = 0;

    int32_t CameraPointCount = 0;
    CameraPoint CameraPoints[MAX_CAMERA_POINTS];
    int32_t CameraTriangleCount = 0;
    CameraTriangle CameraTriangles[MAX_CAMERA_TRIANGLES];

    int32_t AddedObjectCount = 0;  // layout objects at the end of Entities
    int32_t EntityCount = 0;
    WorldEntity** Entities = nullptr;  // owned, MAX_WORLD_ENTITIES slots

    int32_t ObjectDefCount = 0;
    ObjectDef* ObjectDefs = nullptr;  // owned

    // Rebuild of the merged world meshes and the texture preload.
    int32_t RebuildStep = 0;  // 1..6, 0 idle
    int32_t LodPass = 0;
    int32_t BatchCursor = 0;
    uint8_t PassDone = 0;
    int32_t ModelsDone = 0;
    int32_t TextureNameCount = 0;
    char (*TextureNames)[TEXTURE_NAME_SIZE] = nullptr;  // owned, MAX_TEXTURE_NAMES
    int32_t MeshCount = 0;
    RenderModel* WorldMeshes[MAX_WORLD_MESHES] = {};

    // World-service fields: start objects, start positions and slots, pit and camera zones,
    // start grid, pit objects, bounds, lighting values.
    ModelObject* StartPositions[MAX_START_POSITIONS] = {};  // by position number - 1
    int32_t StartPositionCount = 0;
    ModelObject* Slots[MAX_START_POSITIONS] = {};  // car slots (start positions with bit 7)
    int32_t SlotCount = 0;
    StartGridEntity* StartGrid = nullptr;      // first start grid of the configuration
    ZoneEntity* PitZones[MAX_PIT_ZONES] = {};  // descending half width
    int32_t PitZoneCount = 0;
    int32_t PitCentreX = 0, PitCentreY = 0;  // 16.16
    float PitRadiusSq = 0.0f;                // m^2
    ZoneEntity* CameraZones[MAX_CAMERA_ZONES] = {};
    int32_t CameraZoneCount = 0;
    ModelObject* PitObjects[MAX_PIT_OBJECTS] = {};  // farthest ahead of the grid first
    int32_t PitObjectCount = 0;
    int32_t WorldCentreX = 0, WorldCentreY = 0;  // 16.16, middle of the ground bounds
    int32_t WorldExtent = 0;  // 16.16, largest absolute coordinate of the ground bounds

    // Wind-driven and small entities' shared state (sway sphere, crowd and figure tables).

    float Gravity = -9.81f;  // m/s^2 along z (z up)
    float WindX = 0.0f;      // wind velocity, m/s
    float WindY = 0.0f;

    // Cell grid geometry, 16.16 metres.
    int32_t GridX0 = 0, GridY0 = 0, GridX1 = 0, GridY1 = 0;
    int32_t CellW = 65536, CellH = 65536;
    MapSquare MapSquares[GRID_CELLS * GRID_CELLS];  // row by row (16 cells per row of y)
    WorldEntity** MapSquareBlock = nullptr;         // owned: all ground lists, then all near lists

    // Collision-object grid: the placed objects that have a physics object, in build order,
    // and the head of each cell's list.
    int32_t CollisionCount = 0;
    ModelObject** CollisionObjects = nullptr;
    CellNode* CellHeads[GRID_CELLS * GRID_CELLS] = {};
    CellNode* CellPool = nullptr;  // owned, PoolSize nodes
    int32_t PoolSize = 0;
    int32_t PoolCursor = 0;

    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

// The loaded world; null while none is loaded.
extern World* TrackWorld;

// 1 while the loaded world's loader or rebuild runs.
int WorldLoading();
// Rebuilds the loaded world's device resources after a display change.
void WorldReloadGraphics();
