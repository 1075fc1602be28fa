/*
 * Turns a car's state into a compact network record and applies received records to the local copy
 * of a remote car. CarStateFromCar quantises a car into a CarStateRecord; CarStatePack and
 * CarStateUnpack move that record to and from little-endian bytes. CarApplyNetState validates a
 * record, copies it into the car and then advances the car from the record's time to the present.
 * CarDeadReckon moves a copy on along its last velocity and times it out when records stop. Ages
 * are differences against the car's StepCount, in steps of 0.01 s, and RemoteView tells Decide how
 * much simulation a copy deserves.
 */
#include "physics/remote.h"

#include <cmath>

#include "core/byteorder.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/cargraphics.h"
#include "physics/carstep.h"
#include "physics/services.h"
#include "physics/settings.h"
#include "track/pathfollow.h"
#include "track/services.h"
#include "track/world.h"

namespace {

// The car state record is packed and unpacked field by field in the order of CarStateRecord;
// each call steps the cursor past its field, 68 bytes in all.
void Put16(uint8_t*& p, uint32_t v)
{
    PutLe16(p, v);
    p += 2;
}
void Put32(uint8_t*& p, uint32_t v)
{
    PutLe32(p, v);
    p += 4;
}
void PutF32(uint8_t*& p, float v)
{
    PutLeF32(p, v);
    p += 4;
}
uint16_t Get16(const uint8_t*& p)
{
    const uint16_t v = GetLe16(p);
    p += 2;
    return v;
}
uint32_t Get32(const uint8_t*& p)
{
    const uint32_t v = GetLe32(p);
    p += 4;
    return v;
}
float GetF32(const uint8_t*& p)
{
    const float v = GetLeF32(p);
    p += 4;
    return v;
}

// Rounds and clamps a non-negative scaled value into 0..max; NaN gives 0.
uint32_t Scaled(float v, float scale, uint32_t max)
{
    float s = v * scale;
    if (!(s > 0.0f))
        return 0;
    // Compared before converting, so a huge value or infinity gives max instead of an out-of-range
    // integer conversion.
    if (s >= float(max))
        return max;
    return uint32_t(RoundToInt(s));
}

}  // namespace

void CarStatePack(const CarStateRecord& r, uint8_t out[CAR_STATE_BYTES])
{
    // Bytes 3 and 11 are written as 0 whatever the record holds. With them the position starts at
    // byte 12, and the 32-bit fields all fall on multiples of four.
    uint8_t* p = out;
    Put16(p, r.tick);
    *p++ = r.playerId;
    *p++ = 0;
    Put16(p, r.steer);
    *p++ = r.throttle;
    *p++ = r.brake;
    *p++ = r.gearBits;
    *p++ = r.lookBits;
    *p++ = r.controlBits;
    *p++ = 0;
    for (int32_t v : r.pos)
        Put32(p, uint32_t(v));
    for (int16_t v : r.axisX)
        Put16(p, uint16_t(v));
    for (int16_t v : r.axisY)
        Put16(p, uint16_t(v));
    PutF32(p, r.speed);
    Put32(p, r.velDir);
    PutF32(p, r.angMom);
    Put32(p, r.angMomDir);
    Put16(p, r.engineSpeed);
    Put16(p, r.turboSpeed);
    for (int16_t v : r.wheelSpeed)
        Put16(p, uint16_t(v));
    for (uint8_t v : r.suspension)
        *p++ = v;
}

