/*
 * Carries a car's wheel contacts and travelled distance through one physics step. The prepare lays
 * a tyre probe, and for some wheels a side probe, from the predicted pose. The collision methods
 * then record hits from track surfaces, other objects and the ground plane in those probes, and
 * the contact update turns the hits into surfaces and touch flags on each wheel. The rebase shifts
 * the stored wheel positions by the step's displacement and counts distance and fuel for the
 * mileage reports. A short list of body impacts is kept here as well.
 */
#include "physics/carcontact.h"

#include <cmath>

#include "core/byteorder.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/carmass.h"
#include "physics/condition.h"
#include "physics/racehooks.h"
#include "physics/services.h"
#include "physics/tyre.h"
#include "physics/vec3.h"
#include "track/entity.h"
#include "track/material.h"
#include "track/world.h"

namespace {

// Mileage is reported every 2048 m (16.16) or 1.92 litres (litres x 6553600).
constexpr int32_t kMileageDistReport = 0x8000000;
constexpr int32_t kMileageFuelReport = 0xC00000;
// Counters this far past a report are taken as corrupt and restart from 0.
constexpr int32_t kMileageDistLimit = 0x10000000;
// Each limit is twice its report value: 4096 m and 3.84 litres.
constexpr int32_t kMileageFuelLimit = 0x1800000;
// Up vector z beyond which the car counts as upright (45 degrees).
constexpr float kUpright = 0.7071f;

Vec3 Zero3()
{
    return {0.0f, 0.0f, 0.0f};
}

Vec3 Column(const Matrix3& m, int c)
{
    return {m.m[0][c], m.m[1][c], m.m[2][c]};
}

// The wheel's steering rotation about its steering axis, then the car's orientation.
Matrix3 WheelTurn(const Matrix3& orient, WheelState& w)
{
    Matrix3 m;
    MatrixProduct(orient, WheelSteerTurn(w), m);
    return m;
}

// Contact surface from a probe hit: a surface that goes on starts from where the last
// step's surface ended.
void TakeSurface(WheelSurface& s, const ContactProbe& probe, const FxVector& pos, bool wasTouching,
                 float grip)
{
    // A is the surface at the start of the step and B at its end. The rebase has already taken the
    // displacement off SurfPosB, which is why it can be used here as the new start.
    if (wasTouching) {
        s.SurfPosA = s.SurfPosB;
        s.NormalA = s.NormalB;
    }
    s.SurfPosB = FxDiffMetres(probe.HitPos, pos);
    s.NormalB = probe.HitNormal;
    // A first contact has no earlier surface, so both ends are made equal and the surface shows no
    // movement over the step.
    if (!wasTouching) {
        s.SurfPosA = s.SurfPosB;
        s.NormalA = s.NormalB;
    }
    s.GripA = s.GripB;
    s.GripB = grip;
}

// A wheel whose suspension is broken or pressed past its travel makes the simple step test
// the body against the track after all.
bool WheelNeedsBodyTest(const WheelState& w)
{
    return w.SuspState == 3 || w.Compression > w.MaxCompression;
}

// SideProbeSide is 0 for a wheel without a side probe; otherwise it scales the axle direction, and
// its sign picks the side the probe points to.
bool IsSideWheel(const WheelState& w)
{
    return w.SideProbeSide != 0.0f;
}

}  // namespace

// Probes that hit the ground plane point here, so it must outlive them. Its zero flags make a side
// contact with the ground give SideTouch 1.
WorldMaterial GroundPlaneMaterial = {0, 0};

// Returns the fuel level after a stop, in litres, not the amount added. A negative percentage
// means a full tank; otherwise the percentage of capacity is added to what is left. With 20 of 80
// litres and 50 percent, the share is 0.25 + 0.5 = 0.75, giving 60 litres; 100 percent would be
// capped at 80.
float CarFuelFill(const Car& car, int pitFuelPercent)
{
    if (pitFuelPercent < 0)
        return car.FuelCapacity;
    // Written as a negation so that a NaN capacity is turned away along with zero, before the
    // division.
    if (!(car.FuelCapacity > 0.0f))
        return 0.0f;
    float share = car.Fuel / car.FuelCapacity + static_cast<float>(pitFuelPercent) * 0.01f;
    if (share > 1.0f)
        share = 1.0f;
    return share * car.FuelCapacity;
}

