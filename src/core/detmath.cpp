#include "core/detmath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Everything below is evaluated in double and rounded to float once at the end. A double
// kernel with a relative error of a few 2^-53 leaves the float result within 1 ulp. Only
// +, -, *, / and sqrt are used; std::sqrt is exact in IEEE arithmetic and so deterministic.

namespace {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kPiOver2 = 0x1.921fb54442d18p+0;
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

// pi/2 split for Cody-Waite reduction: P1 and P2 hold 33 significant bits each, so k * P1
// and k * P2 are exact for |k| < 2^19; P3 is the next 53 bits. The tail beyond P3 is about
// 1e-37, so r = x - k pi/2 is good to far better than float needs for |x| < 2^19.
constexpr double kP1 = 0x1.921fb544p+0;
constexpr double kP2 = 0x1.0b4611a6p-34;
constexpr double kP3 = 0x1.3198a2e037073p-69;
constexpr double kCodyWaiteLimit = 524288.0;  // 2^19 rad

// Bits of 2/pi after the binary point, most significant first (384 bits). The largest float
// (exponent 127) needs bits up to number 230 for the Payne-Hanek window below.
constexpr uint32_t kTwoOverPiBits[12] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0,
                                         0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
                                         0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C};

using u128 = unsigned __int128;

// 2^n for -1022 <= n <= 1023, built from the bit pattern (exact).
double Pow2(int n)
{
    return std::bit_cast<double>(static_cast<uint64_t>(n + 1023) << 52);
}

constexpr double Factorial(int n)
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= i;  // exact up to 22!
    return f;
}

// sin and cos on |r| <= pi/4 (a little beyond is fine): Taylor series whose truncation error
// is below 1e-19 there, in Horner form.
double SinKernel(double r)
{
    constexpr double c3 = -1.0 / Factorial(3), c5 = 1.0 / Factorial(5), c7 = -1.0 / Factorial(7),
                     c9 = 1.0 / Factorial(9), c11 = -1.0 / Factorial(11), c13 = 1.0 / Factorial(13),
                     c15 = -1.0 / Factorial(15), c17 = 1.0 / Factorial(17),
                     c19 = -1.0 / Factorial(19);
    if (r == 0.0)
        return r;  // keeps the sign of zero, which the sum below would lose
    // Two interleaved Horner chains in r^4 (even and odd powers of r^2) halve the latency.
    double r2 = r * r;
    double r4 = r2 * r2;
    double even = ((c19 * r4 + c15) * r4 + c11) * r4 + c7;
    double odd = (c17 * r4 + c13) * r4 + c9;
    double p = ((even + odd * r2) * r4 + c5 * r2) + c3;
    return r + r * (r2 * p);
}

double CosKernel(double r)
{
    constexpr double c4 = 1.0 / Factorial(4), c6 = -1.0 / Factorial(6), c8 = 1.0 / Factorial(8),
                     c10 = -1.0 / Factorial(10), c12 = 1.0 / Factorial(12),
                     c14 = -1.0 / Factorial(14), c16 = 1.0 / Factorial(16),
                     c18 = -1.0 / Factorial(18), c20 = 1.0 / Factorial(20);
    double r2 = r * r;
    double r4 = r2 * r2;
    double even = ((c20 * r4 + c16) * r4 + c12) * r4 + c8;
    double odd = (c18 * r4 + c14) * r4 + c10;
    double p = ((even + odd * r2) * r4 + c6 * r2) + c4;
    // 1 - r^2/2 first: it is the large part, the rest is at most r^4/24.
    double hr2 = 0.5 * r2;
    return (1.0 - hr2) + r4 * p;
}

// Nearest integer of a double well inside the int64 range (ties away from zero; any nearby
// integer would do for the reductions, this one is just fixed).
int64_t NearestInt(double t)
{
    return static_cast<int64_t>(t < 0.0 ? t - 0.5 : t + 0.5);
}

// r = x - k pi/2 with |r| about <= pi/4 and q = k mod 4, for |x| < 2^19. The first
// subtraction is exact (Sterbenz: x and k P1 are within a factor 2 of each other).
void ReduceCodyWaite(double x, double& r, int& q)
{
    int64_t k = NearestInt(x * kTwoOverPi);
    double kd = static_cast<double>(k);
    r = ((x - kd * kP1) - kd * kP2) - kd * kP3;
    q = static_cast<int>(k & 3);
}

