/*
 * Checks the engine model without a car around it: the torque curve, the single steps, the clutch,
 * the information texts and the engine files. A record is initialised, given defaults and
 * parameters, and then passed with a class row to EngineSetup, which derives the curve and the
 * limits that the steps read. The steps change the record in place, so in a test that takes
 * several steps the later expectations build on the state the earlier ones left. The file tests
 * write an engine into a temporary directory, sometimes field by field or with patched bytes, and
 * read it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/datafile.h"
#include "physics/carclass.h"
#include "physics/engine.h"
#include "zyndata/engine_file.h"

namespace fs = std::filesystem;

namespace {

// A 2,000 cc four-cylinder of class 1 (touring car) with the given peak-speed factor.
EngineRecord FourCylinder(float revLimit)
{
    EngineRecord e;
    EngineRecordInit(e);
    CarPhysDefaults(e);
    e.Displacement = 2000.0f;
    e.Cylinders = 4;
    e.PeakSpeedFactor = 0.55f;
    e.RevLimit = revLimit;
    // EngineSetup has to come last, because it works from the parameters set above. A caller that
    // changes one of them afterwards needs another EngineSetup before the derived figures follow.
    // A revLimit of 0 is allowed and is replaced here.
    EngineSetup(e, CarClassTable[1]);
    return e;
}

// Looks at the running state as well as the derived figures, since a NaN in the state is carried
// from one step into the next. A new float that the steps feed back into themselves belongs in
// this list too.
bool AllFinite(const EngineRecord& e)
{
    const float v[] = {e.EngineSpeed,  e.ShownSpeed, e.Health,    e.EngineAngle,      e.ClutchAngle,
                       e.ClutchTorque, e.TurboSpeed, e.BoostNow,  e.ManifoldPressure, e.RevLimit,
                       e.MaxPower,     e.MaxTorque,  e.ClutchWear};
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

}  // namespace

// The torque and power lines of the car information screen follow from the class row and
// the engine's parameters; the expected figures are worked out here in double precision
// from the same formulas, independently of the engine code.
TEST(Engine_Setup, FourCylinderTextLines)
{
    EngineRecord e = FourCylinder(733.0f);

    const double d = 2000.0, b = d / 4.0, c = std::cbrt(b), idle = 104.71;
    // For this engine b = 500 cc per cylinder, k = 1.417e-4 and peak = 286 N m. The cube root of
    // 500 is 7.937, so s = 938.2 and both pts and width come to about 516 rad/s.
    const double k = d * b * 1.417e-10, peak = 0.143 * d;
    const double s = 4654.0 / c * 1.6, width = 0.55 * s, pts = 0.55 * s;
    auto torque = [&](double w) {
        if (w <= 0.0)
            return 0.0;
        // A bell curve: the full peak at pts, half of it one width away on either side, where u is
        // 1 or -1.
        double u = (w - pts) / width, t = peak / (u * u + 1.0);
        if (w < 1.5 * idle) {
            // Smooth ramp from standstill. At idle x is 0.667 and the factor 0.74; at 1.5 times
            // idle x is 1.0005 and the factor practically 1, so the curve has no visible jump
            // where the ramp ends.
            double x = w * 0.667 / idle;
            t *= x * x * (3.0 - 2.0 * x);
        }
        return t;
    };
    double bestN = -1e30, bestNw = 0, bestP = -1e30, bestPw = 0;
    // The maxima are searched on a grid of 1/256 of the rev limit, which stops one step short of
    // the limit itself. The speeds are compared with EXPECT_FLOAT_EQ below, so the engine has to
    // sample the same grid; a finer search would find a slightly different speed.
    for (int v = 1; v <= 255; v++) {
        double w = v * 733.0 / 256.0;
        // Net torque: a drag growing with the square of the speed and a constant 1.5% of the peak
        // are taken off. At v = 159, w is 455.3 rad/s and 282.1 - 29.4 - 4.3 gives the 248 N m of
        // the text line.
        double n = torque(w) - k * w * w - peak * 0.015;
        if (n > bestN) {
            bestN = n;
            bestNw = w;
        }
        // Peak power lies at a higher speed than peak torque: v = 213 gives 609.9 rad/s, 219.8 N m
        // and so 134 kW.
        if (n * w > bestP) {
            bestP = n * w;
            bestPw = w;
        }
    }
    EXPECT_NEAR(e.PeakTorque, peak, 1e-3);
    EXPECT_NEAR(e.PeakTorqueSpeed, pts, 1e-2);
    EXPECT_NEAR(e.FrictionCoef, k, 1e-9);
    EXPECT_NEAR(e.EngineInertia, d * c * c * 1.2e-6, 1e-6);
    EXPECT_NEAR(e.MaxTorque, bestN, 1e-2);
    EXPECT_FLOAT_EQ(e.MaxTorqueSpeed, float(bestNw));
    // The margin is wide because power multiplies the torque's rounding: at 610 rad/s an error of
    // 0.008 N m is already 5 W.
    EXPECT_NEAR(e.MaxPower, bestP, 5.0);
    EXPECT_FLOAT_EQ(e.MaxPowerSpeed, float(bestPw));

    char want2[128], want3[128];
    std::snprintf(want2, sizeof want2, "Torque : %.0f Nm (%.0f lbft) @ %.0f rpm", bestN,
                  bestN / 1.35582, bestNw * 60.0 / (2.0 * M_PI));
    std::snprintf(want3, sizeof want3, "Power : %.0f kW (%.0f bhp) @ %.0f rpm", bestP * 0.001,
                  bestP * 0.0013413, bestPw * 60.0 / (2.0 * M_PI));
    std::string l1, l2, l3;
    EngineText(e, l1, l2, l3);
    std::printf("%s\n%s\n%s\n", l1.c_str(), l2.c_str(), l3.c_str());
    EXPECT_EQ(l1, "Engine : 2.0 litre inline 4");
    EXPECT_EQ(l2, want2);
    EXPECT_EQ(l3, want3);
    // The figures are also written out, so a change made alike in the engine and in the formulas
    // above still shows up.
    EXPECT_EQ(l2, "Torque : 248 Nm (183 lbft) @ 4347 rpm");
    EXPECT_EQ(l3, "Power : 134 kW (180 bhp) @ 5824 rpm");

    // Only the first four bytes belong to a four-cylinder; the bytes after them hold their own
    // index.
    const uint8_t firing[] = {1, 3, 4, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(e.FiringOrder[i], firing[i]) << "firing byte " << i;
    EngineRecordFree(e);
}

// Displacement and cylinder count are pulled into the range of the class from either side: class 2
// brings 3000 cc and 6 cylinders down to 2000 and 4, class 10 raises 1500 cc and 4 cylinders to
// 2000 and 8. The firing order belongs to the clamped count, so the second case expects an
// eight-cylinder order. A count with no order of its own, such as 7, leaves each byte at its
// index.
TEST(Engine_Setup, ClampsToTheClassAndPicksFiringOrders)
{
    struct Case {
        int cls;
        float cc;
        int cylinders;
        int layout;
        uint32_t flags;
        float wantCc;
        int wantCylinders;
        std::vector<uint8_t> firing;
    };
    const Case cases[] = {
        {2, 3000.0f, 6, LAYOUT_INLINE, 0, 2000.0f, 4, {1, 3, 4, 2}},
        {10, 1500.0f, 4, LAYOUT_V, 0, 2000.0f, 8, {1, 8, 5, 4, 7, 2, 3, 6}},
        {10, 2400.0f, 8, LAYOUT_V, ENGINE_V8_ALT_FIRING, 2400.0f, 8, {1, 8, 4, 3, 6, 5, 7, 2}},
        {5, 4000.0f, 8, LAYOUT_INLINE, 0, 4000.0f, 8, {1, 6, 2, 5, 8, 3, 7, 4}},
        {1, 2000.0f, 4, LAYOUT_FLAT, 0, 2000.0f, 4, {1, 3, 2, 4}},
        {1, 3000.0f, 6, LAYOUT_FLAT, 0, 3000.0f, 6, {1, 6, 3, 2, 5, 4}},
        {1, 6000.0f, 12, LAYOUT_V, 0, 6000.0f, 12, {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10}},
        {1, 3500.0f, 7, LAYOUT_INLINE, 0, 3500.0f, 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {6, 20.0f, 3, LAYOUT_INLINE, 0, 50.0f, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        EngineRecord e;
        EngineRecordInit(e);
        CarPhysDefaults(e);
        e.Flags = c.flags;
        e.Displacement = c.cc;
        e.Cylinders = c.cylinders;
        e.Layout = c.layout;
        e.RevLimit = 800.0f;
        EngineSetup(e, CarClassTable[c.cls]);
        EXPECT_EQ(e.Displacement, c.wantCc) << "class " << c.cls;
        EXPECT_EQ(e.Cylinders, c.wantCylinders) << "class " << c.cls;
        EXPECT_EQ(e.IdleSpeed, CarClassTable[c.cls].idleSpeed);
        // Compares just the bytes a case lists, so a short list says nothing about the rest of the
        // order.
        for (size_t i = 0; i < c.firing.size(); i++)
            EXPECT_EQ(e.FiringOrder[i], c.firing[i]) << "class " << c.cls << " byte " << i;
    }
}

TEST(Engine_Step, LimiterStallAndOverRev)
{
    EngineRecord e = FourCylinder(733.0f);
    e.Ignition = 1;
    e.Throttle = 1.0f;
    // The -1 is a value the checks below do not accept, so a factor of 0 must have been written by
    // EngineStep.
    float power = 0, factor = -1;

    e.EngineSpeed = e.RevLimit;
    float net = EngineStep(e, 0.0005f, power, factor);
    EXPECT_EQ(factor, 0.0f) << "no combustion at the rev limit";
    // EngineFriction is compared without a change of sign, so it already has the sign of a torque
    // in the net sum.
    EXPECT_FLOAT_EQ(net, EngineFriction(e, e.RevLimit)) << "only friction acts";

    // The limiter fades the combustion out and does not switch it off at once: half is left at
    // 0.995 of the limit, none at the limit.
    e.EngineSpeed = 0.995f * e.RevLimit;
    EngineStep(e, 0.0005f, power, factor);
    EXPECT_NEAR(factor, 0.5f, 1e-3);

    // Below 1 rad/s the speed is set to exactly 0, and the manifold pressure and the shown speed
    // have to follow, or the gauges would show a running engine.
    e.EngineSpeed = 0.5f;
    e.Throttle = 0.0f;
    EngineStep(e, 0.0005f, power, factor);
    EXPECT_EQ(e.EngineSpeed, 0.0f) << "stalls below 1 rad/s";
    EXPECT_EQ(e.ManifoldPressure, 0.0f);
    EXPECT_EQ(e.ShownSpeed, 0.0f);

    // 1.1 times the limit is 806 rad/s. Wear may take health down to 0 but not below it.
    e.EngineSpeed = 1.1f * e.RevLimit;
    float before = e.Health;
    EngineStep(e, 0.01f, power, factor);
    EXPECT_LT(e.Health, before) << "over-revving wears the engine";
    EXPECT_GE(e.Health, 0.0f);
    EngineRecordFree(e);
}

// An old engine block may carry no rev limit and nothing supplies one: the set-up gives it
// one, and the steps stay finite even for a record that never went through the set-up.
TEST(Engine_Faults, ZeroRevLimitAndZeroTurboLagStayFinite)
{
    EngineRecord e = FourCylinder(0.0f);
    EXPECT_GT(e.RevLimit, 2.0f * e.IdleSpeed);
    // The limit supplied lies one curve width above the speed of peak torque, where a bell curve
    // of this shape has dropped to half its peak.
    EXPECT_NEAR(e.RevLimit, e.PeakTorqueSpeed + e.CurveWidth, 1e-2);
    EXPECT_GT(e.MaxPower, 0.0f);
    e.Ignition = 1;
    e.Throttle = 1.0f;
    e.EngineSpeed = 300.0f;
    float power, factor;
    float net = EngineStep(e, 0.0005f, power, factor);
    EXPECT_GT(net, 0.0f) << "the engine fires below its default rev limit";

    EngineRecord raw;
    EngineRecordInit(raw);  // no set-up at all: rev limit, inertia and clutch all 0
    raw.Ignition = 1;
    // The turbo flag and a total ratio other than 0 lead the steps into the turbo and clutch code,
    // where the zero inertia and stiffness of this record could otherwise end up in a division.
    raw.Flags = ENGINE_TURBO;
    raw.EngineSpeed = 50.0f;
    raw.TotalRatio = 1.0f;
    raw.EngineAngle = 1.0f;
    // Each pass starts from the state the last one left, so a NaN or an infinity from an early
    // pass is still there for the check after the loop.
    for (int i = 0; i < 100; i++) {
        EngineStep(raw, 0.0005f, power, factor);
        ClutchStep(raw);
        EngineStepCoupled(raw, 0.01f, power, factor);
    }
    EXPECT_TRUE(AllFinite(raw));

    EngineRecord t = FourCylinder(733.0f);
    t.Flags |= ENGINE_TURBO;
    t.TurboLag = 0.0f;
    // FourCylinder has already run the set-up without the turbo, so it is run again for the turbo
    // flag and the zero lag to reach TurboInertia.
    EngineSetup(t, CarClassTable[1]);
    EXPECT_EQ(t.TurboInertia, 0.0f);
    t.Ignition = 1;
    t.Throttle = 1.0f;
    t.EngineSpeed = 500.0f;
    for (int i = 0; i < 100; i++)
        EngineStep(t, 0.0005f, power, factor);
    EXPECT_TRUE(AllFinite(t));

    EngineRecord bad = FourCylinder(733.0f);
    // NaN compares false with every number, so a plain range check can let it through. The set-up
    // has to test for it and puts 1 in its place.
    bad.WidthFactor = NAN;
    bad.TorqueFactor = INFINITY;
    EngineSetup(bad, CarClassTable[1]);
    EXPECT_TRUE(AllFinite(bad));
    EXPECT_EQ(bad.WidthFactor, 1.0f);
    EngineRecordFree(e);
    EngineRecordFree(t);
}

TEST(Engine_Clutch, NeutralSlipAndWear)
{
    EngineRecord e = FourCylinder(733.0f);
    // A total ratio of 0 means no gear is engaged: the clutch carries nothing and does not count
    // as slipping, even with a twist of 2 rad.
    e.TotalRatio = 0.0f;
    e.EngineAngle = 2.0f;
    EXPECT_EQ(ClutchStep(e), 0.0f);
    EXPECT_EQ(e.ClutchSlipping, 0u);

    e.TotalRatio = 3.0f;
    e.ClutchAngle = 0.0f;
    e.EngineAngle = 0.001f;  // a small twist: held
    float held = ClutchStep(e);
    // Below its capacity the clutch acts as a spring: torque is the twist between engine and
    // clutch angle times the stiffness.
    EXPECT_FLOAT_EQ(held, 0.001f * e.ClutchStiffness);
    EXPECT_EQ(e.ClutchSlipping, 0u);

    e.EngineAngle = 10.0f;  // far beyond the capacity: slips at the capacity
    float slip = ClutchStep(e);
    EXPECT_FLOAT_EQ(slip, e.ClutchMaxTorque);
    EXPECT_EQ(e.ClutchSlipping, 1u);
    EXPECT_GT(e.ClutchWear, 0.0f);
    // While slipping, the clutch angle is dragged along until the twist left is ClutchMaxTorque /
    // ClutchStiffness. Without that the 10 rad would stay stored and the clutch would go on
    // slipping after the load had gone.
    EXPECT_NEAR((e.EngineAngle - e.ClutchAngle) * e.ClutchStiffness, e.ClutchMaxTorque, 0.01f)
        << "the clutch angle follows to the slip limit";

    // So little wear is left that one call uses it up; the result has to be exactly 0 and not
    // negative.
    e.ClutchWear = 0.0002f;
    ClutchCool(e);
    EXPECT_EQ(e.ClutchWear, 0.0f);
    EngineRecordFree(e);
}

TEST(Engine_Misc, TextsTicksBlockAndStarter)
{
    struct Case {
        float cc;
        int cylinders;
        int layout;
        uint32_t flags;
        const char* line1;
    };
    // A single is named without its layout, a count without a name gets a question mark, and small
    // engines are given in cc and not in litres. 1998 cc is rounded to 2.0 litre.
    const Case cases[] = {
        {125.0f, 1, LAYOUT_V, 0, "Engine : 125 cc single"},
        {3500.0f, 7, LAYOUT_INLINE, 0, "Engine : 3.5 litre inline ?"},
        {1998.0f, 4, LAYOUT_FLAT, ENGINE_TURBO, "Engine : 2.0 litre turbocharged flat 4"},
        {5000.0f, 10, LAYOUT_V, 0, "Engine : 5.0 litre V 10"},
        {900.0f, 2, LAYOUT_INLINE, 0, "Engine : 900 cc inline twin"},
    };
    for (const Case& c : cases) {
        EngineRecord e;
        // EngineSetup is left out on purpose here: its class limits could change the displacement
        // and cylinder count before they reach the text.
        EngineRecordInit(e);
        e.Displacement = c.cc;
        e.Cylinders = c.cylinders;
        e.Layout = c.layout;
        e.Flags = c.flags;
        std::string l1, l2, l3;
        EngineText(e, l1, l2, l3);
        EXPECT_EQ(l1, c.line1);
    }

    EngineRecord e = FourCylinder(733.0f);
    GaugeTicks g;
    EngineGaugeTicks(e, g);
    EXPECT_EQ(g.step, 1);
    // 733 rad/s is 6,999.6 rpm, just short of 7,000. Both expected counts equal the rpm divided by
    // 500 times the step, rounded down: 13.99 gives 13 here, and 20,053 / 1,000 gives 20 below.
    EXPECT_EQ(g.ticks, 13);
    EXPECT_EQ(g.top, 8);
    e.RevLimit = 2100.0f;  // 20,053 rpm
    EngineGaugeTicks(e, g);
    EXPECT_EQ(g.step, 2);
    EXPECT_EQ(g.ticks, 20);
    EXPECT_EQ(g.top, 22);

    float size[3];
    e.Displacement = 1000.0f;  // cube root 10
    e.Layout = LAYOUT_INLINE;
    EngineBlockSize(e, true, size);
    EXPECT_NEAR(size[0], 0.34f, 1e-5);
    EXPECT_NEAR(size[1], 0.16f, 1e-5);
    EXPECT_NEAR(size[2], 0.18f, 1e-5);
    EXPECT_FLOAT_EQ(EngineMass(e), 50.0f);

    e.EngineSpeed = 0.0f;
    // The first call turns a standing engine to a quarter of its idle speed and returns 1. The
    // second finds it turning and returns 0; by then the ignition is on.
    EXPECT_EQ(EngineStarterStep(e), 1);
    EXPECT_FLOAT_EQ(e.EngineSpeed, 0.25f * e.IdleSpeed);
    EXPECT_EQ(EngineStarterStep(e), 0);
    EXPECT_EQ(e.Ignition, 1u);
    EngineRecordFree(e);
}

TEST(Engine_File, SaveLoadRoundTripIsByteExact)
{
    TempDir dir;
    for (int car : {3, 8}) {  // a plain and a turbocharged default engine
        std::string a = dir / "a.eng", b = dir / "b.eng";
        ASSERT_TRUE(WriteDefaultEngine(a.c_str(), car));
        EngineRecord e;
        EngineRecordInit(e);
        std::string error;
        ASSERT_TRUE(EngineRead(e, a.c_str(), &e.Sound, &error)) << error;
        ASSERT_TRUE(WriteEngineFile(b.c_str(), e));
        std::vector<uint8_t> x = ReadFileBytes(a), y = ReadFileBytes(b);
        // Without a minimum size, two empty reads would count as equal.
        EXPECT_GT(x.size(), 1000u);
        EXPECT_EQ(x, y) << "car " << car;
        EXPECT_EQ(std::string(x.begin(), x.begin() + 6), "ZYNENG");
        // The header is six letters and a two-byte version, high byte first. The four bytes of
        // flags follow, which puts the inner version at byte 12.
        EXPECT_EQ(x[6] << 8 | x[7], 251);
        EXPECT_EQ(x[12], 14) << "inner version";
        bool turbo = car == 8;
        // Wave 1 has samples only in the turbocharged engine, so it shows which of the two was
        // read.
        EXPECT_EQ(e.Sound.Waves[1].values.empty(), !turbo);
        EXPECT_FALSE(e.Sound.Waves[0].values.empty());
        EngineRecordFree(e);
    }
}

TEST(Engine_File, RefusedAndDamagedFiles)
{
    TempDir dir;
    EngineRecord src;
    DefaultEngine(3, src);
    EngineRecord e;
    EngineRecordInit(e);
    std::string error;

    // Inner version 15.
    std::string p15 = dir / "v15.eng";
    {
        DataFile f;
        ASSERT_TRUE(CreateDataFile(f, nullptr, p15.c_str(), "ZYNENG", 251));
        WriteInt(f, ENGINE_HAS_INNER);
        WriteByte(f, 15);
        // The zeros give the reader something to go on with, so the refusal comes from the version
        // 15 and not from the file ending early.
        WriteZeros(f, 64);
        ASSERT_TRUE(CloseDataFile(f));
    }
    EXPECT_FALSE(EngineRead(e, p15.c_str(), &e.Sound, &error));
    EXPECT_EQ(error, "Could not read engine");

    // A wave of kind 4 after valid physics fields.
    std::string pw = dir / "wave.eng";
    ASSERT_TRUE(WriteEngineFile(pw.c_str(), src));
    std::vector<uint8_t> raw = ReadFileBytes(pw);
    // The 8-byte header and eleven four-byte units of physics fields put the first wave at byte
    // 52. A field added before the waves moves it, and this sum has to follow.
    const size_t firstWave = 8 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4;
    // Makes sure the offset still hits the kind byte before it is patched; otherwise the test
    // would damage some other field.
    ASSERT_EQ(raw[firstWave + 2], 3);
    raw[firstWave + 2] = 4;
    FILE* out = std::fopen(pw.c_str(), "wb");
    std::fwrite(raw.data(), 1, raw.size(), out);
    std::fclose(out);
    EXPECT_FALSE(EngineRead(e, pw.c_str(), &e.Sound, &error));
    EXPECT_EQ(error, "Could not read wave");

    // A wave count larger than the file is refused before anything is allocated.
    raw[firstWave + 2] = 3;
    // The kind is valid again, so the reader gets as far as the count. In either byte order these
    // four bytes make more than 500 million entries.
    raw[firstWave + 4] = 0xFF;
    raw[firstWave + 5] = 0xFF;
    raw[firstWave + 6] = 0xFF;
    raw[firstWave + 7] = 0x1F;
    out = std::fopen(pw.c_str(), "wb");
    std::fwrite(raw.data(), 1, raw.size(), out);
    std::fclose(out);
    EXPECT_FALSE(EngineRead(e, pw.c_str(), &e.Sound, &error));
    EXPECT_EQ(error, "Could not read wave");

    std::string later = dir / "later.eng";
    {
        DataFile f;
        // One version above the 251 of the current files. The header alone is enough, because the
        // version is refused before the body is needed.
        ASSERT_TRUE(CreateDataFile(f, nullptr, later.c_str(), "ZYNENG", 252));
        ASSERT_TRUE(CloseDataFile(f));
    }
    EXPECT_FALSE(EngineRead(e, later.c_str(), &e.Sound, &error));
    EXPECT_EQ(error, "File was created by a later version : " + later);

    // Truncated inside the sound parameters.
    std::string cut = dir / "cut.eng";
    ASSERT_TRUE(WriteEngineFile(cut.c_str(), src));
    raw = ReadFileBytes(cut);
    raw.resize(raw.size() - 2);
    out = std::fopen(cut.c_str(), "wb");
    std::fwrite(raw.data(), 1, raw.size(), out);
    std::fclose(out);
    EXPECT_FALSE(EngineRead(e, cut.c_str(), &e.Sound, &error));
    EXPECT_EQ(error, "File is corrupted : " + cut);
    EngineRecordFree(e);
    EngineRecordFree(src);
}

// A file without an inner version (flag bit 3 clear) is inner version 0: no turbo lag, no
// width factor or rev limit unless flag bit 2 says so, four waves with a skipped word before
// them, and the oldest subset of sound parameters.
TEST(Engine_File, OldestLayoutAndDefinitionMode)
{
    TempDir dir;
    std::string path = dir / "old.eng";
    {
        DataFile f;
        ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "ZYNENG", 250));
        // The flags leave out ENGINE_HAS_INNER, so no version byte may follow them, and
        // ENGINE_HAS_WIDTH_REV, so no width factor or rev limit is written either.
        WriteInt(f, ENGINE_TURBO);
        WriteFloat(f, 1800.0f);
        WriteByte(f, 4);
        WriteByte(f, LAYOUT_FLAT);
        WriteWord(f, 0);
        WriteFloat(f, 0.7f);  // max boost
        WriteFloat(f, 1.1f);  // torque factor
        WriteFloat(f, 0.6f);  // peak speed factor
        WriteInt(f, 0);       // skipped word
        for (int w = 0; w < 4; w++) {
            // A count of 2 means 2 x 4 = 8 floats, as written below. If the reader dropped a
            // different number, the next waves and the sound parameters would be read from the
            // wrong place.
            WriteByte(f, 2);  // kind 0: count x 4 floats dropped
            WriteByte(f, 0);
            WriteByte(f, 0);
            WriteByte(f, uint8_t(w));
            for (int i = 0; i < 8; i++)
                WriteFloat(f, 1.0f);
        }
        // Inner version 0: p1, p3..p7, skip, p10, p11, skip, p23.
        const float params[] = {11, 13, 14, 15, 16, 17, -1, 20, 21, -1, 33};
        for (float p : params)
            WriteFloat(f, p);
        ASSERT_TRUE(CloseDataFile(f));
    }
    EngineRecord e;
    EngineRecordInit(e);
    // This layout does not carry every field, so the record gets its defaults before the read.
    CarPhysDefaults(e);
    EngineSoundDefaults(e.Sound);
    std::string error;
    ASSERT_TRUE(EngineRead(e, path.c_str(), &e.Sound, &error)) << error;
    EXPECT_EQ(e.Flags, ENGINE_TURBO | ENGINE_HAS_WIDTH_REV) << "the reader sets bit 2";
    EXPECT_FLOAT_EQ(e.Displacement, 1800.0f);
    EXPECT_EQ(e.Layout, LAYOUT_FLAT);
    EXPECT_FLOAT_EQ(e.MaxBoost, 0.7f);
    EXPECT_FLOAT_EQ(e.TorqueFactor, 1.1f);
    EXPECT_FLOAT_EQ(e.PeakSpeedFactor, 0.6f);
    EXPECT_EQ(e.RevLimit, 0.0f) << "no rev limit in the file";
    EXPECT_EQ(e.Sound.Waves[3].type, 3);
    const float want[ENGINE_SOUND_PARAMS] = {
        11,   0.5f, 13,   14,   15,   16, 17,   0,  150000, 20,   21,   0.6f,  0.8f,  6000, 1,
        0.8f, 0.6f, 0.6f, 0.3f, 0.6f, 1,  0.6f, 33, 0.9f,   0.9f, 0.9f, 0.02f, 0.08f, 1};
    for (int i = 0; i < ENGINE_SOUND_PARAMS; i++)
        EXPECT_FLOAT_EQ(e.Sound.Params[i], want[i]) << "sound parameter " << i + 1;
    EngineSetup(e, CarClassTable[1]);
    EXPECT_GT(e.RevLimit, 0.0f);

    // Definition mode stops after the physics fields above inner version 7.
    std::string def = dir / "def.eng";
    EngineRecord src;
    DefaultEngine(8, src);
    ASSERT_TRUE(WriteEngineFile(def.c_str(), src));
    DataFile f;
    int version = 0;
    ASSERT_TRUE(OpenDataFile(f, nullptr, def.c_str(), "ZYNENG", &version, 251, false));
    EngineRecord d;
    EngineRecordInit(d);
    EngineSoundParams sound{};
    EXPECT_TRUE(EngineReadBody(d, f, version, &sound, true));
    // Eight bytes of header and 44 of physics fields are used up, the same 52 bytes that lead to
    // the first wave. The position has to be asked before the file is closed.
    EXPECT_EQ(DataFileRemaining(f), ReadFileBytes(def).size() - 8 - 44);
    EXPECT_TRUE(sound.Waves[0].values.empty());
    EXPECT_FLOAT_EQ(d.RevLimit, src.RevLimit);
    CloseDataFile(f);
    EngineRecordFree(e);
    EngineRecordFree(src);
}

// The engine sound comes from the engine the profile names, else from the car's default
// engine file; a named engine that is missing or not a plain file name is forgotten.
TEST(Engine_Sound, NamedEngineFallsBackToTheDefault)
{
    // The engine files are looked up by relative paths, so the test needs a working directory of
    // its own.
    ScopedWorkDir dir;
    fs::create_directories("data/engine");
    ASSERT_TRUE(WriteDefaultEngine("data/engine/VXX_default.eng", 3));
    ASSERT_TRUE(WriteDefaultEngine("data/engine/Loud.eng", 8));

    struct Case {
        const char* profile;
        const char* car;
        bool ok;
        const char* soundName;
        const char* profileAfter;
        bool turboWave;  // the named engine (car 8) is turbocharged, the default (car 3) not
    };
    const Case cases[] = {
        {"Loud", "VXX", true, "Loud", "Loud", true}, {"Missing", "VXX", true, "", "", false},
        {"../Loud", "VXX", true, "", "", false},     {"", "VXX", true, "", "", false},
        {"", "VYY", false, "", "", false},
    };
    for (const Case& c : cases) {
        EngineSoundParams sound;
        EngineSoundDefaults(sound);
        char profile[32];
        // The name goes into a writable buffer because LoadCarEngine empties it when the named
        // engine cannot be used.
        std::snprintf(profile, sizeof profile, "%s", c.profile);
        // True means that some engine was loaded, not that it was the named one: "Missing" still
        // succeeds through the default of VXX. Only VYY fails, having neither a named engine nor a
        // default file.
        EXPECT_EQ(LoadCarEngine(sound, profile, sizeof profile, c.car), c.ok) << c.profile;
        EXPECT_STREQ(sound.SoundName, c.soundName) << c.profile;
        EXPECT_STREQ(profile, c.profileAfter) << c.profile;
        if (c.ok) {
            EXPECT_EQ(!sound.Waves[1].values.empty(), c.turboWave) << c.profile;
        }
    }
}
