// The race rules of a layout on small fixtures: a gate across +y at y = 20 m times its line
// only when crossed forwards inside its width, the control objects (route points in order,
// a restricted area) penalise the car, the penalty's packets, and rubber laying on one node.
#include "race/autocross.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/packetcapture.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/racehooks.h"
#include "physics/wheel.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/knowledge.h"
#include "race/lesson.h"
#include "race/pathlearn.h"
#include "race/racerecord.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "racescreen/sessionscene.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldload.h"

namespace {

using Packet = std::vector<uint8_t>;

std::vector<Packet> QueuedOf(uint8_t type)
{
    std::vector<Packet> out;
    for (const Packet& p : PacketCapture::Queued())
        if (!p.empty() && p[0] == type)
            out.push_back(p);
    return out;
}

std::string LastMessage()
{
    const int n = MessageLineCount();
    const char* text = n > 0 ? MessageLineText(n - 1) : nullptr;
    return text ? text : "";
}

// A gate of the route facing +y (heading 0) at (x, y) metres, 8 m each side.
RouteGate GateAt(float x, float y)
{
    RouteGate g;
    g.X = FxFromFloat(x);
    g.Y = FxFromFloat(y);
    g.Rot[0] = 0;  // the normal (-sin h, cos h)
    g.Rot[1] = 65536;
    g.Rot[2] = 65536;  // the tangent (cos h, sin h)
    g.Rot[3] = 0;
    g.HalfWidth = 8 << 16;
    g.Present = 1;
    return g;
}

// A control-list entry at (x, y) metres: a route point of that number, or a marker.
ControlEntry Control(float x, float y, int radius, bool marker, int number = 0)
{
    ControlEntry e;
    e.Record.Index = LAYOUT_CONTROL_INDEX;
    e.Record.Flags = uint8_t((marker ? LAYOUT_FLAG_MARK : 0) | (radius << 2));
    e.Record.Heading = uint8_t(number);
    e.Pos = {FxFromFloat(x), FxFromFloat(y), 0};
    return e;
}

// An autocross route of a finish at y = 60 and checkpoints 1 and 2 at y = 20 and 40, one
// player (id 7) whose car is local, and the layout state put back afterwards.
class AutocrossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RaceRecordInit(*race, 0);
        race->PlayerCount = 1;
        race->Slots[0].Join.PlayerId = 7;
        race->Slots[0].Car = &car;
        race->LapsCode = 2;
        CurrentRace = race.get();
        TrackWorld = world.get();
        RouteReset();
        AutocrossActive = 1;
        GateCount = 3;
        RouteGates[0] = GateAt(0, 60);
        RouteGates[1] = GateAt(0, 20);
        RouteGates[2] = GateAt(0, 40);
        ControlCount = 0;
        StopFinish = 0;
        ClearMessages();
        RaceOf(car).NextLine = 2;
    }
    void TearDown() override
    {
        race->Slots[0].Car = nullptr;
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        RouteReset();
        ControlCount = 0;
        StopFinish = 0;
        MpModeOn = 0;
        LessonState = 0;
    }
    // The car at (x, y) metres for one step of the layout rules.
    void At(float x, float y)
    {
        car.Pos = {FxFromFloat(x), FxFromFloat(y), 0};
        ++car.StepCount;
        LayoutMarkerCheck(&car);
        AutocrossStep(&car);
    }
    // The car driven straight up x = x from y0 to y1 in steps of half a metre.
    void Drive(float x, float y0, float y1)
    {
        for (float y = y0; y <= y1; y += 0.5f)
            At(x, y);
    }

    PacketCapture capture;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::unique_ptr<World> world = std::make_unique<World>();
    Car car;
};

TEST_F(AutocrossTest, RouteCountIsTheGatesOnlyWithAStartObject)
{
    struct Case {
        int active, gates, count;
    } cases[] = {{1, 3, 3}, {1, 0, -1}, {0, 3, -1}, {0, 0, -1}};
    world->CheckpointCount = 2;
    for (const Case& c : cases) {
        AutocrossActive = c.active;
        GateCount = c.gates;
        EXPECT_EQ(LayoutRouteCheckpoints(), c.count) << c.active << " " << c.gates;
        // The program's start-up fills the world's entry: the lap rules see the route.
        EXPECT_EQ(CheckpointCount(*world), c.count >= 0 ? c.count : 2);
    }
}

