/*
 * Turns a venue name into a loaded world, puts the demo car at its start and runs a fixed-step
 * loop in which the path driver steers and the physics follows. The name is looked up first, then
 * the data folder entered, the world loaded, the car built and the driver started, each stage
 * relying on the one before. Failures up to building the car return 1; each return after WorldInit
 * frees the world first.
 */
#include "venuedrive.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/physworld.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "track/path.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/data_folder.h"
#include "zyndata/democar.h"
#include "zyndata/pathdriver.h"

namespace {

// The path set-up measures node distances from the finish line: the finish node's distance
// is the whole lap.
float LapLength(const Path& p)
{
    // A finish node outside the node array gives a lap length of 0 instead of an out-of-range
    // read.
    if (p.FinishNode < 0 || p.FinishNode >= p.NodeCount)
        return 0.0f;
    return p.Nodes[p.FinishNode].Distance;
}

}  // namespace

int DriveVenue(const char* name, int config, int reversed, int seconds)
{
    int venue = TrackIndex(name);
    if (venue < 0) {
        std::fprintf(stderr, "cardrive: no venue named \"%s\"; the venues are:", name);
        for (int i = 0; i < TRACK_VENUE_COUNT; ++i)
            std::fprintf(stderr, "%s \"%s\"", i ? "," : "", TrackTable[i].name);
        std::fprintf(stderr, "\n");
        return 1;
    }
    if (!EnterDataFolder()) {
        std::fprintf(stderr, "cardrive: no data folder (data/wld) here or beside the program\n");
        return 1;
    }
    static World world;
    WorldInit(world);
    auto begin = std::chrono::steady_clock::now();
    int loaded = WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, config,
                              reversed, 0);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!loaded) {
        std::fprintf(stderr, "cardrive: %s did not load\n", TrackTable[venue].name);
        WorldFree(world);
        return 1;
    }
    // The route may be null: the line below then prints a lap of 0 m and 0 nodes.
    const Path* route = world.SelectedPath;
    std::printf("%s (%s) configuration %d of %d%s \"%s\": lap %.0f m, %d nodes, checkpoints %d, "
                "start positions %d, car slots %d, pit zones %d, loaded in %.0f ms\n",
                TrackTable[venue].name, TrackTable[venue].code, world.Config, world.ConfigCount,
                world.Reversed ? " reversed" : "", ConfigDisplayName(world),
                route ? LapLength(*route) : 0.0f, route ? route->NodeCount : 0,
                world.CheckpointCount, StartPositionCount(), world.SlotCount, world.PitZoneCount,
                ms);

    static Car car;
    if (!BuildDemoCarAtStart(car)) {
        std::fprintf(stderr, "cardrive: could not build the demo car\n");
        WorldFree(world);
        return 1;
    }
    static PhysList list;
    StartDemoRun(car, list);
    DemoGearbox box;
    PathDriver driver;
    // The brake is held fully on for these 100 steps of 0.01 s, before the driver looks for the
    // path; they are not counted in the times printed later.
    for (int step = 0; step < 100; ++step) {  // settle for a second
        DemoSetInputs(car, 0.0f, 1.0f, 0.0f);
        PhysWorldStep(list, 1);
    }
    // Not fatal: the loop still runs for its full time and the exit code stays 0.
    if (!PathDriverStart(driver, car))
        std::printf("the car is not on the path: it stays where it is\n");
    std::printf("   t    km/h  gear  node      x m      y m\n");
    int lapStart = -1;
    // The bound is inclusive, so 60 seconds take 6001 steps and print rows 0 to 60.
    for (int step = 0; step <= seconds * 100; ++step) {
        PathDriverStep(driver, car);
        DemoGearboxStep(car, box);
        PhysWorldStep(list, 1);
        // A crossing of 4 is the finish line; other non-zero values are split numbers. With finish
        // crossings at steps 1200 and 10250, the first prints 12.00 s and the second a lap of
        // 90.50 s.
        if (driver.Crossed == 4) {
            if (lapStart >= 0)
                std::printf("lap %d in %.2f s\n", driver.Laps - 1, (step - lapStart) * 0.01f);
            else
                std::printf("finish line at %.2f s\n", step * 0.01f);
            lapStart = step;
        } else if (driver.Crossed) {
            std::printf("split %d at %.2f s\n", driver.Crossed, step * 0.01f);
        }
        // Positions are 16.16 fixed point: 163840 prints as 2.5 m.
        if (step % 100 == 0)
            std::printf("%4d  %6.1f  %4d  %4d  %7.1f  %7.1f\n", step / 100, car.Speed * 3.6f,
                        car.Gear - 1, driver.Node, car.Pos.x / 65536.0, car.Pos.y / 65536.0);
    }
    // Needed only once StartDemoRun has run, so the earlier returns leave it out.
    PhysListClearCurrent();
    WorldFree(world);
    return 0;
}
