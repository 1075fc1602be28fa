#include "track/curves.h"

#include <cmath>

#include "core/datafile.h"
#include "track/path.h"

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
    int d = (curve.EndNode + count - curve.StartNode) % count;
    return d < 0 ? d + count : d;
}

void CurveSegment(PathCurve& curve, const Path& path, int start, int end, const FxVector& p0,
                  const FxVector& p1, float t0x, float t0y, float t1x, float t1y, int scale0,
                  int scale1)
{
    curve.StartNode = start;
    curve.EndNode = end;
    float d = static_cast<float>(RingDistance(curve, path));
    CurveCoeffs(curve.X, p0.x, p1.x, RoundToInt(d * scale0 * t0x), RoundToInt(d * scale1 * t1x));
    CurveCoeffs(curve.Y, p0.y, p1.y, RoundToInt(d * scale0 * t0y), RoundToInt(d * scale1 * t1y));
}

void CurveSegmentScaled(PathCurve& curve, const Path& path, int start, int end, float lateralStart,
                        float lateralEnd, float margin)
{
    curve.StartNode = start;
    curve.EndNode = end;
    int count = path.NodeCount;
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
    float ka = sa * (curve.StartTension + 100) * 0.01f * d;
    float kb = sb * (curve.EndTension + 100) * 0.01f * d;
    CurveCoeffs(curve.X, p0.x, p1.x, RoundToInt(ka * a.DirX), RoundToInt(kb * b.DirX));
    CurveCoeffs(curve.Y, p0.y, p1.y, RoundToInt(ka * a.DirY), RoundToInt(kb * b.DirY));
}

FxVector CurvePointAt(const PathCurve& curve, int k, int n)
{
    int32_t t = n > 0 ? static_cast<int32_t>((static_cast<int64_t>(k) << 16) / n) : 0;
    return {CubicEval(curve.X, t), CubicEval(curve.Y, t), 0};
}

void CurveFromNodes(const PathCurve& curve, const Path& path, float* offsets)
{
    int n = RingDistance(curve, path);
    int count = path.NodeCount;
    if (curve.StartNode < 0 || curve.StartNode >= count)
        return;
    for (int k = 1; k < n; ++k) {
        int node = (curve.StartNode + k) % count;
        const PathNode& nd = path.Nodes[node];
        FxVector p = CurvePointAt(curve, k, n);
        float dx = static_cast<float>(static_cast<int64_t>(p.x) - nd.Pos.x) / 65536.0f;
        float dy = static_cast<float>(static_cast<int64_t>(p.y) - nd.Pos.y) / 65536.0f;
        offsets[node] = nd.DirY * dx - nd.DirX * dy;
    }
}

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