TEST_F(AutocrossTest, GatesTimeSplitsAndTheLapOnlyWhenCrossedForwardsInsideTheirWidth)
{
    struct Case {
        const char* what;
        float x, from, to;  // the drive: straight up x from y = from to y = to
        int splits;         // split packets queued
    } cases[] = {
        {"through the middle", 0.0f, 10.0f, 25.0f, 1},
        {"just inside the edge", 7.5f, 10.0f, 25.0f, 1},
        {"outside the width", 9.0f, 10.0f, 25.0f, 0},
        {"starting past the line", 0.0f, 20.5f, 25.0f, 0},
    };
    for (const Case& c : cases) {
        PacketCapture::Queued().clear();
        RaceOf(car).NextLine = 2;
        RaceOf(car).RouteArmed = 0;
        Drive(c.x, c.from, c.to);
        EXPECT_EQ(QueuedOf(38).size(), size_t(c.splits)) << c.what;
        EXPECT_EQ(RaceOf(car).NextLine, 2 + c.splits) << c.what;
    }
    // A car that leaves past the line outside the gate and comes back round through it only
    // counts once it was behind the line again.
    PacketCapture::Queued().clear();
    RaceOf(car).NextLine = 2;
    Drive(10.0f, 15.0f, 25.0f);
    EXPECT_TRUE(QueuedOf(38).empty());
    Drive(0.0f, 15.0f, 25.0f);
    EXPECT_EQ(QueuedOf(38).size(), 1u);
}

TEST_F(AutocrossTest, ALapOfTheRouteSendsTwoSplitsAndTheLapAndTheSecondFinishes)
{
    race->LapsCode = 2;
    for (int lap = 1; lap <= 2; ++lap) {
        Drive(0.0f, 10.0f, 65.0f);
        EXPECT_EQ(RaceOf(car).LapsDone, lap);
        // Back round to the start of the straight, as a ring would bring it.
        At(0.0f, -50.0f);
    }
    const std::vector<Packet> splits = QueuedOf(38);
    ASSERT_EQ(splits.size(), 4u);
    EXPECT_EQ(splits[0][1], 7);
    EXPECT_EQ(splits[0][2], 3) << "the line expected after checkpoint 1";
    EXPECT_EQ(splits[1][2], 4);
    const std::vector<Packet> laps = QueuedOf(39);
    ASSERT_EQ(laps.size(), 2u);
    EXPECT_EQ(laps[1][2], 2);
    EXPECT_EQ(RaceOf(car).Finished, 1);
    EXPECT_STREQ(RaceOf(car).StatusText, "FINISHED");
    EXPECT_TRUE(QueuedOf(50).empty()) << "a clean run has no penalty";
}

TEST_F(AutocrossTest, ControlObjectsPenaliseARestrictedAreaAndAMissedRoutePoint)
{
    struct Case {
        const char* what;
        float x;  // the drive's line: x = 0 and -6 pass both route points, x = 6 only the second
        const char* message;
        std::vector<Packet> penalties;
    } cases[] = {
        {"route points in order", 0.0f, "", {}},
        {"into the restricted area", -6.0f, "Restricted area", {{50, 7, 45, 2}}},
        // The second route point before the first, and at the finish the count is short.
        {"first route point missed", 6.0f, "Wrong route", {{50, 7, 45, 2}, {50, 7, 45, 2}}},
    };
    ControlList[0] = Control(-2.0f, 30.0f, 5, false, 0);
    ControlList[1] = Control(2.0f, 50.0f, 9, false, 1);
    ControlList[2] = Control(-7.0f, 10.0f, 2, true);
    ControlCount = 3;
    for (const Case& c : cases) {
        PacketCapture::Queued().clear();
        ClearMessages();
        CarRaceState& r = RaceOf(car);
        r.NextLine = 2;
        r.LastControlObject = 255;
        r.NextControlObject = 0;
        r.RouteArmed = 0;
        r.LapsDone = 0;
        r.Finished = 0;
        Drive(c.x, 5.0f, 65.0f);
        EXPECT_EQ(QueuedOf(50), c.penalties) << c.what;
        EXPECT_EQ(LastMessage(), c.message) << c.what;
        EXPECT_EQ(QueuedOf(39).size(), 1u) << c.what << ": the lap is still timed";
        EXPECT_EQ(r.NextControlObject, 0) << c.what << ": the finish starts the count again";
        EXPECT_EQ(r.LastControlObject, 255) << c.what;
    }
}

