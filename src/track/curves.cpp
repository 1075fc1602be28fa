/*
 * Builds 16.16 cubics, evaluates them and lays them over the ring of path nodes. The segment
 * builders store the end nodes and turn end points and tangents into one cubic for x and one for
 * y. The fill, check and walk functions then step through the nodes between the ends, turn each
 * step into a parameter t and read the curve point there. Node numbers wrap round the ring. The
 * check compares the curve with record offsets that must be filled beforehand.
 */
#include "track/curves.h"

#include <cmath>

#include "core/datafile.h"
#include "physics/physobj.h"
#include "track/ailine.h"
#include "track/material.h"
#include "track/objectgrid.h"
#include "track/path.h"

// The shift rounds toward minus infinity, so a tiny negative product stays negative: -1 times
// 0x8000 gives -1, not 0.
static int32_t Mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// Sums are formed in 64 bits and wrapped to 32 (file values may be anything).
void CurveInit(Cubic& cubic, int32_t a, int32_t b)
{
    cubic.c[0] = 0;
    cubic.c[1] = 0;
    cubic.c[2] = static_cast<int32_t>(static_cast<int64_t>(b) - a);
    cubic.c[3] = a;
}

// Solves the cubic for its two end values and two end slopes. With a = 0, b = 1 and both slopes 0,
// c0 = -2 and c1 = 3, so p(0.5) = -0.25 + 0.75 = 0.5.
void CurveCoeffs(Cubic& cubic, int32_t a, int32_t b, int32_t ta, int32_t tb)
{
    int64_t A = a, B = b, TA = ta, TB = tb;
    cubic.c[0] = static_cast<int32_t>(TA + 2 * (A - B) + TB);
    cubic.c[1] = static_cast<int32_t>(3 * B - 3 * A - 2 * TA - TB);
    cubic.c[2] = ta;
    cubic.c[3] = a;
}

void CurveCoeffsF(CubicF& cubic, float a, float b, float ta, float tb)
{
    cubic.c[0] = ta + 2 * (a - b) + tb;
    cubic.c[1] = 3 * b - 3 * a - 2 * ta - tb;
    cubic.c[2] = ta;
    cubic.c[3] = a;
}

// Each product is floored on its own before the 64-bit sum, so regrouping the terms would change
// the last bits. At t = 65536 the powers are exactly one and the result is the plain sum of the
// coefficients.
int32_t CubicEval(const Cubic& cubic, int32_t t)
{
    int32_t t2 = Mul(t, t);
    int32_t t3 = Mul(t2, t);
    int64_t sum = static_cast<int64_t>(Mul(cubic.c[0], t3)) + Mul(cubic.c[1], t2) +
                  Mul(cubic.c[2], t) + cubic.c[3];
    return static_cast<int32_t>(sum);
}

int32_t CubicSlope(const Cubic& cubic, int32_t t)
{
    int32_t t2 = Mul(t, t);
    int64_t sum = 3 * static_cast<int64_t>(Mul(cubic.c[0], t2)) +
                  2 * static_cast<int64_t>(Mul(cubic.c[1], t)) + cubic.c[2];
    return static_cast<int32_t>(sum);
}

float CubicEvalF(const CubicF& cubic, float t)
{
    return ((cubic.c[0] * t + cubic.c[1]) * t + cubic.c[2]) * t + cubic.c[3];
}

int RingDistance(const PathCurve& curve, const Path& path)
{
    int count = path.NodeCount;
    if (count <= 0)
        return 0;
    // Adding count first covers a span that passes the ring's last node: with 100 nodes, 95 to 5
    // gives (5 + 100 - 95) % 100 = 10. Equal ends give 0, not a full lap.
    int d = (curve.EndNode + count - curve.StartNode) % count;
    return d < 0 ? d + count : d;
}

