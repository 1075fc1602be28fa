#include "physics/carsetup.h"

#include <cmath>
#include <cstring>

#include "core/detmath.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/carmass.h"
#include "physics/carplace.h"
#include "physics/condition.h"
#include "physics/vec3.h"
#include "track/world.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kGravity = 9.81f;
// A wheel's side: beyond this lateral offset of its defined position it is a left or right
// wheel; within it a centre wheel without a side probe.
constexpr float kSideMargin = 0.01f;

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
float ClampF(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

const CarClass& ClassOf(const Car& car)
{
    const CarClass* cls = CarClassByIndex(car.ClassIndex);
    return cls ? *cls : CarClassTable[1];
}

// The definition's first default setup: the reference of the setup ranges, or null.
const CarSetup* DefaultSetup(const Car& car)
{
    return car.Setups.empty() ? nullptr : &car.Setups[0].setup;
}

bool AxleDriven(const Car& car, int axle)
{
    return (car.DriveLayout >> axle) & 1;
}

// Steps 7: suspension mount points from the contact items of kinds 1 (lower arm), 2 (upper
// arm) and 3 (strut top), per axle by the sign of y.
void TakeMountPoints(Car& car)
{
    for (WheelDef& def : car.AxleDefs) {
        def.UpperMount = def.LowerMount = def.StrutMount = FxVector{0, 0, 0};
    }
    for (const CarPartPoint& p : car.PartPoints) {
        WheelDef& def = car.AxleDefs[p.Pos.y >= 0 ? 1 : 0];
        if (p.Kind == 1)
            def.LowerMount = p.Pos;
        if (p.Kind == 2)
            def.UpperMount = p.Pos;
        if (p.Kind == 3)
            def.StrutMount = p.Pos;
    }
}

Vec3 FxMetres(const FxVector& v)
{
    return {static_cast<float>(v.x) * FX_TO_METRES, static_cast<float>(v.y) * FX_TO_METRES,
            static_cast<float>(v.z) * FX_TO_METRES};
}

// The clamps of an unlocked setup.
void ClampSetup(Car& car)
{
    CarSetup& s = car.Setup;
    SetupValidate(s);
    s.frontWing =
        static_cast<uint8_t>(ClampInt(s.frontWing, car.FrontWingRange[0], car.FrontWingRange[1]));
    s.rearWing =
        static_cast<uint8_t>(ClampInt(s.rearWing, car.RearWingRange[0], car.RearWingRange[1]));
    int maxLock = 0;
    for (const NamedSetup& n : car.Setups)
        maxLock = n.setup.steerLock > maxLock ? n.setup.steerLock : maxLock;
    if (maxLock > 0 && s.steerLock > maxLock)
        s.steerLock = static_cast<uint8_t>(maxLock);
    int first, last;
    CarTyreTypeRange(car, first, last);
    for (int a = 0; a < 2; ++a) {
        AxleSetup& axle = s.axles[a];
        float lo, hi;
        SetupValueRange(car, a, lo, hi);
        axle.rideHeight = ClampF(axle.rideHeight, lo, hi);
        axle.sixth = 0.0f;
        axle.tyreType = static_cast<uint8_t>(ClampInt(axle.tyreType, first, last));
        int plo, phi;
        SetupRangeHalf(car, a, plo, phi);
        axle.pressureLeft = static_cast<uint16_t>(ClampInt(axle.pressureLeft, plo, phi));
        axle.pressureRight = static_cast<uint16_t>(ClampInt(axle.pressureRight, plo, phi));
    }
}

// Caster of suspension types 0 and 4, tenths of a degree.
void SetCaster(Car& car, int axle)
{
    WheelDef& def = car.AxleDefs[axle];
    AxleSetup& block = car.Setup.axles[axle];
    if (def.SuspensionType != 0 && def.SuspensionType != 4) {
        block.caster = 0;
        return;
    }
    const CarSetup* d = DefaultSetup(car);
    int caster = block.caster;
    if (axle == 0) {
        caster = d ? d->axles[0].caster : caster;
    } else if (caster == 0 && d) {
        caster = d->axles[1].caster;
    }
    caster = def.SuspensionType == 4 ? ClampInt(caster, 10, 60) : ClampInt(caster, 40, 240);
    block.caster = static_cast<uint8_t>(caster);
    def.CasterAngle = static_cast<float>(caster) * kPi / 1800.0f;
}

// The arm geometry of suspension types 3 (lower arm and strut) and 4 (double wishbone).
void ArmGeometry(Car& car, WheelState& w)
{
    const WheelDef& def = CarWheelDef(car, w);
    const AxleSetup& block = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1];
    float s = w.SideProbeSide != 0.0f ? w.SideProbeSide : 1.0f;
    int camber = s > 0.0f ? block.camberRight : block.camberLeft;
    float angle = ((static_cast<float>(camber) - 45.0f) * (kPi / 40.0f) / 45.0f + def.CamberBase +
                   kPi * 0.5f) *
                  s;
    DetSinCos(angle, w.CamberSetSin, w.CamberSetCos);
    const Vec3& top = def.SuspensionType == 3 ? w.StrutTop : w.UpperArmPivot;
    w.StrutRef = {top.x - w.LowerArmPivot.x, 0.0f, top.z - w.LowerArmPivot.z};
    // The lower arm's angle at zero compression: from its pivot up to the wheel's height.
    float arm = def.ArmLength1 > 0.0f ? def.ArmLength1 : 1.0f;
    w.ArmBaseAngle = DetAtan2((w.BaseHeight - w.LowerArmPivot.z) / arm, 1.0f);
    WheelGeometry(w, def);
}

