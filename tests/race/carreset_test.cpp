// Path progress across the road and car resets on a straight ring of nodes 2 m apart along
// +y (road -5..5 m, smoothed -4..4 m): the lateral offset and the 20 m reset, the road-limit
// and speed answers that the flags use, the reset spot check, the reset request and the
// start checks against the start position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/packetcapture.h"
#include "core/byteorder.h"
#include "core/messages.h"
#include "core/session.h"
#include "physics/car.h"
#include "race/aidriver.h"
#include "race/carhooks.h"
#include "race/carrace.h"
#include "race/carreset.h"
#include "race/packetqueue.h"
#include "race/pitlane.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"

namespace {

std::vector<std::vector<uint8_t>>& packets = PacketCapture::Queued();

std::vector<uint8_t> Bytes(std::initializer_list<int> b)
{
    std::vector<uint8_t> v;
    for (int x : b)
        v.push_back(uint8_t(x));
    return v;
}

class CarResetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path.Flags = PATH_CLOSED | PATH_TIMING;
        path.NodeCount = 60;
        path.Nodes = new PathNode[60];
        for (int i = 0; i < 60; ++i) {
            PathNode& n = path.Nodes[i];
            n.Pos = {0, i * 2 * 65536, 0};
            n.DirY = 1.0f;
            n.Left = -5.0f;
            n.Right = 5.0f;
            n.SmoothLeft = -4.0f;
            n.SmoothRight = 4.0f;
            n.Distance = float(i * 2);
        }
        path.FinishNode = 0;
        world->TimingPath = &path;
        world->SelectedPath = &path;
        world->CheckpointCount = 1;
        TrackWorld = world.get();
        RaceRecordInit(*race, 0);
        race->PlayerCount = 2;
        for (int i = 0; i < 2; ++i) {
            cars[i].Follower = NewPathFollower();
            cars[i].Follower->FollowPath = &path;
            cars[i].TopSpeed = 60.0f;
            cars[i].Radius = 2.0f;
            cars[i].HalfWidth = 1.0f;
            race->Slots[i].Join.PlayerId = uint8_t(4 + i);
            race->Slots[i].Car = &cars[i];
        }
        // The other car waits far up the ring unless a test moves it.
        Put(cars[1], 0.0f, 100.0f, 0.0f, 0.0f);
        CurrentRace = race.get();
        MpModeOn = 0;
        IsHost = 0;
        RaceHostFlags = 0;
        ClearPitStates();
    }
    void TearDown() override
    {
        ClearPitStates();
        for (int i = 0; i < 2; ++i) {
            race->Slots[i].Car = nullptr;
            DeletePathFollower(cars[i].Follower);
            cars[i].Follower = nullptr;
        }
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        MpModeOn = 0;
        IsHost = 0;
        RaceHostFlags = 0;
    }
    // The car at (x, y) metres moving at (vx, vy) m/s, placed on the path and stepped once.
    void Put(Car& car, float x, float y, float vx, float vy)
    {
        car.Pos = {int32_t(x * 65536.0f), int32_t(y * 65536.0f), 0};
        car.Vel = {vx, vy, 0.0f};
        car.Speed = vx * vx + vy * vy > 0.0f ? std::sqrt(vx * vx + vy * vy) : 0.0f;
        car.Follower->Node = int(y / 2.0f);
        car.Follower->Lost = 0;
        FollowPath(&car, 0.01f, 1);
    }

    PacketCapture capture;
    Path path;
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car cars[2];
};

