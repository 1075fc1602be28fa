// Speed planning over a built racing line: the per-car constants, each node's corner speed
// from tyre grip, banking and downforce, then a braking pass backwards and (for the full
// plan) an acceleration pass forwards from the slowest node. Planned speeds are m/s; shares
// of braking and throttle are 0..255.
#pragma once

#include "race/racingline.h"

struct Car;

// The car's half width (m) that the road's limits are kept by; a car without a body hull
// (none is built without graphics) gives the outer edge of its wider axle's tyres.
float AiCarHalfWidth(const Car& car);
// How far the car reaches sideways from its centre line (m), as other cars meet it: its body
// or its tyres, whichever stand out further (an open-wheeled car's tyres stand well outside
// its body).
float AiCarSideReach(const Car& car);
// The car's Mass plus each wheel's inertia over its radius squared, kg.
float AiEffectiveMass(const Car& car);
// Brakes, downforce per axle, roll stiffness and spring travel of the path's car; the tank
// becomes the car's capacity. Nothing happens without a car.
void AiPathPrepare(AiPath& path);

// full: plan from the setup (cold pressures, new tyres) and also the throttle shares; else
// from the tyres as they are. skill scales every grip figure. endNode >= 0 plans a pit line
// that ends there, at the base line's speed, with the pit speed limit in pit zones.
void AiPathPlanSpeeds(AiPath& path, bool full, float skill, int endNode, bool closed,
                      const AiLineNode* base);

// The corner speed of one node (m/s, at most top) and the refinement rounds it took.
float AiNodeCornerSpeed(const AiPath& path, const AiLineNode& node, float skill, float top,
                        int* rounds);

// The node formulas, per unit mass (m/s^2). q shifts load towards the rear axle.
float AiMaxCornerSpeed(const AiPath& path, const AiLineNode& node, float skill, float v2,
                       float rearLift, float frontLift);
float AiBrakeDecel(const AiPath& path, const AiLineNode& node, float skill, float v2);
float AiTractionAccel(const AiPath& path, const AiLineNode& node, float skill, float v2,
                      float rearShare, float frontShare, float engineAccel);
float AiAccelLimit(const AiPath& path, bool full, const AiLineNode& node, float v2,
                   float rearShare);

// Lap time (s) of the planned speeds over the ring, and the fuel (litres) the plan burns in a
// lap at the car's fuel use per joule of engine work.
float AiPlannedLapTime(const AiPath& path, bool closed);
float AiPlannedLapFuel(const AiPath& path, bool closed);