// One aerodynamic element from a model part.
void AeroElementFromWing(AeroElement& el, float degrees, const Vec3& pos)
{
    if (el.LiftFactor == 0.0f)
        return;
    float a = degrees * kPi / 180.0f;
    el.Flags |= AERO_PRESENT;
    el.WingAngle = a;
    el.Position = pos;
    el.LiftCoefficient = (1.03923f * DetSin(2.0f * a) + 0.1f) * el.LiftFactor;
    el.DragCoefficient = (1.8f * (1.0f - DetCos(2.0f * a)) + 0.1f) * el.DragFactor;
}

void AeroElementFromBody(AeroElement& el, const Vec3& pos)
{
    if (el.LiftFactor == 0.0f)
        return;
    el.Flags |= AERO_PRESENT;
    el.Position = pos;
}

void AeroElementReset(AeroElement& el)
{
    el.Flags = 0;
    el.WingAngle = 0.0f;
    el.SlipstreamFactor = 0.0f;
    el.Position = {0.0f, 0.0f, 0.0f};
    el.LiftCoefficient = el.LiftFactor;
    el.DragCoefficient = el.DragFactor;
}

void SetupAero(Car& car)
{
    for (AeroElement& el : car.Aero)
        AeroElementReset(el);
    const CarSetup& s = car.Setup;
    for (int i = 0; i < car.ModelPartCount && i < CAR_MAX_MODEL_PARTS; ++i) {
        CarModelPart& part = car.ModelParts[i];
        switch (part.Kind) {
        case 6: {
            AeroElement& el = car.Aero[0];
            AeroElementFromWing(el, static_cast<float>(s.rearWing + car.RearWingBase),
                                FxMetres(part.Pos));
            el.SlipstreamFactor = 0.3f;
            if ((el.Flags & AERO_PRESENT) && (car.CarFlags & CARF_WING_AT_WHEELS))
                el.Flags |= AERO_UPFORCE_REAR;
            break;
        }
        case 7: {
            AeroElement& el = car.Aero[1];
            AeroElementFromWing(el, static_cast<float>(s.frontWing + car.FrontWingBase),
                                FxMetres(part.Pos));
            el.SlipstreamFactor = 0.7f;
            if ((el.Flags & AERO_PRESENT) && (car.CarFlags & CARF_WING_AT_WHEELS))
                el.Flags |= AERO_UPFORCE_FRONT;
            break;
        }
        case 8:
            part.Pos.y = FxFromFloat(car.RearAxleY + 0.4f * car.Wheelbase);
            AeroElementFromBody(car.Aero[2], FxMetres(part.Pos));
            car.Aero[2].SlipstreamFactor = 0.5f;
            break;
        case 9:
            AeroElementFromBody(car.Aero[3], FxMetres(part.Pos));
            car.Aero[3].SlipstreamFactor = 0.5f;
            break;
        default: break;
        }
    }
    if (car.OpenRoof && (car.CarFlags & CARF_OPEN_ROOF_DRAG))
        car.Aero[3].DragCoefficient += 0.05f;
    if (!(car.Aero[3].Flags & AERO_PRESENT)) {
        car.Aero[3].Flags |= AERO_PRESENT;
        car.Aero[3].Position = {0.0f, car.CentreOfMass.y, car.CentreOfMass.z};
        car.Aero[3].SlipstreamFactor = 0.5f;
    }
    ClearAeroSums(car);
    for (const AeroElement& el : car.Aero) {
        if (!(el.Flags & AERO_PRESENT))
            continue;
        car.TotalDrag += el.DragCoefficient;
        car.TotalLift += el.LiftCoefficient;
        car.TotalBaseDrag += el.DragFactor;
        car.TotalBaseLift += el.LiftFactor;
    }
}

