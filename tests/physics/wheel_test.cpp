/*
 * Checks the wheel and tyre model at three levels. Definitions are built from dimensions or read
 * back from a data file, and their derived values compared with separately computed ones. Bare
 * wheel states are set by hand and passed to single functions for geometry, wear, reset and cached
 * trigonometry. A test rig joins a definition and a state and steps them over time for load and
 * heat. Definitions start with WheelDefConstruct and states with WheelStateInit, or RigInit sets
 * up both, before a test fills in its own fields; tests share no objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/datafile.h"
#include "core/detmath.h"
#include "physics/rig_helper.h"
#include "physics/tyre.h"
#include "physics/wheel.h"

namespace fs = std::filesystem;

namespace {

constexpr float PI_F = 3.14159265f;

// Plain average over the tread sections of all segments, unweighted by area. The cooling test
// needs it because one section alone could warm or cool by exchange with its neighbours.
float MeanSectionTemp(const WheelRig& rig)
{
    float sum = 0.0f;
    for (int s = 0; s < TREAD_SEGMENTS; s++)
        for (int k = 0; k < TREAD_SECTIONS; k++)
            sum += WheelSectionTemp(rig.wheel, rig.def, s, k);
    return sum / float(TREAD_SEGMENTS * TREAD_SECTIONS);
}

bool UnitLength(const Vec3& v)
{
    return std::fabs(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) - 1.0f) < 1e-4f;
}

}  // namespace

TEST(Wheel_Def, TyreDimensionsAndDerivedValues)
{
    struct Case {
        float width, aspect, rim;
        bool round;
        float radius;
    };
    // The expected radius is rim radius plus width times aspect ratio: 0.205 * 0.55 = 0.11275, and
    // with the 0.1905 rim that gives 0.30325.
    const Case cases[] = {
        {0.2f, 0.5f, 0.2f, false, 0.3f},
        {0.205f, 0.55f, 0.1905f, false, 0.30325f},
        {0.3f, 0.3f, 0.23f, false, 0.32f},
        {0.12f, 0.8f, 0.2f, true, 0.296f},
    };
    for (const Case& c : cases) {
        WheelDef d;
        WheelDefConstruct(d);
        d.TyreWidth = c.width;
        d.AspectRatio = c.aspect;
        d.RimRadius = c.rim;
        d.RimWidth = c.width * 0.9f;
        BuildTyreGeometry(d, 0.05f, nullptr, c.round, false);
        EXPECT_NEAR(d.TyreRadius, c.radius, 1e-6f);
        EXPECT_GT(d.StiffnessPerPa, 0.0f);
        EXPECT_NEAR(d.TyreDamping, std::sqrt(c.radius * c.width) * 3000.0f, 1e-2f);
        EXPECT_NEAR(d.PatchAreaRate, std::sqrt(c.radius) * std::sqrt(d.CrownRadius) * 2.0f * PI_F,
                    1e-5f);
        // The reach is the distance from the hub centre to the tyre's outer edge, stored as an
        // integer in 1/65536 m. The first case gives sqrt(0.15^2 + 0.3^2) = 0.33541 m, which is
        // 21981.
        EXPECT_EQ(d.WheelReach,
                  std::lround(std::sqrt((0.05f + c.width / 2) * (0.05f + c.width / 2) +
                                        c.radius * c.radius) *
                              65536.0f));
        // A round profile takes its crown radius from the width alone, so 0.12 m gives about
        // 0.0849 m and a tread about 0.077 m wide.
        if (c.round) {
            EXPECT_NEAR(d.CrownRadius, 0.7071f * c.width, 1e-6f);
            EXPECT_NEAR(d.TreadWidth, 2.0f * 0.4539f * 0.7071f * c.width, 1e-6f);
        }
        EXPECT_EQ(d.ProfileCount, 15);
    }
    // The flat tread of the 0.2 m tyre, worked through by hand.
    WheelDef d;
    WheelDefConstruct(d);
    d.TyreWidth = 0.2f;
    d.AspectRatio = 0.5f;
    d.RimRadius = 0.2f;
    BuildTyreGeometry(d, 0.0f, nullptr, false, false);
    // With these numbers t is the 0.3 m radius less b, and s = 0.081 * 0.3 = 0.0243. The crown is
    // the circle through a half width of 0.1 (squared, 0.01) with a rise of s + b = 0.0283, so its
    // radius is about 0.191 m. The tread is 0.1514 m wide.
    float b = 0.004f, t = 0.296f, s = (t - 0.215f) * 0.3f;
    EXPECT_NEAR(d.CrownRadius, (0.01f + (s + b) * (s + b)) / (2.0f * (s + b)), 1e-6f);
    EXPECT_NEAR(d.TreadWidth, 2.0f * (0.1f - s), 1e-6f);
    EXPECT_NEAR(d.StiffnessPerPa, 0.2f / std::sqrt(t - s - 0.215f), 1e-5f);
}

TEST(Wheel_Def, ReadsOldAndNewVersions)
{
    fs::path path = fs::temp_directory_path() / "zyn_wheel_def.bin";
    // The two versions differ in one place after the caster: 251 holds four draw bytes where 250
    // holds a float. The reader must take the right branch and stay aligned for the floats that
    // follow.
    for (int version : {250, 251}) {
        DataFile f;
        ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "ZYNTST", version));
        for (float v : {0.2f, 0.5f, 0.2f, 0.18f})
            WriteFloat(f, v);
        for (int b : {3, 7, 8, 9})
            WriteByte(f, b);
        WriteFloat(f, 0.35f);  // travel top
        WriteFloat(f, 0.1f);   // caster
        if (version > 250)
            for (int b : {1, 2, 3, 4})
                WriteByte(f, b);
        else
            WriteFloat(f, 99.0f);
        // Nearly all values differ from their neighbours' so that a field read one place off shows
        // up in the checks below. The 77 belongs to a value that no check looks at.
        for (float v : {0.05f, 0.02f, 0.06f, 1.5f, 77.0f, 0.3f, 0.25f, 0.2f})
            WriteFloat(f, v);
        ASSERT_TRUE(CloseDataFile(f));

        int got = 0;
        ASSERT_TRUE(OpenDataFile(f, nullptr, path.c_str(), "ZYNTST", &got, 251, false));
        WheelDef d;
        WheelDefConstruct(d);
        EXPECT_TRUE(ReadWheelDef(d, f, got));
        // Nothing may be left over: a reader that takes too few bytes for either version would
        // fail here even if the checked fields came out right.
        EXPECT_EQ(DataFileRemaining(f), 0u);
        CloseDataFile(f);
        EXPECT_EQ(d.SuspensionType, 3);
        EXPECT_EQ(d.DrawBytes[2], 9);
        EXPECT_FLOAT_EQ(d.TravelTop, 0.35f);
        EXPECT_FLOAT_EQ(d.CasterAngle, 0.1f);
        // For version 250 these bytes must keep their constructed zeros; the 99.0 written in their
        // place must not leak into them.
        EXPECT_EQ(d.DrawBytes2[0], version > 250 ? 1 : 0) << "version " << version;
        EXPECT_EQ(d.DrawBytes2[3], version > 250 ? 4 : 0);
        EXPECT_FLOAT_EQ(d.KingpinAngle, 0.05f);
        EXPECT_FLOAT_EQ(d.TrackWidth, 1.5f);
        EXPECT_FLOAT_EQ(d.ArmLength1, 0.3f);
        EXPECT_FLOAT_EQ(d.UprightLength, 0.2f);
    }
    fs::remove(path);
}

TEST(Wheel_State, StartTemperaturesAndWear)
{
    struct Case {
        int type;
        float startKelvin;
    };
    const Case cases[] = {
        {3, 115.0f - 20.0f + 273.15f},  // SLICK_R4 starts at 95 deg C
        {7, AMBIENT_TEMP},              // KNOBBLY: 40 - 20 would be below ambient
        {5, 50.0f - 20.0f + 273.15f},
    };
    for (const Case& c : cases) {
        WheelRig rig;
        RigInit(rig, c.type, 200000.0f, 3000.0f);
        EXPECT_NEAR(WheelSectionTemp(rig.wheel, rig.def, 5, 1), c.startKelvin, 1e-2f)
            << "type " << c.type;
        EXPECT_NEAR(WheelAirTemp(rig.wheel), c.startKelvin, 1e-2f);
        // The display value counts 63 steps over 180 K above ambient. The slick starts 75 K above,
        // so 75 * 63 / 180 = 26.25 shows as 26.
        EXPECT_EQ(rig.wheel.TempDisplay[0],
                  std::lround((c.startKelvin - AMBIENT_TEMP) * 63.0f / 180.0f));
    }

    WheelState w;
    WheelStateInit(w);
    struct Worn {
        uint8_t wear[3];
        uint8_t punctured;
        int percent;
        bool worn;
    };
    // Wear runs from 7 down to 0, and one low section is enough. At 100 percent only a section at
    // 0 counts as worn, at 0 percent even a full 7 does, and at 50 the limit lies between 3 and 5.
    // A puncture counts as worn whatever the sections show.
    const Worn worn[] = {
        {{7, 7, 7}, 0, 0, true},    {{7, 7, 7}, 0, 100, false}, {{0, 7, 7}, 0, 100, true},
        {{1, 7, 7}, 0, 100, false}, {{7, 3, 7}, 0, 50, true},   {{7, 5, 7}, 0, 50, false},
        {{7, 7, 7}, 1, 100, true},
    };
    for (const Worn& c : worn) {
        std::copy(c.wear, c.wear + 3, w.WearDisplay);
        w.Punctured = c.punctured;
        EXPECT_EQ(WheelIsWorn(w, c.percent), c.worn)
            << int(c.wear[0]) << int(c.wear[1]) << int(c.wear[2]) << " at " << c.percent;
    }
}

TEST(Wheel_State, RemoteAndBackKeepsTreadTemperatures)
{
    WheelRig rig;
    RigInit(rig, 2, 200000.0f, 3000.0f);
    RigRun(rig, 50, 500.0f, 0.0f);  // some uneven heating of segment 0
    float before[3];
    for (int k = 0; k < 3; k++)
        before[k] = WheelSectionTemp(rig.wheel, rig.def, 0, k);

    // The state and the definition's heat areas have to switch together, since a section
    // temperature is worked out from both. Changing one without the other would give wrong
    // temperatures from unchanged heats.
    WheelScaleUp(rig.wheel);
    WheelDefHeatAreas(rig.def, true);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(WheelSectionTemp(rig.wheel, rig.def, 0, k), before[k], 1e-3f) << "remote";

    WheelScaleDown(rig.wheel);
    WheelDefHeatAreas(rig.def, false);
    // Going remote keeps one set of three section temperatures, so on return every segment carries
    // what segment 0 had. Differences between segments do not survive the round trip.
    for (int s = 0; s < TREAD_SEGMENTS; s++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(WheelSectionTemp(rig.wheel, rig.def, s, k), before[k], 1e-3f)
                << "local again, segment " << s;
}

TEST(Wheel_State, ResetAndRepair)
{
    WheelState w;
    WheelStateInit(w);
    w.BasePos = {0.7f, 1.2f, 0.1f};
    w.CurBasePos = {0.6f, 1.2f, 0.1f};
    w.SuspBend = 0.01f;
    w.SuspState = 3;
    w.Punctured = 1;
    w.AngVel = 40.0f;
    w.InContact = 1;
    WheelStateReset(w);
    EXPECT_EQ(w.AngVel, 0.0f);
    EXPECT_EQ(w.InContact, 0);
    EXPECT_FLOAT_EQ(w.RotAngle, PI_F);
    EXPECT_EQ(w.SkidIndex, -1);
    EXPECT_FLOAT_EQ(w.Pressure, ATMOSPHERE);
    EXPECT_EQ(w.SlipThreshold, 1.0f);
    EXPECT_EQ(w.Punctured, 1) << "a reset does not repair";
    WheelRepair(w);
    EXPECT_EQ(w.Punctured, 0);
    EXPECT_EQ(w.SuspState, 0);
    EXPECT_EQ(w.SuspBend, 0.0f);
    // Repair puts the bent position back from BasePos, so x returns from 0.6 to 0.7.
    EXPECT_FLOAT_EQ(w.CurBasePos.x, 0.7f);
    WheelBreakSuspension(w);
    EXPECT_EQ(w.SuspState, 3);
    EXPECT_EQ(w.SpringRate, 0.0f);
}

// A 3,000 N load on a single wheel settles at a finite deflection, where the tyre carries
// the load and the wheel's own weight.
TEST(Wheel_Rig, LoadSettlesAtAFiniteDeflection)
{
    WheelRig rig;
    RigInit(rig, 5, 200000.0f, 3000.0f);
    RigRun(rig, 1000, 0.0f, 0.0f);
    float defl = rig.wheel.TyreDeflection;
    // Fifty further steps after the first thousand may move the deflection by no more than 0.1 mm,
    // which tells a settled wheel from one caught in mid-bounce.
    RigRun(rig, 50, 0.0f, 0.0f);
    EXPECT_TRUE(std::isfinite(rig.wheel.TyreDeflection));
    EXPECT_GT(rig.wheel.TyreDeflection, 0.005f);
    EXPECT_LT(rig.wheel.TyreDeflection, 0.05f);
    EXPECT_NEAR(rig.wheel.TyreDeflection, defl, 1e-4f) << "still moving";
    EXPECT_NEAR(rig.hubVel.z, 0.0f, 1e-3f);
    // The force on the hub balances the load (the wheel's weight is inside the tyre load).
    EXPECT_NEAR(rig.wheel.WheelForce.z, 3000.0f, 15.0f);
    // The rig's wheel weighs 20 kg, so the ground carries 3000 + 196.2 = 3196.2 N while the hub
    // feels only the 3000 N.
    EXPECT_NEAR(rig.wheel.TyreLoad, 3000.0f + 20.0f * 9.81f, 15.0f);
    EXPECT_EQ(rig.wheel.InContact, 1);
}

// A parked tyre, warm from driving, cools without overshoot towards the ambient 293.15 K.
TEST(Wheel_Heat, ParkedTyreCoolsTowardsAmbient)
{
    WheelRig rig;
    RigInit(rig, 1, 200000.0f, 3000.0f);
    rig.holdSpeed = true;
    rig.hubVel.y = 20.0f;
    // Spin matched to the 20 m/s hub speed starts the tyre rolling without slip, so the heat comes
    // from the run that follows and not from a locked wheel being dragged.
    rig.wheel.AngVel = 20.0f / rig.def.TyreRadius;
    RigRun(rig, 300, 800.0f, 0.0f);
    float start = MeanSectionTemp(rig);
    ASSERT_GT(start, AMBIENT_TEMP + 40.0f);

    float last = start, lastAir = WheelAirTemp(rig.wheel);
    bool monotonic = true;
    for (int s = 0; s < 60000; s++) {  // ten minutes parked
        WheelHeatStep(rig.wheel, rig.def, 0.01f, 1.0f, false);
        // Samples once per simulated second; a rise of more than 1 mK between samples counts as
        // warming. Starting 50 K above ambient, the tyre must lose at least 15 K over the ten
        // minutes.
        if (s % 100 == 99) {
            float t = MeanSectionTemp(rig);
            if (t > last + 1e-3f)
                monotonic = false;
            last = t;
        }
    }
    EXPECT_TRUE(monotonic);
    EXPECT_LT(last, start - 0.3f * (start - AMBIENT_TEMP)) << "cooled a good part of the way";
    EXPECT_GT(last, AMBIENT_TEMP);
    EXPECT_LT(WheelAirTemp(rig.wheel), lastAir);
    // A long time later. The heats are single-precision joules, so the last degrees go very
    // slowly: a step's exchange near ambient falls below the rounding of the bulk store.
    for (int s = 0; s < 600000; s++)
        WheelHeatStep(rig.wheel, rig.def, 0.01f, 1.0f, false);
    EXPECT_GT(MeanSectionTemp(rig), AMBIENT_TEMP);
    EXPECT_LT(MeanSectionTemp(rig), AMBIENT_TEMP + 2.5f);
    EXPECT_GT(WheelAirTemp(rig.wheel), AMBIENT_TEMP);
    EXPECT_LT(WheelAirTemp(rig.wheel), AMBIENT_TEMP + 2.5f);
    // At 2.5 K above ambient the display value would be 0.875, so 0 and 1 are both acceptable.
    EXPECT_LE(rig.wheel.TempDisplay[0], 1);
}

TEST(Wheel_Geometry, SliderStrutAndWishbone)
{
    WheelDef d;
    WheelDefConstruct(d);
    d.TyreWidth = 0.2f;
    d.AspectRatio = 0.5f;
    d.RimRadius = 0.2f;
    d.HubWidth = 0.05f;
    d.ArmLength1 = 0.35f;
    d.ArmLength2 = 0.25f;
    d.UprightLength = 0.25f;
    d.CasterAngle = 0.05f;
    BuildTyreGeometry(d, d.HubWidth, nullptr, false, false);

    // Slider: the pivot moves along the travel axis by the compression.
    WheelState w;
    WheelStateInit(w);
    w.SuspensionType = 1;
    w.CurBasePos = {0.7f, 1.3f, 0.0f};
    w.BaseHeight = 0.1f;
    w.TravelAxis = {0.0f, 0.0f, 1.0f};
    w.Compression = 0.04f;
    WheelGeometry(w, d);
    EXPECT_FLOAT_EQ(w.PivotPos.z, 0.14f);
    EXPECT_FLOAT_EQ(w.PivotPos.x, 0.7f);

    // Strut (type 3) and double wishbone (type 4) on the right side.
    for (int type : {3, 4}) {
        WheelState s;
        WheelStateInit(s);
        s.SuspensionType = uint8_t(type);
        s.SideProbeSide = 1.0f;
        s.CurBasePos = {0.75f, 1.3f, 0.0f};
        s.LowerArmPivot = {0.3f, 1.3f, 0.1f};
        s.UpperArmPivot = {0.4f, 1.3f, 0.35f};
        s.StrutTop = {0.55f, 1.3f, 0.7f};
        // StrutRef is the vector from the lower arm pivot to the strut top, or to the upper arm
        // pivot for the wishbone: 0.55 - 0.3 = 0.25 and 0.7 - 0.1 = 0.6. Change it together with
        // the pivots above.
        s.StrutRef = {type == 3 ? 0.25f : 0.1f, 0.0f, type == 3 ? 0.6f : 0.25f};
        s.CamberSetCos = 0.0f;  // upright at right angles to the axle
        s.CamberSetSin = 1.0f;
        s.ArmBaseAngle = 0.0f;
        WheelGeometry(s, d);
        Vec3 pivot0 = s.PivotPos;
        EXPECT_TRUE(UnitLength(s.SteerAxis)) << "type " << type;
        EXPECT_TRUE(UnitLength(s.TravelAxis)) << "type " << type;
        EXPECT_NEAR(s.AxleDir.x * s.AxleDir.x + s.AxleDir.z * s.AxleDir.z, 1.0f, 1e-4f);
        EXPECT_GT(s.AxleDir.x, 0.9f) << "axle points outwards, type " << type;
        EXPECT_NEAR(s.CentreOffset.z, -d.TyreRadius, 0.05f) << "type " << type;
        s.Compression = 0.03f;
        WheelGeometry(s, d);
        EXPECT_GT(s.PivotPos.z, pivot0.z + 0.02f) << "compression lifts the wheel, type " << type;

        // An upper arm that cannot reach keeps the previous outputs.
        if (type == 4) {
            Vec3 keep = s.PivotPos;
            // This puts the two pivots about 3.7 m apart, while both arms and the upright together
            // span only 0.85 m, so the linkage cannot close.
            s.UpperArmPivot = {-2.0f, 1.3f, 3.0f};
            WheelGeometry(s, d);
            EXPECT_EQ(s.PivotPos.x, keep.x);
            EXPECT_EQ(s.PivotPos.z, keep.z);
        }
    }

    // Arms of no length (or bent to nothing) stay finite.
    WheelDef z = d;
    z.ArmLength1 = 0.0f;
    z.ArmLength2 = 0.0f;
    WheelState s;
    WheelStateInit(s);
    s.SuspensionType = 3;
    s.SideProbeSide = -1.0f;
    s.StrutTop = {-0.5f, 1.3f, 0.7f};
    s.Compression = 0.05f;
    WheelGeometry(s, z);
    EXPECT_TRUE(std::isfinite(s.PivotPos.x) && std::isfinite(s.PivotPos.z));
    EXPECT_TRUE(std::isfinite(s.TravelAxis.x) && std::isfinite(s.TravelAxis.z));
}

// The caster's sine and cosine of the wishbone geometry come from the wheel's cache; a
// changed caster angle must reach the geometry.
TEST(Wheel_Cache, CasterChangeReachesTheGeometry)
{
    WheelRig rig;
    RigInit(rig, 2, 190000.0f, 3500.0f);
    WheelDef& d = rig.def;
    WheelState& w = rig.wheel;
    d.ArmLength1 = 0.35f;
    d.ArmLength2 = 0.3f;
    d.UprightLength = 0.15f;
    w.SuspensionType = 4;
    w.SideProbeSide = 1.0f;
    w.LowerArmPivot = {0.3f, 0.0f, 0.1f};
    w.UpperArmPivot = {0.35f, 0.0f, 0.35f};
    w.ArmBaseAngle = 0.0f;
    w.CamberSetCos = 1.0f;
    w.CamberSetSin = 0.0f;
    // Runs the geometry first with whatever cache the previous call left, then with an empty one,
    // and wants exactly equal results. From the second call on, the cache still holds the previous
    // caster at the start, so a missed update shows up as a difference.
    auto steerAxisAt = [&](float caster) {
        d.CasterAngle = caster;
        WheelGeometry(w, d);
        Vec3 kept = w.SteerAxis;
        w.Cache = WheelStepCache{};
        WheelGeometry(w, d);
        EXPECT_EQ(kept.y, w.SteerAxis.y) << "cached and fresh caster differ";
        return w.SteerAxis.y;
    };
    float a = steerAxisAt(0.1f);
    float b = steerAxisAt(0.2f);
    EXPECT_LT(b, a) << "more caster tilts the steering axis further back";
    // Going back to 0.1 while the cache holds 0.2 must reproduce the first result to the bit.
    EXPECT_EQ(steerAxisAt(0.1f), a);
}

// The steering's cached arc tangent gives DetAtan's bits for every argument, also when the
// argument changes only in its sign bit or is NaN, and after a repeat.
TEST(Wheel_Cache, CachedArcTangentMatchesFreshOne)
{
    // One state serves the whole list, so each argument meets the cache left by the one before it;
    // the order of the values is part of the test.
    WheelState w;
    WheelStateInit(w);
    const float xs[] = {0.5f,   0.5f, 0.25f, 0.0f, -0.0f, -0.0f,    3.0e-3f, -1.7f,
                        1.0e9f, NAN,  NAN,   0.5f, -0.5f, INFINITY, 0.5f};
    for (float x : xs) {
        const float cached = WheelAtan(w, x), fresh = DetAtan(x);
        uint32_t a, b;
        // Compares bits because == would accept -0.0 for 0.0 and would reject a NaN that matches
        // exactly.
        std::memcpy(&a, &cached, sizeof a);
        std::memcpy(&b, &fresh, sizeof b);
        EXPECT_EQ(a, b) << "atan(" << x << ")";
    }
}
