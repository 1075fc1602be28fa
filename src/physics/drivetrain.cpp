/*
 * Carries the clutch torque out to the wheels and the wheels' rotation back to the clutch, and
 * also holds the steering dynamics, the gear choice and a check for locked axles.
 * CarDrivetrainStep splits the torque over axles and wheels, then places, steers and runs each
 * wheel through the tyre model, and last turns the driven wheels' SpinStep into clutch angle and
 * driveline speed. Torques must be set before the tyre pass, and the spin can be read back only
 * after it. Steering is coupled both ways: SteerStep and SteerSet leave the angle and turn radius
 * the wheels use, and SteerTorque from the tyre pass acts on the next SteerStep.
 */
#include "physics/drivetrain.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/detmath.h"
#include "physics/car.h"
#include "physics/tyre.h"
#include "physics/tyre4.h"
#include "physics/vec3.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kAngleWrap = 32.0f * kPi;  // wheel angles stay within +-32 pi

float SteerLock(const Car& car)
{
    return static_cast<float>(car.Setup.steerLock) * kPi / 180.0f;
}

// Shifts by 64 pi, a whole 32 turns, so the wheel's visible position is unchanged: 33 pi becomes
// -31 pi. One shift is made, enough for an angle that grows by small steps.
float WrapAngle(float a)
{
    if (a > kAngleWrap)
        return a - 2.0f * kAngleWrap;
    if (a < -kAngleWrap)
        return a + 2.0f * kAngleWrap;
    return a;
}

void SetTurning(Car& car)
{
    if (car.SteerAngle > 1e-5f) {
        car.TurnDir = 1;
        car.TurnRadius = car.Wheelbase / DetTan(car.SteerAngle);
    } else if (car.SteerAngle < -1e-5f) {
        car.TurnDir = 2;
        car.TurnRadius = car.Wheelbase / DetTan(-car.SteerAngle);
    } else {
        car.TurnDir = 0;
    }
}

// An axle with one wheel gives that wheel's speed, and an empty one gives 0.
float MeanSpin(const WheelDef& def)
{
    float sum = 0.0f;
    int n = 0;
    if (def.LeftWheel) {
        sum += def.LeftWheel->AngVel;
        ++n;
    }
    if (def.RightWheel) {
        sum += def.RightWheel->AngVel;
        ++n;
    }
    return n ? sum / static_cast<float>(n) : 0.0f;
}

// The torque of one axle to its wheels through its differential.
void SplitAxleTorque(Car& car, int axle, float torque, float h)
{
    WheelDef& def = car.AxleDefs[axle];
    const AxleSetup& block = car.Setup.axles[axle];
    // With a single wheel there is nothing to share: it takes the whole torque, and no anti-roll
    // force is worked out.
    if (!def.AxleComplete) {
        WheelState* only = def.LeftWheel ? def.LeftWheel : def.RightWheel;
        if (only)
            only->WheelTorque = torque;
        return;
    }
    WheelState& L = *def.LeftWheel;
    WheelState& R = *def.RightWheel;
    // Equal and opposite forces from the difference in compression. They are set before the test
    // for drive, so an undriven axle has its anti-roll bar too.
    float roll = (R.Compression - L.Compression) * block.antiRoll;
    L.AntiRollForce = roll;
    R.AntiRollForce = -roll;
    // Bit n of DriveLayout says that axle n is driven: 1 is axle 0, 2 is axle 1, 3 is both.
    if (!((car.DriveLayout >> axle) & 1)) {
        L.WheelTorque = R.WheelTorque = 0.0f;
        return;
    }
    float half = torque * 0.5f;
    switch (block.diffType) {
    case 2: {
        // Torque moves from the faster wheel to the slower and the sum stays the same. With the
        // right wheel 2 rad/s faster and a viscous value of 50, the left gains 100 N m and the
        // right loses 100.
        float d = (R.AngVel - L.AngVel) * static_cast<float>(block.viscous);
        L.WheelTorque = half + d;
        R.WheelTorque = half - d;
        break;
    }
    case 3: {
        // The lock value is a percentage of half the torque, and the minus sign keeps it positive
        // when coasting. With half = 200 and a power lock of 40, the slower wheel gets 280 and the
        // faster 120.
        float lock = half >= 0.0f ? static_cast<float>(block.powerLock) * half * 0.01f
                                  : static_cast<float>(block.coastLock) * half * -0.01f;
        bool leftSlower = L.AngVel <= R.AngVel;
        WheelState& slow = leftSlower ? L : R;
        WheelState& fast = leftSlower ? R : L;
        if (block.diffPreload != 0) {
            lock += 5.0f * static_cast<float>(block.diffPreload);
            // The preload cannot do more than bring the two wheels together in this step.
            float limit = std::fabs(fast.AngVel - slow.AngVel) * fast.WheelInertia * 0.5f / h;
            if (lock > limit)
                lock = limit;
        }
        slow.WheelTorque = half + lock;
        fast.WheelTorque = half - lock;
        break;
    }
    default: L.WheelTorque = R.WheelTorque = half; break;
    }
}

