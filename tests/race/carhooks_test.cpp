// The car race hooks: finding a car's player slot in the race record, and the stopped/moving
// hysteresis with its settling calls and the times it records.
#include "race/carhooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/car.h"
#include "physics/carstep.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "track/layout.h"
#include "track/world.h"

namespace {

// Hand-set cars, race records and worlds are fed to the race hooks, whose return values, stored
// fields and packets are then checked. The hooks reach the race and the track through the globals
// CurrentRace and TrackWorld, so the fixtures point these at their own objects before a test and
// clear them after it. Start penalties come out of CarStopCheck when a car moves off, split and
// lap times out of CarLapCross when it crosses the lines in order. Times are differences of the
// car's StepCount, and packets land in a static list in place of the queue.
class FindPlayer : public ::testing::Test {
protected:
    void SetUp() override { CurrentRace = race.get(); }
    void TearDown() override { CurrentRace = nullptr; }
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car a, b;
};

TEST_F(FindPlayer, FindsTheFirstSlotInUseThatHoldsTheCar)
{
    race->PlayerCount = 3;
    race->Slots[0].Car = &b;
    race->Slots[1].Car = &a;
    // The car sits in slots 1 and 2 at once, so the lookup must return the lower index and not the
    // last match.
    race->Slots[2].Car = &a;
    EXPECT_EQ(CarFindPlayer(&a), &race->Slots[1]);
    EXPECT_EQ(CarFindPlayer(&b), &race->Slots[0]);
    EXPECT_EQ(CarFindPlayer(nullptr), nullptr);
}

TEST_F(FindPlayer, LooksOnlyAtSlotsInUse)
{
    race->PlayerCount = 2;
    // With a count of 2 only slots 0 and 1 are in use; the car in slot 2 is there but must not be
    // found.
    race->Slots[2].Car = &a;
    EXPECT_EQ(CarFindPlayer(&a), nullptr);

    // A count beyond the table stops at its end.
    race->PlayerCount = MAX_PLAYERS + 10;
    race->Slots[MAX_PLAYERS - 1].Car = &b;
    EXPECT_EQ(CarFindPlayer(&b), &race->Slots[MAX_PLAYERS - 1]);
    // A car in no slot forces a full scan, so with the count still 10 too high the loop has to end
    // at MAX_PLAYERS.
    Car absent;
    EXPECT_EQ(CarFindPlayer(&absent), nullptr);
}

TEST_F(FindPlayer, NoRaceRecordFindsNothing)
{
    race->PlayerCount = 1;
    race->Slots[0].Car = &a;
    CurrentRace = nullptr;
    EXPECT_EQ(CarFindPlayer(&a), nullptr);
}

// A car past its settling calls, moving or at rest.
void Settle(Car& car, bool stopped)
{
    // CarStopCheck judges the speed only once this count has reached 100; below that it returns 0
    // whatever the speed.
    car.StopCheckCount = 100;
    car.Stopped = stopped ? 1 : 0;
}

TEST(StopCheck, FirstHundredCallsOnlyCount)
{
    Car car;
    car.Speed = 0.0f;
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(CarStopCheck(&car), 0) << i;
        ASSERT_EQ(car.Stopped, 0) << i;
    }
    EXPECT_EQ(car.StopCheckCount, 100);
    // Call 101 is the first to judge the speed. The count then stays at 100 and does not run on.
    EXPECT_EQ(CarStopCheck(&car), 1);
    EXPECT_EQ(car.Stopped, 1);
    EXPECT_EQ(car.StopCheckCount, 100);
}