// The 128 bits of 2/pi starting at bit number j (1 = first bit after the point); bits at
// numbers below 1 are those of the integer part, which is 0.
u128 TwoOverPiWindow(int j)
{
    if (j < 1)
        return TwoOverPiWindow(1) >> (1 - j);
    int q = j - 1;
    int wi = q / 32, sh = q % 32;
    u128 w = (static_cast<u128>(kTwoOverPiBits[wi]) << 96) |
             (static_cast<u128>(kTwoOverPiBits[wi + 1]) << 64) |
             (static_cast<u128>(kTwoOverPiBits[wi + 2]) << 32) | kTwoOverPiBits[wi + 3];
    if (sh != 0)
        w = (w << sh) | (kTwoOverPiBits[wi + 4] >> (32 - sh));
    return w;
}

// Payne-Hanek reduction of a finite float with |x| >= 2^19. With |x| = m 2^e (m the 24-bit
// integer significand) and G = frac(2^(e-2) 2/pi), frac(|x| (2/pi) / 4) = frac(m G): the whole
// part of 2^(e-2) 2/pi only adds multiples of 4 quadrants. G is held to 128 bits, so the
// product mod 2^128 gives |x| 2/pi mod 4 to within 2^-102 quadrants, far closer than any float
// comes to a multiple of pi/2.
void ReducePayneHanek(float x, double& r, int& q)
{
    uint32_t bits = std::bit_cast<uint32_t>(x);
    bool negative = (bits >> 31) != 0;
    int biased = static_cast<int>((bits >> 23) & 0xFF);
    uint64_t m = (bits & 0x7FFFFF) | 0x800000;
    int e = biased - 127 - 23;
    u128 p = static_cast<u128>(m) * TwoOverPiWindow(e - 1);  // wraps mod 2^128 on purpose
    // Top two bits: the quadrant; the rest, shifted up, is the signed fraction in [-1/2, 1/2)
    // of a quadrant scaled by 2^128 (rounding to the nearest quadrant).
    int quadrant = static_cast<int>(p >> 126);
    u128 f = p << 2;
    bool fracNegative = (f >> 127) != 0;
    if (fracNegative) {
        quadrant += 1;
        f = ~f + 1;  // magnitude
    }
    double v = 0.0;
    if (f != 0) {
        int lz = 0;
        while (((f << lz) >> 127) == 0)
            ++lz;
        uint64_t hi = static_cast<uint64_t>((f << lz) >> 64);
        v = static_cast<double>(hi) * Pow2(-(64 + lz));
    }
    if (fracNegative)
        v = -v;
    r = v * kPiOver2;
    if (negative) {
        r = -r;
        quadrant = -quadrant;
    }
    q = quadrant & 3;
}

// sin or cos of a reduced argument: (r, q) stands for r + q pi/2.
double SinReduced(double r, int q)
{
    switch (q & 3) {
    case 0: return SinKernel(r);
    case 1: return CosKernel(r);
    case 2: return -SinKernel(r);
    default: return -CosKernel(r);
    }
}

// Reduces a finite float; the result is r + q pi/2 == x.
void ReduceFloat(float x, double& r, int& q)
{
    double xd = x;
    double ax = xd < 0.0 ? -xd : xd;
    if (ax <= kPiOver4) {
        r = xd;
        q = 0;
    } else if (ax < kCodyWaiteLimit) {
        ReduceCodyWaite(xd, r, q);
    } else {
        ReducePayneHanek(x, r, q);
    }
}

bool IsFiniteF(float x)
{
    return (std::bit_cast<uint32_t>(x) & 0x7F800000u) != 0x7F800000u;
}
bool IsNanF(float x)
{
    return (std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu) > 0x7F800000u;
}
bool SignBitF(float x)
{
    return (std::bit_cast<uint32_t>(x) >> 31) != 0;
}
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();

// atan(u) for 0 <= u <= 1. Two half-angle steps, atan(u) = 2 atan(u / (1 + sqrt(1 + u^2))),
// bring u below tan(pi/16) = 0.199, where the series u - u^3/3 + ... needs 12 terms for double.
double AtanUnit(double u)
{
    u = u / (1.0 + std::sqrt(1.0 + u * u));
    u = u / (1.0 + std::sqrt(1.0 + u * u));
    double u2 = u * u;
    double p = -1.0 / 23.0;
    p = p * u2 + 1.0 / 21.0;
    p = p * u2 - 1.0 / 19.0;
    p = p * u2 + 1.0 / 17.0;
    p = p * u2 - 1.0 / 15.0;
    p = p * u2 + 1.0 / 13.0;
    p = p * u2 - 1.0 / 11.0;
    p = p * u2 + 1.0 / 9.0;
    p = p * u2 - 1.0 / 7.0;
    p = p * u2 + 1.0 / 5.0;
    p = p * u2 - 1.0 / 3.0;
    return 4.0 * (u + u * (u2 * p));
}

