// The demo car on written test worlds installed as the loaded world: it rests on the banked
// ring's road, laps it, stops against a wall and slows on grass.
#include <gtest/gtest.h>

#include "car_helper.h"
#include "core/detmath.h"
#include "trackworld_helper.h"

namespace {

constexpr float kPi = 3.14159265f;

float Metres(int32_t v)
{
    return static_cast<float>(v) / 65536.0f;
}

int WheelsOnKind(const Car& car, int kind)
{
    int n = 0;
    for (int i = 0; i < car.WheelCount; ++i)
        if (car.Wheels[i].ProbeTouch && car.Wheels[i].SurfaceKind == kind)
            ++n;
    return n;
}

TEST(TrackDrive, CarSettlesOnTheBankedRoadWithFourTyresOnRoad)
{
    InstalledWorld w(TW_BANKED_RING);
    ASSERT_TRUE(w.ok);
    const float r = 28.0f;
    CarRun run(r, 0.0f, 0.0f, RingRoadHeight(r) + 0.05f);
    run.Run(200, 0.0f, 1.0f, 0.0f);
    Car& car = run.car;
    EXPECT_EQ(WheelsOnKind(car, 0), 4);
    EXPECT_LT(Vec3Length(car.Vel), 0.05f);
    // The body sits above the road, not on the ground plane beneath it.
    EXPECT_GT(Metres(car.Pos.z), RingRoadHeight(r) + 0.1f);
    EXPECT_NEAR(RingDistance(car), r, 0.2f);
}

TEST(TrackDrive, CarLapsTheBankedRingOnTheRoad)
{
    InstalledWorld w(TW_BANKED_RING);
    ASSERT_TRUE(w.ok);
    CarRun run(RING_RADIUS, 0.0f, 0.0f, RingRoadHeight(RING_RADIUS) + 0.05f);
    run.UseAutoGears();
    Car& car = run.car;
    run.Run(100, 0.0f, 0.0f, 0.0f);
    float turned = 0.0f, last = RingAngle(car);
    float rMin = 100.0f, rMax = 0.0f;
    int offRoad = 0, steps = 0;
    for (; steps < 6000 && turned < 2.0f * kPi; ++steps) {
        float throttle = (14.0f - car.Speed) * 0.5f + 0.2f;
        run.Run(1, throttle, 0.0f, RingSteer(car, RING_RADIUS));
        float a = RingAngle(car);
        float d = a - last;
        if (d > kPi)
            d -= 2.0f * kPi;
        if (d < -kPi)
            d += 2.0f * kPi;
        turned += d;
        last = a;
        float r = RingDistance(car);
        rMin = r < rMin ? r : rMin;
        rMax = r > rMax ? r : rMax;
        if (WheelsOnKind(car, 0) < 4)
            ++offRoad;
    }
    EXPECT_GE(turned, 2.0f * kPi) << "after " << steps << " steps";
    EXPECT_GT(rMin, 26.0f);
    EXPECT_LT(rMax, 34.0f);
    EXPECT_LT(offRoad, 20) << "steps with a tyre off the road";
    // On the road all the way: the body never dropped towards the ground plane below it.
    EXPECT_GT(Metres(car.Pos.z), RingRoadHeight(RingDistance(car)));
}

TEST(TrackDrive, CarAt30MetresPerSecondStopsAgainstTheWall)
{
    InstalledWorld w(TW_WALL_STRAIGHT);
    ASSERT_TRUE(w.ok);
    // Towards +x along y = 5 from far out on the ground plane; the wall stands at x = 5.
    const float heading = -0.5f * kPi;
    CarRun run(-300.0f, 5.0f, heading, 0.0f);
    run.UseAutoGears();
    Car& car = run.car;
    auto steer = [&] {
        float h = DetAtan2(-car.Orient.m[0][1], car.Orient.m[1][1]);
        float s = 2.0f * (heading - 0.1f * (Metres(car.Pos.y) - 5.0f) - h);
        return s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    };
    int steps = 0;
    while (Metres(car.Pos.x) < -20.0f && steps < 6000) {
        float throttle = car.Speed < 30.0f ? 1.0f : (30.0f - car.Speed) * 0.5f + 0.3f;
        run.Run(1, throttle, 0.0f, steer());
        ++steps;
    }
    ASSERT_LT(steps, 6000);
    EXPECT_GT(car.Speed, 29.0f);
    float xMax = -1000.0f;
    for (int i = 0; i < 300; ++i) {
        run.Run(1, 0.0f, 1.0f, 0.0f);
        float x = Metres(car.Pos.x);
        xMax = x > xMax ? x : xMax;
    }
    // The centre stays short of the wall by about half the car's width or more.
    EXPECT_LT(xMax, 5.0f - 0.5f);
    EXPECT_GT(xMax, 5.0f - 4.0f);
    EXPECT_LT(car.Vel.x, 1.0f);
    EXPECT_LT(car.Speed, 5.0f);
}

// Coasting for 2 s from 20 m/s along the grass straight, on its road half or its grass half.
float SpeedLostCoasting(float x)
{
    InstalledWorld w(TW_GRASS_STRAIGHT);
    EXPECT_TRUE(w.ok);
    CarRun run(x, -80.0f, 0.0f, 0.0f);
    run.UseAutoGears();
    Car& car = run.car;
    int steps = 0;
    while (Metres(car.Pos.y) < 5.0f && steps < 3000) {
        float throttle = car.Speed < 20.0f ? 1.0f : (20.0f - car.Speed) * 0.5f + 0.2f;
        float h = DetAtan2(-car.Orient.m[0][1], car.Orient.m[1][1]);
        float s = 2.0f * (0.1f * (Metres(car.Pos.x) - x) - h);
        run.Run(1, throttle, 0.0f, s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s));
        ++steps;
    }
    float before = car.Speed;
    run.Run(200, 0.0f, 0.0f, 0.0f);
    return before - car.Speed;
}

TEST(TrackDrive, CarSlowsFasterOnGrassThanOnRoad)
{
    float road = SpeedLostCoasting(-2.5f);
    float grass = SpeedLostCoasting(2.5f);
    EXPECT_GT(grass, road + 0.5f) << "road " << road << " grass " << grass;
}

}  // namespace
