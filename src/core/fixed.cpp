#include "core/fixed.h"

#include <bit>
#include <cmath>

#include "core/detmath.h"

int32_t SinTable[kAngleSteps];
int32_t CosTable[kAngleSteps];
int32_t DegreeCosSin[256][2];

FxVector ReferenceAxisX;
FxVector ReferenceAxisY;
FxVector ReferenceAxisZ;
FxVector ReferenceOrigin;
FxMatrix IdentityFxMatrix;
FxTransform IdentityFxTransform;

namespace {

using u128 = unsigned __int128;

// Nearest integer, halves to even, for |x| < 2^62. x - trunc(x) is exact in binary floating
// point, so the comparisons with 1/2 are exact too.
int64_t RoundHalfEven(double x)
{
    int64_t i = static_cast<int64_t>(x);
    double frac = x - static_cast<double>(i);
    if (frac > 0.5 || (frac == 0.5 && (i & 1))) {
        ++i;
    } else if (frac < -0.5 || (frac == -0.5 && (i & 1))) {
        --i;
    }
    return i;
}

// floor(sqrt(x)) for x < 2^127; exact is set when x is a perfect square. The double root is
// within a relative 2^-52, one integer Newton step brings it within one unit, and the last
// loops settle it exactly.
uint64_t IntSqrt128(u128 x, bool& exact)
{
    auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(x)));
    if (r != 0)
        r = static_cast<uint64_t>((static_cast<u128>(r) + x / r) / 2);
    while (static_cast<u128>(r) * r > x)
        --r;
    while (static_cast<u128>(r + 1) * (r + 1) <= x)
        ++r;
    exact = static_cast<u128>(r) * r == x;
    return r;
}

// rint(float(sqrt(s))) for any 64-bit sum of squares s: the true root rounded once to single
// precision, then to the nearest integer, halves to even.
//
// A double holds s exactly below 2^53 and its sqrt is correctly rounded; rounding that double
// to float gives the same float as rounding the true root unless the double landed exactly
// on a float midpoint (rounding is monotone and midpoints are doubles). Larger sums, and that
// rare midpoint case, take the exact integer path.
int64_t RoundedRoot(uint64_t s)
{
    if (s < (static_cast<uint64_t>(1) << 53)) {
        double d = std::sqrt(static_cast<double>(s));
        uint64_t bits = std::bit_cast<uint64_t>(d);
        // The 29 low significand bits are what the float drops; 1 followed by zeros is a midpoint.
        if ((bits & 0x1FFFFFFFu) != 0x10000000u) {
            // The float lies below 2^27: the conversion instruction's rounding (halves to
            // even) without the branches on the fraction, which the data cannot predict.
            return RoundToInt(static_cast<float>(d));
        }
    }
    // r = floor(sqrt(s) * 2^32): at least 33 significant bits, with the sticky flag below.
    bool exact = false;
    uint64_t r = IntSqrt128(static_cast<u128>(s) << 64, exact);  // s < 3 * 2^62
    int bitLength = 64 - std::countl_zero(r);
    int shift = bitLength - 24;  // keep 24 significant bits
    uint64_t mant = r >> shift;
    uint64_t rest = r & ((static_cast<uint64_t>(1) << shift) - 1);
    uint64_t half = static_cast<uint64_t>(1) << (shift - 1);
    if (rest > half || (rest == half && (!exact || (mant & 1))))
        ++mant;
    // The float is mant * 2^(shift - 32); now round that to an integer.
    if (shift >= 32)
        return static_cast<int64_t>(mant << (shift - 32));
    int k = 32 - shift;
    uint64_t whole = mant >> k;
    uint64_t frac = mant & ((static_cast<uint64_t>(1) << k) - 1);
    uint64_t halfUnit = static_cast<uint64_t>(1) << (k - 1);
    if (frac > halfUnit || (frac == halfUnit && (whole & 1)))
        ++whole;
    return static_cast<int64_t>(whole);
}

uint64_t Square(int32_t a)
{
    int64_t w = a;
    return static_cast<uint64_t>(w * w);  // at most 2^62
}

// 16.16 product: exact in 64 bits, arithmetic shift right by 16, low 32 bits.
int32_t FxMul(int32_t a, int32_t b)
{
    int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(p >> 16)));
}