// The brake torque of wheel i (N m): pedal, traction-control and ABS levels, handbrake.
float WheelBrakeTorque(const Car& car, const WheelState& w, int i)
{
    float maxBrake = w.MaxBrakeTorque;
    float b = car.Brake * maxBrake + 0.1f;
    if (i < 4 && car.WheelBrakeAdd[i])
        b += static_cast<float>(car.WheelBrakeAdd[i]) * maxBrake * 0.01f;
    // The ABS level is the percentage released: 30 leaves 70% of the pedal's torque. It replaces
    // the sum above, so an added traction-control torque is dropped while ABS acts on the wheel.
    if (i < 4 && car.AbsLevel[i]) {
        b = static_cast<float>(100 - car.AbsLevel[i]) * car.Brake * maxBrake * 0.01f + 0.1f;
    }
    // Added after the ABS scaling, so anti-lock does not weaken the handbrake, which works on axle
    // 0 alone.
    if (w.AxleIndex == 0)
        b += car.Setup.brakeTorque * car.Handbrake;
    return b;
}

// The wing's down force a wheel carries (N, world) on a car whose wings act at the wheels.
Vec3 WheelWingForce(const Car& car, const WheelState& w)
{
    if (car.CarFlags & CARF_WING_AT_WHEELS)
        return Vec3Scale(car.Aero[w.AxleIndex == 0 ? 0 : 1].UpForce, 0.5f);
    return {0.0f, 0.0f, 0.0f};
}

}  // namespace

void WheelStepInputsOf(const Car& car, WheelStepInputs& out)
{
    // The results hold for as long as the pedal, handbrake, aid levels and wing forces stay the
    // same, so one set can serve several sub-steps. Entries past WheelCount are not written.
    for (int i = 0; i < 4 && i < car.WheelCount; ++i) {
        out.brake[i] = WheelBrakeTorque(car, car.Wheels[i], i);
        out.force[i] = WheelWingForce(car, car.Wheels[i]);
    }
}

