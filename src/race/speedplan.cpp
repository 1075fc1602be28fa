/*
 * Plans the speed at each node of an AI line from the grip of the car's outer tyres, its power,
 * brakes and resistances. AiPathPrepare has to run first, since it stores the brake, downforce and
 * roll figures of LineCar that the limits read. AiPathPlanSpeeds then gives each node its
 * cornering speed and lowers it in a backward sweep to what the brakes can shed and, for a full
 * plan, in a forward sweep to what the engine can reach. The sweeps also write the brake and
 * throttle levels. Lap time and lap fuel are read from the finished plan.
 */
#include "race/speedplan.h"

#include <cmath>

#include "physics/car.h"
#include "physics/carsetup.h"
#include "physics/engine.h"
#include "physics/tyre.h"
#include "physics/wheel.h"
#include "track/services.h"

namespace {

constexpr float G = 9.81f;
// The car step burns 1.75 litres per 30 MJ of engine work.
constexpr float FUEL_PER_JOULE = 1.75f * 3.3333333e-08f;
// Peaks of the hard surface's longitudinal and lateral slip curves: braking and driving
// grip stand to cornering grip as their ratio.
constexpr float HARD_LONG_OVER_LAT = 1.15f / 0.95f;
constexpr float MIN_PLAN_SPEED = 0.1f;  // m/s; keeps step times finite

// The rear axle's share of the car's weight.
float RearShare(const Car& car)
{
    if (!(car.Wheelbase > 0.0f))
        return 0.5f;
    // Moments about the front axle: with the centre of mass 1.2 m behind it and a wheelbase of 2.5
    // m the rear carries 0.48. The clamp keeps both axle shares within 0..1, and a missing
    // wheelbase gives an even split.
    const float s = (car.FrontAxleY - car.CentreOfMass.y) / car.Wheelbase;
    return s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
}

float SmallerHalfWidth(const Car& car)
{
    const float a = car.MaxX, b = -car.MinX;
    float w = a < b ? a : b;
    if (!(w > 0.0f))
        w = AiCarHalfWidth(car);
    return w > 0.05f ? w : 0.05f;
}

float Rho(const AiLineNode& node)
{
    return node.OuterFlag ? 1.0f : HARD_LONG_OVER_LAT;
}

// The share of load that moves from the inner to the outer wheels at lateral acceleration e. With
// e 6, height 0.5 m and half width 0.8 m it is 3 / 7.848 = 0.38; at 1 the inner wheels carry
// nothing, so it stops there.
float Lambda(const Car& car, float e)
{
    const float l = e * car.CentreHeight / (SmallerHalfWidth(car) * G);
    return l < 1.0f ? l : 1.0f;
}

// Grip of the rear outer tyre as an acceleration: the downforce and vertical curvature terms scale
// with v2, and q is load moved to the rear, which NFront takes off. The floor of 1 keeps the
// result positive for the divisions by it.
float NRear(const AiLineNode& n, float v2, float rearLift, float q)
{
    const float v = (v2 * (n.VertCurvature + rearLift) + G + q) * n.OuterGripA;
    return v > 1.0f ? v : 1.0f;
}

float NFront(const AiLineNode& n, float v2, float frontLift, float q)
{
    const float v = (v2 * (n.VertCurvature + frontLift) + G - q) * n.OuterGripB;
    return v > 1.0f ? v : 1.0f;
}

float Min(float a, float b)
{
    return a < b ? a : b;
}

// Under braking the load moves forward, so q goes in with its sign turned: the front gains it and
// the rear loses it. The weaker axle sets the limit.
float GripLimit(const AiLineNode& n, float k, float v2, float rl, float fl, float q)
{
    return k * n.BankFactor * Min(NFront(n, v2, fl, -q), NRear(n, v2, rl, -q));
}

float Unit(float x)
{
    return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
}

// Rolling resistance coefficient of one axle (0 without both wheels).
float AxleRolling(const Car& car, int axle, bool full)
{
    const WheelDef& d = car.AxleDefs[axle];
    if (!d.LeftWheel || !d.RightWheel)
        return 0.0f;
    const float h = TyreTypeTable[TyreTypeIndex(d.TyreType)].HeatFactor;
    const float r = d.TyreRadius, w = d.TyreWidth;
    const float p = full ? (static_cast<float>(car.Setup.axles[axle].pressureLeft) +
                            static_cast<float>(car.Setup.axles[axle].pressureRight)) *
                               500.0f
                         : (d.LeftWheel->Pressure + d.RightWheel->Pressure) * 0.5f;
    const float div = p * d.PatchAreaRate;
    if (!(div > 0.0f))
        return 0.0f;
    return (r * 0.03f * (w * h * 260.0f) * 3.0f + r * 0.015f * (h * 280.0f) * 2.0f) / div;
}

// The figures the passes share for one plan.
struct Plan {
    const AiPath* path;
    const Car* car;
    bool full;
    float skill;
    float s;  // rear weight share
    float rollRear, rollFront;
    float mass;
    float dragPerMass;
    float engineBrake;  // engine friction power at peak power speed / efficiency / mass, W/kg
    float enginePower;  // peak power x efficiency / mass, W/kg