// atan(a / b) for a, b >= 0, not both 0, both finite: the smaller over the larger keeps the
// series argument within 0..1.
double AtanRatio(double a, double b)
{
    if (a <= b)
        return AtanUnit(a / b);
    return kPiOver2 - AtanUnit(b / a);
}

double AtanD(double t)
{
    double a = t < 0.0 ? -t : t;
    double v = a <= 1.0 ? AtanUnit(a) : kPiOver2 - AtanUnit(1.0 / a);  // 1/inf = 0
    return t < 0.0 ? -v : v;
}

// ln m for m in [sqrt(1/2), sqrt(2)): ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716,
// where 12 terms of the atanh series reach double accuracy.
double LnNearOne(double m)
{
    double s = (m - 1.0) / (m + 1.0);
    double s2 = s * s;
    double p = 1.0 / 23.0;
    p = p * s2 + 1.0 / 21.0;
    p = p * s2 + 1.0 / 19.0;
    p = p * s2 + 1.0 / 17.0;
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    return 2.0 * s + 2.0 * s * (s2 * p);
}

// log2 of a positive finite double that came from a float (so it is normal in double).
double Log2D(double x)
{
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        e += 1;
    }
    // Adding the exponent after scaling keeps log2 of values near 1 relatively exact.
    return static_cast<double>(e) + LnNearOne(m) * kInvLn2;
}

// 2^t for -200 <= t <= 200: t = n + f with |f| <= 1/2, 2^f = e^(f ln 2) by its Taylor series
// (|f ln 2| <= 0.347, 14 terms), scaled by 2^n exactly.
double Exp2D(double t)
{
    int64_t n = NearestInt(t);
    double f = t - static_cast<double>(n);  // exact
    double g = f * kLn2;
    double p = 1.0 / Factorial(13);
    p = p * g + 1.0 / Factorial(12);
    p = p * g + 1.0 / Factorial(11);
    p = p * g + 1.0 / Factorial(10);
    p = p * g + 1.0 / Factorial(9);
    p = p * g + 1.0 / Factorial(8);
    p = p * g + 1.0 / Factorial(7);
    p = p * g + 1.0 / Factorial(6);
    p = p * g + 1.0 / Factorial(5);
    p = p * g + 1.0 / Factorial(4);
    p = p * g + 1.0 / Factorial(3);
    p = p * g + 0.5;
    double e = 1.0 + (g + g * (g * p));
    return e * Pow2(static_cast<int>(n));
}

// Classifies a finite float y for pow: 0 not an integer, 1 odd integer, 2 even integer.
int IntegerKind(float y)
{
    float ay = y < 0.0f ? -y : y;
    if (ay >= 16777216.0f)
        return 2;  // 2^24 and above every float is an even integer
    int64_t i = static_cast<int64_t>(ay);
    if (static_cast<float>(i) != ay)
        return 0;
    return (i & 1) ? 1 : 2;
}

}  // namespace

namespace {

// Sine (quarter 0) or cosine (quarter 1, a quarter turn ahead) in double.
double SinQuarterD(double x, int quarter)
{
    double ax = x < 0.0 ? -x : x;
    if (!(ax <= kCodyWaiteLimit))
        return std::numeric_limits<double>::quiet_NaN();
    if (ax <= kPiOver4)
        return quarter ? CosKernel(x) : SinKernel(x);
    double r;
    int q;
    ReduceCodyWaite(x, r, q);
    return SinReduced(r, q + quarter);
}

}  // namespace

double DetSinD(double x)
{
    return SinQuarterD(x, 0);
}

double DetCosD(double x)
{
    return SinQuarterD(x, 1);
}

float DetSinSlow(float x)
{
    if (!IsFiniteF(x))
        return kNanF;
    double r;
    int q;
    ReduceFloat(x, r, q);
    return static_cast<float>(SinReduced(r, q));
}

float DetCosSlow(float x)
{
    if (!IsFiniteF(x))
        return kNanF;
    double r;
    int q;
    ReduceFloat(x, r, q);
    return static_cast<float>(SinReduced(r, q + 1));
}

void DetSinCosSlow(float x, float& s, float& c)
{
    if (!IsFiniteF(x)) {
        s = c = kNanF;
        return;
    }
    double r;
    int q;
    ReduceFloat(x, r, q);
    s = static_cast<float>(SinReduced(r, q));
    c = static_cast<float>(SinReduced(r, q + 1));
}

