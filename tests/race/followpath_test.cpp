// Path progress on a straight ring of nodes 2 m apart along +y: the follower moves on and
// back as the car crosses the cross lines, the finish and split nodes fire the lap hooks,
// and reversing over five lines in a hot-lap session spoils this lap only.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/car.h"
#include "race/packetqueue.h"
#include "race/progress.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"

namespace {

std::vector<std::vector<uint8_t>> packets;

class FollowPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        packets.clear();
        keep = RacePackets;
        RacePackets.Queue = [](const uint8_t* bytes, int length) {
            packets.emplace_back(bytes, bytes + length);
        };
        RacePackets.SendBundle = nullptr;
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
        RacePackets = keep;
    }
    // Places the car y metres up the ring, moving at vy m/s, and runs one step.
    void At(float y, float vy)
    {
        car.Pos = {0, int32_t(y * 65536.0f), 0};
        car.Vel = {0.0f, vy, 0.0f};
        FollowPath(&car, 0.01f, 1);
    }

    RacePacketHooks keep;
    Path path;
    std::unique_ptr<World> world = std::make_unique<World>();
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    PathFollower* follower = nullptr;
    Car car;
};

TEST_F(FollowPathTest, NodesMoveOnAndTheLinesFireOnce)
{
    follower->Node = 8;
    car.NextLine = 3;  // a lap is complete at line 1
    car.LapsDone = 4;
    car.IsRemote = 1;  // a remote car counts its own laps at the line
    At(17.0f, 20.0f);
    EXPECT_EQ(follower->Node, 8) << "before node 9's line";
    At(18.0f, 20.0f);
    EXPECT_EQ(follower->Node, 8) << "exactly on the line is still between";
    At(18.5f, 20.0f);
    EXPECT_EQ(follower->Node, 9);
    At(20.5f, 20.0f);
    EXPECT_EQ(follower->Node, 10);
    EXPECT_EQ(car.LapsDone, 5);
    At(20.9f, 20.0f);
    At(21.5f, 20.0f);
    EXPECT_EQ(car.LapsDone, 5) << "standing on the line's node counts nothing more";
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
        EXPECT_EQ(car.WrongWayCounter, pass);
    }
    EXPECT_EQ(race->HlvcThisLap, HLVC_VALID);
    // Forward again over one line: the count drops by one.
    y += 2.0f;
    At(y, 3.0f);
    EXPECT_EQ(car.WrongWayCounter, 3);
    for (int pass = 0; pass < 2; ++pass) {
        y -= 2.0f;
        At(y, -3.0f);
    }
    EXPECT_EQ(car.WrongWayCounter, 5);
    EXPECT_EQ(race->HlvcThisLap, HLVC_INVALID);
    EXPECT_EQ(race->HlvcNextLap, HLVC_VALID);
}

}  // namespace