// The next multiple of step above v.
float NextMultipleAbove(float v, float step)
{
    return step * (std::floor(v / step) + 1.0f);
}

// The body's extents, radius and contact constants.
void SetupBody(Car& car)
{
    PhysObjBounds(car);
    float lowest = car.EnginePos.z;
    float radiusSq = 0.0f;
    for (int i = 0; i < car.PointCount; ++i) {
        const Vec3& p = car.Points[i].BodyPos;
        if (p.z < lowest)
            lowest = p.z;
        float r2 = Vec3LengthSq(p);
        if (r2 > radiusSq)
            radiusSq = r2;
    }
    car.LowestPoint = lowest;
    car.Radius = std::sqrt(radiusSq);
    car.Stiffness = car.Mass * 300.0f;
    car.Damping = car.Mass * 15.0f;
    car.FrictionScale = CAR_BODY_FRICTION;
    car.HalfWidth = car.MaxX > -car.MinX ? car.MaxX : -car.MinX;
    float top = -1000.0f;
    for (const WheelDef& def : car.AxleDefs) {
        float t = def.TravelTop - def.TyreRadius;
        if (t > top)
            top = t;
    }
    car.CentreHeight = car.CentreOfMass.z - top;
}

void SetupSuspension(Car& car)
{
    float springLo, springHi, damperLo, damperHi, antiRollMax;
    CarGaugeScales(car, springLo, springHi, damperLo, damperHi, antiRollMax);
    for (int a = 0; a < 2; ++a) {
        AxleSetup& block = car.Setup.axles[a];
        block.spring = ClampF(block.spring, springLo, springHi);
        block.bump = ClampF(block.bump, damperLo, damperHi);
        block.rebound = ClampF(block.rebound, damperLo, damperHi);
        if (car.CarFlags & CARF_BUMP_HALF_REBOUND)
            block.bump = block.rebound * 0.5f;
        uint32_t bar = a == 0 ? CARF_ANTIROLL_REAR : CARF_ANTIROLL_FRONT;
        block.antiRoll = (car.CarFlags & bar) ? ClampF(block.antiRoll, 0.0f, antiRollMax) : 0.0f;
    }
    CopyAxleSuspension(car);
}

}  // namespace

float GearRatioFromWord(uint16_t word)
{
    return static_cast<float>(word) * 7.0f / 65535.0f + 0.5f;
}

int AbsDiff(int a, int b)
{
    return a > b ? a - b : b - a;
}

