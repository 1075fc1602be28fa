// World services: start objects, start positions and slots, pit and camera zones, trackside
// cameras, light schemes, start lights, the world's visibility lists and person models.
//
// Drawing work is the renderer's: it reaches the world's records through WorldRender, a
// table the renderer fills at start-up (empty without graphics: nothing is bound or drawn).
// What only the race can do (every car's start values, saving path knowledge, a layout
// route's start) goes through WorldServiceHooks, which the race fills.
#pragma once

#include <cstdint>

#include "core/fixed.h"

class WorldEntity;
struct World;
struct LightScheme;
class ModelObject;
class ZoneEntity;
class CameraEntity;
struct ModelPart;
struct PathFollower;
struct Car;
struct Path;

// The lowest pit speed value over the pit zones; 255 when there are none or no world is
// loaded (callers convert).
int PitSpeedLimit();

// Forgets the start objects: start lights, start positions and slots, pit and camera zones,
// the start grid and pit objects (they point into the world's entities).
void ClearStartObjects(World& world);
// Start objects of the selected configuration: start positions and slots, start lights, pit
// and camera zones, the start grid, pit objects, bounds and the cell-grid geometry.
void ReadStartObjects();
// The same after a configuration change; checkpoints are re-counted only when recount is 1.
void ReloadStartObjects(int recount);
// Lists a model object of the configuration as a start light, start position or slot.
void ClassifyModelObject(ModelObject* obj);

// The number of start positions: rows x columns of the start grid (at most 32), else the
// world's start-position count kept to 1..32.
int StartPositionCount();
// Where car index starts (16.16, z 0 unless from a grid) and its heading (radians). With a
// layout route and ignoreRoute 0 the route decides; worldPos (when given) then receives the
// world's own position.
void GetStartPosition(FxVector& pos, float& heading, int index, int ignoreRoute,
                      FxVector* worldPos = nullptr);
// A car slot's position and heading; with a follower (and noFollow 0, on a timing path) the
// follower is placed there and *placed set, and the heading turns 30 degrees toward the path.
void GetSlotPosition(FxVector& pos, float& heading, int index, PathFollower* follower, int noFollow,
                     int* placed = nullptr);

// The pit zone holding the 16.16 point, or null.
ZoneEntity* FindPitZone(int32_t x, int32_t y);
// The camera zone holding the 16.16 point, or null.
ZoneEntity* FindCameraZone(int32_t x, int32_t y);
// The entity index of the trackside camera covering the point, -1 when none.
int FindCameraForPoint(const FxVector& pos);

// A view's eye and unit axis (16.16).
struct CameraAim {
    FxVector Position = {0, 0, 0};
    FxVector Axis = {0, 65536, 0};
};
// Aims the view from camera entity index at the target (16.16); *zoom gets the zoom.
void SetCameraFromEntity(const FxVector& target, int cameraIndex, CameraAim& view, float* zoom);

// The lighting a light scheme hands to the renderer.
struct WorldLighting {
    int32_t Sun[3] = {0, 0, 0};      // 16.16 light value per channel
    int32_t Ambient[3] = {0, 0, 0};  // 16.16
    float HeadingCos = 1.0f, HeadingSin = 0.0f;
    float InverseScale = 1.0f;
    FxVector Direction = {0, 0, 65536};  // towards the sun, 16.16
    uint8_t Ground[3] = {0, 0, 0};
};
// The world's selected light scheme; null when it has none or the index is out of range.
const LightScheme* SelectedLightScheme(const World& w);
// The lighting of the selected scheme (no world: the zero lighting).
void ComputeLighting(WorldLighting& out);
// Binds the environment materials, hands the selected scheme to the renderer and, with
// buildLightMap and graphics, builds the world light maps unless the lit path holds one.
void ApplyLightScheme(int buildLightMap);
// Binds the light scheme's sky and environment materials (graphics only).
void BindEnvMaterials();
void BindReflectionMaterial();
void RebindEnvMaterials();
void ReloadEnvTexture();
// The environment texture name "%s_E" of the scheme into out (32 bytes) when its file exists;
// 0 (with a message when the file is missing) otherwise.
int EnvTextureName(char* out, int size);

