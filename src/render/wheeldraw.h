// Wheel and tyre drawing: every visible tyre built each frame as a lathe of profile points
// swept about the axle, flattened where it meets the ground; the wheel's rim and hub models
// queued in the car draw lists; each wheel's world matrix, brake-disc quad and shadow mesh for
// the other car-drawing modules. Also the wire shapes (discs, tubes, arrows) of the force
// display and the suspension members, and the per-car setup and colour files.
//
// Units: 16.16 metres in view space unless a name says metres.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct Car;
struct CarColourRecord;
struct CarSetup;
struct RenderModel;

// What the wheel drawing leaves in the car (in its CarDrawData) for the car drawing, the
// transparent pass and the shadow casters.
struct CarWheelDraw {
    float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint8_t brakeDiscFlag = 0;  // 1 or 2: draw the disc, and on which side
    uint32_t brakeDiscColour = 0;
    FxVector brakeDisc[4] = {};  // view space
    RenderModel* shadowMesh = nullptr;  // "WHL%d"
};

// Draws every wheel of the car and its spare. x and y cosine: the body axes' cosines with the
// line of sight (16.16), 0 for a car nearer than 1 m.
void DrawCarWheels(Car& car, const FxTransform& viewTransform, int32_t lodDist, int lit,
                   int32_t xCosine, int32_t yCosine);
// Builds the car's wheel render objects (rims, tyres) and every wheel's shadow mesh once.
void BuildCarWheelModels(Car& car);
void FreeCarWheelModels(Car& car);

// Wire shapes and the displays built on them.
void BeginWireBatch(Car* car);
void DrawDisc8(const FxVector& centre, int32_t radius, uint32_t colour);
void DrawCarForces(Car& car);
void DrawSuspension(Car& car, int all, int32_t lodDist, int32_t zCosine);

// Per-car files of the main configuration's choice: 0 done, 1 the named file failed (the
// selection returns to the default).
int LoadCarSetup(CarSetup& setup, const char* carCode);
int LoadCarColours(CarColourRecord& colours, const char* carCode);
