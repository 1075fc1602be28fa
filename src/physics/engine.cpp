/*
 * Simulates an engine, its turbo and its clutch on one EngineRecord, and loads, saves and
 * describes that record. EngineSetup turns the stored figures and the class limits into the
 * constants that the curves and steps rely on, so it has to run before them. EngineStep integrates
 * the speed against whatever ClutchTorque holds, while ClutchStep renews that torque from the
 * twist between EngineAngle and ClutchAngle. EngineStepCoupled instead takes speed and angle as
 * given and places the clutch angle to match. The file functions share one field order, which
 * older inner versions cut down or pad.
 */
#include "physics/engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/detmath.h"
#include "core/strings.h"
#include "physics/carclass.h"
#include "physics/fileerror.h"

namespace {

constexpr float PI_F = 3.14159265f;
constexpr float TWO_PI_F = 6.2831853f;
// Wrapping shifts an angle by 64 pi, which is 32 whole turns, so the crank phase is unchanged
// while the float stays small enough to keep its precision.
constexpr float ANGLE_WRAP = 32.0f * PI_F;       // engine and wheel angles stay within +-32 pi
constexpr float TURBO_POWER_SCALE = 6.711e-07f;  // turbo drive per W of engine power

const char* const MSG_ENGINE = "Could not read engine";
const char* const MSG_WAVE = "Could not read wave";

// The order is positional: entry n - 1 is sound parameter n as ReadSoundParams numbers it, so 6000
// is parameter 14.
const float SoundDefaults[ENGINE_SOUND_PARAMS] = {
    40.0f, 0.5f, 0.2f, 0.05f,   2.0f, 0.1f, 0.1f,  0.0f,  150000.0f, 1.0f,
    0.8f,  0.6f, 0.8f, 6000.0f, 1.0f, 0.8f, 0.6f,  0.6f,  0.3f,      0.6f,
    1.0f,  0.6f, 0.9f, 0.9f,    0.9f, 0.9f, 0.02f, 0.08f, 1.0f};

float ClampF(float v, float lo, float hi)
{
    if (!(v >= lo))  // NaN as well
        return lo;
    return v > hi ? hi : v;
}

// A finite value, or the fallback.
float Finite(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

void SetError(std::string* error, const char* text)
{
    if (error)
        *error = text;
}

// The boost multiplier of the net torque: a turbo engine can take MaxBoost bar more.
float BoostScale(const EngineRecord& e)
{
    return (e.Flags & ENGINE_TURBO) ? e.MaxBoost + 1.0f : 1.0f;
}

// Both angles move by the same amount because their difference is the clutch twist; shifting one
// alone would show up as a huge torque. There is one shift per call, enough while a step turns the
// engine by less than 64 pi.
void WrapEngineAngle(EngineRecord& e)
{
    if (e.EngineAngle > ANGLE_WRAP) {
        e.EngineAngle -= 2.0f * ANGLE_WRAP;
        e.ClutchAngle -= 2.0f * ANGLE_WRAP;
    } else if (e.EngineAngle < -ANGLE_WRAP) {
        e.EngineAngle += 2.0f * ANGLE_WRAP;
        e.ClutchAngle += 2.0f * ANGLE_WRAP;
    }
}

// Steps 1 to 3 of the engine step: manifold pressure, gross torque d, power, the limiter
// factor and the combustion torque c.
float Combustion(EngineRecord& e, float& power, float& factor)
{
    float w = e.EngineSpeed;
    // BoostNow + 1 is absolute pressure before the throttle, in bar. With boost 1 and throttle 0.5
    // this gives 2 * 0.5 - 1 = 0, so p is 1 and the torque curve applies unscaled.
    e.ManifoldPressure = (e.BoostNow + 1.0f) * e.Throttle - 1.0f;
    float p = e.ManifoldPressure + 1.0f;
    // Health enters here and again in the returned torque. At Health 0.5, hf is 0.75: power falls
    // to 0.75, but the combustion torque to 0.75 * 0.75 * 0.5, about 0.28.
    float hf = (e.Health + 1.0f) * 0.5f;
    float d = EngineTorque(e, w) * p * hf;
    // Taken before the ignition and limiter tests, so the turbo in EngineStep is still driven by
    // the gross power while combustion is cut.
    power = d * w;
    if (!e.Ignition || !(w < e.RevLimit)) {
        factor = 0.0f;
        return 0.0f;
    }
    // Torque fades out linearly over the last one percent below the limit. With RevLimit 700 and w
    // 696.5, o is 3.5 and factor is 1 - 350 / 700 = 0.5. Below this band factor keeps the value
    // the caller passed in.
    float o = w - 0.99f * e.RevLimit;
    if (o > 0.0f) {
        factor = 1.0f - o * 100.0f / e.RevLimit;
        return factor * d * hf * e.Health;
    }
    return d * hf * e.Health;
}

void SetFiring(EngineRecord& e, const uint8_t* order, int n)
{
    for (int i = 0; i < n; i++)
        e.FiringOrder[i] = order[i];
}

// Sound parameter p (1-based) when the inner version holds it; skips are floats dropped.
void ReadSoundParams(EngineSoundParams& s, DataFile& f, int v)
{
    // The sequence of calls below is the file order, and a wrong version test would shift each
    // later value. Version 4, for example, holds 1, 3 to 7, a dropped float, 10, 11, 15 to 17,
    // another dropped float and 23. Parameters a version lacks keep what s already held.
    auto p = [&](int n) { s.Params[n - 1] = ReadFloat(f); };
    auto skip = [&]() { ReadFloat(f); };
    p(1);
    if (v > 11)
        p(2);
    for (int n = 3; n <= 7; n++)
        p(n);
    if (v > 8)
        p(8);
    if (v < 6)
        skip();
    if (v > 4)
        p(9);
    p(10);
    p(11);
    if (v > 5) {
        p(12);
        p(13);
    }
    if (v > 4) {
        if (v < 8) {
            skip();
            skip();
            skip();
        }
        p(14);
    }
    if (v > 2)
        for (int n = 15; n <= 17; n++)
            p(n);
    if (v > 5)
        p(18);
    if (v > 6) {
        p(19);
        p(20);
    }
    if (v > 7) {
        p(21);
        p(22);
    }
    if (v < 10)
        skip();
    p(23);
    if (v > 8)
        p(24);
    if (v > 5) {
        p(25);
        p(26);
    }
    if (v > 10)
        for (int n = 27; n <= 29; n++)
            p(n);
}

int WaveCount(int innerVersion)
{
    if (innerVersion < 6)
        return 4;
    if (innerVersion < 8)
        return innerVersion;  // 6 at 6, 7 at 7
    return 8;
}

}  // namespace

// --- Wave records ---

bool ReadWaveRecord(WaveRecord& w, DataFile& f, std::string* error)
{
    w.count = uint8_t(ReadByte(f));
    w.spare = uint8_t(ReadByte(f));
    int kind = ReadByte(f);
    w.type = uint8_t(ReadByte(f));
    // Cleared before the checks, so a failed read or an older kind cannot leave the samples of an
    // earlier wave behind.
    w.values.clear();
    if (!DataFileOk(f)) {
        SetError(error, MSG_WAVE);
        return false;
    }
    w.kind = uint8_t(kind);
    // Kinds 0 and 1 carry four or two floats per entry, which are read and dropped to reach the
    // next block. As count is one byte, that is at most 1020 floats.
    size_t skip = 0;
    switch (kind) {
    case 0: skip = size_t(w.count) * 4; break;
    case 1: skip = size_t(w.count) * 2; break;
    case 2: break;
    case 3: {
        int32_t n = ReadInt(f);
        // The count comes from the file: it must fit the bytes that are left.
        if (!DataFileOk(f) || n < 0 || size_t(n) > DataFileRemaining(f) / 4) {
            SetError(error, MSG_WAVE);
            return false;
        }
        w.values.resize(size_t(n));
        for (int32_t i = 0; i < n; i++)
            w.values[size_t(i)] = ReadFloat(f);
        break;
    }
    default: SetError(error, MSG_WAVE); return false;
    }
    for (size_t i = 0; i < skip; i++)
        ReadFloat(f);
    if (!DataFileOk(f)) {
        w.values.clear();
        SetError(error, MSG_WAVE);
        return false;
    }
    return true;
}

void WriteWaveRecord(const WaveRecord& w, DataFile& f)
{
    // The block is written as kind 3 whatever kind was read, so count and spare have no meaning
    // and go out as zero. A wave that came from an older kind is saved with no values.
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 3);
    WriteByte(f, w.type);
    WriteInt(f, int32_t(w.values.size()));
    for (float v : w.values)
        WriteFloat(f, v);
}

