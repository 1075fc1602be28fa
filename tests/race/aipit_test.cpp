// The AI's pit stops: the decisions at the last split and at the lap line as the lap hooks
// call them, the bounded join search of the pit line, the stop in the box, and a car that
// drives the pit line of a generated venue within the pit speed and rejoins its racing line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/venuefolder.h"
#include "core/messages.h"
#include "net/racestream.h"
#include "physics/car.h"
#include "physics/carplace.h"
#include "physics/gearshift.h"
#include "physics/physobj.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "physics/wheel.h"
#include "race/aidriver.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/pitlane.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/speedplan.h"
#include "race/venueline.h"
#include "track/modelobject.h"
#include "track/objectgrid.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldscope.h"
#include "zyndata/democar.h"
#include "zyndata/racingline_file.h"

namespace {

using Packet = std::vector<uint8_t>;

struct PitDriver {
    std::unique_ptr<Car> car = std::make_unique<Car>();
    AiDriver* ai = nullptr;

    PitDriver()
    {
        car->DryMass = 1500.0f;
        ai = CreateAiDriver(car.get(), 4);
    }
    ~PitDriver() { DestroyAiDriver(ai); }
};

// A world of 100 nodes with the lap line at node 0 and three splits (timing lines 2, 3 and 4)
// at nodes 30, 60 and 90; one pit box; a 10-lap race.
struct PitScene {
    WorldScope scope;
    RaceRecord* saved = CurrentRace;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    PitDriver d;