float DetTanSlow(float x)
{
    if (!IsFiniteF(x))
        return kNanF;
    double r;
    int q;
    ReduceFloat(x, r, q);
    double s = SinKernel(r), c = CosKernel(r);
    // tan(r + pi/2) = -cos r / sin r; sin r is never 0 there except for r = 0, which no
    // nonzero float reaches (pi/2 is irrational).
    double t = (q & 1) ? -c / s : s / c;
    return static_cast<float>(t);
}

float DetAtanSlow(float x)
{
    if (IsNanF(x) || x == 0.0f)
        return x;  // NaN, and zeros with their sign
    return static_cast<float>(AtanD(x));
}

float DetAtan2(float y, float x)
{
    if (IsNanF(x) || IsNanF(y))
        return kNanF;
    double ay = y < 0.0f ? -static_cast<double>(y) : y;
    double ax = x < 0.0f ? -static_cast<double>(x) : x;
    bool xNegative = SignBitF(x);  // atan2(+-0, -0) is +-pi
    double a;
    if (ay == 0.0) {
        a = 0.0;
    } else if (ax == 0.0) {
        a = kPiOver2;
    } else if (!IsFiniteF(y) && !IsFiniteF(x)) {
        a = kPiOver4;
    } else if (!IsFiniteF(y)) {
        a = kPiOver2;
    } else if (!IsFiniteF(x)) {
        a = 0.0;
    } else {
        a = AtanRatio(ay, ax);  // float ranges cannot overflow or underflow the double ratio
    }
    if (xNegative)
        a = kPi - a;
    float result = static_cast<float>(a);
    return SignBitF(y) ? -result : result;
}

float DetAsin(float x)
{
    if (IsNanF(x))
        return x;
    double xd = x;
    double ax = xd < 0.0 ? -xd : xd;
    if (ax > 1.0)
        return kNanF;
    if (ax == 0.0)
        return x;  // keeps the sign of zero
    // asin x = atan(|x| / sqrt(1 - x^2)); (1 - |x|)(1 + |x|) keeps the root exact near |x| = 1.
    double c = std::sqrt((1.0 - ax) * (1.0 + ax));
    double a = c == 0.0 ? kPiOver2 : AtanRatio(ax, c);
    float result = static_cast<float>(a);
    return xd < 0.0 ? -result : result;
}

float DetAcos(float x)
{
    if (IsNanF(x))
        return x;
    double xd = x;
    double ax = xd < 0.0 ? -xd : xd;
    if (ax > 1.0)
        return kNanF;
    double s = std::sqrt((1.0 - ax) * (1.0 + ax));
    double a = ax == 0.0 ? kPiOver2 : AtanRatio(s, ax);  // acos |x|
    if (xd < 0.0)
        a = kPi - a;
    return static_cast<float>(a);
}

float DetCbrt(float x)
{
    if (!IsFiniteF(x) || x == 0.0f)
        return x;  // NaN, +-inf and +-0 stand
    double xd = x;
    double ax = xd < 0.0 ? -xd : xd;
    // Start from a third of the exponent (within about 6 percent), then Newton steps
    // y <- (2y + a / y^2) / 3, each squaring the relative error: 5 steps reach double accuracy
    // from any float, and a fixed count keeps the result bits fixed.
    uint64_t bits = std::bit_cast<uint64_t>(ax);
    constexpr int64_t kOne = 0x3FF0000000000000ll;
    int64_t guess = (static_cast<int64_t>(bits) - kOne) / 3 + kOne;
    double y = std::bit_cast<double>(static_cast<uint64_t>(guess));
    for (int i = 0; i < 5; ++i)
        y = (2.0 * y + ax / (y * y)) / 3.0;
    float result = static_cast<float>(y);
    return xd < 0.0 ? -result : result;
}