void CarDrivetrainStep(Car& car, float h, bool simple, float gravity, Tyre4Frame* frame,
                       const WheelStepInputs* inputs)
{
    EngineRecord& e = car.Engine;
    // Cleared for each pass, since the tyre model is handed its address in tyreStep;
    // SteerTorqueAvg below sums the passes.
    car.SteerTorque = 0.0f;
    // Torque at the axles: 200 N m at the clutch, a total ratio of 10 and an efficiency of 0.9
    // give 1800 N m.
    float drive = car.DriveEfficiency * e.ClutchTorque * e.TotalRatio;

    // Axle torques.
    float t0 = 0.0f, t1 = 0.0f;
    if (car.DriveLayout != 0 && car.Gear != GEAR_NEUTRAL) {
        if (car.DriveLayout == 1) {
            t0 = drive;
        } else if (car.DriveLayout == 2) {
            t1 = drive;
        } else {
            // An AxleSplit of 1 on both axles means an even half each.
            t0 = drive * 0.5f * car.AxleSplit[0];
            t1 = drive * 0.5f * car.AxleSplit[1];
            if (car.Setup.centreDiffType == 1) {
                // The viscous centre coupling takes torque from the faster axle and gives the same
                // amount to the slower, so the total is kept.
                float d = (MeanSpin(car.AxleDefs[1]) - MeanSpin(car.AxleDefs[0])) *
                          static_cast<float>(car.Setup.centreViscous);
                t0 += d;
                t1 -= d;
            }
        }
    }

    // Wheel torques.
    for (int i = 0; i < car.WheelCount; ++i)
        car.Wheels[i].WheelTorque = 0.0f;
    SplitAxleTorque(car, 0, t0, h);
    SplitAxleTorque(car, 1, t1, h);

    // Each wheel: suspension, steering, brakes, tyre.
    float lockSum = 0.0f;
    float parallel = static_cast<float>(car.Setup.parallelSteer) * 0.01f;
    const TyreStep tyreStep = {simple ? TyreMode::Simple : TyreMode::Full,
                               car.IsRemote != 0,
                               h,
                               1.0f / h,
                               gravity,
                               &car.Orient,
                               &car,
                               &car.SteerTorque};
    // Four wheels in full mode go through the tyre model side by side once all four are set.
    const bool sideBySide = !simple && car.WheelCount == 4;
    Vec3 mounts[4], forces[4];
#if defined(__SSE2__)
    __m128 mountLanes[4];  // the side-by-side path's mounts, x, y, z in lanes 0..2
#endif
    WheelStepInputs own;
    // The side-by-side path reads brakes and wing forces from inputs, so they are computed here
    // when the caller passed none.
    if (sideBySide && !inputs) {
        WheelStepInputsOf(car, own);
        inputs = &own;
    }
#if defined(__SSE2__)
    // The orientation's columns and the displacement in the x, y, z lanes: a pivot's world
    // position is three products and sums per lane, in the order of MatrixApply.
    const Matrix3& o = car.Orient;
    const __m128 col0 = _mm_setr_ps(o.m[0][0], o.m[1][0], o.m[2][0], 0.0f);
    const __m128 col1 = _mm_setr_ps(o.m[0][1], o.m[1][1], o.m[2][1], 0.0f);
    const __m128 col2 = _mm_setr_ps(o.m[0][2], o.m[1][2], o.m[2][2], 0.0f);
    const __m128 disp = _mm_setr_ps(car.Disp.x, car.Disp.y, car.Disp.z, 0.0f);
#endif
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        const WheelDef& def = CarWheelDef(car, w);
        if (!simple && w.SuspensionType != 0) {
            w.Compression += h * w.CompressionVel;
            // At either end of the travel the velocity is cleared as well, or the wheel would go
            // on pressing into the stop in the next sub-step.
            if (w.Compression < 0.0f) {
                w.Compression = 0.0f;
                w.CompressionVel = 0.0f;
            } else if (w.Compression > w.MaxCompression) {
                w.Compression = w.MaxCompression;
                w.CompressionVel = 0.0f;
            }
            // Must follow the new compression and come before the mount is computed, which reads
            // PivotPos.
            WheelGeometry(w, def);
        }

        float steer = 0.0f;
        // Wheels of axle 0 do not steer and get their toe alone. A wheel with no side, in the
        // middle of the car, takes the steering angle directly.
        if (w.AxleIndex != 0) {
            if (w.SideProbeSide == 0.0f) {
                steer = car.SteerAngle;
            } else if (car.TurnDir != 0) {
                float x = w.LateralPos;
                // Each wheel is aimed by its own distance from the turn centre. With a wheelbase
                // of 2.5 m and a radius of 25 m to the left, a wheel at x = -0.75 turns about
                // 0.103 rad and one at x = 0.75 about 0.097 rad.
                float ackermann = car.TurnDir == 1
                                      ? WheelAtan(w, car.Wheelbase / (car.TurnRadius + x))
                                      : -WheelAtan(w, car.Wheelbase / (car.TurnRadius - x));
                // A parallelSteer of 100 gives both wheels the same angle, and 0 gives each its
                // own angle about the turn centre.
                steer = parallel * car.SteerAngle + (1.0f - parallel) * ackermann;
            }
        }
        // The side factor mirrors the toe, so the same bend turns left and right wheels in
        // opposite directions.
        w.SteerAngle = steer + w.ToeBend * w.SideProbeSide;

#if defined(__SSE2__)
        // The pivot's three floats one by one: WheelGeometry has just stored them, and one
        // 16-byte load over those stores would wait for them to retire. Lane 3 is not stored.
        const __m128 pp = _mm_setr_ps(w.PivotPos.x, w.PivotPos.y, w.PivotPos.z, 0.0f);
        const __m128 m4 =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(col0, _mm_shuffle_ps(pp, pp, 0x00)),
                                             _mm_mul_ps(col1, _mm_shuffle_ps(pp, pp, 0x55))),
                                  _mm_mul_ps(col2, _mm_shuffle_ps(pp, pp, 0xAA))),
                       disp);
        // Lanes 0 and 1, then 2, straight into the mount: no round trip through a buffer.
        Vec3& mount = car.WheelExtras[i].Mount;
        _mm_storel_pi(reinterpret_cast<__m64*>(&mount.x), m4);
        _mm_store_ss(&mount.z, _mm_movehl_ps(m4, m4));
        if (sideBySide) {
            mountLanes[i] = m4;
            continue;
        }