    explicit PitScene(int timingLines = 4)
    {
        LayRingPath(scope.path, 100, 200.0f);
        scope.path.FinishNode = 0;
        scope.path.CheckpointNode[0] = 30;
        scope.path.CheckpointNode[1] = 60;
        scope.path.CheckpointNode[2] = 90;
        scope.world->CheckpointCount = timingLines;
        scope.world->PitObjectCount = 1;
        RaceRecordInit(*race, 0);
        race->LapsCode = 10;
        CurrentRace = race.get();
        SessionKind = SESSION_RACE;
        EXPECT_TRUE(CarAllocWheels(*d.car, 4));
        for (int i = 0; i < 4; ++i) {
            for (uint8_t& b : d.car->Wheels[i].WearDisplay)
                b = 7;
            d.car->Wheels[i].WheelRadius = 0.3f;
        }
        d.ai->Mode = AI_MODE_RACE;
        d.ai->HasPitLine = 1;
        d.ai->Line.Header.FuelPerLap = 1.0f;
    }
    ~PitScene()
    {
        scope.world->PitObjectCount = 0;
        CurrentRace = saved;
        SessionKind = SESSION_NONE;
    }
};

TEST(AiPitDecision, LastLapFuelPenaltiesAndPunctures)
{
    struct Case {
        const char* what;
        int timingLines;  // the lap line and the splits
        int lapsDone;
        float fuel;  // litres at 1 litre a lap
        int penalty;
        bool puncture;
        int line;  // the timing line just crossed
        int plan;
    };
    // The last split is the timing line numbered as the count of lines; its node is the
    // split's own (90 with three splits, 30 with one): 1.05 laps of fuel with a tenth of the
    // lap left needs 0.11 + 1 laps.
    const Case cases[] = {
        {"fuel for 1.05 laps, a tenth left", 4, 3, 1.05f, 0, false, 4, AI_PIT_SERVICE},
        {"fuel for 1.2 laps, a tenth left", 4, 3, 1.2f, 0, false, 4, AI_PIT_NONE},
        {"one split: 1.2 laps, seven tenths left", 2, 3, 1.2f, 0, false, 2, AI_PIT_SERVICE},
        {"one split: 1.8 laps", 2, 3, 1.8f, 0, false, 2, AI_PIT_NONE},
        {"last lap, short of fuel", 4, 9, 0.5f, 0, false, 4, AI_PIT_NONE},
        {"last lap, drive-through due", 4, 9, 5.0f, 1, false, 4, AI_PIT_DRIVE_THROUGH},
        {"last lap, drive-through issued", 4, 9, 5.0f, 2, false, 4, AI_PIT_DRIVE_THROUGH},
        {"last lap, puncture", 4, 9, 5.0f, 0, true, 4, AI_PIT_NONE},
        {"last lap, stop-go due", 4, 9, 5.0f, 4, false, 4, AI_PIT_NONE},
        {"stop-go due", 4, 3, 5.0f, 3, false, 4, AI_PIT_STOP_GO},
        {"puncture", 4, 3, 5.0f, 0, true, 4, AI_PIT_SERVICE},
        {"not the last split", 4, 3, 0.5f, 0, false, 3, AI_PIT_NONE},
        {"the lap line", 4, 3, 0.5f, 0, false, 1, AI_PIT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitScene s(c.timingLines);
        Car& car = *s.d.car;
        RaceOf(car).LapsDone = uint16_t(c.lapsDone);
        car.Fuel = c.fuel;
        RaceOf(car).PenaltyState = uint8_t(c.penalty);
        car.Wheels[1].Punctured = c.puncture ? 1 : 0;
        AiPitDecision(*s.d.ai, c.line);
        EXPECT_EQ(s.d.ai->PitPlan, c.plan);
        if (c.plan == AI_PIT_SERVICE) {
            EXPECT_EQ(s.d.ai->PitLap, c.lapsDone + 1);
        }
    }
}

TEST(AiPitDecision, APunctureAlwaysStopsAndAtLeastHalvesTheSpeed)
{
    PitScene s;
    float factor = 1.0f;
    EXPECT_FALSE(AiWearScore(*s.d.ai, &factor));
    EXPECT_FLOAT_EQ(factor, 1.0f);
    s.d.car->Wheels[2].Punctured = 1;
    EXPECT_TRUE(AiWearScore(*s.d.ai, &factor));
    EXPECT_LE(factor, 0.5f);
}

// The lap hooks of a car in an AI slot: the split hook plans the stop at the last split only,
// and the lap line ends the race of a finished car.
TEST(AiPitDecision, TheLapHooksAskTheDriver)
{
    PitScene s;
    RacePacketHooks keep = RacePackets;
    RacePackets.Queue = [](const uint8_t*, int) {};
    RacePackets.SendBundle = nullptr;
    Car& car = *s.d.car;
    s.race->PlayerCount = 1;
    PlayerSlot& slot = s.race->Slots[0];
    slot.Car = &car;
    slot.Ai = s.d.ai;
    slot.Join.PlayerId = 3;
    car.Fuel = 1.05f;
    RaceOf(car).LapsDone = 3;
    RaceOf(car).NextLine = 2;
    for (int line = 2; line <= 3; ++line) {
        car.StepCount += 100;
        EXPECT_EQ(CarLapCross(&car, line), 1);
        EXPECT_EQ(s.d.ai->PitPlan, AI_PIT_NONE) << line;
    }
    car.StepCount += 100;
    EXPECT_EQ(CarLapCross(&car, 4), 1);
    EXPECT_EQ(s.d.ai->PitPlan, AI_PIT_SERVICE);
    EXPECT_EQ(s.d.ai->PitLap, 4);

    // The leader's result makes this car finish at the line: the driver heads for the pits.
    s.race->ResultCount = 1;
    car.StepCount += 100;
    EXPECT_EQ(CarLapCross(&car, 1), 1);
    EXPECT_TRUE(RaceOf(car).Finished);
    EXPECT_EQ(s.d.ai->Mode, AI_MODE_TO_PITS);
    slot.Ai = nullptr;
    slot.Car = nullptr;
    RacePackets = keep;
}

// A car put back on the road by a reset (repaired) leaves the pit line it was on: it drove at
// its old pit line node, across the kerb and the wall, for the rest of the race. Standing by
// the pit line it takes it again from the nearest node; a car that was not on it keeps its plan.
TEST(AiAfterReset, APitLineIsTakenAgainOnlyBesideIt)
{
    struct Case {
        const char* what;
        bool onPitLine;
        float x, y;  // where the reset put the car, m (the pit line runs up x = 20)
        int onAfter, nodeAfter, planAfter;
    };
    const Case cases[] = {
        {"on the track, 20 m from the pit line", true, 0.0f, 30.0f, 0, 0, AI_PIT_NONE},
        {"beside the pit line at 30 m", true, 17.0f, 31.0f, 1, 3, AI_PIT_NONE},
        {"was not on the pit line", false, 0.0f, 30.0f, 0, 0, AI_PIT_SERVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PitDriver d;
        AiDriver& ai = *d.ai;
        ai.HasPitLine = 1;
        AiPathAllocNodes(ai.PitLine, 6);
        for (int i = 0; i < 6; ++i)
            ai.PitLine.Nodes[size_t(i)].Point = {FxFromFloat(20.0f), FxFromFloat(10.0f * i), 0};
        ai.OnPitLine = uint8_t(c.onPitLine);
        ai.PitLineNode = c.onPitLine ? 5 : 0;
        ai.PitPlan = AI_PIT_SERVICE;
        ai.PitStage = c.onPitLine ? 3 : 0;
        d.car->Pos = {FxFromFloat(c.x), FxFromFloat(c.y), 0};
        RaceOf(*d.car).ResetStep = 700;
        AiAfterReset(ai);
        EXPECT_EQ(ai.SeenResetStep, 700);
        EXPECT_EQ(ai.OnPitLine, c.onAfter);
        EXPECT_EQ(ai.PitLineNode, c.nodeAfter);
        EXPECT_EQ(ai.PitPlan, c.planAfter);
        if (c.onPitLine) {
            EXPECT_EQ(ai.PitStage, 0);
        }
    }
}

// A car put back beside where it had stood still starts its watches again: with the old watch
// it went nowhere at its next sample, asked for another reset and, refused while cars came
// by, reversed and pulled away by turns without ever getting away (a short circuit full of
// cars, over a minute).
TEST(AiAfterReset, TheWatchesStartAgain)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "put back" : "not put back");
        PitDriver d;
        AiDriver& ai = *d.ai;
        const FxVector stood = {FxFromFloat(5.0f), FxFromFloat(30.0f), 0};
        EXPECT_FALSE(AiGoingNowhere(ai, stood, 1000, false));  // the watch starts here
        ai.RecoverFails = 2;
        const int32_t later = 1000 + AI_NOWHERE_STEPS;
        if (reset) {
            RaceOf(*d.car).ResetStep = later;
            AiAfterReset(ai);
        }
        const FxVector spot = {FxFromFloat(5.5f), FxFromFloat(31.0f), 0};  // a metre on
        EXPECT_EQ(AiGoingNowhere(ai, spot, later, false), !reset);
        EXPECT_EQ(ai.RecoverFails, reset ? 0 : 2);
    }
}