namespace {

// Gear ratios never rise from one gear to the next; neutral has none.
void TakeGearRatios(Car& car)
{
    CarSetup& s = car.Setup;
    for (int g = 1; g < 7; ++g) {
        if (s.gears[g] > s.gears[g - 1])
            s.gears[g] = s.gears[g - 1];
    }
    for (int g = 0; g < 7; ++g)
        car.GearRatios[2 + g] = GearRatioFromWord(s.gears[g]);
    car.GearRatios[GEAR_NEUTRAL] = 0.0f;
}

// The option named exactly "OPEN ROOF" (any case) opens the roof.
void SetOpenRoof(Car& car)
{
    const int option = car.Setup.optionIndex < 16 ? car.Setup.optionIndex : 0;
    char name[17];
    std::memcpy(name, car.OptionNames[option], 16);
    name[16] = 0;
    car.OpenRoof = (std::strlen(name) == 9 && PrefixMatchNoCase(name, "OPEN ROOF")) ? 1 : 0;
}

// Karts have a solid rear axle: its differential is locked and its toe and camber are fixed.
void FitSolidRearAxle(Car& car, const CarClass& cls)
{
    CarSetup& s = car.Setup;
    if (cls.kart) {
        s.axles[0].diffType = 1;
        s.axles[0].toe = 9;
        s.axles[0].camberLeft = s.axles[0].camberRight = 45;
        car.FixedRearAxle = 1;
    } else {
        car.FixedRearAxle = 0;
    }
}

// The tyre types and casters of the axle definitions; the wheels are attached again later.
void ResetAxleDefinitions(Car& car)
{
    for (int a = 0; a < 2; ++a) {
        WheelDef& def = car.AxleDefs[a];
        def.LeftWheel = def.RightWheel = nullptr;
        def.TyreType = SetupTyreType(car.Setup.axles[a]);
        SetCaster(car, a);
    }
}

// Cars with equal tyres take the front tyre and rim at the rear too.
void CopyFrontTyresToRear(Car& car)
{
    if (!(car.CarFlags & CARF_EQUAL_TYRES))
        return;
    WheelDef& rear = car.AxleDefs[0];
    const WheelDef& front = car.AxleDefs[1];
    rear.TyreWidth = front.TyreWidth;
    rear.AspectRatio = front.AspectRatio;
    rear.RimRadius = front.RimRadius;
    rear.RimWidth = front.RimWidth;
    std::memcpy(rear.DrawBytes, front.DrawBytes, sizeof rear.DrawBytes);
    rear.DrawBytes2[0] = front.DrawBytes2[0];
    rear.DrawBytes2[1] = front.DrawBytes2[1];
}

// Each wheel finds its axle (front when ahead of the origin), its side, its slot and its cold
// pressure, and becomes its axle's left or right wheel. perAxle counts the wheels per axle.
void AttachWheelsToAxles(Car& car, int perAxle[2])
{
    const CarSetup& s = car.Setup;
    perAxle[0] = perAxle[1] = 0;
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        w.CurBasePos = w.BasePos;
        w.AxleIndex = w.BasePos.y > 0.0f ? 1 : 0;
        w.SideProbeSide = w.BasePos.x > kSideMargin    ? 1.0f
                          : w.BasePos.x < -kSideMargin ? -1.0f
                                                       : 0.0f;
        WheelDef& def = car.AxleDefs[w.AxleIndex];
        const AxleSetup& block = s.axles[w.AxleIndex];
        if (w.SideProbeSide > 0.0f) {
            def.RightWheel = &w;
        } else {
            def.LeftWheel = &w;
        }
        w.WheelRadius = def.TyreRadius;
        w.Slot = (w.SideProbeSide > 0.0f ? 1 : 0) + 2 * w.AxleIndex;
        w.ColdPressure =
            static_cast<float>(w.SideProbeSide > 0.0f ? block.pressureRight : block.pressureLeft) *
            1000.0f;
        ++perAxle[w.AxleIndex];
    }
}

// The class may force the drive layout; four-wheel drive needs wheels on both axles and
// splits the torque by the setup's front share (percent).
void SetDriveLayout(Car& car, const CarClass& cls, const int perAxle[2])
{
    const float split = static_cast<float>(car.Setup.frontSplit) * 0.01f;
    if (cls.driveOverride != 4)
        car.DriveLayout = static_cast<uint8_t>(cls.driveOverride);
    if (car.DriveLayout == 3 && (perAxle[0] == 0 || perAxle[1] == 0))
        car.DriveLayout = 1;
    if (car.DriveLayout == 3) {
        car.AxleSplit[0] = (1.0f - split) * 2.0f;
        car.AxleSplit[1] = split * 2.0f;
    } else {
        car.AxleSplit[0] = car.AxleSplit[1] = 1.0f;
    }
}

// Whether each axle has both wheels, and its differential: open or equal locks where the
// definition says so, locked only on a driven axle.
void SetAxleDifferentials(Car& car)
{
    CarSetup& s = car.Setup;
    for (int a = 0; a < 2; ++a) {
        WheelDef& def = car.AxleDefs[a];
        def.AxleComplete = (def.LeftWheel && def.RightWheel) ? 1 : 0;
        if (car.CarFlags & CARF_OPEN_DIFFS) {
            s.axles[a].diffType = 0;
        } else if (car.CarFlags & CARF_EQUAL_LOCKS) {
            s.axles[a].coastLock = s.axles[a].powerLock;
        }
        def.LockedDiff = (AxleDriven(car, a) && s.axles[a].diffType == 1) ? 1 : 0;
    }
}

// Driveline efficiency and the number of gear positions the class allows.
void SetDriveEfficiencyAndGears(Car& car, const CarClass& cls)
{
    if (car.FixedRearAxle || car.ClassIndex == 0) {
        car.DriveEfficiency = 0.9f;
    } else {
        car.DriveEfficiency = car.DriveLayout == 3 ? 0.8f : 0.85f;
    }
    car.GearCount = ClampInt(car.GearCount, cls.minGearPositions, cls.maxGearPositions);
    if (car.GearCount > GEAR_RATIO_SLOTS)
        car.GearCount = GEAR_RATIO_SLOTS;
}