#else
        Vec3& mount = car.WheelExtras[i].Mount;
        mount = Vec3Add(MatrixApply(car.Orient, w.PivotPos), car.Disp);
#endif
        if (sideBySide) {
            mounts[i] = mount;
            continue;
        }
        Vec3 force = WheelWingForce(car, w);
        TyreForces(w, def, tyreStep, mount, WheelBrakeTorque(car, w, i), force);
        if (w.Driven)
            lockSum += car.AxleSplit[w.AxleIndex == 0 ? 0 : 1] * w.SpinStep;
    }
    if (sideBySide) {
        WheelState* const wheels[4] = {&car.Wheels[0], &car.Wheels[1], &car.Wheels[2],
                                       &car.Wheels[3]};
        const WheelDef* const defs[4] = {
            &CarWheelDef(car, *wheels[0]), &CarWheelDef(car, *wheels[1]),
            &CarWheelDef(car, *wheels[2]), &CarWheelDef(car, *wheels[3])};
        // TyreForces4 reads the mounts and forces 16 bytes at a time: they are stored 16 bytes
        // at a time, so that those loads take the stored values at once instead of waiting for
        // twelve-byte copies to retire.
#if defined(__SSE2__)
        {
            // Packs four x, y, z triples without gaps into twelve floats: x0 y0 z0 x1, then y1 z1
            // x2 y2, then z2 x3 y3 z3. The unused fourth lanes fall away.
            const __m128 m0 = mountLanes[0], m1 = mountLanes[1], m2 = mountLanes[2],
                         m3 = mountLanes[3];
            const __m128 zx = _mm_shuffle_ps(m0, m1, _MM_SHUFFLE(0, 0, 2, 2));
            const __m128 zx2 = _mm_shuffle_ps(m2, m3, _MM_SHUFFLE(0, 0, 2, 2));
            float* f = &mounts[0].x;
            _mm_storeu_ps(f, _mm_shuffle_ps(m0, zx, _MM_SHUFFLE(2, 0, 1, 0)));
            _mm_storeu_ps(f + 4, _mm_shuffle_ps(m1, m2, _MM_SHUFFLE(1, 0, 2, 1)));
            _mm_storeu_ps(f + 8, _mm_shuffle_ps(zx2, m3, _MM_SHUFFLE(2, 1, 2, 0)));
        }
#endif
        // The block copy needs four Vec3 of 12 bytes with no padding on both sides.
        static_assert(sizeof forces == sizeof inputs->force && sizeof forces == 48);
        std::memcpy(forces, inputs->force, sizeof forces);  // TyreForces4 writes them back
        TyreForces4(wheels, defs, tyreStep, mounts, inputs->brake, forces, frame);
        for (WheelState* w : wheels)
            if (w->Driven)
                lockSum += car.AxleSplit[w->AxleIndex == 0 ? 0 : 1] * w->SpinStep;
    }

    // The aligning torque of this pass.
    car.SteerTorqueAvg += car.SteerTorque;

    // Locked axles turn as one.
    for (WheelDef& def : car.AxleDefs) {
        if (!def.LockedDiff || !def.LeftWheel || !def.RightWheel)
            continue;
        WheelState& L = *def.LeftWheel;
        WheelState& R = *def.RightWheel;
        // Done after the tyre pass, which has given the two wheels different speeds. The mean
        // leaves the sum of the two spin steps unchanged, so lockSum, already taken, still fits
        // when both wheels are driven.
        float spin = (L.AngVel + R.AngVel) * 0.5f;
        float step = (L.SpinStep + R.SpinStep) * 0.5f;
        L.AngVel = R.AngVel = spin;
        L.SpinStep = R.SpinStep = step;
        L.RotAngle = WrapAngle(L.RotAngle + step);
        // The right wheel copies the left one's angle, so that rounding cannot turn the pair
        // apart.
        R.RotAngle = L.RotAngle;
    }

    // The driveline's return to the gearbox and the clutch.
    float mean =
        car.DrivenWheelCount > 0 ? lockSum / static_cast<float>(car.DrivenWheelCount) : 0.0f;
    // mean is an angle per sub-step, hence the division by h: 0.05 rad in 0.0005 s is 100 rad/s,
    // and a final drive of 4 makes it 400. The sign is dropped, so reversing gives a positive
    // speed too.
    car.GearboxSpeed = std::fabs(mean * car.FinalDrive / h);
    // In neutral the clutch angle follows the engine's, so no twist builds up to be released when
    // a gear is engaged. DrivelineSpeed keeps its last value.
    if (car.Gear == GEAR_NEUTRAL) {
        e.ClutchAngle = e.EngineAngle;
        return;
    }
    float delta = mean * e.TotalRatio;
    e.ClutchAngle += delta;
    car.DrivelineSpeed = delta / h;
    // In the simple step an engaged clutch ties the engine rigidly to the wheels: it turns by the
    // same angle and takes their speed, held at zero when they turn backwards.
    if (simple && e.ClutchPedal < 0.5f) {
        e.EngineAngle += delta;
        float speed = delta / h;
        e.EngineSpeed = speed > 0.0f ? speed : 0.0f;
    }
}