TEST(AiPitBox, AStopGoWaitsMoreThanAThousandStepsAtRest)
{
    PitScene s;
    AiDriver& ai = *s.d.ai;
    Car& car = *s.d.car;
    ai.PitPlan = AI_PIT_STOP_GO;
    ai.PitStage = 4;
    car.Speed = 3.0f;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 4);  // still rolling
    car.Stopped = 1;
    car.Speed = 0.0f;
    car.PitHold = 1;
    car.StopStep = car.StepCount = 500;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 5);
    for (int step = 1; step <= 1000; ++step) {
        car.StepCount = 500 + step;
        AiPitBoxStep(ai);
        EXPECT_EQ(ai.PitStage, 5) << step;
    }
    car.StepCount = 1501;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 6);
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitPlan, AI_PIT_DRIVE_THROUGH);  // leaves as a drive-through

    // A service stop waits until the pit work lets the car go.
    ai.PitPlan = AI_PIT_SERVICE;
    ai.PitStage = 5;
    car.PitHold = 1;
    car.PitState = 2;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 5);
    car.PitHold = 0;
    AiPitBoxStep(ai);
    EXPECT_EQ(ai.PitStage, 6);
}

// Far from the pit line (at least the turning radius) the car heads square to it, towards
// it, and crawls; nearer it follows the line with the offset as its error. The line runs
// along +x, so its left is +y; offsets count right positive.
TEST(AiPitSteer, FarFromThePitLineTheCarTurnsSquareTowardsIt)
{
    PitDriver d;
    AiDriver& ai = *d.ai;
    ai.MinTurnRadius = 4.0f;
    AiLineNode rec{};
    rec.Dir[0] = 1.0f;
    struct Case {
        float L, dirX, dirY, error;
    };
    for (const Case& c : {Case{6.0f, 0.0f, 1.0f, 0.0f}, Case{-6.0f, 0.0f, -1.0f, 0.0f},
                          Case{2.0f, 1.0f, 0.0f, 2.0f}, Case{-2.0f, 1.0f, 0.0f, -2.0f}}) {
        d.car->Speed = 10.0f;
        ai.ThrottleTarget = 1.0f;
        float error = 99.0f;
        PitLineSteer(ai, rec, c.L, error);
        EXPECT_FLOAT_EQ(ai.TargetDir[0], c.dirX) << c.L;
        EXPECT_FLOAT_EQ(ai.TargetDir[1], c.dirY) << c.L;
        EXPECT_FLOAT_EQ(error, c.error) << c.L;
        // Above 3 m/s the throttle closes, fully when square to the line.
        EXPECT_LT(ai.ThrottleTarget, 1.0f) << c.L;
        if (std::fabs(c.L) >= ai.MinTurnRadius) {
            EXPECT_EQ(ai.ThrottleTarget, 0.0f) << c.L;
        }
    }
}

