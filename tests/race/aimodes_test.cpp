// The AI driving modes on a laid path: cars alongside bound the line offset, a faster car
// picks a passing side that stays on the road, the end of an open route stops the car, a
// reversing car returns to racing once its nose points within 60 degrees of the line and the
// traction guard closes the throttle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/random.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/wheel.h"
#include "race/aidriver.h"
#include "race/carrace.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/speedplan.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"
#include "track/worldscope.h"

namespace {

constexpr int kNodes = 200;
constexpr float kSpacing = 2.0f;

struct TestCar {
    std::unique_ptr<Car> car = std::make_unique<Car>();
    PathFollower* follower = NewPathFollower();

    TestCar(Path& path, float y, float x, float speed)
    {
        car->HalfWidth = 0.9f;
        car->FrontAxleY = 1.3f;
        car->RearAxleY = -1.3f;
        car->Pos = {FxFromFloat(x), FxFromFloat(y), 0};
        car->Vel = {0.0f, speed, 0.0f};
        car->Speed = speed;
        car->Orient = MatrixIdentity();
        car->Follower = follower;
        follower->FollowPath = &path;
        follower->Node = int(y / kSpacing);
    }
    ~TestCar()
    {
        car->Follower = nullptr;
        DeletePathFollower(follower);
    }
};

// A straight open or closed road along +y with the given limits, a racing line down its
// middle, the driven car in slot 0 and others after it.
struct Road {
    WorldScope scope;
    RaceRecord* saved = CurrentRace;
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    std::unique_ptr<TestCar> own;
    AiDriver* ai = nullptr;
    std::vector<std::unique_ptr<TestCar>> others;

    Road(float left, float right, int flags, float y, float speed)
    {
        LayStraightPath(scope.path, kNodes, kSpacing, left, right, flags);
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        own = std::make_unique<TestCar>(scope.path, y, 0.0f, speed);
        race->Slots[0].Car = own->car.get();
        race->PlayerCount = 1;
        ai = CreateAiDriver(own->car.get(), 4);
        AiDriverReset(*ai, 0);
        ai->Mode = AI_MODE_RACE;
        ai->Follower->FollowPath = &scope.path;
        ai->Follower->Node = own->follower->Node;
        AiPathAllocNodes(ai->Line, kNodes);
        for (int i = 0; i < kNodes; ++i) {
            AiLineNode& n = ai->Line.Nodes[size_t(i)];
            n.Point = scope.path.Nodes[i].Pos;
            n.Dir[1] = 1.0f;
            n.Spacing = kSpacing;
            n.Speed = 40.0f;
        }
    }
    ~Road()
    {
        for (int i = 0; i < MAX_PLAYERS; ++i)
            race->Slots[i].Car = nullptr;
        DestroyAiDriver(ai);
        CurrentRace = saved;
    }
    // A speed plan on the line: every node with this curvature (1/m), outer grip 1.2 and no
    // banking, braking at most maxDecel (m/s^2; 0: no plan).
    void PlanLine(float curvature, float maxDecel)
    {
        ai->Line.LineCar = own->car.get();
        ai->Line.MaxDecel = maxDecel;
        for (AiLineNode& n : ai->Line.Nodes) {
            n.Curvature = curvature;
            n.OuterGripA = n.OuterGripB = 1.2f;
            n.BankFactor = 1.0f;
        }
    }
    void Add(float y, float x, float speed)
    {
        others.push_back(std::make_unique<TestCar>(scope.path, y, x, speed));
        race->Slots[race->PlayerCount++].Car = others.back()->car.get();
    }
};

TEST(AiPassing, TwoCarsAlongsideKeepTheOffsetBetweenThem)
{
    // Both cars beside this one, left and right: it holds its line between them; alone on a
    // side it moves away from the one car.
    struct Case {
        float leftX, rightX;  // 0: no car on that side
        float lo, hi;         // where WantedOffset must lie
    };
    const Case cases[] = {
        {-3.0f, 3.0f, -0.01f, 0.01f}, {-2.0f, 0.0f, 0.5f, 3.0f}, {0.0f, 2.0f, -3.0f, -0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftX + c.rightX);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 30.0f);
        if (c.leftX != 0.0f)
            road.Add(100.0f, c.leftX, 30.0f);
        if (c.rightX != 0.0f)
            road.Add(100.0f, c.rightX, 30.0f);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        EXPECT_GE(road.ai->WantedOffset, c.lo);
        EXPECT_LE(road.ai->WantedOffset, c.hi);
        // The offset moves at most 8 cm a step.
        EXPECT_LE(std::fabs(road.ai->LineOffset), 0.08f + 1e-6f);
    }
}

// A car beside this one's rear half is seen wherever the look-ahead point lies: counted from
// the look-ahead node, a node or two beyond the car at speed, it lay out of reach and the car
// turned into it.
TEST(AiPassing, ACarBesideTheRearIsSeenWhateverNodeTheLookAheadIsIn)
{
    for (const int lookAheadNode : {50, 51, 52}) {
        SCOPED_TRACE(lookAheadNode);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 30.0f);
        road.ai->Follower->Node = lookAheadNode;
        road.Add(98.5f, 2.0f, 30.0f);  // in node 49, 2 m to the right
        AiChooseOffset(*road.ai, lookAheadNode, true);
        EXPECT_LE(road.ai->WantedOffset, -0.5f);
    }
}

TEST(AiPassing, ACarBesideOnTheWayBackMakesItDropInBehind)
{
    // 6.5 m right leaves no room on the road ahead: it must go back, but a car sits between it
    // and the line. It drops in behind that car, 3 m/s slower than it, and waits only behind
    // a car that barely moves.
    struct Case {
        float besideSpeed, cap;  // m/s
    };
    const Case cases[] = {{30.0f, 27.0f}, {20.0f, 17.0f}, {2.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.besideSpeed);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 30.0f);
        road.ai->LineOffset = road.ai->WantedOffset = 6.5f;
        road.own->car->Pos.x = FxFromFloat(6.5f);
        road.Add(100.0f, 3.0f, c.besideSpeed);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        EXPECT_EQ(road.ai->ReturnToLine, 1u);
        EXPECT_EQ(road.ai->Blocked, 1u);
        EXPECT_FLOAT_EQ(road.ai->SpeedCap, c.cap);
        // The offset heads for the bound of the car beside, never past it.
        EXPECT_FLOAT_EQ(road.ai->WantedOffset, 3.0f + (0.9f + 0.9f) * 1.4f);
    }
}