    float Rolling(const AiLineNode& n, float v2) const
    {
        const float rl = path->RearLift, fl = path->FrontLift;
        float r = v2 * (rl + n.VertCurvature) + G;
        float f = v2 * (fl + n.VertCurvature) + G;
        r = r > 0.0f ? r : 0.0f;
        f = f > 0.0f ? f : 0.0f;
        return s * r * (rollRear + n.SurfaceDrag) + (1.0f - s) * f * (rollFront + n.SurfaceDrag);
    }
    // Speed lost over a step of t seconds to rolling, air, slope and cornering.
    float Resistance(const AiLineNode& n, float v2, float t) const
    {
        // A t of 1 gives the loss in m/s^2, which is how AiPlannedLapFuel uses it. The sum can be
        // negative on a steep descent, and the step then gains speed.
        return t * (Rolling(n, v2) + dragPerMass * v2 + n.Slope * G +
                    AiAccelLimit(*path, full, n, v2, s));
    }
    float EngineBrakeLoss(float v, float t) const { return t * engineBrake / v; }
};

Plan MakePlan(const AiPath& path, bool full, float skill)
{
    const Car& car = *path.LineCar;
    Plan p{};
    p.path = &path;
    p.car = &car;
    p.full = full;
    p.skill = skill;
    p.s = RearShare(car);
    p.rollRear = AxleRolling(car, 0, full);
    p.rollFront = AxleRolling(car, 1, full);
    p.mass = AiEffectiveMass(car);
    if (!(p.mass > 0.0f))
        p.mass = 1.0f;
    p.dragPerMass = car.TotalDrag / p.mass;
    const float eff = car.DriveEfficiency > 0.0f ? car.DriveEfficiency : 1.0f;
    const float w = car.Engine.MaxPowerSpeed;
    p.engineBrake = std::fabs(EngineFriction(car.Engine, w)) * w / eff / p.mass;
    p.enginePower = car.Engine.MaxPower * eff / p.mass;
    return p;
}

// Grip of each axle's left (0) and right (1) outer tyres on a surface kind.
void AxleSideGrip(const Car& car, bool full, int kind, float grip[2][2])
{
    grip[0][0] = grip[0][1] = grip[1][0] = grip[1][1] = 0.0f;
    const bool loose = SurfaceKindTable[SurfaceKindIndex(kind)].Loose != 0;
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        const int axle = w.AxleIndex == 1 ? 1 : 0;
        const WheelDef& d = car.AxleDefs[axle];
        const int type = TyreTypeIndex(d.TyreType);
        float g = SurfaceGrip(type, kind);
        if (kind == 1 || kind == 16)
            g *= 0.92f;
        else if (kind == 14)
            g *= 0.96f;
        else if (kind == 15)
            g *= 0.84f;
        float v;
        if (full) {
            // The pressure factor is 1 at 260000 and falls as pressure rises: at 300000 it is
            // 0.96. A full plan takes the cold pressure and leaves wear and temperature out, so it
            // does not depend on the state the tyres are in.
            v = g * 960000.0625f / (w.ColdPressure + 700000.0f);
        } else {
            const float optimum = 273.15f + TyreTypeTable[type].OptimalTemp;
            const float fresh = d.TyreRadius * 0.03f, least = fresh * 0.3f;
            v = 0.0f;
            for (int z = 0; z < TREAD_SECTIONS; ++z) {
                // A section at the optimum temperature has full grip, one 60 degrees away from it
                // has 0.75, and far away it tends to 0.5.
                const float x = (WheelSectionTemp(w, d, 0, z) - optimum) / 60.0f;
                float zone = g * (0.5f / (x * x + 1.0f) + 0.5f);
                // Wear counts on surfaces that are not loose: with a 0.3 m tyre radius fresh tread
                // is 9 mm and the least is 2.7 mm, so 5.85 mm gives half the grip.
                if (!loose && fresh > least)
                    zone *= Unit((w.TreadSegments[0].Thickness[z] - least) / (fresh - least));
                v += zone;
            }
            v *= 0.333f * 960000.0625f / (w.Pressure + 700000.0f);
        }
        if (!loose)
            v *= 0.95f;
        if (!std::isfinite(v) || v < 0.0f)
            v = 0.0f;
        if (w.SideProbeSide != -1.0f)
            grip[axle][1] = v;
        if (w.SideProbeSide != 1.0f)
            grip[axle][0] = v;
    }
}

