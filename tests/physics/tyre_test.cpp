#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/checksum.h"
#include "physics/rig_helper.h"
#include "physics/tyre.h"
#include "physics/wheel.h"

namespace {

bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool WheelFinite(const WheelState& w)
{
    const float f[] = {w.TyreLoad,       w.FrictionLimit, w.Pressure,     w.AngVel,
                       w.SpinStep,       w.RotAngle,      w.LongDefl,     w.LatDefl,
                       w.GripFactor,     w.SlipThreshold, w.CombinedSlip, w.Compression,
                       w.CompressionVel, w.AirHeat,       w.RimHeat,      w.TyreDeflection,
                       w.PatchLength};
    for (float x : f)
        if (!std::isfinite(x))
            return false;
    for (const TreadSegment& s : w.TreadSegments)
        for (int k = 0; k < TREAD_SECTIONS; k++)
            if (!std::isfinite(s.BulkHeat[k]) || !std::isfinite(s.SurfaceHeat[k]) ||
                !std::isfinite(s.Thickness[k]))
                return false;
    return Finite(w.WheelForce) && Finite(w.TyreDefl) && Finite(w.PatchPos) &&
           Finite(w.PrevCentre) && Finite(w.DragAnchor);
}

}  // namespace

TEST(Tyre_Tables, GripByTyreTypeAndSurfaceKind)
{
    struct Case {
        int type, kind;
        float grip;
    };
    const Case cases[] = {
        {0, 0, 1.52f}, {3, 1, 1.42f}, {4, 2, 0.7f},  {5, 4, 0.65f}, {6, 8, 0.85f},
        {7, 3, 0.85f}, {7, 0, 0.9f},  {2, 6, 1.32f}, {1, 16, 1.5f}, {6, 11, 0.85f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SurfaceGrip(c.type, c.kind), c.grip)
            << "type " << c.type << " kind " << c.kind;
    for (int t = 0; t < TYRE_TYPES; t++)
        EXPECT_FLOAT_EQ(SurfaceGrip(t, SURFACE_NONE), 0.1f) << "no material, type " << t;
    // Indices from outside: a bad tyre type is clamped, a bad surface kind is no material.
    EXPECT_FLOAT_EQ(SurfaceGrip(200, 0), SurfaceGrip(7, 0));
    EXPECT_FLOAT_EQ(SurfaceGrip(-1, 0), SurfaceGrip(0, 0));
    EXPECT_FLOAT_EQ(SurfaceGrip(0, 17), 0.1f);
    EXPECT_FLOAT_EQ(SurfaceGrip(0, -3), 0.1f);
    int loose = 0;
    for (const SurfaceKind& k : SurfaceKindTable)
        loose += k.Loose;
    EXPECT_EQ(loose, 6) << "kinds 2, 3, 4, 5, 8 and 11 are loose";
    EXPECT_STREQ(TyreTypeNames[3], "SLICK_R4");
    EXPECT_STREQ(TyreTypeNames[7], "KNOBBLY");
}

TEST(Tyre_Curves, PeaksEndsAndLookups)
{
    BuildResponseCurves();
    struct Case {
        const ResponseCurve* curve;
        float peakPos, peak, endPos, end;
    };
    const Case cases[] = {
        {&LongitudinalCurves[0], 1.2f, 1.15f, 2.4f, 0.95f},
        {&LongitudinalCurves[1], 2.666667f, 0.85f, 5.333333f, 1.0f},
        {&LateralCurves[0], 1.14f, 0.95f, 2.4f, 0.95f},
        {&LateralCurves[1], 2.666667f, 0.9f, 5.333333f, 1.1f},
    };
    for (const Case& c : cases) {
        const ResponseCurve& r = *c.curve;
        EXPECT_NEAR(r.PeakPos, c.peakPos, 1e-5f);
        EXPECT_NEAR(r.EndPos, c.endPos, 1e-5f);
        EXPECT_FLOAT_EQ(r.Step, r.EndPos / 64.0f);
        EXPECT_FLOAT_EQ(r.SlopeProduct, 1.5f * r.PeakPos);
        EXPECT_NEAR(ResponseCurveLookup(r, r.PeakPos), c.peak, 2e-3f) << "peak of " << c.peakPos;
        EXPECT_FLOAT_EQ(r.Samples[63], c.end);
        EXPECT_FLOAT_EQ(ResponseCurveLookup(r, 100.0f), c.end) << "past the end";
        EXPECT_FLOAT_EQ(ResponseCurveLookup(r, 0.0f), 0.0f);
        float first = ResponseCurveLookup(r, r.Step * 0.5f);
        EXPECT_FLOAT_EQ(first, 0.5f * r.Samples[0]) << "below the first sample, a line from 0";
    }
    // The hard longitudinal curve peaks at 1.15 and falls; the lateral one stays at 0.95.
    const ResponseCurve& lon = LongitudinalCurves[0];
    float best = 0;
    for (float s : lon.Samples)
        best = s > best ? s : best;
    EXPECT_FLOAT_EQ(best, 1.15f);
    EXPECT_FLOAT_EQ(ResponseCurveLookup(lon, 1.2f), 1.15f);
    EXPECT_NEAR(ResponseCurveLookup(LateralCurves[0], 1.2f), 0.95f, 1e-6f);
    EXPECT_NEAR(ResponseCurveLookup(LateralCurves[0], 2.0f), 0.95f, 1e-6f);
    // Halfway between samples 9 and 10 the lookup is their mean.
    float mid = ResponseCurveLookup(lon, lon.Step * 10.5f);
    EXPECT_FLOAT_EQ(mid, 0.5f * (lon.Samples[9] + lon.Samples[10]));
    EXPECT_TRUE(std::isfinite(ResponseCurveLookup(lon, NAN)));
}

TEST(Tyre_Grip, PressureFactorAtItsReference)
{
    // Grip falls with pressure as 960000.06 / (P + 700000): the same tread on the same
    // ground grips 1.37 times as hard at 0 gauge as at 260 kPa. Tyre type 7 starts at
    // ambient temperature, so the cold pressures are the running ones.
    auto gripFactorAt = [](float coldPressure) {
        WheelRig rig;
        RigInit(rig, 7, coldPressure, 3000.0f);
        WheelState& w = rig.wheel;
        w.SpringRate = 100000.0f;
        rig.hub.z = rig.def.TyreRadius - 0.01f;
        Matrix3 orient = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        Vec3 force = {0, 0, 0};
        w.TyreSurface.SurfPos = {0, 0, 0};
        const TyreStep step = {TyreMode::Simple, false,   0.01f,     100.0f,
                               RIG_GRAVITY,      &orient, &rig.body, nullptr};
        TyreForces(w, rig.def, step, rig.hub, 0.0f, force);
        EXPECT_NEAR(w.Pressure, coldPressure, 0.1f);
        return w.GripFactor;
    };
    float atReference = gripFactorAt(260000.0f);
    ASSERT_GT(atReference, 0.0f);
    EXPECT_NEAR(gripFactorAt(0.0f) / atReference, 960000.06f / 700000.0f, 1e-4f);
    EXPECT_NEAR(gripFactorAt(100000.0f) / atReference, 960000.06f / 800000.0f, 1e-4f);

    // Through the full step: a cold tyre at exactly 260 kPa reads 260 kPa.
    WheelRig rig;
    RigInit(rig, 7, 260000.0f, 3000.0f);
    RigRun(rig, 1, 0.0f, 0.0f);
    EXPECT_NEAR(rig.wheel.Pressure, 260000.0f, 1.0f);
}

// Drive torque on a wheel rolling at 10 m/s over a rolling road: the longitudinal force
// follows the torque until it reaches the friction limit times the peak of the longitudinal
// slip curve (1.15 on hard ground); beyond that the wheel spins up.
TEST(Tyre_Rig, DriveForceSaturatesAtTheCurvePeak)
{
    WheelRig rig;
    RigInit(rig, 5, 200000.0f, 3000.0f);
    RigRun(rig, 1000, 0.0f, 0.0f);  // settle
    rig.holdSpeed = true;
    rig.hubVel.y = 10.0f;
    rig.wheel.AngVel = 10.0f / rig.def.TyreRadius;
    RigRun(rig, 100, 0.0f, 0.0f);

    // A moderate torque is passed on: force = torque / radius, less the rolling loss.
    RigRun(rig, 200, 600.0f, 0.0f);
    float expected = 600.0f / rig.def.TyreRadius;
    EXPECT_NEAR(RigLongForce(rig), expected, 0.03f * expected);
    EXPECT_LT(rig.wheel.CombinedSlip, rig.wheel.SlipThreshold);

    // A slow ramp of torque finds the largest force the tyre gives.
    float bestRatio = 0.0f;
    for (int s = 0; s < 400; s++) {
        float torque = 600.0f + 3.0f * s;
        RigRun(rig, 1, torque, 0.0f);
        ASSERT_GT(rig.wheel.FrictionLimit, 0.0f);
        float ratio = RigLongForce(rig) / rig.wheel.FrictionLimit;
        bestRatio = ratio > bestRatio ? ratio : bestRatio;
    }
    const float peak = 1.15f;
    EXPECT_GT(bestRatio, 0.97f * peak) << "largest force / friction limit";
    EXPECT_LT(bestRatio, 1.02f * peak) << "largest force / friction limit";
    EXPECT_GT(rig.wheel.AngVel, 2.0f * 10.0f / rig.def.TyreRadius) << "the wheel spins up";
    EXPECT_TRUE(WheelFinite(rig.wheel));
}

// The tread's temperature grip: 1 at the optimum, 0.75 at 60 K either side. Read through
// the simplified mode, where the grip factor is the plain mean of the three sections.
TEST(Tyre_Grip, TemperatureGripAroundTheOptimum)
{
    auto gripAt = [](float kelvinOffset) {
        WheelRig rig;
        RigInit(rig, 2, 200000.0f, 3000.0f);
        WheelState& w = rig.wheel;
        const WheelDef& d = rig.def;
        float t = TyreTypeTable[2].OptimalTemp + 273.15f + kelvinOffset;
        for (TreadSegment& s : w.TreadSegments)
            for (int k = 0; k < TREAD_SECTIONS; k++)
                s.BulkHeat[k] = t * s.Thickness[k] * d.SectionArea * RUBBER_DENSITY * RUBBER_HEAT;
        w.SpringRate = 100000.0f;
        rig.hub.z = d.TyreRadius - 0.01f;  // pressed 1 cm into the ground
        Matrix3 orient = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        Vec3 force = {0, 0, 0};
        w.TyreSurface.SurfPos = {0, 0, 0};
        const TyreStep step = {TyreMode::Simple, false,   0.01f,     100.0f,
                               RIG_GRAVITY,      &orient, &rig.body, nullptr};
        TyreForces(w, d, step, rig.hub, 0.0f, force);
        return w.GripFactor;
    };
    float atOptimum = gripAt(0.0f);
    float mu = SurfaceGrip(2, 0);
    EXPECT_GT(atOptimum, 0.0f);
    EXPECT_NEAR(gripAt(60.0f) / atOptimum, 0.75f, 1e-4f);
    EXPECT_NEAR(gripAt(-60.0f) / atOptimum, 0.75f, 1e-4f);
    EXPECT_NEAR(gripAt(0.0f), atOptimum, 1e-6f);
    // At the optimum the three sections give 3 x 1 x mu x 0.333 before the pressure factor.
    float p =
        (TyreTypeTable[2].OptimalTemp + 273.15f - 20.0f) / AMBIENT_TEMP * (ATMOSPHERE + 200000.0f) -
        ATMOSPHERE;
    EXPECT_NEAR(atOptimum, 3.0f * mu * 0.333f * 960000.06f / (p + 700000.0f), 1e-4f);
}

// In the simplified mode a punctured tyre stands on its rim: its depth is reduced by the
// bottoming depth (sidewall less 2 cm).
TEST(Tyre_Simplified, PuncturedTyreSupportsOnTheRim)
{
    auto compressionAfter = [](bool punctured) {
        WheelRig rig;
        RigInit(rig, 5, 200000.0f, 3000.0f);
        WheelState& w = rig.wheel;
        w.Punctured = punctured ? 1 : 0;
        w.SpringRate = 100000.0f;
        rig.hub.z = rig.def.TyreRadius - 0.1f;  // deep enough to touch either way
        Matrix3 orient = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        Vec3 force = {0, 0, 0};
        w.TyreSurface.SurfPos = {0, 0, 0};
        const TyreStep step = {TyreMode::Simple, false,   0.01f,     100.0f,
                               RIG_GRAVITY,      &orient, &rig.body, nullptr};
        TyreForces(w, rig.def, step, rig.hub, 0.0f, force);
        return w.Compression;
    };
    float bottoming = 0.3f - 0.2f - 0.02f;
    EXPECT_NEAR(compressionAfter(false) - compressionAfter(true), bottoming, 1e-5f);
}

// Degenerate data must not put an infinity or NaN into the state: no stiffness, no air,
// no width, no radius, no inertia, a tyre type byte far out of range.
TEST(Tyre_Faults, DegenerateTyresStayFinite)
{
    struct Case {
        const char* name;
        void (*spoil)(WheelRig&);
    };
    const Case cases[] = {
        {"zero stiffness", [](WheelRig& r) { r.def.StiffnessPerPa = 0.0f; }},
        {"zero air mass",
         [](WheelRig& r) {
             r.wheel.AirMass = 0.0f;
             r.wheel.AirHeat = 0.0f;
         }},
        {"zero cold pressure, punctured",
         [](WheelRig& r) {
             r.wheel.ColdPressure = 0.0f;
             r.wheel.Punctured = 1;
         }},
        {"zero width", [](WheelRig& r) { r.def.TyreWidth = 0.0f; }},
        {"zero radius", [](WheelRig& r) { r.def.TyreRadius = 0.0f; }},
        {"zero wheel inertia", [](WheelRig& r) { r.wheel.WheelInertia = 0.0f; }},
        {"zero section area", [](WheelRig& r) { r.def.SectionArea = 0.0f; }},
        {"tyre type 200", [](WheelRig& r) { r.def.TyreType = 200; }},
        {"surface kind 99", [](WheelRig& r) { r.wheel.SurfaceKind = 99; }},
        {"zero unsprung mass, sliding suspension",
         [](WheelRig& r) {
             r.wheel.UnsprungMass = 0.0f;
             r.wheel.SuspensionType = 1;
             r.wheel.MaxCompression = 0.0f;
         }},
    };
    for (const Case& c : cases) {
        WheelRig rig;
        RigInit(rig, 5, 200000.0f, 3000.0f);
        c.spoil(rig);
        rig.holdSpeed = true;
        rig.hubVel.y = 5.0f;
        RigRun(rig, 50, 400.0f, 0.0f);
        RigRun(rig, 50, 0.0f, 2000.0f);
        EXPECT_TRUE(WheelFinite(rig.wheel)) << c.name;
        EXPECT_TRUE(std::isfinite(rig.hub.z)) << c.name;
    }
}

// The rotation angle wraps at 32 pi, so the tread segment under the road stays continuous.
TEST(Tyre_Spin, RotationAngleWrapsAt32Pi)
{
    WheelRig rig;
    RigInit(rig, 5, 200000.0f, 3000.0f);
    WheelState& w = rig.wheel;
    const float wrap = 32.0f * 3.14159265f;
    w.RotAngle = wrap - 0.001f;
    w.AngVel = 10.0f;  // 0.005 rad per sub-step
    rig.hub.z = 1.0f;  // in the air
    RigSubStep(rig, 0.0f, 0.0f);
    EXPECT_LT(w.RotAngle, -wrap + 0.01f);
    EXPECT_GT(w.RotAngle, -wrap);
    EXPECT_EQ(int(std::nearbyint((wrap - 0.001f) * 16.0f / 6.2831853f)) & 15,
              int(std::nearbyint(w.RotAngle * 16.0f / 6.2831853f)) & 15);
}

// An object under the tyre, or against the wheel's outer face, takes the opposite impulse.
TEST(Tyre_Contact, ReactionsOnObjectsBelowAndAtTheSide)
{
    WheelRig rig;
    RigInit(rig, 5, 200000.0f, 3000.0f);
    RigRun(rig, 300, 0.0f, 0.0f);
    PhysObj plate;
    plate.PredPos = {0, 0, 0};
    WheelState& w = rig.wheel;
    w.TyreProbe.HitObject = &plate;
    w.TyreProbe.WorldPos = FxFromVec3(Vec3{0.0f, 0.0f, 0.0f});
    RigSubStep(rig, 0.0f, 0.0f);
    ASSERT_EQ(w.InContact, 1);
    EXPECT_NEAR(plate.ImpulseIn.z, -RIG_DT * (w.WheelForce.z - RIG_GRAVITY * 20.0f), 1e-4f)
        << "the tyre force without the wheel's weight, over one sub-step";
    EXPECT_LT(plate.ImpulseIn.z, 0.0f);

    // A wall on the right, 1 cm into the outer face, with a softer spring than the car.
    WheelRig air;
    RigInit(air, 5, 200000.0f, 3000.0f);
    air.hub.z = 1.0f;  // off the ground: only the side contact acts
    PhysObj wall;
    wall.Stiffness = 50000.0f;
    wall.Damping = 1000.0f;
    WheelState& s = air.wheel;
    const float reach = air.def.TyreWidth * 0.5f + air.def.HubWidth;
    s.SideTouch = 1;
    s.SideProbe.HitObject = &wall;
    s.SideProbe.WorldPos = FxFromVec3(Vec3{reach, 0.0f, 1.0f});
    s.SideSurface.Normal = {-1.0f, 0.0f, 0.0f};
    s.SideSurface.SurfPos = {reach - 0.01f, 0.0f, 1.0f};
    s.SideSurface.Grip = 0.0f;
    RigSubStep(air, 0.0f, 0.0f);
    EXPECT_EQ(s.InContact, 0);
    EXPECT_EQ(s.SideContact, 1);
    const float expected = 50000.0f * 0.01f + 1000.0f * 4.0f;  // depth rate clamped to 4 m/s
    EXPECT_NEAR(s.WheelForce.x, -expected, 0.5f);
    EXPECT_NEAR(wall.ImpulseIn.x, RIG_DT * expected, 1e-3f);
    EXPECT_NEAR(s.SidePrevDepth, 0.01f, 1e-6f);
}

// The wheel's caches (steering turn, pressure and stiffness, spin rate, caster) must give
// exactly what a fresh evaluation gives, also when their inputs change between sub-steps:
// one wheel keeps its caches, its twin has them cleared before every sub-step.
TEST(Tyre_Cache, CachedStepsMatchFreshOnes)
{
    WheelRig kept, fresh;
    for (WheelRig* r : {&kept, &fresh}) {
        RigInit(*r, 2, 190000.0f, 3500.0f);
        r->holdSpeed = true;
        r->hubVel.y = 12.0f;
        r->wheel.AngVel = 12.0f / r->def.TyreRadius;
    }
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    for (int s = 0; s < 400; s++) {
        for (WheelRig* r : {&kept, &fresh}) {
            WheelState& w = r->wheel;
            if (s % 9 == 0)
                w.SteerAngle = 0.02f * float(s % 5) - 0.04f;
            if (s == 90)
                w.SteerAxis = {0.0f, 0.1736482f, 0.9848078f};  // 10 degrees of caster
            if (s == 150)
                w.WheelInertia = 1.7f;
            if (s == 200)
                w.SteerAngle = -0.0f;  // a different bit pattern from +0
            if (s == 260)
                w.Punctured = 1;
            if (s == 300)
                w.AirMass = 0.0f;  // no air: ambient temperature from here on
        }
        fresh.wheel.Cache = WheelStepCache{};
        RigSubStep(kept, 250.0f, 0.0f);
        RigSubStep(fresh, 250.0f, 0.0f);
        if (s % 20 == 19) {
            WheelHeatStep(kept.wheel, kept.def, 0.01f, 2.0f, false);
            WheelHeatStep(fresh.wheel, fresh.def, 0.01f, 2.0f, false);
        }
        const WheelState &a = kept.wheel, &b = fresh.wheel;
        const float fa[] = {a.Pressure,     a.AngVel,       a.RotAngle,       a.WheelForce.x,
                            a.WheelForce.y, a.WheelForce.z, a.LongDefl,       a.LatDefl,
                            a.TyreLoad,     a.PatchPos.x,   kept.steerTorque, kept.hub.z};
        const float fb[] = {b.Pressure,     b.AngVel,       b.RotAngle,        b.WheelForce.x,
                            b.WheelForce.y, b.WheelForce.z, b.LongDefl,        b.LatDefl,
                            b.TyreLoad,     b.PatchPos.x,   fresh.steerTorque, fresh.hub.z};
        for (size_t i = 0; i < sizeof fa / sizeof fa[0]; i++)
            ASSERT_EQ(bits(fa[i]), bits(fb[i])) << "value " << i << " differs at sub-step " << s;
    }
    EXPECT_NE(kept.wheel.Pressure, 0.0f);
}

// The tyre and wheel heat give the same bits on every run: a driven, braked and steered
// wheel on the rig for three seconds, hashed over its motion, forces, heats and tread. The
// hash changes only on purpose, with the reason in the commit message.
TEST(Tyre_Determinism, RigRunGivesTheGoldenHash)
{
    constexpr uint32_t kGoldenHash = 0xb55e2bf7;
    InitCrcTable();
    auto run = []() {
        WheelRig rig;
        RigInit(rig, 2, 190000.0f, 3500.0f);
        rig.holdSpeed = true;
        rig.hubVel.y = 15.0f;
        rig.wheel.AngVel = 15.0f / rig.def.TyreRadius;
        for (int s = 0; s < 300; s++) {
            rig.wheel.SteerAngle = 0.05f * float(s % 40) / 40.0f;
            rig.wheel.SurfaceKind = s < 200 ? 0 : 4;  // onto gravel for the last second
            rig.wheel.TyreSurface.Grip = SurfaceGrip(2, rig.wheel.SurfaceKind);
            RigRun(rig, 1, s < 150 ? 900.0f : 0.0f, s < 150 ? 0.0f : 1500.0f);
        }
        const WheelState& w = rig.wheel;
        uint32_t crc = 0;
        auto put = [&crc](float f) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            crc = CrcDword(crc, bits);
        };
        for (float f : {rig.hub.z, rig.hubVel.z, w.AngVel, w.RotAngle, w.WheelForce.x,
                        w.WheelForce.y, w.WheelForce.z, w.TyreDefl.x, w.TyreDefl.y, w.LongDefl,
                        w.LatDefl, w.AirHeat, w.RimHeat, w.Pressure, w.FrictionLimit,
                        w.SlipThreshold, w.DragAnchor.y, rig.steerTorque})
            put(f);
        for (const TreadSegment& s : w.TreadSegments)
            for (int k = 0; k < TREAD_SECTIONS; k++) {
                put(s.Thickness[k]);
                put(s.BulkHeat[k]);
                put(s.SurfaceHeat[k]);
                put(s.Dirt);
            }
        return crc;
    };
    uint32_t first = run();
    EXPECT_EQ(first, run()) << "two runs differ";
    EXPECT_EQ(first, kGoldenHash) << std::hex << "got 0x" << first;
}
