/*
 * Tests the trees and what the wind does to them: how a tip count and a seed become a tree of
 * nodes, how those nodes are placed, bounded, saved, read back and drawn, and how the shared
 * sphere of directions bends and settles. Node directions are indices into that sphere, so a test
 * that steps it changes global state and the next one starts with ResetSphere. The world pointer,
 * the render tables and the wind frame are global too, and a test that sets them puts them back
 * before its own objects die. The last two tests run trees and flags together, for allocations and
 * for a frozen hash.
 */
#include "track/tree.h"

#include <gtest/gtest.h>

#include "track/entityptr.h"

#include "common/alloccount.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/checksum.h"
#include "track/flag.h"
#include "track/instance.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldobj_helper.h"
#include "zyndata/world_file.h"

namespace {

// Fields not set here keep the defaults of TreeEntity, and later expectations rest on them: a
// trunk of 2.5 m, a length factor of 0.8 and leaves of 2.5 by 1.25 m. Bounds are not computed, so
// a test that reads DepthLevels, Radius or Centre calls ComputeBounds first.
std::unique_ptr<TreeEntity> Tree(int tips, int seed, int spread = 3, int flags = 0)
{
    auto t = std::make_unique<TreeEntity>();
    t->X = 30 << 16;
    t->Y = -12 << 16;
    t->TipCount = tips;
    t->Seed = seed;
    t->Spread = spread;
    t->TreeFlags = flags;
    return t;
}

// Besides the tables, this brings every point of the global sphere back to rest, whatever wind an
// earlier test left in it.
void ResetSphere()
{
    BuildTrigTables();
    ResetReferenceAxes();
    BuildSwaySphere();
}

TEST(TreeBranching, NodeCountsLevelsAndTipsTable)
{
    ResetSphere();
    // For two tips or more the rows follow from the tip count T: 2T - 1 nodes, the first tip at T
    // - 1, and a depth of log2 T rounded down. Tips beyond that power of two split nodes of the
    // last full level in two: 48 = 32 + 16 gives 2 * 16 = 32 small tips. With 0 or 1 tips only the
    // trunk is left, and it does not count as a tip.
    const struct {
        int tips, nodes, depth;
        int firstTip;   // index of the first tip node
        int smallTips;  // tips on the deeper, smaller-leaf level
    } cases[] = {
        {32, 63, 5, 31, 0}, {48, 95, 5, 47, 32}, {2, 3, 1, 1, 0},       {3, 5, 1, 2, 2},
        {1, 1, 0, 1, 0},    {0, 1, 0, 1, 0},     {256, 511, 8, 255, 0},
    };
    TreeNode nodes[TREE_MAX_NODES];
    for (const auto& c : cases) {
        auto t = Tree(c.tips, 5);
        t->ComputeBounds();
        EXPECT_EQ(t->DepthLevels, c.depth) << c.tips;
        ASSERT_EQ(TreeBranching(*t, nodes), c.nodes) << c.tips;
        int tips = 0, small = 0;
        // Nodes lie in heap order, level after level, so the tips form one unbroken run at the end
        // of the array.
        for (int j = 0; j < c.nodes; ++j) {
            EXPECT_EQ(nodes[j].Tip != 0, j >= c.firstTip && c.nodes > 1) << c.tips << " " << j;
            tips += nodes[j].Tip != 0;
            small += nodes[j].Tip == 2;
        }
        EXPECT_EQ(tips, c.nodes > 1 ? c.tips : 0) << c.tips;
        EXPECT_EQ(small, c.smallTips) << c.tips;
    }
    // 48 tips: 16 on level 5 (nodes 47..62) and 32 smaller ones on level 6 (63..94), the
    // children of nodes 31..46.
    auto t = Tree(48, 5);
    TreeBranching(*t, nodes);
    EXPECT_EQ(nodes[46].Level, 5);
    EXPECT_EQ(nodes[46].Tip, 0);
    EXPECT_EQ(nodes[47].Tip, 1);
    EXPECT_EQ(nodes[62].Tip, 1);
    EXPECT_EQ(nodes[62].Level, 5);
    EXPECT_EQ(nodes[63].Level, 6);
    EXPECT_EQ(nodes[63].Tip, 2);
    EXPECT_EQ(nodes[94].Tip, 2);
    // The children of node i are 2i + 1 and 2i + 2, so (j - 1) / 2 leads from a child back to its
    // parent.
    EXPECT_EQ((63 - 1) / 2, 31);
    EXPECT_EQ((94 - 1) / 2, 46);
    int32_t l1, s1, l2, s2;
    TreeLeafSize(*t, 1, l1, s1);
    TreeLeafSize(*t, 2, l2, s2);
    EXPECT_EQ(l1, FxFromFloat(2.5f));
    EXPECT_EQ(s1, FxFromFloat(1.25f));
    // The smaller size comes from the rounded fixed-point value of the larger one, not from the
    // metres: 163840 * 0.7937 = 130039.8, which rounds to 130040.
    EXPECT_EQ(l2, RoundToInt(float(l1) * 0.7937f));
    EXPECT_EQ(s2, RoundToInt(float(s1) * 0.7937f));
}

TEST(TreeBranching, RingFoldsPastThePolesTable)
{
    // A step over a pole comes down on the other side, so the point moves half way round its ring
    // of 24: 20 + 12 wraps to 8. Past the top the ring is negated, -2 to 2; past the bottom it
    // becomes 31 - r, so 16 gives 15 and 17 gives 14. The row with -16 ends on ring 15 after a
    // single half turn.
    const struct {
        int a, r, wantA, wantR;
    } cases[] = {
        {5, -2, 17, 2},   {5, 17, 17, 14}, {20, -1, 8, 1}, {3, 31, 15, 0},
        {0, -16, 12, 15}, {23, 0, 23, 0},  {7, 15, 7, 15}, {14, 16, 2, 15},
    };
    for (const auto& c : cases) {
        int a = c.a, r = c.r;
        TreeFoldDirection(a, r);
        EXPECT_EQ(a, c.wantA) << c.a << "," << c.r;
        EXPECT_EQ(r, c.wantR) << c.a << "," << c.r;
    }
}

TEST(TreeBranching, SeedMakesTheTreeSiblingsSpreadLengthsVary)
{
    ResetSphere();
    TreeNode a[TREE_MAX_NODES], b[TREE_MAX_NODES], c[TREE_MAX_NODES];
    const int n = TreeBranching(*Tree(32, 9), a);
    TreeBranching(*Tree(32, 9), b);
    TreeBranching(*Tree(32, 10), c);
    // Two seeds may draw the same direction for a node by chance, so the test asks for a
    // difference in more than half of the nodes, not in all.
    int differ = 0;
    for (int j = 0; j < n; ++j) {
        EXPECT_EQ(a[j].A, b[j].A);
        EXPECT_EQ(a[j].R, b[j].R);
        differ += a[j].A != c[j].A || a[j].R != c[j].R;
        EXPECT_LT(a[j].A, SWAY_POINTS);
        EXPECT_LT(a[j].R, SWAY_RINGS);
    }
    EXPECT_GT(differ, n / 2);
    // The second of two siblings never lies right next to the first.
    for (int j = 2; j < n; j += 2) {
        // Siblings are the pairs (1, 2), (3, 4) and so on, which is why j runs over even numbers.
        // Points 0 and 23 of a ring are neighbours as well, hence the case of 23.
        const int dr = std::abs(a[j].R - a[j - 1].R), da = std::abs(a[j].A - a[j - 1].A);
        EXPECT_FALSE(dr < 2 && (da < 2 || da == 23)) << j;
    }
    // Fixed lengths shrink by the factor per level; random ones lie in 7/14..14/14 of that.
    auto varied = Tree(32, 9, 3, TREE_RANDOM_LENGTH);
    // The array c is used again here: from now on it holds the tree with random lengths, no longer
    // that of seed 10.
    TreeBranching(*varied, c);
    // A first-level branch is 2.5 * 0.8 = 2 m long and a second-level one 1.6 m.
    float b1 = 2.5f * 0.8f;
    EXPECT_FLOAT_EQ(a[1].Length, b1);
    EXPECT_FLOAT_EQ(a[3].Length, b1 * 0.8f);
    bool someShorter = false;
    // Each random length is held against the fixed length of the same node. A shorter parent
    // therefore must not shorten its children: with factors of a half multiplied down the levels,
    // a second-level branch could fall to a quarter and fail. The small margins leave room for
    // float rounding.
    for (int j = 1; j < n; ++j) {
        EXPECT_LE(c[j].Length, a[j].Length * 1.0001f) << j;
        EXPECT_GE(c[j].Length, a[j].Length * 0.4999f) << j;
        someShorter = someShorter || c[j].Length < a[j].Length * 0.99f;
    }
    EXPECT_TRUE(someShorter);
}

TEST(TreeBranching, NoSpreadStillEnds)
{
    // Regression: with a spread of 0 every draw is the parent's own direction, so the second
    // sibling's redraw could never succeed and the tree never finished.
    ResetSphere();
    TreeNode nodes[TREE_MAX_NODES];
    for (int spread : {0, 1}) {
        auto t = Tree(64, 3, spread);
        ASSERT_EQ(TreeBranching(*t, nodes), 127);
        // With no spread each node keeps the trunk's direction, point 0 of ring 0, which is
        // straight up. A spread of 1 may lean the branches, so there only the node count is
        // checked.
        if (spread == 0) {
            for (int j = 0; j < 127; ++j)
                EXPECT_EQ(nodes[j].A + nodes[j].R, 0) << j;
        }
    }
}

TEST(SwaySphere, RestStepsAndReturnToRest)
{
    ResetSphere();
    // Ring r lies at r * 180 / 15 degrees from straight up, so all points of ring 0 meet at the
    // top and those of ring 15 at the bottom. Ring 5 is at 60 degrees, and its point 6 of 24 is a
    // quarter turn round, which puts the whole sine of 60 degrees into y.
    EXPECT_EQ(SwaySphere[0][0].RestDir.z, 65536);
    EXPECT_EQ(SwaySphere[0][7].RestDir.x, 0);
    EXPECT_EQ(SwaySphere[15][3].RestDir.z, -65536);
    EXPECT_EQ(SwaySphere[15][3].RestDir.x, 0);
    EXPECT_NEAR(SwaySphere[7][0].RestDir.x, 65536 * std::sin(7 * M_PI / 15), 1);
    EXPECT_NEAR(SwaySphere[5][6].RestDir.y, 65536 * std::sin(M_PI / 3), 1);

    // The frame time gives one step for each full 10 ms, held between 1 and 4: 29 ms makes 2
    // steps, a pause of 1000 ms only 4, and a zero or negative time still makes 1.
    const struct {
        int ms, steps;
    } frames[] = {{45, 4}, {3, 1}, {0, 1}, {10, 1}, {29, 2}, {1000, 4}, {-20, 1}};
    for (const auto& f : frames)
        EXPECT_EQ(SwaySphereSteps(f.ms), f.steps) << f.ms;

    // At rest without wind nothing moves (the unit directions take their normalised form in
    // the first step and keep it).
    SwaySphereStep(0.0f, 0.0f);
    SwayPoint first[SWAY_RINGS][SWAY_POINTS];
    std::memcpy(first, SwaySphere, sizeof first);
    for (int i = 0; i < 50; ++i)
        SwaySphereStep(0.0f, 0.0f);
    for (int r = 0; r < SWAY_RINGS; ++r)
        for (int a = 0; a < SWAY_POINTS; ++a) {
            const SwayPoint& p = SwaySphere[r][a];
            EXPECT_EQ(std::memcmp(&p.CurDir, &p.RestDir, sizeof(FxVector)), 0);
            EXPECT_EQ(std::memcmp(&p.UnitDir, &first[r][a].UnitDir, sizeof(FxVector)), 0);
            EXPECT_NEAR(IntLength3(p.UnitDir.x, p.UnitDir.y, p.UnitDir.z), 65536, 2);
        }

    // Wind bends the points; once it drops they come back to rest and stay there.
    for (int i = 0; i < 300; ++i)
        SwaySphereStep(12.0f, -5.0f);
    int32_t bent = 0;
    for (const auto& ring : SwaySphere)
        for (const SwayPoint& p : ring)
            bent = std::max(bent, std::abs(p.CurDir.x - p.RestDir.x));
    // The wind must bend some point by more than a twentieth of a unit, or the return to rest
    // below would prove nothing.
    EXPECT_GT(bent, 65536 / 20);
    for (int i = 0; i < 5000; ++i)
        SwaySphereStep(0.0f, 0.0f);
    // Rounding may stop a point just short of its rest direction, so rest is checked with a
    // margin. That it has really stopped is checked exactly: 500 more steps must not change a
    // single bit.
    SwayPoint settled[SWAY_RINGS][SWAY_POINTS];
    std::memcpy(settled, SwaySphere, sizeof settled);
    for (int i = 0; i < 500; ++i)
        SwaySphereStep(0.0f, 0.0f);
    for (int r = 0; r < SWAY_RINGS; ++r)
        for (int a = 0; a < SWAY_POINTS; ++a) {
            const SwayPoint& p = SwaySphere[r][a];
            // Within the last rounding of the spring's step (below 1/5000 of a unit).
            EXPECT_LE(std::abs(p.CurDir.x - p.RestDir.x), 12) << r << "," << a;
            EXPECT_LE(std::abs(p.CurDir.y - p.RestDir.y), 12) << r << "," << a;
            EXPECT_LE(std::abs(p.CurDir.z - p.RestDir.z), 12) << r << "," << a;
            EXPECT_EQ(std::memcmp(&p.CurDir, &settled[r][a].CurDir, sizeof(FxVector)), 0);
        }
}

TEST(SwaySphere, UpdateTakesTheWorldsWindAndFrameSteps)
{
    ResetSphere();
    auto world = std::make_unique<World>();
    world->WindX = 8.0f;
    world->WindY = 3.0f;
    // TrackWorld only borrows the world owned by this test, so it has to be cleared before the
    // test ends.
    TrackWorld = world.get();
    UpdateSwaySphere(45);
    SwayPoint updated[SWAY_RINGS][SWAY_POINTS];
    std::memcpy(updated, SwaySphere, sizeof updated);
    // Both ways must start from the same rest state to be compared bit for bit: 45 ms through the
    // update, and its 4 steps made by hand with the same wind.
    BuildSwaySphere();
    for (int i = 0; i < 4; ++i)
        SwaySphereStep(8.0f, 3.0f);
    EXPECT_EQ(std::memcmp(updated, SwaySphere, sizeof updated), 0);
    // Without a world the update must run as in still air and leave the point at rest.
    TrackWorld = nullptr;
    BuildSwaySphere();
    UpdateSwaySphere(45);
    EXPECT_EQ(std::memcmp(&SwaySphere[4][4].CurDir, &SwaySphere[4][4].RestDir, sizeof(FxVector)),
              0);
}

TEST(SwaySphere, ViewDataAxes)
{
    ResetSphere();
    for (int i = 0; i < 40; ++i)
        SwaySphereStep(6.0f, 2.0f);
    FxMatrix view;
    FxHeadingPitch(view, 9000, -3000);
    PrepareSwaySphereView(view);
    EXPECT_EQ(SwaySphereViewReady, 1);
    // The product of two 16.16 numbers has 32 fraction bits, so the sum is made in 64 bits and
    // shifted back to 16.16. The margin of 64 used below is about a thousandth of a unit.
    auto dot = [](const FxVector& a, const FxVector& b) {
        return (int64_t(a.x) * b.x + int64_t(a.y) * b.y + int64_t(a.z) * b.z) >> 16;
    };
    for (const auto& ring : SwaySphere)
        for (const SwayPoint& p : ring) {
            EXPECT_NEAR(IntLength3(p.D.x, p.D.y, p.D.z), 65536, 8);
            EXPECT_EQ(p.S.z, 0);
            // The leaf-card axes: unit, across D and across each other.
            EXPECT_NEAR(IntLength3(p.A1.x, p.A1.y, p.A1.z), 65536, 64);
            EXPECT_NEAR(IntLength3(p.A2.x, p.A2.y, p.A2.z), 65536, 64);
            EXPECT_NEAR(dot(p.A1, p.D), 0, 64);
            EXPECT_NEAR(dot(p.A2, p.D), 0, 64);
            EXPECT_NEAR(dot(p.A1, p.A2), 0, 64);
        }
}

// The common entity part comes from a fresh tree that takes over only the place and the post size;
// the tree body comes from t itself. The order matters, since the reader expects the common part
// first.
std::vector<uint8_t> TreeRecord(const TreeEntity& t, int postSize = 0)
{
    return WorldBytes([&](DataFile& f) {
        TreeEntity copy;
        copy.X = t.X;
        copy.Y = t.Y;
        copy.PostSize = uint8_t(postSize);
        WriteWorldEntity(copy, f);
        WriteTreeBody(f, t);
    });
}

TEST(TreeRead, RoundTripPostFromTrunkAndRefusals)
{
    ResetSphere();
    auto t = Tree(48, 1234, 4, TREE_CLUSTER);
    t->LeafTexture = 2;
    t->ClusterRing = 6;
    t->TrunkRadius = 0.37f;
    t->BaseHeight = -1.5f;
    t->TrunkColour[1] = 9;
    t->LeafColour[2] = 200;
    const std::vector<uint8_t> bytes = TreeRecord(*t, 1);
    DataFile f;
    const int version = OpenWorldBytes(f, bytes, bytes.size());
    const char* error = nullptr;
    EntityPtr e(ReadWorldEntity(f, version, &error));
    ASSERT_TRUE(e) << error;
    auto& read = static_cast<TreeEntity&>(*e);
    EXPECT_EQ(read.TypeId(), ENT_TREE);
    EXPECT_EQ(read.Seed, 1234);
    EXPECT_EQ(read.TipCount, 48);
    EXPECT_EQ(read.Spread, 4);
    EXPECT_EQ(read.LeafTexture, 2);
    EXPECT_EQ(read.ClusterRing, 6);
    EXPECT_EQ(read.TreeFlags, TREE_CLUSTER);
    EXPECT_EQ(read.BaseHeight, -1.5f);
    EXPECT_EQ(read.TrunkColour[1], 9);
    EXPECT_EQ(read.LeafColour[2], 200);
    // Nothing may be left over: a reader that took fewer bytes than the writer made would put the
    // next entity of a file out of step.
    EXPECT_EQ(DataFileRemaining(f), 0u);
    // A tree with a post collides as a post of the trunk's radius.
    read.ComputeBounds();
    // The stored post size of 1 only says that there is a post. ComputeBounds replaces it with the
    // trunk radius in centimetres, 0.37 m giving 37.
    EXPECT_EQ(read.PostSize, 37);

    // Cuts the record after every possible byte count past the 8-byte frame header; each shortened
    // record must be refused with an error.
    for (size_t n = 8; n < bytes.size(); ++n) {
        DataFile cut;
        OpenWorldBytes(cut, bytes, n);
        EXPECT_EQ(ReadWorldEntity(cut, version, &error), nullptr) << n;
        EXPECT_NE(error, nullptr) << n;
    }

    const struct {
        const char* why;
        void (*spoil)(TreeEntity&);
    } bad[] = {
        {"Tree leaf texture out of range", [](TreeEntity& x) { x.LeafTexture = 4; }},
        {"Tree leaf texture out of range", [](TreeEntity& x) { x.LeafTexture = -1; }},
        {"Tree cluster ring out of range", [](TreeEntity& x) { x.ClusterRing = 16; }},
        {"Tree spread out of range", [](TreeEntity& x) { x.Spread = 17; }},
        {"Tree spread out of range", [](TreeEntity& x) { x.Spread = -1; }},
        {"Tree tip count out of range", [](TreeEntity& x) { x.TipCount = TREE_MAX_TIPS + 1; }},
        {"Tree tip count out of range", [](TreeEntity& x) { x.TipCount = -2; }},
        {"Tree size out of range", [](TreeEntity& x) { x.TrunkLength = 1e6f; }},
        {"Tree size out of range", [](TreeEntity& x) { x.TrunkRadius = -0.5f; }},
        {"Tree size out of range", [](TreeEntity& x) { x.LengthFactor = 3.0f; }},
        {"Tree size out of range", [](TreeEntity& x) { x.LeafWidth = std::nanf(""); }},
    };
    for (const auto& b : bad) {
        // Each round spoils one field of an otherwise valid tree, so the message can only come
        // from that field. The values lie just outside the range where it is narrow, such as 4 and
        // -1 for the leaf texture.
        auto spoiled = Tree(32, 1);
        b.spoil(*spoiled);
        const std::vector<uint8_t> record = TreeRecord(*spoiled);
        DataFile g;
        OpenWorldBytes(g, record, record.size());
        EXPECT_EQ(ReadWorldEntity(g, version, &error), nullptr) << b.why;
        EXPECT_STREQ(error, b.why);
    }
}

TEST(TreeBounds, PostSizeAndSphereHoldEveryLeaf)
{
    ResetSphere();
    // Zero means no post and stays zero whatever the radius. Any other value is overwritten by the
    // radius in centimetres, so 200 becomes 30, and a radius of 4 m is held at 255, the most a
    // byte can take.
    const struct {
        uint8_t post;
        float radius;
        uint8_t want;
    } posts[] = {{0, 0.5f, 0}, {1, 0.5f, 50}, {200, 0.3f, 30}, {1, 4.0f, 255}};
    for (const auto& p : posts) {
        auto t = Tree(32, 7);
        t->PostSize = p.post;
        t->TrunkRadius = p.radius;
        t->ComputeBounds();
        EXPECT_EQ(t->PostSize, p.want) << p.radius;
    }
    for (int tips : {0, 2, 32, 48}) {
        auto t = Tree(tips, 11);
        t->ComputeBounds();
        // The box is only the tree's foot; the extent of the crown is in Centre and Radius.
        EXPECT_EQ(t->MinX, t->X);
        EXPECT_EQ(t->MaxY, t->Y);
        TreeNode nodes[TREE_MAX_NODES];
        const int n = TreeBranching(*t, nodes);
        TreePlaceNodes(*t, nodes, n, {t->X, t->Y, 0}, false);
        for (int j = 0; j < n; ++j) {
            if (!nodes[j].Tip)
                continue;
            int32_t l, s;
            TreeLeafSize(*t, nodes[j].Tip, l, s);
            const FxVector d = {nodes[j].End.x - t->Centre.x, nodes[j].End.y - t->Centre.y,
                                nodes[j].End.z - t->Centre.z};
            // A leaf may point in any direction from its tip, so its full length is added to the
            // tip's distance from the centre.
            EXPECT_LE(IntLength3(d.x, d.y, d.z) + l, t->Radius) << tips << " " << j;
        }
        // The trunk top lies above the foot by the trunk length.
        EXPECT_EQ(nodes[0].End.z, FxFromFloat(2.5f));
        EXPECT_GT(t->Radius, 0) << tips;
    }
}

// A renderer that keeps what it is handed.
struct TreeRecorder {
    static inline int batches = 0;
    static inline int lastTexture = -2;
    static inline int vertices[2] = {0, 0};
    static inline int triangles[2] = {0, 0};
    static inline bool facing = true;
    TreeRecorder()
    {
        batches = 0;
        facing = true;
        TreeRender.View = [](FxMatrix& rotation, FxVector& camera) {
            FxHeadingPitch(rotation, 4000, 0);
            camera = {20 << 16, -40 << 16, 3 << 16};
            return true;
        };
        TreeRender.DrawBatch = [](const TreeBatch& b, int texture) {
            // A negative texture marks the batch of the trunk and branches, kept in slot 0;
            // textured leaves go into slot 1.
            const int slot = texture < 0 ? 0 : 1;
            vertices[slot] = b.VertexCount;
            triangles[slot] = b.TriangleCount;
            lastTexture = texture;
            ++batches;
            // The facing flag also falls when a triangle names a vertex outside its batch.
            for (int t = 0; t < b.TriangleCount; ++t)
                for (uint16_t v : b.Triangles[t])
                    if (v >= b.VertexCount)
                        facing = false;
            if (slot == 1)
                for (int v = 0; v < b.VertexCount; ++v) {
                    const TreeVertex& x = b.Vertices[v];
                    // Every card's normal points back at the viewer at the origin.
                    const int64_t d = int64_t(x.Pos.x) * x.Normal.x +
                                      int64_t(x.Pos.y) * x.Normal.y + int64_t(x.Pos.z) * x.Normal.z;
                    // Only the sign counts: a positive product of position and normal means that
                    // the normal points away from the viewer. One corner in four is tested, two of
                    // the eight vertices that each tip brings.
                    if (d > 0 && (v % 4) == 0)
                        facing = false;
                }
        };
    }
    ~TreeRecorder() { TreeRender = TreeRenderTable(); }
};

TEST(TreeDraw, BatchesLeavesAndHiding)
{
    ResetSphere();
    TreeRecorder rec;
    WindFrame = WindDrawFrame();
    SwaySphereViewReady = 0;
    // The trunk has 4 vertices and 2 triangles, each inner branch adds 2 of both and each tip 1 of
    // both. 32 tips make 63 nodes, 30 of them inner, so 4 + 60 + 32 = 96 vertices and 94
    // triangles. Leaves 0.01 m wide, or a tree without tips, give no leaf batch at all.
    const struct {
        int tips;
        float leafWidth;
        int batches;
        int trunkVertices, trunkTriangles, leafVertices;
    } cases[] = {
        {32, 2.5f, 2, 4 + 2 * 30 + 32, 2 + 2 * 30 + 32, 32 * 8},
        {48, 2.5f, 2, 4 + 2 * 46 + 48, 2 + 2 * 46 + 48, 48 * 8},
        {32, 0.01f, 1, 4 + 2 * 30 + 32, 2 + 2 * 30 + 32, 0},
        {0, 2.5f, 1, 4, 2, 0},
    };
    for (const auto& c : cases) {
        auto t = Tree(c.tips, 3);
        t->LeafWidth = c.leafWidth;
        t->LeafTexture = 3;
        t->ComputeBounds();
        TreeRecorder::batches = 0;
        // Without a leaf batch the recorder would still show the count of the case before, 384
        // after the tree of 48 tips.
        TreeRecorder::vertices[1] = 0;
        t->Draw();
        EXPECT_EQ(TreeRecorder::batches, c.batches) << c.tips;
        EXPECT_EQ(TreeRecorder::vertices[0], c.trunkVertices) << c.tips;
        EXPECT_EQ(TreeRecorder::triangles[0], c.trunkTriangles) << c.tips;
        EXPECT_EQ(TreeRecorder::vertices[1], c.leafVertices) << c.tips;
        if (c.batches == 2) {
            EXPECT_EQ(TreeRecorder::lastTexture, 3);
        }
        EXPECT_TRUE(TreeRecorder::facing) << c.tips;
    }
    // The flag was cleared before the first Draw, so drawing a tree must have prepared the
    // sphere's view data by itself.
    EXPECT_EQ(SwaySphereViewReady, 1);
    WindFrame.HideTrees = 1;
    TreeRecorder::batches = 0;
    Tree(32, 3)->Draw();
    EXPECT_EQ(TreeRecorder::batches, 0);
    WindFrame = WindDrawFrame();
}

TEST(WindEntities, StepsAndDrawsAllocateNothing)
{
    ResetSphere();
    TreeRecorder rec;
    auto world = std::make_unique<World>();
    world->WindX = 4.0f;
    TrackWorld = world.get();
    FlagRender.DrawCloth = [](int, const ClothMesh&) {};
    // The largest tree allowed puts the most nodes and leaves through the drawing code. Everything
    // that is allocated on purpose is made before the count is taken.
    auto tree = Tree(TREE_MAX_TIPS, 1);
    tree->ComputeBounds();
    auto flag = std::make_unique<ClothFlag>();
    flag->ComputeBounds();
    ObjectInstance inst;
    WindFrame = WindDrawFrame();
    const long before = allocationCount.load();
    for (int frame = 0; frame < 20; ++frame) {
        WindFrame.StepLow = uint8_t(frame * 3);
        // Clearing the flag makes each frame prepare the view data again, so that work is measured
        // too and not only in the first frame.
        SwaySphereViewReady = 0;
        UpdateSwaySphere(30);
        tree->Draw();
        flag->Draw();
        ClothFlagStep(*flag, 4.0f, 1.0f);
        ObjectInstanceSpin(inst, WindFrame.StepLow, 2.0f);
    }
    EXPECT_EQ(allocationCount.load(), before);
    FlagRender = FlagRenderTable();
    TrackWorld = nullptr;
}

// The wind-driven state after a fixed scenario: sway sphere, view data, a seeded tree's nodes
// and a fluttering flag. Frozen: a change is a deliberate change of results.
TEST(WindEntities, ScenarioStateHashIsFrozen)
{
    ResetSphere();
    InitCrcTable();
    TrackWorld = nullptr;
    for (int i = 0; i < 300; ++i)
        SwaySphereStep(7.5f, -3.25f);
    FxMatrix view;
    FxHeadingPitch(view, 21000, 1500);
    PrepareSwaySphereView(view);
    // One running checksum goes through the sphere, the tree and the flag in turn. The order of
    // points and fields is therefore part of the result, and a mismatch does not tell which of the
    // three has changed.
    uint32_t crc = 0;
    for (const auto& ring : SwaySphere)
        for (const SwayPoint& p : ring)
            for (const FxVector* v : {&p.CurDir, &p.UnitDir, &p.N, &p.A1, &p.A2}) {
                crc = CrcDword(crc, uint32_t(v->x));
                crc = CrcDword(crc, uint32_t(v->y));
                crc = CrcDword(crc, uint32_t(v->z));
            }
    auto tree = Tree(48, 321, 3, TREE_RANDOM_LENGTH);
    TreeNode nodes[TREE_MAX_NODES];
    const int n = TreeBranching(*tree, nodes);
    TreePlaceNodes(*tree, nodes, n, {tree->X, tree->Y, 0}, false);
    for (int j = 0; j < n; ++j) {
        crc = CrcDword(crc, uint32_t(nodes[j].End.x));
        crc = CrcDword(crc, uint32_t(nodes[j].End.y));
        crc = CrcDword(crc, uint32_t(nodes[j].End.z));
    }
    ClothFlag flag;
    flag.ClothLength = 3.0f;
    flag.ClothDrop = 2.0f;
    flag.ComputeBounds();
    for (int i = 0; i < 300; ++i)
        ClothFlagStep(flag, 4.5f, 2.0f);
    for (const ClothPoint& p : flag.GridPoints) {
        crc = CrcDword(crc, uint32_t(p.PointPos.x));
        crc = CrcDword(crc, uint32_t(p.PointPos.y));
        crc = CrcDword(crc, uint32_t(p.PointPos.z));
    }
    EXPECT_EQ(crc, 3672307831u) << crc;
}

}  // namespace
