#include "physics/carplace.h"

#include <cstring>

#include "core/log.h"
#include "physics/car.h"
#include "physics/cargraphics.h"
#include "physics/carsetup.h"
#include "physics/condition.h"
#include "physics/racehooks.h"
#include "physics/vec3.h"
#include "track/objectgrid.h"

namespace {

constexpr float kPi = 3.14159265f;
// Placement stops after this many passes, whatever they touch.
constexpr int kMaxPlacePasses = 12;

}  // namespace

void ClearAeroSums(Car& car)
{
    car.TotalDrag = car.TotalLift = car.TotalBaseDrag = car.TotalBaseLift = 0.0f;
}

void ClearCarLights(Car& car)
{
    car.Headlights = car.BrakeLightOn = car.ReverseLightOn = car.FlashLightOn = 0;
    car.IndicatorMode = 0;
    car.BlinkCounter = 0;
}

void ClearSteering(Car& car)
{
    car.SteerAngle = car.SteerTarget = car.SteerRate = car.SteerInputRate = 0.0f;
    car.SteerTorque = car.SteerTorqueAvg = 0.0f;
    car.SteerPrev = car.SteerNew = car.SteerSub = 0.0f;
    car.SteerLean = 0.0f;
    car.TurnDir = 0;
}

void FreeCarDefinitionLists(Car& car)
{
    car.PartPoints.clear();
    car.PartPoints.shrink_to_fit();
    car.PartLinks.clear();
    car.PartLinks.shrink_to_fit();
}

void ResetCarState(Car& car)
{
    car.LapDistanceHold = 1;
    car.PitState = 0;
    car.TcOff = CarTcStartsOff(car) ? 1 : 0;
    car.RemoteHold = car.PuncturedWheels = 0;
    car.RemoteTimeout = car.IsRemote ? -1 : 0;
    car.TimingPhase = car.IsRemote ? 0 : 2;
    RepairCar(car, 0, true);
    car.Fuel = 0.0f;
    car.FuelLapCount = 0;
    car.FuelUsedLaps = car.FuelAtLine = 0.0f;
    car.PitLimiterKmh = 0;
}

void RepairCar(Car& car, int wearPercent, bool resetEngine)
{
    if (car.ImpactCount > 0) {
        LogText("Repaired Mesh");
        RestoreCarShape(car, true);
    }
    car.ImpactCount = 0;
    if (car.UndamagedPoints) {
        for (int i = 0; i < car.PointCount; ++i)
            car.Points[i].BodyPos = car.UndamagedPoints[i];
    }
    if (resetEngine)
        ClutchInit(car.Engine);
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        bool worn = WheelIsWorn(w, wearPercent);
        WheelRepair(w);
        if (worn)
            WheelStateSetup(w, CarWheelDef(car, w), car.IsRemote != 0);
        const AxleSetup& block = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1];
        w.ToeBend = (static_cast<float>(block.toe) - 9.0f) * kPi / 1800.0f;
    }
    CopyAxleSuspension(car);
}