// The join grows from 6 ring nodes while the curves pass, remembers the longest passing join
// (but none touching a kerb once one cleared it), falls back to 5 when the first try fails and
// never takes more than half the ring.
TEST(AiPitJoin, TheSearchIsBoundedAndPrefersJoinsClearOfKerbs)
{
    struct Case {
        const char* what;
        int ring;
        std::vector<int> tries;  // per try from 6: 0 passes clean, 1 passes over a kerb, 2 fails
        int join;
        int calls;
    };
    const Case cases[] = {
        {"first try fails", 100, {2}, 5, 1},
        {"clean up to 9", 100, {0, 0, 0, 0, 2}, 9, 5},
        {"kerbs before the first clean join count", 100, {1, 1, 2}, 7, 3},
        {"a kerb after a clean join does not", 100, {1, 0, 1, 1, 2}, 7, 5},
        {"every try passes: half the ring", 20, std::vector<int>(40, 0), 10, 5},
        {"a ring too short for any try", 10, {0}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        const int join = AiPitJoinSearch(c.ring, [&](int m, int& kerb) {
            EXPECT_EQ(m, 6 + calls);
            const int t = c.tries[size_t(calls++)];
            kerb = t == 1;
            return t == 2 ? 1 : 0;
        });
        EXPECT_EQ(join, c.join);
        EXPECT_EQ(calls, c.calls);
    }
}

}  // namespace

namespace {

class AiPitLine : public VenueFolderTest {
protected:
    void SetUp() override
    {
        VenueFolderTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadKestleParkWithLine(world, car));
        ai = CreateAiDriver(&car, 4);
        ASSERT_TRUE(ai);
    }
    void TearDown() override
    {
        DestroyAiDriver(ai);
        PhysListClearCurrent();
        WorldFree(world);
        ClearMessages();
    }

    World world;
    Car car;
    AiDriver* ai = nullptr;
};