float StepTime(float spacing, float v)
{
    return spacing / (v > MIN_PLAN_SPEED ? v : MIN_PLAN_SPEED);
}

// The rounds after the first sweep stop once a sweep changes nothing; a ring that keeps
// changing (it cannot for long: speeds only fall) is left after this many.
constexpr int MAX_PASS_ROUNDS = 16;

// Lowers the speed at prev to what the car can shed before next and returns true only when it did,
// which is what keeps the rounds going. From 20 m/s at next over 4 m the step lasts 0.2 s; with 8
// m/s^2 of braking and 0.1 m/s of resistance prev may have 21.7. With a MaxDecel of 10 its brake
// level is 0.8 x 255 = 204.
bool BrakeStep(const Plan& p, AiLineNode& prev, const AiLineNode& next)
{
    const float ve = next.Speed;
    if (!(prev.Speed > ve))
        return false;
    const float maxDecel = p.path->MaxDecel;
    const float v2 = ve * ve;
    const float d = AiBrakeDecel(*p.path, next, p.skill, v2);
    const float t = StepTime(prev.Spacing, ve);
    const float r = p.Resistance(next, v2, t);
    const float u = ve + t * d + r;
    if (prev.Speed > u) {
        prev.Speed = u > MIN_PLAN_SPEED ? u : MIN_PLAN_SPEED;
        prev.BrakeLevel = maxDecel > 0.0f ? static_cast<uint8_t>(Unit(d / maxDecel) * 255.0f) : 0;
        return true;
    }
    float share = 0.0f;
    if (maxDecel > 0.0f && t > 0.0f)
        share = ((prev.Speed -
                  (ve + p.EngineBrakeLoss(ve > MIN_PLAN_SPEED ? ve : MIN_PLAN_SPEED, t) + r)) /
                 t) /
                maxDecel;
    prev.BrakeLevel = static_cast<uint8_t>(Unit(share) * 255.0f);
    return false;
}

// The forward counterpart of BrakeStep: next may be no faster than the car can reach from node. At
// 40 m/s with 200 W/kg the engine gives 5 m/s^2; over 4 m that lasts 0.1 s, so with 0.05 m/s of
// resistance next gets at most 40.45. Where next is cut, the throttle level is the usable part of
// the engine's acceleration, so a traction limit of 2.5 stores 127.
bool AccelStep(const Plan& p, AiLineNode& node, AiLineNode& next)
{
    const float vp = node.Speed > MIN_PLAN_SPEED ? node.Speed : MIN_PLAN_SPEED;
    const float v2 = vp * vp;
    const float ae = p.enginePower / vp;
    const float a = AiTractionAccel(*p.path, node, p.skill, v2, p.s, 1.0f - p.s, ae);
    const float t = StepTime(node.Spacing, vp);
    const float r = p.Resistance(node, v2, t);
    const float reach = vp + t * a - r;
    bool changed = false;
    float share;
    if (next.Speed > reach) {
        next.Speed = reach > MIN_PLAN_SPEED ? reach : MIN_PLAN_SPEED;
        share = ae > 0.0f ? a / ae : 0.0f;
        changed = true;
    } else {
        share = ae > 0.0f && t > 0.0f ? ((next.Speed - vp - p.EngineBrakeLoss(vp, t) - r) / t) / ae
                                      : 0.0f;
    }
    share = Unit(share);
    if (share > 0.0f) {
        node.BrakeLevel = 0;
        node.ThrottleLevel = static_cast<uint8_t>(share * 255.0f);
    }
    return changed;
}

