// An AI car laps a generated venue on its generated racing line: it leaves after its start
// delay, completes laps, keeps to the road and comes close to the lap time its speed plan
// promises.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/venuefolder.h"
#include "core/cartable.h"
#include "core/messages.h"
#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/carmass.h"
#include "physics/carplace.h"
#include "physics/carread.h"
#include "physics/condition.h"
#include "physics/engine.h"
#include "physics/gearshift.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "race/aidriver.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/democar.h"
#include "zyndata/racingline_file.h"

namespace {

class AiLap : public VenueFolderTest {};

struct LapResult {
    int laps = 0;
    int bestSteps = -1;
    float worstOutside = 0.0f;  // m beyond a road limit at the worst step
    int mode = 0;
    float plannedLap = 0.0f;  // s, the line's own estimate
    int worstStep = -1;
};

// The harness's demo car at the first start position of the venue's first configuration,
// with its racing line made and written where the driver looks for it.
LapResult DriveLaps(const char* venueName, int steps)
{
    LapResult out;
    const int venue = TrackIndex(venueName);
    EXPECT_GE(venue, 0);
    if (venue < 0)
        return out;
    BuildResponseCurves();
    static World world;
    WorldInit(world);
    EXPECT_TRUE(WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0));
    static Car car;
    EXPECT_TRUE(BuildDemoCarAtStart(car));
    if (!world.SelectedPath)
        return out;
    {
        AiLineHeader header;
        std::string error;
        EXPECT_TRUE(WriteWorldLine(world, car, &header, &error)) << error;
        out.plannedLap = header.LapTime;
    }
    car.AutoClutch = 1;
    car.ShiftCut = car.ShiftBlip = 1;
    car.StopCheckCount = 100;
    Car* const carp = &car;
    PhysList list;
    StartDemoRun(car, list);
    car.AutoGears = 0;
    AiDriver* ai = CreateAiDriver(carp, 4);
    AiDriverReset(*ai, 2);
    const Path& path = *world.SelectedPath;
    int last = -1, lapStart = -1;
    for (int step = 0; step < steps; ++step) {
        AiDriverUpdate(*ai, AI_STEP, false);
        GearButtons(carp);
        PhysWorldStep(list, 1);
        const int node = FollowerNode(ai->Follower);
        if (node >= 0) {
            const PathNode& n = path.Nodes[node];
            const float lat = FollowerLateral(ai->Follower, node, carp->Pos);
            const float outside = lat < n.Left ? n.Left - lat : lat > n.Right ? lat - n.Right : 0;
            if (outside > out.worstOutside) {
                out.worstOutside = outside;
                out.worstStep = step;
            }
            if (last >= 0 && node != last && node == path.FinishNode) {
                if (lapStart >= 0) {
                    ++out.laps;
                    const int lap = step - lapStart;
                    if (out.bestSteps < 0 || lap < out.bestSteps)
                        out.bestSteps = lap;
                }
                lapStart = step;
            }
        }
        last = node;
        if (ai->Mode == AI_MODE_STOPPED)
            break;
    }
    out.mode = ai->Mode;
    DestroyAiDriver(ai);
    PhysListClearCurrent();
    WorldFree(world);
    ClearMessages();
    return out;
}

TEST_F(AiLap, TheDemoCarLapsTheClubCircuitOnItsLine)
{
    // The harness's cautious path driver takes about 145 s a lap here.
    const LapResult r = DriveLaps("Kestle Park", 30000);
    std::printf("Kestle Park, demo car: %d laps, best %.2f s (planned %.2f s), worst %.2f m "
                "outside at step %d, mode %d\n",
                r.laps, r.bestSteps * 0.01, double(r.plannedLap), double(r.worstOutside),
                r.worstStep, r.mode);
    EXPECT_GE(r.laps, 2);
    EXPECT_EQ(r.mode, AI_MODE_RACE);
    EXPECT_LT(r.worstOutside, 0.5f);
    // Within 15 % of the lap time its own speed plan promises.
    EXPECT_GT(r.bestSteps, 0);
    EXPECT_LT(r.bestSteps * 0.01f, r.plannedLap * 1.15f);
}

}  // namespace