// Returns 1 when the impact is stored and 0 when the list is full of impacts at least as strong. A
// full list gives up its weakest entry, the oldest one among equals, and only to a strictly
// stronger impact.
int CarAddImpact(Car& car, uint8_t point, uint8_t strength, uint16_t direction)
{
    CarImpact impact;
    impact.Point = point;
    impact.Strength = strength;
    impact.Direction = direction;
    if (car.ImpactCount < 0)
        car.ImpactCount = 0;
    if (car.ImpactCount < CAR_MAX_IMPACTS) {
        car.Impacts[car.ImpactCount++] = impact;
        return 1;
    }
    car.ImpactCount = CAR_MAX_IMPACTS;
    int weakest = 0;
    for (int i = 1; i < CAR_MAX_IMPACTS; ++i) {
        if (car.Impacts[i].Strength < car.Impacts[weakest].Strength)
            weakest = i;
    }
    if (car.Impacts[weakest].Strength >= strength)
        return 0;
    // Closing the gap keeps the list in order of arrival. If entry 3 is dropped, entries 4 to 15
    // move to 3 to 14 and the new impact takes 15.
    for (int i = weakest + 1; i < CAR_MAX_IMPACTS; ++i)
        car.Impacts[i - 1] = car.Impacts[i];
    car.Impacts[CAR_MAX_IMPACTS - 1] = impact;
    return 1;
}

// Fuel is in hundredths of a litre, so the reported maximum of 192 fits its byte. For 1.5 litres
// and 2048 m the bytes are 48, 150, 0, 8.
void SendMileagePacket(uint8_t fuel, uint16_t metres)
{
    uint8_t packet[4] = {48, fuel};
    PutLe16(packet + 2, metres);
    PhysSendToHost(packet, 4);
}

bool CarReportsMileage(const Car& car)
{
    if (!MpModeOn || MprPlaybackOn)
        return false;
    return PhysPlayerLocalHuman(PhysFindPlayer(&car)) != 0;
}

// --- Prepare ---

void Car::PhysObjPrepare(float dt)
{
    if (!Active)
        return;
    if (RebuildShape) {
        RebuildShape = 0;
        // The shape is restored before it is dented, so that dents start from the undamaged points
        // instead of adding to earlier ones.
        RestoreCarShape(*this, true);
        DentCarBody(*this);
    }
    if (!IsRemote)
        CarUpdateMass(*this);
    PhysObj::PhysObjPrepare(dt);

    // Probes are laid from the predicted pose, not from Pos and Orient. The tyre probe follows the
    // car's own down axis, so it leans with the body.
    Vec3 down = Vec3Scale(Column(PredOrient, 2), -1.0f);
    for (int i = 0; i < WheelCount; ++i) {
        WheelState& w = Wheels[i];
        const WheelDef& def = CarWheelDef(*this, w);
        FxVector mount;
        MatrixApplyToFx(PredOrient, w.PivotPos, PredPos, mount);
        Matrix3 turn = WheelTurn(PredOrient, w);
        // WheelReach is fixed point and is converted to metres; without one the probe is as long
        // as the tyre radius.
        float probeLength =
            def.WheelReach > 0 ? static_cast<float>(def.WheelReach) * FX_TO_METRES : def.TyreRadius;
        // A fresh probe drops the last step's hit, which the collision methods would otherwise
        // take for one of this step.
        w.TyreProbe = ContactProbe{};
        MatrixApplyToFx(turn, w.CentreOffset, mount, w.TyreProbe.WorldPos);
        w.TyreProbe.Probe = FxFromVec3(Vec3Scale(down, probeLength));
        w.SideProbe = ContactProbe{};
        if (IsSideWheel(w)) {
            Vec3 axis = MatrixApply(turn, w.AxleDir);
            Vec3 out = Vec3Scale(axis, w.SideProbeSide);
            // The side probe starts at the outer face of the wheel: a 0.2 m tyre with a hub width
            // of 0.05 m puts it 0.15 m from the mount.
            float reach = def.TyreWidth * 0.5f + def.HubWidth;
            w.SideProbe.WorldPos = FxAdd(mount, FxFromVec3(Vec3Scale(out, reach)));
            w.SideProbe.Probe = FxFromVec3(out);
        }
    }

    WindVelocity = TrackWorld ? Vec3{TrackWorld->WindX, TrackWorld->WindY, 0.0f} : Zero3();
    // Each element starts again from the plain wind, so slipstream from an earlier step does not
    // build up.
    for (AeroElement& el : Aero)
        el.AirMotion = WindVelocity;
    WakeShare = 0.0f;

    if (!ExtrapolationStep) {
        WakeVelocity = Vel;
        // Wind minus car velocity is the air flow seen from the car, so it points downstream. At
        // 50 m/s with a radius of 2.5 m the wake reaches 50 x 0.24 + 2.5 = 14.5 m behind and 2.5 m
        // ahead.
        Vec3 d = Vec3Sub(WindVelocity, Vel);
        float d2 = Vec3LengthSq(d);
        // Below 0.01 m/s of relative flow there is no usable direction and the division would be
        // unsound, so the wake is cleared.
        if (d2 >= 0.0001f) {
            float len = std::sqrt(d2);
            WakeDirection = {d.x / len, d.y / len, d.z / len};
            WakeRadius = Radius;
            WakeLength = len * 0.24f + Radius;
            WakeBack = -Radius;
        } else {
            WakeDirection = Zero3();
            WakeRadius = WakeLength = WakeBack = 0.0f;
        }
    }
}