void FreeWaveRecord(WaveRecord& w, bool clear)
{
    w.values.clear();
    // clear() keeps the vector's capacity; this asks for the memory itself to be given back.
    w.values.shrink_to_fit();
    if (clear) {
        w.count = w.spare = w.kind = w.type = 0;
    }
}

// --- Record life cycle ---

void EngineRecordInit(EngineRecord& e)
{
    e = EngineRecord{};
    e.EngineIndex = -1;
}

void EngineRecordFree(EngineRecord& e)
{
    for (WaveRecord& w : e.Sound.Waves)
        FreeWaveRecord(w, true);
}

// Sets inputs for EngineSetup and the running state, not the derived constants, so EngineSetup has
// to follow. RevLimit and TurboLag keep what the record held.
void CarPhysDefaults(EngineRecord& e)
{
    e.Flags = 0;
    e.Displacement = 2800.0f;
    e.Cylinders = 4;
    e.Layout = LAYOUT_INLINE;
    e.MaxBoost = 1.0f;
    e.TorqueFactor = 1.0f;
    e.WidthFactor = 1.0f;
    e.PeakSpeedFactor = 1.0f;
    e.InertiaFactor = 1.0f;
    e.TorqueLimit = 0.0f;
    // A non-zero ratio is needed here because ClutchStep takes 0 as neutral and passes no torque.
    e.TotalRatio = 1.0f;
    CarPhysReset(e);
    ClutchInit(e);
}

