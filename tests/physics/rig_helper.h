// A single wheel on a test rig over the ground plane z = 0: a hub of the given mass that
// moves up and down freely under its load and along y either freely or at a set speed (a
// rolling road). The relative frame of the tyre model is the world frame here.
#pragma once

#include "physics/tyre.h"
#include "physics/wheel.h"

struct WheelRig {
    WheelDef def;
    WheelState wheel;
    float hubMass;   // kg; gravity on it is the load
    Vec3 hub;        // wheel axle position, m
    Vec3 hubVel;     // m/s
    bool holdSpeed;  // keep hubVel.y as set (rolling road)
    float steerTorque;
    PhysObj body;  // the contact constants of the side contact
};

constexpr float RIG_DT = 0.0005f;  // one of twenty sub-steps of a 0.01 s step
constexpr float RIG_GRAVITY = -9.81f;

// A 0.2 m wide tyre, aspect 0.5, on a 0.2 m rim (radius 0.3 m), rigid suspension, fresh and
// at its start temperature, standing with its axle at the unloaded height.
void RigInit(WheelRig& rig, int tyreType, float coldPressurePa, float loadN);
// One sub-step with the drive torque on the wheel and the brake torque.
void RigSubStep(WheelRig& rig, float driveTorque, float brakeTorque);
// Full steps (20 sub-steps each) followed by the wheel's heat step.
void RigRun(WheelRig& rig, int steps, float driveTorque, float brakeTorque);
// The longitudinal (y) part of the tyre's force on the hub, N.
float RigLongForce(const WheelRig& rig);