// --- Collision slots ---

void Car::PhysObjCollideSurface(WorldEntity* body, int upper, int front, int rear)
{
    bool bodyTest = true, rimTest = true;
    // A car in simple steps saves tests. Upright on ordinary track it tests the body only at the
    // ends where a wheel needs it, and with no such wheel the side probes are skipped too. Turned
    // over, it tests the body alone. In other poses it gets the full test.
    if (SingleStep) {
        float upZ = Orient.m[2][2];
        if (upZ > kUpright && PathKind >= 1 && PathKind <= 6) {
            bool onFront = false, onRear = false;
            for (int i = 0; i < WheelCount; ++i) {
                if (!WheelNeedsBodyTest(Wheels[i]))
                    continue;
                if (Wheels[i].AxleIndex == 0) {
                    onRear = true;
                } else {
                    onFront = true;
                }
            }
            if (onFront || onRear) {
                upper = 0;
                front = onFront ? 1 : 0;
                rear = onRear ? 1 : 0;
            } else {
                bodyTest = false;
                rimTest = false;
            }
        } else if (upZ < -kUpright) {
            PhysObj::PhysObjCollideSurface(body, upper, front, rear);
            return;
        }
    }
    if (bodyTest)
        PhysObj::PhysObjCollideSurface(body, upper, front, rear);
    for (int i = 0; i < WheelCount; ++i) {
        WheelState& w = Wheels[i];
        CarWheelExtra& x = WheelExtras[i];
        // The counter runs down by the distance of the last rebase and stops at 0.
        if (x.DistanceCounter != 0) {
            x.DistanceCounter -= StepDistance16;
            if (x.DistanceCounter < 0)
                x.DistanceCounter = 0;
        }
        // The three BumpState entries are handed over as 32-bit words, so their element type must
        // stay that wide. Side probes pass no such state.
        body->ProbeSurface(w.TyreProbe.WorldPos, w.TyreProbe.Probe, w.TyreProbe,
                           reinterpret_cast<int32_t*>(&w.BumpState[0]),
                           reinterpret_cast<int32_t*>(&w.BumpState[1]),
                           reinterpret_cast<int32_t*>(&w.BumpState[2]));
        if (rimTest && IsSideWheel(w)) {
            body->ProbeSurface(w.SideProbe.WorldPos, w.SideProbe.Probe, w.SideProbe, nullptr,
                               nullptr, nullptr);
        }
    }
}

void Car::PhysObjCollideObject(PhysObj* other, const FxVector& offset)
{
    PhysObj::PhysObjCollideObject(other, offset);
    for (int i = 0; i < WheelCount; ++i) {
        WheelState& w = Wheels[i];
        // A tyre that already has a hit is not tested against a colliding object, while an object
        // that does not collide is tested regardless.
        if (!other->Collides || w.TyreProbe.HitDepth < 1)
            PhysObjTriangleContact(*other, w.TyreProbe);
        // An object whose offset points away from the side probe's direction is left out before
        // the triangle test.
        if (IsSideWheel(w) && FxDot(w.SideProbe.Probe, offset) > 0) {
            PhysObjTriangleContact(*other, w.SideProbe);
        }
    }
}

void Car::PhysObjCollideGround()
{
    PhysObj::PhysObjCollideGround();
    for (int i = 0; i < WheelCount; ++i) {
        WheelState& w = Wheels[i];
        // A changed depth is the sign that the ground test recorded a hit; only then is the ground
        // material set, so an earlier surface keeps its own.
        int32_t before = w.TyreProbe.HitDepth;
        ContactGroundTest(w.TyreProbe);
        if (w.TyreProbe.HitDepth != before)
            w.TyreProbe.HitSurface = &GroundPlaneMaterial;
        if (IsSideWheel(w)) {
            before = w.SideProbe.HitDepth;
            ContactGroundTest(w.SideProbe);
            if (w.SideProbe.HitDepth != before) {
                w.SideProbe.HitSurface = &GroundPlaneMaterial;
            }
        }
    }
}