// Puts the running state at rest but leaves Health, ClutchWear and the engine's parameters alone.
// Zeroing both angles together leaves the clutch spring without twist.
void CarPhysReset(EngineRecord& e)
{
    e.Throttle = 0.05f;
    e.ClutchSlipping = 0;
    e.ClutchTorque = 0.0f;
    e.ClutchPedal = 0.0f;
    e.ClutchAngle = 0.0f;
    e.EngineSpeed = 0.0f;
    e.ShownSpeed = 0.0f;
    e.EngineAngle = 0.0f;
    e.Ignition = 0;
    e.Spare = 0;
    e.TurboSpeed = 0.0f;
    e.ManifoldPressure = 0.0f;
    e.ShownPressure = 0.0f;
    e.BoostNow = 0.0f;
}

void ClutchInit(EngineRecord& e)
{
    e.Health = 1.0f;
    e.ClutchWear = 0.0f;
}

void EngineSoundDefaults(EngineSoundParams& s)
{
    std::memcpy(s.Params, SoundDefaults, sizeof s.Params);
    s.Bytes[0] = 6;
    s.Bytes[1] = 12;
    s.Bytes[2] = 0;
}

// --- Curves ---

float EngineTorque(const EngineRecord& e, float w)
{
    if (w <= 0.0f)
        return 0.0f;
    float x = w - e.PeakTorqueSpeed;
    float t;
    if (e.CurveWidth > 0.0f) {
        // A bell curve around PeakTorqueSpeed: one CurveWidth to either side gives half the peak,
        // two give a fifth. A peak of 200 N m becomes 100 and then 40.
        float u = x / e.CurveWidth;
        t = e.PeakTorque / (u * u + 1.0f);
    } else {
        t = x == 0.0f ? e.PeakTorque : 0.0f;  // a curve of no width is a spike
    }
    if (e.IdleSpeed > 0.0f && w < 1.5f * e.IdleSpeed) {
        // Below 1.5 times idle a smoothstep fades the torque towards zero. s reaches about 1 at
        // the upper edge, so the curve joins without a jump; at idle itself s is 0.667 and about
        // 74 percent remains.
        float s = w * 0.667f / e.IdleSpeed;
        t = t * s * s * (3.0f - 2.0f * s);
    }
    if (e.TorqueLimit != 0.0f) {
        // Works back from the net limit to the unboosted torque; friction is negative, so
        // subtracting it adds it. With limit 300, friction -20 and MaxBoost 1 the cap is 320 / 2 =
        // 160, and 160 * 2 - 20 is 300 again.
        float limit = (e.TorqueLimit - EngineFriction(e, w)) / BoostScale(e);
        if (t > limit)
            t = limit;
    }
    return t;
}

float EngineFriction(const EngineRecord& e, float w)
{
    if (w <= 0.0f)
        return 0.0f;
    // The result is negative, so callers add it. It has a constant part of 1.5 percent of the peak
    // torque, 3 N m for 200, and a part that grows with the square of speed.
    return -(e.FrictionCoef * w * w) - e.PeakTorque * 0.015f;
}

float EngineFullPower(const EngineRecord& e, float w)
{
    return (EngineFriction(e, w) + EngineTorque(e, w) * BoostScale(e)) * w;
}