// Start light i (0-2 red, 3 green) on or off.
void SetStartLight(int index, int on);
// The race starts: lights green, false starts cleared and, with a car (the race screen's own),
// every car of the race record gets its start values through the race's hook.
void StartLightsGreen(Car* car);
// Reads the AI path knowledge that belongs to the path (a ring with timing).
void ReadPathKnowledge(Path& path);

// Appends {id, 255, 0} to the three visibility lists of every configuration's path (empty
// lists stay empty); with notify the cars' path knowledge is saved first.
void AddIdToVisLists(int id, int notify);
// Removes the id from those lists and from every node's toggle lists.
void RemoveIdFromVisLists(int id, int notify);

// Person figures pick their variants and crowd lines fill their places (graphics only);
// FreePersonModels takes them away again.
void BuildPersonModels();
void FreePersonModels();
// Frees the drawing instance of every mesh entity and object instance (a display change or a
// scheme change rebuilds them as they are drawn).
void FreeEntityMeshes();
// The clothing variant of each of the three checkpoint figures (-1 none), set by
// BuildPersonModels.
extern int CheckpointFigureVariants[3];

// The entity configuration-mask bit of the selected configuration: 1 << Config, or
// 1 << (Config + 16) when it runs reversed (configuration 0, none, is bit 0, which every
// entity holds); 0 without a world. Checkpoint probes, drawing and the start objects all test
// entities' ConfigMask against it.
int32_t WorldConfigBit();

// Draws the world for one view: every entity of the configuration whose byte in the plane
// (when given) has the bit set, then the world meshes, the alpha tree and what goes last.
void DrawWorld(const uint8_t* plane, int bit);

// What the renderer does for the world services. Null entries: nothing happens.
struct WorldRenderTable {
    // The colour word (R, G, B, flags; flag bit 0 self-lit) with which the renderer lights a
    // model part's vertices when it builds the part's level; a start light writes its lamp
    // colours there. Null without graphics.
    uint8_t* (*MaterialColour)(ModelPart& part) = nullptr;
    // Looks up the two sky materials of the scheme name; 1 when the first has a texture of
    // its own, whose average colour it then writes.
    int (*BindSkyMaterials)(const char* schemeName, uint8_t averageColour[4]) = nullptr;
    void (*BindEnvironmentMaterial)(const char* textureName) = nullptr;
    void (*BindReflectionMaterial)(const char* textureName) = nullptr;
    void (*PrepareAllMaterials)() = nullptr;
    void (*ReloadSkyTexture)() = nullptr;
    void (*SetLighting)(const WorldLighting& lighting) = nullptr;
    void (*BuildWorldLightMaps)() = nullptr;
    // 1 when data\dds textures are used instead of data\pic.
    int (*UseDds)() = nullptr;
    // DrawWorld's stages after the entities: lighting colours, control figures, world meshes
    // (with markers, moved objects, racing line, skid marks), then sparks and the car set
    // aside.
    void (*BeginWorld)(const uint8_t ambient[3], const uint8_t sun[3]) = nullptr;
    void (*DrawWorldMeshes)() = nullptr;
    // Draws the blended objects gathered while the entities were drawn, far to near; 1 when
    // the draw order was full and some were left out.
    int (*DrawAlphaObjects)() = nullptr;
    void (*EndWorld)() = nullptr;
};
extern WorldRenderTable WorldRender;

// What the race does for the world services. Null entries: nothing happens.
struct WorldServiceHookTable {
    // Clears the session's false start and, with a car, gives every player's car of the race
    // record its race start values.
    void (*RaceStartsGreen)(Car* car) = nullptr;
    // A layout route's start: 1 with the route's position and heading for the index.
    int (*RouteStart)(int index, FxVector& pos, float& heading) = nullptr;
    // 1 while a joining car is being placed.
    int (*PlacingJoiningCar)() = nullptr;
};
extern WorldServiceHookTable WorldServiceHooks;
