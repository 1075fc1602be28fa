#include "track/curves.h"

#include <gtest/gtest.h>

#include "track/path.h"
#include "track/trackbytes.h"

namespace {

TEST(Curves, HermiteEndsAndCoefficientsTable)
{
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
    CurveSegmentScaled(curve, path, 3, 4, 1.0f, 1.0f, 0.0f);
    float offsets[10];
    for (float& o : offsets)
        o = 99.0f;
    CurveFromNodes(curve, path, offsets);
    for (float o : offsets)
        EXPECT_EQ(o, 99.0f);
}

TEST(Curves, ConstantOffsetCurveKeepsItsOffset)
{
    Path path;
    StraightPath(path, 10);
    PathCurve curve;
    curve.StartTension = 0;
    curve.EndTension = 0;
    CurveSegmentScaled(curve, path, 8, 3, 2.0f, 2.0f, 0.0f);  // wraps past node 0
    float offsets[10] = {};
    CurveFromNodes(curve, path, offsets);
    for (int node : {9, 0, 1, 2})
        EXPECT_NEAR(offsets[node], 2.0f, 0.01f) << node;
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
    EXPECT_FLOAT_EQ((curve.StartTension + 100) * 0.01f, 1.0f);
    EXPECT_FLOAT_EQ((curve.EndTension + 100) * 0.01f, 3.55f);
    DataFile cut;
    b.v.resize(b.v.size() - 1);
    OpenBytes(cut, b);
    EXPECT_FALSE(ReadCurveNode(curve, cut));
}

}  // namespace