void EngineSetup(EngineRecord& e, const CarClass& cls)
{
    // Values from files that are not finite would poison every derived constant.
    e.TorqueFactor = Finite(e.TorqueFactor, 1.0f);
    e.WidthFactor = Finite(e.WidthFactor, 1.0f);
    e.PeakSpeedFactor = Finite(e.PeakSpeedFactor, 1.0f);
    e.InertiaFactor = Finite(e.InertiaFactor, 1.0f);
    e.TorqueLimit = Finite(e.TorqueLimit, 0.0f);
    e.TurboLag = Finite(e.TurboLag, 0.0f);

    // Set before the first EngineTorque call below, which uses it for the low-speed fade.
    e.IdleSpeed = cls.idleSpeed;
    // These need no Finite call: ClampF turns NaN into the lower bound and brings infinities to
    // the nearer one.
    e.MaxBoost = ClampF(e.MaxBoost, 0.0f, 3.0f);
    e.Displacement = ClampF(e.Displacement, cls.minDisplacement, cls.maxDisplacement);
    // Besides keeping the class range, this protects the division by Cylinders below, provided
    // that cls.minCylinders is at least 1.
    if (e.Cylinders < cls.minCylinders)
        e.Cylinders = cls.minCylinders;
    if (e.Cylinders > cls.maxCylinders)
        e.Cylinders = cls.maxCylinders;

    float d = e.Displacement;
    // b is the volume of one cylinder and c its cube root, a measure of length. 2800 cc in 4
    // cylinders gives b = 700 and c = 8.88, so with a speedFactor of 1, s is about 524 rad/s.
    // Smaller cylinders move the whole curve to higher speeds.
    float b = d / float(e.Cylinders);
    float c = DetCbrt(b);
    e.FrictionCoef = d * b * cls.frictionCoef;
    e.EngineInertia = d * c * c * cls.inertiaCoef * e.InertiaFactor;
    e.PeakTorque = cls.torquePerCc * e.TorqueFactor * d;

    float s = 4654.0f / c * cls.speedFactor;
    e.CurveWidth = 0.55f * e.WidthFactor * s;
    e.PeakTorqueSpeed = s * e.PeakSpeedFactor;

    // Needs PeakTorque, FrictionCoef and the curve constants set above. q is the scaled unboosted
    // power at 0.4 s; since the inertia and drag are both proportional to it, engine size cancels
    // out and TurboLag sets how fast the turbo responds.
    float q = EngineTorque(e, 0.4f * s) * TURBO_POWER_SCALE * 0.4f * s;
    e.TurboDrive = q;
    e.TurboInertia = q * e.TurboLag;
    e.TurboDrag = q / TURBO_MAX_SPEED;

    // The negated test catches NaN as well as zero and negative limits. A usable limit is kept, so
    // one derived here also survives a second call made after other parameters have changed.
    if (!(e.RevLimit > 0.0f) || !std::isfinite(e.RevLimit)) {
        float limit = e.PeakTorqueSpeed + (e.CurveWidth > 0.0f ? e.CurveWidth : 0.0f);
        e.RevLimit = limit > 2.0f * e.IdleSpeed ? limit : 2.0f * e.IdleSpeed;
    }

    float g = BoostScale(e);
    e.MaxTorque = e.MaxTorqueSpeed = e.MaxPower = e.MaxPowerSpeed = 0.0f;
    // Samples the net full-boost curve at 255 speeds strictly between zero and the limit, every 2
    // rad/s for a limit of 512. The first sample seeds both maxima, so they are real points even
    // if the net torque is negative throughout.
    for (int v = 1; v <= 255; v++) {
        float w = float(v) * e.RevLimit / 256.0f;
        float n = EngineTorque(e, w) * g + EngineFriction(e, w);
        if (v == 1 || n > e.MaxTorque) {
            e.MaxTorque = n;
            e.MaxTorqueSpeed = w;
        }
        if (v == 1 || n * w > e.MaxPower) {
            e.MaxPower = n * w;
            e.MaxPowerSpeed = w;
        }
    }

    // Uses MaxTorque, so it has to follow the scan. With MaxTorque 200 and inertia 0.15 the
    // candidates are 280 and 420, and the clutch can hold 420 N m.
    float a = 1.4f * e.MaxTorque, i = 2800.0f * e.EngineInertia;
    e.ClutchMaxTorque = a > i ? a : i;
    // At this stiffness the full engine torque twists the clutch by a quarter of a radian: 200 /
    // 800 = 0.25.
    e.ClutchStiffness = 4.0f * e.MaxTorque;

    // Filled first for cylinder counts without a table, such as 5; entries beyond the end of a
    // table keep these values too.
    for (int k = 0; k < 12; k++)
        e.FiringOrder[k] = uint8_t(k);
    static const uint8_t f4[] = {1, 3, 4, 2}, f4flat[] = {1, 3, 2, 4};
    static const uint8_t f6[] = {1, 5, 3, 6, 2, 4}, f6flat[] = {1, 6, 3, 2, 5, 4};
    static const uint8_t f8[] = {1, 6, 2, 5, 8, 3, 7, 4}, f8v[] = {1, 8, 5, 4, 7, 2, 3, 6},
                         f8alt[] = {1, 8, 4, 3, 6, 5, 7, 2};
    static const uint8_t f12[] = {1, 7, 5, 11, 3, 9, 6, 12, 2, 8, 4, 10};
    // Layout matters within a count only where tables differ: a V6 takes the inline table, and a
    // flat eight takes f8.
    switch (e.Cylinders) {
    case 4: SetFiring(e, e.Layout == LAYOUT_FLAT ? f4flat : f4, 4); break;
    case 6: SetFiring(e, e.Layout == LAYOUT_FLAT ? f6flat : f6, 6); break;
    case 8:
        if (e.Layout == LAYOUT_V)
            SetFiring(e, (e.Flags & ENGINE_V8_ALT_FIRING) ? f8alt : f8v, 8);
        else
            SetFiring(e, f8, 8);
        break;
    case 12: SetFiring(e, f12, 12); break;
    default: break;
    }
}