void CarStateUnpack(CarStateRecord& r, const uint8_t in[CAR_STATE_BYTES])
{
    // Needs all 68 bytes present and checks no values; CarStateValuesValid has to pass before the
    // numbers are used.
    const uint8_t* p = in;
    r.tick = Get16(p);
    r.playerId = *p++;
    r.zero3 = *p++;
    r.steer = Get16(p);
    r.throttle = *p++;
    r.brake = *p++;
    r.gearBits = *p++;
    r.lookBits = *p++;
    r.controlBits = *p++;
    r.zero11 = *p++;
    for (int32_t& v : r.pos)
        v = int32_t(Get32(p));
    for (int16_t& v : r.axisX)
        v = int16_t(Get16(p));
    for (int16_t& v : r.axisY)
        v = int16_t(Get16(p));
    r.speed = GetF32(p);
    r.velDir = Get32(p);
    r.angMom = GetF32(p);
    r.angMomDir = Get32(p);
    r.engineSpeed = Get16(p);
    r.turboSpeed = Get16(p);
    for (int16_t& v : r.wheelSpeed)
        v = int16_t(Get16(p));
    for (uint8_t& v : r.suspension)
        v = *p++;
}

uint32_t PackDirection(const Vec3& unit)
{
    const float c[3] = {unit.x, unit.y, unit.z};
    uint32_t out = 0;
    for (int k = 0; k < 3; k++) {
        int v = std::isfinite(c[k]) ? RoundToInt(c[k] * 511.0f) : 0;
        v = v < -511 ? -511 : (v > 511 ? 511 : v);
        // Three signed 10-bit fields: x in bits 22 to 31, y in 12 to 21, z in 2 to 11, with the
        // low two bits zero. x = 1 gives 511, or 0x7FC00000; x = -1 gives 0x201 in the field, or
        // 0x80400000.
        out |= (uint32_t(v) & 0x3FF) << (22 - 10 * k);
    }
    return out;
}

void UnpackDirection(uint32_t packed, int v[3])
{
    for (int k = 0; k < 3; k++) {
        // Sign-extend the 10-bit field by moving it to the top of the word.
        int32_t field = int32_t(packed << (10 * k));
        // The signed shift brings the sign down with the value: 0x80400000 gives -511. A received
        // field may also hold -512, which PackDirection does not produce.
        v[k] = field >> 22;
    }
}

uint16_t PackEngineSpeed(float w)
{
    // Values from 3141.59 up saturate at 65535, and negative ones become 0. One unit is about
    // 0.048, so 628.32 is sent as 13107.
    return uint16_t(Scaled(w, 65535.0f / 3141.59f, 65535));
}
uint16_t PackTurboSpeed(float w)
{
    return uint16_t(Scaled(w, 65535.0f / 15707.96f, 65535));
}
int16_t PackWheelSpeed(float w)
{
    if (!std::isfinite(w))
        return 0;
    float s = w * (32767.0f / 3141.59f);
    // Signed, so backward rotation survives. The limit is symmetric: -32768 is not produced.
    s = s < -32767.0f ? -32767.0f : (s > 32767.0f ? 32767.0f : s);
    return int16_t(RoundToInt(s));
}
float UnpackEngineSpeed(uint16_t v)
{
    return float(v) * (3141.59f / 65535.0f);
}
float UnpackTurboSpeed(uint16_t v)
{
    return float(v) * (15707.96f / 65535.0f);
}
float UnpackWheelSpeed(int16_t v)
{
    return float(v) * (3141.59f / 32767.0f);
}

uint8_t PackSuspension(float position, float maxTravel)
{
    if (!(maxTravel > 0.0f))
        return 0;
    // Sent as a fraction of the travel: 0.02 of 0.1 becomes 51. UnpackSuspension gives 0.02 back
    // only with the same maxTravel, so both ends must agree on it.
    return uint8_t(Scaled(position, 255.0f / maxTravel, 255));
}
float UnpackSuspension(uint8_t v, float maxTravel)
{
    return maxTravel > 0.0f ? float(v) * maxTravel / 255.0f : 0.0f;
}

