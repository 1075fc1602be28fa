#include "car_helper.h"

#include <gtest/gtest.h>

#include "core/detmath.h"
#include "physics/carstate.h"
#include "track/world.h"

CarRun::CarRun(float heading)
{
    EXPECT_TRUE(BuildDemoCar(car, 0.0f, 0.0f, heading));
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);
}

CarRun::CarRun(float x, float y, float heading, float lift)
{
    // The car is placed as on open ground and then lifted by hand to the height the test
    // names: these runs start from that pose, not from a placement against the world's
    // surfaces (which would push a car below a banked road out sideways).
    World* world = TrackWorld;
    TrackWorld = nullptr;
    EXPECT_TRUE(BuildDemoCar(car, x, y, heading));
    TrackWorld = world;
    car.Pos.z += FxFromFloat(lift);
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);
}

CarRun::~CarRun()
{
    PhysListClearCurrent();
}

void CarRun::UseAutoGears()
{
    autoGears = true;
    ApplySetupAids(car, PLAYER_AUTO_GEARS | PLAYER_AUTO_CLUTCH);
}

void CarRun::Run(int steps, float throttle, float brake, float steer)
{
    for (int i = 0; i < steps; ++i) {
        DemoSetInputs(car, throttle, brake, steer);
        if (autoGears)
            DemoGearboxStep(car, box);
        PhysWorldStep(list, 1);
    }
}

int CarRun::RunToSpeed(float v, int maxSteps, float throttle, float steer)
{
    int steps = 0;
    while (car.Speed < v && steps < maxSteps) {
        Run(1, throttle, 0.0f, steer);
        ++steps;
    }
    return steps;
}

void CarRun::HoldSpeed(float v, int steps, float steer)
{
    for (int i = 0; i < steps; ++i) {
        float throttle = (v - car.Speed) * 0.5f + 0.2f;
        float brake = car.Speed > v + 1.0f ? 0.3f : 0.0f;
        Run(1, throttle, brake, steer);
    }
}

float CarRun::X() const
{
    return static_cast<float>(car.Pos.x) / 65536.0f;
}
float CarRun::Y() const
{
    return static_cast<float>(car.Pos.y) / 65536.0f;
}
float CarRun::Heading() const
{
    return DetAtan2(-car.Orient.m[0][1], car.Orient.m[1][1]);
}
