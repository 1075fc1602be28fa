// The timing packets through the stream handler: lap packets finish cars into the result
// table (penalties as time or disqualification, the first finisher finishing the cars behind
// it), qualifying keeps each player's better lap, and splits keep a remote car's timing line.
#include "net/racepackets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/byteorder.h"
#include "core/messages.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "net/statepacket.h"
#include "net/synccheck.h"
#include "physics/car.h"
#include "physics/condition.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/results.h"
#include "race/session.h"
#include "track/worldscope.h"

namespace {

class TimingPackets : public ::testing::Test {
protected:
    void SetUp() override
    {
        MpModeOn = 0;
        ResetMpSession(1, 0);
        RaceRecordInit(*race, 0);
        race->LapsCode = 2;
        race->StartDelay = 4;
        race->StepCount = 400;
        const char* names[] = {"Ann", "Bob", "Cid"};
        for (int i = 0; i < 3; ++i) {
            PlayerJoin j;
            std::strcpy(j.Name, names[i]);
            j.PlayerId = uint8_t(i + 1);
            j.GridIndex = uint8_t(i);
            std::strcpy(j.HelmetName, "DEFAULT");
            PlayerSlot* s = AddPlayerSlot(*race, j);
            std::strcpy(s->Look.CarName, "BRENTA GTI");
            s->Car = &cars[i];
        }
        CurrentRace = race.get();
        SessionKind = SESSION_RACE;
    }
    void TearDown() override
    {
        for (PlayerSlot& s : race->Slots)
            s.Car = nullptr;
        CurrentRace = nullptr;
        SessionKind = SESSION_NONE;
    }
    StatePacketResult Lap(int id, int laps, uint32_t lap, uint32_t total, int conn = 0)
    {
        uint8_t p[12] = {PKT_LAP, uint8_t(id)};
        PutLe16(p + 2, uint32_t(laps));
        PutLe32(p + 4, lap);
        PutLe32(p + 8, total);
        return HandleStatePacket(conn, p, 12);
    }
    int EntryOf(int id) const
    {
        for (int i = 0; i < race->ResultCount; ++i)
            if (race->Results[i].PlayerId == id)
                return i;
        return -1;
    }

    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car cars[3];
};

TEST_F(TimingPackets, ThirtySecondsPlaceACarBehindTheNextAndAnUnservedDriveThroughGoesLast)
{
    RaceOf(cars[0]).PenaltyState = 5;  // thirty seconds
    RaceOf(cars[1]).PenaltyState = 2;  // a drive-through due and not served
    ASSERT_EQ(Lap(1, 1, 3000, 3000), STATE_DONE);
    ASSERT_EQ(Lap(2, 1, 3050, 3050), STATE_DONE);
    ASSERT_EQ(Lap(3, 1, 3100, 3100), STATE_DONE);
    EXPECT_EQ(race->ResultCount, 0) << "one lap of two";
    Lap(1, 2, 3000, 6000);
    Lap(2, 2, 2000, 5050);
    Lap(3, 2, 3000, 6100);
    ASSERT_EQ(race->ResultCount, 3);
    EXPECT_EQ(EntryOf(3), 0);
    EXPECT_EQ(EntryOf(1), 1) << "6000 + 30 s is behind 6100";
    EXPECT_EQ(race->Results[1].TotalTime, 9000u);
    EXPECT_EQ(race->Results[1].ResultFlags, RESULT_PLUS_30);
    EXPECT_EQ(race->Results[1].PenaltySeconds, 30);
    EXPECT_EQ(EntryOf(2), 2) << "disqualified: last, though first over the line";
    EXPECT_EQ(race->Results[2].ResultFlags, RESULT_DQ_DRIVE_THROUGH);
    EXPECT_STREQ(RaceOf(cars[1]).StatusText, "DISQUALIFIED");
    EXPECT_EQ(race->Results[0].BestLap, 3000u);
    EXPECT_EQ(race->Results[0].GridPosition, 3);
    EXPECT_STREQ(race->Results[0].NameAndPlate, "Cid");
    EXPECT_EQ(RaceOf(cars[1]).BestLap, 2000);
    // A second lap packet of a car with its result changes nothing.
    Lap(3, 3, 1000, 7100);
    EXPECT_EQ(race->ResultCount, 3);
}

TEST_F(TimingPackets, TheFirstFinisherFinishesTheCarsThatCrossedAfterIt)
{
    // Bob, a lap down, crossed his line after the winner's time before the winner's packet.
    Lap(2, 1, 5950, 5950);
    Lap(3, 1, 3000, 3000);
    Lap(1, 2, 2900, 5900);
    ASSERT_EQ(race->ResultCount, 2);
    EXPECT_EQ(EntryOf(1), 0);
    EXPECT_EQ(EntryOf(2), 1);
    EXPECT_EQ(race->Results[1].LapsDone, 1);
    EXPECT_EQ(RaceOf(cars[1]).Finished, 1);
    EXPECT_EQ(EntryOf(3), -1) << "crossed before the winner: finishes at its next line";
    Lap(3, 2, 3100, 6100);
    EXPECT_EQ(EntryOf(3), 1) << "two laps beat one";
}

TEST_F(TimingPackets, QualifyingKeepsEachPlayersBetterLap)
{
    SessionKind = SESSION_QUALIFY;
    Lap(1, 1, 5000, 5000);
    Lap(2, 1, 4800, 4800);
    Lap(1, 2, 4000, 9000);
    Lap(1, 3, 4500, 13500);
    Lap(2, 2, 360000, 373500);  // no time: not a result
    ASSERT_EQ(race->ResultCount, 2);
    EXPECT_EQ(EntryOf(1), 0);
    EXPECT_EQ(race->Results[0].BestLap, 4000u);
    EXPECT_EQ(race->Results[1].BestLap, 4800u);
    EXPECT_EQ(RaceOf(cars[0]).BestLap, 4000);
}

TEST_F(TimingPackets, NothingBeforeTheStartOrForAnUnknownPlayer)
{
    race->StepCount = 399;
    Lap(1, 2, 3000, 6000);
    EXPECT_EQ(RaceOf(cars[0]).LapsReported, 0);
    race->StepCount = 400;
    EXPECT_EQ(Lap(9, 2, 3000, 6000), STATE_DONE);
    EXPECT_EQ(race->ResultCount, 0);
    uint8_t p[12] = {PKT_LAP, 1};
    EXPECT_EQ(HandleStatePacket(0, p, 11), STATE_BAD_LENGTH);
}

TEST_F(TimingPackets, ASplitAdvancesPenaltiesAndKeepsARemoteCarsLine)
{
    cars[1].IsRemote = 1;
    RaceOf(cars[1]).PenaltyState = 3;
    uint8_t p[8] = {PKT_SPLIT, 2, 4, 0};
    PutLe32(p + 4, 1234);
    ASSERT_EQ(HandleStatePacket(0, p, 8), STATE_DONE);
    EXPECT_EQ(RaceOf(cars[1]).PenaltyState, 4) << "the stop-go is now due";
    EXPECT_EQ(RaceOf(cars[1]).NextLine, 4);
    EXPECT_EQ(RaceOf(cars[1]).LastTime, 1234);
    EXPECT_EQ(cars[1].StatusTimer, 6000);
    // Its next lap line counts a lap on this machine (three lines: line 4 completes the lap).
}

bool Shown(const char* text)
{
    for (int i = 0; i < MessageLineCount(); ++i)
        if (std::strcmp(MessageLineText(i), text) == 0)
            return true;
    return false;
}

// A result that a car still running could change is shown once as provisional; once no car
// can, it is confirmed with its final message, and a car standing still for 8 s behind an
// unconfirmed result is taken out.
TEST_F(TimingPackets, ResultsAreConfirmedOnlyWhenNoRunningCarCanChangeThem)
{
    ClearMessages();
    RaceOf(cars[0]).PenaltyState = 5;
    Lap(2, 1, 3000, 3000);
    Lap(3, 1, 3100, 3100);
    Lap(1, 2, 2900, 5900);
    ASSERT_EQ(race->ResultCount, 1);
    AnnounceResults(*race);
    EXPECT_TRUE(Shown("Ann^8 finished")) << "Bob, a lap down, could still beat 30 s";
    EXPECT_EQ(race->Results[0].ResultFlags, RESULT_PLUS_30 | RESULT_PROVISIONAL);
    EXPECT_EQ(race->ResultsPending, 1);
    const int lines = MessageLineCount();
    AnnounceResults(*race);
    EXPECT_EQ(MessageLineCount(), lines) << "provisional once";

    // Cid stands still for more than 8 s: the host takes him out.
    std::vector<std::vector<uint8_t>> queued;
    static std::vector<std::vector<uint8_t>>* out;
    out = &queued;
    const RacePacketHooks keep = RacePackets;
    RacePackets = {};
    RacePackets.Queue = [](const uint8_t* b, int n) { out->emplace_back(b, b + n); };
    cars[2].Stopped = 1;
    cars[2].StopStep = 100;
    cars[2].StepCount = 900;
    RaceFinishCheck(*race);
    EXPECT_TRUE(queued.empty()) << "8 s exactly is not yet";
    cars[2].StepCount = 901;
    RaceFinishCheck(*race);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], (std::vector<uint8_t>{17, 9, 3, 1}));
    RacePackets = keep;

    Lap(2, 2, 3000, 6000);  // Bob finishes after the winner: 6000 beats 5900 + 30 s
    ASSERT_EQ(race->ResultCount, 2);
    RaceOf(cars[2]).ResultDone = 1;  // Cid is out
    AnnounceResults(*race);
    EXPECT_TRUE(Shown("Bob^8 won the race"));
    EXPECT_TRUE(Shown("Ann^8's final position is 2nd"));
    EXPECT_EQ(race->Results[1].ResultFlags, RESULT_PLUS_30 | RESULT_CONFIRMED);
    EXPECT_EQ(race->ResultsPending, 0);
    EXPECT_STREQ(RaceOf(cars[1]).StatusText, "WINNER");
    EXPECT_STREQ(RaceOf(cars[0]).StatusText, "2nd");
    EXPECT_STREQ(PositionText(23), "23rd");
    EXPECT_STREQ(PositionText(33), "unclassified");
}