bool CarStateValuesValid(const CarStateRecord& r, std::string* why)
{
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    for (int32_t c : r.pos)
        if (c > CAR_STATE_MAX_COORD || c < -CAR_STATE_MAX_COORD)
            return fail("position outside the world");
    // The finite test is needed because a NaN would pass both comparisons.
    if (!std::isfinite(r.speed) || r.speed < 0.0f || r.speed > CAR_STATE_MAX_SPEED)
        return fail("speed not believable");
    if (!std::isfinite(r.angMom) || r.angMom < 0.0f)
        return fail("angular momentum not believable");
    // Both axes about unit length (32767) and at right angles, within the 16-bit rounding.
    int64_t xx = 0, yy = 0, xy = 0;
    for (int k = 0; k < 3; k++) {
        xx += int64_t(r.axisX[k]) * r.axisX[k];
        yy += int64_t(r.axisY[k]) * r.axisY[k];
        xy += int64_t(r.axisX[k]) * r.axisY[k];
    }
    const int64_t unit = int64_t(32767) * 32767;
    // Squared lengths may lie between half and twice the unit, and the last test limits the cosine
    // between the axes to 1/4, about 14.5 degrees off a right angle. The length tests must come
    // first: they hold xy to 2 * unit, so xy * xy fits in 64 bits, which it might not for
    // arbitrary 16-bit axes.
    if (xx < unit / 2 || yy < unit / 2 || xx > unit * 2 || yy > unit * 2 || xy * xy > xx * yy / 16)
        return fail("orientation axes not a rotation");
    return true;
}

bool CarStateAcceptable(const CarStateRecord& r, int senderConnection, int ownerConnection,
                        std::string* why)
{
    // A negative owner means nobody may send for this player, even if the sender's number is
    // negative too.
    if (ownerConnection < 0 || senderConnection != ownerConnection) {
        if (why)
            *why = "sender does not own the player";
        return false;
    }
    return CarStateValuesValid(r, why);
}

// --- Applying records to a car ---

RemoteViewState RemoteView;