TEST(StopCheck, HysteresisBetweenRestAndMoving)
{
    // A moving car comes to rest strictly below 0.6 m/s and a resting one moves off at 1.0 m/s or
    // more. Between the two the state is kept: 0.61 leaves a moving car moving, 0.99 leaves a
    // stopped one stopped, so a speed hovering there cannot toggle it.
    struct Case {
        bool stopped;
        float speed;  // m/s
        int changed;
        int stoppedAfter;
    } cases[] = {
        {false, 0.61f, 0, 0}, {false, 0.6f, 0, 0}, {false, 0.59f, 1, 1}, {false, 0.0f, 1, 1},
        {true, 0.0f, 0, 1},   {true, 0.99f, 0, 1}, {true, 1.0f, 1, 0},   {true, 5.0f, 1, 0},
    };
    for (const Case& c : cases) {
        Car car;
        Settle(car, c.stopped);
        car.Speed = c.speed;
        EXPECT_EQ(CarStopCheck(&car), c.changed) << c.stopped << " at " << c.speed;
        EXPECT_EQ(car.Stopped, c.stoppedAfter) << c.stopped << " at " << c.speed;
    }
}

TEST(StopCheck, ComingToRestRecordsTheStepUnlessHeldInThePits)
{
    Car car;
    Settle(car, false);
    car.StepCount = 1234;
    // The old values 7, 8 and 50 differ from the step 1234 and from 0, so every field that is
    // written shows.
    car.StopStep = 7;
    car.LastInputStep = 8;
    car.RestCount = 50;
    car.Speed = 0.1f;
    ASSERT_EQ(CarStopCheck(&car), 1);
    EXPECT_EQ(car.LastInputStep, 1234);
    EXPECT_EQ(car.StopStep, 1234);
    EXPECT_EQ(car.RestCount, 0);

    Car held;
    Settle(held, false);
    // PitHold keeps StopStep at its old 7, while LastInputStep still takes the current step.
    held.PitHold = 1;
    held.StepCount = 1234;
    held.StopStep = 7;
    held.Speed = 0.1f;
    ASSERT_EQ(CarStopCheck(&held), 1);
    EXPECT_EQ(held.LastInputStep, 1234);
    EXPECT_EQ(held.StopStep, 7);

    // Moving off leaves the recorded steps alone.
    held.StepCount = 2000;
    held.Speed = 2.0f;
    ASSERT_EQ(CarStopCheck(&held), 1);
    EXPECT_EQ(held.LastInputStep, 1234);
    EXPECT_EQ(held.StopStep, 7);
}

// The race side of the hooks: a race record with one local player, a world with its start
// lights, pit zones and timing lines, and the packets the hooks queue captured.
class RaceHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        // The whole table is saved before any entry is replaced; saved later, TearDown would put
        // the capturing lambda back.
        keep = RacePackets;
        RacePackets.Queue = [](const uint8_t* bytes, int length) {
            // The bytes are copied into a vector of their own, so a packet can be compared after
            // the sender's buffer is gone.
            captured().emplace_back(bytes, bytes + length);
        };
        RacePackets.SendBundle = nullptr;
        // Initialised first, so that nothing it writes can undo the fields set below.
        RaceRecordInit(*race, 0);
        race->LapsCode = 10;
        race->StartDelay = 4;
        race->PlayerCount = 1;
        race->Slots[0].Join.PlayerId = 7;
        race->Slots[0].Car = &car;
        CurrentRace = race.get();
        world->StartLightState = 4;
        world->PitZoneCount = 2;
        world->CheckpointCount = 3;
        TrackWorld = world.get();
        SessionKind = SESSION_RACE;
        AutocrossActive = 0;
        SessionFalseStart = 0;
    }
    void TearDown() override
    {
        // The car is the last member and is destroyed first; clearing the slot here keeps the
        // record from outliving a car it still points to.
        race->Slots[0].Car = nullptr;
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        SessionKind = SESSION_NONE;
        AutocrossActive = 0;
        SessionFalseStart = 0;
        RacePackets = keep;
    }
    static std::vector<std::vector<uint8_t>>& captured()
    {
        static std::vector<std::vector<uint8_t>> packets;
        return packets;
    }
    void MoveOff()
    {
        // Starting from rest at 2 m/s, above the 1.0 m/s limit, makes the check report a change,
        // and it is this change that the start penalties hang on.
        Settle(car, true);
        car.Speed = 2.0f;
        ASSERT_EQ(CarStopCheck(&car), 1);
    }
    // Crosses a line at a step of the car's clock.
    int Cross(int line, int32_t step)
    {
        car.StepCount = step;
        return CarLapCross(&car, line);
    }

    RacePacketHooks keep;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::unique_ptr<World> world = std::make_unique<World>();
    Car car;
};