// Across the road: offset right positive, zones 0..7 over the outer limits, and a local car
// more than 20 m outside the limits stopped and marked for its reset.
TEST_F(CarResetTest, LateralOffsetZoneAndTheTwentyMetreStop)
{
    struct Case {
        float x;
        int zone;
        int reset;
        bool remote;
    } cases[] = {
        {3.0f, 6, 0, false},  {-3.0f, 1, 0, false},  {24.5f, 7, 0, false},
        {25.5f, 7, 1, false}, {-25.5f, 0, 1, false}, {25.5f, 7, 0, true},
    };
    for (const Case& c : cases) {
        Car& car = cars[0];
        car.StartRequest = 0;
        car.IsRemote = c.remote ? 1 : 0;
        car.RemotePlaced = 1;  // a remote car that has its first state record
        Put(car, c.x, 31.0f, 0.0f, 3.0f);
        EXPECT_NEAR(RaceOf(car).LateralOffset, c.x, 1e-4f) << c.x;
        EXPECT_NEAR(RaceOf(car).PathDistance, 31.0f, 1e-4f) << c.x;
        EXPECT_EQ(RaceOf(car).LateralZone, c.zone) << c.x;
        EXPECT_EQ(car.StartRequest, c.reset) << c.x;
        if (c.reset) {
            EXPECT_EQ(car.Vel.y, 0.0f) << "stopped";
        }
    }
    cars[0].IsRemote = 0;
}

// The answers the blue and yellow flags ask: inside the smoothed limits (strictly), faster
// than the speed reference (half the blend's bend value, 5 m/s here, or of the top speed).
TEST_F(CarResetTest, RoadLimitsSpeedReferenceAndTheYellowFlagRaise)
{
    Car& car = cars[0];
    struct Case {
        float x, vx, vy;
        int stopped;
        int inside, fast, raise;
        const char* what;
    } cases[] = {
        {0.0f, 0.0f, 20.0f, 0, 1, 1, 0, "racing"},
        {0.0f, 0.0f, 1.0f, 0, 1, 0, 1, "slow on the road"},
        {4.0f, 0.0f, 20.0f, 0, 0, 1, 0, "on the smoothed limit counts as off"},
        {7.0f, 0.0f, 1.0f, 1, 0, 0, 0, "parked off the road"},
        {7.0f, -2.0f, 1.0f, 0, 0, 0, 1, "slow, coming back onto the road"},
        {7.0f, 1.0f, 1.0f, 0, 0, 0, 0, "slow, going further off"},
        {-7.0f, 2.0f, 1.0f, 0, 0, 0, 1, "slow, coming back from the left"},
    };
    for (const Case& c : cases) {
        Put(car, c.x, 31.0f, c.vx, c.vy);
        car.Stopped = uint8_t(c.stopped);
        EXPECT_NEAR(RaceOf(car).PathSpeedRef, 5.0f, 1e-4f);
        EXPECT_EQ(CarInsideRoadLimits(&car), c.inside) << c.what;
        EXPECT_EQ(CarAboveSpeedReference(&car), c.fast) << c.what;
        EXPECT_EQ(CarYellowFlagRaise(&car), c.raise) << c.what;
    }
    // Fast along the road but turned across it.
    Put(car, 0.0f, 31.0f, 0.0f, 20.0f);
    car.Orient = MatrixIdentity();
    car.Orient.m[0][1] = -1.0f;
    car.Orient.m[1][1] = 0.0f;
    EXPECT_EQ(CarYellowFlagRaise(&car), 1);
    car.Orient = MatrixIdentity();
}

// A slow car rejoining from off the road raises the yellow flag at the third check (packet
// 70 with 130); back up to speed on the road it lowers it (70 with 2).
TEST_F(CarResetTest, SlowCarOffTheRoadRaisesTheYellowFlag)
{
    Car& car = cars[0];
    PlayerSlot* player = &race->Slots[0];
    race->StartDelay = 0;
    auto check = [&](int n) {
        car.StepCount = 1232 + 32 * n;
        CarPeriodicRaceChecks(&car, player);
    };
    Put(car, 7.0f, 31.0f, -2.0f, 1.0f);
    for (int n = 0; n < 3; ++n)
        check(n);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], Bytes({70, 4, 130, 0}));
    Put(car, 0.0f, 31.0f, 0.0f, 20.0f);
    for (int n = 3; n < 5; ++n)
        check(n);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1], Bytes({70, 4, 2, 0}));
    // Parked off the road: nothing is raised.
    packets.clear();
    Put(car, 7.0f, 31.0f, 0.0f, 0.0f);
    car.Stopped = 1;
    for (int n = 5; n < 10; ++n)
        check(n);
    EXPECT_TRUE(packets.empty());
}