float DetPow(float x, float y)
{
    // C99 Annex F special cases, in the order the standard gives them.
    if (y == 0.0f)
        return 1.0f;
    if (x == 1.0f)
        return 1.0f;
    if (IsNanF(x) || IsNanF(y))
        return kNanF;
    bool yFinite = IsFiniteF(y);
    int kind = yFinite ? IntegerKind(y) : 2;
    float ax = x < 0.0f ? -x : x;
    if (x == 0.0f) {
        if (y < 0.0f)
            return (kind == 1) ? 1.0f / x : std::numeric_limits<float>::infinity();
        return (kind == 1) ? x : 0.0f;
    }
    if (!yFinite) {
        if (ax == 1.0f)
            return 1.0f;  // (-1)^+-inf
        bool grows = (ax > 1.0f) == (y > 0.0f);
        return grows ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    if (!IsFiniteF(x)) {
        bool odd = (kind == 1) && x < 0.0f;
        float mag = y > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
        return odd ? -mag : mag;
    }
    if (x < 0.0f && kind == 0)
        return kNanF;
    bool negate = x < 0.0f && kind == 1;
    // |x|^y = 2^(y log2 |x|). Results beyond the float range are decided before Exp2D; the
    // product's error (about |t| 2^-52) leaves the float result within 1 ulp.
    double t = static_cast<double>(y) * Log2D(ax);
    float result;
    if (t >= 129.0) {
        result = std::numeric_limits<float>::infinity();
    } else if (t <= -151.0) {
        result = 0.0f;  // below half the smallest subnormal
    } else {
        result = static_cast<float>(Exp2D(t));
    }
    return negate ? -result : result;
}

namespace {

// --- Fast paths ---
//
// A table of 64 points around the circle (or 65 along atan's unit interval) and a short
// polynomial give a double within about 2^-45 of the plain evaluation above. When that double
// lies more than 2^16 double ulps (2^-36 relative) from the halfway point between two floats,
// both round to the same float and the fast result is returned; otherwise, or outside the
// range where the reduction stays exact, the plain evaluation runs. tools/detmath_check
// compares both over every float.

// pi/32 in three parts: C1 and C2 hold 35 significant bits, so k C1 and k C2 are exact for
// |k| < 2^17, that is |x| <= 8192; C3 is the next 53 bits.
constexpr double kThirtyTwoOverPi = 0x1.45f306dc9c883p+3;
constexpr double kC1 = 0x1.921fb54440000p-4;
constexpr double kC2 = 0x1.68c234c4c0000p-43;
constexpr double kC3 = 0x1.98a2e03707345p-81;
constexpr float kFastMin = 0x1p-20f;
constexpr float kFastMax = 8192.0f;

// sin(k pi / 32) for k = 0..63, correctly rounded; the zeros are exact.
constexpr double kSinTable[64] = {
    0.0,
    0x1.917a6bc29b42cp-4,
    0x1.8f8b83c69a60bp-3,
    0x1.294062ed59f06p-2,
    0x1.87de2a6aea963p-2,
    0x1.e2b5d3806f63bp-2,
    0x1.1c73b39ae68c8p-1,
    0x1.44cf325091dd6p-1,
    0x1.6a09e667f3bcdp-1,
    0x1.8bc806b151741p-1,
    0x1.a9b66290ea1a3p-1,
    0x1.c38b2f180bdb1p-1,
    0x1.d906bcf328d46p-1,
    0x1.e9f4156c62ddap-1,
    0x1.f6297cff75cb0p-1,
    0x1.fd88da3d12526p-1,
    1.0,
    0x1.fd88da3d12526p-1,
    0x1.f6297cff75cb0p-1,
    0x1.e9f4156c62ddap-1,
    0x1.d906bcf328d46p-1,
    0x1.c38b2f180bdb1p-1,
    0x1.a9b66290ea1a3p-1,
    0x1.8bc806b151741p-1,
    0x1.6a09e667f3bcdp-1,
    0x1.44cf325091dd6p-1,
    0x1.1c73b39ae68c8p-1,
    0x1.e2b5d3806f63bp-2,
    0x1.87de2a6aea963p-2,
    0x1.294062ed59f06p-2,
    0x1.8f8b83c69a60bp-3,
    0x1.917a6bc29b42cp-4,
    0.0,
    -0x1.917a6bc29b42cp-4,
    -0x1.8f8b83c69a60bp-3,
    -0x1.294062ed59f06p-2,
    -0x1.87de2a6aea963p-2,
    -0x1.e2b5d3806f63bp-2,
    -0x1.1c73b39ae68c8p-1,
    -0x1.44cf325091dd6p-1,
    -0x1.6a09e667f3bcdp-1,
    -0x1.8bc806b151741p-1,
    -0x1.a9b66290ea1a3p-1,
    -0x1.c38b2f180bdb1p-1,
    -0x1.d906bcf328d46p-1,
    -0x1.e9f4156c62ddap-1,
    -0x1.f6297cff75cb0p-1,
    -0x1.fd88da3d12526p-1,
    -1.0,
    -0x1.fd88da3d12526p-1,
    -0x1.f6297cff75cb0p-1,
    -0x1.e9f4156c62ddap-1,
    -0x1.d906bcf328d46p-1,
    -0x1.c38b2f180bdb1p-1,
    -0x1.a9b66290ea1a3p-1,
    -0x1.8bc806b151741p-1,
    -0x1.6a09e667f3bcdp-1,
    -0x1.44cf325091dd6p-1,
    -0x1.1c73b39ae68c8p-1,
    -0x1.e2b5d3806f63bp-2,
    -0x1.87de2a6aea963p-2,
    -0x1.294062ed59f06p-2,
    -0x1.8f8b83c69a60bp-3,
    -0x1.917a6bc29b42cp-4,
};

// atan(j / 64) for j = 0..64, correctly rounded.
constexpr double kAtanTable[65] = {
    0.0,
    0x1.fff555bbb729bp-7,
    0x1.ffd55bba97625p-6,
    0x1.7fb818430da2ap-5,
    0x1.ff55bb72cfdeap-5,
    0x1.3f59f0e7c559dp-4,
    0x1.7ee182602f10fp-4,
    0x1.be39ebe6f07c3p-4,
    0x1.fd5ba9aac2f6ep-4,
    0x1.1e1fafb043727p-3,
    0x1.3d6eee8c6626cp-3,
    0x1.5c9811e3ec26ap-3,
    0x1.7b97b4bce5b02p-3,
    0x1.9a6a8e96c8626p-3,
    0x1.b90d7529260a2p-3,
    0x1.d77d5df205736p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.09dc597d86362p-2,
    0x1.18bf5a30bf178p-2,
    0x1.278372057ef46p-2,
    0x1.362773707ebccp-2,
    0x1.44aa436c2af0ap-2,
    0x1.530ad9951cd4ap-2,
    0x1.614840309cfe2p-2,
    0x1.6f61941e4def1p-2,
    0x1.7d5604b63b3f7p-2,
    0x1.8b24d394a1b25p-2,
    0x1.98cd5454d6b18p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.b3a911da65c6cp-2,
    0x1.c0db4c94ec9f0p-2,
    0x1.cde53432c1351p-2,
    0x1.dac670561bb4fp-2,
    0x1.e77eb7f175a34p-2,
    0x1.f40dd0b541418p-2,
    0x1.0039c73c1a40cp-1,
    0x1.0657e94db30d0p-1,
    0x1.0c6145b5b43dap-1,
    0x1.1255d9bfbd2a9p-1,
    0x1.1835a88be7c13p-1,
    0x1.1e00babdefeb4p-1,
    0x1.23b71e2cc9e6ap-1,
    0x1.2958e59308e31p-1,
    0x1.2ee628406cbcap-1,
    0x1.345f01cce37bbp-1,
    0x1.39c391cd4171ap-1,
    0x1.3f13fb89e96f4p-1,
    0x1.445065b795b56p-1,
    0x1.4978fa3269ee1p-1,
    0x1.4e8de5bb6ec04p-1,
    0x1.538f57b89061fp-1,
    0x1.587d81f732fbbp-1,
    0x1.5d58987169b18p-1,
    0x1.6220d115d7b8ep-1,
    0x1.66d663923e087p-1,
    0x1.6b798920b3d99p-1,
    0x1.700a7c5784634p-1,
    0x1.748978fba8e0fp-1,
    0x1.78f6bbd5d315ep-1,
    0x1.7d528289fa093p-1,
    0x1.819d0b7158a4dp-1,
    0x1.85d69576cc2c5p-1,
    0x1.89ff5ff57f1f8p-1,
    0x1.8e17aa99cc05ep-1,
    0x1.921fb54442d18p-1,
};

bool InFastRange(float x)
{
    float a = x < 0.0f ? -x : x;
    return a >= kFastMin && a <= kFastMax;  // NaN fails both
}

// True when every double within 2^16 ulps of d rounds to the same float as d. Magnitudes
// below 2^-120 (near the float subnormals, where the test would not hold) never pass.
bool RoundsSafely(double d)
{
    uint64_t b = std::bit_cast<uint64_t>(d);
    if ((b & 0x7FF0000000000000ull) < (static_cast<uint64_t>(1023 - 120) << 52))
        return false;
    int64_t off = static_cast<int64_t>(b & 0x1FFFFFFFull) - 0x10000000;  // the 29 dropped bits
    return off > 65536 || off < -65536;
}

// x = k pi/32 + r with |r| about <= pi/64; i = k mod 64; for InFastRange x.
void ReduceSixtyFourths(float x, double& r, int& i)
{
    double xd = x;
    int64_t k = NearestInt(xd * kThirtyTwoOverPi);
    double kd = static_cast<double>(k);
    r = ((xd - kd * kC1) - kd * kC2) - kd * kC3;
    i = static_cast<int>(k & 63);
}

// Below this |x| (well inside pi/64, the reduction's half step) the reduction gives k = 0 and
// r = x exactly, and the table's row 0 holds sin 0 = 0 and cos 0 = 1, so the sums below are
// 0 cr + sr = sr and cr - 0 sr = cr bit for bit: small angles skip both.
constexpr float kNearMax = 0.04f;

// sin and cos of x through the table: sin(a + r) = sin a cos r + cos a sin r. The series of
// sin r and cos r stop where |r| <= pi/64 leaves terms below 1e-15. Inlined into its four
// callers, which the car step calls every sub-step: the call and its register saves cost
// about as much as the near-angle series.
[[gnu::always_inline]] inline void SinCosFast(float x, double& s, double& c)
{
    const bool near = (x < 0.0f ? -x : x) <= kNearMax;
    double r;
    int i = 0;
    if (near)
        r = x;
    else
        ReduceSixtyFourths(x, r, i);
    double r2 = r * r;
    double sr = r + r * (r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 - r2 * (1.0 / 5040.0))));
    double cr = (1.0 - 0.5 * r2) + (r2 * r2) * (1.0 / 24.0 - r2 * (1.0 / 720.0));
    if (near) {
        s = sr;
        c = cr;
        return;
    }
    double sa = kSinTable[i], ca = kSinTable[(i + 16) & 63];
    s = sa * cr + ca * sr;
    c = ca * cr - sa * sr;
}

}  // namespace