TEST(AiPassing, OfTwoCarsSideBySideOnlyTheOneBehindYields)
{
    // This car must go back to the line past a car beside it. Behind that car along the path
    // it drops in behind; ahead of it, it goes on at its own pace (the other yields), still
    // keeping outside it. Both yielding held two cars side by side until a reset.
    struct Case {
        float otherY;  // m along the road; this car is at 100
        uint32_t blocked;
        float cap;  // m/s
    };
    const Case cases[] = {
        {101.0f, 1u, 27.0f}, {100.4f, 1u, 27.0f}, {99.0f, 0u, 200.0f}, {99.6f, 0u, 200.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherY);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 30.0f);
        road.ai->LineOffset = road.ai->WantedOffset = 6.5f;
        road.own->car->Pos.x = FxFromFloat(6.5f);
        road.Add(c.otherY, 3.0f, 30.0f);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        EXPECT_EQ(road.ai->ReturnToLine, 1u);
        EXPECT_EQ(road.ai->Blocked, c.blocked);
        EXPECT_FLOAT_EQ(road.ai->SpeedCap, c.cap);
        EXPECT_FLOAT_EQ(road.ai->WantedOffset, 3.0f + (0.9f + 0.9f) * 1.4f);
    }
}

TEST(AiPassing, OnABendOnlyOneOfTwoCarsSideBySideYields)
{
    // A bend to the left: node 50 points 0.1 rad right of the road, node 51 0.1 rad left. Two
    // cars level on a narrow road, both too far out to stay, each must go back past the
    // other; the left one's follower is on node 50, the right one's on 51. Each car projected
    // the other onto its own node, and on the bend both found the other ahead: both dropped
    // back, side by side. Exactly one of them yields, whichever of the two drives.
    for (int driven = 0; driven < 2; ++driven) {
        SCOPED_TRACE(driven);
        const float ownX = driven == 0 ? -1.3f : 1.3f;
        Road road(-2.5f, 2.5f, PATH_CLOSED, 101.0f, 30.0f);
        Path& path = road.scope.path;
        path.Nodes[50].DirX = std::sin(0.1f);
        path.Nodes[50].DirY = std::cos(0.1f);
        path.Nodes[51].DirX = -std::sin(0.1f);
        path.Nodes[51].DirY = std::cos(0.1f);
        road.ai->LineOffset = road.ai->WantedOffset = ownX;
        road.own->car->Pos.x = FxFromFloat(ownX);
        road.Add(101.0f, -ownX, 30.0f);
        // The right car's follower lies on node 51.
        if (driven == 0) {
            road.others[0]->follower->Node = 51;
        } else {
            road.own->follower->Node = 51;
            road.ai->Follower->Node = 51;
        }
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        EXPECT_EQ(road.ai->ReturnToLine, 1u);
        // The left car lies 1 cm behind along the path: it alone drops in behind.
        const uint32_t yields = driven == 0 ? 1u : 0u;
        EXPECT_EQ(road.ai->Blocked, yields);
        EXPECT_FLOAT_EQ(road.ai->SpeedCap, yields ? 27.0f : 200.0f);
    }
}

