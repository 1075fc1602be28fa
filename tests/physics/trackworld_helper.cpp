/*
 * Round-trips a generated world through a file into `world`, then installs its entities through
 * `track` until the destructor removes them. The ring functions take the origin as centre and turn
 * 16.16 fixed-point positions into metres. Steering combines their angle and distance into a
 * target heading.
 */
#include "trackworld_helper.h"

#include <gtest/gtest.h>

#include <string>

#include "common/testfiles.h"
#include "core/detmath.h"
#include "track/bodyworld.h"

InstalledWorld::InstalledWorld(TestWorldKind kind)
{
    TestWorld built;
    std::string error;
    TempDir dir("trackdrive");
    std::string path = dir / "world.dat";
    // Short-circuiting leaves `error` with the first failing stage's message.
    if (!BuildTestWorld(built, kind, &error) || !WriteTestWorldFile(path.c_str(), built, &error) ||
        !ReadTestWorldFile(path.c_str(), world, &error)) {
        ADD_FAILURE() << error;
        return;
    }
    ok = InstallBodyWorld(track, world.Entities.data(), static_cast<int>(world.Entities.size()));
    EXPECT_TRUE(ok) << "the world has no ground body";
}

InstalledWorld::~InstalledWorld()
{
    // Runs even when the constructor returned before installing.
    RemoveBodyWorld(track);
}

float RingRoadHeight(float r)
{
    // Unclamped: radius 30 gives 0.5 m, and radii below 25 go negative.
    return (r - (RING_RADIUS - 5.0f)) * 0.1f;
}

float RingAngle(const Car& car)
{
    return DetAtan2(static_cast<float>(car.Pos.y) / 65536.0f,
                    static_cast<float>(car.Pos.x) / 65536.0f);
}

float RingDistance(const Car& car)
{
    float x = static_cast<float>(car.Pos.x) / 65536.0f;
    float y = static_cast<float>(car.Pos.y) / 65536.0f;
    return std::sqrt(x * x + y * y);
}

float RingSteer(const Car& car, float radius)
{
    // The tangent of anticlockwise travel at angle a points at heading a (heading 0 is +y and
    // grows towards -x); a car outside the circle aims inwards by 0.1 rad per metre.
    float heading = DetAtan2(-car.Orient.m[0][1], car.Orient.m[1][1]);
    float want = RingAngle(car) + 0.1f * (RingDistance(car) - radius);
    float err = want - heading;
    // Both angles jump at pi separately: 3.1 against -3.1 gives 6.2, wrapped to -0.083, not full
    // left lock.
    while (err > 3.14159265f)
        err -= 6.2831853f;
    while (err < -3.14159265f)
        err += 6.2831853f;
    // Full lock is reached at 0.5 rad of error.
    float steer = 2.0f * err;
    return steer > 1.0f ? 1.0f : (steer < -1.0f ? -1.0f : steer);
}