// The pit lane's nodes joined at both ends: the line runs on without gaps from the racing
// line's entry node to its exit node, within half the ring, and holds the pit speed in the
// pit zones.
TEST_F(AiPitLine, TheClubCircuitsPitLaneJoinsTheRacingLine)
{
    ASSERT_TRUE(AiLoadPathInfo(*ai));
    ASSERT_TRUE(ai->HasPitLine);
    const Path& p = *world.SelectedPath;
    const int n = p.NodeCount;
    const std::vector<AiLineNode>& pit = ai->PitLine.Nodes;
    ASSERT_GE(pit.size(), size_t(p.SecondNodeCount) + 2);
    EXPECT_EQ(pit.front().Point.x, ai->Line.Nodes[size_t(ai->PitEntryNode)].Point.x);
    EXPECT_EQ(pit.back().Point.y, ai->Line.Nodes[size_t(ai->PitExitNode)].Point.y);
    const int span = ((ai->PitExitNode - ai->PitEntryNode) % n + n) % n;
    EXPECT_LT(span, n / 2);
    const float limit = float(PitSpeedLimit() + 1) * 0.2777778f;
    int inZone = 0;
    for (size_t i = 0; i + 1 < pit.size(); ++i) {
        const float dx = float(pit[i + 1].Point.x - pit[i].Point.x) / 65536.0f;
        const float dy = float(pit[i + 1].Point.y - pit[i].Point.y) / 65536.0f;
        EXPECT_LT(std::sqrt(dx * dx + dy * dy), 15.0f) << i;
        EXPECT_GT(pit[i].Speed, 1.0f) << i;
        if (FindPitZone(pit[i].Point.x, pit[i].Point.y)) {
            ++inZone;
            EXPECT_LT(pit[i].Speed, limit) << i;
        }
    }
    EXPECT_GT(inZone, 10);

    // The whole line keeps a car's width on tarmac (road, kerb or pit lane: kinds 0, 1 and 6),
    // the joins included, and bends no tighter than a pit-speed turn.
    const float half = AiCarHalfWidth(car);
    float sharpest = 0.0f;
    int offTarmac = 0;
    for (size_t i = 1; i + 1 < pit.size(); ++i) {
        const AiLineNode& r = pit[i];
        sharpest = std::max(sharpest, std::fabs(r.Curvature));
        for (float side : {-half, half}) {
            const FxVector q = {r.Point.x + FxFromFloat(side * r.Dir[1]),
                                r.Point.y - FxFromFloat(side * r.Dir[0]), -20 * 65536};
            ContactProbe hit{};
            if (!TestObjectsAt(q, FxVector{0, 0, -80 * 65536}, hit) || !hit.HitSurface)
                continue;
            const int kind = hit.HitSurface->Kind;
            if (kind != 0 && kind != 1 && kind != 6) {
                ++offTarmac;
                ADD_FAILURE() << "pit line node " << i << " over surface kind " << kind;
            }
        }
    }
    // The joins' lengths: from the entry node to the pit lane's first node, and from its last
    // node to the exit node (m).
    float joins[2] = {0.0f, 0.0f};
    int part = 0;
    for (size_t i = 0; i + 1 < pit.size(); ++i) {
        const FxVector& at = pit[i].Point;
        const PathNode& edge = p.SecondNodes[part == 0 ? 0 : p.SecondNodeCount - 1];
        if (part == 0 && at.x == edge.Pos.x && at.y == edge.Pos.y)
            part = 1;
        else if (part == 1 && at.x == edge.Pos.x && at.y == edge.Pos.y)
            part = 2;
        if (part != 1)
            joins[part == 0 ? 0 : 1] += pit[i].Spacing;
    }
    const float R = ai->PitSpeed * ai->PitSpeed * 0.14416178f;
    std::printf("pit line %zu nodes, joins %.0f m in and %.0f m out; sharpest bend radius "
                "%.1f m (pit-speed turn %.1f m)\n",
                pit.size(), joins[0], joins[1], sharpest > 0 ? 1 / sharpest : 0, R);
    EXPECT_EQ(offTarmac, 0);
    EXPECT_LT(sharpest * R, 1.0f);
}

}  // namespace