// The finish runs as a queued lap packet at one tick; the results are announced when the tick
// execution has run 100 ticks past it, counted in ticks whatever the race's step count says
// (it starts again at a restart, and a replay or a joining guest starts it elsewhere).
TEST_F(TimingPackets, TheWinnerIsAnnouncedOneHundredTicksAfterTheFinish)
{
    struct Case {
        const char* name;
        int32_t steps;   // the race's step count at the finish
        uint32_t ticks;  // the tick the finish runs in
    };
    const Case cases[] = {
        {"the step count far ahead of the ticks", 400000, 0},
        {"the step count far behind the ticks", 400, 90000},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        for (Car& car : cars)
            RaceOf(car) = CarRaceState{};
        NetInstallRaceHooks();
        ClearMessages();
        ExecutedTick = CurrentTick = Bundle.BundleSeq = Conns[0].Store.Count = c.ticks;
        race->StepCount = c.steps;
        AutoKickArmed = 1;
        GridFromResults = 1;

        uint8_t lap[12] = {PKT_LAP, 1};
        PutLe16(lap + 2, 2);
        PutLe32(lap + 4, 2900);
        PutLe32(lap + 8, 5900);
        QueueGamePacket(lap, 12);
        OfflineTick();
        ASSERT_EQ(race->ResultCount, 1) << c.name;
        EXPECT_EQ(AutoKickArmed, 0) << c.name << ": a finisher may drive back to the pits";
        // The finish ran in tick t: results fall due at t + 100, announced in the first tick
        // after it.
        for (int i = 0; i < 99; ++i)
            OfflineTick();
        EXPECT_FALSE(Shown("Ann^8 won the race")) << c.name << ": not before 100 ticks";
        EXPECT_EQ(race->Results[0].ResultFlags, 0) << c.name;
        OfflineTick();
        EXPECT_TRUE(Shown("Ann^8 won the race")) << c.name;
        EXPECT_EQ(race->Results[0].ResultFlags, RESULT_CONFIRMED) << c.name;
        EXPECT_STREQ(RaceOf(cars[0]).StatusText, "WINNER") << c.name;
        EXPECT_EQ(race->ResultsDueTick, 0u) << c.name;
        EXPECT_EQ(GridFromResults, 0) << c.name << ": the next grid is the host's own";
        const int lines = MessageLineCount();
        for (int i = 0; i < 200; ++i)
            OfflineTick();
        EXPECT_EQ(MessageLineCount(), lines) << c.name << ": announced once";
        RacePackets = RacePacketHooks{};
    }
}

}  // namespace