TEST(AiPassing, TheCarBehindThatCannotKeepItsGapAlongsideLifts)
{
    // Cars alongside at 30 m/s, this one at the racing line: the one behind along the path
    // lifts to 3 m/s below the other when its side comes within 0.3 m of the other's body,
    // when the gap pushes it off the road, or when it is squeezed between two cars; the car
    // ahead, a car with room, and one beside a car at rest keep going.
    struct Other {
        float x, y, speed;  // m across and along the road (this car at 0, 100), m/s
    };
    struct Case {
        const char* what;
        float right;  // road's right limit, m
        std::vector<Other> others;
        float cap;  // m/s
    };
    const Case cases[] = {
        {"touching, ahead", 8.0f, {{1.9f, 101.0f, 30.0f}}, 27.0f},
        {"touching, behind", 8.0f, {{1.9f, 99.0f, 30.0f}}, 200.0f},
        {"touching a car at rest", 8.0f, {{1.9f, 101.0f, 0.0f}}, 200.0f},
        {"clear", 8.0f, {{-2.6f, 101.0f, 30.0f}}, 200.0f},
        {"pushed off the road", 2.0f, {{-2.2f, 101.0f, 30.0f}}, 27.0f},
        {"room on the road", 8.0f, {{-2.2f, 101.0f, 30.0f}}, 200.0f},
        {"squeezed", 8.0f, {{-2.4f, 101.0f, 30.0f}, {2.4f, 101.0f, 25.0f}}, 22.0f},
        {"squeezed, ahead", 8.0f, {{-2.4f, 99.0f, 30.0f}, {2.4f, 99.0f, 25.0f}}, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(-8.0f, c.right, PATH_CLOSED, 100.0f, 30.0f);
        for (const Other& o : c.others)
            road.Add(o.y, o.x, o.speed);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        EXPECT_FLOAT_EQ(road.ai->SpeedCap, c.cap);
        EXPECT_EQ(road.ai->Blocked, c.cap < 200.0f ? 1u : 0u);
    }
}

TEST(AiPassing, OnOneNodeOnlyACarAheadAlongThePathIsPassedOrWaitedFor)
{
    // Two cars nearly at rest on the same node, this one turned towards the other: it acts on
    // the other (here: passes it) only when the other lies ahead along the path. Each taking
    // the other for the car ahead, two cars nose to nose waited for each other for ever.
    struct Case {
        float ownY, otherY;  // m along the road, both on node 50
        float headingY;      // +1 nose along the road, -1 turned round
        uint32_t side;       // a passing side chosen
    };
    const Case cases[] = {{100.2f, 101.0f, 1.0f, 1u}, {101.0f, 100.2f, -1.0f, 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownY);
        Road road(-8.0f, 8.0f, PATH_CLOSED, c.ownY, 0.05f);
        road.own->car->Orient.m[0][0] = c.headingY;
        road.own->car->Orient.m[1][1] = c.headingY;
        road.own->car->Vel = {0.0f, 0.05f * c.headingY, 0.0f};
        road.Add(c.otherY, 0.0f, 0.05f);
        AiDriver& ai = *road.ai;
        ai.ToCar[0] = 0.0f;
        ai.ToCar[1] = c.otherY - c.ownY;
        ai.ToCar[2] = 0.0f;
        ai.ToCar[3] = std::fabs(ai.ToCar[1]);
        AiCheckCarAhead(ai, 1, *road.others[0]->car);
        EXPECT_EQ(ai.CarTable[1].SideSet, c.side);
        EXPECT_FLOAT_EQ(ai.SpeedCap, 200.0f);
    }
}

TEST(AiPassing, OffTheRoadACarCrawlingAheadIsNotWaitedFor)
{
    // A car crawls ahead where neither passing side fits the road. On the road behind it this
    // car waits (3 m/s below its speed); off the road itself, where no side can ever fit, or
    // with the crawling car clear of the line, it does not wait and heads back to the line.
    struct Case {
        float left, right;  // road limits, m right of the line
        float narrowAt;     // limits of node 57 (the road 114 m on) -narrowAt..narrowAt; 0 none
        float ownX, otherX, otherY;  // m right of the line / along the road; this car at 100
        uint32_t blocked;
        float cap;  // m/s
    };
    const Case cases[] = {{-1.9f, 1.9f, 0.0f, 0.0f, 1.4f, 108.0f, 1u, 0.3f - 3.0f},
                          {-1.9f, 1.9f, 0.0f, 1.4f, 1.4f, 108.0f, 0u, 200.0f},
                          {-8.0f, 8.0f, 1.0f, -1.6f, -4.0f, 112.0f, 0u, 200.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownX);
        Road road(c.left, c.right, PATH_CLOSED, 100.0f, 5.0f);
        if (c.narrowAt > 0.0f) {
            road.scope.path.Nodes[57].SmoothLeft = -c.narrowAt;
            road.scope.path.Nodes[57].SmoothRight = c.narrowAt;
        }
        road.own->car->Pos.x = FxFromFloat(c.ownX);
        road.ai->LineOffset = road.ai->WantedOffset = c.ownX;
        road.Add(c.otherY, c.otherX, 0.3f);
        AiDriver& ai = *road.ai;
        ai.ToCar[0] = c.otherX - c.ownX;
        ai.ToCar[1] = c.otherY - 100.0f;
        ai.ToCar[2] = 0.0f;
        ai.ToCar[3] = std::sqrt(ai.ToCar[0] * ai.ToCar[0] + ai.ToCar[1] * ai.ToCar[1]);
        AiCheckCarAhead(ai, 1, *road.others[0]->car);
        EXPECT_EQ(ai.CarTable[1].SideSet, 0u);
        EXPECT_EQ(ai.Blocked, c.blocked);
        EXPECT_FLOAT_EQ(ai.SpeedCap, c.cap);
    }
}

TEST(AiPassing, AFasterCarBehindPicksASideThatStaysOnTheRoad)
{
    struct Case {
        const char* what;
        float left, right;  // road limits, m
        int side;           // sign of the chosen offset, 0 none (blocked)
    };
    const Case cases[] = {
        {"room both sides: the side away from it first (right)", -8.0f, 8.0f, 1},
        {"no room on the right", -8.0f, 2.0f, -1},
        {"no room on the left", -2.0f, 8.0f, 1},
        {"no room at all", -2.0f, 2.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(c.left, c.right, PATH_CLOSED, 100.0f, 40.0f);
        road.Add(115.0f, 0.0f, 20.0f);  // 15 m ahead, same lateral position, 20 m/s slower
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        const AiCarEntry& e = road.ai->CarTable[1];
        if (c.side == 0) {
            EXPECT_EQ(e.SideSet, 0u);
            EXPECT_EQ(road.ai->Blocked, 1u);
            EXPECT_FLOAT_EQ(road.ai->SpeedCap, 17.0f);  // its speed less 3 m/s
        } else {
            ASSERT_EQ(e.SideSet, 1u);
            EXPECT_EQ(e.Offset > 0.0f ? 1 : -1, c.side);
            EXPECT_EQ(road.ai->WantedOffset, e.Offset);
            // The chosen offset keeps the car and 0.9 m inside the limits.
            EXPECT_GE(e.Offset - 0.9f - 0.9f, c.left - 1e-4f);
            EXPECT_LE(e.Offset + 0.9f + 0.9f, c.right + 1e-4f);
        }
    }
}

TEST(AiPassing, ACarAheadInTheWayIsFollowedAtAGap)
{
    // The driven car at 100 m doing 30 m/s; one car ahead. A car in the way and close keeps
    // the speed cap below its own speed; far ahead, beside the way or behind it, the cap
    // leaves the car well above that speed.
    struct Case {
        const char* what;
        float left, right;  // road limits, m
        float y, x, speed;  // the other car
        bool capped;        // SpeedCap below the other's speed
    };
    const Case cases[] = {
        {"as fast, 6 m ahead in the way", -8.0f, 8.0f, 106.0f, 0.0f, 30.0f, true},
        {"as fast, 6 m ahead on a narrow road", -2.0f, 2.0f, 106.0f, 0.0f, 30.0f, true},
        {"slower, 8 m ahead, no room to pass", -2.0f, 2.0f, 108.0f, 0.0f, 20.0f, true},
        {"as fast, 60 m ahead", -8.0f, 8.0f, 160.0f, 0.0f, 30.0f, false},
        {"as fast, 8 m ahead, 3 m to the side", -8.0f, 8.0f, 108.0f, 3.0f, 30.0f, false},
        {"as fast, 8 m behind", -8.0f, 8.0f, 92.0f, 0.0f, 30.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(c.left, c.right, PATH_CLOSED, 100.0f, 30.0f);
        road.Add(c.y, c.x, c.speed);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        if (c.capped)
            EXPECT_LT(road.ai->SpeedCap, c.speed);
        else
            EXPECT_GT(road.ai->SpeedCap, 35.0f);
    }
}

// Closing on a slower car, the gap is kept at the braking the line leaves at this speed: in a
// fast bend, where most of the grip holds the car on the line, the cap comes down sooner than
// on the straight. A line without a plan counts on 8 m/s^2 as before.
TEST(AiPassing, InAFastBendTheGapToACarAheadIsKeptEarlier)
{
    // Closing at 20 m/s on a car 25 m ahead, with room to pass it: the car moves out and keeps
    // closing no faster than it could still brake away.
    auto cap = [](float curvature, float maxDecel) {
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 45.0f);
        road.PlanLine(curvature, maxDecel);
        road.Add(125.0f, 0.0f, 25.0f);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        EXPECT_TRUE(road.ai->CarTable[1].SideSet);
        return road.ai->SpeedCap;
    };
    const float straight = cap(0.0f, 10.0f), bend = cap(0.009f, 10.0f);
    EXPECT_LT(straight, 48.0f);
    EXPECT_LT(bend, straight - 2.0f);
    EXPECT_EQ(cap(0.009f, 0.0f), cap(0.0f, 0.0f));
}

// The driver's node is its look-ahead point's, at speed a node or two beyond the car: a car
// just ahead of it in a node behind that one is still followed. Counted from the look-ahead
// node, such a car lay behind and a car closing at 20 m/s ran into its tail.
TEST(AiPassing, ACarJustAheadIsFollowedWhateverNodeTheLookAheadIsIn)
{
    for (const int lookAheadNode : {50, 51, 52}) {
        SCOPED_TRACE(lookAheadNode);
        Road road(-2.0f, 2.0f, PATH_CLOSED, 100.0f, 45.0f);  // no room to pass
        road.ai->Follower->Node = lookAheadNode;
        road.Add(103.5f, 0.0f, 25.0f);  // in node 51
        AiChooseOffset(*road.ai, lookAheadNode, true);
        EXPECT_LT(road.ai->SpeedCap, 25.0f);
    }
}

// The gap runs between the bodies: a body that reaches past the tyres (an overhang of 1.1 m
// ahead of the front axle, 0.9 m behind the rear one) shortens it. Two cars at 40 m/s,
// centres 11 m apart, keep 1.5 m + 0.1 s (5.5 m): with the tyres alone the gap is 8.4 m, with
// the bodies 6.4 m, and the cap lets the car close only as fast as 8 m/s^2 brakes away the
// 2.9 m or 0.9 m left.
TEST(AiPassing, TheGapToACarAheadRunsBetweenTheBodies)
{
    for (const bool bodies : {false, true}) {
        SCOPED_TRACE(bodies);
        Road road(-2.0f, 2.0f, PATH_CLOSED, 100.0f, 40.0f);
        road.Add(111.0f, 0.0f, 40.0f);
        if (bodies) {
            road.own->car->MaxY = 2.4f;
            road.others[0]->car->MinY = -2.2f;
        }
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        const float room = bodies ? 0.9f : 2.9f;
        EXPECT_NEAR(road.ai->SpeedCap, 40.0f + std::sqrt(2.0f * 8.0f * room), 1e-3f);
    }
}

// A car ahead that brakes leaves less of the braking to close with: both at 40 m/s, centres
// 15 m apart, 6.9 m of room beyond the gap kept, the cap lets the car close as fast as
// 8 m/s^2 brakes away that room; with the car ahead braking at 6 m/s^2 only 2 m/s^2 are left,
// and at 9 m/s^2 the least, 0.5 m/s^2. A car gathering speed changes nothing.
TEST(AiPassing, ACarAheadThatBrakesIsFollowedFurtherBack)
{
    struct Case {
        float accel;  // the car ahead's, m/s^2 along its heading
        float decel;  // left to close with
    };
    const Case cases[] = {{0.0f, 8.0f}, {2.0f, 8.0f}, {-6.0f, 2.0f}, {-9.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accel);
        Road road(-2.0f, 2.0f, PATH_CLOSED, 100.0f, 40.0f);
        road.Add(115.0f, 0.0f, 40.0f);
        road.others[0]->car->Accel = {0.0f, c.accel, 0.0f};
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        const float room = 15.0f - 2.6f - (1.5f + 0.1f * 40.0f);
        EXPECT_NEAR(road.ai->SpeedCap, 40.0f + std::sqrt(2.0f * c.decel * room), 1e-3f);
    }
}

// Passing, a car closes 2 m/s faster than it could brake away only once its body clears the
// other's sideways: with the bodies still overlapping it ran into the other's tail.
TEST(AiPassing, ClosingFasterWhilePassingWaitsForTheBodiesToClear)
{
    auto cap = [](float x) {
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 30.0f);
        road.Add(106.0f, x, 25.0f);
        AiCarEntry& e = road.ai->CarTable[1];
        e.SideSet = 1;
        e.Offset = x + 2.52f;  // its side, (0.9 + 0.9) x 1.4 to its right
        e.Countdown = 50;
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        return road.ai->SpeedCap;
    };
    // 0.5 m aside the bodies (1.8 m wide together) overlap; 2 m aside they clear, still in
    // the car's way (within 1.8 m + 0.4 m).
    EXPECT_NEAR(cap(2.0f) - cap(0.5f), 2.0f, 1e-3f);
    EXPECT_LT(cap(0.5f), 35.0f);
}

// Cars are kept apart by how far they reach sideways: the body, or the tyres where they
// stand out further, as on an open-wheeled car with a narrow body. The road's limits keep
// the body's half width (the tyres' without a hull).
TEST(AiCarSideReach, TheWiderOfBodyAndTyres)
{
    struct Case {
        float body, track, tyre;
        float reach, half;
    };
    const Case cases[] = {
        {0.42f, 1.60f, 0.35f, 0.975f, 0.42f},  // open-wheeled: the tyres reach further
        {1.00f, 1.60f, 0.35f, 1.00f, 1.00f},   // saloon: the body
        {0.00f, 1.50f, 0.30f, 0.90f, 0.90f},   // no hull: the tyres
    };
    for (const Case& c : cases) {
        Car car;
        car.HalfWidth = c.body;
        for (WheelDef& d : car.AxleDefs) {
            d.TrackWidth = c.track;
            d.TyreWidth = c.tyre;
        }
        EXPECT_FLOAT_EQ(AiCarSideReach(car), c.reach) << "body " << c.body;
        EXPECT_FLOAT_EQ(AiCarHalfWidth(car), c.half) << "body " << c.body;
    }
}

// A car that gave up its side of a slower car and heads back to the line keeps its gap to
// that car before it is back in line behind it: counted only once in line, it was a few
// metres behind it and too fast to brake.
TEST(AiPassing, ACarWhereThisCarIsHeadingIsFollowed)
{
    for (const float wanted : {0.0f, 3.0f}) {
        SCOPED_TRACE(wanted);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 30.0f);
        road.ai->WantedOffset = wanted;
        road.Add(112.0f, 3.0f, 20.0f);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        if (wanted == 0.0f)
            EXPECT_GT(road.ai->SpeedCap, 35.0f);
        else
            EXPECT_LT(road.ai->SpeedCap, 30.0f);
    }
}