namespace {

constexpr int STATE_MAX_AGE = 100;        // steps: an older record times the car out
constexpr int STATE_TIMEOUT_STEPS = 150;  // steps without a record
constexpr int RESET_QUIET_STEPS = 100;    // steps after a reset request

bool InList(const Car* const* list, int count, const Car* car)
{
    // A null list counts as empty.
    for (int i = 0; list && i < count; i++)
        if (list[i] == car)
            return true;
    return false;
}

Vec3 Normalised(const Vec3& v)
{
    float len = Vec3Length(v);
    return len > 0.0f ? Vec3Scale(v, 1.0f / len) : Vec3{0.0f, 0.0f, 0.0f};
}

Vec3 Direction(uint32_t packed)
{
    int v[3];
    UnpackDirection(packed, v);
    // Not normalised again, so the length is off from 1 by the 10-bit rounding.
    return {float(v[0]) / 511.0f, float(v[1]) / 511.0f, float(v[2]) / 511.0f};
}

Matrix3 OrientFromRecord(const CarStateRecord& r)
{
    Vec3 x = {float(r.axisX[0]) / 32767.0f, float(r.axisX[1]) / 32767.0f,
              float(r.axisX[2]) / 32767.0f};
    Vec3 y = {float(r.axisY[0]) / 32767.0f, float(r.axisY[1]) / 32767.0f,
              float(r.axisY[2]) / 32767.0f};
    // The sent axes are only nearly perpendicular after rounding. y keeps its direction, z is made
    // perpendicular to both, and x is rebuilt from y and z, which leaves a proper rotation.
    // Parallel axes would make z zero; CarStateValuesValid has to rule them out beforehand.
    y = Normalised(y);
    Vec3 z = Normalised(Vec3Cross(x, y));
    x = Vec3Cross(y, z);
    Matrix3 m;
    for (int row = 0; row < 3; row++) {
        const float* cx = &x.x;
        const float* cy = &y.x;
        const float* cz = &z.x;
        m.m[row][0] = cx[row];
        m.m[row][1] = cy[row];
        m.m[row][2] = cz[row];
    }
    return m;
}

// Angular velocity (world) of an angular momentum (world) for the car's inertia.
Vec3 AngularVelocity(const Car& car, const Matrix3& orient, const Vec3& angMom)
{
    // InvInertia belongs to the car's own frame: the momentum is turned into that frame,
    // multiplied, and the result turned back to world axes.
    return MatrixApply(orient, MatrixApply(car.InvInertia, MatrixApplyTransposed(orient, angMom)));
}

// Whether the car is simulated fully (Active) and whether it takes the cheap single step.
void Decide(Car& car)
{
    const RemoteViewState& v = RemoteView;
    bool active = true;
    if (v.replayFastForward) {
        active = false;
    } else if (!DedicatedLevel && MpSpeedupOpt) {
        // Read and cleared together, so it answers for the time since the previous record that
        // came through here.
        const bool seen = car.DrawnSinceState != 0;
        car.DrawnSinceState = 0;
        if (seen) {
            active = true;
        } else if (!v.layoutEditor) {
            active = v.cameraMode == 1 || v.cameraMode == 2;
            for (int i = 0; !active && v.localCars && i < v.localCount; i++) {
                const Car* local = v.localCars[i];
                if (!local || local == &car)
                    continue;
                const float d = FxDistance(car.Pos, local->Pos);
                if (d >= 60.0f)
                    continue;
                const float gap = d - car.Radius - local->Radius;
                // Near means under 4 m between the bounding spheres, or less than the two speeds
                // would close in one second: 20 and 30 m/s give 50 m. From 60 m between centres no
                // speed counts.
                active = gap < 4.0f || gap < 1.0f * (car.Speed + local->Speed);
            }
        } else {
            active = InList(v.editorCars, v.editorCount, &car) || v.replaySeeking;
        }
    }

    bool single;
    if (v.replayFastForward) {
        single = true;
    } else if (DedicatedLevel) {
        single = false;
    } else if (!v.layoutEditor) {
        // The viewed car itself, or any car while none is viewed, gets the full step.
        if (!v.viewedCar || v.viewedCar == &car)
            single = false;
        else if (FxDistance2D(car.Pos, v.viewedCar->Pos) >= 120.0f)
            single = true;
        else
            single = !InList(v.nearCamera, v.nearCount, &car);
    } else {
        single = !(InList(v.nearCamera, v.nearCount, &car) ||
                   InList(v.soundList, v.soundCount < 5 ? v.soundCount : 5, &car));
    }
    car.SingleStep = single ? 1 : 0;
    // A car on the full step must be active, so this overrides the choice above. It also makes a
    // car active on a dedicated level outside replay fast-forward.
    if (!single)
        active = true;
    car.Active = active ? 1 : 0;
}

uint16_t Word255(int byte)
{
    // Multiplies by 257: 128 becomes 32896, and the sender's shift by 8 gives 128 again.
    return static_cast<uint16_t>(byte * 65535 / 255);
}
uint16_t Word3(int quarter)
{
    // The four levels are 0, 21845, 43690 and 65535.
    return static_cast<uint16_t>(quarter * 65535 / 3);
}

}  // namespace

