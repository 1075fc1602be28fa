// Small solid shapes in 16.16 view space drawn through the general 3D batch (pool B): an
// 8-step disc turned to the eye, a tube between two points and a three-part vector arrow;
// the suspension members and the force display rest on them. Declared in render/wheeldraw.h:
// BeginWireBatch, DrawDisc8, DrawCarForces, DrawSuspension, LoadCarSetup, LoadCarColours.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "physics/vec3.h"

struct Car;
struct WheelState;

// Eight steps at angle (i + 1) pi / 4 (the last a full turn), 16.16, filled by InitSinCos8:
// sine, cosine, and the unit normals of the ellipse with half-axes 0.5 (x) and 2 (y).
extern int32_t Sin8[8], Cos8[8], EllipseX8[8], EllipseY8[8];
// The top view draws everything this much deeper (16.16, 1000 m).
inline constexpr int32_t ORTHO_PUSH = 1000 * 65536;

// A tube from a to b (16.16 in t's frame) of radius r: 8 sides when detailed, else 4; flat
// members are plates r / 2 thick and 4 r wide. False when nothing was drawn (a flat member
// whose wide side would stand upright).
bool DrawTube(const FxTransform& t, const FxVector& a, const FxVector& b, int32_t radius, int flat,
              int detailed);
void AddArrowTriangle(const FxVector& a, const FxVector& b, const FxVector& c, uint32_t colour);
// The vector (metres, t's frame) divided by scale as three thin triangles at the world point
// p: lateral and longitudinal in colour A, vertical in colour B. t's origin is left at p.
void DrawVectorArrow(FxTransform& t, const FxVector& p, const Vec3& v, float scale,
                     uint32_t colourA, uint32_t colourB);
// A wheel's axle ends and hub in the body frame (16.16): inner towards the car's centre line.
void WheelAxleEnds(const Car& car, const WheelState& w, FxVector& inner, FxVector& outer,
                   FxVector& hub);
// The view's half vectors for an object in the direction of the unit vector n (16.16, view
// space); the view's own for a zero n (the top view, an object at the eye).
void SetObjectHalfVectors(const FxVector& n);

// Where the main configuration keeps the chosen setup and colours of the player's car: the
// index (-1 the named file) and the name. The program points these at its configuration at
// start-up; unset, the choice is the default.
struct CarFileChoice {
    int* index = nullptr;
    char* name = nullptr;
    int nameSize = 0;
};
extern CarFileChoice SetupChoice, ColoursChoice;

// Starts the wheel drawing: the wheel-definition mesh hook.
void InstallWheelDrawing();
