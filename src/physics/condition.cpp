/*
 * Converts a car's damage, wear, temperatures and fuel to packet bytes and back, and turns hard
 * body contacts into dents. FillCarCondition and ApplyWheelCondition mirror each other: the byte
 * places, shifts and scales in one must match the other. CarImpactStep picks the contact points
 * that were hit, adds each hit to the car's impact list, then has RestoreCarShape undo the old
 * dents and DentCarBody replay the list. That order matters, because DentCarBody adds to whatever
 * shape it finds. Directions and strengths are read back from their packed form on the sending
 * machine too, so it dents with the same rounded values as its peers.
 */
#include "physics/condition.h"

#include <cmath>
#include <cstring>

#include "core/byteorder.h"
#include "core/fixed.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/carcontact.h"
#include "physics/carmass.h"
#include "physics/carsetup.h"
#include "physics/racehooks.h"
#include "physics/services.h"
#include "physics/vec3.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kGravity = 9.81f;
// A contact point whose impact has been taken (beyond the contact states of the physics
// object); it stays so until the contact ends or presses in again.
constexpr uint8_t kContactCounted = 3;
// Temperature codes: 293.15 K + code x 180 / 63 (20 to 200 degrees C in 63 steps).
constexpr float kTempStep = 180.0f / 63.0f;

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Values outside 0 to 1 saturate instead of wrapping: 0.2 gives 51, 1.3 gives 255.
uint8_t Byte01(float v)
{
    return static_cast<uint8_t>(ClampInt(RoundToInt(v * 255.0f), 0, 255));
}

// A damage byte: 0 intact, 255 broken, and in between never 0 or 255, so that the receiver
// reads the state the sender has.
uint8_t DamageByte(uint8_t state, float bend, float scale)
{
    if (state == 0)
        return 0;
    if (state == 3)
        return 255;
    // The limits 1 and 254 keep the end codes free. A bend of 0.001 of the scale rounds to 0 but
    // is sent as 1, and a full-scale bend that has not broken is sent as 254.
    return static_cast<uint8_t>(ClampInt(RoundToInt(bend * 255.0f / scale), 1, 254));
}

uint32_t TempCode(uint8_t code)
{
    // The cap keeps a code inside its six bits; a larger one would spill into the neighbouring
    // field of the packed word.
    return code > 63 ? 63u : code;
}

float TempFromCode(int code)
{
    return 293.15f + static_cast<float>(code) * kTempStep;
}

void ApplyArm(uint8_t byte, float& bend, uint8_t& state, float scale)
{
    // The inverse of DamageByte: 51 gives a bend of 0.2 x scale with state 1, and 255 the full
    // scale with state 3. A zero byte repairs a damaged arm and leaves an intact one untouched.
    if (byte != 0) {
        bend = static_cast<float>(byte) / 255.0f * scale;
        state = byte == 255 ? 3 : 1;
    } else if (state != 0) {
        bend = 0.0f;
        state = 0;
    }
}

