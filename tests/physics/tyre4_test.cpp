// The four-wheel tyre path against the one-wheel path: four rig wheels in different states
// (tyre types, loads, speeds from standing to fast, drive and brake, steering, camber, an
// object under one tyre, a wall at one wheel's face, a wheel lifted off the ground, one on
// gravel) step through TyreForces4 while a twin of each steps through TyreForces in wheel
// order; every byte of every wheel, the forces, the steering torque and the impulses on the
// objects must agree after every sub-step. With a frame, the four-wheel path keeps its
// per-step values from the first of each twenty sub-steps (one car step: the ground changes
// only between them, a puncture or a hole may come within one). Suspensions without a linkage let
// it also keep the wheels' geometry and spring rows and the steering turns held between steer
// changes, until an impact breaks wheel 3's strut within a car step. The outputs and the tread
// segments that the frame holds back until the car step's end (wheels 2 and 3 pass from one
// segment to the next within a step; the gravel leaves dirt on wheel 3's tread) are compared as
// its flush would write them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <tuple>

#include "physics/physobj.h"
#include "physics/rig_helper.h"
#include "physics/tyre.h"
#include "physics/tyre4.h"
#include "physics/wheel.h"

namespace {

struct Quad {
    WheelRig rig[4];
    float steerTorque = 0.0f;
    PhysObj plate;  // under wheel 1
    PhysObj wall;   // at wheel 2's outer face
};

void QuadInit(Quad& q, bool linkage)
{
    const int types[4] = {2, 5, 0, 7};
    const float pressures[4] = {190000.0f, 220000.0f, 160000.0f, 250000.0f};
    const float loads[4] = {3500.0f, 4200.0f, 2800.0f, 5000.0f};
    const float speeds[4] = {0.0f, 3.0f, 18.0f, 32.0f};
    for (int i = 0; i < 4; i++) {
        WheelRig& r = q.rig[i];
        RigInit(r, types[i], pressures[i], loads[i]);
        WheelState& w = r.wheel;
        // A suspension (without spring travel on wheels 0 to 2, sprung on 3) so the four can
        // go side by side.
        // Without linkages: sliders and the strut types that keep their axes.
        const uint8_t fixedTypes[4] = {1, 2, 5, 1};
        w.SuspensionType = linkage ? uint8_t(1 + i) : fixedTypes[i];
        w.AxleIndex = i < 2 ? 1 : 0;
        w.SideProbeSide = i % 2 ? -1.0f : 1.0f;
        w.AxleDir = {w.SideProbeSide, 0.0f, 0.0f};
        if (i == 3) {
            w.SpringRate = 40000.0f;
            w.BumpDamping = 3000.0f;
            w.ReboundDamping = 4000.0f;
            w.Compression = 0.04f;
            w.MaxCompression = 0.12f;
        }
        // Low enough that the load bends wheel 3's strut and the wall wheel 2's steering.
        w.VertImpactLimit = i == 3 ? 4000.0f : 30000.0f;
        // Without linkages wheel 3's strut bends until it breaks (no spring from then on).
        w.VertBendRate = !linkage && i == 3 ? 60.0f : 0.5f;
        w.SideImpactLimit = 1500.0f;
        w.SideBendRate = 0.5f;
        r.hubVel.y = speeds[i];
        r.holdSpeed = i >= 2;
        w.AngVel = speeds[i] / r.def.TyreRadius;
    }
    q.rig[3].def.LockedDiff = 1;
    q.plate.PredPos = {0, 0, 0};
    q.rig[1].wheel.TyreProbe.HitObject = &q.plate;
    q.wall.Stiffness = 50000.0f;
    q.wall.Damping = 1000.0f;
}

// Sub-step s of the script for both quads alike: inputs first, then the tyre model.
void Inputs(Quad& q, int s, float drive[4], float brake[4], bool linkage)
{
    for (int i = 0; i < 4; i++) {
        WheelRig& r = q.rig[i];
        WheelState& w = r.wheel;
        w.TyreSurface.SurfPos = {r.hub.x, r.hub.y, 0.0f};
        // A hole under wheel 0 for one sub-step inside a car step: the four go through the
        // one-wheel code for it and side by side again at the next sub-step.
        if (i == 0 && s == 705)
            w.TyreSurface.SurfPos.z = -0.2f;
        drive[i] = s < 900 ? 300.0f + 150.0f * float(i) : 0.0f;
        brake[i] = s < 900 ? 0.0f : 900.0f + 400.0f * float(i);
        w.WheelTorque = drive[i];
        // Without linkages the steering holds for 30 sub-steps at a time.
        if (i < 2 && (linkage || s % 30 == 0))
            w.SteerAngle = 0.08f * std::sin(float(s) * 0.01f);
    }
    // Wheel 3 on gravel for a while, wheel 0 lifted off the ground for a while: both send
    // the four through the one-wheel path.
    WheelState& w3 = q.rig[3].wheel;
    w3.SurfaceKind = s >= 300 && s < 340 ? 4 : 0;
    w3.TyreSurface.Grip = SurfaceGrip(q.rig[3].def.TyreType, w3.SurfaceKind);
    if (s == 500)
        q.rig[0].hub.z += 0.01f;
    // Wheel 2's tread worn down to its last tenth of a micrometre: the next sliding wears
    // through it.
    if (s == 1100) {
        WheelRig& r = q.rig[2];
        for (TreadSegment& t : r.wheel.TreadSegments)
            for (float& x : t.Thickness)
                x = r.def.TyreRadius * 0.03f * 0.3f + 1.0e-7f;
    }
    // A wall 1 cm into wheel 2's outer face from sub-step 600 on.
    WheelRig& r2 = q.rig[2];
    WheelState& w2 = r2.wheel;
    if (s >= 600) {
        const float reach = r2.def.TyreWidth * 0.5f + r2.def.HubWidth;
        w2.SideTouch = 1;
        w2.SideProbe.HitObject = &q.wall;
        w2.SideProbe.WorldPos = FxFromVec3(Vec3{r2.hub.x + reach, r2.hub.y, r2.hub.z});
        w2.SideSurface.Normal = {-1.0f, 0.0f, 0.0f};
        w2.SideSurface.SurfPos = {r2.hub.x + reach - 0.01f, r2.hub.y, r2.hub.z};
        w2.SideSurface.Grip = 0.8f;
        w2.SideProbe.HitNormal = {-0.98f, 0.2f, 0.0f};
    }
}

// The rig's hub under the wheel force, as RigSubStep moves it; the suspension travels as the
// car's drivetrain step moves it.
void MoveHubs(Quad& q)
{
    for (WheelRig& r : q.rig) {
        WheelState& w = r.wheel;
        w.Compression += RIG_DT * w.CompressionVel;
        if (w.Compression < 0.0f || w.Compression > w.MaxCompression) {
            w.Compression = w.Compression < 0.0f ? 0.0f : w.MaxCompression;
            w.CompressionVel = 0.0f;
        }
        r.hubVel.z += (w.WheelForce.z / r.hubMass + RIG_GRAVITY) * RIG_DT;
        if (!r.holdSpeed)
            r.hubVel.y += w.WheelForce.y / r.hubMass * RIG_DT;
        r.hub.y += r.hubVel.y * RIG_DT;
        r.hub.z += r.hubVel.z * RIG_DT;
    }
}

// The first byte at which two wheels differ, or -1; the pointers to the objects under and
// beside the tyre belong to each quad and are left out.
long FirstDifference(const WheelState& a, const WheelState& other)
{
    WheelState b;
    std::memcpy(&b, &other, sizeof b);
    b.TyreProbe.HitObject = a.TyreProbe.HitObject;
    b.SideProbe.HitObject = a.SideProbe.HitObject;
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    for (size_t i = 0; i < sizeof(WheelState); i++)
        if (pa[i] != pb[i])
            return long(i);
    return -1;
}

uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

// A local car (sixteen tread segments that wear) and a remote one simulated in full (one
// segment, no wear); each without and with a frame kept through each car step; each with
// linkage suspensions on two wheels and without.
class Tyre4_Match : public ::testing::TestWithParam<std::tuple<bool, bool, bool>> {};

TEST_P(Tyre4_Match, FourWheelsSideBySideMatchOneByOne)
{
    const bool remote = std::get<0>(GetParam());
    const bool withFrame = std::get<1>(GetParam());
    const bool linkage = std::get<2>(GetParam());
    Tyre4Frame frame{};
    auto quads = std::make_unique<Quad[]>(2);
    Quad& alone = quads[0];
    Quad& side = quads[1];
    QuadInit(alone, linkage);
    QuadInit(side, linkage);
    // A slight roll and pitch of the body, so the wheels lean.
    const Matrix3 orient = {
        {{0.99955f, 0.0f, 0.03f}, {0.0009f, 0.99955f, -0.03f}, {-0.03f, 0.03f, 0.9991f}}};
    int together = 0;
    const int steps = 1200;
    for (int s = 0; s < steps; s++) {
        float drive[4], brake[4];
        Inputs(alone, s, drive, brake, linkage);
        Inputs(side, s, drive, brake, linkage);
        const TyreStep stepAlone = {TyreMode::Full,
                                    remote,
                                    RIG_DT,
                                    1.0f / RIG_DT,
                                    RIG_GRAVITY,
                                    &orient,
                                    &alone.rig[0].body,
                                    &alone.steerTorque};
        const TyreStep stepSide = {TyreMode::Full,    remote,           RIG_DT,
                                   1.0f / RIG_DT,     RIG_GRAVITY,      &orient,
                                   &side.rig[0].body, &side.steerTorque};
        Vec3 forceAlone[4], forceSide[4], mounts[4];
        for (int i = 0; i < 4; i++) {
            forceAlone[i] = forceSide[i] = {0.0f, 0.0f, -150.0f * float(i)};
            mounts[i] = alone.rig[i].hub;
            ASSERT_EQ(Bits(mounts[i].z), Bits(side.rig[i].hub.z));
        }
        for (int i = 0; i < 4; i++)
            TyreForces(alone.rig[i].wheel, alone.rig[i].def, stepAlone, mounts[i], brake[i],
                       forceAlone[i]);
        WheelState* const wheels[4] = {&side.rig[0].wheel, &side.rig[1].wheel, &side.rig[2].wheel,
                                       &side.rig[3].wheel};
        const WheelDef* const defs[4] = {&side.rig[0].def, &side.rig[1].def, &side.rig[2].def,
                                         &side.rig[3].def};
        if (s % 20 == 0)
            frame = Tyre4Frame{};
        together += TyreForces4(wheels, defs, stepSide, mounts, brake, forceSide,
                                withFrame ? &frame : nullptr)
                        ? 1
                        : 0;
        // The car flushes the outputs the frame holds back after its step's last sub-step;
        // within the step the wheels are compared as a flush would leave them.
        if (s % 20 == 19)
            Tyre4Flush(frame);
        auto view = std::make_unique<Tyre4Frame>(frame);
        auto seen = std::make_unique<WheelState[]>(4);
        for (int i = 0; i < 4; i++) {
            seen[i] = side.rig[i].wheel;
            view->PendingWheels[i] = &seen[i];
        }
        Tyre4Flush(*view);

        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(FirstDifference(alone.rig[i].wheel, seen[i]), -1)
                << "wheel " << i << " at sub-step " << s;
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(Bits((&forceAlone[i].x)[c]), Bits((&forceSide[i].x)[c]))
                    << "force of wheel " << i << " at sub-step " << s;
        }
        ASSERT_EQ(Bits(alone.steerTorque), Bits(side.steerTorque)) << "sub-step " << s;
        for (int c = 0; c < 3; c++) {
            ASSERT_EQ(Bits((&alone.plate.ImpulseIn.x)[c]), Bits((&side.plate.ImpulseIn.x)[c]));
            ASSERT_EQ(Bits((&alone.plate.AngImpulseIn.x)[c]),
                      Bits((&side.plate.AngImpulseIn.x)[c]));
            ASSERT_EQ(Bits((&alone.wall.ImpulseIn.x)[c]), Bits((&side.wall.ImpulseIn.x)[c]));
        }
        MoveHubs(alone);
        MoveHubs(side);
        if (s % 20 == 19) {
            for (int i = 0; i < 4; i++) {
                WheelHeatStep(alone.rig[i].wheel, alone.rig[i].def, 0.01f, 2.0f, remote);
                WheelHeatStep(side.rig[i].wheel, side.rig[i].def, 0.01f, 2.0f, remote);
            }
        }
    }
    EXPECT_NE(alone.plate.ImpulseIn.z, 0.0f);
    EXPECT_NE(alone.wall.ImpulseIn.x, 0.0f);
    EXPECT_EQ(alone.rig[2].wheel.SideContact, 1);
    EXPECT_GT(alone.rig[3].wheel.SuspBend, 0.0f) << "the load bent wheel 3's strut";
    if (!linkage) {
        EXPECT_EQ(alone.rig[3].wheel.SuspState, 3) << "the load broke wheel 3's strut";
        EXPECT_EQ(alone.rig[3].wheel.SpringRate, 0.0f);
    }
    EXPECT_NE(alone.rig[2].wheel.ToeBend, 0.0f) << "the wall bent wheel 2's steering";
    if (!remote) {
        EXPECT_EQ(alone.rig[2].wheel.Punctured, 1) << "wheel 2 wore through its tread";
    }
#if defined(__SSE2__)
    // Most sub-steps went side by side; the gravel and the lifted wheel sent some alone.
    EXPECT_GT(together, steps / 2);
    EXPECT_LT(together, steps);
#else
    EXPECT_EQ(together, 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(LocalAndRemote, Tyre4_Match,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(),
                                            ::testing::Bool()));