// --- Steps ---

float EngineStep(EngineRecord& e, float h, float& power, float& factor)
{
    float c = Combustion(e, power, factor);
    float w = e.EngineSpeed;
    // Friction is already negative, hence the plus sign. A positive ClutchTorque loads the engine
    // and a negative one, from the driveline, speeds it up.
    float net = EngineFriction(e, w) + c - e.ClutchTorque;
    if (e.EngineInertia > 0.0f)
        w += net / e.EngineInertia * h;

    // Snapping to zero keeps friction and clutch load from turning the engine backwards. From
    // standstill EngineTorque gives nothing, so it takes EngineStarterStep, EngineSetOn or the
    // clutch to get it moving again.
    if (w < 1.0f) {
        w = 0.0f;
        e.ShownSpeed = 0.0f;
        e.ManifoldPressure = 0.0f;
    } else {
        // Closes a share h * 20 of the gap, 20 percent for h = 0.01; a step longer than 0.05 s
        // would overshoot.
        e.ShownSpeed += (w - e.ShownSpeed) * h * 20.0f;
    }
    e.EngineSpeed = w;

    if (e.RevLimit > 0.0f && w > e.RevLimit) {
        // Damage grows with the square of the overspeed: 10 percent over costs 0.01 per second, so
        // a new engine lasts 100 seconds. Combustion is cut up here, so staying above the limit
        // takes torque from the clutch.
        float o = (w - e.RevLimit) / e.RevLimit;
        e.Health -= h * o * o;
        if (e.Health < 0.0f)
            e.Health = 0.0f;
    }

    // Uses the speed just updated, not the old one, which helps keep the stiff clutch spring from
    // gaining energy from step to step.
    e.EngineAngle += h * w;
    WrapEngineAngle(e);

    if (e.Flags & ENGINE_TURBO) {
        float mb = e.MaxBoost;
        // Computed from the turbo speed before this step's update, so the boost trails it by one
        // step.
        e.BoostNow = e.TurboSpeed * mb / TURBO_MAX_SPEED;
        // g cuts the turbo's drive over the last 5 percent of boost: with MaxBoost 1 and BoostNow
        // 0.975 it is 0.5, and at full boost drag alone remains. A MaxBoost of 0 meets the first
        // test, so the division by mb is not reached.
        float g = 0.0f;
        if (e.BoostNow >= mb)
            g = 1.0f;
        else if (e.BoostNow > 0.95f * mb)
            g = (e.BoostNow - 0.95f * mb) / (0.05f * mb);
        // Without a turbo inertia (a lag of 0) the turbo has nothing to spin up against;
        // it keeps its speed rather than take an infinite step.
        if (e.TurboInertia > 0.0f)
            e.TurboSpeed += h *
                            ((power * TURBO_POWER_SCALE - e.TurboSpeed * e.TurboDrag) * (1.0f - g) -
                             e.TurboSpeed * e.TurboDrag) *
                            3000.0f / e.TurboInertia;
    }
    return net;
}

void EngineStepCoupled(EngineRecord& e, float h, float& power, float& factor)
{
    (void)h;
    if (e.Flags & ENGINE_TURBO) {
        // The turbo takes its speed from the throttle at once, without lag. This has to come
        // before Combustion, which reads BoostNow.
        e.TurboSpeed = TURBO_MAX_SPEED * e.Throttle;
        e.BoostNow = e.Throttle * e.MaxBoost;
    }
    float c = Combustion(e, power, factor);
    e.ShownSpeed = e.EngineSpeed;
    // EngineAngle alone is wrapped, as ClutchAngle is recomputed from it below; the loops cope
    // with an angle several spans out.
    while (e.EngineAngle > ANGLE_WRAP)
        e.EngineAngle -= 2.0f * ANGLE_WRAP;
    while (e.EngineAngle < -ANGLE_WRAP)
        e.EngineAngle += 2.0f * ANGLE_WRAP;
    float carried = EngineFriction(e, e.EngineSpeed) + c;
    // Sets the twist at which the clutch spring carries exactly this torque, so a ClutchStep that
    // follows starts in balance. 200 N m at 800 N m/rad puts the driven side 0.25 rad behind.
    e.ClutchAngle = e.EngineAngle - (e.ClutchStiffness > 0.0f ? carried / e.ClutchStiffness : 0.0f);
}

