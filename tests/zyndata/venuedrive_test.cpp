// The demo car on the written venues, loaded as the program loads them without graphics: it
// comes to rest on the road at the first start position of every circuit, laps a circuit
// behind the harness's path driver with the splits in order, and two runs with the same
// inputs end in the same state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/testfiles.h"
#include "common/venuefolder.h"
#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "physics/physworld.h"
#include "physics/vec3.h"
#include "physics/wheel.h"
#include "race/carrace.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/democar.h"
#include "zyndata/pathdriver.h"
#include "zyndata/venue_files.h"

namespace {

// The venues written once into a folder of their own; each test works from it.
class VenueDrive : public VenueFolderTest {};

// A loaded venue with the demo car at start position 0, in its own physics list.
struct VenueRun {
    World world;
    Car car;
    PhysList list;
    bool ok = false;

    VenueRun(int venue, int config, float lift)
    {
        WorldInit(world);
        if (!WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, config, 0,
                          0))
            return;
        if (!BuildDemoCarAtStart(car))
            return;
        car.Pos.z += FxFromFloat(lift);
        car.AutoGears = 8;
        car.AutoClutch = 1;
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
        PhysListPush(list, &car);
        ok = true;
    }
    ~VenueRun()
    {
        PhysListClearCurrent();
        WorldFree(world);
    }
};

int WheelsOnRoad(const Car& car)
{
    int n = 0;
    for (int i = 0; i < car.WheelCount; ++i)
        if (car.Wheels[i].ProbeTouch && car.Wheels[i].SurfaceKind == 0)
            ++n;
    return n;
}

bool HasRoute(int venue)
{
    return TrackTable[venue].code[1] != 'D';  // the open car park has no path
}

TEST_F(VenueDrive, CarDroppedAtTheFirstStartPositionRestsOnTheRoad)
{
    for (int venue = 0; venue < TRACK_VENUE_COUNT; ++venue) {
        if (!HasRoute(venue))
            continue;
        VenueRun run(venue, 1, 0.5f);
        ASSERT_TRUE(run.ok) << TrackTable[venue].name;
        int restedAt = -1;
        for (int step = 0; step < 300 && restedAt < 0; ++step) {
            DemoSetInputs(run.car, 0.0f, 1.0f, 0.0f);
            PhysWorldStep(run.list, 1);
            if (step > 20 && Vec3Length(run.car.Vel) < 0.05f && WheelsOnRoad(run.car) == 4)
                restedAt = step;
        }
        std::printf("%s: at rest after %d steps\n", TrackTable[venue].name, restedAt);
        EXPECT_GE(restedAt, 0) << TrackTable[venue].name << ": speed " << Vec3Length(run.car.Vel)
                               << ", tyres on road " << WheelsOnRoad(run.car);
    }
}

// Drives the path for the number of steps; returns the car's checksum and the crossings seen.
uint32_t Drive(int venue, int steps, std::string* crossings, int* laps)
{
    VenueRun run(venue, 1, 0.0f);
    EXPECT_TRUE(run.ok);
    if (!run.ok)
        return 0;
    DemoGearbox box;
    PathDriver driver;
    EXPECT_TRUE(PathDriverStart(driver, run.car));
    for (int step = 0; step < steps; ++step) {
        PathDriverStep(driver, run.car);
        DemoGearboxStep(run.car, box);
        PhysWorldStep(run.list, 1);
        if (driver.Crossed && crossings)
            *crossings += driver.Crossed == 4 ? "F" : std::to_string(driver.Crossed);
    }
    if (laps)
        *laps = driver.Laps;
    uint32_t body = 0, wheels = 0, engine = 0, race = 0;
    CarPhysicsChecksum(run.car, body, wheels, engine);
    CarRaceChecksum(run.car, race);
    return body ^ wheels ^ engine ^ race;
}

TEST_F(VenueDrive, PathDriverLapsTheClubCircuitWithItsSplitsInOrder)
{
    const int venue = TrackIndex("Kestle Park");
    ASSERT_GE(venue, 0);
    std::string crossings;
    int laps = 0;
    Drive(venue, 32000, &crossings, &laps);  // 320 s: two laps take about 290 s
    // Start positions stand behind the finish: the line first, then the three splits and
    // the line again, each lap.
    EXPECT_EQ(crossings.substr(0, 9), "F123F123F") << crossings;
    EXPECT_GE(laps, 2);
}

TEST_F(VenueDrive, TwoRunsWithTheSameInputsEndInTheSameState)
{
    const int venue = TrackIndex("Brayford Oval");
    ASSERT_GE(venue, 0);
    uint32_t a = Drive(venue, 10000, nullptr, nullptr);
    uint32_t b = Drive(venue, 10000, nullptr, nullptr);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
}

}  // namespace