TEST_F(RaceHooks, StartPenaltiesByRaceLengthPitLaneAndLights)
{
    // With 10 laps and pit zones the penalty is served in the pits: stop-go at lights 0,
    // drive-through at lights 1 or 3. With 3 laps or no pit zones it is added time, 45 s at lights
    // 0 and 30 s at the later states before green.
    struct Case {
        int laps, pitZones, lights;
        uint8_t code;
    } cases[] = {
        {10, 2, 0, PENALTY_STOP_GO},       {10, 2, 1, PENALTY_DRIVE_THROUGH},
        {10, 2, 3, PENALTY_DRIVE_THROUGH}, {3, 2, 0, PENALTY_45_S},
        {3, 2, 2, PENALTY_30_S},           {10, 0, 0, PENALTY_45_S},
        {10, 0, 1, PENALTY_30_S},
    };
    for (const Case& c : cases) {
        captured().clear();
        // All cases share one car, and a start once reported is not reported again, so the mark is
        // cleared for each case.
        RaceOf(car).StartReported = 0;
        race->LapsCode = uint8_t(c.laps);
        world->PitZoneCount = c.pitZones;
        world->StartLightState = c.lights;
        MoveOff();
        ASSERT_EQ(captured().size(), 1u) << c.laps << " " << c.pitZones << " " << c.lights;
        EXPECT_EQ(captured()[0], (std::vector<uint8_t>{66, 7, c.code, 3}));
        EXPECT_EQ(RaceOf(car).StartPenaltyKind, c.code);
        EXPECT_EQ(SessionFalseStart, 1);
        // Only the first departure counts.
        MoveOff();
        EXPECT_EQ(captured().size(), 1u);
    }
    // Green lights, a remote car, no laps (practice): no penalty.
    captured().clear();
    // Left set, the mark alone would keep packets away and the three silent cases below would
    // prove nothing.
    RaceOf(car).StartReported = 0;
    world->StartLightState = 4;
    MoveOff();
    world->StartLightState = 0;
    car.IsRemote = 1;
    MoveOff();
    car.IsRemote = 0;
    race->LapsCode = 0;
    MoveOff();
    EXPECT_TRUE(captured().empty());
}

TEST_F(RaceHooks, AutocrossEarlyStartSendsThirtySecondsOnce)
{
    AutocrossActive = 1;
    RaceOf(car).RaceStartStep = 500;
    car.StepCount = 499;  // green lights, but before the car's own start
    MoveOff();
    MoveOff();
    ASSERT_EQ(captured().size(), 1u);
    EXPECT_EQ(captured()[0], (std::vector<uint8_t>{50, 7, 30, 3}));
    captured().clear();
    RaceOf(car).StartReported = 0;
    // A departure on step 500 itself is on time; only a step below RaceStartStep is early.
    car.StepCount = 500;
    MoveOff();
    EXPECT_TRUE(captured().empty());
}