float ClutchStep(EngineRecord& e)
{
    // In neutral the clutch passes no torque, and as the function returns here, its wear neither
    // grows nor recovers.
    if (e.TotalRatio == 0.0f) {
        e.ClutchTorque = 0.0f;
        e.ClutchSlipping = 0;
        return 0.0f;
    }
    // The most the clutch can hold: pedal 0.5 and wear 0.2 leave 0.5 * 0.8 * 420 = 168 N m. It
    // reaches zero with the pedal fully released or the clutch fully worn.
    float m = (1.0f - e.ClutchPedal) * (1.0f - e.ClutchWear) * e.ClutchMaxTorque;
    // A clutch that slipped in the last call holds 10 percent less, so it does not flicker between
    // slipping and gripping at the threshold.
    if (e.ClutchSlipping)
        m *= 0.9f;
    float tau = (e.EngineAngle - e.ClutchAngle) * e.ClutchStiffness;
    if ((tau > m || tau < -m) && e.ClutchStiffness > 0.0f) {
        // The twist beyond what the clutch can hold, in radians and with its sign. With stiffness
        // 800, twist 0.5 and m 280, tau is 400 and excess 0.15; moving ClutchAngle by that leaves
        // 0.35 rad, which is exactly 280 N m.
        float excess = tau > m ? (tau - m) / e.ClutchStiffness : (tau + m) / e.ClutchStiffness;
        e.ClutchAngle += excess;
        e.ClutchTorque = tau > m ? m : -m;
        e.ClutchSlipping = 1;
        float a = excess < 0.0f ? -excess : excess;
        // Wear follows the angle slipped, not time. The factor 1 - ClutchWear slows its growth as
        // it nears 1, and a fully released pedal adds none.
        e.ClutchWear += (1.0f - e.ClutchPedal) * (1.0f - e.ClutchWear) * a * 0.0002f;
    } else {
        e.ClutchTorque = tau;
        e.ClutchSlipping = 0;
    }
    if (!e.ClutchSlipping && e.ClutchWear != 0.0f) {
        // A shrinking factor alone would take very long to reach zero, so small values are cut
        // off. The decay is per call, not per second, so its speed depends on the step rate.
        e.ClutchWear = e.ClutchWear <= 0.0002f ? 0.0f : e.ClutchWear * 0.999998f;
    }
    return e.ClutchTorque;
}

// Returns 1 while it still has to lift the speed and 0 once the engine turns at a quarter of idle
// or faster. At that speed the low-speed fade leaves about 7 percent of the torque curve for the
// engine to run up on.
int EngineStarterStep(EngineRecord& e)
{
    e.Ignition = 1;
    float start = 0.25f * e.IdleSpeed;
    if (e.EngineSpeed < start) {
        e.EngineSpeed = start;
        return 1;
    }
    return 0;
}

void EngineSetOn(EngineRecord& e)
{
    e.Ignition = 1;
    e.EngineSpeed = e.IdleSpeed;
}

void EngineStop(EngineRecord& e)
{
    // Cuts combustion only; the speed then falls through friction and clutch load in later
    // EngineStep calls.
    e.Ignition = 0;
}

void ClutchCool(EngineRecord& e)
{
    // Removes 20 times the share per call that a gripping ClutchStep does.
    e.ClutchWear = e.ClutchWear <= 0.0002f ? 0.0f : e.ClutchWear * 0.99996f;
}

void EngineBlockSize(const EngineRecord& e, bool swap, float out[3])
{
    // Lengths follow the cube root of displacement, so eight times the volume doubles them. An
    // inline 2800 cc block is about 0.23 by 0.48 by 0.25 m; an unknown Layout value is sized as
    // inline.
    float a = DetCbrt(e.Displacement);
    switch (e.Layout) {
    case LAYOUT_FLAT:
        out[0] = 0.032f * a;
        out[1] = 0.026f * a;
        out[2] = 0.012f * a;
        break;
    case LAYOUT_V:
        out[0] = 0.024f * a;
        out[1] = 0.026f * a;
        out[2] = 0.016f * a;
        break;
    default:
        out[0] = 0.016f * a;
        out[1] = 0.034f * a;
        out[2] = 0.018f * a;
        break;
    }
    if (swap) {
        float t = out[0];
        out[0] = out[1];
        out[1] = t;
    }
}

float EngineMass(const EngineRecord& e)
{
    return e.Displacement * 0.05f;
}

