// The car: the one class of car, local, AI and remote alike.
//
// Declared so far: the part of the record that the physics world step reads and writes
// (parking, slipstream, step counting). The car issue completes the record, its eight
// operations and its step.
#pragma once

#include <cstdint>

#include "app/matrix3.h"
#include "physics/engine.h"
#include "physics/physobj.h"


// One of a car's four aerodynamic elements: 0 rear wing, 1 front wing, 2 undertray, 3 body.
struct AeroElement {
    uint32_t Flags = 0;             // bit 0: present
    float WingAngle = 0.0f;         // rad
    float LiftFactor = 0.0f;
    float DragFactor = 0.0f;
    float BaseDrag = 0.0f;          // side flow
    float LiftCoefficient = 0.0f;
    float DragCoefficient = 0.0f;   // elements 2 and 3
    float SlipstreamFactor = 0.0f;
    Vec3 Position = {0.0f, 0.0f, 0.0f};   // m, body frame
    Vec3 Force = {0.0f, 0.0f, 0.0f};      // N, world, last step
    Vec3 UpForce = {0.0f, 0.0f, 0.0f};    // N, kept apart
    Vec3 AirMotion = {0.0f, 0.0f, 0.0f};  // m/s: wind plus slipstream
};

inline constexpr int CAR_INPUT_WORDS = 18;
inline constexpr int CAR_INPUT_IGNITION = 5;  // ignition request word of CarInputs

struct Car : PhysObj {
    uint32_t IsRemote = 0;  // driven on another machine
    // Slipstream wake, set at the car's prepare and read by the world step for the cars
    // behind. WakeDirection is a unit vector along the air flow past the car, downstream.
    Vec3 WakeVelocity = {0.0f, 0.0f, 0.0f};   // m/s
    Vec3 WakeDirection = {0.0f, 0.0f, 0.0f};
    float WakeRadius = 0.0f;   // m
    float WakeLength = 0.0f;   // m, downstream reach
    float WakeBack = 0.0f;     // m, upstream reach (negative)
    float WakeShare = 0.0f;    // slipstream taken at the body element this step
    int32_t NextLine = 0;       // next timing line expected
    int32_t LapStartStep = 0;   // steps
    int32_t RaceStartStep = 0;  // steps
    uint8_t RestCount = 0;      // consecutive steps at rest
    int32_t LastInputSum = 0;
    EngineRecord Engine;
    int32_t StepCount = 0;      // 0.01 s steps since placement
    uint16_t CarInputs[CAR_INPUT_WORDS] = {};
    float Speed = 0.0f;         // m/s
    AeroElement Aero[4];
    float TotalDrag = 0.0f;     // sum of the drag coefficients of the active aero elements

    int PhysObjType() override { return 1; }
};

// The cheap step of a parked car (taken out of the physics list): clutch cooling and wheel
// heat over 0.01 s.
void CarParkedStep(Car* car);