// The passing check looks again only once braking would be needed, counting on the braking
// the line's bend leaves: 8 m/s faster 15 m behind a car, on the straight there is time yet;
// in a bend taken at the limit there is none, and a side is chosen at once.
TEST(AiPassing, InABendThePassingCheckActsSooner)
{
    for (const float curvature : {0.0f, 0.0125f}) {
        SCOPED_TRACE(curvature);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 32.0f);
        road.PlanLine(curvature, 10.0f);
        for (AiLineNode& n : road.ai->Line.Nodes)
            n.Speed = 32.0f;
        road.Add(125.0f, 0.0f, 24.0f);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        const AiCarEntry& e = road.ai->CarTable[1];
        if (curvature == 0.0f) {
            EXPECT_EQ(e.SideSet, 0u);
            EXPECT_EQ(e.Countdown, 10);
        } else {
            EXPECT_EQ(e.SideSet, 1u);
        }
    }
}

TEST(AiPassing, ACarAtRestAheadIsPassedWhereTheRoadAllows)
{
    // Waiting behind a car at rest (both nearly still): a side is still chosen when the road
    // has room, else the car stays blocked behind it.
    struct Case {
        float left, right;
        bool side;
    };
    const Case cases[] = {{-8.0f, 8.0f, true}, {-2.0f, 2.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        Road road(c.left, c.right, PATH_CLOSED, 100.0f, 0.0f);
        road.Add(106.0f, 0.0f, 0.0f);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        EXPECT_EQ(road.ai->CarTable[1].SideSet, c.side ? 1u : 0u);
        EXPECT_EQ(road.ai->Blocked, c.side ? 0u : 1u);
    }
}

TEST(AiPassing, APassingSideNeverTurnsIntoACarAlongside)
{
    // A slower car ahead would be passed on the right, but a car sits alongside on the right:
    // the wanted offset stops at that car's bound and the offset does not move towards it.
    Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 40.0f);
    road.Add(115.0f, 0.0f, 20.0f);
    road.Add(100.0f, 3.0f, 40.0f);
    for (int step = 0; step < 20; ++step)
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
    const float bound = 3.0f - (0.9f + 0.9f) * 1.4f;
    EXPECT_LE(road.ai->WantedOffset, bound + 1e-4f);
    EXPECT_LE(road.ai->LineOffset, bound + 1e-4f);
}