TEST_F(AutocrossTest, TimingThatStartsAtTheFinishIsNotJudgedForTheRoute)
{
    ControlList[0] = Control(0.0f, 30.0f, 5, false, 0);
    ControlCount = 1;
    race->LapsCode = 0;  // practice: the first crossing of the line starts the timing
    RaceOf(car).NextLine = 1;
    Drive(0.0f, 55.0f, 65.0f);
    EXPECT_TRUE(QueuedOf(50).empty()) << "no lap was driven yet";
    EXPECT_EQ(RaceOf(car).NextLine, 2) << "timing started";
    // The lap itself is judged: round again without the route point.
    At(0.0f, -50.0f);
    Drive(9.0f, 5.0f, 15.0f);  // beside the route point's circle
    Drive(0.0f, 15.0f, 25.0f);
    Drive(7.0f, 25.0f, 35.0f);
    Drive(0.0f, 35.0f, 65.0f);
    EXPECT_EQ(QueuedOf(39).size(), 1u);
    EXPECT_EQ(QueuedOf(50).size(), 1u);
}

TEST_F(AutocrossTest, StandingInsideACircleCountsItOnce)
{
    ControlList[0] = Control(0.0f, 10.0f, 4, true);
    ControlCount = 1;
    for (int i = 0; i < 50; ++i)
        At(0.0f, 10.0f);
    EXPECT_EQ(QueuedOf(50).size(), 1u);
}

TEST_F(AutocrossTest, PenaltyInMultiplayerAlsoSendsTheRaceActionAndInALessonNoTime)
{
    MpModeOn = 1;
    LayoutPenalty(&car, LAYOUT_RESTRICTED);
    const std::vector<Packet> expected = {{50, 7, 45, 2}, {17, 9, 7, 3}};
    EXPECT_EQ(PacketCapture::Queued(), expected);

    PacketCapture::Queued().clear();
    LessonState = 1;
    LayoutPenalty(&car, LAYOUT_WRONG_ROUTE);
    EXPECT_TRUE(PacketCapture::Queued().empty()) << "the lesson judges the route itself";

    // A car without a player is not penalised.
    LessonState = 0;
    race->Slots[0].Car = nullptr;
    LayoutPenalty(&car, LAYOUT_WRONG_ROUTE);
    EXPECT_TRUE(PacketCapture::Queued().empty());
}

TEST_F(AutocrossTest, WithoutAFinishLineTheCarFinishesByComingToRest)
{
    StopFinish = 1;
    RouteGates[0] = RouteGate{};
    Drive(0.0f, 10.0f, 45.0f);
    EXPECT_EQ(QueuedOf(38).size(), 2u);
    EXPECT_TRUE(QueuedOf(39).empty()) << "still rolling";
    car.Stopped = 1;
    At(0.0f, 45.0f);
    ASSERT_EQ(QueuedOf(39).size(), 1u);
    EXPECT_EQ(RaceOf(car).LapsDone, 1);
}

// One node at the origin along +y, smoothed limits 5 m each side and outer ones 6 m; a car
// 2 m wide of 1000 kg on four wheels, each carrying a quarter of the weight and using half
// of its friction limit.
class RubberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path.NodeCount = 1;
        path.Nodes = new PathNode[1];
        Lay();
    }
    // The node's and the wheels' values afresh.
    void Lay()
    {
        PathNode& n = path.Nodes[0];
        n.DirY = 1.0f;
        n.Left = -6.0f;
        n.Right = 6.0f;
        n.SmoothLeft = -5.0f;
        n.SmoothRight = 5.0f;
        for (int s = 0; s < 3; ++s) {
            n.Lanes[s].Offset = float(s - 1);
            n.Lanes[s].Level = 0.0f;
        }
        car.Mass = 1000.0f;
        car.HalfWidth = 1.0f;
        car.WheelCount = 4;
        car.Wheels = wheels;
        for (int i = 0; i < 4; ++i) {
            WheelState& w = wheels[i];
            w.Slot = i;
            w.TyreLoad = 1000.0f * 9.81f * 0.25f;
            w.FrictionLimit = 1000.0f;
            w.TyreSurface.Normal = {0.0f, 0.0f, 1.0f};
            w.WheelForce = {500.0f, 0.0f, w.TyreLoad};
        }
        RubberLay = 1.0f;
    }
    void TearDown() override
    {
        car.Wheels = nullptr;
        car.WheelCount = 0;
        RubberLay = 0.6f;
    }
    void LearnAt(float offset)
    {
        car.Pos = {FxFromFloat(offset), 0, 0};
        LearnPathNode(&car, path, 0);
    }
    const LaneSample* Lanes() const { return path.Nodes[0].Lanes; }

    Path path;
    WheelState wheels[4] = {};
    Car car;
};

