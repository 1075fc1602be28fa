// Cubic curves along the path: the 16.16 cubic helpers shared by curve surfaces, start grids
// and the bump tables, and the AI's short curves laid over the path ring.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct AiLineNode;
struct DataFile;
struct Path;

// p(t) = c0 t^3 + c1 t^2 + c2 t + c3 for t in 0..1; every value 16.16 and every product a
// 16.16 multiplication with a 64-bit intermediate.
struct Cubic {
    int32_t c[4] = {0, 0, 0, 0};
};
struct CubicF {
    float c[4] = {0, 0, 0, 0};
};

// Straight blend: c0 = c1 = 0, c2 = b - a, c3 = a.
void CurveInit(Cubic& cubic, int32_t a, int32_t b);
// Hermite cubic with p(0) = a, p(1) = b, p'(0) = ta, p'(1) = tb.
void CurveCoeffs(Cubic& cubic, int32_t a, int32_t b, int32_t ta, int32_t tb);
void CurveCoeffsF(CubicF& cubic, float a, float b, float ta, float tb);
// p(t), t 16.16, Horner form with 16.16 products.
int32_t CubicEval(const Cubic& cubic, int32_t t);
// p'(t) = 3 c0 t^2 + 2 c1 t + c2 (16.16).
int32_t CubicSlope(const Cubic& cubic, int32_t t);
float CubicEvalF(const CubicF& cubic, float t);

struct PathCurve {
    uint16_t Kind = 0;
    uint8_t StartTension = 0, EndTension = 0;  // tangent scale (tension + 100) x 0.01
    int32_t StartNode = 0, EndNode = 0;
    float ValueA = 0.0f;  // heading at the end node relative to the path, radians
    float ValueB = 0.0f;  // lateral offset at the end node, metres, right positive
    Cubic X, Y;           // 16.16 metres
};

// Node steps from StartNode to EndNode along the ring (0 for a path without nodes).
int RingDistance(const PathCurve& curve, const Path& path);
// Ends at the nodes start and end, points p0, p1 (16.16), directions t0, t1 (floats) scaled by
// the ring distance and the integer scales.
void CurveSegment(PathCurve& curve, const Path& path, int start, int end, const FxVector& p0,
                  const FxVector& p1, float t0x, float t0y, float t1x, float t1y, int scale0,
                  int scale1);
// The curve from lateralStart at node start to lateralEnd at node end (each kept within the
// node's smoothed limits less margin), with tangents along the nodes' directions (or, with the
// AI's per-node records, along the records' Dir) scaled by the node spacing, the tensions and
// the ring distance. Node indexes must lie on the path.
void CurveSegmentScaled(PathCurve& curve, const Path& path, const AiLineNode* records, int start,
                        int end, float lateralStart, float lateralEnd, float margin);
// The curve point at the k-th node after StartNode (1 <= k < RingDistance); t = (k << 16) / n.
FxVector CurvePointAt(const PathCurve& curve, int k, int n);
// For each node strictly between the ends, its curve point's lateral offset from the node in
// metres (right positive) into that node's record's Offset. records holds NodeCount records,
// indexed by node.
void CurveFromNodes(const PathCurve& curve, const Path& path, AiLineNode* records);
// Whether a band of halfWidth metres either side of the curve stays on the road: 0 usable,
// 1 not. The band's edges are probed down through the world at every spanned node: a kerb
// (surface kind 1) sets touchedKind1, a kind of 2, 3, 4, 5, 8, 11 or 13 other than ownKind
// fails the curve. The band must stay inside the node's limits, must not cross the line of
// records (indexed by node) from one side to the other, and may pass into or out of the
// smoothed limits only once.
int CurveCheck(const PathCurve& curve, const Path& path, const AiLineNode* records,
               int& touchedKind1, float halfWidth, int ownKind);
// Writes the curve points of the spanned nodes, in order, into the Point of the records after
// records[0] (z 0). The records run along the curve in memory even where the node index wraps
// round the ring: the caller passes a buffer laid out along the curve.
void CurveWalk(const PathCurve& curve, const Path& path, AiLineNode* records);
// The 24-byte curve record of the AI line files. False when the data ran out.
bool ReadCurveNode(PathCurve& curve, DataFile& file);