float DetSin(float x)
{
    if (InFastRange(x)) {
        double s, c;
        SinCosFast(x, s, c);
        if (RoundsSafely(s))
            return static_cast<float>(s);
    }
    return DetSinSlow(x);
}

float DetCos(float x)
{
    if (InFastRange(x)) {
        double s, c;
        SinCosFast(x, s, c);
        if (RoundsSafely(c))
            return static_cast<float>(c);
    }
    return DetCosSlow(x);
}

void DetSinCos(float x, float& s, float& c)
{
    if (InFastRange(x)) {
        double sd, cd;
        SinCosFast(x, sd, cd);
        if (RoundsSafely(sd) && RoundsSafely(cd)) {
            s = static_cast<float>(sd);
            c = static_cast<float>(cd);
            return;
        }
    }
    DetSinCosSlow(x, s, c);
}

#if defined(__SSE2__)
namespace {

// ReduceSixtyFourths and SinCosFast on two lanes, operation for operation. In the fast range
// |k| < 2^17, so the 32-bit truncation gives NearestInt's integer.
void SinCosFast2(__m128d xd, __m128d& s, __m128d& c)
{
    const __m128d t = _mm_mul_pd(xd, _mm_set1_pd(kThirtyTwoOverPi));
    const __m128d below = _mm_cmplt_pd(t, _mm_setzero_pd());
    const __m128d half =
        _mm_or_pd(_mm_and_pd(below, _mm_set1_pd(-0.5)), _mm_andnot_pd(below, _mm_set1_pd(0.5)));
    const __m128i k = _mm_cvttpd_epi32(_mm_add_pd(t, half));
    const __m128d kd = _mm_cvtepi32_pd(k);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(_mm_sub_pd(xd, _mm_mul_pd(kd, _mm_set1_pd(kC1))),
                                            _mm_mul_pd(kd, _mm_set1_pd(kC2))),
                                 _mm_mul_pd(kd, _mm_set1_pd(kC3)));
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d inner =
        _mm_sub_pd(_mm_set1_pd(1.0 / 120.0), _mm_mul_pd(r2, _mm_set1_pd(1.0 / 5040.0)));
    const __m128d sr = _mm_add_pd(
        r,
        _mm_mul_pd(r, _mm_mul_pd(r2, _mm_add_pd(_mm_set1_pd(-1.0 / 6.0), _mm_mul_pd(r2, inner)))));
    const __m128d cr = _mm_add_pd(
        _mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), r2)),
        _mm_mul_pd(_mm_mul_pd(r2, r2),
                   _mm_sub_pd(_mm_set1_pd(1.0 / 24.0), _mm_mul_pd(r2, _mm_set1_pd(1.0 / 720.0)))));
    const int i0 = _mm_cvtsi128_si32(k) & 63;
    const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1)) & 63;
    const __m128d sa = _mm_setr_pd(kSinTable[i0], kSinTable[i1]);
    const __m128d ca = _mm_setr_pd(kSinTable[(i0 + 16) & 63], kSinTable[(i1 + 16) & 63]);
    s = _mm_add_pd(_mm_mul_pd(sa, cr), _mm_mul_pd(ca, sr));
    c = _mm_sub_pd(_mm_mul_pd(ca, cr), _mm_mul_pd(sa, sr));
}

