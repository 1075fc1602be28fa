// The rule harness: the demo car driven round a written venue by the path driver, with the
// race record and the packet queue in place, so that the race rules run as the car step calls
// them. The packets the rules queue are captured with the step that queued them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "common/venuefolder.h"
#include "core/byteorder.h"
#include "core/tracktable.h"
#include "physics/car.h"
#include "physics/physworld.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/democar.h"
#include "zyndata/pathdriver.h"
#include "zyndata/venue_files.h"

namespace {

struct Sent {
    int step;
    std::vector<uint8_t> bytes;
};
std::vector<Sent> sent;
int currentStep = 0;

class RuleHarness : public VenueFolderTest {
protected:
    void SetUp() override
    {
        VenueFolderTest::SetUp();
        sent.clear();
        keep = RacePackets;
        RacePackets.Queue = [](const uint8_t* bytes, int length) {
            sent.push_back({currentStep, std::vector<uint8_t>(bytes, bytes + length)});
        };
        RacePackets.SendBundle = nullptr;
    }
    void TearDown() override { RacePackets = keep; }

    RacePacketHooks keep;
};

// A venue with the demo car on start position 0 as player 1 of a race of two laps.
struct RaceRun {
    World world;
    Car car;
    PhysList list;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    bool ok = false;
    int highestGear = 0;

    RaceRun(const char* venueName)
    {
        const int venue = TrackIndex(venueName);
        WorldInit(world);
        if (venue < 0 ||
            !WorldLoadAll(world, TrackTable[venue].name, TrackTable[venue].code, 0, 0, 1, 0, 0))
            return;
        if (!BuildDemoCarAtStart(car))
            return;
        car.AutoGears = 8;
        car.AutoClutch = 1;
        car.Follower = NewPathFollower();
        FollowerReset(car.Follower);
        FollowerFind(car.Follower, car.Pos, 1);
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
        PhysListPush(list, &car);
        RaceRecordInit(*race, 0);
        race->LapsCode = 2;
        race->StartDelay = 0;
        race->PlayerCount = 1;
        race->Slots[0].Join.PlayerId = 1;
        race->Slots[0].Car = &car;
        CurrentRace = race.get();
        SessionKind = SESSION_RACE;
        world.StartLightState = 4;
        CarRaceInit(&car);
        ok = true;
    }
    ~RaceRun()
    {
        race->Slots[0].Car = nullptr;
        CurrentRace = nullptr;
        SessionKind = SESSION_NONE;
        DeletePathFollower(car.Follower);
        car.Follower = nullptr;
        PhysListClearCurrent();
        WorldFree(world);
    }

    // The driver's hand on the shift-up button: tapped while the car stands in neutral; the
    // car's automatic gearbox does the rest.
    void LeaveNeutral(int step)
    {
        car.CarInputs[CAR_INPUT_SHIFT_UP] = car.Gear == GEAR_NEUTRAL && (step & 1) ? 1 : 0;
    }

    // Drives the path; the steps at which the path driver saw each timing line.
    std::vector<int> Drive(int steps)
    {
        std::vector<int> crossings;
        PathDriver driver;
        if (!PathDriverStart(driver, car))
            return crossings;
        for (currentStep = 0; currentStep < steps; ++currentStep) {
            PathDriverStep(driver, car);
            LeaveNeutral(currentStep);
            PhysWorldStep(list, 1);
            highestGear = car.Gear > highestGear ? car.Gear : highestGear;
            if (driver.Crossed)
                crossings.push_back(currentStep);
        }
        return crossings;
    }
};

TEST_F(RuleHarness, SplitAndLapPacketsAtTheLinesWithTheCarsTimes)
{
    RaceRun run("Kestle Park");
    ASSERT_TRUE(run.ok);
    const std::vector<int> lines = run.Drive(32000);
    ASSERT_GE(lines.size(), 9u);
    std::vector<Sent> timing;
    for (const Sent& s : sent)
        if (s.bytes[0] == PKT_SPLIT || s.bytes[0] == PKT_LAP)
            timing.push_back(s);
    ASSERT_GE(timing.size(), 8u);
    // The start stands behind the line: its first crossing starts nothing; then three splits
    // and the lap, twice.
    const uint8_t types[8] = {38, 38, 38, 39, 38, 38, 38, 39};
    int lapStart = 0;
    for (int i = 0; i < 8; ++i) {
        const Sent& s = timing[size_t(i)];
        ASSERT_EQ(s.bytes[0], types[i]) << i;
        EXPECT_EQ(s.bytes[1], 1);
        // The rules' crossing and the driver's are the same line within a step.
        EXPECT_NEAR(s.step, lines[size_t(i + 1)], 1) << i;
        const uint32_t time = GetLe32(s.bytes.data() + 4);
        // The car's clock counts the steps before the one that crosses.
        EXPECT_EQ(int(time), s.step - lapStart) << i;
        if (types[i] == 38) {
            EXPECT_EQ(s.bytes[2], 3 + i % 4) << i;
        } else {
            EXPECT_EQ(GetLe16(s.bytes.data() + 2), uint32_t(i / 4 + 1));
            EXPECT_EQ(GetLe32(s.bytes.data() + 8), uint32_t(s.step)) << "race time";
            lapStart = s.step;
        }
    }
    EXPECT_GE(run.highestGear, 4) << "the car's own automatic gearbox shifts up";
    EXPECT_EQ(RaceOf(run.car).LapsDone, 2);
    EXPECT_EQ(RaceOf(run.car).Finished, 1) << "two laps of two";
    EXPECT_STREQ(RaceOf(run.car).StatusText, "FINISHED");
}

TEST_F(RuleHarness, TwoRunsGiveTheSameRaceChecksumEvery256Steps)
{
    std::vector<uint32_t> sums[2];
    for (int r = 0; r < 2; ++r) {
        RaceRun run("Brayford Oval");
        ASSERT_TRUE(run.ok);
        PathDriver driver;
        ASSERT_TRUE(PathDriverStart(driver, run.car));
        for (int step = 0; step < 3000; ++step) {
            PathDriverStep(driver, run.car);
            run.LeaveNeutral(step);
            PhysWorldStep(run.list, 1);
            ++run.race->StepCount;
            if ((run.race->StepCount & 255) == 0)
                sums[r].push_back(RaceChecksum(*run.race));
        }
    }
    ASSERT_EQ(sums[0].size(), 11u);
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_NE(sums[0][0], sums[0][1]) << "the car moves";
}

}  // namespace

namespace {

// A car shown outside the race (garage, previews) makes up at most 100 ms a call: after a
// minute away it runs 10 steps, then one a frame; nothing while the window is inactive.
TEST(CatchUp, AfterAMinuteAwayAtMostTenSteps)
{
    Car car;
    ASSERT_TRUE(BuildDemoCar(car));
    const int32_t start = car.StepCount;
    CarCatchUp(&car, 60000, true);
    EXPECT_EQ(car.StepCount, start);
    CarCatchUp(&car, 60000, false);
    EXPECT_EQ(car.StepCount, start + 10);
    CarCatchUp(&car, 10, false);
    EXPECT_EQ(car.StepCount, start + 11);
    CarCatchUp(&car, 5, false);
    CarCatchUp(&car, 5, false);
    EXPECT_EQ(car.StepCount, start + 12);
}

}  // namespace