// Per wheel: mass and inertia, ride height, toe, travel, drive and suspension mount points;
// the steering inertia sums the front wheels' travel and mass.
void SetupWheels(Car& car, const CarClass& cls)
{
    const CarSetup& s = car.Setup;
    car.DrivenWheelCount = 0;
    car.SteerInertia = 0.0f;
    float unsprungShare = cls.wheelMassShare * EngineMass(car.Engine);
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        const WheelDef& def = CarWheelDef(car, w);
        const AxleSetup& block = s.axles[w.AxleIndex];
        float r = def.TyreRadius;
        float mass = CarWheelMass(def);
        w.WheelInertia = mass * r * r * 0.5f;
        // The tyre carries the wheel and the unsprung parts at its hub (the mass model's
        // unsprung box), so the body's weight is the car's mass less all of these.
        w.UnsprungMass = mass + unsprungShare;
        w.BaseHeight = block.rideHeight;
        w.ToeBend = (static_cast<float>(block.toe) - 9.0f) * kPi / 1800.0f;
        float travel = def.TravelTop - block.rideHeight;
        w.MaxCompression = travel > 0.0f ? travel : 0.0f;
        if (w.AxleIndex == 1)
            car.SteerInertia += w.MaxCompression * mass * 2.0f * 0.25f;
        w.Driven = AxleDriven(car, w.AxleIndex) ? 1 : 0;
        if (w.Driven)
            ++car.DrivenWheelCount;
        float side = w.SideProbeSide;
        w.UpperArmPivot = FxMetres(def.UpperMount);
        w.LowerArmPivot = FxMetres(def.LowerMount);
        w.StrutTop = FxMetres(def.StrutMount);
        w.UpperArmPivot.x *= side;
        w.LowerArmPivot.x *= side;
        w.StrutTop.x *= side;
        w.SuspensionType = def.SuspensionType;
    }
    // The steering system needs some inertia; a car whose front wheels have no travel would
    // otherwise divide by zero in the steering step.
    if (!(car.SteerInertia > 0.0f))
        car.SteerInertia = 1.0f;
}

// Camber, steering axis and travel axis of each wheel by its suspension type, and the
// lateral position of its contact.
void SetupSuspensionGeometry(Car& car)
{
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        const WheelDef& def = CarWheelDef(car, w);
        switch (def.SuspensionType) {
        case 0:
        case 1:
        case 5:
            WheelCamberGeometry(car, w);
            w.TravelAxis = {0.0f, 0.0f, 1.0f};
            WheelGeometry(w, def);
            break;
        case 2:
            WheelCamberGeometry(car, w);
            w.TravelAxis = w.SteerAxis;
            WheelGeometry(w, def);
            break;
        case 3:
        case 4: ArmGeometry(car, w); break;
        default: break;
        }
        Vec3 contact = Vec3Add(w.PivotPos, w.CentreOffset);
        w.LateralPos = contact.x;
    }
}

// The tyres' heat areas and the mass of the air in each tyre at its cold pressure.
void SetupTyreHeatAndAir(Car& car)
{
    for (WheelDef& def : car.AxleDefs)
        WheelDefHeatAreas(def, car.IsRemote != 0);
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        w.AirMass = WheelAirMass(CarWheelDef(car, w), w.ColdPressure);
    }
}

// The axles' y positions and the wheelbase, m.
void SetAxlePositions(Car& car)
{
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        if (w.AxleIndex == 0) {
            car.RearAxleY = w.CurBasePos.y;
        } else {
            car.FrontAxleY = w.CurBasePos.y;
        }
    }
    car.Wheelbase = car.FrontAxleY - car.RearAxleY + car.WheelbaseExt;
}

// How hard a wheel must be hit to bend (N) and how fast it bends: each wheel takes the
// share of the weight its distance from the centre of mass gives it.
void SetDamageLimits(Car& car)
{
    float wheelbase = car.Wheelbase > 0.0f ? car.Wheelbase : 1.0f;
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        float share = 1.0f - std::fabs(w.CurBasePos.y - car.CentreOfMass.y) / wheelbase;
        w.VertImpactLimit = 3.0f * share * car.Mass * kGravity;
        w.VertBendRate = 0.06f;
        w.SideImpactLimit = 6.0f * share * car.Mass * kGravity;
        w.SideBendRate = 1.2f;
    }
}

// Brake torque within the car's range; classes without front brakes put it all at the rear.
void SetupBrakes(Car& car, const CarClass& cls)
{
    CarSetup& s = car.Setup;
    float lo, hi;
    CarGaugeRanges(car, lo, hi);
    if (!cls.frontBrakes)
        s.brakeBalance = 0;
    s.brakeTorque = ClampF(s.brakeTorque, lo, hi);
    ApplyBrakeBalance(car);
}