// The reset spot check: codes 1 (another car near or coming), 2 (near a recently reset car's
// spot), 3 (a car up to speed 1..30 nodes before the spot), 4 (no such node); a spot off the
// road is moved onto it and marked.
TEST_F(CarResetTest, SpotCheckCodes)
{
    Car& car = cars[0];
    Car& other = cars[1];
    Put(car, 0.0f, 41.0f, 0.0f, 0.0f);
    uint8_t rec[CAR_RESET_BYTES] = {PKT_CAR_RESET};
    auto check = [&]() {
        FillCarPosRecord(rec, &car, &race->Slots[0]);
        return CarPathSpotCheck(rec, &race->Slots[0]);
    };
    EXPECT_EQ(check(), SPOT_FREE);
    EXPECT_EQ(rec[1], 4);
    EXPECT_EQ(GetLeI32(rec + 4), 20);

    Put(other, 2.0f, 44.0f, 0.0f, 0.0f);
    EXPECT_EQ(check(), SPOT_NEAR_CAR) << "3.6 m apart, radii 4 m";
    Put(other, 2.0f, 48.0f, 0.0f, -2.0f);
    EXPECT_EQ(check(), SPOT_NEAR_CAR) << "7.3 m away but closing at 2 m/s";
    Put(other, 2.0f, 48.0f, 0.0f, 2.0f);
    EXPECT_EQ(check(), SPOT_FREE) << "moving away";

    Put(other, 0.0f, 80.0f, 0.0f, 0.0f);
    other.StepCount = 1000;
    RaceOf(other).ResetPos = {0, 44 * 65536, 0};
    RaceOf(other).ResetStep = other.StepCount - 100;
    EXPECT_EQ(check(), SPOT_NEAR_RESET);
    RaceOf(other).ResetStep = other.StepCount - 600;
    EXPECT_EQ(check(), SPOT_FREE) << "not recent";
    RaceOf(other).ResetStep = -1;

    Put(other, 0.0f, 1.0f, 0.0f, 6.0f);
    EXPECT_EQ(check(), SPOT_YELLOW) << "20 nodes before, faster than its reference";
    Put(other, 0.0f, 1.0f, 0.0f, 4.0f);
    EXPECT_EQ(check(), SPOT_FREE) << "slower than its reference";
    Put(other, 0.0f, 70.0f, 0.0f, 6.0f);
    EXPECT_EQ(check(), SPOT_FREE) << "past the spot";
    Put(other, 0.0f, 21.0f, 0.0f, 20.0f);
    EXPECT_EQ(check(), SPOT_NEAR_CAR) << "20 m before at 20 m/s reaches the spot first";
    Put(other, 0.0f, 100.0f, 0.0f, 0.0f);

    FillCarPosRecord(rec, &car, &race->Slots[0]);
    PutLe32(rec + 4, 60);
    EXPECT_EQ(CarPathSpotCheck(rec, &race->Slots[0]), SPOT_OUTSIDE_PATH);
    PutLe32(rec + 4, uint32_t(-1));
    EXPECT_EQ(CarPathSpotCheck(rec, &race->Slots[0]), SPOT_OUTSIDE_PATH);

    // 6 m right of a road whose outer edge leaves 4 m for the car: moved to 3 m.
    Put(car, 6.0f, 41.0f, 0.0f, 0.0f);
    FillCarPosRecord(rec, &car, &race->Slots[0]);
    EXPECT_EQ(rec[3], 0);
    EXPECT_EQ(CarPathSpotCheck(rec, &race->Slots[0]), SPOT_FREE);
    EXPECT_EQ(rec[3], 1);
    EXPECT_FLOAT_EQ(GetLeF32(rec + 8), 3.0f);
    EXPECT_EQ(GetLeI32(rec + 12), 3 * 65536);
    EXPECT_EQ(GetLeI32(rec + 16), 41 * 65536) << "the spot lies halfway to the next node";
    // A peer's record whose offset is no number is taken as the road's centre.
    PutLe32(rec + 8, 0x7fc00000u);
    EXPECT_EQ(CarPathSpotCheck(rec, &race->Slots[0]), SPOT_FREE);
}

