// The tyre model's working record of one wheel's sub-step and the pieces of the model that
// the one-wheel path (TyreForces) and the four-wheel path (TyreForces4) share. Only the two
// tyre modules include this.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/matrix3.h"
#include "physics/tyre.h"
#include "physics/wheel.h"
#include "physics/wheelmath.h"

namespace tyrework {

using wheelmath::Bits;
using wheelmath::RoundHalfEven;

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
inline int SegmentOf(const WheelState& w, bool remote)
{
    if (remote)
        return 0;
    float v = RoundHalfEven(w.RotAngle * 16.0f / TWO_PI_F);
    if (!(v == v) || v > 1.0e6f || v < -1.0e6f)
        return 0;
    return int(v) & 15;
}

// An object under the probe takes the opposite impulse, about its predicted position.
void Reaction(const ContactProbe& probe, const Vec3& force, float dt);
// Both curves at one slip; the pair shares the division by the sample spacing.
void ResponseCurveLookupPair(const ResponseCurve& c1, const ResponseCurve& c2, float x, float& v1,
                             float& v2);
// Pressure from the air temperature; the vertical stiffness follows it. A tyre without air
// mass is taken at ambient temperature, and a pressure below vacuum gives no stiffness
// rather than a negative one. The air heat changes once per car step, so the twenty
// sub-steps share one evaluation.
inline void PressureAndStiffness(TyreWork& k, WheelState& w, const WheelDef& d)
{
    WheelStepCache& c = w.Cache;
    const uint32_t key[5] = {Bits(w.AirHeat), Bits(w.AirMass), Bits(w.ColdPressure),
                             Bits(d.StiffnessPerPa), w.Punctured};
    if (!c.PressureValid || std::memcmp(key, c.PressureKey, sizeof key) != 0) {
        float p;
        if (w.Punctured)
            p = 0.1f * w.ColdPressure;
        else
            p = WheelAirTemp(w) / AMBIENT_TEMP * (ATMOSPHERE + w.ColdPressure) - ATMOSPHERE;
        float kt = d.StiffnessPerPa * p * 1.8f / 2.0f;
        if (!(kt > 0.0f))
            kt = 0.0f;
        c.Pressure = p;
        c.Stiffness = kt;
        c.InvStiffness = kt > 0.0f ? 1.0f / kt : 0.0f;
        std::memcpy(c.PressureKey, key, sizeof key);
        c.PressureValid = 1;
    }
    k.p = c.Pressure;
    k.kt = c.Stiffness;
    k.invK = c.InvStiffness;
    w.Pressure = k.p;
}

inline const Matrix3& SteerTurn(WheelState& w)
{
    return WheelSteerTurn(w);
}

// dt / WheelInertia (0 without inertia), kept while neither changes.
inline float SpinRate(WheelState& w, float dt)
{
    WheelStepCache& c = w.Cache;
    const uint32_t key[2] = {Bits(dt), Bits(w.WheelInertia)};
    if (!c.SpinValid || key[0] != c.SpinKey[0] || key[1] != c.SpinKey[1]) {
        c.SpinRate = w.WheelInertia > 0.0f ? dt / w.WheelInertia : 0.0f;
        c.SpinKey[0] = key[0];
        c.SpinKey[1] = key[1];
        c.SpinValid = 1;
    }
    return c.SpinRate;
}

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