// The axle the engine's reaction torque acts about, and the top speed (m/s, at most 200)
// where the driven power meets the drag.
void SetEngineAxisAndTopSpeed(Car& car)
{
    float axisSign = (car.CarFlags & CARF_ENGINE_AXIS_POS) ? 1.0f : -1.0f;
    car.EngineAxis = (car.CarFlags & CARF_ENGINE_ACROSS) ? Vec3{axisSign, 0.0f, 0.0f}
                                                         : Vec3{0.0f, axisSign, 0.0f};
    float top = car.TotalDrag > 0.0f
                    ? DetCbrt(car.Engine.MaxPower * car.DriveEfficiency / car.TotalDrag)
                    : 200.0f;
    car.TopSpeed = top < 200.0f ? top : 200.0f;
}

// The values the driver may change during a race start from the setup; the tyre radius
// ratio serves the traction control.
void SetInRaceValues(Car& car)
{
    const CarSetup& s = car.Setup;
    car.AdjustBalance = s.brakeBalance;
    car.AdjustAntiRoll[0] = s.axles[0].antiRoll;
    car.AdjustAntiRoll[1] = s.axles[1].antiRoll;
    car.AxleRadiusRatio = car.AxleDefs[1].TyreRadius > 0.0f
                              ? car.AxleDefs[0].TyreRadius / car.AxleDefs[1].TyreRadius
                              : 1.0f;
}

}  // namespace

void ApplyCarSetup(Car& car, bool keepState)
{
    const CarClass& cls = ClassOf(car);
    CarSetup& s = car.Setup;

    // The handicaps are applied again at the end.
    car.AppliedIntake = car.AppliedMass = car.AppliedBallastPos = -1;
    TakeGearRatios(car);
    SetOpenRoof(car);
    FitSolidRearAxle(car, cls);
    // Values are clamped unless the host locks the setup; table indices are made safe
    // regardless.
    if (car.LockedSetup == -1) {
        ClampSetup(car);
    } else {
        SetupValidateIndices(s);
    }
    car.AbsFitted = (car.HasAbs && (s.flags & SETUP_ABS)) ? 1 : 0;
    TakeMountPoints(car);
    car.FinalDrive = GearRatioFromWord(s.finalDrive);
    ResetAxleDefinitions(car);
    // The driving aids are set from the player's flags (ApplySetupAids).
    car.ShiftCut = car.ShiftBlip = car.AutoGears = car.AutoClutch = car.BrakeHelp = 0;
    CopyFrontTyresToRear(car);
    // The wheel looks are rebuilt by the car graphics.
    for (WheelDef& def : car.AxleDefs) {
        BuildTyreGeometry(def, def.HubWidth, nullptr, car.ClassIndex == 0, car.ClassIndex == 10);
    }
    if (!keepState)
        EvaluateCarParts(car.PartPoints, car.PartLinks, car.CarFlags);
    EngineSetup(car.Engine, cls);

    int perAxle[2];
    AttachWheelsToAxles(car, perAxle);
    // The differentials read the drive layout.
    SetDriveLayout(car, cls, perAxle);
    SetAxleDifferentials(car);
    SetDriveEfficiencyAndGears(car, cls);
    SetupWheels(car, cls);
    SetupSuspensionGeometry(car);
    SetupTyreHeatAndAir(car);
    // The axles are placed before the mass model, whose ballast sits between them.
    SetAxlePositions(car);
    if (!keepState) {
        BuildCarMass(car, 1);
        BuildCarMass(car, 2);
        AddCarBallast(car, 0.0f);
        CarUpdateMass(car);
    }
    SetupAero(car);
    SetSteeringScales(car);
    SetDamageLimits(car);
    SetupBody(car);
    SetupBrakes(car, cls);
    SetupSuspension(car);
    SetEngineAxisAndTopSpeed(car);
    SetInRaceValues(car);
    ApplyCarHandicaps(car);
    CarUpdateMass(car);
    SetDashLightsAvailable(car);
}

void ApplyCarHandicaps(Car& car)
{
    CarSetup& s = car.Setup;
    const int cap = CarAddedMassCap(car);
    if (s.addedMass > cap)
        s.addedMass = static_cast<uint8_t>(cap);
    int mass = s.addedMass > car.HandicapMass ? s.addedMass : car.HandicapMass;
    int intake =
        s.intakeRestriction > car.HandicapIntake ? s.intakeRestriction : car.HandicapIntake;
    if (mass != car.AppliedMass || s.ballastPos != car.AppliedBallastPos) {
        AddCarBallast(car, static_cast<float>(mass));
    }
    if (intake != car.AppliedIntake)
        RestrictCarIntake(car, intake);
}

