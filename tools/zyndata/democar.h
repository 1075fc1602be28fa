// A demo touring car built in code, for the car tests, the car benchmark and the cardrive
// harness: a 2.0 l four-cylinder, rear drive, five gears, 205/55 R16 tyres on slider
// suspension, a body of box-section frame members and an 8-point box hull. A driver and a
// front passenger sit either side of the centre line, so the car is symmetric.
//
// Body frame: origin between the axles at hub height; the tyres' contact patches lie about
// 0.32 m below it.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct AiDriver;
struct Car;
struct CarSetup;
struct PhysList;
struct RaceRecord;
struct WheelDef;

// A 16.16 position from metres.
FxVector Fx(float x, float y, float z);

// The suspension geometry the default cars share: a slider along the body's z axis with
// the given travel (m) and track width (m).
void SliderAxleGeometry(WheelDef& d, float trackWidth, float travel);

// Frame members of the body's mass model: two part points (the same point twice: the member
// across the car to its mirror image) and the member's mass in kilograms per metre. The demo
// car and the default car definitions share them.
struct BodyFrameLink {
    int16_t a, b;
    float kgPerMetre;
};
inline constexpr int BODY_FRAME_LINK_COUNT = 13;
extern const BodyFrameLink BodyFrameLinks[BODY_FRAME_LINK_COUNT];

// Fills the definition part of the car, applies its default setup, places it at rest on
// the ground at (x, y) with the heading (rad about z), fills half the tank and starts the
// engine. False when the car's records cannot be allocated.
bool BuildDemoCar(Car& car, float x = 0.0f, float y = 0.0f, float heading = 0.0f);
// The demo car on the loaded world's first start position.
bool BuildDemoCarAtStart(Car& car);

// The demo car's setup; the default definition of the same car stores it too.
void DemoCarSetup(CarSetup& s);

// The automatic gearbox of the harness, standing in for the pit-lane module's gear buttons:
// asks the car's shift decision every step once the last change has settled (1 s after an
// up-shift, 0.2 s after a down-shift), and takes first gear from neutral when the throttle
// is pressed.
struct DemoGearbox {
    int timer = 0;  // steps until the next decision
};
void DemoGearboxStep(Car& car, DemoGearbox& box);

// Control words of the scripted drives.
void DemoSetInputs(Car& car, float throttle, float brake, float steer);

// The car with automatic gears, clutch, shift cut and blip, alone in the list, which becomes
// the current physics list.
void StartDemoRun(Car& car, PhysList& list);

// A race of laps laps whose one slot is the local AI driver ai in car, made the current race
// of a race session.
void SetSoloAiRace(RaceRecord& race, Car& car, AiDriver* ai, int laps);
// The car as its AI driver drives it alone, timed as from the green light: StartDemoRun with
// the gears left to the AI, the start checks settled, the first split next, and its own path
// follower so that it crosses the timing lines. False when the follower cannot be made.
bool StartAiDemoRun(Car& car, PhysList& list);