// The outer edge of the car's wider axle's tyres, m from its centre line.
float TyreReach(const Car& car)
{
    float w = 0.0f;
    for (const WheelDef& d : car.AxleDefs) {
        const float outer = (d.TrackWidth + d.TyreWidth) * 0.5f;
        w = outer > w ? outer : w;
    }
    return w;
}

}  // namespace

float AiCarHalfWidth(const Car& car)
{
    return car.HalfWidth > 0.0f ? car.HalfWidth : TyreReach(car);
}

float AiCarSideReach(const Car& car)
{
    const float tyres = TyreReach(car);
    return car.HalfWidth > tyres ? car.HalfWidth : tyres;
}

float AiEffectiveMass(const Car& car)
{
    float m = car.Mass;
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        // Speeding up the car also spins up its wheels, which act like extra mass: 0.9 kg m^2 at a
        // radius of 0.3 m adds 10 kg. A wheel without a radius adds nothing.
        if (w.WheelRadius > 0.0f)
            m += w.WheelInertia / (w.WheelRadius * w.WheelRadius);
    }
    return m;
}

void AiPathPrepare(AiPath& path)
{
    if (!path.LineCar)
        return;
    const Car& car = *path.LineCar;
    path.Header.Tank = car.FuelCapacity;
    const float mass = AiEffectiveMass(car);
    const WheelDef& rear = car.AxleDefs[0];
    const WheelDef& front = car.AxleDefs[1];
    float brake = 0.0f;
    if (front.TyreRadius > 0.0f)
        brake += front.BrakeTorque / front.TyreRadius;
    if (rear.TyreRadius > 0.0f)
        brake += rear.BrakeTorque / rear.TyreRadius;
    // BrakeTorque is that of one wheel, hence the factor 2 for an axle. Torques of 1500 and 900 on
    // 0.3 m tyres give 5000 + 3000 N, and doubled on 1600 kg that is 10 m/s^2.
    path.MaxDecel = mass > 0.0f ? 2.0f * brake / mass : 0.0f;
    float rl = 0.0f, fl = 0.0f;
    SplitAeroLift(car, rl, fl);
    CarTrackWidths(car, path.RearRoll, path.FrontRoll);
    const float s = RearShare(car);
    const float rearMass = s * car.Mass, frontMass = (1.0f - s) * car.Mass;
    path.RearLift = rearMass > 0.0f ? rl / rearMass : 0.0f;
    path.FrontLift = frontMass > 0.0f ? fl / frontMass : 0.0f;
    auto travel = [](const WheelDef& d, const AxleSetup& a, float axleMass) {
        if (!(axleMass > 0.0f))
            return 1.0f;
        const float t = 2.0f * (d.TravelTop - a.rideHeight) * a.spring / axleMass - G;
        return t > 1.0f ? t : 1.0f;
    };
    path.RearTravel = travel(rear, car.Setup.axles[0], rearMass);
    path.FrontTravel = travel(front, car.Setup.axles[1], frontMass);
}

float AiMaxCornerSpeed(const AiPath& path, const AiLineNode& node, float skill, float v2,
                       float rearLift, float frontLift)
{
    (void)path;
    // The result is the lateral acceleration the weaker axle can hold, not a speed:
    // AiNodeCornerSpeed divides it by the curvature to get a speed squared.
    return skill * node.BankFactor *
           Min(NRear(node, v2, rearLift, 0.0f), NFront(node, v2, frontLift, 0.0f));
}

