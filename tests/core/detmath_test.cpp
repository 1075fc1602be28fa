/*
 * Holds the Det functions to exact results: bit for bit against stored values and special cases,
 * within one representable step of the C library over random arguments, and bit for bit against
 * their own Slow versions. Floats are compared through their 32-bit patterns, so 0 and -0 count as
 * different, while an expected NaN is tested separately. The random sweeps use fixed seeds, so a
 * failing argument turns up again on the next run. The last test builds one list of arguments and
 * uses it twice, first for the single calls and then for DetSinCos4.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/detmath.h"

namespace {

// Turns a bit pattern into the float it encodes, for example 0x3f800000 into 1.0, without any
// conversion of the value. BitsOf is the inverse.
float Bits(uint32_t b)
{
    return std::bit_cast<float>(b);
}
// Comparing these patterns is stricter than ==, which holds 0 and -0 (0x80000000) to be equal.
uint32_t BitsOf(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// Distance in representable floats (0 for equal values, also for two NaNs).
int64_t UlpDistance(float a, float b)
{
    // A NaN on one side only gives the largest distance, so it cannot pass a limit of 1.
    if (std::isnan(a) || std::isnan(b))
        return (std::isnan(a) && std::isnan(b)) ? 0 : INT64_MAX;
    // Maps a float to an integer scale on which neighbouring floats differ by 1. Positive floats
    // keep their pattern; negative ones, whose patterns grow away from zero, are mirrored below
    // it. Thus -0 maps to INT32_MIN - INT32_MIN = 0, the same as +0, and the smallest negative
    // subnormal to -1.
    auto key = [](float f) {
        int32_t i = std::bit_cast<int32_t>(f);
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    // Two keys of opposite sign can lie more than 32 bits apart, so the difference is taken in 64.
    int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

// Calls the function a table row names. Functions of one argument ignore y, and DetAtan2 gets the
// row's first value as its first argument, the y coordinate.
float Eval(const std::string& name, float x, float y)
{
    if (name == "DetSin")
        return DetSin(x);
    if (name == "DetCos")
        return DetCos(x);
    if (name == "DetTan")
        return DetTan(x);
    if (name == "DetAsin")
        return DetAsin(x);
    if (name == "DetAcos")
        return DetAcos(x);
    if (name == "DetAtan")
        return DetAtan(x);
    if (name == "DetAtan2")
        return DetAtan2(x, y);
    if (name == "DetCbrt")
        return DetCbrt(x);
    if (name == "DetPow")
        return DetPow(x, y);
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value still has
    // to be returned.
    ADD_FAILURE() << "unknown function " << name;
    return 0.0f;
}

// Arguments and results are kept as bit patterns, so no decimal conversion can alter them. Rows
// for functions of one argument have 0 in y.
struct Frozen {
    const char* name;
    uint32_t x, y, want;  // DetAtan2 takes (x, y) as (y, x) of the call: first argument first
};

// Frozen results. Each equals the correctly rounded value (checked against 400-bit
// arithmetic when the table was made); a change here changes the simulation.
// Arguments include 0, -0, the smallest subnormal, pi/4, pi/2, pi, 1e5 (the reduction's
// everyday range), 2^19 boundaries, 1e16, 2^127 and the largest float.
const Frozen kFrozen[] = {
    {"DetSin", 0x00000000, 0, 0x00000000},
    {"DetCos", 0x00000000, 0, 0x3f800000},
    {"DetTan", 0x00000000, 0, 0x00000000},
    {"DetSin", 0x80000000, 0, 0x80000000},
    {"DetCos", 0x80000000, 0, 0x3f800000},
    {"DetTan", 0x80000000, 0, 0x80000000},
    {"DetSin", 0x00000001, 0, 0x00000001},
    {"DetCos", 0x00000001, 0, 0x3f800000},
    {"DetTan", 0x00000001, 0, 0x00000001},
    {"DetSin", 0x3a83126f, 0, 0x3a83126e},
    {"DetCos", 0x3a83126f, 0, 0x3f7ffff8},
    {"DetTan", 0x3a83126f, 0, 0x3a831272},
    {"DetSin", 0x3f800000, 0, 0x3f576aa4},
    {"DetCos", 0x3f800000, 0, 0x3f0a5140},
    {"DetTan", 0x3f800000, 0, 0x3fc75923},
    {"DetSin", 0xbf800000, 0, 0xbf576aa4},
    {"DetCos", 0xbf800000, 0, 0x3f0a5140},
    {"DetTan", 0xbf800000, 0, 0xbfc75923},
    {"DetSin", 0x3f490fdb, 0, 0x3f3504f3},
    {"DetCos", 0x3f490fdb, 0, 0x3f3504f3},
    {"DetTan", 0x3f490fdb, 0, 0x3f800000},
    {"DetSin", 0x3fc90fdb, 0, 0x3f800000},
    {"DetCos", 0x3fc90fdb, 0, 0xb33bbd2e},
    {"DetTan", 0x3fc90fdb, 0, 0xcbae8a4a},
    {"DetSin", 0x40490fdb, 0, 0xb3bbbd2e},
    {"DetCos", 0x40490fdb, 0, 0xbf800000},
    {"DetTan", 0x40490fdb, 0, 0x33bbbd2e},
    {"DetSin", 0x47c35000, 0, 0x3d126d55},
    {"DetCos", 0x47c35000, 0, 0xbf7fd61c},
    {"DetTan", 0x47c35000, 0, 0xbd12854f},
    {"DetSin", 0x47c35080, 0, 0xbf52558e},
    {"DetCos", 0x47c35080, 0, 0xbf11ee0b},
    {"DetTan", 0x47c35080, 0, 0x3fb87dc0},
    {"DetSin", 0x5a5e3a8a, 0, 0xbf7ffaf2},
    {"DetCos", 0x5a5e3a8a, 0, 0xbc4b741f},
    {"DetTan", 0x5a5e3a8a, 0, 0x42a10be2},
    {"DetSin", 0x7f7fffff, 0, 0xbf0599b3},
    {"DetCos", 0x7f7fffff, 0, 0x3f5a5f96},
    {"DetTan", 0x7f7fffff, 0, 0xbf1c9eca},
    {"DetSin", 0x4a800000, 0, 0x3f79a214},
    {"DetCos", 0x4a800000, 0, 0x3e62f4a2},
    {"DetTan", 0x4a800000, 0, 0x408cca32},
    {"DetSin", 0x6c8a8b16, 0, 0xbf7fd301},
    {"DetCos", 0x6c8a8b16, 0, 0xbd17c280},
    {"DetTan", 0x6c8a8b16, 0, 0x41d7c59e},
    {"DetSin", 0xc7c35000, 0, 0xbd126d55},
    {"DetCos", 0xc7c35000, 0, 0xbf7fd61c},
    {"DetTan", 0xc7c35000, 0, 0x3d12854f},
    {"DetSin", 0x4b7fffff, 0, 0xbf72bf60},
    {"DetCos", 0x4b7fffff, 0, 0xbea29962},
    {"DetTan", 0x4b7fffff, 0, 0x403f1803},
    {"DetSin", 0x48000000, 0, 0xbf7fc5ec},
    {"DetCos", 0x48000000, 0, 0x3d2c676b},
    {"DetTan", 0x48000000, 0, 0xc1bde593},
    {"DetAsin", 0x00000000, 0, 0x00000000},
    {"DetAcos", 0x00000000, 0, 0x3fc90fdb},
    {"DetAsin", 0x00000000, 0, 0x00000000},
    {"DetAcos", 0x00000000, 0, 0x3fc90fdb},
    {"DetAsin", 0x0da24260, 0, 0x0da24260},
    {"DetAcos", 0x0da24260, 0, 0x3fc90fdb},
    {"DetAsin", 0x3f000000, 0, 0x3f060a92},
    {"DetAcos", 0x3f000000, 0, 0x3f860a92},
    {"DetAsin", 0xbf000000, 0, 0xbf060a92},
    {"DetAcos", 0xbf000000, 0, 0x40060a92},
    {"DetAsin", 0x3f7fbe77, 0, 0x3fc35650},
    {"DetAcos", 0x3f7fbe77, 0, 0x3d37315a},
    {"DetAsin", 0x3f800000, 0, 0x3fc90fdb},
    {"DetAcos", 0x3f800000, 0, 0x00000000},
    {"DetAsin", 0xbf800000, 0, 0xbfc90fdb},
    {"DetAcos", 0xbf800000, 0, 0x40490fdb},
    {"DetAsin", 0x3f3504f3, 0, 0x3f490fda},
    {"DetAcos", 0x3f3504f3, 0, 0x3f490fdb},
    {"DetAtan", 0x00000000, 0, 0x00000000},
    {"DetAtan", 0x1e3ce508, 0, 0x1e3ce508},
    {"DetAtan", 0x3e4ccccd, 0, 0x3e4a2210},
    {"DetAtan", 0x3f800000, 0, 0x3f490fdb},
    {"DetAtan", 0xbf800000, 0, 0xbf490fdb},
    {"DetAtan", 0x3fc00000, 0, 0x3f7b985f},
    {"DetAtan", 0xc2040000, 0, 0xbfc52f30},
    {"DetAtan", 0x4b189680, 0, 0x3fc90fda},
    {"DetAtan", 0x7f61b1e6, 0, 0x3fc90fdb},
    {"DetAtan2", 0x3f800000, 0x3f800000, 0x3f490fdb},
    {"DetAtan2", 0x3f800000, 0xbf800000, 0x4016cbe4},
    {"DetAtan2", 0xbf800000, 0xbf800000, 0xc016cbe4},
    {"DetAtan2", 0xbf800000, 0x3f800000, 0xbf490fdb},
    {"DetAtan2", 0x3f000000, 0x40000000, 0x3e7adbb0},
    {"DetAtan2", 0x40400000, 0x9e3ce508, 0x3fc90fdb},
    {"DetAtan2", 0x0da24260, 0xbf800000, 0x40490fdb},
    {"DetAtan2", 0xc0200000, 0x40e00000, 0xbeafa0d5},
    {"DetAtan2", 0x7149f2ca, 0x0da24260, 0x3fc90fdb},
    {"DetCbrt", 0x41000000, 0, 0x40000000},
    {"DetCbrt", 0xc1d80000, 0, 0xc0400000},
    {"DetCbrt", 0x40000000, 0, 0x3fa14518},
    {"DetCbrt", 0x000116c2, 0, 0x295109c8},
    {"DetCbrt", 0x7149f2ca, 0, 0x501502f9},
    {"DetCbrt", 0xff61b1e6, 0, 0xd4c2d4a4},
    {"DetCbrt", 0x3a83126f, 0, 0x3dcccccd},
    {"DetCbrt", 0x42f6e979, 0, 0x409f56a8},
    {"DetPow", 0x40000000, 0x41200000, 0x44800000},
    {"DetPow", 0x41200000, 0x40000000, 0x42c80000},
    {"DetPow", 0x40000000, 0x3f000000, 0x3fb504f3},
    {"DetPow", 0x411cf5c3, 0x3fc00000, 0x41f5ce7d},
    {"DetPow", 0x3f000000, 0xc0500000, 0x411837f0},
    {"DetPow", 0x3f800347, 0x47c35000, 0x46ac4808},
    {"DetPow", 0x40400000, 0xc2200000, 0x1fc236ab},
    {"DetPow", 0xc0000000, 0x40400000, 0xc1000000},
    {"DetPow", 0xc1000000, 0xbf800000, 0xbe000000},
    {"DetPow", 0x2edbe6ff, 0x3e99999a, 0x3a83126c},
    {"DetPow", 0x428c0000, 0x41a00000, 0x7cc017c8},
    {"DetPow", 0x40000000, 0xc3150000, 0x00000001},
    {"DetPow", 0x40000000, 0x42ff0000, 0x7f3504f3},
};

}  // namespace

TEST(DetMath_FrozenValues, Table)
{
    for (const Frozen& c : kFrozen) {
        // For example, the DetPow row 0x40000000, 0x41200000 is pow(2, 10), and its expected
        // pattern 0x44800000 is 1024.
        float got = Eval(c.name, Bits(c.x), Bits(c.y));
        EXPECT_EQ(BitsOf(got), c.want) << c.name << "(" << std::hexfloat << Bits(c.x) << ", "
                                       << Bits(c.y) << "): got " << got << " want " << Bits(c.want);
    }
}

TEST(DetMath_SpecialValues, Table)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rounds to the float 0x40490fdb. Halving changes only the exponent, so pi / 2 below is
    // exactly the float 0x3fc90fdb.
    const float pi = 3.14159265358979f;
    struct Case {
        const char* what;
        float got, want;
    } cases[] = {
        {"sin(inf)", DetSin(inf), nan},
        {"cos(-inf)", DetCos(-inf), nan},
        {"tan(nan)", DetTan(nan), nan},
        {"sin(-0)", DetSin(-0.0f), -0.0f},
        {"tan(-0)", DetTan(-0.0f), -0.0f},
        {"asin(1.0000001)", DetAsin(1.0000001f), nan},
        {"acos(-2)", DetAcos(-2.0f), nan},
        {"acos(-1)", DetAcos(-1.0f), pi},
        {"asin(-0)", DetAsin(-0.0f), -0.0f},
        {"atan(inf)", DetAtan(inf), pi / 2},
        {"atan(-0)", DetAtan(-0.0f), -0.0f},
        {"atan2(0, -0)", DetAtan2(0.0f, -0.0f), pi},
        {"atan2(-0, -0)", DetAtan2(-0.0f, -0.0f), -pi},
        {"atan2(-0, +0)", DetAtan2(-0.0f, 0.0f), -0.0f},
        {"atan2(1, 0)", DetAtan2(1.0f, 0.0f), pi / 2},
        {"atan2(inf, -inf)", DetAtan2(inf, -inf), 2.3561945f},
        {"atan2(-1, inf)", DetAtan2(-1.0f, inf), -0.0f},
        {"atan2(1, -inf)", DetAtan2(1.0f, -inf), pi},
        {"atan2(nan, 1)", DetAtan2(nan, 1.0f), nan},
        {"cbrt(-inf)", DetCbrt(-inf), -inf},
        {"cbrt(-0)", DetCbrt(-0.0f), -0.0f},
        {"cbrt(-8)", DetCbrt(-8.0f), -2.0f},
        {"pow(nan, 0)", DetPow(nan, 0.0f), 1.0f},
        {"pow(1, nan)", DetPow(1.0f, nan), 1.0f},
        {"pow(-1, inf)", DetPow(-1.0f, inf), 1.0f},
        {"pow(-2, 0.5)", DetPow(-2.0f, 0.5f), nan},
        {"pow(-2, 3)", DetPow(-2.0f, 3.0f), -8.0f},
        {"pow(-2, -2)", DetPow(-2.0f, -2.0f), 0.25f},
        {"pow(-0, -3)", DetPow(-0.0f, -3.0f), -inf},
        {"pow(-0, -2)", DetPow(-0.0f, -2.0f), inf},
        {"pow(-0, 3)", DetPow(-0.0f, 3.0f), -0.0f},
        {"pow(0, 0.5)", DetPow(0.0f, 0.5f), 0.0f},
        {"pow(0.5, inf)", DetPow(0.5f, inf), 0.0f},
        {"pow(0.5, -inf)", DetPow(0.5f, -inf), inf},
        {"pow(2, inf)", DetPow(2.0f, inf), inf},
        {"pow(-inf, 3)", DetPow(-inf, 3.0f), -inf},
        {"pow(-inf, -3)", DetPow(-inf, -3.0f), -0.0f},
        {"pow(inf, -0.5)", DetPow(inf, -0.5f), 0.0f},
        {"pow(10, 39) overflows", DetPow(10.0f, 39.0f), inf},
        {"pow(10, -46) underflows", DetPow(10.0f, -46.0f), 0.0f},
        {"pow(2, -149) smallest subnormal", DetPow(2.0f, -149.0f), Bits(1)},
        {"pow(-3, 2^25) even", DetPow(-3.0f, 33554432.0f), inf},
    };
    // Some expected signs follow from the exponent. An odd whole exponent keeps the sign of the
    // base, so pow(-0, -3) is -inf but pow(-0, -2) is inf. Floats from 2^24 upwards are all even
    // whole numbers, so pow(-3, 2^25) overflows to plus infinity.
    for (const Case& c : cases) {
        // NaN has many bit patterns, so any of them is accepted; all other results must match
        // exactly, down to the sign of a zero.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(c.got)) << c.what << ": got " << c.got << " want NaN";
        } else {
            EXPECT_EQ(BitsOf(c.got), BitsOf(c.want))
                << c.what << ": got " << c.got << " want " << c.want;
        }
    }
}

// Against the C library over random inputs: both sides are within about half an ulp of the
// true value, so they may differ by at most 1.
TEST(DetMath_AccuracyAgainstLibm, RandomSweep)
{
    std::mt19937 rng(2024);
    // Draws a random pattern, not a random value: all exponents are equally likely, and
    // subnormals, infinities and NaNs turn up too.
    auto anyFloat = [&] { return Bits(rng()); };
    // Dividing by 2^32 gives a fraction from 0 to just below 1. Rounding to float can still
    // produce hi itself, which is harmless here because hi lies within the domain of the functions
    // tested.
    auto uniform = [&](double lo, double hi) {
        return static_cast<float>(lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0));
    };
    // Pairs a Det function with its C library counterpart. Sine, cosine and tangent run in two
    // modes, since random patterns are mostly huge or tiny and seldom hit everyday angles. Arcsine
    // and arccosine stay within -1..1, because about half of all patterns lie outside and would
    // only compare NaN with NaN.
    struct Unary {
        const char* name;
        float (*det)(float);
        float (*ref)(float);
        int mode;  // 0 any float, 1 within -1..1, 2 within -1e5..1e5
    } unary[] = {
        {"sin", DetSin, sinf, 0},    {"sin", DetSin, sinf, 2},    {"cos", DetCos, cosf, 0},
        {"cos", DetCos, cosf, 2},    {"tan", DetTan, tanf, 0},    {"tan", DetTan, tanf, 2},
        {"asin", DetAsin, asinf, 1}, {"acos", DetAcos, acosf, 1}, {"atan", DetAtan, atanf, 0},
        {"cbrt", DetCbrt, cbrtf, 0},
    };
    const int n = 200000;
    for (const Unary& f : unary) {
        int64_t worst = 0;
        float worstX = 0.0f;
        for (int i = 0; i < n; ++i) {
            float x = f.mode == 0   ? anyFloat()
                      : f.mode == 1 ? uniform(-1.0, 1.0)
                                    : uniform(-1e5, 1e5);
            int64_t d = UlpDistance(f.det(x), f.ref(x));
            // Only the worst case is kept and checked after the loop, so a bad function gives one
            // message with its argument instead of thousands.
            if (d > worst) {
                worst = d;
                worstX = x;
            }
        }
        EXPECT_LE(worst, 1) << f.name << " mode " << f.mode << ": " << worst << " ulp at "
                            << std::hexfloat << worstX;
    }

    int64_t worst = 0;
    for (int i = 0; i < n; ++i) {
        // Separate declarators are evaluated from left to right. Drawing the numbers inside the
        // call would leave their order, and so the arguments tested, up to the compiler.
        float y = anyFloat(), x = anyFloat();
        worst = std::max(worst, UlpDistance(DetAtan2(y, x), atan2f(y, x)));
    }
    EXPECT_LE(worst, 1) << "atan2";

    worst = 0;
    float worstX = 0.0f, worstY = 0.0f;
    for (int i = 0; i < n; ++i) {
        float x, y;
        // Takes three kinds of argument in turn. Two random patterns mostly overflow, underflow or
        // give NaN, so the first two cases keep the base from being negative and the exponent
        // moderate, to get more finite results to compare.
        switch (i % 3) {
        case 0:
            x = uniform(0.0, 100.0);
            y = uniform(-20.0, 20.0);
            break;
        case 1:
            x = std::fabs(anyFloat());
            y = uniform(-60.0, 60.0);
            break;
        default:
            x = anyFloat();
            y = anyFloat();
            break;
        }
        int64_t d = UlpDistance(DetPow(x, y), powf(x, y));
        if (d > worst) {
            worst = d;
            worstX = x;
            worstY = y;
        }
    }
    EXPECT_LE(worst, 1) << "pow: " << worst << " ulp at " << std::hexfloat << worstX << ", "
                        << worstY;
}

TEST(DetMath_SinCosAgree, Sweep)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i) {
        // The remainder runs from 0 to 0x7F7FFFFF, the patterns of the finite floats that are not
        // negative.
        float x = Bits(rng() % 0x7F800000u);
        float s, c;
        // The combined call must give the very bits of the two single ones, so that code may
        // switch between them without changing a result.
        DetSinCos(x, s, c);
        ASSERT_EQ(BitsOf(s), BitsOf(DetSin(x))) << x;
        ASSERT_EQ(BitsOf(c), BitsOf(DetCos(x))) << x;
    }
}

TEST(DetMath_DoubleSinCos, DomainAndAccuracy)
{
    // The double versions cover a limited range: 524288.5 lies just beyond 2^19 = 524288 and gives
    // NaN instead of an inaccurate value.
    EXPECT_TRUE(std::isnan(DetSinD(524288.5)));
    EXPECT_TRUE(std::isnan(DetCosD(-1e300)));
    EXPECT_TRUE(std::isnan(DetSinD(std::numeric_limits<double>::infinity())));
    std::mt19937_64 rng(5);
    double worst = 0.0;
    for (int i = 0; i < 100000; ++i) {
        // The shift leaves 53 random bits, as many as a double holds exactly. Divided by 2^53,
        // moved down by 0.5 and multiplied by 1000, they give values from -500 to just below 500.
        double x = (static_cast<double>(rng() >> 11) / 9007199254740992.0 - 0.5) * 1000.0;
        double s = DetSinD(x), c = DetCosD(x);
        // The difference is absolute, not counted in steps, because near a zero of sine or cosine
        // a tiny error would already span many steps. The limit of 4e-16 is a little under four
        // steps of a double just below 1.
        worst = std::max({worst, std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x))});
    }
    EXPECT_LE(worst, 4e-16) << "largest absolute difference from the C library";
}

// The fast paths must give the plain evaluations' bits. tools/detmath_check proves it over
// every float; this keeps a quick guard on the ranges the fast paths take (2^-20 to 8192 for
// sin, cos and tan, from 2^-20 up for atan), their edges and the table points, where a wrong
// table entry or reduction constant would show first.
TEST(DetMath_FastPaths, SameBitsAsThePlainEvaluation)
{
    // The first four values are the edges of the fast range: 2^-20 and the float just below it,
    // then 8192 and the float just above it.
    std::vector<float> xs = {0x1p-20f, 0x1.fffffep-21f, 8192.0f,    0x1.000002p13f, 1.0f,
                             0.5f,     3.14159265f,     1.5707964f, 0.0f,           -0.0f};
    // Covers about -29.5 to 29.5. Each multiple is joined by its neighbours on both sides, so that
    // a wrong choice between two table points shows.
    for (int k = -300; k <= 300; ++k) {
        float t = static_cast<float>(k) * 0.09817477f;  // about k pi / 32
        xs.push_back(t);
        xs.push_back(std::nextafter(t, 1e9f));
        xs.push_back(std::nextafter(t, -1e9f));
    }
    for (int j = 0; j <= 64; ++j) {
        float u = static_cast<float>(j) / 64.0f;
        xs.push_back(u);
        // Besides the points j / 64 themselves, the places halfway between them are tried, the
        // farthest one can get from such a point.
        xs.push_back(u + 1.0f / 128.0f);
        // Adds the reciprocals of the same points, from 64 down to 1; j = 0 has none and is
        // skipped.
        if (j > 0)
            xs.push_back(64.0f / static_cast<float>(j));
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; ++i) {
        // These are biased exponents: 107 - 127 = -20 and 140 - 127 = 13. Values with exponent 13
        // lie between 8192 and 16384, so part of the list falls just outside the fast range.
        uint32_t e = 107u + rng() % 34u;  // exponents 2^-20 .. 2^13
        // The mask keeps the sign and the 23 fraction bits of a random pattern and clears the
        // exponent, which is then filled with e.
        xs.push_back(Bits((rng() & 0x807FFFFFu) | (e << 23)));
    }
    for (float x : xs) {
        for (float v : {x, -x}) {
            ASSERT_EQ(BitsOf(DetSin(v)), BitsOf(DetSinSlow(v))) << "sin " << std::hexfloat << v;
            ASSERT_EQ(BitsOf(DetCos(v)), BitsOf(DetCosSlow(v))) << "cos " << std::hexfloat << v;
            ASSERT_EQ(BitsOf(DetTan(v)), BitsOf(DetTanSlow(v))) << "tan " << std::hexfloat << v;
            ASSERT_EQ(BitsOf(DetAtan(v)), BitsOf(DetAtanSlow(v))) << "atan " << std::hexfloat << v;
            // The reciprocals take atan to large arguments, up to about 2^20, and to infinity
            // where v is zero.
            ASSERT_EQ(BitsOf(DetAtan(1.0f / v)), BitsOf(DetAtanSlow(1.0f / v)))
                << "atan " << std::hexfloat << 1.0f / v;
            float s, c, s2, c2;
            DetSinCos(v, s, c);
            DetSinCosSlow(v, s2, c2);
            ASSERT_EQ(BitsOf(s), BitsOf(s2)) << "sincos " << std::hexfloat << v;
            ASSERT_EQ(BitsOf(c), BitsOf(c2)) << "sincos " << std::hexfloat << v;
        }
    }
    // Four at a time: every lane done gives DetSinCos's bits; the lanes outside the fast
    // range are never done, the others nearly always.
    xs.push_back(std::numeric_limits<float>::quiet_NaN());
    xs.push_back(std::numeric_limits<float>::infinity());
    xs.push_back(1e20f);
    // DetSinCos4 takes four floats at a time, so the list is filled up to a multiple of four;
    // otherwise the last group would run past its end.
    while (xs.size() % 4)
        xs.push_back(0.25f);
    size_t done = 0, inRange = 0;
    for (size_t i = 0; i < xs.size(); i += 4) {
        float s[4], c[4];
        // Some groups ask for only some lanes.
        const int wanted = (i / 4) % 3 == 0 ? int(i / 12) % 16 : 15;
        // Bit j stands for lane j, both in wanted and in the result. Every third group uses a
        // partial mask: i = 24 is group 6, so the mask is 24 / 12 = 2 and only lane 1 is asked
        // for. A mask of 0 occurs as well.
        const int lanes = DetSinCos4(&xs[i], s, c, wanted);
        ASSERT_EQ(lanes & ~wanted, 0) << "a lane done that was not asked for";
        for (int j = 0; j < 4; j++) {
            const float v = xs[i + j];
            // A NaN fails both comparisons and so counts as outside the range.
            const bool fast = std::fabs(v) >= 0x1p-20f && std::fabs(v) <= 8192.0f;
            // Counts the lanes that could have been done: asked for and within the fast range. It
            // is the base for the share checked at the end.
            inRange += fast && ((wanted >> j) & 1) ? 1 : 0;
            // A lane not reported as done has no result to rely on, so its s and c are not looked
            // at; a caller has to compute such a lane in another way.
            if (!((lanes >> j) & 1))
                continue;
            done++;
            ASSERT_TRUE(fast) << "done outside the fast range: " << std::hexfloat << v;
            float s1, c1;
            DetSinCos(v, s1, c1);
            ASSERT_EQ(BitsOf(s[j]), BitsOf(s1)) << "sincos4 " << std::hexfloat << v;
            ASSERT_EQ(BitsOf(c[j]), BitsOf(c1)) << "sincos4 " << std::hexfloat << v;
        }
    }
#if defined(__SSE2__)
    // A few lanes within the range may be declined, but fewer than about one in a hundred: of 1000
    // eligible lanes more than 990 must be done. Without this check a version that never did any
    // lane would pass.
    EXPECT_GT(done, inRange * 99 / 100) << done << " of " << inRange << " in range";
#else
    // Without SSE2 no lane is ever done, so callers must be ready to compute all four themselves.
    EXPECT_EQ(done, 0u);
#endif
}
