// Path progress on a straight ring of nodes 2 m apart along +y: the follower moves on and
// back as the car crosses the cross lines, the finish and split nodes fire the lap hooks,
// and reversing over five lines in a hot-lap session spoils this lap only.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "common/packetcapture.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/layout.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"

namespace {

std::vector<std::vector<uint8_t>>& queued = PacketCapture::Queued();

class FollowPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path.Flags = PATH_CLOSED | PATH_TIMING;
        path.NodeCount = 40;
        path.Nodes = new PathNode[40];
        for (int i = 0; i < 40; ++i) {
            PathNode& n = path.Nodes[i];
            n.Pos = {0, i * 2 * 65536, 0};
            n.DirY = 1.0f;
            n.Left = -5.0f;
            n.Right = 5.0f;
            n.Distance = float(i * 2);
        }
        path.FinishNode = 10;
        path.CheckpointNode[0] = 20;
        world->TimingPath = &path;
        world->CheckpointCount = 2;
        TrackWorld = world.get();
        follower = NewPathFollower();
        follower->FollowPath = &path;
        car.Follower = follower;
        RaceRecordInit(*race, 0);
        race->PlayerCount = 1;
        race->Slots[0].Join.PlayerId = 4;
        race->Slots[0].Car = &car;
        CurrentRace = race.get();
    }
    void TearDown() override
    {
        race->Slots[0].Car = nullptr;
        CurrentRace = nullptr;
        TrackWorld = nullptr;
        car.Follower = nullptr;
        DeletePathFollower(follower);
    }
    // Places the car y metres up the ring, moving at vy m/s, and runs one step.
    void At(float y, float vy)
    {
        car.Pos = {0, int32_t(y * 65536.0f), 0};
        car.Vel = {0.0f, vy, 0.0f};
        FollowPath(&car, 0.01f, 1);
    }

    PacketCapture capture;
    Path path;
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    PathFollower* follower = nullptr;
    Car car;
};

TEST_F(FollowPathTest, NodesMoveOnAndTheLinesFireOnce)
{
    follower->Node = 8;
    RaceOf(car).NextLine = 3;  // a lap is complete at line 1
    RaceOf(car).LapsDone = 4;
    car.IsRemote = 1;  // a remote car counts its own laps at the line
    car.RemotePlaced = 1;
    At(17.0f, 20.0f);
    EXPECT_EQ(follower->Node, 8) << "before node 9's line";
    At(18.0f, 20.0f);
    EXPECT_EQ(follower->Node, 8) << "exactly on the line is still between";
    At(18.5f, 20.0f);
    EXPECT_EQ(follower->Node, 9);
    At(20.5f, 20.0f);
    EXPECT_EQ(follower->Node, 10);
    EXPECT_EQ(RaceOf(car).LapsDone, 5);
    At(20.9f, 20.0f);
    At(21.5f, 20.0f);
    EXPECT_EQ(RaceOf(car).LapsDone, 5) << "standing on the line's node counts nothing more";
    // Round the ring: the last node's next is node 0.
    follower->Node = 39;
    At(0.5f, 20.0f);
    EXPECT_EQ(follower->Node, 0);
}

TEST_F(FollowPathTest, ReversingOverFiveLinesSpoilsThisHotLapOnlyAndForwardRecovers)
{
    race->HotLapMode = 1;
    race->HlvcMode = 1;
    race->HlvcThisLap = HLVC_VALID;
    race->HlvcNextLap = HLVC_VALID;
    follower->Node = 30;
    float y = 60.5f;
    for (int pass = 1; pass <= 4; ++pass) {
        y -= 2.0f;
        At(y, -3.0f);
        EXPECT_EQ(RaceOf(car).WrongWayCounter, pass);
    }
    EXPECT_EQ(race->HlvcThisLap, HLVC_VALID);
    // Forward again over one line: the count drops by one.
    y += 2.0f;
    At(y, 3.0f);
    EXPECT_EQ(RaceOf(car).WrongWayCounter, 3);
    for (int pass = 0; pass < 2; ++pass) {
        y -= 2.0f;
        At(y, -3.0f);
    }
    EXPECT_EQ(RaceOf(car).WrongWayCounter, 5);
    EXPECT_EQ(race->HlvcThisLap, HLVC_INVALID);
    EXPECT_EQ(race->HlvcNextLap, HLVC_VALID);
}

struct Direct {
    int conn;  // -1 broadcast
    std::vector<uint8_t> bytes;
};
std::vector<Direct> directs;
std::vector<std::pair<int, int>> connRules;

