/*
 * Folds a car's physical parameters into checksums, empties its mileage counters into packets, and
 * sets the aid and shift-time fields that the car step reads. MakeCarRemote and MakeCarLocal form
 * a pair around IsRemote: each returns at once when the car is already on its side, and the second
 * divides out the heat-area factor the first multiplied in. Change IsRemote through them, or the
 * areas end up wrong by that factor.
 */
#include "physics/carstate.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/checksum.h"
#include "physics/car.h"
#include "physics/carcontact.h"
#include "physics/carsetup.h"
#include "physics/tyre.h"
#include "track/pathfollow.h"
#include "track/services.h"

namespace {

uint32_t FloatBits(float v)
{
    uint32_t bits;
    // memcpy reads the representation without breaking the aliasing rules. The comparison is
    // bit-exact: 0.0 and -0.0 give different words.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The heat areas of a remote car's one tread segment stand for the whole circumference.
constexpr float kSegments = 16.0f;

}  // namespace

void CarPhysicsChecksum(const Car& car, uint32_t& crcBody, uint32_t& crcWheels, uint32_t& crcEngine)
{
    crcBody = CrcDword(crcBody, FloatBits(car.Mass));
    // The layout goes in as a float, so 1 enters as 0x3F800000; AssistFlags below enters as a
    // plain integer. A CRC depends on order and encoding, so machines being compared must feed the
    // same sequence.
    crcBody = CrcDword(crcBody, FloatBits(static_cast<float>(car.DriveLayout)));
    crcBody = CrcDword(crcBody, FloatBits(car.DriveEfficiency));
    crcBody = CrcDword(crcBody, FloatBits(car.TotalDrag));
    crcBody = CrcDword(crcBody, FloatBits(car.TotalLift));
    crcBody = CrcDword(crcBody, car.AssistFlags);

    for (int a = 0; a < 2; ++a) {
        const WheelDef& def = car.AxleDefs[a];
        crcWheels = CrcDword(crcWheels, FloatBits(car.AxleSplit[a]));
        crcWheels = CrcDword(crcWheels, FloatBits(def.TyreWidth));
        crcWheels = CrcDword(crcWheels, FloatBits(def.AspectRatio));
        crcWheels = CrcDword(crcWheels, FloatBits(def.RimRadius));
        crcWheels = CrcDword(crcWheels, FloatBits(def.TyreDamping));
        const float* row = SurfaceGripTable[TyreTypeIndex(def.TyreType)];
        for (int k = 0; k < SURFACE_KINDS; ++k)
            crcWheels = CrcDword(crcWheels, FloatBits(row[k]));
    }

    const EngineRecord& e = car.Engine;
    crcEngine = CrcDword(crcEngine, FloatBits(e.PeakTorque));
    crcEngine = CrcDword(crcEngine, FloatBits(e.PeakTorqueSpeed));
    crcEngine = CrcDword(crcEngine, FloatBits(e.CurveWidth));
    crcEngine = CrcDword(crcEngine, FloatBits(e.FrictionCoef));
    crcEngine = CrcDword(crcEngine, FloatBits(e.EngineInertia));
    // Boost counts only with a turbo, so a leftover MaxBoost on another engine cannot cause a
    // mismatch.
    if (e.Flags & ENGINE_TURBO)
        crcEngine = CrcDword(crcEngine, FloatBits(e.MaxBoost));
}

uint16_t MileageDistanceField(int32_t metres)
{
    if (metres < 0)
        return 0;
    // 2048 m and more cannot be a real distance since the last report: 65534 marks it.
    if (metres >= 2048 && metres <= 65534)
        return 65534;
    return metres > 65535 ? 65535 : static_cast<uint16_t>(metres);
}

void SendCarMileage(Car& car)
{
    if (!CarReportsMileage(car))
        return;
    // The counters are 16.16 fixed point; the shift keeps whole units.
    int32_t metres = car.MileageDist >> 16;
    int32_t fuel = car.MileageFuel >> 16;
    // Cleared before the test below, so a distance of 3 m or less without fuel is dropped, not
    // carried over, unless MileageSent is set.
    car.MileageDist = car.MileageFuel = 0;
    if (!car.MileageSent && metres <= 3 && fuel == 0)
        return;
    if (fuel < 0)
        fuel = 0;
    if (fuel > 255)
        fuel = 255;
    car.MileageSent = 0;
    SendMileagePacket(static_cast<uint8_t>(fuel), MileageDistanceField(metres));
}

bool ApplySetupAids(Car& car, uint32_t playerFlags)
{
    bool autoGears = (playerFlags & PLAYER_AUTO_GEARS) != 0;
    car.AutoGears = autoGears ? 8 : 0;
    car.AutoClutch = (playerFlags & PLAYER_AUTO_CLUTCH) ? 1 : 0;
    car.BrakeHelp = (playerFlags & PLAYER_BRAKE_HELP) ? 64 : 0;
    // Cleared first because the cases below only switch aids on.
    car.ShiftCut = car.ShiftBlip = 0;
    switch (car.GearboxKind) {
    case 1:
        if (autoGears)
            car.ShiftCut = car.ShiftBlip = car.AutoClutch = 1;
        break;
    case 2:
    case 3:
        if (autoGears)
            car.ShiftCut = car.AutoClutch = 1;
        break;
    case 4:
        if (autoGears)
            car.AutoClutch = 1;
        break;
    // Other gearbox kinds get all three aids whatever the player's flags say.
    default: car.ShiftCut = car.ShiftBlip = car.AutoClutch = 1; break;
    }
    SetSteeringScales(car);
    return autoGears;
}

void SetShiftTimes(Car& car)
{
    float t;
    switch (car.GearboxKind) {
    case 1: t = 0.2f; break;
    case 2:
    case 3:
    case 4: t = 0.1f; break;
    case 5: t = 0.05f; break;
    // An unlisted kind keeps the times it had.
    default: return;
    }
    car.ClutchHoldTime = car.UpShiftTime = car.BlipTime = t;
}

void MakeCarRemote(Car& car)
{
    if (car.IsRemote)
        return;
    car.IsRemote = 1;
    for (WheelDef& def : car.AxleDefs) {
        def.SectionArea *= kSegments;
        def.CarcassArea *= kSegments;
    }
    for (int i = 0; i < car.WheelCount; ++i)
        WheelScaleUp(car.Wheels[i]);
    car.PitHold = 0;
    car.PitState = 4;
    car.PitLimiterKmh = 0;
    car.TcOff = CarTcStartsOff(car) ? 1 : 0;
    // While this is set, the car step holds the brake at 0.125 or more when stopped, 0.5 when
    // moving, and keeps renewing the clutch hold.
    car.RemoteHold = 1;
}

void MakeCarLocal(Car& car)
{
    if (!car.IsRemote)
        return;
    car.IsRemote = 0;
    car.Active = 1;
    car.SingleStep = 0;
    for (WheelDef& def : car.AxleDefs) {
        // Dividing by 16, a power of two, restores the areas without rounding drift over repeated
        // handovers.
        def.SectionArea /= kSegments;
        def.CarcassArea /= kSegments;
    }
    for (int i = 0; i < car.WheelCount; ++i)
        WheelScaleDown(car.Wheels[i]);
    if (car.Stopped) {
        // A car taken over at rest stays braked; PitState 4 keeps this hold from renewing the
        // clutch timer.
        car.PitHold = 1;
        car.PitState = 4;
    }
    if (car.CarFlags & CARF_PIT_LIMITER)
        car.PitLimiterKmh = static_cast<uint8_t>(PitSpeedLimit());
    car.TcOff = CarTcStartsOff(car) ? 1 : 0;
    car.RemoteHold = 0;
    if (car.Follower) {
        // A follower with a node keeps it unless the car is off its path; a negative node means a
        // new search from the car's position.
        if (FollowerNode(car.Follower) >= 0) {
            if (FollowerOffPath(car.Follower, car.Pos, 20.0f))
                FollowerReset(car.Follower);
        } else {
            FollowerFind(car.Follower, car.Pos, 1);
        }
    }
}