TEST_F(RaceHooks, SplitsAndLapsGoOutAsPacketsOnce)
{
    CarRaceInit(&car);
    EXPECT_EQ(RaceOf(car).NextLine, 2);
    EXPECT_EQ(RaceOf(car).RaceStartStep, 400);
    EXPECT_EQ(Cross(3, 1000), 0) << "line 3 before line 2";
    EXPECT_EQ(Cross(2, 1200), 1);
    EXPECT_EQ(Cross(2, 1250), 0) << "a split crossed twice counts once";
    EXPECT_EQ(Cross(3, 2000), 1);
    EXPECT_EQ(Cross(1, 2900), 1);
    ASSERT_EQ(captured().size(), 3u);
    // The third byte is the line number plus one, and the time follows low byte first: 0x20, 0x03
    // is 0x0320, or 800.
    EXPECT_EQ(captured()[0], (std::vector<uint8_t>{38, 7, 3, 0, 0x20, 0x03, 0, 0}));  // 800
    EXPECT_EQ(captured()[1], (std::vector<uint8_t>{38, 7, 4, 0, 0x40, 0x06, 0, 0}));  // 1600
    // On the first lap the lap time and the total are the same, 2900 - 400 = 2500, so the value
    // appears twice.
    EXPECT_EQ(captured()[2],
              (std::vector<uint8_t>{39, 7, 1, 0, 0xc4, 0x09, 0, 0, 0xc4, 0x09, 0, 0}));  // 2500
    EXPECT_EQ(RaceOf(car).LapsDone, 1);
    EXPECT_EQ(RaceOf(car).TotalTime, 2500);
    EXPECT_EQ(RaceOf(car).SplitTimes[0], 800);
    EXPECT_EQ(RaceOf(car).SplitTimes[1], 1600);
    EXPECT_EQ(RaceOf(car).SplitTimes[2], 2500);
    EXPECT_EQ(CarArmTimer(&car), 2500);
    EXPECT_EQ(car.StatusTimer, 6000);
}

TEST_F(RaceHooks, OutLapIsNoTimeOutsideRacesAndTimingStartsAtTheLine)
{
    race->LapsCode = 0;  // practice, no hot-lap checking
    RaceOf(car).NextLine = 1;
    EXPECT_EQ(Cross(1, 300), 0);
    EXPECT_TRUE(captured().empty()) << "the start of timing sends nothing";
    EXPECT_EQ(RaceOf(car).NextLine, 2);
    EXPECT_EQ(RaceOf(car).LapStartStep, 300);
    Cross(2, 500);
    Cross(3, 700);
    Cross(1, 900);
    ASSERT_EQ(captured().size(), 3u);
    EXPECT_EQ(RaceOf(car).LastTime, NO_TIME) << "the out-lap";
    EXPECT_EQ(RaceOf(car).LapsDone, 1);
    EXPECT_EQ(captured()[2][0], 39);
    car.StatusTimer = 0;
    CarArmTimer(&car);
    EXPECT_EQ(car.StatusTimer, 0) << "no time, no display";
    Cross(2, 1000);
    Cross(3, 1100);
    Cross(1, 1234);
    // The second lap is timed from the line crossing that ended the out-lap: 1234 - 900 = 334.
    EXPECT_EQ(RaceOf(car).LastTime, 334);
}

TEST_F(RaceHooks, SixTimingLinesKeepTheLastIndexForTheLapAndLineFive)
{
    world->CheckpointCount = 6;
    CarRaceInit(&car);
    for (int line = 2; line <= 5; ++line)
        ASSERT_EQ(Cross(line, 400 + line * 100), 1) << line;
    EXPECT_EQ(RaceOf(car).SplitTimes[2], 400);
    EXPECT_EQ(RaceOf(car).SplitTimes[3], 500) << "line 5 at index 3";
    ASSERT_EQ(Cross(6, 1000), 1);
    EXPECT_EQ(RaceOf(car).SplitTimes[3], 600) << "line 6 at index 3";
    ASSERT_EQ(Cross(1, 1100), 1);
    EXPECT_EQ(RaceOf(car).SplitTimes[3], 700) << "the lap at index 3";
}