void EngineGaugeTicks(const EngineRecord& e, GaugeTicks& out)
{
    // Converts rad/s to thousands of rpm; 700 rad/s gives 6.68. The bounds that follow keep the
    // conversions to int in range.
    float x = e.RevLimit * 0.009549305f;
    if (!std::isfinite(x) || x < 0.0f)
        x = 0.0f;
    if (x > 1000.0f)
        x = 1000.0f;
    out.step = e.RevLimit > 2000.0f ? 2 : 1;
    float v = out.step == 1 ? 2.0f * x : x;
    // Subtracting just under a half makes rounding act as a floor while whole numbers stay whole.
    // For 700 rad/s step is 1 and v is 13.37, giving 13 ticks, and top is 7 + 1 = 8.
    out.ticks = int(std::nearbyint(v - 0.499999f));
    out.top = int(std::nearbyint(x)) + out.step;
}

void EngineText(const EngineRecord& e, std::string& line1, std::string& line2, std::string& line3)
{
    static const char* const layoutWords[] = {" inline", " flat", " V"};
    const char* turbo = (e.Flags & ENGINE_TURBO) ? " turbocharged" : "";
    const char* layout = "";
    // The range test protects the array index, since Layout comes from the file unchecked.
    if (e.Cylinders != 1 && e.Layout >= 0 && e.Layout <= 2)
        layout = layoutWords[e.Layout];
    const char* cyl;
    switch (e.Cylinders) {
    case 1: cyl = " single"; break;
    case 2: cyl = " twin"; break;
    case 3: cyl = " triple"; break;
    case 4: cyl = " 4"; break;
    case 5: cyl = " 5"; break;
    case 6: cyl = " 6"; break;
    case 8: cyl = " 8"; break;
    case 10: cyl = " 10"; break;
    case 12: cyl = " 12"; break;
    default: cyl = " ?"; break;
    }
    char buf[128];
    if (e.Displacement < 1000.0f)
        std::snprintf(buf, sizeof buf, "Engine : %.0f cc%s%s%s", double(e.Displacement), turbo,
                      layout, cyl);
    else
        std::snprintf(buf, sizeof buf, "Engine : %.1f litre%s%s%s", double(e.Displacement * 0.001f),
                      turbo, layout, cyl);
    line1 = buf;
    std::snprintf(buf, sizeof buf, "Torque : %.0f Nm (%.0f lbft) @ %.0f rpm", double(e.MaxTorque),
                  double(e.MaxTorque / 1.35582f), double(e.MaxTorqueSpeed * 60.0f / TWO_PI_F));
    line2 = buf;
    std::snprintf(buf, sizeof buf, "Power : %.0f kW (%.0f bhp) @ %.0f rpm",
                  double(e.MaxPower * 0.001f), double(e.MaxPower * 0.0013413f),
                  double(e.MaxPowerSpeed * 60.0f / TWO_PI_F));
    line3 = buf;
}

// --- Engine file ---

bool EngineReadBody(EngineRecord& e, DataFile& f, int version, EngineSoundParams* sound,
                    bool definitionMode, std::string* error)
{
    (void)version;  // the layout is fixed by the inner version
    uint32_t flags = uint32_t(ReadInt(f)) & 15u;
    int inner = 0;
    // Without this bit inner stays 0, the oldest layout. A refused version returns before anything
    // is stored, so e is untouched; a later failure can leave it partly filled.
    if (flags & ENGINE_HAS_INNER) {
        inner = ReadByte(f);
        ReadByte(f);
        ReadByte(f);
        ReadByte(f);
        if (inner < 0 || inner > ENGINE_INNER_VERSION) {
            SetError(error, MSG_ENGINE);
            return false;
        }
    }
    e.Flags = flags;
    e.Displacement = ReadFloat(f);
    e.Cylinders = ReadByte(f);
    e.Layout = ReadByte(f);
    ReadWord(f);
    e.MaxBoost = ReadFloat(f);
    if (inner >= 13)
        e.TurboLag = ReadFloat(f);
    e.TorqueFactor = ReadFloat(f);
    if (inner >= 14) {
        e.WidthFactor = ReadFloat(f);
        e.TorqueLimit = ReadFloat(f);
        e.RevLimit = ReadFloat(f);
    } else if (e.Flags & ENGINE_HAS_WIDTH_REV) {
        e.WidthFactor = ReadFloat(f);
        e.RevLimit = ReadFloat(f);
    } else {
        // Nothing was read for these two, so WidthFactor and RevLimit keep what e held, and
        // EngineSetup derives a limit if that one is not positive.
        e.Flags |= ENGINE_HAS_WIDTH_REV;
    }
    e.PeakSpeedFactor = ReadFloat(f);
    if (!DataFileOk(f)) {
        SetError(error, "File is corrupted :");
        return false;
    }
    // Blocks up to inner version 7 carry the sound part here as well, so it is read through to
    // leave f at the end of the block, into scratch if sound is null.
    if (definitionMode && inner > 7)
        return true;

    EngineSoundParams scratch;
    EngineSoundParams& s = sound ? *sound : scratch;
    std::memset(s.SoundName, 0, sizeof s.SoundName);
    if (inner < 2)
        ReadInt(f);
    int waves = WaveCount(inner);
    for (int i = 0; i < waves; i++)
        if (!ReadWaveRecord(s.Waves[i], f, error))
            return false;
    ReadSoundParams(s, f, inner);
    if (!DataFileOk(f)) {
        SetError(error, "File is corrupted :");
        return false;
    }
    return true;
}