namespace {

// Everything that moves starts from rest, facing the heading (radians about z).
void ResetMotion(Car& car, float heading)
{
    car.Gear = car.GearShown = GEAR_NEUTRAL;
    car.Stopped = 1;
    car.PitHold = car.StopCheckCount = car.StartRequest = car.RestCount = 0;
    car.Odometer = 0;
    car.MileageDist = car.MileageFuel = 0;
    car.Speed = car.ShownSpeed = 0.0f;
    car.AngVel = car.Accel = car.AccelG = {0.0f, 0.0f, 0.0f};
    car.ClutchHoldTimer = car.ThrottleCutTimer = car.IgnitionCutTimer = car.BlipTimer =
        car.BrakeEaseTimer = 0.0f;
    car.RevMatchCut = car.ShiftButtons = 0;
    car.GearRequest = 255;
    car.ShiftTimer = 0;
    car.TcFactor = car.RevLimitFactor = 1.0f;
    MatrixRotationZ(car.Orient, heading);
    PhysObjReset(car);
    CarPhysReset(car.Engine);
}

// Height (16.16 m) of the body origin over the ground that keeps the tyres just clear of it.
int32_t GroundClearance(const Car& car)
{
    float clearance = -1000.0f;
    for (int i = 0; i < car.WheelCount; ++i) {
        float c = car.Wheels[i].WheelRadius - car.Wheels[i].BaseHeight;
        if (c > clearance)
            clearance = c;
    }
    return FxFromFloat(clearance + 0.05f);
}

// Turns the body so that its z axis is the ground normal, keeping its heading.
void AlignWithGround(Car& car, const Vec3& z)
{
    Vec3 y = {car.Orient.m[0][1], car.Orient.m[1][1], car.Orient.m[2][1]};
    Vec3 x = Vec3Cross(y, z);
    float lx = Vec3Length(x);
    if (lx <= 0.0f)
        return;
    x = Vec3Scale(x, 1.0f / lx);
    y = Vec3Cross(z, x);
    for (int r = 0; r < 3; ++r) {
        car.Orient.m[r][0] = r == 0 ? x.x : r == 1 ? x.y : x.z;
        car.Orient.m[r][1] = r == 0 ? y.x : r == 1 ? y.y : y.z;
        car.Orient.m[r][2] = r == 0 ? z.x : r == 1 ? z.y : z.z;
    }
}

// Pushes the car out of any wall one of its four corners reaches into, its outline shrunk
// by scale and each push lengthened by extra metres along the corner. True when a corner
// touched.
bool PushOutOfWalls(Car& car, float scale, float extra)
{
    bool touched = false;
    const float cx[4] = {car.MaxX, car.MinX, car.MaxX, car.MinX};
    const float cy[4] = {car.MaxY, car.MaxY, car.MinY, car.MinY};
    for (int c = 0; c < 4; ++c) {
        Vec3 offset = MatrixApply(car.Orient, Vec3{cx[c] * scale, cy[c] * scale, 0.0f});
        FxVector corner = FxAdd(car.Pos, FxFromVec3(offset));
        ContactProbe wall = {};
        if (!TestObjectsAt(corner, FxFromVec3(offset), wall) || wall.HitDepth <= 0)
            continue;
        touched = true;
        float len = Vec3Length(offset);
        float depth = static_cast<float>(wall.HitDepth) * FX_TO_METRES * 17.0f / 16.0f;
        float m = depth + (len > 0.0f ? extra / len : 0.0f);
        car.Pos = FxSub(car.Pos, FxFromVec3(Vec3Scale(offset, m)));
    }
    return touched;
}

// Puts the car onto the ground below it, aligned with the ground and pushed out of walls:
// one pass, or with settle three, each with a smaller outline and a longer push. A pass
// that touches a wall starts the passes again, up to kMaxPlacePasses in all.
void SettleOnGround(Car& car, bool settle, bool fullHeight)
{
    const int32_t clearance16 = GroundClearance(car);
    const int32_t bodyOffset = FxFromFloat(car.BodyHeight);
    int passes = settle ? 3 : 1;
    int done = 0;
    for (int pass = 0; pass < passes && done < kMaxPlacePasses; ++pass, ++done) {
        int32_t ground =
            ObjectHeightAt(car.Pos.x, car.Pos.y, car.Pos.z + bodyOffset, fullHeight ? 1 : 0);
        car.Pos.z = ground + clearance16;
        ContactProbe hit = {};
        FxVector from = {car.Pos.x, car.Pos.y, car.Pos.z - 2 * 65536};
        FxVector down = {0, 0, -4 * 65536};
        if (TestObjectsAt(from, down, hit) && hit.HitDepth > 0)
            AlignWithGround(car, hit.HitNormal);
        float scale = pass == 1 ? 0.75f : pass == 2 ? 0.5f : 1.0f;
        float extra = pass == 1 ? 1.0f / 3.0f : pass == 2 ? 1.0f : 0.0f;
        bool touched = PushOutOfWalls(car, scale, extra);
        if (touched && done + 1 < kMaxPlacePasses)
            pass = -1;
    }
    car.PredPos = car.Pos;
    car.PredOrient = car.Orient;
}

// Controls, lights, wheels and aerodynamics start afresh; without settle each wheel is set
// up again.
void StartControlsAfresh(Car& car, bool settle)
{
    ClearSteering(car);
    car.WakeVelocity = car.WakeDirection = {0.0f, 0.0f, 0.0f};
    car.WakeRadius = car.WakeLength = car.WakeBack = car.WakeShare = 0.0f;
    car.Brake = car.Handbrake = 0.0f;
    car.AbsRefSpeed = 0.0f;
    std::memset(car.AbsLevel, 0, sizeof car.AbsLevel);
    std::memset(car.WheelBrakeAdd, 0, sizeof car.WheelBrakeAdd);
    std::memset(car.CarInputs, 0, sizeof car.CarInputs);
    car.CarInputs[CAR_INPUT_STEER] = 0x8000;
    car.CarInputs[CAR_INPUT_HGATE] = 255;
    ClearCarLights(car);
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        const WheelDef& def = CarWheelDef(car, w);
        WheelStateReset(w);
        WheelGeometry(w, def);
        if (!settle)
            WheelStateSetup(w, def, car.IsRemote != 0);
        car.WheelExtras[i] = CarWheelExtra{};
    }
    for (AeroElement& el : car.Aero) {
        el.Force = el.UpForce = el.AirMotion = {0.0f, 0.0f, 0.0f};
    }
}

}  // namespace

void PlaceCar(Car& car, float heading, bool settle, bool fullHeight)
{
    ResetMotion(car, heading);
    SettleOnGround(car, settle, fullHeight);
    StartControlsAfresh(car, settle);
    car.PathKind = 0;
    car.SingleStep = car.IsRemote ? 1 : 0;
    if (car.IsRemote && car.RemoteTimeout == -1) {
        car.Active = 0;
    } else {
        car.RemoteTimeout = 0;
    }
    if (CarGraphics.nearClear)
        CarGraphics.nearClear(&car);
    car.LastInputStep = car.StepCount;
    if (CarRaceHooks.placed)
        CarRaceHooks.placed(&car);
}