TEST_F(RaceHooks, OnceTheLeaderHasAResultEveryoneFinishesAtTheNextLine)
{
    CarRaceInit(&car);
    Cross(2, 500);
    Cross(3, 600);
    Cross(1, 700);
    EXPECT_EQ(RaceOf(car).Finished, 0);
    race->ResultCount = 1;
    Cross(2, 800);
    Cross(3, 900);
    Cross(1, 1000);
    EXPECT_EQ(RaceOf(car).Finished, 1);
    EXPECT_STREQ(RaceOf(car).StatusText, "FINISHED");
    // A finished car in a race with laps is still timed; outside one it is not.
    captured().clear();
    race->LapsCode = 0;
    EXPECT_EQ(Cross(2, 1100), 0);
    EXPECT_TRUE(captured().empty());
}

TEST_F(RaceHooks, AnEqualHotLapDoesNotReplaceTheBest)
{
    race->LapsCode = 0;
    race->HotLapMode = 1;
    race->HlvcMode = 1;
    race->HlvcNextLap = HLVC_VALID;
    RaceOf(car).NextLine = 1;
    Cross(1, 100);
    EXPECT_EQ(race->HlvcThisLap, HLVC_VALID);
    // Split 3 is the last before the line: the next lap starts valid on the road.
    Cross(2, 200);
    Cross(3, 300);
    Cross(1, 1100);
    EXPECT_EQ(race->BestLap.Timings, 3);
    EXPECT_EQ(race->BestLap.Lap, 1);
    EXPECT_EQ(race->BestLap.Times[2], 1000u);
    EXPECT_EQ(race->BestLap.Times[0], 100u);
    // This lap runs from 1100 to 2100, again 1000 steps, with its first split at 50. A tie keeps
    // lap 1 whole, splits included; the third lap, 3099 - 2100 = 999, replaces it.
    Cross(2, 1150);  // faster to the split, equal over the lap
    Cross(3, 1300);
    Cross(1, 2100);
    EXPECT_EQ(race->BestLap.Lap, 1);
    EXPECT_EQ(race->BestLap.Times[0], 100u);
    Cross(2, 2200);
    Cross(3, 2300);
    Cross(1, 3099);
    EXPECT_EQ(race->BestLap.Lap, 3);
    EXPECT_EQ(race->BestLap.Times[2], 999u);
}

TEST(HotLapValidity, WrongWaySpoilsThisLapOnlyAWallThisAndTheNext)
{
    struct Case {
        int reason;
        int thisLap, nextLap;
    } cases[] = {
        {HLVC_WRONG_WAY, HLVC_INVALID, HLVC_VALID},
        {HLVC_WALL, HLVC_INVALID, HLVC_INVALID},
        {HLVC_GROUND, HLVC_INVALID, HLVC_INVALID},
        {HLVC_SPEEDING, HLVC_INVALID, HLVC_INVALID},
        {9, HLVC_VALID, HLVC_VALID},
    };
    for (const Case& c : cases) {
        // The checks in this loop are all EXPECT, because a failing ASSERT would return before the
        // delete.
        RaceRecord* race = new RaceRecord;
        race->HlvcThisLap = HLVC_VALID;
        race->HlvcNextLap = HLVC_VALID;
        InvalidateHotLap(race, c.reason);
        EXPECT_EQ(race->HlvcThisLap, c.thisLap) << c.reason;
        EXPECT_EQ(race->HlvcNextLap, c.nextLap) << c.reason;
        // A lap not checked stays so.
        race->HlvcThisLap = HLVC_NOT_CHECKED;
        InvalidateHotLap(race, c.reason);
        EXPECT_EQ(race->HlvcThisLap, HLVC_NOT_CHECKED);
        // The next lap's state becomes this lap's, and the next lap goes back to not checked until
        // something sets it.
        StartNextLapHlvc(*race);
        EXPECT_EQ(race->HlvcThisLap, c.nextLap);
        EXPECT_EQ(race->HlvcNextLap, HLVC_NOT_CHECKED);
        delete race;
    }
    // A null record must be accepted; the test passes by not crashing.
    InvalidateHotLap(nullptr, HLVC_WALL);
}
}  // namespace