void EngineWritePhysics(const EngineRecord& e, DataFile& f)
{
    // The bit is forced on because the version byte follows; without it EngineReadBody would take
    // those four bytes for the displacement. The order below has to match its branch for version
    // 14.
    WriteInt(f, int32_t((e.Flags & 15u) | ENGINE_HAS_INNER));
    WriteByte(f, ENGINE_INNER_VERSION);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteFloat(f, e.Displacement);
    WriteByte(f, e.Cylinders);
    WriteByte(f, e.Layout);
    WriteWord(f, 0);
    WriteFloat(f, e.MaxBoost);
    WriteFloat(f, e.TurboLag);
    WriteFloat(f, e.TorqueFactor);
    WriteFloat(f, e.WidthFactor);
    WriteFloat(f, e.TorqueLimit);
    WriteFloat(f, e.RevLimit);
    WriteFloat(f, e.PeakSpeedFactor);
}

void EngineWriteBody(EngineRecord& e, DataFile& f)
{
    EngineWritePhysics(e, f);
    if (!(e.Flags & ENGINE_TURBO)) {
        // This changes the caller's record, not just the file. The emptied waves are still written
        // as blocks with no values, since the reader expects eight.
        FreeWaveRecord(e.Sound.Waves[1], false);
        FreeWaveRecord(e.Sound.Waves[5], false);
    }
    for (const WaveRecord& w : e.Sound.Waves)
        WriteWaveRecord(w, f);
    // A plain loop is enough because at version 14 ReadSoundParams reads 1 to 29 in order without
    // dropping a float.
    for (float p : e.Sound.Params)
        WriteFloat(f, p);
}

bool EngineRead(EngineRecord& e, const char* path, EngineSoundParams* sound, std::string* error)
{
    DataFile f;
    int version = 0;
    if (const char* headerError =
            CheckDataFileHeader(f, path, "ZYNENG", &version, ENGINE_FILE_VERSION)) {
        if (error)
            *error = std::string(headerError) + " " + path;
        return false;
    }
    std::string why;
    bool ok = EngineReadBody(e, f, version, sound, false, &why);
    CloseDataFile(f);
    if (!ok) {
        // "Could not read engine" and "Could not read wave" stand alone; the data-file
        // message names the path.
        if (error)
            *error = why == MSG_ENGINE || why == MSG_WAVE ? why : why + " " + path;
    }
    return ok;
}

bool WriteEngine(EngineRecord& e, const char* path, std::string* error)
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, path, "ZYNENG", ENGINE_FILE_VERSION))
        return DataFileFailure(f, path, error);
    EngineWriteBody(e, f);
    // The writes are not checked one by one; the result of closing the file decides for them
    // together.
    return CloseDataFile(f) || DataFileFailure(f, path, error);
}

bool LoadCarEngine(EngineSoundParams& sound, char* profileName, size_t nameSize,
                   const char* shortName)
{
    EngineRecord scratch;
    if (profileName && profileName[0]) {
        bool ok = false;
        if (IsPlainFileName(profileName)) {
            std::string path = std::string("data\\engine\\") + profileName + ".eng";
            ok = EngineRead(scratch, path.c_str(), &sound);
        }
        if (ok) {
            std::snprintf(sound.SoundName, sizeof sound.SoundName, "%s", profileName);
            EngineRecordFree(scratch);
            return true;
        }
        // With the name erased, a later call using the same buffer goes straight to the default
        // engine.
        std::memset(profileName, 0, nameSize);
    }
    if (!IsPlainFileName(shortName))
        return false;
    std::string path = std::string("data\\engine\\") + shortName + "_default.eng";
    // Replaces what a failed first attempt may have left in sound. EngineReadBody zeroes
    // SoundName, so a default engine that loads has an empty name.
    bool ok = EngineRead(scratch, path.c_str(), &sound);
    EngineRecordFree(scratch);
    return ok;
}
