// The loaded track world.
//
// Declared so far: the fields that the physics world step reads (gravity, wind, the cell grid
// and the collision-object grid). The track-world issue completes the record and its loader.
#pragma once

#include <cstdint>

#include "core/matrix3.h"
#include "track/cellgrid.h"
#include "track/path.h"

class ModelObject;
class ZoneEntity;
class StartGridEntity;

inline constexpr int MAX_START_POSITIONS = 32;
inline constexpr int MAX_PIT_ZONES = 8;
inline constexpr int MAX_CAMERA_ZONES = 16;
inline constexpr int MAX_PIT_OBJECTS = 32;
inline constexpr int MAX_START_LIGHT_OBJECTS = 16;

// Records of the loader that the world services read. The loader declares the same records;
// at merge its declarations stand and these go.
inline constexpr int MAX_CAMERA_POINTS = 256;
inline constexpr int MAX_CAMERA_TRIANGLES = 256;

struct StartLight {
    uint8_t OffColour[4] = {0, 0, 0, 0};
    uint8_t OnColour[4] = {0, 0, 0, 1};
    uint8_t* Materials[4] = {};  // material colour words that show this light
};

struct LightSchemeRecord {
    uint8_t ExtraNames = 0, TimeWord = 0, WeatherWord = 0, Spare = 0;
    char Name[16] = {};
    uint8_t AmbientColour[4] = {};
    uint8_t SunColour[4] = {};
    float SunLevel = 0, AmbientLevel = 0;
    float SunHeading = 0, SunElevation = 0;  // radians
    float LightScale = 1;
    float FogEnd = 0;  // metres
    uint8_t FogColour[4] = {};
};

struct CameraTriangle {
    int32_t A, B, C;  // camera point indexes
    int32_t Camera;   // camera entity index
    float Height;     // metres
};

struct ConfigRecord {
    char Name[32] = {};
    ::Path Path;
    int32_t LightBlockW = 24, LightBlockH = 6;
};

struct World {
    // Loader fields: name, stage, files, configurations, light schemes, start lights, wind,
    // entities, camera triangles, bump tables (the staged loader's own).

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
    int32_t StartLightDef = -1;  // -1 none yet, -2 disabled
    ModelObject* StartLightObjects[MAX_START_LIGHT_OBJECTS] = {};
    int32_t StartLightObjectCount = 0;
    int32_t WorldCentreX = 0, WorldCentreY = 0;  // 16.16, middle of the ground bounds
    int32_t WorldExtent = 0;  // 16.16, largest absolute coordinate of the ground bounds
    Matrix3 StartRotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // about z by start heading

    // Loader fields the services read. The loader declares the same fields; at merge its
    // declarations stand and these go.
    int32_t Config = 1;    // selected configuration, 1-based; 0 none
    int32_t Reversed = 0;  // the selected configuration runs reversed
    int32_t ConfigCount = 0;
    ConfigRecord* Configs = nullptr;
    Path* SelectedPath = nullptr;
    Path* LitPath = nullptr;
    Path* KnowledgePath = nullptr;
    Path* TimingPath = nullptr;
    int32_t CheckpointCount = 0;
    float CrowdFill = 0.5f;
    int32_t LightScheme = 0;
    int32_t LightSchemeCount = 0;
    LightSchemeRecord* LightSchemes = nullptr;
    StartLight StartLights[4];  // three red, one green
    int32_t StartCountdownMs = 0;
    int32_t StartLightState = 4;  // 4: green
    int32_t CameraPointCount = 0;
    int32_t CameraPoints[MAX_CAMERA_POINTS][2] = {};  // x, y, 16.16
    int32_t CameraTriangleCount = 0;
    CameraTriangle CameraTriangles[MAX_CAMERA_TRIANGLES] = {};
    int32_t AddedObjectCount = 0;  // layout objects at the end of Entities
    int32_t EntityCount = 0;
    WorldEntity** Entities = nullptr;  // MAX_WORLD_ENTITIES slots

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
};

// The loaded world; null while none is loaded.
extern World* TrackWorld;

int WorldLoading();
// Rebuilds the loaded world's device resources after a display change.
void WorldReloadGraphics();

// Loader services the world services call (the loader builds them).
// Points SelectedPath at configuration Config's path and sets the lit, timing and knowledge
// paths from its flags.
void WorldBindConfig();
// Lights 1 and 2 take light 0's colours; start-light objects rebuild with the new colours.
void WorldUpdateLights();
// Each light off with its material pointers cleared; material colours recomputed.
void WorldResetLights();
// CheckpointCount = the highest checkpoint number among the curve surfaces whose
// ConfigMask holds WorldConfigBit().
void SetWorldCheckpointCount();
// ComputeBounds of every entity (all 1) or of every entity without a mesh (all 0).
void WorldResetObjects(int all);