void SteerStep(Car& car, float h)
{
    float lock = SteerLock(car);
    if (car.ClassIndex != 0 || car.Speed <= 2.0f) {
        // A spring pulls the angle towards SteerSub, a damper pulls the rate towards
        // SteerInputRate, and the tyres' torque is added. The rate is advanced first and the angle
        // then uses the new rate, which keeps a stiff spring steadier than using the old one.
        car.SteerRate +=
            h *
            ((car.SteerSub - car.SteerAngle) * car.SteerStiffness -
             (car.SteerRate - car.SteerInputRate) * car.SteerDamping + car.SteerTorque) /
            car.SteerInertia;
        car.SteerAngle += car.SteerRate * h;
        if (car.SteerAngle > lock) {
            // The rate is cleared at the stop, so the steering can leave it at once when the
            // torque reverses.
            car.SteerAngle = lock;
            car.SteerRate = 0.0f;
        } else if (car.SteerAngle < -lock) {
            car.SteerAngle = -lock;
            car.SteerRate = 0.0f;
        }
    } else {
        // Two-wheeler balance: steer into the lean, damped by the roll rate.
        Vec3 x = {car.Orient.m[0][0], car.Orient.m[1][0], car.Orient.m[2][0]};
        Vec3 y = {car.Orient.m[0][1], car.Orient.m[1][1], car.Orient.m[2][1]};
        float r = Vec3Dot(y, car.AngVel);
        // The previous roll rate gives the roll acceleration below, so SteerLean has to carry over
        // from one sub-step to the next.
        float prev = car.SteerLean;
        car.SteerLean = r;
        // The gain falls with speed: 0.5 at 25 m/s. This branch runs above 2 m/s, which keeps the
        // root and the division by Speed away from zero.
        float k = 2.5f / std::sqrt(car.Speed);
        float target = lock > 0.0f ? 2.0f * car.SteerTarget / lock : 0.0f;
        // The correction is added per call and not multiplied by h, so a different sub-step length
        // would change how quickly the bike balances.
        car.SteerAngle +=
            (x.z - k * r - (r - prev) / h * k * k * 0.5f - target) * k * 0.01f / car.Speed;
        if (car.SteerAngle > lock)
            car.SteerAngle = lock;
        if (car.SteerAngle < -lock)
            car.SteerAngle = -lock;
    }
    SetTurning(car);
}