// RoundsSafely on two lanes of each of a and b, in 32-bit lanes: the high words hold the
// exponent, the low words the 29 bits that the rounding to float drops. Bits 0, 1 for a's
// lanes, 2, 3 for b's.
int RoundSafely2(__m128d a, __m128d b)
{
    const __m128 fa = _mm_castpd_ps(a), fb = _mm_castpd_ps(b);
    const __m128i lo = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i hi = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i exponent = _mm_and_si128(hi, _mm_set1_epi32(0x7FF00000));
    const __m128i large = _mm_cmpgt_epi32(exponent, _mm_set1_epi32(((1023 - 120) << 20) - 1));
    const __m128i dropped = _mm_and_si128(lo, _mm_set1_epi32(0x1FFFFFFF));
    const __m128i apart =
        _mm_or_si128(_mm_cmpgt_epi32(dropped, _mm_set1_epi32(0x10000000 + 65536)),
                     _mm_cmplt_epi32(dropped, _mm_set1_epi32(0x10000000 - 65536)));
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(large, apart)));
}

}  // namespace
#endif

#if defined(__SSE2__)
int DetSinCos4Lanes(__m128 xf, __m128& s, __m128& c, int wanted)
{
    const __m128 ax = _mm_andnot_ps(_mm_set1_ps(-0.0f), xf);
    int done = wanted & _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(ax, _mm_set1_ps(kFastMin)),
                                                   _mm_cmple_ps(ax, _mm_set1_ps(kFastMax))));
    // Each pair of lanes that has a lane to do.
    __m128 half[2][2] = {{_mm_setzero_ps(), _mm_setzero_ps()},
                         {_mm_setzero_ps(), _mm_setzero_ps()}};
    for (int h = 0; h < 2; h++) {
        if (!((done >> (2 * h)) & 3))
            continue;
        __m128d sd, cd;
        SinCosFast2(_mm_cvtps_pd(h ? _mm_movehl_ps(xf, xf) : xf), sd, cd);
        const int safe = RoundSafely2(sd, cd);
        const int both = safe & (safe >> 2) & 3;  // the sine's and the cosine's
        done &= ~((3 & ~both) << (2 * h));
        half[h][0] = _mm_cvtpd_ps(sd);
        half[h][1] = _mm_cvtpd_ps(cd);
    }
    s = _mm_movelh_ps(half[0][0], half[1][0]);
    c = _mm_movelh_ps(half[0][1], half[1][1]);
    return done;
}
#endif