// Sum of three 16.16 products shifted right by 16. The result keeps only bits 16..47 of the
// exact sum, and those are the same in the sum taken modulo 2^64, so summing in uint64_t
// (which wraps instead of overflowing for extreme inputs) gives the exact answer.
int32_t FxDot(int32_t a0, int32_t a1, int32_t a2, int32_t b0, int32_t b1, int32_t b2)
{
    uint64_t s = static_cast<uint64_t>(static_cast<int64_t>(a0) * b0) +
                 static_cast<uint64_t>(static_cast<int64_t>(a1) * b1) +
                 static_cast<uint64_t>(static_cast<int64_t>(a2) * b2);
    int64_t shifted = static_cast<int64_t>(s) >> 16;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(shifted)));
}

constexpr float kFxToMetres = 1.0f / 65536.0f;

}  // namespace

int32_t RoundToIntSaturating(float v)
{
    if (v != v)
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(RoundHalfEven(v));
}

void BuildTrigTables()
{
    // 2 pi as the single-precision 6.2831855. i * 2^-16 * 6.2831855 has at most 40 significant
    // bits, so the angle is exact in double. The sine takes that angle, the cosine the angle
    // rounded to single precision; each value times 65536 is rounded to single precision and
    // then to the nearest integer.
    const double twoPi = static_cast<double>(6.2831855f);
    for (int i = 0; i < kAngleSteps; ++i) {
        double angle = static_cast<double>(i) * (1.0 / 65536.0) * twoPi;
        float angleF = static_cast<float>(angle);
        SinTable[i] = RoundToInt(static_cast<float>(DetSinD(angle) * 65536.0));
        CosTable[i] = RoundToInt(static_cast<float>(DetCosD(angleF) * 65536.0));
    }
    // Whole degrees: byte k read as a signed s; s in -90..90 holds the angle -s degrees.
    constexpr double kRadiansPerDegree = 0x1.921fb54442d18p+1 / 180.0;
    for (int k = 0; k < 256; ++k) {
        int s = k < 128 ? k : k - 256;
        if (s < -90 || s > 90) {
            DegreeCosSin[k][0] = 0;
            DegreeCosSin[k][1] = 0;
            continue;
        }
        double angle = static_cast<double>(-s) * kRadiansPerDegree;
        DegreeCosSin[k][0] = RoundToInt(static_cast<float>(DetCosD(angle) * 65536.0));
        DegreeCosSin[k][1] = RoundToInt(static_cast<float>(DetSinD(angle) * 65536.0));
    }
}

void ResetReferenceAxes()
{
    ReferenceAxisX = {65536, 0, 0};
    ReferenceAxisY = {0, 65536, 0};
    ReferenceAxisZ = {0, 0, 65536};
    ReferenceOrigin = {0, 0, 0};
    FxMatrixFromColumns(IdentityFxMatrix, ReferenceAxisX, ReferenceAxisY, ReferenceAxisZ);
    InitFxTransform(IdentityFxTransform, IdentityFxMatrix, ReferenceOrigin);
}

namespace {

// Every program that links the core has the tables and the reference axes before main: the
// game, the dedicated host, the headless race, the data tool, the tests and the benchmarks.
// Left to each program's own start, the headless race and the data tool ran with zero sines:
// section points fell to their section's centre and the road had holes along the section
// joins.
const bool kTablesReady = (BuildTrigTables(), ResetReferenceAxes(), true);

}  // namespace

// --- Fixed-point vectors ---

int64_t IntLength2(int32_t a, int32_t b)
{
    return RoundedRoot(Square(a) + Square(b));
}

int64_t IntLength3(int32_t a, int32_t b, int32_t c)
{
    // Three squares of at most 2^62 each sum below 2^64: exact in uint64_t.
    return RoundedRoot(Square(a) + Square(b) + Square(c));
}

bool FxNormalise(FxVector& v)
{
    int64_t len = IntLength3(v.x, v.y, v.z);
    if (len == 0)
        return false;
    v.x = static_cast<int32_t>(static_cast<int64_t>(v.x) * 65536 / len);
    v.y = static_cast<int32_t>(static_cast<int64_t>(v.y) * 65536 / len);
    v.z = static_cast<int32_t>(static_cast<int64_t>(v.z) * 65536 / len);
    return true;
}