TEST(AiPassing, ACarHeldUpBehindASlowerOneStillPasses)
{
    // Following 12 m behind at the other car's own speed: this car's speed matches the other's,
    // but where its plan is faster it still picks a side where the road has room; a car no
    // faster than the other by its plan stays behind, and so does the queue after the start
    // (slow, or the car ahead still gathering speed).
    struct Case {
        const char* what;
        float left, right;  // road limits, m
        float speed;        // both cars, m/s
        float accel;        // the other car's, m/s^2
        float plan;         // planned speed of the driven car, m/s
        int side;           // sign of the chosen offset, 0 none
    };
    const Case cases[] = {
        {"faster by its plan, room on both sides", -8.0f, 8.0f, 25.0f, 0.0f, 40.0f, 1},
        {"faster by its plan, room on the left only", -8.0f, 2.0f, 25.0f, 0.5f, 40.0f, -1},
        {"no faster by its plan", -8.0f, 8.0f, 25.0f, 0.0f, 25.0f, 0},
        {"faster by its plan, no room", -2.0f, 2.0f, 25.0f, 0.0f, 40.0f, 0},
        {"the car ahead gathers speed", -8.0f, 8.0f, 25.0f, 4.0f, 40.0f, 0},
        {"both slower than 15 m/s", -8.0f, 8.0f, 10.0f, 0.0f, 40.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(c.left, c.right, PATH_CLOSED, 100.0f, c.speed);
        for (AiLineNode& n : road.ai->Line.Nodes)
            n.Speed = c.plan;
        road.Add(112.0f, 0.0f, c.speed);
        road.others.back()->car->Accel = {0.0f, c.accel, 0.0f};
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        const AiCarEntry& e = road.ai->CarTable[1];
        if (c.side == 0) {
            EXPECT_EQ(e.SideSet, 0u);
        } else {
            ASSERT_EQ(e.SideSet, 1u);
            EXPECT_EQ(e.Offset > 0.0f ? 1 : -1, c.side);
        }
    }
}

TEST(AiPassing, APassingSideStaysOnTheRoadAsTheLineSwings)
{
    // The racing line swings 4 m to one side over the next 40 m while the road stays 16 m wide.
    // The passing offset is taken from the line where the car meets the other (15 m ahead, 20
    // m/s slower: 0.75 s on, node 65), so that the car runs clear of it there; over 100 steps
    // the car moves out to it without the room check ever calling it back.
    struct Case {
        float swing;  // m, right positive
        int side;
    };
    const Case cases[] = {{4.0f, -1}, {-4.0f, 1}, {0.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swing);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 40.0f);
        const int at = road.ai->Follower->Node;
        for (int i = 0; i < kNodes; ++i) {
            const int k = i - at;
            const float f = k <= 0 ? 0.0f : k >= 20 ? 1.0f : float(k) / 20.0f;
            road.ai->Line.Nodes[size_t(i)].Offset = c.swing * f;
        }
        road.Add(115.0f, 0.0f, 20.0f);
        for (int step = 0; step < 100; ++step) {
            AiChooseOffset(*road.ai, at, true);
            ASSERT_EQ(road.ai->ReturnToLine, 0u) << "step " << step;
            const AiCarEntry& e = road.ai->CarTable[1];
            ASSERT_EQ(e.SideSet, 1u) << "step " << step;
            EXPECT_EQ(e.Offset > 0.0f ? 1 : -1, c.side);
        }
        const float met = road.ai->Line.Nodes[65].Offset + road.ai->LineOffset;
        EXPECT_GE(std::fabs(met), (0.9f + 0.9f) * 1.4f - 1e-4f);
    }
}