TEST_F(RubberTest, BandWidensQuicklyNarrowsSlowlyAndFollowsTheGripUse)
{
    // 2 m right: line 2, edges 1 and 3; each side uses a quarter of its grip (0.0625 squared).
    LearnAt(2.0f);
    EXPECT_FLOAT_EQ(Lanes()[0].Offset, -1.0f + 2.0f * 0.025f) << "the left edge comes in slowly";
    EXPECT_FLOAT_EQ(Lanes()[2].Offset, 1.0f + 2.0f * 0.1f) << "the right edge goes out at once";
    EXPECT_FLOAT_EQ(Lanes()[1].Offset, 2.0f * 0.05f);
    EXPECT_FLOAT_EQ(Lanes()[0].Level, 0.0625f * 0.05f);
    EXPECT_FLOAT_EQ(Lanes()[1].Level, 0.125f * 0.05f);
    EXPECT_FLOAT_EQ(Lanes()[2].Level, 0.0625f * 0.05f);
}

TEST_F(RubberTest, LineAndEdgesStayInsideTheOuterLimitsAndAFarCarTeachesNothing)
{
    struct Case {
        float offset;
        float line, rightEdge;  // where the car's values lie (m), when it is near enough
    } cases[] = {
        {6.5f, 6.0f, 6.0f},  // 1.5 m past the smoothed limit: taught, clamped to the outer one
        {7.5f, 0.0f, 0.0f},  // more than the car's width outside: nothing
        {-7.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Lay();
        LearnAt(c.offset);
        if (c.offset > 7.0f || c.offset < -7.0f) {
            EXPECT_FLOAT_EQ(Lanes()[1].Offset, 0.0f) << c.offset;
            EXPECT_FLOAT_EQ(Lanes()[2].Offset, 1.0f) << c.offset;
            EXPECT_FLOAT_EQ(Lanes()[1].Level, 0.0f) << c.offset;
        } else {
            EXPECT_FLOAT_EQ(Lanes()[1].Offset, c.line * 0.05f) << c.offset;
            EXPECT_FLOAT_EQ(Lanes()[2].Offset, 1.0f + (c.rightEdge - 1.0f) * 0.1f) << c.offset;
        }
    }
    // A car in the air (no friction limit) uses no grip; "Rubber Lay " 0 teaches nothing.
    Lay();
    for (WheelState& w : wheels)
        w.FrictionLimit = 0.0f;
    LearnAt(0.0f);
    EXPECT_FLOAT_EQ(Lanes()[1].Level, 0.0f);
    RubberLay = 0.0f;
    LearnAt(3.0f);
    EXPECT_FLOAT_EQ(Lanes()[1].Offset, 0.0f);
}

}  // namespace