void CurveSegment(PathCurve& curve, const Path& path, int start, int end, const FxVector& p0,
                  const FxVector& p1, float t0x, float t0y, float t1x, float t1y, int scale0,
                  int scale1)
{
    // The end nodes go in first because RingDistance reads them from the curve.
    curve.StartNode = start;
    curve.EndNode = end;
    float d = static_cast<float>(RingDistance(curve, path));
    // t runs from 0 to 1 over the whole span, so a tangent given per node step has to be
    // multiplied by the number of steps.
    CurveCoeffs(curve.X, p0.x, p1.x, RoundToInt(d * scale0 * t0x), RoundToInt(d * scale1 * t1x));
    CurveCoeffs(curve.Y, p0.y, p1.y, RoundToInt(d * scale0 * t0y), RoundToInt(d * scale1 * t1y));
}

void CurveSegmentScaled(PathCurve& curve, const Path& path, const AiLineNode* records, int start,
                        int end, float lateralStart, float lateralEnd, float margin)
{
    curve.StartNode = start;
    curve.EndNode = end;
    int count = path.NodeCount;
    // An index off the path leaves the cubics as they were, although the two node fields already
    // hold the new values.
    if (count <= 0 || start < 0 || start >= count || end < 0 || end >= count)
        return;
    const PathNode& a = path.Nodes[start];
    const PathNode& b = path.Nodes[end];
    FxVector p0 = PathNodeOffset(a, margin, lateralStart);
    FxVector p1 = PathNodeOffset(b, margin, lateralEnd);
    const PathNode& next = path.Nodes[(start + 1) % count];
    const PathNode& prev = path.Nodes[(end + count - 1) % count];
    float sa = FxDistance(a.Pos, next.Pos) * 65536.0f;
    float sb = FxDistance(b.Pos, prev.Pos) * 65536.0f;
    float d = static_cast<float>(RingDistance(curve, path));
    // A tension of 0 keeps the tangent at the node spacing, and larger values lengthen it. With 5
    // m spacing, tension 50 and 10 steps the tangent is 5 x 1.5 x 10 = 75 m, held here in 16.16
    // units.
    float ka = sa * (curve.StartTension + 100) * 0.01f * d;
    float kb = sb * (curve.EndTension + 100) * 0.01f * d;
    float ax = a.DirX, ay = a.DirY, bx = b.DirX, by = b.DirY;
    if (records) {
        ax = records[start].Dir[0];
        ay = records[start].Dir[1];
        bx = records[end].Dir[0];
        by = records[end].Dir[1];
    }
    CurveCoeffs(curve.X, p0.x, p1.x, RoundToInt(ka * ax), RoundToInt(kb * bx));
    CurveCoeffs(curve.Y, p0.y, p1.y, RoundToInt(ka * ay), RoundToInt(kb * by));
}

FxVector CurvePointAt(const PathCurve& curve, int k, int n)
{
    // The shift is done in 64 bits because k << 16 leaves 32 bits from k = 32768 on. Step 3 of 4
    // gives 49152, which is 0.75; an empty span gives the start point.
    int32_t t = n > 0 ? static_cast<int32_t>((static_cast<int64_t>(k) << 16) / n) : 0;
    return {CubicEval(curve.X, t), CubicEval(curve.Y, t), 0};
}

namespace {

// Lateral offset in metres (right positive) of a point from a node.
float LateralOffset(const FxVector& p, const PathNode& node)
{
    float dx = static_cast<float>(static_cast<int64_t>(p.x) - node.Pos.x) / 65536.0f;
    float dy = static_cast<float>(static_cast<int64_t>(p.y) - node.Pos.y) / 65536.0f;
    // Cross product of the offset with the node's direction. For a node facing +y (DirX 0, DirY
    // 1), a point 2 m towards +x gives +2, so right is positive.
    return node.DirY * dx - node.DirX * dy;
}

// Surface kinds a band may touch only when the curve itself runs on that kind.
bool IsForeignKind(int kind)
{
    switch (kind) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 11:
    case 13: return true;
    default: return false;
    }
}