// The racing line sweeps 4 m across the road over the next 40 m, onto a slower car 10 m ahead
// that lies clear of this car now. Where the two meet (the other car 0.7 s and 9 nodes on)
// the line runs 1.2 m from it: the car passes wide of it there, not of where it is now.
// Taking the cars' lateral positions of the moment, the car saw nothing in its way and ran
// down the line into it.
TEST(AiPassing, ACarOnTheLineWhereTheyMeetIsPassedClearOfIt)
{
    Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 40.0f);
    const int at = road.ai->Follower->Node;
    for (int i = 0; i < kNodes; ++i) {
        const int k = i - at;
        const float f = k <= 0 ? 1.0f : k >= 20 ? 0.0f : 1.0f - float(k) / 20.0f;
        road.ai->Line.Nodes[size_t(i)].Offset = 4.0f * f;
    }
    road.own->car->Pos.x = FxFromFloat(4.0f);
    road.Add(110.0f, 0.0f, 25.0f);
    AiChooseOffset(*road.ai, at, true);
    const AiCarEntry& e = road.ai->CarTable[1];
    ASSERT_EQ(e.SideSet, 1u);
    const float w = (AiCarSideReach(*road.own->car) + AiCarSideReach(*road.others[0]->car)) * 1.4f;
    // Where they meet: node 55 (the other car) and 9 more.
    EXPECT_GE(std::fabs(road.ai->Line.Nodes[64].Offset + e.Offset), w - 1e-4f);
}

// Closing at 2 m/s on a car 10 m ahead, this car reaches it in 5 s. The line swings 6 m to
// the right from 80 m on (past 2 s at 30 m/s): passing on the right would leave the road
// there, with the car alongside, so the left is chosen; with the swing 120 m further on the
// right, away from the other car as it lies, fits.
TEST(AiPassing, APassingSideStaysOnTheRoadUntilThisCarReachesTheOther)
{
    for (const int swingAt : {40, 100}) {
        SCOPED_TRACE(swingAt);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 30.0f);
        const int at = road.ai->Follower->Node;
        for (int i = 0; i < kNodes; ++i) {
            AiLineNode& n = road.ai->Line.Nodes[size_t(i)];
            const int k = i - at - swingAt;
            n.Offset = k <= 0 ? 0.0f : k >= 20 ? 6.0f : 6.0f * float(k) / 20.0f;
            n.Speed = 30.0f;
        }
        road.Add(110.0f, 0.0f, 28.0f);
        AiChooseOffset(*road.ai, at, true);
        const AiCarEntry& e = road.ai->CarTable[1];
        ASSERT_EQ(e.SideSet, 1u);
        EXPECT_EQ(e.Offset > 0.0f ? 1 : -1, swingAt == 40 ? -1 : 1);
    }
}

TEST(AiPassing, MovingOutToPassSlowsItsSidewaysSpeedWithSpeed)
{
    // Metres a step the offset moves towards a chosen side: 8 cm up to 15 m/s, above it a
    // sideways speed of at most 120/v m/s (3 cm a step at 40 m/s, 2 cm at 60 m/s).
    struct Case {
        float speed, step;
    };
    const Case cases[] = {{10.0f, 0.08f}, {40.0f, 0.03f}, {60.0f, 0.02f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, c.speed);
        road.Add(105.0f + c.speed * 0.25f, 0.0f, c.speed * 0.5f);
        AiChooseOffset(*road.ai, road.ai->Follower->Node, true);
        ASSERT_EQ(road.ai->CarTable[1].SideSet, 1u);
        EXPECT_NEAR(std::fabs(road.ai->LineOffset), c.step, 1e-5f);
    }
}

TEST(AiRaceMode, TheEndOfAnOpenRouteStops)
{
    struct Case {
        float y;  // m along the route; the last node is at 398 m
        int mode;
    };
    const Case cases[] = {
        {398.5f, AI_MODE_STOPPED}, {397.0f, AI_MODE_STOPPED}, {200.0f, AI_MODE_RACE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Road road(-8.0f, 8.0f, 0, c.y, 20.0f);
        road.own->car->Gear = road.own->car->GearShown = 3;
        road.own->car->Engine.Ignition = 1;
        road.race->StepCount = 1;  // no stuck sample this step
        road.ai->Line.MaxDecel = 10.0f;
        AiRaceMode(*road.ai, AI_STEP, false);
        EXPECT_EQ(road.ai->Mode, c.mode);
    }
}

TEST(AiRaceMode, ACarStuckOnItsRoofAsksForAResetWhereResetsAreAllowed)
{
    // Offline a car on its roof asks to be put back (as the player may); online only when
    // the host allows car resets, else it stops.
    struct Case {
        int online;
        uint32_t hostFlags;
        bool stops;
    };
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {1, 0x80, false}};
    const int savedMp = MpModeOn;
    const uint32_t savedFlags = RaceHostFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online * 2 + (c.hostFlags ? 1 : 0));
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 0.0f);
        Car& car = *road.own->car;
        car.Orient.m[2][2] = -1.0f;
        car.Gear = car.GearShown = 3;
        car.Engine.Ignition = 1;
        for (AiPos2& s : road.ai->RecentPos)
            s = {car.Pos.x, car.Pos.y};
        road.race->StepCount = 256;
        MpModeOn = c.online;
        RaceHostFlags = c.hostFlags;
        AiRaceMode(*road.ai, AI_STEP, false);
        EXPECT_EQ(road.ai->Mode == AI_MODE_STOPPED, c.stops);
    }
    MpModeOn = savedMp;
    RaceHostFlags = savedFlags;
}

