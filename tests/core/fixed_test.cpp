/*
 * Checks the fixed-point arithmetic, in which 65536 units make one metre or the number 1.0 and
 * 65536 angle steps make a full turn, together with the float matrix and vector helpers and the
 * storage of fixed-point values in data files. Many tests walk a table of inputs and exact
 * expected integers, because a result that is off by one unit counts as a change of behaviour.
 * Others work out the expected value a second way, with the C library, long double or 128-bit
 * integers, and compare. The tests share only the global tables, reference axes and identity
 * values, which they read and never write, so they do not depend on running order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/datafile.h"
#include "core/fixed.h"
#include "core/matrix3.h"

namespace {

// The tables and reference axes are global, built before main.

std::string Str(const FxVector& v)
{
    // Prints raw fixed-point units, not metres, so a failure message shows differences of a single
    // unit.
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}
// Exact equality with no tolerance. Tests that allow for rounding compare the components
// themselves.
bool Same(const FxVector& a, const FxVector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// CRC (the project's MSB-first form, starting from 0) of a table's entries, lowest byte first.
uint32_t TableCrc(const int32_t* table, int n)
{
    // The running value goes back into CrcDword for each entry, so the result depends on the order
    // of the entries as well as on their values.
    uint32_t crc = 0;
    for (int i = 0; i < n; ++i)
        crc = CrcDword(crc, static_cast<uint32_t>(table[i]));
    return crc;
}

}  // namespace

TEST(TrigTables_EdgeValues, Table)
{
    // The table is local, so its entries are read when the test runs, after the global trig tables
    // have been built. DegreeCosSin is indexed by the negated angle in a byte: +90 degrees is at
    // 256 - 90 = 166 and -90 degrees at 90. The slots checked between those two, 100 and 165, hold
    // zero for both cosine and sine. One degree gives 65536 * sin = 1143.75, stored as 1144.
    struct Case {
        const char* what;
        int32_t got, want;
    } cases[] = {
        {"SinTable[0]", SinTable[0], 0},
        {"CosTable[0]", CosTable[0], 65536},
        {"SinTable[16384]", SinTable[16384], 65536},
        {"CosTable[16384]", CosTable[16384], 0},
        {"SinTable[32768]", SinTable[32768], 0},
        {"CosTable[32768]", CosTable[32768], -65536},
        {"SinTable[49152]", SinTable[49152], -65536},
        {"SinTable[8192] (45 degrees)", SinTable[8192], 46341},
        {"DegreeCosSin[0] cos", DegreeCosSin[0][0], 65536},
        {"DegreeCosSin[0] sin", DegreeCosSin[0][1], 0},
        {"DegreeCosSin[1] (-1 degree) cos", DegreeCosSin[1][0], 65526},
        {"DegreeCosSin[1] (-1 degree) sin", DegreeCosSin[1][1], -1144},
        {"DegreeCosSin[255] (+1 degree) sin", DegreeCosSin[255][1], 1144},
        {"DegreeCosSin[90] (-90 degrees) sin", DegreeCosSin[90][1], -65536},
        {"DegreeCosSin[166] (+90 degrees) sin", DegreeCosSin[166][1], 65536},
        {"DegreeCosSin[100] cos", DegreeCosSin[100][0], 0},
        {"DegreeCosSin[100] sin", DegreeCosSin[100][1], 0},
        {"DegreeCosSin[165] sin", DegreeCosSin[165][1], 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// The rule, evaluated with the C library's double sine and cosine (correctly rounded for
// these arguments); every entry must agree.
TEST(TrigTables_FollowTheRoundingRule, AllEntries)
{
    // The rule uses two pi as a float widened to double. A more precise constant gives slightly
    // different angles, which can tip an entry that lies close to a half.
    const double twoPi = static_cast<double>(6.2831855f);
    int mismatches = 0;
    for (int i = 0; i < kAngleSteps && mismatches < 5; ++i) {
        double angle = static_cast<double>(i) * (1.0 / 65536.0) * twoPi;
        // Only the cosine takes the angle narrowed to float; the sine below uses the full double.
        // Both products are narrowed to float before rounding to an integer. Each of these steps
        // is part of the rule, so making the two lines alike could change entries.
        float angleF = static_cast<float>(angle);
        auto s =
            static_cast<int32_t>(std::nearbyint(static_cast<float>(std::sin(angle) * 65536.0)));
        auto c = static_cast<int32_t>(
            std::nearbyint(static_cast<float>(std::cos(double(angleF)) * 65536.0)));
        // The loop stops after five mismatches, which keeps a wholly wrong table from printing one
        // failure for every angle step.
        if (s != SinTable[i] || c != CosTable[i]) {
            ++mismatches;
            ADD_FAILURE() << "entry " << i << ": got (" << SinTable[i] << ", " << CosTable[i]
                          << ") want (" << s << ", " << c << ")";
        }
    }
}

// Frozen: any change to these values changes every rotation of the simulation.
TEST(TrigTables_FrozenCrc, BothTables)
{
    // The message prints the computed CRC in hexadecimal, the same form as the constant it is
    // compared with.
    EXPECT_EQ(TableCrc(SinTable, kAngleSteps), 0xAEAF3DB1u)
        << std::hex << TableCrc(SinTable, kAngleSteps);
    EXPECT_EQ(TableCrc(CosTable, kAngleSteps), 0xB2A60B1Du)
        << std::hex << TableCrc(CosTable, kAngleSteps);
}

TEST(RoundToInt_HalvesToEvenAndSaturates, Table)
{
    // Exact halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2.
    // 0.49999997 catches the shortcut of adding 0.5 and truncating, since that float sum rounds up
    // to 1. 2147483520 is the largest float below 2^31, so the next float up must already
    // saturate. NaN gives 0.
    struct Case {
        float in;
        int32_t want;
    } cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {-0.5f, 0},
        {-1.5f, -2},
        {-2.5f, -2},
        {0.49999997f, 0},
        {8388607.5f, 8388608},
        {-8388606.5f, -8388606},
        {2147483520.0f, 2147483520},
        {1e10f, INT32_MAX},
        {-1e10f, INT32_MIN},
        {-2147483648.0f, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {-2147483520.0f, -2147483520},
        {2147483648.0f, INT32_MAX},
    };
    // FxFromFloat takes its own conversion path: the same results from metres (dividing by
    // 65536 is exact for every value here).
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToInt(c.in), c.want) << "in " << c.in;
        EXPECT_EQ(FxFromFloat(c.in / 65536.0f), c.want) << "metres " << c.in / 65536.0f;
    }
    // Here the input is in metres: -0.25 m is -16384 units. The last case is 2.5 units, a tie that
    // goes to the even 2.
    EXPECT_EQ(FxFromFloat(1.0f), 65536);
    EXPECT_EQ(FxFromFloat(-0.25f), -16384);
    EXPECT_EQ(FxFromFloat(2.5f / 65536.0f), 2);
}

TEST(IntLength_RoundsThroughSinglePrecision, Table)
{
    // The results are held in 64 bits because a length can exceed INT32_MAX. For three INT32_MIN
    // components the root is about 3719550787; floats of that size are 256 apart, so the result is
    // 3719550720. For small input the root is simply rounded: sqrt(2) = 1.41 gives 1 and sqrt(3) =
    // 1.73 gives 2.
    struct Case {
        const char* what;
        int64_t got, want;
    } cases[] = {
        {"IntLength2(3, 4)", IntLength2(3, 4), 5},
        {"IntLength2(-3, -4)", IntLength2(-3, -4), 5},
        {"IntLength2(0, 0)", IntLength2(0, 0), 0},
        {"IntLength2(1, 1)", IntLength2(1, 1), 1},
        {"IntLength3(1, 1, 1)", IntLength3(1, 1, 1), 2},
        {"IntLength3(3 m, 0, 4 m)", IntLength3(3 * 65536, 0, 4 * 65536), 5 * 65536},
        // sqrt = 4194305.29986: single precision makes it 4194305.5, which rounds to even.
        {"IntLength2(4194305, 1586)", IntLength2(4194305, 1586), 4194306},
        // Near 2^31 the squares no longer fit a signed sum and the length passes INT32_MAX.
        {"IntLength2(INT32_MIN, INT32_MIN)", IntLength2(INT32_MIN, INT32_MIN), 3037000448},
        {"IntLength3(INT32_MIN x3)", IntLength3(INT32_MIN, INT32_MIN, INT32_MIN), 3719550720},
        {"IntLength3(INT32_MAX x3)", IntLength3(INT32_MAX, INT32_MAX, INT32_MAX), 3719550720},
        {"IntLength3(INT32_MIN, 0, 0)", IntLength3(INT32_MIN, 0, 0), 2147483648},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// Against the rule evaluated with an extended-precision root, over the whole input range
// (both the double fast path and the exact integer path).
TEST(IntLength3_MatchesExtendedPrecisionRoot, RandomSweep)
{
    // The fixed seed makes every run test the same triples, so a failure can be reproduced.
    std::mt19937 rng(12345);
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 5; ++i) {
        // One shift from 0 to 31 is shared by the three components, so the sweep covers every
        // order of magnitude. Without it nearly all random values would be huge; with a shift of
        // 31 they are just 0 or -1.
        int shift = static_cast<int>(rng() % 32);
        auto pick = [&] { return static_cast<int32_t>(rng()) >> shift; };
        int32_t a = pick(), b = pick(), c = pick();
        // Each square is at most 2^62 and fits int64_t, but three of them can reach 3 * 2^62,
        // which does not. The addition is therefore done in long double.
        long double sum = static_cast<long double>(int64_t(a) * a) +
                          static_cast<long double>(int64_t(b) * b) +
                          static_cast<long double>(int64_t(c) * c);
        // The root is narrowed to float before it is rounded to an integer. Rounding the long
        // double directly would give a different answer for lengths that float cannot hold.
        auto want = static_cast<int64_t>(std::nearbyint(static_cast<float>(std::sqrt(sum))));
        int64_t got = IntLength3(a, b, c);
        if (got != want) {
            ++failures;
            ADD_FAILURE() << "IntLength3(" << a << ", " << b << ", " << c << "): got " << got
                          << " want " << want;
        }
    }
}

TEST(FxNormalise_Cases, Table)
{
    // A zero vector has no direction: FxNormalise returns false and leaves it as it was.
    FxVector v = {0, 0, 0};
    EXPECT_FALSE(FxNormalise(v));
    EXPECT_TRUE(Same(v, {0, 0, 0})) << Str(v);

    v = {3 * 65536, 0, 4 * 65536};
    EXPECT_TRUE(FxNormalise(v));
    // Quotients are truncated, not rounded: 3/5 of 65536 is 39321.6 and becomes 39321, and 4/5 is
    // 52428.8 and becomes 52428.
    EXPECT_TRUE(Same(v, {39321, 0, 52428})) << Str(v);

    // Near 2^31 on every axis: the length (3.7e9) no longer fits 32 bits.
    v = {INT32_MIN, INT32_MIN, INT32_MIN};
    EXPECT_TRUE(FxNormalise(v));
    // Truncation goes toward zero for negative components too: -37837.23 becomes -37837, where a
    // right shift or floor would give -37838.
    EXPECT_TRUE(Same(v, {-37837, -37837, -37837})) << Str(v);

    // FxNormaliseTo has a fallback: a vector shorter than 256 units yields the z axis (0, 0,
    // 65536). Lengths 255 and 256 pin both sides of that limit.
    struct Case {
        FxVector in, want;
    } cases[] = {
        {{100, 0, 0}, {0, 0, 65536}},  // under 1/256 m
        {{0, 0, 0}, {0, 0, 65536}},
        {{255, 0, 0}, {0, 0, 65536}},
        {{256, 0, 0}, {65536, 0, 0}},
        {{3 * 65536, 0, 4 * 65536}, {39321, 0, 52428}},
        {{0, -7, 0}, {0, 0, 65536}},
        // The length rounds up to 2^31 in single precision, so the quotient truncates to 65535.
        {{INT32_MAX, 0, 0}, {65535, 0, 0}},
    };
    for (const Case& c : cases) {
        // The output starts with values that match no expected result, so a path that forgets to
        // write it is noticed.
        FxVector out = {1, 2, 3};
        FxNormaliseTo(c.in, out);
        EXPECT_TRUE(Same(out, c.want))
            << "FxNormaliseTo" << Str(c.in) << ": got " << Str(out) << " want " << Str(c.want);
    }
}

TEST(FxCrossNormalised_Cases, Table)
{
    // Swapping the operands flips the sign, as the first two cases show. Parallel or zero inputs
    // give a zero vector, not the z axis that FxNormaliseTo falls back to. The last case shows
    // that components are rounded here: 65536 / sqrt(2) = 46340.95 becomes 46341, where truncation
    // would give 46340.
    struct Case {
        FxVector a, b, want;
    } cases[] = {
        {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}},
        {{0, 65536, 0}, {65536, 0, 0}, {0, 0, -65536}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 65536}},          // raw integers: any size works
        {{65536, 0, 0}, {3 * 65536, 0, 0}, {0, 0, 0}},  // parallel
        {{0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
        {{65536, 65536, 0}, {0, 0, 65536}, {46341, -46341, 0}},
    };
    for (const Case& c : cases) {
        FxVector out = {7, 7, 7};
        FxCrossNormalised(c.a, c.b, out);
        EXPECT_TRUE(Same(out, c.want))
            << Str(c.a) << " x " << Str(c.b) << ": got " << Str(out) << " want " << Str(c.want);
    }
}

TEST(FxDistance_Metres, Table)
{
    // The points differ by 3, 4 and 12 m, so the full distance is 13 m. The 2D distance leaves out
    // z and is 5 m.
    FxVector a = {0, 0, 0}, b = {3 * 65536, 4 * 65536, 12 * 65536};
    EXPECT_FLOAT_EQ(FxDistance(a, b), 13.0f);
    EXPECT_FLOAT_EQ(FxDistance2D(a, b), 5.0f);
    // The differences are 32-bit: points 1/65536 m apart across the wrap are that close.
    EXPECT_FLOAT_EQ(FxDistance({INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}), 1.0f / 65536.0f);

    // MaxLengthSq keeps a running maximum in square metres. The vector (2, 0, 1) m raises it to 4
    // + 1 = 5, and the shorter one after it must not lower it.
    float maxSq = 1.0f;
    MaxLengthSq(maxSq, {65536, 0, 0});
    EXPECT_EQ(maxSq, 1.0f);
    MaxLengthSq(maxSq, {2 * 65536, 0, 65536});
    EXPECT_EQ(maxSq, 5.0f);
    MaxLengthSq(maxSq, {0, 65536, 0});
    EXPECT_EQ(maxSq, 5.0f);
}

TEST(FxMatrixMultiply_ShiftRoundsTowardMinusInfinity, Table)
{
    FxMatrix a, out;
    // Each product carries 32 fraction bits and is shifted right by 16: -65536 * -65536 = 2^32,
    // which becomes 65536, or 1.0.
    FxMatrixSet(a, -65536, 0, 0, 0, 0, 0, 0, 0, 0);
    FxMatrixMultiply(a, a, out);
    EXPECT_EQ(out.m[0][0], 65536);

    FxMatrix one, minusOne;
    FxMatrixSet(one, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    FxMatrixSet(minusOne, -1, 0, 0, 0, 0, 0, 0, 0, 0);
    FxMatrixMultiply(one, minusOne, out);
    EXPECT_EQ(out.m[0][0], -1) << "1 x -1 >> 16 rounds toward minus infinity";
    FxMatrixMultiply(one, one, out);
    EXPECT_EQ(out.m[0][0], 0);

    // The result may be one of the inputs.
    FxMatrix r;
    // Multiplying a matrix by itself into itself works only if no element is overwritten while it
    // is still needed. Two quarter turns must equal a half turn, and they do so exactly because
    // the entries involved are 0 and plus or minus 65536.
    FxRotationZ(r, 16384);
    FxMatrixMultiply(r, r, r);
    FxMatrix half;
    FxRotationZ(half, 32768);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(r.m[i][j], half.m[i][j]) << "element " << i << j;
}

// Sums of three products beyond the int64_t range still give the low 32 bits of the exact
// result (and no signed overflow).
TEST(FxMatrixApply_ExactForExtremeValues, RandomSweep)
{
    std::mt19937 rng(99);
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, INT32_MIN + 1, -65536, 65536, 1, -1, 0};
    for (int n = 0; n < 2000; ++n) {
        FxMatrix m;
        FxVector v;
        // About half the elements come from the list of extremes. Purely random values would
        // seldom bring several INT32_MIN products together, which is what pushes a sum past 63
        // bits.
        auto pick = [&] { return (rng() & 1) ? extremes[rng() % 8] : static_cast<int32_t>(rng()); };
        for (auto& row : m.m)
            for (int32_t& e : row)
                e = pick();
        v = {pick(), pick(), pick()};
        FxVector out;
        FxMatrixApply(m, v, out);
        int32_t got[3] = {out.x, out.y, out.z};
        for (int i = 0; i < 3; ++i) {
            // The three products are added first and shifted once. Shifting each product would
            // lose carries: 40000 + 40000 = 80000 gives 1 after the shift, while each 40000 alone
            // gives 0.
            __int128 sum = static_cast<__int128>(int64_t(m.m[i][0]) * v.x) +
                           static_cast<__int128>(int64_t(m.m[i][1]) * v.y) +
                           static_cast<__int128>(int64_t(m.m[i][2]) * v.z);
            // Going through unsigned types keeps the low 32 bits, so a result too large for
            // int32_t wraps and does not saturate.
            auto want = static_cast<int32_t>(
                static_cast<uint32_t>(static_cast<unsigned __int128>(sum >> 16)));
            ASSERT_EQ(got[i], want) << "row " << i << " case " << n;
        }
    }
}

TEST(FxRotation_Conventions, Table)
{
    FxMatrix m;
    FxVector out;
    // 16384 steps are a quarter turn. The three single rotations follow one cycle: Z turns x
    // toward y, X turns y toward z, and Y turns z toward x.
    FxRotationZ(m, 16384);
    FxMatrixApply(m, ReferenceAxisX, out);
    EXPECT_TRUE(Same(out, {0, 65536, 0})) << "RotationZ quarter turn of x: " << Str(out);

    // Angles are taken modulo 65536.
    FxMatrix wide, negative, plain;
    // Adding three full turns of 65536 changes nothing, and -16384 is the same angle as 49152.
    FxRotationZ(wide, 16384 + 65536 * 3);
    FxRotationZ(negative, -16384);
    FxRotationZ(plain, 49152);
    FxMatrixApply(wide, ReferenceAxisX, out);
    EXPECT_TRUE(Same(out, {0, 65536, 0})) << Str(out);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(negative.m[i][j], plain.m[i][j]);

    FxRotationX(m, 16384);
    FxMatrixApply(m, ReferenceAxisY, out);
    EXPECT_TRUE(Same(out, {0, 0, 65536})) << "RotationX quarter turn of y: " << Str(out);
    FxRotationY(m, 16384);
    FxMatrixApply(m, ReferenceAxisZ, out);
    EXPECT_TRUE(Same(out, {65536, 0, 0})) << "RotationY quarter turn of z: " << Str(out);

    // Heading and pitch: the product of the single rotations, exactly.
    FxMatrix z, x, y, zx, hp;
    FxRotationZ(z, 5000);
    FxRotationX(x, 3000);
    // Matrices act on column vectors, so the right-hand factor is applied first: pitch about x,
    // then heading about z.
    FxMatrixMultiply(z, x, zx);
    FxHeadingPitch(hp, 5000, 3000);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(hp.m[i][j], zx.m[i][j]) << "element " << i << j;

    // FxRotation2 negates after the shift; a matrix product would shift the negative value.
    FxMatrix r2, xy;
    // FxRotation2 is the rotation about x times the rotation about y. Its matrix differs from the
    // plain product where a term is negative: for a product of 1, negating after the shift gives
    // -(1 >> 16) = 0, while shifting the negative gives -1 >> 16 = -1. Hence the difference of one
    // unit checked at [1][2]. Elements without a negation, such as [1][0] and [2][2], agree
    // exactly.
    FxRotation2(r2, 3000, 7000);
    FxRotationY(y, 7000);
    FxMatrixMultiply(x, y, xy);
    int32_t sa = SinTable[3000], ca = CosTable[3000], sb = SinTable[7000], cb = CosTable[7000];
    EXPECT_EQ(r2.m[1][2], -static_cast<int32_t>((int64_t(sa) * cb) >> 16));
    EXPECT_EQ(r2.m[2][0], -static_cast<int32_t>((int64_t(ca) * sb) >> 16));
    EXPECT_EQ(r2.m[1][2], xy.m[1][2] + 1) << "the two roundings differ by one unit here";
    EXPECT_EQ(r2.m[1][0], xy.m[1][0]);
    EXPECT_EQ(r2.m[2][2], xy.m[2][2]);

    FxMatrix hpr, zr2;
    FxHeadingPitchRoll(hpr, 5000, 3000, 7000);
    // The full rotation is heading times the FxRotation2 matrix. Building it from three single
    // rotations would bring in the other rounding and break the exact match.
    FxMatrixMultiply(z, r2, zr2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(hpr.m[i][j], zr2.m[i][j]) << "element " << i << j;
}

TEST(FxTransform_PointsAndCombination, Table)
{
    FxVector p = {123456, -654321, 42}, out;
    FxTransformPoint(IdentityFxTransform, p, out);
    EXPECT_TRUE(Same(out, p)) << Str(out);

    FxTransform t;
    FxMatrix rot;
    FxHeadingPitchRoll(rot, 10000, 2000, -3000);
    InitFxTransform(t, rot, {1000 * 65536, -20 * 65536, 5 * 65536});
    FxVector world, back;
    FxTransformPoint(t, p, world);
    // The way back is not exact, because the matrix elements and the shifted sums are rounded. The
    // limit of 16 units is about a quarter of a millimetre.
    FxInverseTransformPoint(t, world, back);
    EXPECT_LE(std::abs(back.x - p.x), 16) << Str(back) << " vs " << Str(p);
    EXPECT_LE(std::abs(back.y - p.y), 16) << Str(back) << " vs " << Str(p);
    EXPECT_LE(std::abs(back.z - p.z), 16) << Str(back) << " vs " << Str(p);

    // Pure translations combine exactly: applying the combination is applying inner, then outer.
    FxTransform outer, inner, both;
    InitFxTransform(outer, IdentityFxMatrix, {65536, 2, 3});
    InitFxTransform(inner, IdentityFxMatrix, {-5, 7 * 65536, 11});
    // With identity rotations the origins simply add. For x the combined origin is 65536 - 5 =
    // 65531, and 123456 + 65531 = 188987, the same as adding -5 and then 65536.
    FxCombineTransforms(outer, inner, both);
    FxVector once, twice;
    FxTransformPoint(both, p, once);
    FxTransformPoint(inner, p, twice);
    // The same vector is input and output, so this also relies on FxTransformPoint reading the
    // whole point before writing any of it.
    FxTransformPoint(outer, twice, twice);
    EXPECT_TRUE(Same(once, twice)) << Str(once) << " vs " << Str(twice);

    // With rotations, to within the rounding of the combined matrix: each element is off by up
    // to one unit (1/65536), which moves a point 10 m out by up to 10 units per element.
    FxMatrix r1, r2;
    FxRotationZ(r1, 7777);
    FxHeadingPitch(r2, 1234, 4321);
    InitFxTransform(outer, r1, {65536 * 50, 0, 65536});
    InitFxTransform(inner, r2, {-65536 * 3, 65536 * 9, 0});
    FxCombineTransforms(outer, inner, both);
    FxTransformPoint(both, p, once);
    FxTransformPoint(inner, p, twice);
    FxTransformPoint(outer, twice, twice);
    EXPECT_LE(std::abs(once.x - twice.x), 32) << Str(once) << " vs " << Str(twice);
    EXPECT_LE(std::abs(once.y - twice.y), 32) << Str(once) << " vs " << Str(twice);
    EXPECT_LE(std::abs(once.z - twice.z), 32) << Str(once) << " vs " << Str(twice);
}

TEST(Matrix3_RotationsAgree, AxisAngleAndProducts)
{
    Matrix3 z, zAxis, xy, ax, ay, product;
    MatrixRotationZ(z, 0.7f);
    MatrixAxisAngle(zAxis, {0.0f, 0.0f, 1.0f}, 0.7f);
    // The angles are float radians here, not table steps. MatrixRotationXY must equal the x
    // rotation times the y rotation, in that order, to within float rounding.
    MatrixRotationXY(xy, 0.3f, -1.1f);
    MatrixAxisAngle(ax, {1.0f, 0.0f, 0.0f}, 0.3f);
    MatrixAxisAngle(ay, {0.0f, 1.0f, 0.0f}, -1.1f);
    MatrixMultiply(ax, ay, product);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(z.m[i][j], zAxis.m[i][j], 1e-6f) << "Z element " << i << j;
            EXPECT_NEAR(xy.m[i][j], product.m[i][j], 1e-6f) << "XY element " << i << j;
        }
    }
    // Column 0 is where the x axis goes, so a positive sine in row 1 gives the float matrices the
    // same turning direction as FxRotationZ. An error shared by both z rotations above would show
    // up only here.
    EXPECT_NEAR(z.m[1][0], std::sin(0.7f), 1e-7f) << "x turns toward y";
}

TEST(MatrixInverse_RegularAndSingular, Table)
{
    Matrix3 rot, inv, product;
    MatrixRotationXY(rot, 0.4f, 1.3f);
    ASSERT_TRUE(MatrixInverse(rot, inv));
    MatrixMultiply(rot, inv, product);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 2e-6f) << i << j;

    // Powers of two have exact reciprocals, so these results can be compared without a tolerance.
    // Input and output are the same matrix, so the inverse must not overwrite elements it still
    // needs.
    Matrix3 diag = {{{2.0f, 0.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 8.0f}}};
    ASSERT_TRUE(MatrixInverse(diag, diag));  // in place
    EXPECT_EQ(diag.m[0][0], 0.5f);
    EXPECT_EQ(diag.m[1][1], 0.25f);
    EXPECT_EQ(diag.m[2][2], 0.125f);

    // No inverse: zero determinant, dependent rows, and a determinant whose reciprocal
    // overflows. The result is all zeros, never infinities or NaNs.
    Matrix3 singular[] = {
        {},
        {{{1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f}, {0.0f, 1.0f, 5.0f}}},
        {{{1e-20f, 0.0f, 0.0f}, {0.0f, 1e-20f, 0.0f}, {0.0f, 0.0f, 1e-5f}}},
    };
    for (const Matrix3& m : singular) {
        // The nines prove that a failed inversion really writes zeros and does not just leave the
        // output alone.
        Matrix3 out = {{{9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f}}};
        EXPECT_FALSE(MatrixInverse(m, out));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(out.m[i][j], 0.0f) << "element " << i << j;
    }
}

TEST(Matrix3_FixedPointConversions, Table)
{
    // Multiplying by 65536 turns these elements into ties and out-of-range values: 1.5 and 2.5
    // units both become 2, -2.5 becomes -2, and plus or minus 1e10 saturates. This is the same
    // rule as RoundToInt.
    Matrix3 m = {{{1.0f, -0.5f, 1.5f / 65536.0f},
                  {2.5f / 65536.0f, 0.0f, -2.5f / 65536.0f},
                  {1e10f, -1e10f, 0.25f}}};
    FxMatrix fx;
    MatrixToFx(m, fx);
    const int32_t want[3][3] = {{65536, -32768, 2}, {2, 0, -2}, {INT32_MAX, INT32_MIN, 16384}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(fx.m[i][j], want[i][j]) << "element " << i << j;

    Matrix3 back;
    MatrixFromFx(back, IdentityFxMatrix);
    EXPECT_EQ(back.m[0][0], 1.0f);
    EXPECT_EQ(back.m[0][1], 0.0f);

    Matrix3 identity = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    FxVector out;
    // The vector is in metres but the offset is in fixed-point units and is added after scaling:
    // -2.5 * 65536 + 20 = -163820.
    MatrixApplyToFx(identity, {1.0f, -2.5f, 0.25f}, {10, 20, 30}, out);
    EXPECT_TRUE(Same(out, {65546, -163820, 16414})) << Str(out);
}

TEST(Vec2_LengthsAndZeroVector, Table)
{
    Vec2 v = {3.0f, 4.0f};
    EXPECT_EQ(Vec2Length(v), 5.0f);
    EXPECT_EQ(Vec2LengthSq(v), 25.0f);
    Vec2SetLength(v, 10.0f);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    // Vec2Normalise returns the length from before the call, which is the 10 set just above. For a
    // zero vector it returns 0.
    EXPECT_FLOAT_EQ(Vec2Normalise(v), 10.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);

    // A zero vector has no direction: it stays zero instead of turning into NaNs.
    Vec2 zero = {0.0f, 0.0f};
    EXPECT_EQ(Vec2Normalise(zero), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    Vec2SetLength(zero, 3.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}

TEST(FxDataFile_ReadAndWrite, RoundTripAndTruncation)
{
    // An image: 8-byte header, then a transform (nine matrix ints, three origin ints).
    std::vector<uint8_t> image = {'Z', 'Y', 'N', 'T', 'S', 'T', 0, 1};
    // Writes the lowest byte first. The cast to unsigned comes before the shift so that negative
    // values give plain bit patterns.
    auto put = [&](int32_t v) {
        for (int k = 0; k < 4; ++k)
            image.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
    };
    // The origin uses -1, a positive value and INT32_MIN, so a mistake in sign or byte order
    // cannot go unnoticed.
    const int32_t values[12] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536, -1, 2 * 65536, INT32_MIN};
    for (int32_t v : values)
        put(v);

    DataFile f;
    int version = 0;
    SetMemoryImage(f, image.data(), image.size(), &version);
    FxTransform t;
    ASSERT_TRUE(ReadFxTransform(f, t));
    EXPECT_EQ(t.m.m[1][1], 65536);
    EXPECT_TRUE(Same(t.origin, {-1, 2 * 65536, INT32_MIN})) << Str(t.origin);
    CloseDataFile(f);

    // One byte short: the reader fails and the caller's values stay.
    DataFile g;
    // The image has 8 + 12 * 4 = 56 bytes. With 55 only the last integer is incomplete, so a
    // reader that stored values as it went would already have changed the origin to -1.
    SetMemoryImage(g, image.data(), image.size() - 1, &version);
    FxTransform kept = IdentityFxTransform;
    EXPECT_FALSE(ReadFxTransform(g, kept));
    EXPECT_TRUE(Same(kept.origin, {0, 0, 0})) << Str(kept.origin);
    EXPECT_EQ(kept.m.m[0][0], 65536);
    CloseDataFile(g);

    // The writer puts x, y, z as little-endian ints after the header.
    std::filesystem::path path = std::filesystem::temp_directory_path() / "zyn_fixed_test_vec.bin";
    DataFile w;
    ASSERT_TRUE(CreateDataFile(w, nullptr, path.string().c_str(), "ZYNTST", 1));
    WriteFxVector({-1, 2 * 65536, INT32_MIN}, w);
    // The close must report success before the file is opened again for reading; otherwise the
    // test ends here.
    ASSERT_TRUE(CloseDataFile(w));
    std::vector<uint8_t> bytes;
    if (FILE* in = std::fopen(path.string().c_str(), "rb")) {
        // The character is kept as an int so that EOF stays distinct from the byte 0xFF, which the
        // -1 in this file contains four times.
        int c;
        while ((c = std::fgetc(in)) != EOF)
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(in);
    }
    // The file is removed before the comparisons, so a failed check does not leave it behind.
    std::filesystem::remove(path);
    // Skips the header and the nine matrix integers, which leaves the 12 bytes of the origin, the
    // same vector that was written.
    std::vector<uint8_t> want(image.begin() + 8 + 9 * 4, image.end());
    // This has to stop the test on a mismatch, because the comparison below starts 8 bytes into
    // the data. If the file could not be opened, bytes is empty and the test ends here as well.
    ASSERT_EQ(bytes.size(), 8 + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), bytes.begin() + 8));
}