// A car stopped outside the world's height band (fallen through or thrown off it) is put back
// at the road's height on the node's cross line: the stream never places a car out there, so a
// spot left at the car's own height kept it waiting for ever. Inside the band the height stays.
TEST_F(CarResetTest, ASpotOutsideTheHeightBandGoesBackToTheRoad)
{
    struct Case {
        float x, z;  // the car, m
        bool moved;
        float spotX, spotZ;
    };
    // The road here lies 2 m up; the car sits 41 m along, between nodes 20 and 21.
    const Case cases[] = {
        {1.0f, 2.5f, false, 1.0f, 2.5f},      // on the road
        {1.0f, -25.0f, true, 1.0f, 2.0f},     // fell through it
        {1.0f, 85.0f, true, 1.0f, 2.0f},      // thrown above the world
        {6.0f, -30.0f, true, 3.0f, 2.0f},     // beside the road and below it
        {6.0f, -3.0f, true, 3.0f, 2.0f},      // beside the road, in the band
        {1.0f, -19.5f, false, 1.0f, -19.5f},  // low but inside the band
    };
    for (int i = 0; i < path.NodeCount; ++i)
        path.Nodes[i].Pos.z = 2 * 65536;
    Car& car = cars[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        Put(car, c.x, 41.0f, 0.0f, 0.0f);
        car.Pos.z = int32_t(c.z * 65536.0f);
        uint8_t rec[CAR_RESET_BYTES] = {PKT_CAR_RESET};
        FillCarPosRecord(rec, &car, &race->Slots[0]);
        EXPECT_EQ(CarPathSpotCheck(rec, &race->Slots[0]), SPOT_FREE);
        EXPECT_EQ(rec[3], c.moved ? 1 : 0);
        EXPECT_EQ(GetLeI32(rec + 12), int32_t(c.spotX * 65536.0f));
        EXPECT_EQ(GetLeI32(rec + 16), 41 * 65536);
        EXPECT_EQ(GetLeI32(rec + 20), int32_t(c.spotZ * 65536.0f));
    }
}

// The reset request: offline the checked packet 80 is queued (once per 200 steps); a refused
// key press says why; a pending reset on a host that allows none sends reason 2, whose text
// says so.
TEST_F(CarResetTest, ResetRequestAndItsRefusals)
{
    Car& car = cars[0];
    Put(car, 0.0f, 41.0f, 0.0f, 0.0f);
    car.StepCount = 5000;
    car.StartRequest = 1;
    SendPendingCarState(&car);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].size(), size_t(CAR_RESET_BYTES));
    EXPECT_EQ(packets[0][0], PKT_CAR_RESET);
    EXPECT_EQ(packets[0][1], 4);
    car.StepCount = 5199;
    SendPendingCarState(&car);
    EXPECT_EQ(packets.size(), 1u) << "at most once per 200 steps";

    ClearMessages();
    Put(cars[1], 1.0f, 42.0f, 0.0f, 0.0f);
    car.StepCount = 5400;
    SendCarPosition(&car, 1);
    EXPECT_EQ(packets.size(), 1u);
    ASSERT_GE(MessageLineCount(), 1);
    EXPECT_STREQ(MessageLineText(MessageLineCount() - 1), "Can't reset - could hit another car");

    packets.clear();
    MpModeOn = 1;
    IsHost = 1;
    car.StartRequest = 1;
    SendPendingCarState(&car);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], Bytes({17, 9, 4, 2}));
    EXPECT_EQ(car.StartRequest, 2);
    EXPECT_STREQ(CarEventReasonText(CAR_EVENT_RESET_REFUSED), "CAR RESET NOT ALLOWED");
    car.StepCount = 6000;
    SendCarPosition(&car, 1);
    EXPECT_STREQ(MessageLineText(MessageLineCount() - 1), "Car reset is not allowed on this host");
}