float AiBrakeDecel(const AiPath& path, const AiLineNode& node, float skill, float v2)
{
    const Car& car = *path.LineCar;
    const float e = std::fabs(node.Curvature) * v2;
    const float rl = path.RearLift, fl = path.FrontLift;
    float g = GripLimit(node, skill, v2, rl, fl, 0.0f);
    // With all the grip spent on cornering none is left to brake. The test has to come before
    // side, whose root needs grip above e: grip 10 and e 6 leave a factor of 0.8.
    if (g <= e)
        return 0.0f;
    const float rolls = path.FrontRoll + path.RearRoll;
    const float a =
        (1.0f - (rolls > 0.0f ? 2.0f * path.FrontRoll / rolls : 1.0f) * Lambda(car, e)) * Rho(node);
    auto side = [e](float grip) {
        const float x = e / grip;
        return std::sqrt(1.0f - x * x);
    };
    float b = a * g * side(g);
    const float wheelbase = car.Wheelbase > 0.0f ? car.Wheelbase : 1.0f;
    // Braking moves load forward, which changes the grip that allowed the braking, so the two are
    // worked out in turn for five rounds. MaxDecel caps the shift, as the brakes can cause no
    // more.
    for (int round = 0; round < 5; ++round) {
        const float q = car.CentreHeight * Min(b, path.MaxDecel) / wheelbase;
        g = GripLimit(node, skill, v2, rl, fl, q);
        if (g <= e)
            return 0.0f;
        b = a * g * side(g);
    }
    // A load shift beyond what the outer tyres carry leaves no braking grip, never a push.
    const float d = Min(b, path.MaxDecel * skill);
    return d > 0.0f ? d : 0.0f;
}

float AiTractionAccel(const AiPath& path, const AiLineNode& node, float skill, float v2,
                      float rearShare, float frontShare, float engineAccel)
{
    const Car& car = *path.LineCar;
    const float e = std::fabs(node.Curvature) * v2;
    const float rl = path.RearLift, fl = path.FrontLift;
    const float rolls = path.RearRoll + path.FrontRoll;
    // Layout 1 drives the rear axle and 2 the front one; for these o is twice the axle's share of
    // the roll stiffness, which is 1 at an even split. Any other layout uses all wheels and the
    // weaker axle's grip.
    const int layout = car.DriveLayout & 3;
    float o = 1.0f, lock = 0.0f;
    const AxleSetup* block = nullptr;
    if (layout == 1) {
        o = rolls > 0.0f ? 2.0f * path.RearRoll / rolls : 1.0f;
        block = &car.Setup.axles[0];
    } else if (layout == 2) {
        o = rolls > 0.0f ? 2.0f * path.FrontRoll / rolls : 1.0f;
        block = &car.Setup.axles[1];
    }
    if (block && block->diffType == 3)
        lock = block->powerLock * 0.01f;
    auto grip = [&](float q, float& share) {
        const float nr = NRear(node, v2, rl, q), nf = NFront(node, v2, fl, q);
        if (layout == 1) {
            share = rearShare * nr / (rearShare * nr + frontShare * nf);
            return skill * node.BankFactor * nr;
        }
        if (layout == 2) {
            share = frontShare * nf / (frontShare * nf + rearShare * nr);
            return skill * node.BankFactor * nf;
        }
        share = 1.0f;
        return skill * node.BankFactor * Min(nr, nf);
    };
    const float lambda = Lambda(car, e);
    const float rho = Rho(node);
    const float wheelbase = car.Wheelbase > 0.0f ? car.Wheelbase : 1.0f;
    auto traction = [&](float q, bool& none) {
        float share = 1.0f;
        const float g = grip(q, share);
        none = g <= e || !std::isfinite(share);
        if (none)
            return 0.0f;
        const float x = e / g;
        const float u = g * std::sqrt(1.0f - x * x) * share * rho;
        // The unloaded inner wheel holds the axle back by o x lambda. A locking differential gives
        // some of it back, a lock of 0.4 adding a fifth, but never beyond u, the figure without
        // that loss.
        float r = (1.0f - o * lambda) * u;
        if (lock != 0.0f)
            r = Min(r + r * lock * 0.5f, u);
        return r;
    };
    bool none = false;
    float r = traction(0.0f, none);
    if (none)
        return 0.0f;
    for (int round = 0; round < 5; ++round) {
        // The engine's limit goes in before the load shift, since power the engine lacks moves no
        // load to the rear.
        r = Min(r, engineAccel);
        r = traction(r * car.CentreHeight / wheelbase, none);
        if (none)
            return 0.0f;
    }
    r = Min(r, engineAccel);
    return r > 0.0f ? r : 0.0f;
}