// An autocross course laid on a written venue and loaded from its layout file, driven by a
// car of the race screen through the car step's path hooks: laps and splits are timed by the
// layout's gates, a restricted area is penalised, and the path knowledge the car laid is
// written when the session is left after a lap.
namespace {

class AutocrossCourse : public VenueSession {
protected:
    // The layout record of a point across a node: offset metres right of the path.
    static LayoutObject RecordAt(const PathNode& n, float offset, uint8_t flags, uint8_t index)
    {
        LayoutObject o;
        const int32_t x = FxWrapAdd(n.Pos.x, FxFromFloat(offset * n.DirY));
        const int32_t y = FxWrapAdd(n.Pos.y, FxFromFloat(-offset * n.DirX));
        o.X = int16_t(x >> 12);
        o.Y = int16_t(y >> 12);
        o.Zbyte = int8_t(n.Pos.z >> 14);
        o.Flags = flags;
        o.Index = index;
        // Facing along the path: forward (-sin h, cos h) is the node's direction.
        const float h = std::atan2(-n.DirX, n.DirY);
        o.Heading = uint8_t(int(std::lround((h + kPi) * 256.0f / (2.0f * kPi))) & 255);
        return o;
    }
    // A start object (width 0) or a gate (kind 0 finish, k checkpoint k) 15 m each side.
    static LayoutObject RouteObject(const PathNode& n, int kind, bool gate)
    {
        return RecordAt(n, 0.0f, uint8_t(0x80 | (gate ? 15 << 2 : 0) | kind), 0);
    }

    // A route point 15 m round on the node, of that number.
    static LayoutObject RoutePoint(const PathNode& n, int number)
    {
        LayoutObject o = RecordAt(n, 0.0f, 15 << 2, LAYOUT_CONTROL_INDEX);
        o.Heading = uint8_t(number);
        return o;
    }

    // One step of the car at the point offset metres across the blend of nodes i and i + 1
    // at t, moving along the path at 30 m/s, as the car step hands it to the race.
    void StepAt(Car* car, const Path& path, int i, float t, float offset)
    {
        const PathNode& a = path.Nodes[i % path.NodeCount];
        const PathNode& b = path.Nodes[(i + 1) % path.NodeCount];
        const float ax = a.Pos.x / 65536.0f, ay = a.Pos.y / 65536.0f;
        const float bx = b.Pos.x / 65536.0f, by = b.Pos.y / 65536.0f;
        const float x = ax + (bx - ax) * t + offset * a.DirY;
        const float y = ay + (by - ay) * t - offset * a.DirX;
        car->Pos = {FxFromFloat(x), FxFromFloat(y), a.Pos.z};
        car->Vel = {a.DirX * 30.0f, a.DirY * 30.0f, 0.0f};
        car->Speed = 30.0f;
        ++car->StepCount;
        CarRaceHooks.autocrossStepped(car);
        CarRaceHooks.pathStep(car, 0.01f, 1);
    }