void ApplyWheelCondition(Car& car, WheelState& w, const uint8_t* p)
{
    // p points at the wheel's 12 bytes: suspension, arm 2, arm 1, signed toe, then two
    // little-endian words. The length is not checked here; ApplyCarCondition has done that.
    const WheelDef& def = CarWheelDef(car, w);
    const AxleSetup& block = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1];
    float r = def.TyreRadius;

    // Suspension bend.
    if (p[0] != 0) {
        w.SuspBend = static_cast<float>(p[0]) / 255.0f * 0.03f * r;
        if (p[0] == 255) {
            // The state test makes the break happen once, although later packets keep repeating
            // 255.
            if (w.SuspState != 3)
                WheelBreakSuspension(w);
        } else {
            w.SuspState = 1;
        }
    } else if (w.SuspState != 0) {
        // A wheel coming back from broken takes its spring and damping rates from the setup again;
        // one that was merely bent goes straight to clearing the bend.
        if (w.SuspState == 3 && w.SuspensionType != 0) {
            w.SpringRate = block.spring;
            w.BumpDamping = block.bump;
            w.ReboundDamping = block.rebound;
        }
        w.SuspBend = 0.0f;
        w.SuspState = 0;
    }
    // Arms.
    ApplyArm(p[1], w.Arm2Bend, w.Arm2State, 0.333f * def.ArmLength1);
    ApplyArm(p[2], w.Arm1Bend, w.Arm1State, 0.333f * def.ArmLength1);
    // Toe.
    int8_t toe = static_cast<int8_t>(p[3]);
    if (toe != 0) {
        // Full scale is 22.5 degrees, so a code of 64 is about 11.3 degrees.
        w.ToeBend = static_cast<float>(toe) * (kPi / 8.0f) / 127.0f;
        w.SteerState = (toe == 127 || toe == -127) ? 3 : 1;
    } else if (w.SteerState != 0) {
        // ToeBend also holds the setup's toe, so a repaired wheel returns to that and not to zero.
        // Setup value 9 is straight, and 18 gives 0.005 pi rad, about 0.9 degrees.
        w.ToeBend = (static_cast<float>(block.toe) - 9.0f) * (0.005f * kPi) / 9.0f;
        w.SteerState = 0;
    }
    uint32_t a = GetLe32(p + 4);
    uint32_t b = GetLe32(p + 8);
    // Puncture.
    w.Punctured = (a >> 31) ? 1 : 0;
    // Wear and dirt of the one segment a remote car keeps.
    TreadSegment& seg = w.TreadSegments[0];
    float fresh = 0.03f * r;
    for (int s = 0; s < TREAD_SECTIONS; ++s) {
        uint8_t code = static_cast<uint8_t>((b >> (24 - 3 * s)) & 7);
        // Thickness is rewritten on a change of code alone; otherwise each packet would reset it
        // to the coarse value of its step.
        if (code == w.WearDisplay[s])
            continue;
        w.WearDisplay[s] = code;
        float old = seg.Thickness[s];
        // Code 7 is a full tread and code 0 leaves 30%. With a 0.3 m radius a fresh tread is 9 mm,
        // and code 5 gives 0.8 of that, 7.2 mm.
        float now = fresh * (0.3f + 0.7f * static_cast<float>(code) / 7.0f);
        seg.Thickness[s] = now;
        // Heat goes with the rubber's mass, so scaling it by the same ratio keeps the section's
        // temperature. An old thickness of zero has no ratio and is skipped.
        if (old > 0.0f)
            seg.BulkHeat[s] *= now / old;
    }
    uint8_t dirt = static_cast<uint8_t>((b >> 27) & 7);
    if (dirt != w.DirtDisplay) {
        w.DirtDisplay = dirt;
        seg.Dirt = static_cast<float>(dirt) * 0.16f / 7.0f;
    }
    // Temperatures: a code 2 or more from the shown one sets its heat store.
    int codes[7];
    for (int s = 0; s < 4; ++s)
        codes[s] = static_cast<int>((a >> (18 - 6 * s)) & 63);
    for (int s = 0; s < 3; ++s)
        codes[4 + s] = static_cast<int>((b >> (12 - 6 * s)) & 63);
    for (int k = 0; k < 7; ++k) {
        // One code is about 2.9 K, so a difference of a single step, which rounding alone can
        // cause, leaves the heat store as it is.
        if (AbsDiff(codes[k], w.TempDisplay[k]) < 2)
            continue;
        w.TempDisplay[k] = static_cast<uint8_t>(codes[k]);
        float T = TempFromCode(codes[k]);
        if (k < 3) {
            // Heat is temperature x mass x specific heat. The mass uses the thickness set by the
            // wear loop above, so wear has to be applied first.
            seg.BulkHeat[k] = T * def.SectionArea * seg.Thickness[k] * RUBBER_DENSITY * RUBBER_HEAT;
        } else if (k == 3) {
            w.AirHeat = T * w.AirMass * AIR_HEAT;
        } else if (k < 6) {
            seg.CarcassHeat[k - 4] =
                T * r * 0.015f * def.CarcassArea * RUBBER_DENSITY * RUBBER_HEAT;
        } else {
            w.RimHeat = T * def.RimHeatFactor * RIM_DENSITY_HEAT;
        }
    }
}

}  // namespace