// The number of spanned nodes, or 0 when the start node is not on the path.
int SpannedNodes(const PathCurve& curve, const Path& path)
{
    // The start is the base of the node index in the loops below, so it must lie on the ring; the
    // distance is already reduced modulo the node count.
    if (curve.StartNode < 0 || curve.StartNode >= path.NodeCount)
        return 0;
    return RingDistance(curve, path);
}

}  // namespace

void CurveFromNodes(const PathCurve& curve, const Path& path, AiLineNode* records)
{
    int n = SpannedNodes(curve, path);
    for (int k = 1; k < n; ++k) {
        int node = (curve.StartNode + k) % path.NodeCount;
        records[node].Offset = LateralOffset(CurvePointAt(curve, k, n), path.Nodes[node]);
    }
}

// touchedKind1 is only ever set here, so the caller must clear it first. A span of fewer than two
// steps has no nodes between its ends and passes untested.
int CurveCheck(const PathCurve& curve, const Path& path, const AiLineNode* records,
               int& touchedKind1, float halfWidth, int ownKind)
{
    int n = SpannedNodes(curve, path);
    bool firstAbove = false;
    bool wasInside = false;
    int smoothChanges = 0;
    for (int k = 1; k < n; ++k) {
        int index = (curve.StartNode + k) % path.NodeCount;
        const PathNode& node = path.Nodes[index];
        FxVector p = CurvePointAt(curve, k, n);
        // The whole height of the world is searched: from 60 m above the ground down to 20 m
        // below it.
        for (int side = -1; side <= 1; side += 2) {
            float across = side * halfWidth * 65536.0f;
            FxVector q = {p.x + RoundToInt(across * node.DirY),
                          p.y - RoundToInt(across * node.DirX), -20 * 65536};
            ContactProbe hit{};
            // Finding no surface under an edge does not fail the curve; the node limits below
            // still apply.
            if (!TestObjectsAt(q, FxVector{0, 0, -80 * 65536}, hit) || !hit.HitSurface)
                continue;
            int kind = hit.HitSurface->Kind;
            if (kind == 1)
                touchedKind1 = 1;
            else if (IsForeignKind(kind) && kind != ownKind)
                return 1;
        }
        float lateral = LateralOffset(p, node);
        if (lateral - halfWidth < node.Left || lateral + halfWidth > node.Right)
            return 1;
        bool inside =
            lateral - halfWidth >= node.SmoothLeft && lateral + halfWidth <= node.SmoothRight;
        bool above = lateral > records[index].Offset;
        if (k == 1) {
            firstAbove = above;
        } else {
            // The first spanned node fixes the side. A curve point exactly on the recorded offset
            // counts as not above it.
            if (above != firstAbove)
                return 1;
            // Leaving the smoothed limits is one change and coming back is the second, which fails
            // the curve.
            if (inside != wasInside && ++smoothChanges == 2)
                return 1;
        }
        wasInside = inside;
    }
    return 0;
}

void CurveWalk(const PathCurve& curve, const Path& path, AiLineNode* records)
{
    int n = SpannedNodes(curve, path);
    for (int k = 1; k < n; ++k) {
        FxVector p = CurvePointAt(curve, k, n);
        records[k].Point = {p.x, p.y, 0};
    }
}

// The cubics are not part of the record, so a segment builder must fill them before the curve is
// evaluated. The fields are assigned even on failure, so test the result before using them.
bool ReadCurveNode(PathCurve& curve, DataFile& file)
{
    curve.Kind = static_cast<uint16_t>(ReadWord(file));
    ReadWord(file);
    curve.StartTension = static_cast<uint8_t>(ReadByte(file));
    curve.EndTension = static_cast<uint8_t>(ReadByte(file));
    ReadByte(file);
    ReadByte(file);
    curve.StartNode = ReadInt(file);
    curve.EndNode = ReadInt(file);
    curve.ValueA = ReadFloat(file);
    curve.ValueB = ReadFloat(file);
    return DataFileOk(file);
}
