// The pieces of the car drawing that work on plain values (light-map sampling, the ground
// shadow's fade, the shadow probe's decision) and the car's render models built from its body:
// the solid, transparent and shadow batches and the lamp groups, one section per level of
// detail, made on the first lit draw and found again by name (a device reset frees them all,
// and the next lit draw builds them again).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fixed.h"

struct Car;
struct ObjectModel;
struct RenderModel;
struct SubMeshObject;
class WorldEntity;

// Settings the car drawing reads; the race screen and the configuration set them.
struct CarDrawSettings {
    int shadowMode = 2;        // "Shadow Mode ": 0 none
    float shine = 0.0f;        // "Car Shine "
    int internalShow = 0;      // "Internal Show ": the driver drawn in the cockpit view while 0
    int hideDriver = 0;        // the cockpit view's hide-driver setting
    int mpSpeedup = 1;         // "MP Speedup Opt "
    int mpDrawDist = 200;      // "MP Draw Dist ", metres
    int externalCamera = 0;    // an external camera is active
    float referenceSpeed = 0;  // the viewed car's speed in its own views, m/s
};
extern CarDrawSettings CarSettings;

// A light-map sample at (u, v) of a w x h map: the eight-byte cells give the light direction
// (normalised) and the direct colour, the four-byte colours the vertex sun colour. The map
// wraps along the path (rows), never across it: x0 stays below the last column.
struct LightMapSample {
    int x0 = 0, y0 = 0, y1 = 0;
    float fx = 0, fy = 0;
    float direction[3] = {0, 0, 1};
    int direct[3] = {0, 0, 0};
    int sun[3] = {0, 0, 0};
    bool hasSun = false;
};
// False for a map of fewer than two columns or no rows, or without cells.
bool SampleLightMap(const uint8_t* cells, const uint32_t* colours, int w, int h, float u, float v,
                    LightMapSample& out);

// The ground shadow of a car of height h (metres) g metres above the ground: on below a third
// of its height, darkest (base 0.6, overcast 0.4) below a sixth, fading to 1.0 at the third.
struct GroundShade {
    bool on = false;
    float lightness = 1.0f;
};
GroundShade GroundShadowShade(float g, float h, bool overcast);

// The probe's results for one car, apart from the receivers.
struct ProbeOutcome {
    bool hit = false;
    bool sun = false;
    GroundShade ground;
    float groundHeight = 0;
};
// hit: a surface was found below; referenceZ and hitZ in metres.
ProbeOutcome DecideCarShadows(bool hit, float referenceZ, float hitZ, float h, bool overcast);

// The car's render models: built from its body on the first lit draw (false without a body or
// graphics), found by name, freed with the car.
bool BuildCarRenderModels(Car& car);
void FreeCarRenderModels(const Car& car);
RenderModel* CarSolidModel(const Car& car);
RenderModel* CarAlphaModel(const Car& car);
RenderModel* CarShadowModel(const Car& car);
RenderModel* CarLampModel(const Car& car, int group);
// The flat mesh of a level, drawn without world lighting; null before the first build.
SubMeshObject* CarLevelObject(const Car& car, int lod);
// The built mesh of the body's sub-object at that index when it is a part (steering wheel,
// interior, view-following); null for other kinds and before the first build.
SubMeshObject* CarPartObject(const Car& car, size_t subObject);
// The service the replay and race screens call to build the car's render models.
void BuildCarRenderService(Car& car);

// The visibility index of an entity for the visibility masks; the world drawing fills it.
// Without it every entity counts as visible.
extern int (*CarEntityVisibility)(const WorldEntity* entity);
// The level of detail of a body at a distance (16.16 m): the number of leading entries of its
// distance table below it; the table's count when the car is beyond its last level. A body
// without a table (null) draws its first level.
int CarLevelOfDetail(const ObjectModel* body, int32_t distance);
// The level the last CarDraw chose, -1 when it drew nothing.
extern int CarLastLevel;
// Draws of render models the car drawing made since the counter was cleared.
extern int CarModelDraws;