// The result is the deceleration the rear tyres cause by slipping in a bend, and Resistance adds
// it to the losses. It is 0 on a straight and, for a given load, grows with the square of the
// lateral acceleration.
float AiAccelLimit(const AiPath& path, bool full, const AiLineNode& node, float v2, float rearShare)
{
    const Car& car = *path.LineCar;
    const WheelDef& d = car.AxleDefs[0];
    if (!d.LeftWheel || !d.RightWheel)
        return 0.0f;
    const float e = std::fabs(node.Curvature) * v2;
    const float rolls = path.RearRoll + path.FrontRoll;
    const float g =
        ((rolls > 0.0f ? 2.0f * path.RearRoll / rolls : 1.0f) * Lambda(car, e) + 1.0f) * 0.5f;
    const bool right = node.Curvature > 0.0f;
    const WheelState& outer = right ? *d.RightWheel : *d.LeftWheel;
    const float pressure = full ? static_cast<float>(right ? car.Setup.axles[0].pressureRight
                                                           : car.Setup.axles[0].pressureLeft) *
                                      1000.0f
                                : outer.Pressure;
    const float o = node.BankFactor * NRear(node, v2, path.RearLift, 0.0f);
    const float kt = d.StiffnessPerPa * pressure * 1.8f / 2.0f;
    if (!(o > 0.0f) || !(kt > 0.0f) || !(d.TyreRadius > 0.0f))
        return 0.0f;
    const float ts = std::sqrt(o * car.Mass * g * rearShare / (2.0f * d.TyreRadius * kt)) *
                     LongitudinalCurves[node.OuterFlag ? 1 : 0].SlopeProduct * 0.35f;
    const float r = ts * e * e / o;
    return std::isfinite(r) ? r : 0.0f;
}

float AiNodeCornerSpeed(const AiPath& path, const AiLineNode& node, float skill, float top,
                        int* rounds)
{
    const float top2 = top * top;
    const float c = std::fabs(node.Curvature);
    int done = 0;
    float speed = top;
    const float g0 = AiMaxCornerSpeed(path, node, skill, 0.0f, 0.0f, 0.0f);
    // Either the road is straight, where dividing by c must be avoided, or grip without downforce
    // already holds the top speed. With a top of 50 m/s and 10 m/s^2 of grip, curvatures up to 10
    // / 2500 = 0.004 are taken flat out.
    if (!(c > 0.0f) || g0 / top2 >= c) {
        speed = top;
    } else {
        auto held = [&](float v2) {
            return AiMaxCornerSpeed(path, node, skill, v2, path.RearLift, path.FrontLift) / c;
        };
        float v2 = 0.0f, step = 0.0f, ratio = 1.0f;
        bool settled = false;
        while (done < 8) {
            const float next = held(v2);
            ++done;
            if (next >= top2) {
                v2 = top2;
                settled = true;
                break;
            }
            // Downforce grows with v^2: the rounds stop once it adds no more than a millionth.
            const bool same = std::fabs(next - v2) <= next * 1e-6f;
            const float grown = next - v2;
            ratio = step > 0.0f ? grown / step : 1.0f;
            step = grown;
            v2 = next;
            if (same) {
                settled = true;
                break;
            }
        }
        // Eight rounds leave a downforce car well short of its limit: each round adds the
        // share of the last that downforce gives back (the ratio), so the rest of the series
        // is known. Only a ratio of one or more (downforce outgrowing the lateral demand) has
        // no limit below the top speed.
        if (!settled && ratio >= 0.0f && ratio < 0.999f) {
            // If held is 1000 + 0.5 x v2, eight rounds reach 1992.19 with a last step of 7.81 and
            // a ratio of 0.5, and the sum gives 2000. One more call checks it and the lower value
            // is kept, because the weaker axle may change on the way.
            const float limit = v2 + step * ratio / (1.0f - ratio);
            if (limit < top2) {
                const float check = held(limit);
                v2 = check < limit ? check : limit;
                settled = true;
            }
        }
        speed = settled ? std::sqrt(v2) : top;
    }
    if (rounds)
        *rounds = done;
    return speed;
}