void SteerSet(Car& car)
{
    // Bypasses the spring and damper. The rate is cleared so that a later SteerStep does not carry
    // on an old movement, and the turn radius is renewed with the angle.
    car.SteerAngle = car.SteerNew;
    car.SteerRate = 0.0f;
    SetTurning(car);
}

float CarWheelEngineSpeed(const Car& car)
{
    float r = car.AxleDefs[0].TyreRadius;
    // The engine speed that fits the car's speed without wheel slip: 30 m/s with a total ratio of
    // 10 and a radius of 0.3 m gives 1000 rad/s.
    return r > 0.0f ? car.Speed * car.Engine.TotalRatio / r : 0.0f;
}

int CarShiftDecision(const Car& car, float w)
{
    const EngineRecord& e = car.Engine;
    int gear = car.Gear;
    // Tested before the clutch, so an engine dragged far below idle under throttle gets a lower
    // gear even with the pedal down. Gear 2 is the lowest this function shifts down to.
    if (w < 0.75f * e.IdleSpeed && gear > 2 && e.Throttle > 0.5f)
        return SHIFT_DOWN;
    if (gear == GEAR_NEUTRAL || e.ClutchPedal > 0.75f)
        return SHIFT_KEEP;
    if (gear >= 2 && gear < car.GearCount - 1 && gear + 1 < GEAR_RATIO_SLOTS &&
        w > e.MaxPowerSpeed) {
        if (e.ClutchPedal > 0.05f)
            return SHIFT_KEEP;
        for (int i = 0; i < car.WheelCount; ++i) {
            const WheelState& wh = car.Wheels[i];
            if (!wh.Driven)
                continue;
            // A driven wheel that is off the ground or sliding can spin the engine up without the
            // car going faster, so no upshift is made on that speed.
            if (!wh.InContact || wh.CombinedSlip > wh.SlipThreshold)
                return SHIFT_KEEP;
        }
        // Close to the rev limit the power comparison is skipped, as the engine has no more speed
        // to gain.
        if (w > 0.99f * e.RevLimit)
            return SHIFT_UP;
        float rn = car.GearRatios[gear];
        if (!(rn > 0.0f))
            return SHIFT_KEEP;
        // Shifts up when the engine would give more power at the speed the next gear brings: from
        // ratio 3 to 2, 600 rad/s becomes 400.
        return EngineFullPower(e, w * car.GearRatios[gear + 1] / rn) > EngineFullPower(e, w)
                   ? SHIFT_UP
                   : SHIFT_KEEP;
    }
    if (gear <= 2)
        return SHIFT_KEEP;
    if (w >= e.MaxPowerSpeed)
        return SHIFT_KEEP;
    float rn = car.GearRatios[gear];
    if (!(rn > 0.0f))
        return SHIFT_KEEP;
    // The speed after a downshift: from ratio 2 to 3, 400 rad/s becomes 600. It must stay below
    // MaxPowerSpeed, or the upshift test above could send the gear straight back.
    float v = w * car.GearRatios[gear - 1] / rn;
    return (EngineFullPower(e, v) > EngineFullPower(e, w) && v < e.MaxPowerSpeed) ? SHIFT_DOWN
                                                                                  : SHIFT_KEEP;
}

void BrakeLockCheck(Car& car)
{
    // A running timer is not restarted, and nothing is checked at 5 m/s or below.
    if (car.BrakeEaseTimer != 0.0f || !(car.Speed > 5.0f))
        return;
    bool rolling[2] = {false, false};
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        // One wheel on the ground with less than twice its slip threshold is enough for its axle
        // to count as rolling.
        if (w.InContact && w.CombinedSlip < 2.0f * w.SlipThreshold)
            rolling[w.AxleIndex == 0 ? 0 : 1] = true;
    }
    // One axle without such a wheel starts the timer, and an axle wholly in the air counts as
    // well.
    if (!rolling[0] || !rolling[1])
        car.BrakeEaseTimer = 0.2f;
}