int CarAddedMassCap(const Car& car)
{
    int cap = 10 * RoundToInt(0.02f * car.EmptyMass);
    if (cap > 200)
        cap = 200;
    if (cap < 0)
        cap = 0;
    return cap;
}

int CarConfigurationCount(const Car& car)
{
    int n = 0;
    while (n < 16 && car.OptionNames[n][0])
        ++n;
    return n;
}

void ApplyBrakeBalance(Car& car)
{
    float balance = static_cast<float>(car.Setup.brakeBalance) * 0.01f;
    float torque = car.Setup.brakeTorque;
    car.AxleDefs[1].BrakeTorque = balance * torque * 2.0f;
    car.AxleDefs[0].BrakeTorque = (1.0f - balance) * torque * 2.0f;
    for (int i = 0; i < car.WheelCount; ++i) {
        car.Wheels[i].MaxBrakeTorque = CarWheelDef(car, car.Wheels[i]).BrakeTorque;
    }
}

void PunctureAxle(Car& car, int axle)
{
    for (int i = 0; i < car.WheelCount; ++i) {
        if (car.Wheels[i].AxleIndex == axle)
            car.Wheels[i].Punctured = 1;
    }
}

void ChangeWornTyres(Car& car, int percent)
{
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        if (WheelIsWorn(w, percent))
            WheelStateSetup(w, CarWheelDef(car, w), car.IsRemote != 0);
    }
}

void CopyAxleSuspension(Car& car)
{
    for (int i = 0; i < car.WheelCount; ++i) {
        WheelState& w = car.Wheels[i];
        const AxleSetup& block = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1];
        if (w.SuspensionType == 0) {
            w.SpringRate = w.BumpDamping = w.ReboundDamping = 0.0f;
        } else {
            w.SpringRate = block.spring;
            w.BumpDamping = block.bump;
            w.ReboundDamping = block.rebound;
        }
    }
}

void WheelCamberGeometry(Car& car, WheelState& w)
{
    const WheelDef& def = CarWheelDef(car, w);
    const AxleSetup& block = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1];
    float s = w.SideProbeSide;
    int camber = s > 0.0f ? block.camberRight : block.camberLeft;
    float a = (static_cast<float>(camber) - 45.0f) * (kPi / 40.0f) / 45.0f;
    float H = def.HubWidth, r = def.TyreRadius, F = def.TrackWidth;
    float sa, ca;
    DetSinCos(a, sa, ca);
    float x = s * (sa * r + F * 0.5f - ca * H);
    w.BasePos.x = w.CurBasePos.x = x;
    w.SpareWord = x + s * ca * H;
    float as = s * a;
    float sas, cas;
    DetSinCos(as, sas, cas);
    w.AxleDir = {cas, 0.0f, -sas};
    float e = w.AxleIndex != 0 ? car.WheelbaseExt : 0.0f;
    w.CentreOffset = {s * H * cas - r * sas, e, -r * cas - s * H * sas};
    float su, cu, sb, cb;
    DetSinCos(def.CasterAngle, su, cu);
    DetSinCos(-s * def.KingpinAngle, sb, cb);
    w.SteerAxis = {sb, -su * cb, cu * cb};
}

void SetSteeringScales(Car& car)
{
    float mass = car.Mass > 0.0f ? car.Mass : 1200.0f;
    float k = std::sqrt(1000.0f / mass);
    car.SteerStiffness = 20000.0f / k;
    car.SteerDamping = 200.0f / k;
    car.SteerScale = k;
}

void SetDashLightsAvailable(Car& car)
{
    uint32_t dashFlags = 0;
    if (car.DashKind >= 1 && car.DashKind <= 3) {
        dashFlags = static_cast<uint32_t>(car.DashBytes[0]) |
                    (static_cast<uint32_t>(car.DashBytes[1]) << 8);
    }
    bool indicators = CarHasIndicators(car);
    uint32_t m = 0;
    if (car.CarFlags & CARF_SHIFT_LIGHT)
        m |= 1u << 0;
    if (indicators)
        m |= 1u << 1;
    m |= 1u << 2;
    if (car.CarFlags & CARF_PIT_LIMITER)
        m |= 1u << 3;
    if (car.AssistFlags & ASSIST_TC)
        m |= 1u << 4;
    if (indicators && (dashFlags & 0x2))
        m |= (1u << 5) | (1u << 6);
    if (indicators && !(dashFlags & 0x2))
        m |= 1u << 7;
    if (!(dashFlags & 0x200))
        m |= 1u << 8;
    m |= 1u << 9;
    if (car.HasAbs)
        m |= 1u << 10;
    car.DashLightsAvailable = m;
}

