// The demo touring car on the ground plane for the car tests: built, placed at rest, with a
// physics list of its own and the harness's automatic gearbox.
#pragma once

#include "physics/car.h"
#include "physics/physworld.h"
#include "zyndata/democar.h"

struct CarRun {
    Car car;
    PhysList list;
    DemoGearbox box;
    bool autoGears = false;

    // Builds the car (and fails the calling test when it cannot) and lists it.
    explicit CarRun(float heading = 0.0f);
    // The same placed at (x, y) m and lifted by lift m (onto a track body above the ground).
    CarRun(float x, float y, float heading, float lift);
    ~CarRun();
    CarRun(const CarRun&) = delete;
    CarRun& operator=(const CarRun&) = delete;

    // Automatic gears with the automatic clutch and the shift aids of an H-pattern gearbox.
    void UseAutoGears();
    // World steps of 0.01 s with the given control words held.
    void Run(int steps, float throttle, float brake, float steer);
    // Runs until the speed reaches v (m/s) or maxSteps pass; the steps taken.
    int RunToSpeed(float v, int maxSteps, float throttle, float steer);
    // Holds the speed near v with a throttle law; the world steps run.
    void HoldSpeed(float v, int steps, float steer);

    // Position (m) and forward direction of the car on the ground.
    float X() const;
    float Y() const;
    float Heading() const;  // rad from +y towards -x (to the left)
};