uint16_t PackImpactDirection(const Vec3& n)
{
    // The mask keeps bits 15 to 11 and so rounds down in steps of 1/15: 1.0 survives exactly, 0.5
    // becomes 7/15 and -0.5 becomes -8/15.
    auto top5 = [](float v) {
        int i = ClampInt(RoundToInt(v * 30720.0f), -32768, 32767);
        return static_cast<uint16_t>(static_cast<uint16_t>(i) & 0xF800u);
    };
    // x takes bits 15 to 11, y bits 10 to 6 and z bits 5 to 1; bit 0 stays clear.
    return static_cast<uint16_t>(top5(n.x) | (top5(n.y) >> 5) | (top5(n.z) >> 10));
}

Vec3 UnpackImpactDirection(uint16_t packed)
{
    // Each field is first shifted to the top of the 16 bits, so that the signed cast restores its
    // sign. The result is not normalised again and may be slightly off unit length.
    auto value = [](unsigned bits) {
        return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(bits & 0xF800u))) /
               30720.0f;
    };
    return {value(packed), value(static_cast<unsigned>(packed) << 5),
            value(static_cast<unsigned>(packed) << 10)};
}

void FillCarCondition(const Car& car, uint8_t out[CAR_CONDITION_BYTES], uint8_t playerId)
{
    // Bytes 5 to 7 and the blocks of wheels the car lacks stay zero.
    std::memset(out, 0, CAR_CONDITION_BYTES);
    out[0] = PKT_CAR_CONDITION;
    out[1] = playerId;
    out[2] = Byte01(car.Engine.Health);
    out[3] = Byte01(car.Engine.ClutchWear);
    out[4] = car.FuelCapacity > 0.0f ? Byte01(car.Fuel / car.FuelCapacity) : 0;
    int n = car.WheelCount < 4 ? car.WheelCount : 4;
    for (int i = 0; i < n; ++i) {
        const WheelState& w = car.Wheels[i];
        const WheelDef& def = CarWheelDef(car, w);
        uint8_t* p = out + 8 + 12 * i;
        p[0] = DamageByte(w.SuspState, w.SuspBend, 0.03f * def.TyreRadius);
        p[1] = DamageByte(w.Arm2State, w.Arm2Bend, 0.333f * def.ArmLength1);
        p[2] = DamageByte(w.Arm1State, w.Arm1Bend, 0.333f * def.ArmLength1);
        int toe = 0;
        // Broken is sent as 127 with the sign of the bend. A lesser bend stays within 126, and one
        // that rounds to 0 goes out as 1 or -1, because 0 means intact.
        if (w.SteerState == 3) {
            toe = w.ToeBend < 0.0f ? -127 : 127;
        } else if (w.SteerState != 0) {
            toe = ClampInt(RoundToInt(w.ToeBend * 127.0f / (kPi / 8.0f)), -126, 126);
            if (toe == 0)
                toe = w.ToeBend < 0.0f ? -1 : 1;
        }
        p[3] = static_cast<uint8_t>(static_cast<int8_t>(toe));
        uint32_t a = (w.Punctured ? 0x80000000u : 0u) | (TempCode(w.TempDisplay[0]) << 18) |
                     (TempCode(w.TempDisplay[1]) << 12) | (TempCode(w.TempDisplay[2]) << 6) |
                     TempCode(w.TempDisplay[3]);
        uint32_t b = (static_cast<uint32_t>(w.DirtDisplay & 7) << 27) |
                     (static_cast<uint32_t>(w.WearDisplay[0] & 7) << 24) |
                     (static_cast<uint32_t>(w.WearDisplay[1] & 7) << 21) |
                     (static_cast<uint32_t>(w.WearDisplay[2] & 7) << 18) |
                     (TempCode(w.TempDisplay[4]) << 12) | (TempCode(w.TempDisplay[5]) << 6) |
                     TempCode(w.TempDisplay[6]);
        PutLe32(p + 4, a);
        PutLe32(p + 8, b);
    }
}