namespace {

// A car with a drive-through to serve turns into the pit line at its entry node, keeps under
// the pit speed limit in the pit zones and hands back to its racing line at the exit, inside
// the road's limits.
TEST_F(AiPitLine, ADriveThroughKeepsThePitSpeedAndRejoins)
{
    car.AutoClutch = 1;
    car.ShiftCut = car.ShiftBlip = 1;
    car.StopCheckCount = 100;
    PhysList list;
    StartDemoRun(car, list);
    car.AutoGears = 0;
    AiDriverReset(*ai, 0);
    AiSetMode(*ai, AI_MODE_RACE);
    const float limit = float(PitSpeedLimit() + 1) * 0.2777778f;
    const Path& path = *world.SelectedPath;
    float fastestInZone = 0.0f, exitOutside = 99.0f;
    int zoneSteps = 0, exitStep = -1, exitMode = 0, exitPlan = -1;
    for (int step = 0; step < 14000; ++step) {
        const bool onPitLine = ai->OnPitLine;
        AiDriverUpdate(*ai, AI_STEP, false);
        if (step == 1) {
            ASSERT_TRUE(ai->HasPitLine);
            ai->PitPlan = AI_PIT_DRIVE_THROUGH;
        }
        GearButtons(&car);
        PhysWorldStep(list, 1);
        if (FindPitZone(car.Pos.x, car.Pos.y)) {
            ++zoneSteps;
            fastestInZone = std::max(fastestInZone, car.Speed);
        }
        if (step > 1 && onPitLine && !ai->OnPitLine)
            exitStep = step;
        if (exitStep == step) {
            const int node = FollowerNode(ai->Follower);
            ASSERT_GE(node, 0);
            const PathNode& pn = path.Nodes[node];
            const float lat = FollowerLateral(ai->Follower, node, car.Pos);
            exitOutside = std::max(pn.Left - lat, lat - pn.Right);
            exitMode = ai->Mode;
            exitPlan = ai->PitPlan;
            break;
        }
    }
    std::printf("pit zone %.2f s at up to %.2f m/s (limit %.2f), rejoined at step %d\n",
                zoneSteps * 0.01, fastestInZone, limit, exitStep);
    EXPECT_GT(zoneSteps, 500);
    EXPECT_LT(fastestInZone, limit);
    ASSERT_GT(exitStep, 0);
    EXPECT_EQ(exitPlan, AI_PIT_NONE);
    EXPECT_EQ(exitMode, AI_MODE_RACE);
    EXPECT_LT(exitOutside, 0.0f);  // back between the road's limits
}

}  // namespace

namespace {

// Wears every tread section of the car's tyres to the share (0 new, 1 at the minimum tread),
// keeping each section's temperature.
void WearTyres(Car& car, float share)
{
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        const float fresh = w.WheelRadius * 0.03f, minimum = fresh * 0.3f;
        for (TreadSegment& seg : w.TreadSegments)
            for (int k = 0; k < TREAD_SECTIONS; ++k) {
                const float to = fresh - share * (fresh - minimum);
                if (seg.Thickness[k] > 0.0f)
                    seg.BulkHeat[k] *= to / seg.Thickness[k];
                seg.Thickness[k] = to;
            }
    }
}

// The most worn of the car's tyres' sections as WearTyres counts it.
float WorstWear(const Car& car)
{
    float worst = 0.0f;
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        const float fresh = w.WheelRadius * 0.03f, minimum = fresh * 0.3f;
        for (int k = 0; k < TREAD_SECTIONS; ++k) {
            float sum = 0.0f;
            for (const TreadSegment& seg : w.TreadSegments)
                sum += seg.Thickness[k];
            worst = std::max(worst, (fresh - sum / float(TREAD_SEGMENTS)) / (fresh - minimum));
        }
    }
    return worst;
}

