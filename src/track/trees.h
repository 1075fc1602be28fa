// The wind-driven entities' shared inputs (object instances, trees, cloth flags) and the sway
// sphere that every tree takes its branch directions from.
//
// These entities move with the wind only while they are drawn: each catches up the 0.01 s
// simulation steps that passed since its last draw (at most four), so one out of view costs
// nothing. The race state they need (the step counter, the base wind, the settings that hide
// them) lives above the track layer; the scene drawing copies it into WindFrame before it
// draws the world.
#pragma once

#include <cstdint>

#include "core/fixed.h"

// Steps caught up by one draw at most.
inline constexpr int WIND_CATCH_UP_STEPS = 4;

struct WindDrawFrame {
    uint8_t StepLow = 0;                // low byte of the race record's step count
    float WindBaseDir = 0.0f;           // radians: the world's base wind direction
    float WindBaseStrengthRoot = 0.0f;  // square root of the base wind strength (m/s)
    int HideTrees = 0;                  // "No Trees " is 2
    int HideFlags = 0;                  // "No Flags " is 2, or the race's wind level is 0
};
extern WindDrawFrame WindFrame;

// The next value of the program's frame generator (core/random.h): instances start their
// spin and new trees their seed from it.
int NextFrameRandom();

// The sway sphere: 16 rings from the top pole (ring 0) to the bottom pole (ring 15), 24
// points round each. Every point hangs on a damped spring towards its rest direction and is
// pushed by the wind; trees read their branch directions from it, so all sway together.
inline constexpr int SWAY_RINGS = 16;
inline constexpr int SWAY_POINTS = 24;

struct SwayPoint {
    FxVector RestDir;   // unit 16.16: (sin phi cos theta, sin phi sin theta, cos phi)
    FxVector CurDir;    // 16.16: the swayed end of the spring
    FxVector UnitDir;   // CurDir at length 65536
    float Velocity[3];  // of CurDir, units of 1.0 = 65536 per second
    // View space, set by PrepareSwaySphereView for the frame (16.16).
    FxVector D;   // UnitDir through the view matrix
    FxVector S;   // side normal (-D.y, D.x, 0), not normalised; the other side is -S
    FxVector N;   // D x S normalised: the normal of a branch tip
    FxVector A1;  // the two leaf-card axes across D, length 1, 45 degrees to the
    FxVector A2;  // horizontal tangent
};

// Indexed [ring][point].
extern SwayPoint SwaySphere[SWAY_RINGS][SWAY_POINTS];
// 1 once PrepareSwaySphereView ran this frame; the world draw clears it every frame.
extern int SwaySphereViewReady;

// Fills the sphere at rest. Start-up, race screen entry and every race start call it.
void BuildSwaySphere();
// Sub-steps of 0.01 s for a frame of the given game milliseconds: ms / 10, kept to 1..4.
int SwaySphereSteps(int32_t frameGameMs);
// One 0.01 s sub-step of every point with the wind vector (m/s).
void SwaySphereStep(float windX, float windY);
// Advances the sphere by the frame's game time with the loaded world's wind (none without a
// world). Called once per frame by the scene drawing.
void UpdateSwaySphere(int32_t frameGameMs);
// The view data of every point for the view rotation; sets SwaySphereViewReady.
void PrepareSwaySphereView(const FxMatrix& view);