void Car::PhysObjUpdateContacts()
{
    PhysObj::PhysObjUpdateContacts();
    for (int i = 0; i < WheelCount; ++i) {
        WheelState& w = Wheels[i];
        const WheelDef& def = CarWheelDef(*this, w);
        const ContactProbe& tp = w.TyreProbe;
        if (tp.HitDepth < 1) {
            w.ProbeTouch = 0;
        } else {
            int kind = tp.HitSurface ? tp.HitSurface->Kind : SURFACE_NONE;
            w.SurfaceKind = SurfaceKindIndex(kind);
            // ProbeTouch still holds the last step's state here and tells a continuing contact
            // from a new one, so it may be set only afterwards.
            TakeSurface(w.TyreSurface, tp, Pos, w.ProbeTouch != 0,
                        SurfaceGrip(def.TyreType, w.SurfaceKind));
            w.ProbeTouch = 1;
        }
        const ContactProbe& sp = w.SideProbe;
        if (sp.HitDepth < 1) {
            w.SideTouch = 0;
            continue;
        }
        TakeSurface(w.SideSurface, sp, Pos, w.SideTouch != 0, 1.0f);
        if (sp.HitObject) {
            if (sp.HitObject->Collides)
                sp.HitObject->Touched = 1;
            w.SideTouch = 1;
        } else if (sp.HitSurface) {
            // A surface with flag bit 0 set gives 2 and any other gives 1; 0 is kept for no
            // contact.
            w.SideTouch = static_cast<uint8_t>(1 + (sp.HitSurface->Flags & 1));
        } else {
            w.SideTouch = 1;
        }
    }
}

// --- Rebase ---

void Car::PhysObjRebase()
{
    // A pending start request skips the whole rebase, the base class part included.
    if (StartRequest)
        return;
    float d = Vec3Length(Disp);
    // Kept in 1/65536 m: a move of 0.5 m gives 32768. It is set for remote cars too, since the
    // wheel distance counters use it.
    StepDistance16 = RoundToInt(d * 65536.0f);
    if (!IsRemote) {
        if (!LapDistanceHold)
            LapDistance += d;
        MileageDist += StepDistance16;
        MileageFuel += RoundToInt(FuelUsedStep * 6553600.0f);
        // Either counter reaching its threshold reports both. The shift gives whole metres and
        // hundredths of a litre: 0.75 litres is 4915200, and 4915200 / 65536 = 75.
        if (MileageDist >= kMileageDistReport || MileageFuel >= kMileageFuelReport) {
            if (MileageDist >= kMileageDistLimit || MileageDist < 0)
                MileageDist = 0;
            if (MileageFuel >= kMileageFuelLimit || MileageFuel < 0)
                MileageFuel = 0;
            int32_t m = MileageDist >> 16;
            int32_t f = MileageFuel >> 16;
            if (m > 2048)
                m = 2048;
            if (f > 192)
                f = 192;
            // Only the reported part comes off, so 2048.5 m leaves 0.5 m for the next report. This
            // happens even when no packet is sent, which keeps the counters from growing without
            // end.
            MileageDist -= m * 65536;
            MileageFuel -= f * 65536;
            if (CarReportsMileage(*this)) {
                SendMileagePacket(static_cast<uint8_t>(f), static_cast<uint16_t>(m));
                MileageSent = 1;
            }
        }
    }
    PhysObj::PhysObjRebase();
    for (int i = 0; i < WheelCount; ++i) {
        WheelState& w = Wheels[i];
        // These positions are relative to the car, so the displacement is taken off to keep them
        // at the same place in the world. SurfPosA needs no shift because the next contact
        // overwrites it.
        w.TyreSurface.SurfPosB = Vec3Sub(w.TyreSurface.SurfPosB, Disp);
        w.SideSurface.SurfPosB = Vec3Sub(w.SideSurface.SurfPosB, Disp);
        w.SideAnchor = Vec3Sub(w.SideAnchor, Disp);
        w.DragAnchor = Vec3Sub(w.DragAnchor, Disp);
        w.PrevCentre = Vec3Sub(w.PrevCentre, Disp);
        w.PatchPos = Vec3Sub(w.PatchPos, Disp);
    }
}