bool ApplyCarCondition(Car& car, const uint8_t* in, int length)
{
    // The checks come before the first write, so a refused packet leaves the car unchanged. The
    // player id in byte 1 is not compared; the caller chooses the car.
    if (!in || length < CAR_CONDITION_BYTES || in[0] != PKT_CAR_CONDITION)
        return false;
    car.Engine.Health = static_cast<float>(in[2]) / 255.0f;
    car.Engine.ClutchWear = static_cast<float>(in[3]) / 255.0f;
    car.Fuel = static_cast<float>(in[4]) / 255.0f * car.FuelCapacity;
    CarUpdateMass(car);
    int n = car.WheelCount < 4 ? car.WheelCount : 4;
    for (int i = 0; i < n; ++i)
        ApplyWheelCondition(car, car.Wheels[i], in + 8 + 12 * i);
    return true;
}

void CarImpactStep(Car& car, PlayerSlot* player)
{
    // The car's weight in newtons: 1000 kg gives 9810 N.
    float threshold = car.Mass * kGravity;
    float c = car.Wheelbase * 0.5f;
    if (!(c > 0.0f) || !car.UndamagedPoints)
        return;
    bool added = false;
    Vec3 cm = car.CentreOfMass;
    for (int i = 0; i < car.PointCount && i < 256; ++i) {
        ContactPoint& p = car.Points[i];
        if (p.State != CONTACT_HELD)
            continue;
        // Marked before the force test, so a contact too weak to dent is also looked at once and
        // not again while it keeps this state.
        p.State = kContactCounted;
        if (!(Vec3Dot(p.Force, p.Normal) > threshold))
            continue;
        // Depth, shared with the other body by stiffness.
        float b = p.PrevDepth;
        b = b < 0.0f ? 0.0f : b > c ? c : b;
        const PhysObj* other = p.Contact.HitObject;
        if (other && other->Stiffness + car.Stiffness > 0.0f) {
            // The stiffer the other body, the more of the depth this car takes; equal stiffness
            // gives half each.
            b *= other->Stiffness / (other->Stiffness + car.Stiffness);
        }
        // No point is pushed further in than 12% of its distance from the centre of mass.
        Vec3 n = MatrixApplyTransposed(car.Orient, p.Normal);
        const Vec3& undamaged = car.UndamagedPoints[i];
        // Measured from the undamaged position, so earlier dents use up the allowance. An undented
        // point 2 m from the centre of mass may move 0.24 m; a push of 0.30 m is over by 0.06 m
        // and is cut to 0.24 m.
        float over = Vec3Length(Vec3Sub(Vec3Add(p.BodyPos, Vec3Scale(n, b)), undamaged)) -
                     0.12f * Vec3Length(Vec3Sub(undamaged, cm));
        if (over > 0.0f) {
            b -= over;
            b = b < 0.0f ? 0.0f : b > c ? c : b;
        }
        // Strength, direction, the list and the packet.
        int strength = RoundToInt(b * 255.0f / c);
        if (strength <= 0)
            continue;
        if (strength > 255)
            strength = 255;
        uint16_t dir = PackImpactDirection(n);
        // An impact the list does not take is neither sent nor dented, which keeps the peers'
        // lists in line with this one.
        if (!CarAddImpact(car, static_cast<uint8_t>(i), static_cast<uint8_t>(strength), dir))
            continue;
        added = true;
        if (MpModeOn && PhysLagOk() && player) {
            uint8_t packet[8] = {PKT_CAR_IMPACT, PhysPlayerId(player)};
            packet[4] = static_cast<uint8_t>(i);
            packet[5] = static_cast<uint8_t>(strength);
            PutLe16(packet + 6, dir);
            PhysQueueGamePacket(packet, 8);
        }
    }
    // Left until after the loop, so that the points are all judged on the shape they had at
    // contact. Restoring first keeps the older impacts from being applied twice.
    if (added) {
        RestoreCarShape(car, true);
        DentCarBody(car);
    }
}