// A car that cannot drive on asks to be put back on the road, where the driving modes alone
// would leave it for ever: stuck again after a reversing attempt that ended stuck (deep gravel,
// a car behind), or crawling less than 2 m in 15 s (wheels spinning in gravel), which the 1/8 m
// stuck test never sees. Its first stuck still reverses; a car in the pit lane may wait its
// turn for a while, but one stranded there for a minute asks too (it would keep the race from
// ending), and a car held in its box is not watched until the work of its stop is done.
TEST(AiRaceMode, ACarThatCannotDriveOnAsksForAReset)
{
    struct Case {
        const char* name;
        bool reversedStuck;  // a recovery ended stuck in reverse first
        float crawl;         // m moved per 128-step sample
        int samples;
        int pitState;
        int pitHold;
        bool asks;
        int mode;
    };
    const Case cases[] = {
        {"first stuck reverses", false, 0.0f, 1, 0, 0, false, AI_MODE_RECOVER},
        {"stuck after reversing stuck", true, 0.0f, 1, 0, 0, true, AI_MODE_RACE},
        {"crawling 15 s", false, 0.15f, 13, 0, 0, true, AI_MODE_RACE},
        {"crawling 11 s", false, 0.15f, 9, 0, 0, false, AI_MODE_RACE},
        {"crawling under the pit rules 15 s", false, 0.15f, 13, 1, 0, false, AI_MODE_RACE},
        {"crawling under the pit rules 60 s", false, 0.15f, 48, 1, 0, false, AI_MODE_RACE},
        {"crawling under the pit rules 61 s", false, 0.15f, 49, 1, 0, true, AI_MODE_RACE},
        {"held in the box 61 s", false, 0.0f, 49, 2, 1, false, AI_MODE_RACE},
        {"its work done, unable to drive off", false, 0.0f, 1, 4, 17, false, AI_MODE_RECOVER},
        {"driving slowly", false, 2.5f, 13, 0, 0, false, AI_MODE_RACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 0.0f);
        Car& car = *road.own->car;
        car.Engine.Ignition = 1;
        car.PitState = uint8_t(c.pitState);
        car.PitHold = uint8_t(c.pitHold);
        car.StepCount = 10000;
        road.ai->Line.MaxDecel = 10.0f;
        if (c.crawl == 0.0f) {
            for (AiPos2& s : road.ai->RecentPos)
                s = {car.Pos.x, car.Pos.y};
        }
        if (c.reversedStuck) {
            road.ai->Mode = AI_MODE_RECOVER;
            car.Gear = car.GearShown = GEAR_REVERSE;
            road.race->StepCount = 128;
            AiRecoverMode(*road.ai);
            ASSERT_EQ(road.ai->Mode, AI_MODE_RACE);
            for (AiPos2& s : road.ai->RecentPos)
                s = {car.Pos.x, car.Pos.y};
        }
        car.Gear = car.GearShown = 3;
        const int32_t y0 = car.Pos.y;
        for (int k = 0; k < c.samples; ++k) {
            // Crawling on, then back (spinning wheels rock the car): never 2 m from where
            // the watch began.
            car.Pos.y = y0 + FxFromFloat(c.crawl * float(k % 12));
            car.Speed = c.crawl / 1.28f;
            road.race->StepCount = 256 + 128 * k;
            ++car.StepCount;
            road.ai->Mode = AI_MODE_RACE;
            AiRaceMode(*road.ai, AI_STEP, false);
            if (car.LastPosSendStep != 0)
                break;
            if (k + 1 < c.samples) {
                EXPECT_EQ(road.ai->Mode, AI_MODE_RACE) << k;
            }
        }
        EXPECT_EQ(car.LastPosSendStep != 0, c.asks);
        EXPECT_EQ(road.ai->Mode, c.mode);
    }
}

TEST(AiRecoverMode, AReversingCarReturnsOnceWithinSixtyDegrees)
{
    struct Case {
        float degrees;  // between the car's nose and the line direction
        float speed;
        int mode;
        float brake;
    };
    const Case cases[] = {
        {50.0f, 0.2f, AI_MODE_RACE, 1.0f},     // turned far enough and slow: race
        {50.0f, 2.0f, AI_MODE_RECOVER, 1.0f},  // turned far enough: brake first
        {70.0f, 0.2f, AI_MODE_RECOVER, 0.0f},  // not yet: keep reversing
        {170.0f, 2.0f, AI_MODE_RECOVER, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 0.0f);
        Car& car = *road.own->car;
        road.ai->Mode = AI_MODE_RECOVER;
        road.ai->TargetDir[1] = 1.0f;
        car.Gear = car.GearShown = GEAR_REVERSE;
        road.race->StepCount = 256;
        const float a = c.degrees * 3.14159265f / 180.0f;
        // The nose turned left of +y; the car rolls backwards.
        car.Orient.m[0][1] = -std::sin(a);
        car.Orient.m[1][1] = std::cos(a);
        car.Vel = {std::sin(a) * c.speed, -std::cos(a) * c.speed, 0.0f};
        car.Speed = c.speed;
        AiRecoverMode(*road.ai);
        EXPECT_EQ(road.ai->Mode, c.mode);
        if (c.mode == AI_MODE_RECOVER) {
            EXPECT_EQ(road.ai->BrakeTarget, c.brake);
        }
    }
}

// Reversing out, the driver looks behind first: a car standing within a car's length behind
// the tail holds it on the brake (its next stuck sample leads to a reset) rather than backing
// into it; a car further back or beside leaves the way clear.
TEST(AiRecoverMode, ACarBehindIsNotReversedInto)
{
    struct Case {
        const char* name;
        float x, y;  // the other car; this one stands at (0, 100) facing +y
        float throttle, brake;
    };
    const Case cases[] = {
        {"way clear", 0.0f, 300.0f, 0.5f, 0.0f},
        {"3 m behind", 0.0f, 97.0f, 0.0f, 1.0f},
        {"3 m behind, a little aside", 1.5f, 97.0f, 0.0f, 1.0f},
        {"10 m behind", 0.0f, 90.0f, 0.5f, 0.0f},
        {"beside", 3.0f, 98.0f, 0.5f, 0.0f},
        {"ahead", 0.0f, 104.0f, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 0.0f);
        road.Add(c.y, c.x, 0.0f);
        Car& car = *road.own->car;
        road.ai->Mode = AI_MODE_RECOVER;
        road.ai->TargetDir[1] = 1.0f;
        car.Gear = car.GearShown = GEAR_REVERSE;
        road.race->StepCount = 1;  // no stuck sample this step
        AiRecoverMode(*road.ai);
        EXPECT_EQ(road.ai->Mode, AI_MODE_RECOVER);
        EXPECT_EQ(road.ai->ThrottleTarget, c.throttle);
        EXPECT_EQ(road.ai->BrakeTarget, c.brake);
    }
}

}  // namespace