CarStateResult CarApplyNetState(Car& car, const CarStateRecord& r, int tick)
{
    // A record is taken whole or not at all: check everything that moves the car first.
    if (!CarStateValuesValid(r))
        return CAR_STATE_REFUSED;
    const Matrix3 orient = OrientFromRecord(r);
    const Vec3 angMom = Vec3Scale(Direction(r.angMomDir), r.angMom);
    const Vec3 angVel = AngularVelocity(car, orient, angMom);
    // Written negated so that a NaN is refused too. Nothing in the car has been written up to
    // here, so a refusal leaves it as it was.
    if (!(Vec3Length(angVel) <= CAR_STATE_MAX_ANG_VEL))
        return CAR_STATE_REFUSED;

    // Noted even when the record is then ignored, so that CarDeadReckon does not time the car out
    // during the quiet period.
    car.LastStateStep = car.StepCount;
    // With LastPosSendStep at 5000, records are ignored until StepCount reaches 5100, so older
    // states cannot undo the reset.
    if (car.StepCount < car.LastPosSendStep + RESET_QUIET_STEPS)
        return CAR_STATE_IGNORED;

    // Uses the tick argument, not the record's 16-bit tick, so the caller must pass it on the same
    // scale as StepCount. It is negative for a record from ahead of this car.
    const int age = car.StepCount - tick;
    // A record that is too old makes the car inactive, but its controls and motion are still taken
    // below.
    if (age > STATE_MAX_AGE) {
        car.RemoteTimeout = 1;
        car.RemoteAge = float(age) * 0.01f;
        car.Active = 0;
        car.DrawnSinceState = 0;
    } else {
        car.RemoteTimeout = 0;
        Decide(car);
    }

    // Controls and lights. The gear is one the car has.
    int gear = r.gearBits & 15;
    // With 6 gears a sent 9 becomes 5, the last index; a car without gears gets 0.
    if (gear > car.GearCount - 1)
        gear = car.GearCount > 0 ? car.GearCount - 1 : 0;
    car.Gear = car.GearShown = static_cast<uint8_t>(gear);
    car.IndicatorMode = (r.gearBits >> 4) & 3;
    // Only moves the phase from 0 to 1; a clear bit never takes it back.
    if ((r.gearBits & 0x40) && car.TimingPhase == 0)
        car.TimingPhase = 1;
    car.RemoteHold = (r.gearBits >> 7) & 1;
    if (car.RemoteHold) {
        car.StopStep = car.LastInputStep = car.StepCount;
        car.RestCount = 0;
    }
    car.CarInputs[CAR_INPUT_LOOK] = r.lookBits & 7;
    car.TcOff = (r.lookBits >> 7) & 1;
    car.StartRequest = r.controlBits & 1;
    car.Headlights = (r.controlBits >> 1) & 1;
    // Only the on/off bit is sent; the speed comes from this machine's own limit.
    car.PitLimiterKmh = (r.controlBits & 8) ? static_cast<uint8_t>(PitSpeedLimit()) : 0;
    car.CarInputs[CAR_INPUT_CLUTCH] = Word3((r.controlBits >> 4) & 3);
    car.CarInputs[CAR_INPUT_HANDBRAKE] = Word3((r.controlBits >> 6) & 3);
    car.CarInputs[CAR_INPUT_STEER] = r.steer;
    car.CarInputs[CAR_INPUT_THROTTLE] = Word255(r.throttle);
    car.CarInputs[CAR_INPUT_BRAKE] = Word255(r.brake);
    const uint32_t ignition = (r.controlBits >> 2) & 1;
    // Acts only on a change, otherwise each record would run the starter or stop the engine again.
    if (ignition != (car.Engine.Ignition ? 1u : 0u)) {
        if (ignition) {
            const int starter = EngineStarterStep(car.Engine);
            car.StarterSound = PhysCarSoundRunning() ? static_cast<uint8_t>(starter) : 0;
        } else {
            EngineStop(car.Engine);
        }
    }

    if (!DedicatedLevel) {
        const float a = SteerAngleFromInput(car, r.steer);
        if (car.Awake && a != car.SteerTarget) {
            // All four angles are set together and the rate cleared, so the wheels take the sent
            // angle at once with no leftover movement.
            car.SteerTarget = car.SteerPrev = car.SteerSub = car.SteerAngle = a;
            car.SteerRate = 0.0f;
        }
    } else {
        car.SteerTarget = car.SteerPrev = car.SteerSub = car.SteerAngle = 0.0f;
    }
    car.Engine.EngineSpeed = UnpackEngineSpeed(r.engineSpeed);
    car.Engine.TurboSpeed = UnpackTurboSpeed(r.turboSpeed);

    // Motion: taken when the copy has drifted by more than 1/16 m or either is moving.
    bool corrected = false;
    for (int k = 0; k < 3; k++) {
        // Widened first, because two 32-bit coordinates can differ by more than 32 bits hold.
        const int64_t d = int64_t((&car.Pos.x)[k]) - r.pos[k];
        if (d > 4096 || d < -4096)
            corrected = true;
    }
    if (r.speed > 0.1f || car.Speed > 0.1f)
        corrected = true;
    // A copy at rest and close enough keeps its own pose, so repeated records do not nudge a
    // standing car.
    if (corrected) {
        car.Orient = orient;
        car.Pos = {r.pos[0], r.pos[1], r.pos[2]};
        car.Speed = r.speed;
        car.Vel = Vec3Scale(Direction(r.velDir), r.speed);
        car.AngMom = angMom;
        car.AngVel = angVel;
        // The record has room for four wheels.
        for (int i = 0; i < car.WheelCount && i < 4; i++) {
            WheelState& w = car.Wheels[i];
            w.AngVel = UnpackWheelSpeed(r.wheelSpeed[i]);
            w.Compression = UnpackSuspension(r.suspension[i], w.MaxCompression);
            WheelGeometry(w, CarWheelDef(car, w));
            // Slip and contact values describe the pose just replaced, so they are cleared.
            w.CompressionVel = 0.0f;
            w.CombinedSlip = w.SlipMark = 0.0f;
            w.InContact = w.ProbeTouch = w.SideContact = w.SideTouch = 0;
        }
    }
    // Stored in packed form, with bytes 3 and 11 zeroed.
    CarStatePack(r, car.LastState);

    car.RemoteAge = age < 1 ? 0.0f : float(age) * 0.01f;
    if (corrected && age >= 1) {
        if (!DedicatedLevel) {
            // An inactive copy is moved along a straight line in one go: 20 steps at 30 m/s is 6
            // m, or 393216 units. A timed-out copy matches neither branch and stays at the sent
            // position.
            if (!car.Active && car.RemoteTimeout != 1) {
                const float t = float(age) * 0.01f * 65536.0f;
                car.Pos.x = FxWrapAdd(car.Pos.x, RoundToInt(t * car.Vel.x));
                car.Pos.y = FxWrapAdd(car.Pos.y, RoundToInt(t * car.Vel.y));
                car.Pos.z = FxWrapAdd(car.Pos.z, RoundToInt(t * car.Vel.z));
            } else if (car.Active) {
                // Catch up with the present: the steps since the record, without the
                // effects that belong to the live step (flash timer, skid marks).
                ExtrapolationStep = 1;
                // Impulses left from before the correction must not act on the new pose.
                car.ImpulseIn = car.AngImpulseIn = {0.0f, 0.0f, 0.0f};
                const float gravity = TrackWorld ? TrackWorld->Gravity : -9.81f;
                // At most 100 rounds, since an older record has already made the car inactive.
                for (int i = 0; i < age; i++) {
                    car.PhysObjPrepare(0.01f);
                    PhysObjCollide(car, 0.01f, 0);
                    car.PhysObjStep(0.01f, gravity);
                }
                // The flag is global, so it has to be cleared before any live step runs.
                ExtrapolationStep = 0;
            }
        } else if (car.Active) {
            // LastStateStep was set to the current step above, so these calls start with an age of
            // 0 and not near the timeout.
            for (int i = 0; i < age; i++)
                CarDeadReckon(car);
        }
    }

    // Only for the first record applied, and after the catch-up, so the path search starts from
    // the corrected position.
    if (!car.RemotePlaced) {
        FollowerReset(car.Follower);
        FollowerFind(car.Follower, car.Pos, 0);
        car.RemotePlaced = 1;
        if (CarGraphics.remotePlaced)
            CarGraphics.remotePlaced(car);
    }
    return CAR_STATE_APPLIED;
}

