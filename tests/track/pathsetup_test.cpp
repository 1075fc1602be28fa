#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/session.h"
#include "physics/physobj.h"
#include "track/material.h"
#include "track/objectgrid.h"
#include "track/services.h"
#include "track/surface.h"
#include "track/worldscope.h"

namespace {

// A fake ground under the path: the zone under each node's y (metres) and whether it is road,
// reported the way curve surfaces report it (only while the checkpoint probe mask is set).
struct FakeGround {
    std::vector<std::pair<float, int>> zones;  // from y on, this zone (sorted by y)
    float grassFrom = 1e9f;                    // nodes at or beyond this y lie on grass
    int32_t maskSeen = 0;
};
FakeGround* ground = nullptr;
WorldMaterial roadMaterial, grassMaterial;

int FakeQuery(const FxVector& point, const FxVector&, ContactProbe& result)
{
    float y = static_cast<float>(point.y) / 65536.0f;
    result.HitPos = {point.x, point.y, 65536};
    result.HitSurface = y >= ground->grassFrom ? &grassMaterial : &roadMaterial;
    if (CheckpointProbeMask) {
        ground->maskSeen = CheckpointProbeMask;
        int zone = 0;
        for (auto [from, z] : ground->zones)
            if (y >= from)
                zone = z;
        reinterpret_cast<GroundProbe&>(result).HitCheckpoint = zone;
    }
    return 1;
}

struct GroundScope {
    FakeGround fake;
    GroundScope()
    {
        roadMaterial.Kind = 0;
        grassMaterial.Kind = 2;
        ground = &fake;
        PathGroundQuery = FakeQuery;
        ClearMessages();
    }
    ~GroundScope()
    {
        PathGroundQuery = TestObjectsAt;
        ground = nullptr;
    }
};

std::vector<std::string> Messages()
{
    std::vector<std::string> out;
    for (int i = 0; i < MessageLineCount(); ++i)
        out.push_back(MessageLineText(i));
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(PathSetup, PathWithoutNodesHasNoCentreNorRadius)
{
    WorldScope scope;
    Path path;
    path.Centre = {5, 5, 5};
    path.Radius = 99;
    path.FinishNode = 3;
    path.CheckpointNode[1] = 2;
    PathSetup(path);
    EXPECT_EQ(path.Centre.x, 0);
    EXPECT_EQ(path.Centre.y, 0);
    EXPECT_EQ(path.Radius, 0);
    EXPECT_EQ(path.FinishNode, -1);
    EXPECT_EQ(path.CheckpointNode[1], -1);
}

TEST(PathSetup, NoTimingPathMeansAllOnRoadAndNoCheckpointMessages)
{
    WorldScope scope;
    GroundScope g;
    scope.world->CheckpointCount = 2;
    LayStraightPath(scope.path, 5, 10.0f);
    PathSetup(scope.path);
    EXPECT_EQ(scope.path.OnRoadFraction, 1.0f);
    EXPECT_EQ(scope.path.FinishNode, -1);
    EXPECT_EQ(MessageLineCount(), 0);
    // An open path measures from node 0.
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(scope.path.Nodes[i].Distance, 10.0f * static_cast<float>(i));
    // A small path still gets the least radius of 384 m, about the box middle.
    EXPECT_EQ(scope.path.Radius, 384 * 65536);
    EXPECT_EQ(scope.path.Centre.y, 20 * 65536);
}

TEST(PathSetup, FindsFinishAndCheckpointsAndMeasuresTheLapFromTheFinish)
{
    WorldScope scope;
    GroundScope g;
    // Nodes every 10 m along y; the fake ground's zones by y.
    LayStraightPath(scope.path, 20, 10.0f, -5.0f, 5.0f, PATH_CLOSED | PATH_TIMING);
    scope.world->TimingPath = &scope.path;
    scope.world->CheckpointCount = 3;
    scope.world->Config = 2;
    g.fake.zones = {{40, 1}, {60, 0}, {100, 2}, {110, 0}, {150, 3}, {170, 0}};
    g.fake.grassFrom = 150.0f;
    PathSetup(scope.path);
    EXPECT_EQ(g.fake.maskSeen, 1 << 2);
    EXPECT_EQ(CheckpointProbeMask, 0);
    EXPECT_EQ(scope.path.FinishNode, 4);
    EXPECT_EQ(scope.path.CheckpointNode[0], 10);
    EXPECT_EQ(scope.path.CheckpointNode[1], 15);
    EXPECT_EQ(scope.path.CheckpointNode[2], -1);
    EXPECT_NEAR(scope.path.OnRoadFraction, 15.0f / 20.0f, 1e-5);
    EXPECT_EQ(MessageLineCount(), 0) << (Messages().empty() ? "" : Messages()[0]);
    // The ring closes from node 19 back to node 0 (190 m): the lap is 380 m, held by the
    // finish node; the node after the finish is one segment on.
    EXPECT_FLOAT_EQ(scope.path.Nodes[4].Distance, 380.0f);
    EXPECT_FLOAT_EQ(scope.path.Nodes[5].Distance, 10.0f);
    EXPECT_FLOAT_EQ(scope.path.Nodes[0].Distance, 150.0f + 190.0f);
}

TEST(PathSetup, ReversedConfigurationNumbersCheckpointsFromTheOtherEnd)
{
    WorldScope scope;
    GroundScope g;
    LayStraightPath(scope.path, 20, 10.0f, -5.0f, 5.0f, PATH_CLOSED | PATH_TIMING);
    scope.world->TimingPath = &scope.path;
    scope.world->CheckpointCount = 3;
    scope.world->Config = 1;
    scope.world->Reversed = 1;
    // Zone 3 is met first, zone 2 entered twice (the later node stands); zone 9 has no slot.
    g.fake.zones = {{20, 1}, {30, 0},  {50, 3},  {60, 0}, {80, 2},
                    {90, 0}, {120, 2}, {130, 9}, {140, 0}};
    PathSetup(scope.path);
    EXPECT_EQ(g.fake.maskSeen, 1 << 17);
    EXPECT_EQ(scope.path.FinishNode, 2);
    EXPECT_EQ(scope.path.CheckpointNode[0], 5);   // zone 3: checkpoint 3 - 3 + 1 = 1
    EXPECT_EQ(scope.path.CheckpointNode[1], 12);  // zone 2: checkpoint 2
    EXPECT_EQ(scope.path.CheckpointNode[2], -1);
}

TEST(PathSetup, MissingFinishIsReportedAndDistancesStartAtNodeZero)
{
    WorldScope scope;
    GroundScope g;
    LayStraightPath(scope.path, 10, 10.0f, -5.0f, 5.0f, PATH_CLOSED | PATH_TIMING);
    scope.world->TimingPath = &scope.path;
    scope.world->CheckpointCount = 2;
    g.fake.zones = {{30, 2}, {40, 0}};
    PathSetup(scope.path);
    std::vector<std::string> lines = Messages();
    EXPECT_TRUE(Has(lines, "Checkpoint 1 path node not found"));
    EXPECT_FALSE(Has(lines, "Checkpoint 2 path node not found"));
    EXPECT_TRUE(Has(lines, "Lap timing error"));
    EXPECT_EQ(scope.path.CheckpointNode[0], 3);
    EXPECT_FLOAT_EQ(scope.path.Nodes[1].Distance, 10.0f);
    EXPECT_FLOAT_EQ(scope.path.Nodes[0].Distance, 180.0f);
}

TEST(PathSetup, RadiusCoversTheBoxPlusTwentyMetres)
{
    WorldScope scope;
    LayRingPath(scope.path, 32, 1000.0f);
    PathSetup(scope.path);
    float r = static_cast<float>(scope.path.Radius) / 65536.0f;
    EXPECT_NEAR(r, std::sqrt(2.0f) * 1000.0f + 20.0f, 1.0f);
    EXPECT_NEAR(scope.path.Centre.x / 65536.0f, 0.0f, 0.01f);
}

TEST(PathSetup, ConfigBitFollowsConfigurationAndDirection)
{
    EXPECT_EQ(WorldConfigBit(), 0);  // no world
    WorldScope scope;
    struct Case {
        int config, reversed;
        int32_t bit;
    } cases[] = {{0, 0, 1},          {1, 0, 2},        {3, 1, 1 << 19},
                 {15, 1, INT32_MIN}, {16, 0, 1 << 16}, {16, 1, 0}};
    for (const Case& c : cases) {
        scope.world->Config = c.config;
        scope.world->Reversed = c.reversed;
        EXPECT_EQ(WorldConfigBit(), c.bit) << c.config << " " << c.reversed;
    }
}

TEST(PathNodeGround, LanesSitOnTheGroundAndOffRoadLanesAreUnshaded)
{
    WorldScope scope;
    GroundScope g;
    int saved = GraphicsWanted;
    GraphicsWanted = 1;
    LayStraightPath(scope.path, 2, 10.0f);
    PathNode& n = scope.path.Nodes[1];
    for (LaneSample& lane : n.Lanes)
        lane.Level = 1.0f;
    int onRoad = -1;
    EXPECT_EQ(PathNodeGround(n, &onRoad), 0);
    EXPECT_EQ(onRoad, 1);
    EXPECT_EQ(n.Lanes[0].SamplePos.x, -65536);  // 1 m left of the centre line
    EXPECT_EQ(n.Lanes[0].SamplePos.z, 65536 + 2048);
    EXPECT_EQ(n.Lanes[1].Shade, 0xFFu << 24);
    g.fake.grassFrom = 5.0f;
    EXPECT_EQ(PathNodeGround(n, &onRoad), 0);
    EXPECT_EQ(onRoad, 0);
    EXPECT_EQ(n.Lanes[1].Shade, 0u);

    // A node at the edge of the 16.16 range: its lanes wrap as every position sum does.
    n.Pos = {INT32_MAX - 255, INT32_MIN + 10, INT32_MIN + 100};
    PathNodeGround(n, &onRoad);
    EXPECT_EQ(FxWrapSub(n.Lanes[2].SamplePos.x, n.Lanes[1].SamplePos.x), 65536);
    EXPECT_LT(n.Lanes[2].SamplePos.x, 0);
    GraphicsWanted = saved;
}