namespace {

// The state before the frame generator's next value v (x -> 5x + 1; 52429 is 1/5).
int FrameStateBefore(int v)
{
    return int((uint32_t(v - 1) * 52429u) & 0xFFFFu);
}

TEST(AiWaitMode, TheReactionAfterGreenIsTenToThirtyFiveSteps)
{
    struct Case {
        int next;   // the frame generator's next value at green
        int steps;  // steps from green to racing
    };
    const Case cases[] = {{0x0000, 10}, {0xFF00, 35}, {0x8000, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 0.0f);
        road.race->LapsCode = 3;
        SessionKind = SESSION_RACE;
        AiSetMode(*road.ai, AI_MODE_WAIT);
        road.scope.world->StartLightState = 2;
        AiWaitMode(*road.ai);
        EXPECT_EQ(road.ai->WaitSteps, 0);  // reds: nothing drawn
        EXPECT_EQ(road.own->car->CarInputs[CAR_INPUT_HANDBRAKE], 0xFFFF);
        road.scope.world->StartLightState = 4;
        FrameRandom = FrameStateBefore(c.next);
        AiWaitMode(*road.ai);
        EXPECT_EQ(road.ai->WaitSteps, c.steps);
        int steps = 0;
        while (road.ai->Mode == AI_MODE_WAIT && steps < 100) {
            AiWaitMode(*road.ai);
            ++steps;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(road.ai->Mode, AI_MODE_RACE);
    }
}

TEST(AiPitState, TheEndOfTheRaceSendsTheCarOffTheTrack)
{
    struct Case {
        int flags;     // path flags
        int finished;  // the car has taken the flag
        int mode;
    };
    const Case cases[] = {{PATH_CLOSED, 0, AI_MODE_RACE},
                          {PATH_CLOSED, 1, AI_MODE_TO_PITS},
                          {0, 1, AI_MODE_DRIVE_ON}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags * 10 + c.finished);
        Road road(-8.0f, 8.0f, c.flags, 100.0f, 20.0f);
        SessionKind = SESSION_RACE;
        RaceOf(*road.own->car).Finished = uint8_t(c.finished);
        AiPitState(*road.ai, 0);
        EXPECT_EQ(road.ai->Mode, c.mode);
    }
}

TEST(AiGoingNowhere, ACarThatGetsNoFurtherAlongItsRouteGoesNowhere)
{
    // Samples every 128 steps, as the race mode feeds the watch. A car driving round in
    // circles 6 m across (its steering knocked out of true) moves far more than 2 m between
    // samples but never gets on along the ring: it goes nowhere as surely as one standing
    // still. A car crawling on along the ring, or down the pit line, does not.
    struct Case {
        const char* what;
        float radius;  // circle driven (m), 0 for none
        float onward;  // metres along the road per sample
        int pitNodes;  // pit line nodes passed per sample
        bool nowhere;
    };
    const Case cases[] = {{"circling", 6.0f, 0.0f, 0, true},
                          {"standing", 0.0f, 0.0f, 0, true},
                          {"crawling on", 0.0f, 2.5f, 0, false},
                          {"down the pit line", 6.0f, 0.0f, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 5.0f);
        AiDriver& ai = *road.ai;
        bool fired = false;
        for (int k = 0; k <= 3 * AI_NOWHERE_STEPS / 128 && !fired; ++k) {
            const float a = float(k) * 1.3f;
            const float y = 100.0f + c.onward * float(k) + c.radius * std::sin(a);
            const float x = c.radius * (1.0f - std::cos(a));
            ai.Follower->Node = int(y / kSpacing);
            ai.PitLineNode = c.pitNodes * k;
            const FxVector pos = {FxFromFloat(x), FxFromFloat(y), 0};
            fired = AiGoingNowhere(ai, pos, 128 * k, false);
        }
        EXPECT_EQ(fired, c.nowhere);
    }
}

TEST(AiStopMode, AtRestTheCarHoldsAndSwitchesOff)
{
    Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 3.0f);
    Car& car = *road.own->car;
    car.Gear = car.GearShown = 3;
    car.Engine.Ignition = 1;
    road.ai->Line.MaxDecel = 10.0f;
    AiStopMode(*road.ai, true);
    EXPECT_EQ(road.ai->ThrottleTarget, 0.0f);
    EXPECT_FLOAT_EQ(road.ai->BrakeTarget, 0.5f);        // 5 m/s^2 of the line's 10
    EXPECT_EQ(car.CarInputs[CAR_INPUT_SHIFT_DOWN], 1);  // towards neutral below 5 m/s
    car.Speed = 0.0f;
    AiStopMode(*road.ai, true);
    EXPECT_EQ(road.ai->BrakeTarget, 0.0f);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_HANDBRAKE], 0xFFFF);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_IGNITION], 1);
}

// Above 5 m/s the throttle closes while the driven tyres slide past their limit; on loose
// ground only their wheelspin counts: a tyre sliding sideways on the dirt keeps its grip (a
// rear-driven car that lifted there spun in the long dirt bend every lap).
TEST(AiTractionGuard, OnLooseGroundOnlyWheelspinClosesTheThrottle)
{
    constexpr int HARD = 0, DIRT = 5;
    struct Case {
        const char* what;
        int kind;
        float lat, lon;  // tread deflection across and along the wheel (only their ratio counts)
        float slip;      // combined slip, in sliding thresholds
        bool open;
    };
    const Case cases[] = {
        {"hard, sliding sideways", HARD, 1.0f, 0.2f, 3.0f, false},
        {"hard, within the limit", HARD, 1.0f, 0.2f, 0.5f, true},
        {"dirt, sliding sideways", DIRT, 1.0f, 0.2f, 3.0f, true},
        {"dirt, spinning", DIRT, 0.05f, 1.0f, 3.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road(-8.0f, 8.0f, PATH_CLOSED, 100.0f, 20.0f);
        Car& car = *road.own->car;
        ASSERT_TRUE(CarAllocWheels(car, 4));
        car.DriveLayout = 1;
        for (int i = 0; i < 4; ++i) {
            WheelState& w = car.Wheels[i];
            w.AxleIndex = i < 2 ? 0 : 1;
            w.InContact = 1;
            w.SurfaceKind = c.kind;
            w.SlipThreshold = w.SlipThresholdLong = 0.1f;
            w.LatDefl = c.lat;
            w.LongDefl = c.lon;
            w.CombinedSlip = i < 2 ? c.slip * 0.1f : 0.0f;
        }
        car.Gear = car.GearShown = 3;
        EngineRecord& e = car.Engine;
        e.Ignition = 1;
        e.PeakTorque = 300.0f;                       // N m
        e.PeakTorqueSpeed = e.EngineSpeed = 500.0f;  // rad/s
        e.CurveWidth = 300.0f;
        road.race->StepCount = 1;
        road.PlanLine(0.0f, 10.0f);
        AiRaceMode(*road.ai, AI_STEP, false);
        EXPECT_EQ(road.ai->ThrottleTarget > 0.0f, c.open) << "throttle " << road.ai->ThrottleTarget;
    }
}

}  // namespace