void CarTrackWidths(const Car& car, float& rear, float& front)
{
    rear = 2.0f * car.Setup.axles[0].antiRoll + car.Setup.axles[0].spring;
    front = 2.0f * car.Setup.axles[1].antiRoll + car.Setup.axles[1].spring;
}

void SplitAeroLift(const Car& car, float& rear, float& front)
{
    float wheelbase = car.Wheelbase != 0.0f ? car.Wheelbase : 1.0f;
    for (const AeroElement& el : car.Aero) {
        if (!(el.Flags & AERO_PRESENT))
            continue;
        float x = (el.Position.y - car.RearAxleY) / wheelbase;
        rear -= (1.0f - x) * el.LiftCoefficient;
        front -= x * el.LiftCoefficient;
    }
}

bool CarTcStartsOff(const Car& car)
{
    return car.AssistFlags != 0 && !(car.Setup.flags & SETUP_TC);
}

bool CarHasIndicators(const Car& car)
{
    return car.ClassIndex != 4 && car.ClassIndex != 10 && car.ClassIndex != 11;
}

bool CarIsAtRest(const Car& car)
{
    return car.PitHold == 0 && car.Speed < 2.0f;
}

void CarTyreTypeRange(const Car& car, int& first, int& last)
{
    switch (car.ClassIndex) {
    case 0:
        first = 0;
        last = 7;
        return;
    case 1:
        first = 4;
        last = 7;
        return;
    case 2:
        first = 5;
        last = 7;
        return;
    case 3:
        first = 6;
        last = 7;
        return;
    case 5:
        first = 1;
        last = 3;
        return;
    default: break;
    }
    const CarSetup* d = DefaultSetup(car);
    int n = d ? SetupTyreType(d->axles[0]) : 0;
    if (n == 0) {
        first = 0;
        last = 2;
        return;
    }
    int m = n < 2 ? n : 2;
    first = m - 1;
    last = m + 1;
}

void SetupRangeHalf(const Car& car, int axle, int& lo, int& hi)
{
    const CarSetup* d = DefaultSetup(car);
    if (!d) {
        lo = 0;
        hi = 65535;
        return;
    }
    float p = static_cast<float>(d->axles[axle == 0 ? 0 : 1].pressureLeft);
    lo = RoundToInt(0.5f * p);
    hi = RoundToInt(1.5f * p);
}

void SetupValueRange(const Car& car, int axle, float& lo, float& hi)
{
    const CarSetup* d = DefaultSetup(car);
    int a = axle == 0 ? 0 : 1;
    float ride = d ? d->axles[a].rideHeight : car.Setup.axles[a].rideHeight;
    float reach = std::fabs(car.AxleDefs[a].TravelTop - ride);
    if (reach > 0.08f)
        reach = 0.08f;
    lo = ride - reach;
    hi = ride + reach;
}

float CarMaxLoad(const Car& car)
{
    float gravity = TrackWorld ? TrackWorld->Gravity : -kGravity;
    bool passenger, rear;
    CarFeatureFlags(car, passenger, rear);
    float occupants = rear ? 5.0f : 2.0f;
    // Without drag the lift term has no speed to act at.
    float k = car.TotalBaseDrag > 0.0f
                  ? DetCbrt(car.DriveEfficiency * car.Engine.MaxPower / car.TotalBaseDrag)
                  : 0.0f;
    return -((occupants * 70.0f + car.EmptyMass) * gravity + k * k * car.TotalBaseLift);
}

void CarGaugeRanges(const Car& car, float& lo, float& hi)
{
    float L = CarMaxLoad(car);
    hi = L * car.AxleDefs[1].TyreRadius * 0.41f;
    lo = 0.24f * hi;
}

void CarFeatureFlags(const Car& car, bool& passengerSeat, bool& rearSeats)
{
    passengerSeat = (car.CarFlags & CARF_PASSENGER_SEAT) && std::fabs(car.SeatPos.x) > 0.2f;
    rearSeats = (car.CarFlags & CARF_REAR_SEATS) != 0;
}

void CarGaugeScales(const Car& car, float& springLo, float& springHi, float& damperLo,
                    float& damperHi, float& antiRollMax)
{
    float L = CarMaxLoad(car);
    springHi = NextMultipleAbove(11.0f * L, 10000.0f);
    springLo = 0.1f * springHi;
    damperHi = NextMultipleAbove(1.1f * L, 1000.0f);
    damperLo = 0.1f * damperHi;
    antiRollMax = springHi;
}