// A 40-lap race in short: the car is short of fuel, or its tyres are worn, at the last split
// (as after many laps), plans a service stop, turns into the pit line, steers into its box in
// the venue's pit lane (beside the lane's middle), is refuelled and has the tyres worn past
// its 30 % limit changed by the pit work, and leaves on the pit line within the pit speed
// limit; back on the racing line it settles onto the line without weaving.
TEST_F(AiPitLine, AServiceStopRefuelsChangesWornTyresAndRejoinsWithinTheLimit)
{
    struct Case {
        const char* name;
        float fuelLaps;  // fuel at the start in laps of the line's own estimate
        float wear;      // the tyres' wear at the start
        bool changed;    // the pit work changes the tyres
    };
    const Case cases[] = {
        {"short of fuel, new tyres", 1.6f, 0.0f, false},
        {"enough fuel, tyres past the stop limit", 12.0f, 0.8f, true},
        {"short of fuel, tyres past the change limit", 1.6f, 0.5f, true},
    };
    ASSERT_GT(world.PitObjectCount, 0);  // the venue's own boxes
    world.StartLightState = 4;
    RacePacketHooks keep = RacePackets;
    struct Restore {
        RacePacketHooks hooks;
        int mode;
        ~Restore()
        {
            CurrentRace = nullptr;
            SessionKind = SESSION_NONE;
            GameMode = mode;
            RacePackets = hooks;
        }
    } restore{keep, GameMode};
    GameMode = GAME_MODE_LIVE;  // the pit rules report a stop only in a live race
    // The pit rules' packets come back to this machine after the step, as the bundle brings
    // them: the pit-stop packet is what changes the tyres.
    static std::vector<Packet> queued;
    queued.clear();
    RacePackets.Queue = [](const uint8_t* b, int n) { queued.emplace_back(b, b + n); };
    RacePackets.SendBundle = nullptr;
    const float limit = float(PitSpeedLimit() + 1) * 0.2777778f;
    const Path& path = *world.SelectedPath;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearPitStates();
        auto own = std::make_unique<Car>();
        Car& car = *own;
        ASSERT_TRUE(BuildDemoCarAtStart(car));
        std::unique_ptr<AiDriver, void (*)(AiDriver*)> driver(CreateAiDriver(&car, 4),
                                                              DestroyAiDriver);
        AiDriver* ai = driver.get();
        ASSERT_TRUE(ai);
        ASSERT_TRUE(AiLoadPathInfo(*ai));
        ASSERT_TRUE(ai->HasPitLine);
        auto race = std::make_unique<RaceRecord>();
        SetSoloAiRace(*race, car, ai, 40);
        PlayerSlot& slot = race->Slots[0];
        const uint8_t options[4] = {50, 100, 30, 1};
        std::memcpy(slot.Join.PitOptions, options, 4);
        PhysList list;
        ASSERT_TRUE(StartAiDemoRun(car, list));
        const float perLap = ai->Line.Header.FuelPerLap;
        ASSERT_GT(perLap, 0.0f);
        car.Fuel = std::min(c.fuelLaps * perLap, car.FuelCapacity);
        WearTyres(car, c.wear);
        AiDriverReset(*ai, 0);
        AiSetMode(*ai, AI_MODE_RACE);
        float fastestInZone = 0.0f, fuelAtStop = -1.0f, wearAtStop = -1.0f, stray = 0.0f;
        int planned = -1, stopped = -1, left = -1, planAtExit = -1, reversals = 0, lastSign = 0;
        float exitOutside = 99.0f;
        for (int step = 0; step < 40000 && (left < 0 || step - left < 500); ++step) {
            // The pit-stop packet changes the tyres as the stop begins.
            const float wearBefore = WorstWear(car);
            AiDriverUpdate(*ai, AI_STEP, false);
            GearButtons(&car);
            PhysWorldStep(list, 1);
            ++race->StepCount;
            std::vector<Packet> arrived;
            arrived.swap(queued);
            for (const Packet& packet : arrived)
                HandleRaceControlPacket(LocalConnIndex, packet.data());
            if (planned < 0 && ai->PitPlan == AI_PIT_SERVICE)
                planned = step;
            if (FindPitZone(car.Pos.x, car.Pos.y))
                fastestInZone = std::max(fastestInZone, car.Speed);
            if (stopped < 0 && car.PitHold) {
                stopped = step;
                fuelAtStop = car.Fuel;
                wearAtStop = wearBefore;
            }
            if (stopped >= 0 && left < 0 && !ai->OnPitLine) {
                left = step;
                planAtExit = ai->PitPlan;
                const int node = FollowerNode(ai->Follower);
                ASSERT_GE(node, 0);
                const PathNode& pn = path.Nodes[node];
                const float lat = FollowerLateral(ai->Follower, node, car.Pos);
                exitOutside = std::max(pn.Left - lat, lat - pn.Right);
            }
            if (left >= 0) {
                // Settling onto the racing line: how far off it, how often the steering
                // changes side.
                const AiLineNode& r = ai->Line.Nodes[size_t(FollowerNode(ai->Follower))];
                const float dx = float(FxWrapSub(car.Pos.x, r.Point.x)) / 65536.0f;
                const float dy = float(FxWrapSub(car.Pos.y, r.Point.y)) / 65536.0f;
                if (step - left > 100)
                    stray = std::max(stray, std::fabs(r.Dir[1] * dx - r.Dir[0] * dy));
                const int sign = ai->SteerTarget > 0.05f ? 1 : ai->SteerTarget < -0.05f ? -1 : 0;
                if (sign != 0 && lastSign != 0 && sign != lastSign)
                    ++reversals;
                if (sign != 0)
                    lastSign = sign;
            }
        }
        std::printf("%s: planned at %d, stopped at %d with %.2f l and %.0f %% wear, left at %d "
                    "with %.2f l and %.0f %% wear; %.2f m/s in the pit zones (limit %.2f); "
                    "after the exit up to %.2f m off the line, %d steering reversals\n",
                    c.name, planned, stopped, fuelAtStop, wearAtStop * 100.0, left, car.Fuel,
                    WorstWear(car) * 100.0, fastestInZone, limit, stray, reversals);
        EXPECT_GE(planned, 0);
        EXPECT_GT(stopped, planned);
        EXPECT_GT(left, stopped);
        EXPECT_GT(car.Fuel, fuelAtStop + perLap);
        EXPECT_GE(wearAtStop, c.wear * 0.99f);
        if (c.changed)
            EXPECT_LT(WorstWear(car), 0.05f);
        else
            EXPECT_GE(WorstWear(car), wearAtStop);
        EXPECT_LT(fastestInZone, limit);
        EXPECT_EQ(planAtExit, AI_PIT_NONE);
        EXPECT_LT(exitOutside, 0.0f);  // back between the road's limits
        // The line swings across the road in the bends after the exit; the car, steering its
        // look-ahead point at the line, runs steadily up to about 1.3 m outside it there.
        EXPECT_LT(stray, 1.5f);
        EXPECT_LE(reversals, 3);
        CurrentRace = nullptr;
        slot.Car = nullptr;
        slot.Ai = nullptr;
        PhysListClearCurrent();
        ClearPitStates();
    }
}