void DentCarBody(Car& car)
{
    float c = car.Wheelbase * 0.5f;
    if (!(c > 0.0f))
        return;
    // A dent reaches c around the struck point, but just a third of c ahead of it along the push.
    float c2 = c * c;
    float front = 0.333f * c;
    int count = car.ImpactCount < CAR_MAX_IMPACTS ? car.ImpactCount : CAR_MAX_IMPACTS;
    for (int k = 0; k < count; ++k) {
        const CarImpact& impact = car.Impacts[k];
        // The index also arrives from peers: only points the car has.
        if (impact.Point >= car.PointCount)
            continue;
        ContactPoint& point = car.Points[impact.Point];
        Vec3 P = point.BodyPos;
        Vec3 n = UnpackImpactDirection(impact.Direction);
        float D = static_cast<float>(impact.Strength) / 255.0f * c;
        // The body meshes and the model's sub-objects belong to the car graphics, which dent
        // them by the same rule (with a per-point factor).
        for (int i = 0; i < car.WheelCount; ++i) {
            WheelState& w = car.Wheels[i];
            // The height comes from BaseHeight, which holds the mount's current z and is moved
            // with the dent below.
            Vec3 q = {w.CurBasePos.x, w.CurBasePos.y, w.BaseHeight};
            Vec3 d = Vec3Sub(q, P);
            float a = Vec3Dot(d, n);
            float d2 = Vec3LengthSq(d);
            if (!(a < front) || !(d2 < c2))
                continue;
            float g = a < 0.0f ? 1.0f : 1.0f - a / front;
            // The push fades with the square of the distance, and linearly ahead of the point.
            // With c = 1.2 m, a mount 0.6 m away and 0.2 m ahead moves about 0.75 x 0.5 = 0.375 of
            // D.
            Vec3 move = Vec3Scale(n, D * (1.0f - d2 / c2) * g);
            w.CurBasePos = Vec3Add(w.CurBasePos, move);
            // The geometry takes the pivot's height from BaseHeight, not CurBasePos.z.
            w.BaseHeight += move.z;
        }
        // The struck point takes the full depth, after the mounts have been measured from its old
        // place. A later impact on the same point starts from here, so list order matters.
        point.BodyPos = Vec3Add(P, Vec3Scale(n, D));
    }
    // The hull's faces follow their moved corners.
    PhysObjHullNormals(car);
}

void RestoreCarShape(Car& car, bool)
{
    // The undented pivot height is the ride height the setup gave it; taking it from there
    // rather than undoing each dent leaves no rounding behind.
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        w.CurBasePos = w.BasePos;
        w.BaseHeight = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1].rideHeight;
    }
    if (car.UndamagedPoints) {
        for (int i = 0; i < car.PointCount; ++i)
            car.Points[i].BodyPos = car.UndamagedPoints[i];
    }
    PhysObjHullNormals(car);
}

void SetCarFuel(Car& car, int percent)
{
    // 40 percent gives 0.4 of the capacity; a negative percent gives an empty tank.
    float share = static_cast<float>(percent) * 0.01f;
    if (share > 1.0f)
        share = 1.0f;
    if (share < 0.0f)
        share = 0.0f;
    car.Fuel = car.FuelCapacity * share;
}

void CarStopMotion(Car& car)
{
    car.StartRequest = 1;
    car.Speed = 0.0f;
    car.Vel = {0.0f, 0.0f, 0.0f};
    car.AngMom = {0.0f, 0.0f, 0.0f};
}