// The AI's reset request: a car stuck in the gravel beside a car at rest is refused its own
// spot for ever (the other car stays near it), so the AI's request moves the spot on along the
// road until one is free; with the way clear it keeps its own spot, and a car moving is never
// reset. One bouncing up and down under the road (no wheel on it) is at rest across the
// ground and goes back onto the road. A car coming up the road behind refuses the spots it
// would reach within 4 s or that would need a yellow flag: the spot moves on past them, up to
// a quarter of the ring (15 nodes of this 60), where 12 nodes found none in a field racing
// past. It never moves on past a timing line: short of one, it moves back along the road.
TEST_F(CarResetTest, AnAiResetSpotMovesOnPastACarNearIt)
{
    struct Case {
        const char* name;
        float otherX, otherY;  // the other car, m
        float otherSpeed;      // up the road, m/s
        float speed;           // of the stuck car across the ground
        float climb;           // and up or down, m/s
        int node;              // of the queued reset, -1 none
        float x;               // its spot across the road
        int split = -1;        // node of a split line, -1 none
        bool again = false;    // a reset put it here 10 s ago
    };
    // The stuck car stands 6 m right of the middle (1 m past the edge) at 41 m, node 20: its
    // own spot goes back onto the road at 3 m (4 m smoothed limit less its half width).
    const Case cases[] = {
        {"way clear", 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 20, 3.0f},
        {"car at rest beside", 6.0f, 43.0f, 0.0f, 0.0f, 0.0f, 23, 3.0f},
        {"car at rest on the road ahead", 3.0f, 44.5f, 0.0f, 0.0f, 0.0f, 24, 3.0f},
        {"still moving", 6.0f, 43.0f, 0.0f, 3.0f, 0.0f, -1, 0.0f},
        {"bouncing under the road", 0.0f, 100.0f, 0.0f, 0.0f, 7.0f, 20, 3.0f},
        // A car above its speed reference at node 3 would need a yellow flag at the 30 nodes
        // ahead of it: the first free spot is node 34, 14 nodes on.
        {"car coming at 10 m/s", 0.0f, 6.0f, 10.0f, 0.0f, 0.0f, 34, 3.0f},
        // At 20 m/s it also reaches every spot up to 90 m within 4 s: none in a quarter of
        // the ring.
        {"car coming at 20 m/s", 0.0f, 6.0f, 20.0f, 0.0f, 0.0f, -1, 0.0f},
        // Never past a timing line: a car put beyond a split misses it, and its lap is not
        // counted. Up to the line the spots are the ones the car coming refuses, and so are
        // the ones behind. With the way back clear the spot moves back instead.
        {"car coming, a split at node 30", 0.0f, 6.0f, 10.0f, 0.0f, 0.0f, -1, 0.0f, 30},
        {"car at rest beside, a split at node 23", 6.0f, 43.0f, 0.0f, 0.0f, 0.0f, 19, 3.0f, 23},
        // Put back here 10 s ago and no further on: this stretch does not hold the car, and
        // the spot moves on past it, over the split too.
        {"put back here before, a split at node 23", 6.0f, 43.0f, 0.0f, 0.0f, 0.0f, 23, 3.0f, 23,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packets.clear();
        path.CheckpointNode[0] = c.split;
        world->CheckpointCount = c.split < 0 ? 1 : 2;
        Car& car = cars[0];
        Put(cars[1], c.otherX, c.otherY, 0.0f, c.otherSpeed);
        Put(car, 6.0f, 41.0f, 0.0f, c.speed);
        car.Vel.z = c.climb;
        car.Speed = std::sqrt(c.speed * c.speed + c.climb * c.climb);
        car.StepCount = 5000;
        car.LastPosSendStep = 0;
        RaceOf(car).ResetStep = c.again ? 4000 : -1;
        RaceOf(car).ResetPos = car.Pos;
        uint8_t own[CAR_RESET_BYTES] = {PKT_CAR_RESET};
        FillCarPosRecord(own, &car, &race->Slots[0]);
        SendAiCarPosition(&car);
        if (c.node < 0) {
            EXPECT_TRUE(packets.empty());
            if (c.otherSpeed > 0.0f) {
                // A refused request sent nothing: the next sample, 128 steps on, asks again
                // once the car coming has passed (not 200 steps on, as after a sent one), but
                // no sooner than 100 steps on.
                Put(cars[1], 0.0f, 100.0f, 0.0f, 0.0f);
                car.StepCount += 99;
                SendAiCarPosition(&car);
                EXPECT_TRUE(packets.empty());
                car.StepCount += 29;
                SendAiCarPosition(&car);
                ASSERT_EQ(packets.size(), 1u);
                EXPECT_EQ(GetLeI32(packets[0].data() + 4), 20);
            }
            continue;
        }
        ASSERT_EQ(packets.size(), 1u);
        const std::vector<uint8_t>& p = packets[0];
        ASSERT_EQ(p.size(), size_t(CAR_RESET_BYTES));
        EXPECT_EQ(p[0], PKT_CAR_RESET);
        EXPECT_EQ(p[1], 4);
        EXPECT_EQ(GetLeI32(p.data() + 4), c.node);
        EXPECT_EQ(GetLeI32(p.data() + 12), int32_t(c.x * 65536.0f));
        EXPECT_EQ(GetLeI32(p.data() + 16), (c.node * 2 + 1) * 65536) << "halfway to the next node";
        if (c.node != 20) {
            // The plain request is refused there: the car would wait for ever.
            packets.clear();
            car.LastPosSendStep = 0;
            SendCarPosition(&car, 0);
            EXPECT_TRUE(packets.empty());
            // The same car fallen out of the world: its pending reset takes the AI's form
            // when an AI drives it.
            AiDriver* ai = CreateAiDriver(&car, 4);
            race->Slots[0].Ai = ai;
            car.StartRequest = 1;
            car.LastPosSendStep = 0;
            SendPendingCarState(&car);
            race->Slots[0].Ai = nullptr;
            DestroyAiDriver(ai);
            ASSERT_EQ(packets.size(), 1u);
            EXPECT_EQ(GetLeI32(packets[0].data() + 4), c.node);
        }
    }
}

// On a short circuit full of cars a fast one is always coming up within 30 nodes of every
// spot, and an AI car on its roof waited for minutes. After 10 s of refused requests a spot
// that only such a car objects to will do; never one that a car is near or reaches within
// 4 s. A request long after the last refused one starts the wait again.
TEST_F(CarResetTest, AnAiCarRefusedForLongTakesASpotAFastCarIsComingUpTo)
{
    path.CheckpointNode[0] = 30;  // a split: the spot moves on no further than node 29
    world->CheckpointCount = 2;
    Car& car = cars[0];
    Put(car, 6.0f, 41.0f, 0.0f, 0.0f);
    car.LastPosSendStep = 0;
    RaceOf(car).ResetStep = -1;
    // The car coming at 10 m/s from node 3 reaches the spots up to node 24 within 4 s and
    // needs a yellow flag at those up to node 33.
    auto ask = [&](int32_t step) {
        Put(cars[1], 0.0f, 6.0f, 0.0f, 10.0f);
        packets.clear();
        car.StepCount = step;
        SendAiCarPosition(&car);
        return packets.empty() ? -1 : GetLeI32(packets[0].data() + 4);
    };
    int32_t step = 5000;
    for (; step < 5000 + 1000; step += 128)
        ASSERT_EQ(ask(step), -1) << step;
    EXPECT_EQ(ask(step), 25);
    // Granted, the next wait starts from nothing; so does one after a long break.
    step += 300;
    EXPECT_EQ(ask(step), -1);
    step += 600;
    for (const int32_t start = step; step < start + 1000; step += 128)
        ASSERT_EQ(ask(step), -1) << step;
    EXPECT_EQ(ask(step), 25);
}

// Before the green light in a race with laps: 0.5 m from the start position is a false start
// (once), 6 m with the start flag clear is a jump start that sends the car to the pits.
TEST_F(CarResetTest, StartChecksAgainstTheStartPosition)
{
    Car& car = cars[0];
    race->LapsCode = 5;
    SessionKind = SESSION_RACE;
    world->StartLightState = 1;
    world->PitZoneCount = 1;
    car.Pos = {0, 41 * 65536, 0};
    CarRaceInit(&car);
    EXPECT_EQ(RaceOf(car).StartPos.y, 41 * 65536) << "the grid place";
    struct Case {
        float y;
        int flag;
        std::vector<uint8_t> want;
    } cases[] = {
        {41.4f, 1, {}}, {41.6f, 1, Bytes({66, 4, 1, 3})}, {41.6f, 1, {}},
        {47.5f, 1, {}}, {47.5f, 0, Bytes({17, 9, 4, 4})}, {49.0f, 0, {}},
    };
    for (const Case& c : cases) {
        packets.clear();
        SessionStartFlag = c.flag;
        car.Pos = {0, int32_t(c.y * 65536.0f), 0};
        CarSendDelayedPackets(&car);
        if (c.want.empty())
            EXPECT_TRUE(packets.empty()) << c.y;
        else
            EXPECT_EQ(packets, std::vector<std::vector<uint8_t>>{c.want}) << c.y;
    }
    EXPECT_EQ(RaceOf(car).StartReported, 2);
    // Half the 16.16 range away on both axes: the distance saturates, nothing overflows.
    packets.clear();
    car.Pos = {FxWrapAdd(RaceOf(car).StartPos.x, INT32_MIN),
               FxWrapAdd(RaceOf(car).StartPos.y, INT32_MIN), 0};
    CarSendDelayedPackets(&car);
    EXPECT_TRUE(packets.empty());
    SessionStartFlag = 1;
    SessionKind = SESSION_NONE;
    SessionFalseStart = 0;
}

// A changed value's packet goes 100 steps after its last change.
TEST_F(CarResetTest, DelayedPacketsGoAfterTheirKeySettles)
{
    Car& car = cars[0];
    world->StartLightState = 4;
    RaceOf(car).CameraByte = 2;
    race->Slots[0].Join.PitOptions[2] = 70;
    CarDelaySend(&car, 2);
    for (int i = 0; i < 50; ++i)
        CarSendDelayedPackets(&car);
    CarDelaySend(&car, 2);
    CarDelaySend(&car, 1);
    for (int i = 0; i < 99; ++i)
        CarSendDelayedPackets(&car);
    EXPECT_TRUE(packets.empty());
    CarSendDelayedPackets(&car);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], Bytes({56, 4, 0, 0, 0, 0, 70, 0}));
    EXPECT_EQ(packets[1], Bytes({81, 4, 2, 0}));
    for (int i = 0; i < 200; ++i)
        CarSendDelayedPackets(&car);
    EXPECT_EQ(packets.size(), 2u);
}

}  // namespace