    static constexpr float kPi = 3.14159265f;
};

TEST_F(AutocrossCourse, LapsAndSplitsAreTimedARestrictedAreaIsPenalisedAndKnowledgeIsWritten)
{
    ASSERT_TRUE(world.KnowledgePath && world.TimingPath == world.KnowledgePath);
    ASSERT_GT(world.ObjectDefCount, 0);
    const Path& path = *world.KnowledgePath;
    const int n = path.NodeCount;
    ASSERT_GE(n, 64);
    const int startNode = 2, cp1 = n / 4, cp2 = n / 2, finish = 3 * n / 4;
    const int markerNode = n / 2 + n / 16;
    const float markerOffset = 8.0f;

    // The course, saved by the layout writer and loaded back from its file.
    std::filesystem::create_directories("data/layout");
    std::filesystem::create_directories("data/knw");
    const LayoutObject objects[] = {
        RouteObject(path.Nodes[startNode], 0, false),
        RouteObject(path.Nodes[finish], 0, true),
        RouteObject(path.Nodes[cp1], 1, true),
        RouteObject(path.Nodes[cp2], 2, true),
        // Route points 0 and 1 (15 m round), and a restricted area 3 m round beside the road.
        RoutePoint(path.Nodes[n / 3], 0),
        RoutePoint(path.Nodes[2 * n / 3], 1),
        RecordAt(path.Nodes[markerNode], markerOffset, LAYOUT_FLAG_MARK | 3 << 2,
                 LAYOUT_CONTROL_INDEX),
    };
    for (const LayoutObject& o : objects)
        ASSERT_EQ(AddObject(o, 0, 0, nullptr, nullptr, 0), 1);
    std::string error;
    ASSERT_TRUE(SaveLayout("TB1_course", nullptr, &error)) << error;
    ClearLayout();
    ASSERT_TRUE(LoadLayout("TB1_course", &error)) << error;
    ASSERT_EQ(ControlObjectCount(), 2);
    ASSERT_EQ(AutocrossActive, 1);
    ASSERT_EQ(GateCount, 3) << state->LastMessage();
    EXPECT_EQ(CheckpointCount(world), 3) << "the route's lines time the laps";

    PlayerSlot& slot = AddDriver();
    state->race->LapsCode = 2;
    SessionKind = SESSION_RACE;
    RaceOptions.UpdatePath = 1;
    ASSERT_TRUE(LoadPlayerCar(0));
    RaceStart(*state->screen, 0, 0, 0);
    Car* car = slot.Car;
    ASSERT_NE(car, nullptr);
    EXPECT_NEAR(car->Pos.x, RouteStartPos.x, 65536) << "placed at the layout's start";
    EXPECT_NEAR(car->Pos.y, RouteStartPos.y, 65536);
    ASSERT_EQ(RaceOf(car).LearnsPath, 1);

    // Leaving before any lap writes no knowledge.
    const std::string file = "data/knw/TB1.trs";
    std::filesystem::remove(file);
    SaveCarKnowledge();
    EXPECT_FALSE(std::filesystem::exists(file));

    // The green light, and the car's own start step.
    RaceStartsGreen(car);
    const int32_t start = RaceOf(car).RaceStartStep;
    ASSERT_GT(start, car->StepCount);
    while (car->StepCount < start) {
        ++car->StepCount;
        CarRaceHooks.autocrossStepped(car);
    }
    EXPECT_EQ(RaceOf(car).LapStartStep, start);
    EXPECT_EQ(RaceOf(car).NextLine, 2);

    // Two laps from the start; the second runs through the restricted area.
    PacketCapture::Queued().clear();
    ClearMessages();
    int lapsSeen = 0;
    for (int k = startNode; k < finish + n + 4; ++k) {
        const int lap = k < finish + 4 ? 1 : 2;
        const int i = k % n;
        const float offset =
            lap == 2 && i >= markerNode - 1 && i <= markerNode + 1 ? markerOffset : 0.0f;
        for (int s = 0; s < 8; ++s)
            StepAt(car, path, i, s / 8.0f, offset);
        if (RaceOf(car).LapsDone > lapsSeen) {
            lapsSeen = RaceOf(car).LapsDone;
            if (lapsSeen == 1) {
                EXPECT_EQ(SessionState::Queued(38).size(), 2u) << "two splits on the first lap";
                EXPECT_TRUE(SessionState::Queued(50).empty()) << "a clean first lap";
                EXPECT_EQ(world.KnowledgeChanged, 1);
            }
        }
    }
    EXPECT_EQ(RaceOf(car).LapsDone, 2);
    EXPECT_EQ(SessionState::Queued(38).size(), 4u);
    const std::vector<Packet> laps = SessionState::Queued(39);
    ASSERT_EQ(laps.size(), 2u);
    EXPECT_EQ(laps[0][1], slot.Join.PlayerId);
    EXPECT_EQ(laps[1][2], 2);
    const uint32_t lapTime =
        laps[0][4] | laps[0][5] << 8 | laps[0][6] << 16 | uint32_t(laps[0][7]) << 24;
    EXPECT_GT(lapTime, 0u);
    EXPECT_LT(lapTime, uint32_t(NO_TIME));
    const std::vector<Packet> expectedPenalty = {{50, slot.Join.PlayerId, 45, 2}};
    EXPECT_EQ(SessionState::Queued(50), expectedPenalty);
    EXPECT_EQ(RaceOf(car).Finished, 1);

    // Leaving the session writes the laid knowledge: every node, and it reads back.
    SaveCarKnowledge();
    EXPECT_EQ(world.KnowledgeChanged, 0);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), uintmax_t(12 + 24 * n));
    Path read;
    read.NodeCount = n;
    read.Nodes = new PathNode[n];
    ASSERT_EQ(ReadPathKnowledge(read, file.c_str()), KNOWLEDGE_LOADED);
    int laid = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(read.Nodes[i].Lanes[1].Offset, path.Nodes[i].Lanes[1].Offset) << i;
        if (read.Nodes[i].Lanes[0].Offset != -1.0f)
            ++laid;
    }
    EXPECT_GT(laid, n / 2) << "the car laid rubber round the lap";
}

}  // namespace