namespace {

// Two laps on a world with timing and the host's required pit stop: Ann's car is driven here.
class RequiredStop : public TimingPackets {
protected:
    WorldScope scope;

    void SetUp() override
    {
        TimingPackets::SetUp();
        scope.world->TimingPath = &scope.path;
        RaceHostFlags = RACE_FLAG_PIT_STOP_REQUIRED;
        MpSetLocalName();
    }
    void TearDown() override
    {
        RaceHostFlags = 0;
        SessionAction = SessionActionCountdown = 0;
        TimingPackets::TearDown();
    }
    void Split(int number)
    {
        uint8_t p[8] = {PKT_SPLIT, 1, uint8_t(number), 0, 0x10, 0x27, 0, 0};
        ASSERT_EQ(HandleStatePacket(0, p, 8), STATE_DONE);
        OfflineTick();  // runs what the handler queued
    }
};

TEST_F(RequiredStop, TheLastLapsFirstSplitWithoutTheStopCostsThirtySecondsOrAStopGo)
{
    struct Case {
        const char* what;
        int penalty, done, laps, split, remote, rule, action;
        int penaltyAfter, reasonAfter;
    } cases[] = {
        {"owed in the last lap", 0, 0, 1, 3, 0, 1, 0, PENALTY_30_SECONDS, PENREASON_STOP_LATE},
        {"with a penalty already", 1, 0, 1, 3, 0, 1, 0, PENALTY_SG_ISSUED, PENREASON_STOP_LATE},
        {"stop made", 0, 1, 1, 3, 0, 1, 0, 0, 0},
        {"not the last lap", 0, 0, 0, 3, 0, 1, 0, 0, 0},
        {"a later split", 0, 0, 1, 4, 0, 1, 0, 0, 0},
        {"a car driven elsewhere", 0, 0, 1, 3, 1, 1, 0, 0, 0},
        {"no required stop", 0, 0, 1, 3, 0, 0, 0, 0, 0},
        {"a restart is imminent", 0, 0, 1, 3, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Car& car = cars[0];
        RaceOf(car).PenaltyState = uint8_t(c.penalty);
        RaceOf(car).PenaltyReason = 0;
        RaceOf(car).PitStopDone = uint8_t(c.done);
        RaceOf(car).LapsDone = uint16_t(c.laps);
        car.IsRemote = uint8_t(c.remote);
        RaceHostFlags = c.rule ? uint32_t(RACE_FLAG_PIT_STOP_REQUIRED) : 0u;
        SessionAction = c.action;
        SessionActionCountdown = 150;
        Split(c.split);
        // A drive-through issued becomes one to serve at the split; the stop-go replaces it.
        const int untouched = c.penalty == 1 ? 2 : c.penalty;
        EXPECT_EQ(RaceOf(car).PenaltyState, c.penaltyAfter ? c.penaltyAfter : untouched) << c.what;
        EXPECT_EQ(RaceOf(car).PenaltyReason, c.reasonAfter) << c.what;
    }
}

TEST_F(RequiredStop, AFirstStopAfterTheLastLapsSplitIsLateAndOnlyTimedStopsCount)
{
    Car& car = cars[0];
    RaceOf(car).LapsDone = 1;
    RaceOf(car).NextLine = 3;  // past the first split
    RaceOf(car).LastTime = 2500;
    uint8_t stop[4] = {PKT_PIT_STOP, 1, 0, 0};
    ASSERT_EQ(HandleStatePacket(0, stop, 4), STATE_DONE);
    EXPECT_EQ(RaceOf(car).PitStopDone, 1);
    OfflineTick();
    EXPECT_EQ(RaceOf(car).PenaltyState, PENALTY_30_SECONDS);
    EXPECT_EQ(RaceOf(car).PenaltyReason, PENREASON_STOP_LATE);

    // At the lap line of the last lap the stop is in time.
    Car& bob = cars[1];
    RaceOf(bob).LapsDone = 1;
    RaceOf(bob).NextLine = TIMING_AFTER_LAP_LINE;
    RaceOf(bob).LastTime = 2500;
    stop[1] = 2;
    HandleStatePacket(0, stop, 4);
    OfflineTick();
    EXPECT_EQ(RaceOf(bob).PitStopDone, 1);
    EXPECT_EQ(RaceOf(bob).PenaltyState, 0);

    // A stop before the car has any time (before the start) does not count.
    Car& cid = cars[2];
    stop[1] = 3;
    HandleStatePacket(0, stop, 4);
    EXPECT_EQ(RaceOf(cid).PitStops, 1);
    EXPECT_EQ(RaceOf(cid).PitStopDone, 0);
}

TEST_F(RequiredStop, FinishingWithoutTheStopDisqualifies)
{
    RaceOf(cars[0]).PitStopDone = 1;
    Lap(1, 2, 3000, 6000);
    Lap(2, 2, 3000, 5900);
    ASSERT_EQ(race->ResultCount, 2);
    EXPECT_EQ(EntryOf(1), 0) << "the car without its stop goes behind, though faster";
    EXPECT_EQ(race->Results[1].ResultFlags, RESULT_DQ_PIT_STOP);
    EXPECT_STREQ(RaceOf(cars[1]).StatusText, "DISQUALIFIED");
    EXPECT_EQ(race->Results[0].ResultFlags, 0);
}

}  // namespace

namespace {

TEST_F(TimingPackets, TimingStateHandsACarsTimingOver)
{
    uint8_t p[20] = {PKT_TIMING_STATE, 2, 4, 1};
    PutLe16(p + 6, 3);
    PutLe32(p + 8, 2345);
    PutLe32(p + 12, 9000);
    PutLe32(p + 16, 400);
    ASSERT_EQ(HandleStatePacket(0, p, 20), STATE_DONE);
    const Car& bob = cars[1];
    EXPECT_EQ(RaceOf(bob).NextLine, 4);
    EXPECT_EQ(RaceOf(bob).LastWasLap, 1);
    EXPECT_EQ(RaceOf(bob).LapsDone, 3);
    EXPECT_EQ(RaceOf(bob).LastTime, 2345);
    EXPECT_EQ(RaceOf(bob).LapStartStep, 9000);
    EXPECT_EQ(RaceOf(bob).RaceStartStep, 400);

    // Out-of-range times are kept as no time and step 0; before the start nothing changes.
    PutLe32(p + 8, 0xFFFFFFF0u);
    PutLe32(p + 12, 0x80000000u);
    ASSERT_EQ(HandleStatePacket(0, p, 20), STATE_DONE);
    EXPECT_EQ(RaceOf(bob).LastTime, NO_TIME);
    EXPECT_EQ(RaceOf(bob).LapStartStep, 0);
    race->StepCount = 0;
    PutLe16(p + 6, 9);
    HandleStatePacket(0, p, 20);
    EXPECT_EQ(RaceOf(bob).LapsDone, 3);
    EXPECT_EQ(HandleStatePacket(0, p, 19), STATE_BAD_LENGTH);
}

TEST_F(TimingPackets, ConditionReachesOnlyCarsDrivenElsewhere)
{
    Car& ann = cars[0];
    Car& bob = cars[1];
    ann.Engine.Health = bob.Engine.Health = 1.0f;
    bob.IsRemote = 1;
    uint8_t p[CAR_CONDITION_BYTES] = {};
    for (int id : {1, 2}) {
        FillCarCondition(ann, p, uint8_t(id));
        p[2] = 0;  // engine health: ruined
        ASSERT_EQ(HandleStatePacket(0, p, CAR_CONDITION_BYTES), STATE_DONE) << id;
    }
    EXPECT_FLOAT_EQ(ann.Engine.Health, 1.0f) << "a car driven here keeps its own condition";
    EXPECT_LT(bob.Engine.Health, 0.01f);
    EXPECT_EQ(HandleStatePacket(0, p, CAR_CONDITION_BYTES - 1), STATE_BAD_LENGTH);
}

}  // namespace
