// A small test world written to a file, read back through the entity factory and installed
// as the loaded world, for the car tests on track bodies; and the steering of a car round the
// banked ring.
#pragma once

#include "physics/car.h"
#include "track/world.h"
#include "zyndata/world_file.h"

struct InstalledWorld {
    TestWorld world;
    World track;
    bool ok = false;

    // Builds the world, writes it into a temporary folder, reads it back and installs it; a
    // failing stage fails the calling test and leaves ok false.
    explicit InstalledWorld(TestWorldKind kind);
    ~InstalledWorld();
    InstalledWorld(const InstalledWorld&) = delete;
    InstalledWorld& operator=(const InstalledWorld&) = delete;
};

// The ring's centre line radius (m) and its road surface height (m) at radius r on the ring
// (0 at the inner edge 25 m, 1 at the outer edge 35 m).
inline constexpr float RING_RADIUS = 30.0f;
float RingRoadHeight(float r);

// Steering (positive left) that holds the car anticlockwise on the circle of the radius.
float RingSteer(const Car& car, float radius);
// Angle (rad) of the car's position about the ring's centre, -pi..pi.
float RingAngle(const Car& car);
float RingDistance(const Car& car);