// The racing line's fuel a lap is what the AI burns: the demo car's second lap (flying, a
// full tank, no stop planned) on the club circuit uses within 5 % of the header's figure.
// Before the engine's own friction was counted the estimate was 31 % short and a car started
// a race with too little fuel to reach its stop.
TEST_F(AiPitLine, TheLinesFuelALapIsWhatADrivenLapBurns)
{
    world.StartLightState = 4;
    struct Restore {
        ~Restore()
        {
            CurrentRace = nullptr;
            SessionKind = SESSION_NONE;
        }
    } restore;
    ClearPitStates();
    ASSERT_TRUE(AiLoadPathInfo(*ai));
    auto race = std::make_unique<RaceRecord>();
    SetSoloAiRace(*race, car, ai, 40);
    PlayerSlot& slot = race->Slots[0];
    PhysList list;
    ASSERT_TRUE(StartAiDemoRun(car, list));
    car.Fuel = car.FuelCapacity;
    AiDriverReset(*ai, 0);
    AiSetMode(*ai, AI_MODE_RACE);
    float fuelAtLine[3] = {};
    int stepAtLine[3] = {};
    for (int step = 0; step < 40000 && RaceOf(car).LapsDone < 2; ++step) {
        const int before = RaceOf(car).LapsDone;
        AiDriverUpdate(*ai, AI_STEP, false);
        GearButtons(&car);
        PhysWorldStep(list, 1);
        ++race->StepCount;
        if (RaceOf(car).LapsDone != before && RaceOf(car).LapsDone <= 2) {
            fuelAtLine[RaceOf(car).LapsDone] = car.Fuel;
            stepAtLine[RaceOf(car).LapsDone] = step;
        }
    }
    ASSERT_EQ(RaceOf(car).LapsDone, 2);
    EXPECT_EQ(ai->PitPlan, AI_PIT_NONE);
    const float used = fuelAtLine[1] - fuelAtLine[2];
    const float planned = ai->Line.Header.FuelPerLap;
    const float lapTime = float(stepAtLine[2] - stepAtLine[1]) * AI_STEP;
    std::printf("fuel a lap: %.3f l planned, %.3f l used; lap %.2f s planned, %.2f s driven\n",
                planned, used, ai->Line.Header.LapTime, lapTime);
    EXPECT_NEAR(planned / used, 1.0f, 0.05f);
    // The lap time is the plan's, which the AI does not quite reach.
    EXPECT_LT(ai->Line.Header.LapTime, lapTime);
    EXPECT_GT(ai->Line.Header.LapTime, lapTime * 0.9f);
    slot.Car = nullptr;
    slot.Ai = nullptr;
    PhysListClearCurrent();
    ClearPitStates();
}

}  // namespace
