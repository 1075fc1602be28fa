// The tyre model's working record of one wheel's sub-step and the pieces of the model that
// the one-wheel path (TyreForces) and the four-wheel path (TyreForces4) share. Only the two
// tyre modules include this.
#pragma once

#include <cstdint>

#include "core/matrix3.h"
#include "physics/tyre.h"
#include "physics/wheel.h"

namespace tyrework {

constexpr float PI_F = 3.14159265f;
constexpr float TWO_PI_F = 6.2831853f;
constexpr float ANGLE_WRAP = 32.0f * PI_F;
constexpr float RUBBER_VOLUME_HEAT = RUBBER_DENSITY * RUBBER_HEAT;
// Grip falls with pressure: 1 at 260 kPa gauge, about 1.37 at 0.
constexpr float PRESSURE_GRIP = 960000.06f;
constexpr float PRESSURE_GRIP_OFFSET = 700000.0f;

// One wheel's sub-step in locals: the wheel's fields the model reads and writes are loaded
// once and stored once, so that stores through other float pointers (the tread segment, the
// car's force, an object's impulse) do not send them back to memory in between.
struct TyreWork {
    bool full, heats, loose;
    float r, h, sidewall, tread0, minTread, bottoming, sr;
    float p, kt, invK;
    Vec3 centre, axle, forceIn, force;
    Vec3 fwd, lat, normal;
    float ca;
    TreadSegment* seg;
    float gd;
    // In contact only.
    float s, load[TREAD_SECTIONS], loadSum, invLoadSum, grip, fz, fMax, ts, fmag, slide, omegaG;
    Vec3 u;

    // The wheel's own fields.
    float LatDefl, LongDefl, TyreDeflection, TyreLoad, PatchWidth, PatchLength;
    float FrictionLimit, GripFactor, GripCurve, SlipMark, CombinedSlip;
    float SlipThreshold, SlipThresholdLong, CamberCos, WheelTorque;
    Vec3 PatchPos, PrevCentre, TyreDefl, WheelForce, GroundFwd;
    uint8_t InContact, Punctured;
};

// The tread segment under the road: by the wheel's turn, 0 for a remote car's single one.
int SegmentOf(const WheelState& w, bool remote);
// An object under the probe takes the opposite impulse, about its predicted position.
void Reaction(const ContactProbe& probe, const Vec3& force, float dt);
// Both curves at one slip; the pair shares the division by the sample spacing.
void ResponseCurveLookupPair(const ResponseCurve& c1, const ResponseCurve& c2, float x, float& v1,
                             float& v2);
// Sets k.p, k.kt and k.invK (and the wheel's Pressure) from the cached evaluation.
void PressureAndStiffness(TyreWork& k, WheelState& w, const WheelDef& d);
// The rotation by the steer angle about the steering axis, rebuilt only when either changed.
const Matrix3& SteerTurn(WheelState& w);
// dt / WheelInertia (0 without inertia), kept while neither changes.
float SpinRate(WheelState& w, float dt);
// Reads k.loose, seg, FrictionLimit, s, Punctured, loadSum, load, fmag, slide, invLoadSum
// and minTread; may set k.Punctured.
void WearAndDirt(TyreWork& k, const WheelDef& d, const TyreType& type, const SurfaceKind& surface,
                 bool remote);
// Reads k.axle and k.h; adds the side force to k.WheelForce.
void SideContact(TyreWork& k, WheelState& w, const WheelDef& d, const TyreStep& st,
                 const Vec3& mount);
// Reads k.r, k.axle and k.WheelForce.
void ImpactDamage(TyreWork& k, WheelState& w, const WheelDef& d, const TyreStep& st,
                  const Vec3& travel);

}  // namespace tyrework