// The wrong-way rule on a host: passes of 6 (in gear, throttle above 16384) cross 15 on the
// third, 45 on the eighth and 60 on the tenth; a warning goes to the player's connection,
// the action is broadcast and applied to the connection, and an AI goes to spectate.
TEST_F(FollowPathTest, WrongWayPassesWarnTwiceThenApplyTheRule)
{
    RacePackets.SendToConn = [](int conn, const uint8_t* b, int n) {
        directs.push_back({conn, std::vector<uint8_t>(b, b + n)});
    };
    RacePackets.Broadcast = [](const uint8_t* b, int n) {
        directs.push_back({-1, std::vector<uint8_t>(b, b + n)});
    };
    RacePackets.ConnRule = [](int conn, int rule) { connRules.emplace_back(conn, rule); };
    AutoKickArmed = 1;
    HostWrongWayRule = 1;
    for (int type : {PLAYER_REMOTE_HUMAN, PLAYER_LOCAL_AI}) {
        directs.clear();
        connRules.clear();
        queued.clear();
        race->Slots[0].Join.Type = uint8_t(type);
        race->Slots[0].Join.Conn = 2;
        RaceOf(car).WrongWayCounter = 0;
        car.Gear = 2;
        car.CarInputs[CAR_INPUT_THROTTLE] = 20000;
        follower->Node = 30;
        float y = 60.5f;
        std::vector<int> atPass;
        for (int pass = 1; pass <= 10; ++pass) {
            const size_t before = directs.size();
            y -= 2.0f;
            At(y, -3.0f);
            if (directs.size() != before)
                atPass.push_back(pass);
        }
        EXPECT_EQ(RaceOf(car).WrongWayCounter, 60);
        const bool ai = type == PLAYER_LOCAL_AI;
        ASSERT_EQ(atPass, (std::vector<int>{3, 8, 10})) << type;
        ASSERT_EQ(directs.size(), 3u);
        EXPECT_EQ(directs[0].conn, 2);
        EXPECT_EQ(directs[0].bytes, (std::vector<uint8_t>{68, 4, 0, 2}));
        EXPECT_EQ(directs[1].bytes, (std::vector<uint8_t>{68, 4, uint8_t(ai ? 3 : 1), 2}));
        EXPECT_EQ(directs[2].conn, -1);
        EXPECT_EQ(directs[2].bytes, (std::vector<uint8_t>{68, 4, uint8_t(ai ? 3 : 1), 2}));
        if (ai) {
            EXPECT_TRUE(connRules.empty());
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0], (std::vector<uint8_t>{17, 9, 4, 0}));
        } else {
            EXPECT_EQ(connRules, (std::vector<std::pair<int, int>>{{2, 1}}));
            EXPECT_TRUE(queued.empty());
        }
    }
    // Neutral counts one a pass; cruise counts nothing.
    RaceOf(car).WrongWayCounter = 0;
    car.Gear = GEAR_NEUTRAL;
    follower->Node = 30;
    At(58.5f, -3.0f);
    EXPECT_EQ(RaceOf(car).WrongWayCounter, 1);
    RaceHostFlags = RACE_FLAG_CRUISE;
    At(56.5f, -3.0f);
    EXPECT_EQ(RaceOf(car).WrongWayCounter, 1);
    RaceHostFlags = 0;
    AutoKickArmed = 0;
    HostWrongWayRule = 0;
}

}  // namespace

// Wrong-way steps count the steps spent moving and facing against the path; moving forward
// clears them, and so does a slow roll backwards while facing forward.
TEST_F(FollowPathTest, WrongWayStepsCountWhileMovingAndFacingBackwards)
{
    Car& c = car;
    const auto facing = [&c](float y) {
        c.Orient = MatrixIdentity();
        c.Orient.m[0][0] = y;  // turned half a turn about z when y is -1
        c.Orient.m[1][1] = y;
    };
    follower->Node = 20;
    facing(-1.0f);
    car.Speed = 10.0f;
    for (int i = 1; i <= 3; ++i) {
        At(40.5f, -10.0f);
        EXPECT_EQ(RaceOf(car).WrongWaySteps, i);
    }
    // Facing forward while rolling back: kept above 1 m/s, cleared below.
    facing(1.0f);
    At(40.5f, -2.0f);
    EXPECT_EQ(RaceOf(car).WrongWaySteps, 3);
    car.Speed = 0.5f;
    At(40.5f, -0.5f);
    EXPECT_EQ(RaceOf(car).WrongWaySteps, 0);
    // Any forward motion clears them, facing either way.
    facing(-1.0f);
    car.Speed = 10.0f;
    At(40.5f, -10.0f);
    At(40.5f, -10.0f);
    EXPECT_EQ(RaceOf(car).WrongWaySteps, 2);
    At(40.5f, 0.5f);
    EXPECT_EQ(RaceOf(car).WrongWaySteps, 0);
    // Standing still facing backwards keeps the count.
    At(40.5f, -10.0f);
    At(40.5f, 0.0f);
    EXPECT_EQ(RaceOf(car).WrongWaySteps, 1);
    // No count in an autocross layout or on a path without timing.
    for (int setting = 0; setting < 2; ++setting) {
        RaceOf(car).WrongWaySteps = 5;
        AutocrossActive = setting == 0;
        world->TimingPath = setting == 0 ? &path : nullptr;
        At(40.5f, -10.0f);
        EXPECT_EQ(RaceOf(car).WrongWaySteps, 5) << setting;
    }
    AutocrossActive = 0;
    world->TimingPath = &path;
}

// A remote car waits for its first state record: until then its follower stays where it is.
TEST_F(FollowPathTest, ARemoteCarWithoutItsFirstStateDoesNotFollowThePath)
{
    car.IsRemote = 1;
    car.RemotePlaced = 0;
    follower->Node = 8;
    RaceOf(car).NextLine = 3;
    RaceOf(car).LapsDone = 4;
    At(20.5f, 20.0f);
    EXPECT_EQ(follower->Node, 8);
    EXPECT_EQ(RaceOf(car).LapsDone, 4);
    car.RemotePlaced = 1;
    At(18.5f, 20.0f);
    EXPECT_EQ(follower->Node, 9);
}