int DetSinCos4(const float x[4], float s[4], float c[4], int wanted)
{
#if defined(__SSE2__)
    __m128 sv, cv;
    const int done = DetSinCos4Lanes(_mm_loadu_ps(x), sv, cv, wanted);
    _mm_storeu_ps(s, sv);
    _mm_storeu_ps(c, cv);
    return done;
#else
    (void)x;
    (void)s;
    (void)c;
    (void)wanted;
    return 0;
#endif
}

float DetTan(float x)
{
    if (InFastRange(x)) {
        double s, c;
        SinCosFast(x, s, c);
        double t = s / c;
        if (RoundsSafely(t))
            return static_cast<float>(t);
    }
    return DetTanSlow(x);
}

// atan |x| = atan(c) + atan((u - c) / (1 + u c)) with c = j/64 the nearest table point to
// u = |x| (or to 1/|x| past 1, from pi/2); |t| <= 1/128 leaves the series after t^5 below
// 1e-15. u - c is exact (Sterbenz).
float DetAtan(float x)
{
    float ax = x < 0.0f ? -x : x;
    if (ax >= kFastMin) {  // NaN fails
        double a = ax;
        bool past = a > 1.0;
        double u = past ? 1.0 / a : a;
        int j = static_cast<int>(u * 64.0 + 0.5);
        double c = static_cast<double>(j) * (1.0 / 64.0);
        double t = (u - c) / (1.0 + u * c);
        double t2 = t * t;
        double v = kAtanTable[j] + (t + t * (t2 * (-1.0 / 3.0 + t2 * (1.0 / 5.0))));
        if (past)
            v = kPiOver2 - v;
        if (RoundsSafely(v)) {
            float f = static_cast<float>(v);
            return x < 0.0f ? -f : f;
        }
    }
    return DetAtanSlow(x);
}