void FxNormaliseTo(const FxVector& v, FxVector& out)
{
    int64_t len = IntLength3(v.x, v.y, v.z);
    if (len < 256) {
        out = {0, 0, 65536};
        return;
    }
    out.x = static_cast<int32_t>(static_cast<int64_t>(v.x) * 65536 / len);
    out.y = static_cast<int32_t>(static_cast<int64_t>(v.y) * 65536 / len);
    out.z = static_cast<int32_t>(static_cast<int64_t>(v.z) * 65536 / len);
}

void FxCrossNormalised(const FxVector& a, const FxVector& b, FxVector& out)
{
    // Raw integers as floats: the scale cancels in the normalisation. Squares stay below 2^127.
    float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y), az = static_cast<float>(a.z);
    float bx = static_cast<float>(b.x), by = static_cast<float>(b.y), bz = static_cast<float>(b.z);
    float cx = ay * bz - az * by;
    float cy = az * bx - ax * bz;
    float cz = ax * by - ay * bx;
    float lenSq = cx * cx + cy * cy + cz * cz;
    if (!(lenSq > 0.0001f)) {
        out = {0, 0, 0};
        return;
    }
    float scale = 65536.0f / std::sqrt(lenSq);
    out.x = RoundToInt(cx * scale);
    out.y = RoundToInt(cy * scale);
    out.z = RoundToInt(cz * scale);
}

float FxDistanceSq(const FxVector& a, const FxVector& b)
{
    float dx = static_cast<float>(FxWrapSub(a.x, b.x)) * kFxToMetres;
    float dy = static_cast<float>(FxWrapSub(a.y, b.y)) * kFxToMetres;
    float dz = static_cast<float>(FxWrapSub(a.z, b.z)) * kFxToMetres;
    return dx * dx + dy * dy + dz * dz;
}

float FxDistance(const FxVector& a, const FxVector& b)
{
    return std::sqrt(FxDistanceSq(a, b));
}

float FxDistance2D(const FxVector& a, const FxVector& b)
{
    float dx = static_cast<float>(FxWrapSub(a.x, b.x)) * kFxToMetres;
    float dy = static_cast<float>(FxWrapSub(a.y, b.y)) * kFxToMetres;
    return std::sqrt(dx * dx + dy * dy);
}

void MaxLengthSq(float& maxSq, const FxVector& v)
{
    float x = static_cast<float>(v.x) * kFxToMetres;
    float y = static_cast<float>(v.y) * kFxToMetres;
    float z = static_cast<float>(v.z) * kFxToMetres;
    float lenSq = x * x + y * y + z * z;
    if (lenSq > maxSq)
        maxSq = lenSq;
}

// --- Fixed-point matrices and transforms ---

void FxMatrixSet(FxMatrix& m, int32_t m00, int32_t m01, int32_t m02, int32_t m10, int32_t m11,
                 int32_t m12, int32_t m20, int32_t m21, int32_t m22)
{
    m.m[0][0] = m00;
    m.m[0][1] = m01;
    m.m[0][2] = m02;
    m.m[1][0] = m10;
    m.m[1][1] = m11;
    m.m[1][2] = m12;
    m.m[2][0] = m20;
    m.m[2][1] = m21;
    m.m[2][2] = m22;
}

void FxMatrixFromColumns(FxMatrix& m, const FxVector& c0, const FxVector& c1, const FxVector& c2)
{
    FxMatrixSet(m, c0.x, c1.x, c2.x, c0.y, c1.y, c2.y, c0.z, c1.z, c2.z);
}

void FxMatrixScale(FxMatrix& m, const FxVector& d)
{
    FxMatrixSet(m, d.x, 0, 0, 0, d.y, 0, 0, 0, d.z);
}

void FxMatrixMultiply(const FxMatrix& a, const FxMatrix& b, FxMatrix& out)
{
    FxMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = FxDot(a.m[i][0], a.m[i][1], a.m[i][2], b.m[0][j], b.m[1][j], b.m[2][j]);
        }
    }
    out = r;
}