void AiPathPlanSpeeds(AiPath& path, bool full, float skill, int endNode, bool closed,
                      const AiLineNode* base)
{
    const int n = static_cast<int>(path.Nodes.size());
    if (!path.LineCar || n <= 0)
        return;
    const Car& car = *path.LineCar;
    float top = car.TopSpeed;
    if (!(top > 0.0f))
        top = 1.0f;
    if (top > 200.0f)
        top = 200.0f;
    // A pit line ends on the racing line's node endNode (an index of the base line).
    const bool pitLine = endNode >= 0;
    // The limit less 1 km/h, in m/s: 80 becomes 21.9.
    const float pitLimit =
        pitLine ? (static_cast<float>(PitSpeedLimit()) - 1.0f) * 0.2777778f : 0.0f;
    float grip[2][2] = {};
    int lastKind = -1;
    int slowest = 0;
    float slowestSpeed = 0.0f;
    for (int i = 0; i < n; ++i) {
        AiLineNode& node = path.Nodes[static_cast<size_t>(i)];
        node.BrakeLevel = 0;
        node.ThrottleLevel = 0;
        if (node.OuterKind != lastKind) {
            AxleSideGrip(car, full, node.OuterKind, grip);
            lastKind = node.OuterKind;
        }
        const int side = node.Curvature > 0.0f ? 1 : 0;
        node.OuterGripA = grip[0][side];
        node.OuterGripB = grip[1][side];
        node.Speed = AiNodeCornerSpeed(path, node, skill, top, nullptr);
        if (i == 0 || node.Speed < slowestSpeed) {
            slowestSpeed = node.Speed;
            slowest = i;
        }
    }
    if (pitLine && pitLimit > 0.0f) {
        for (int i = 0; i < n; ++i) {
            const AiLineNode& node = path.Nodes[static_cast<size_t>(i)];
            if (!FindPitZone(node.Point.x, node.Point.y))
                continue;
            // The node before the zone is held too, so that the car is down to the limit when it
            // enters.
            for (int j : {i, i > 0 ? i - 1 : (closed ? n - 1 : 0)}) {
                float& v = path.Nodes[static_cast<size_t>(j)].Speed;
                v = Min(v, pitLimit);
            }
        }
    }
    const Plan plan = MakePlan(path, full, skill);
    const int last = n - 1;
    int start = slowest;
    // An open line is planned back from its end. A pit line has to meet the speed of the racing
    // line there, so base needs its own plan first; without a pit line or a base the end speed is
    // 1 m/s.
    if (!closed) {
        start = last;
        path.Nodes[static_cast<size_t>(last)].Speed = pitLine && base ? base[endNode].Speed : 1.0f;
    }
    auto at = [&path](int i) -> AiLineNode& { return path.Nodes[static_cast<size_t>(i)]; };
    if (closed) {
        // A ring has no end to start from: the sweep begins at the slowest corner, and a later
        // round carries over what changed across the seam.
        for (int round = 0; round < MAX_PASS_ROUNDS; ++round) {
            bool changed = false;
            for (int k = 0; k < n; ++k) {
                const int e = ((start - k) % n + n) % n;
                changed |= BrakeStep(plan, at((e + n - 1) % n), at(e));
            }
            if (!changed)
                break;
        }
    } else {
        for (int e = start; e > 0; --e)
            BrakeStep(plan, at(e - 1), at(e));
    }
    // A plan that is not full ends here, with throttle levels of 0 and no limit from engine power
    // in its speeds.
    if (!full)
        return;
    if (closed) {
        for (int round = 0; round < MAX_PASS_ROUNDS; ++round) {
            bool changed = false;
            for (int k = 0; k < n; ++k) {
                const int p = (start + k) % n;
                changed |= AccelStep(plan, at(p), at((p + 1) % n));
            }
            if (!changed)
                break;
        }
    } else {
        for (int p = 0; p < last; ++p)
            AccelStep(plan, at(p), at(p + 1));
    }
}

