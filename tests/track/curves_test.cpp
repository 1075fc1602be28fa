/*
 * Tests the cubic curves laid between two nodes of a ring path, from the polynomial arithmetic up
 * to probing the ground beside a curve. CurveSegmentScaled builds a curve from a start and an end
 * node; CurveFromNodes then writes offsets into per-node records, CurveWalk writes points, and
 * CurveCheck says whether a car's band along the curve is acceptable. Most tests use a straight
 * synthetic path, so that the expected lateral offset is simply the x coordinate. The last test
 * installs a generated world, because CurveCheck reads surface kinds through it.
 */
#include "track/curves.h"

#include <gtest/gtest.h>

#include <string>

#include "track/ailine.h"
#include "track/bodyworld.h"
#include "track/material.h"
#include "track/path.h"
#include "track/trackbytes.h"
#include "track/world.h"
#include "zyndata/world_file.h"

namespace {

TEST(Curves, HermiteEndsAndCoefficientsTable)
{
    // Each row gives the values at both ends and the slopes there; evaluating at 0 and at 65536,
    // which is 1.0 in fixed point, must return them exactly.
    const struct {
        int32_t a, b, ta, tb;
    } cases[] = {{0, 65536, 0, 0},
                 {3 << 16, -2 << 16, 0, 0},
                 {100, 5000, 7000, -3000},
                 {-7 << 16, 9 << 16, 1 << 16, 2 << 16}};
    for (const auto& c : cases) {
        Cubic q;
        CurveCoeffs(q, c.a, c.b, c.ta, c.tb);
        EXPECT_EQ(CubicEval(q, 0), c.a);
        EXPECT_EQ(CubicEval(q, 65536), c.b);
        EXPECT_EQ(CubicSlope(q, 0), c.ta);
        EXPECT_EQ(CubicSlope(q, 65536), c.tb);
        if (c.ta == 0 && c.tb == 0) {
            // Coefficients run from the cubic term down to the constant. For a = 0 and b = 65536
            // they are -131072, 196608, 0 and 0, which sum to 65536 at the far end.
            EXPECT_EQ(q.c[0], 2 * (c.a - c.b));
            EXPECT_EQ(q.c[1], -3 * (c.a - c.b));
            EXPECT_EQ(q.c[2], 0);
            EXPECT_EQ(q.c[3], c.a);
        }
    }
    Cubic line;
    CurveInit(line, 10, 30);
    EXPECT_EQ(CubicEval(line, 32768), 20);
    CubicF f;
    CurveCoeffsF(f, 1.0f, 3.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(CubicEvalF(f, 0.5f), 2.0f);
}

TEST(Curves, RingDistanceTable)
{
    // Only the node count matters for ring distance, so no node array is allocated. The distance
    // is counted forwards: from 5 to 2 on ten nodes it is 7, not 3, and equal ends give 0.
    Path path;
    path.NodeCount = 10;
    const struct {
        int start, end, want;
    } cases[] = {{5, 2, 7}, {2, 5, 3}, {4, 4, 0}, {9, 0, 1}};
    for (const auto& c : cases) {
        PathCurve curve;
        curve.StartNode = c.start;
        curve.EndNode = c.end;
        EXPECT_EQ(RingDistance(curve, path), c.want) << c.start << "->" << c.end;
    }
    path.NodeCount = 0;
}

// A straight ring of n nodes along +y, 2 m apart, all 10 m wide.
void StraightPath(Path& path, int n)
{
    // The ring closes by node number alone: after the last node the numbering returns to node 0
    // while the position jumps back to y = 0. The tangent (0, 1) makes lateral offsets run along
    // x, with the limits at -5 and 5 m.
    PathInit(path);
    path.NodeCount = n;
    path.Nodes = new PathNode[n];
    for (int i = 0; i < n; ++i) {
        PathNode& node = path.Nodes[i];
        node.Pos = {0, i * 2 << 16, 0};
        node.DirY = 1.0f;
        node.Left = node.SmoothLeft = -5.0f;
        node.Right = node.SmoothRight = 5.0f;
    }
}

TEST(Curves, AdjacentEndsSpanNoNode)
{
    Path path;
    StraightPath(path, 10);
    PathCurve curve;
    CurveSegmentScaled(curve, path, nullptr, 3, 4, 1.0f, 1.0f, 0.0f);
    // The odd starting values 99 and 7 reveal any write, since a curve from node 3 to node 4 has
    // no node strictly between its ends.
    AiLineNode records[10];
    for (AiLineNode& r : records) {
        r.Offset = 99.0f;
        r.Point = {7, 7, 7};
    }
    CurveFromNodes(curve, path, records);
    int touched = 0;
    EXPECT_EQ(CurveCheck(curve, path, records, touched, 100.0f, 0), 0);
    CurveWalk(curve, path, records);
    for (const AiLineNode& r : records) {
        EXPECT_EQ(r.Offset, 99.0f);
        EXPECT_EQ(r.Point.x, 7);
    }
    EXPECT_EQ(touched, 0);
}

TEST(Curves, ConstantOffsetCurveKeepsItsOffsetAndWalksAlongTheCurve)
{
    Path path;
    StraightPath(path, 10);
    PathCurve curve;
    CurveSegmentScaled(curve, path, nullptr, 8, 3, 2.0f, 2.0f, 0.0f);  // wraps past node 0
    AiLineNode records[10];
    CurveFromNodes(curve, path, records);
    for (int node : {9, 0, 1, 2})
        EXPECT_NEAR(records[node].Offset, 2.0f, 0.01f) << node;
    EXPECT_EQ(records[3].Offset, 0.0f);  // the ends are not evaluated
    EXPECT_EQ(records[8].Offset, 0.0f);

    // The walk fills the records after the first one, in the curve's order, whatever the
    // node numbers.
    AiLineNode walk[6];
    for (AiLineNode& r : walk)
        r.Point = {1, 1, 1};
    CurveWalk(curve, path, walk);
    EXPECT_EQ(walk[0].Point.x, 1);
    const int nodes[] = {9, 0, 1, 2};
    for (int k = 1; k <= 4; ++k) {
        // The ring distance from 8 to 3 is 5, so the k-th inner node lies at k fifths of the
        // curve.
        FxVector p = CurvePointAt(curve, k, 5);
        EXPECT_EQ(walk[k].Point.x, p.x) << k;
        EXPECT_EQ(walk[k].Point.y, p.y) << k;
        EXPECT_EQ(walk[k].Point.z, 0) << k;
        EXPECT_NEAR(p.x / 65536.0f, 2.0f, 0.01f) << "node " << nodes[k - 1];
    }
    EXPECT_EQ(walk[5].Point.x, 1);
}

TEST(Curves, RecordDirectionsReplaceTheNodeDirections)
{
    Path path;
    StraightPath(path, 10);
    AiLineNode records[10];
    for (AiLineNode& r : records) {
        r.Dir[0] = 1.0f;  // across the road
        r.Dir[1] = 0.0f;
    }
    PathCurve plain, turned;
    CurveSegmentScaled(plain, path, nullptr, 1, 5, 0.0f, 0.0f, 0.0f);
    CurveSegmentScaled(turned, path, records, 1, 5, 0.0f, 0.0f, 0.0f);
    // The third coefficient is the slope at the start of the curve. Node directions point along y
    // and give no x slope; the records point along x, so the slope moves from Y to X.
    EXPECT_EQ(plain.X.c[2], 0);
    EXPECT_GT(turned.X.c[2], 0);
    EXPECT_EQ(turned.Y.c[2], 0);
}

// CurveCheck's rules that need no world: the limits, the side of the line and the smoothed
// limits (with no world loaded nothing is probed).
TEST(Curves, CurveCheckLimitsLineSideAndSmoothedLimits)
{
    Path path;
    StraightPath(path, 10);
    AiLineNode line[10];
    for (AiLineNode& r : line)
        r.Offset = 2.0f;
    struct Case {
        const char* what;
        float from, to, halfWidth;
        float smoothRight[10];
        int want;
    };
    // The line lies at 2 m and the hard right limit at 5 m. A centre at 4.5 m with half width 1
    // reaches 5.5 m and fails, and moving from 0 to 3.5 m crosses the line. In the last two rows
    // the band's edge at 4 m leaves the smoothed limit of 3 m at node 3: staying outside is
    // accepted, but coming back inside at node 5 is not.
    const Case cases[] = {
        {"inside, right of the line", 3.0f, 3.0f, 1.0f, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
        {"inside, left of the line", 0.0f, 0.0f, 1.0f, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0},
        {"band past the right limit", 4.5f, 4.5f, 1.0f, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 1},
        {"crosses the line", 0.0f, 3.5f, 0.5f, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 1},
        {"leaves the smoothed limits once", 3.0f, 3.0f, 1.0f, {5, 5, 5, 3, 3, 3, 3, 3, 3, 3}, 0},
        {"leaves and re-enters them", 3.0f, 3.0f, 1.0f, {5, 5, 5, 3, 3, 5, 5, 5, 5, 5}, 1},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 10; ++i)
            path.Nodes[i].SmoothRight = c.smoothRight[i];
        PathCurve curve;
        CurveSegmentScaled(curve, path, nullptr, 1, 8, 0.0f, 0.0f, -100.0f);
        // Straight lateral blend from `from` to `to` (no tangents across the road).
        CurveCoeffs(curve.X, RoundToInt(c.from * 65536.0f), RoundToInt(c.to * 65536.0f), 0, 0);
        int touched = 0;
        EXPECT_EQ(CurveCheck(curve, path, line, touched, c.halfWidth, 0), c.want) << c.what;
        EXPECT_EQ(touched, 0) << c.what;
    }
}

TEST(Curves, ReadCurveNodeFieldsAndTension)
{
    Bytes b;
    b.Header("KDAIXX", 251)
        .U16(3)
        .U16(0)
        .U8(0)
        .U8(255)
        .U8(0)
        .U8(0)
        .I32(5)
        .I32(9)
        .F32(0.5f)
        .F32(-1.5f);
    DataFile f;
    OpenBytes(f, b);
    PathCurve curve;
    ASSERT_TRUE(ReadCurveNode(curve, f));
    EXPECT_EQ(curve.Kind, 3);
    EXPECT_EQ(curve.StartNode, 5);
    EXPECT_EQ(curve.EndNode, 9);
    EXPECT_FLOAT_EQ(curve.ValueB, -1.5f);
    // Tension is an unsigned byte offset by 100 and scaled by 0.01: 0 means 1.0 and 255 means
    // 3.55. Read as signed, 255 would turn into 0.99.
    EXPECT_FLOAT_EQ((curve.StartTension + 100) * 0.01f, 1.0f);
    EXPECT_FLOAT_EQ((curve.EndTension + 100) * 0.01f, 3.55f);
    DataFile cut;
    // Dropping the last byte cuts the final float, and the reader must report that.
    b.v.resize(b.v.size() - 1);
    OpenBytes(cut, b);
    EXPECT_FALSE(ReadCurveNode(curve, cut));
}

}  // namespace

// The band's edges are probed through the world: road passes, a kerb is noted, another kind
// fails unless the curve itself runs on it.
TEST(Curves, CurveCheckProbesTheBandEdgesThroughTheWorld)
{
    TestWorld tw;
    std::string error;
    ASSERT_TRUE(BuildTestWorld(tw, TW_GRASS_STRAIGHT, &error)) << error;  // road x < 0, grass x > 0
    World world;
    ASSERT_TRUE(InstallBodyWorld(world, tw.Entities.data(), static_cast<int>(tw.Entities.size())));
    Path path;
    StraightPath(path, 50);  // along x = 0 from y = 0 to 98
    AiLineNode line[50];
    for (AiLineNode& r : line)
        r.Offset = -100.0f;  // the line is always to the left: no crossing
    struct Case {
        const char* what;
        float lateral;
        int ownKind;
        uint8_t grassKind;
        int want, touched;
    };
    // With half width 1, a centre 2.5 m to either side puts the band's edges at 1.5 and 3.5 m, so
    // the whole band lies on one surface. The kerb row passes but sets touched to 1.
    const Case cases[] = {
        {"on the road", -2.5f, 0, TEST_GRASS, 0, 0},
        {"band on grass", 2.5f, 0, TEST_GRASS, 1, 0},
        {"a grass curve on grass", 2.5f, TEST_GRASS, TEST_GRASS, 0, 0},
        {"band on a kerb", 2.5f, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // The kind is changed after the world was installed, and the probe has to pick up the new
        // value on the next check.
        tw.Materials[TEST_GRASS].Kind = c.grassKind;
        PathCurve curve;
        // Nodes 5 to 40 run from y = 10 m to 80 m. The X cubic is then replaced by a constant, so
        // the curve runs parallel to the path at the chosen offset.
        CurveSegmentScaled(curve, path, nullptr, 5, 40, 0.0f, 0.0f, -100.0f);
        int32_t at = RoundToInt(c.lateral * 65536.0f);
        CurveCoeffs(curve.X, at, at, 0, 0);
        int touched = 0;
        EXPECT_EQ(CurveCheck(curve, path, line, touched, 1.0f, c.ownKind), c.want) << c.what;
        EXPECT_EQ(touched, c.touched) << c.what;
    }
    RemoveBodyWorld(world);
}