void FxMatrixApply(const FxMatrix& m, const FxVector& v, FxVector& out)
{
    FxVector r;
    r.x = FxDot(m.m[0][0], m.m[0][1], m.m[0][2], v.x, v.y, v.z);
    r.y = FxDot(m.m[1][0], m.m[1][1], m.m[1][2], v.x, v.y, v.z);
    r.z = FxDot(m.m[2][0], m.m[2][1], m.m[2][2], v.x, v.y, v.z);
    out = r;
}

void FxRotationX(FxMatrix& m, int32_t angle)
{
    int32_t c = CosAngle(angle), s = SinAngle(angle);
    FxMatrixSet(m, 65536, 0, 0, 0, c, -s, 0, s, c);
}

void FxRotationY(FxMatrix& m, int32_t angle)
{
    int32_t c = CosAngle(angle), s = SinAngle(angle);
    FxMatrixSet(m, c, 0, s, 0, 65536, 0, -s, 0, c);
}

void FxRotationZ(FxMatrix& m, int32_t angle)
{
    int32_t c = CosAngle(angle), s = SinAngle(angle);
    FxMatrixSet(m, c, -s, 0, s, c, 0, 0, 0, 65536);
}

void FxRotation2(FxMatrix& m, int32_t a, int32_t b)
{
    int32_t ca = CosAngle(a), sa = SinAngle(a);
    int32_t cb = CosAngle(b), sb = SinAngle(b);
    // Each product is shifted before it is negated: -(x >> 16) and (-x) >> 16 differ by one
    // unit when x has fraction bits, and every machine must build the same bits.
    FxMatrixSet(m, cb, 0, sb, FxMul(sa, sb), ca, -FxMul(sa, cb), -FxMul(ca, sb), sa, FxMul(ca, cb));
}

void FxHeadingPitch(FxMatrix& m, int32_t heading, int32_t pitch)
{
    FxMatrix z, x;
    FxRotationZ(z, heading);
    FxRotationX(x, pitch);
    FxMatrixMultiply(z, x, m);
}

void FxHeadingPitchRoll(FxMatrix& m, int32_t heading, int32_t pitch, int32_t roll)
{
    FxMatrix z, xy;
    FxRotationZ(z, heading);
    FxRotation2(xy, pitch, roll);
    FxMatrixMultiply(z, xy, m);
}

void InitFxTransform(FxTransform& t, const FxMatrix& m, const FxVector& origin)
{
    t.m = m;
    t.origin = origin;
}

void FxTransformPoint(const FxTransform& t, const FxVector& p, FxVector& out)
{
    FxVector r;
    FxMatrixApply(t.m, p, r);
    out.x = FxWrapAdd(r.x, t.origin.x);
    out.y = FxWrapAdd(r.y, t.origin.y);
    out.z = FxWrapAdd(r.z, t.origin.z);
}

void FxInverseTransformPoint(const FxTransform& t, const FxVector& p, FxVector& out)
{
    FxVector d = {FxWrapSub(p.x, t.origin.x), FxWrapSub(p.y, t.origin.y),
                  FxWrapSub(p.z, t.origin.z)};
    const FxMatrix& m = t.m;
    out.x = FxDot(m.m[0][0], m.m[1][0], m.m[2][0], d.x, d.y, d.z);
    out.y = FxDot(m.m[0][1], m.m[1][1], m.m[2][1], d.x, d.y, d.z);
    out.z = FxDot(m.m[0][2], m.m[1][2], m.m[2][2], d.x, d.y, d.z);
}

void FxCombineTransforms(const FxTransform& outer, const FxTransform& inner, FxTransform& out)
{
    FxTransform r;
    FxMatrixMultiply(outer.m, inner.m, r.m);
    FxTransformPoint(outer, inner.origin, r.origin);
    out = r;
}

// --- 2D float vectors ---

float Vec2Length(const Vec2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float Vec2LengthSq(const Vec2& v)
{
    return v.x * v.x + v.y * v.y;
}

void Vec2SetLength(Vec2& v, float len)
{
    float current = Vec2Length(v);
    if (current == 0.0f)
        return;
    float scale = len / current;
    v.x = v.x * scale;
    v.y = v.y * scale;
}

float Vec2Normalise(Vec2& v)
{
    float len = Vec2Length(v);
    if (len == 0.0f)
        return 0.0f;
    v.x = v.x / len;
    v.y = v.y / len;
    return len;
}