float AiPlannedLapTime(const AiPath& path, bool closed)
{
    const size_t n = path.Nodes.size();
    double t = 0.0;
    // A closed ring counts the step from the last node back to the first, an open line does not.
    // The 1 is added to i instead of taken from n, since n is unsigned and would wrap for an empty
    // line.
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        const AiLineNode& a = path.Nodes[i];
        const AiLineNode& b = path.Nodes[(i + 1) % n];
        const float v = (a.Speed + b.Speed) * 0.5f;
        t += a.Spacing / (v > MIN_PLAN_SPEED ? v : MIN_PLAN_SPEED);
    }
    return static_cast<float>(t);
}

// The engine speed (rad/s) at road speed v in the gear the car's shift rule settles in: the
// forward gear whose engine power is the largest, short of the rev limit.
float EngineSpeedAt(const Car& car, float v)
{
    const EngineRecord& e = car.Engine;
    const float r = car.AxleDefs[0].TyreRadius;
    if (!(r > 0.0f))
        return e.MaxPowerSpeed;
    float best = -1.0f, bestSpeed = 0.0f, topSpeed = 0.0f;
    // Forward gears start at index 2. Gears at or past the rev limit are passed over; if that
    // leaves none, topSpeed holds the lowest engine speed of them, that of the tallest gear.
    for (int g = 2; g < car.GearCount && g < GEAR_RATIO_SLOTS; ++g) {
        const float w = v * car.GearRatios[g] * car.FinalDrive / r;
        if (!(w > 0.0f))
            continue;
        topSpeed = topSpeed > 0.0f && topSpeed < w ? topSpeed : w;
        if (e.RevLimit > 0.0f && w >= e.RevLimit)
            continue;
        const float power = EngineFullPower(e, w);
        if (power > best) {
            best = power;
            bestSpeed = w;
        }
    }
    const float w = best >= 0.0f ? bestSpeed : topSpeed;
    return w > e.IdleSpeed ? w : e.IdleSpeed;
}

float AiPlannedLapFuel(const AiPath& path, bool closed)
{
    if (!path.LineCar)
        return 0.0f;
    const Car& car = *path.LineCar;
    const Plan plan = MakePlan(path, true, 1.0f);
    const float eff = car.DriveEfficiency > 0.0f ? car.DriveEfficiency : 1.0f;
    const size_t n = path.Nodes.size();
    // The engine burns fuel for its gross work: what reaches the wheels through the
    // drivetrain plus what its own friction takes, which it makes whenever the throttle is
    // open. Braking and coasting (the speed falls on its own) keep the throttle closed.
    double work = 0.0;  // J
    for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
        const AiLineNode& a = path.Nodes[i];
        const AiLineNode& b = path.Nodes[(i + 1) % n];
        if (a.BrakeLevel)
            continue;
        const float v = (a.Speed + b.Speed) * 0.5f;
        // Energy per kg: the resistance over the distance plus the gain in kinetic energy. With
        // 1.5 m/s^2 over 4 m and a rise from 40 to 40.5 m/s it is 6 + 20.125 = 26.125 J.
        const float need = plan.Resistance(a, v * v, 1.0f) * a.Spacing +
                           (b.Speed * b.Speed - a.Speed * a.Speed) * 0.5f;
        if (!(need > 0.0f))
            continue;
        const float w = EngineSpeedAt(car, v);
        work += double(need) * plan.mass / eff -
                double(EngineFriction(car.Engine, w)) * w * StepTime(a.Spacing, v);
    }
    return static_cast<float>(work * FUEL_PER_JOULE);
}