void CarDeadReckon(Car& car)
{
    const int since = car.StepCount - car.LastStateStep;
    // The 151st step without a record stops the copy where it is; CarApplyNetState can revive it
    // with a fresh one.
    if (since > STATE_TIMEOUT_STEPS) {
        car.RemoteTimeout = 1;
        car.Active = 0;
        car.RemoteAge = float(since) * 0.01f;
    }
    if (!car.Active)
        return;
    // 655.36 is 65536 units per metre times 0.01 s: 30 m/s moves 19661 units, about 0.3 m.
    car.Pos.x = FxWrapAdd(car.Pos.x, RoundToInt(car.Vel.x * 655.36f));
    car.Pos.y = FxWrapAdd(car.Pos.y, RoundToInt(car.Vel.y * 655.36f));
    car.Pos.z = FxWrapAdd(car.Pos.z, RoundToInt(car.Vel.z * 655.36f));
    // Overlap tests read PredPos, so it has to follow the moved position.
    car.PredPos = car.Pos;
    CarStopCheck(&car);
}

void CarStateFromCar(const Car& car, uint16_t tick, uint8_t playerId, CarStateRecord& r)
{
    // Cleared first, so a car with fewer than four wheels sends zeros for the rest.
    r = CarStateRecord{};
    r.tick = tick;
    r.playerId = playerId;
    r.steer = car.CarInputs[CAR_INPUT_STEER];
    // With the limiter on, the engine's actual throttle is sent instead of the pedal, so the copy
    // runs on the limited value.
    r.throttle = car.PitLimiterKmh ? uint8_t(Scaled(car.Engine.Throttle, 255.0f, 255))
                                   : uint8_t(car.CarInputs[CAR_INPUT_THROTTLE] >> 8);
    r.brake = uint8_t(car.CarInputs[CAR_INPUT_BRAKE] >> 8);
    r.gearBits = uint8_t((car.Gear & 15) | ((car.IndicatorMode & 3) << 4) |
                         (car.TimingPhase != 0 ? 0x40 : 0) | (car.PitHold ? 0x80 : 0));
    r.lookBits = uint8_t((car.CarInputs[CAR_INPUT_LOOK] & 7) | (car.TcOff ? 0x80 : 0));
    // Rounds to the nearest of four levels: 30000 gives 122767 / 65535 = 1, which Word3 turns back
    // into 21845.
    const int clutch = (car.CarInputs[CAR_INPUT_CLUTCH] * 3 + 32767) / 65535;
    const int handbrake = (car.CarInputs[CAR_INPUT_HANDBRAKE] * 3 + 32767) / 65535;
    r.controlBits = uint8_t((car.StartRequest & 1) | ((car.Headlights & 1) << 1) |
                            ((car.Engine.Ignition ? 1 : 0) << 2) | (car.PitLimiterKmh ? 8 : 0) |
                            (clutch << 4) | (handbrake << 6));
    r.pos[0] = car.Pos.x;
    r.pos[1] = car.Pos.y;
    r.pos[2] = car.Pos.z;
    for (int k = 0; k < 3; k++) {
        // Only the first two columns are sent; OrientFromRecord rebuilds the third.
        r.axisX[k] = int16_t(RoundToInt(car.Orient.m[k][0] * 32767.0f));
        r.axisY[k] = int16_t(RoundToInt(car.Orient.m[k][1] * 32767.0f));
    }
    const float speed = Vec3Length(car.Vel);
    r.speed = speed;
    // Length and direction travel separately, and a zero vector is sent as direction 0 to avoid
    // dividing by zero.
    r.velDir = PackDirection(speed > 0.0f ? Vec3Scale(car.Vel, 1.0f / speed) : Vec3{0, 0, 0});
    const float am = Vec3Length(car.AngMom);
    r.angMom = am;
    r.angMomDir = PackDirection(am > 0.0f ? Vec3Scale(car.AngMom, 1.0f / am) : Vec3{0, 0, 0});
    r.engineSpeed = PackEngineSpeed(car.Engine.EngineSpeed);
    r.turboSpeed = PackTurboSpeed(car.Engine.TurboSpeed);
    for (int i = 0; i < car.WheelCount && i < 4; i++) {
        r.wheelSpeed[i] = PackWheelSpeed(car.Wheels[i].AngVel);
        r.suspension[i] = PackSuspension(car.Wheels[i].Compression, car.Wheels[i].MaxCompression);
    }
}
