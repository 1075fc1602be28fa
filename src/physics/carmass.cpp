#include "physics/carmass.h"

#include <cmath>

#include "core/detmath.h"
#include "physics/car.h"
#include "physics/carclass.h"
#include "physics/vec3.h"

namespace {

constexpr float kFuelDensity = 0.74f;  // kg per litre
constexpr float kPersonMass = 70.0f;   // kg, two boxes of 35 kg
constexpr float kPi = 3.14159265f;

struct MassSums {
    int pass;
    float mass;
    Vec3 moment;
    Matrix3 inertia;
};

void AddBox(MassSums& s, float m, const Vec3& c, const Vec3& h)
{
    if (!(m > 0.0f))
        return;
    if (s.pass == 1) {
        s.mass += m;
        s.moment = Vec3Add(s.moment, Vec3Scale(c, m));
    } else if (s.pass == 2) {
        AccumulateMassBox(s.inertia, m, c, h);
    }
}

Vec3 Abs3(const Vec3& v)
{
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
Vec3 MirrorX(const Vec3& v)
{
    return {-v.x, v.y, v.z};
}

Vec3 PointMetres(const CarPartPoint& p)
{
    return {static_cast<float>(p.Pos.x) * FX_TO_METRES, static_cast<float>(p.Pos.y) * FX_TO_METRES,
            static_cast<float>(p.Pos.z) * FX_TO_METRES};
}

// A frame member between two points: the pair's mass per metre times its length, as the box
// spanned by the two ends.
void AddMassPair(MassSums& s, const Vec3& a, const Vec3& b, float perMetre)
{
    Vec3 d = Vec3Sub(b, a);
    float m = Vec3Length(d) * perMetre;
    AddBox(s, m, Vec3Scale(Vec3Add(a, b), 0.5f), Vec3Scale(Abs3(d), 0.5f));
}

// A seat of width w: back and cushion, 15 kg per 0.2 m of width.
void AddSeatMass(Car& car, MassSums& s, const Vec3& p, float w)
{
    float f = w / 0.2f;
    AddBox(s, 5.0f * f, {p.x, p.y + 0.05f, p.z + 0.5f}, {w, 0.05f, 0.3f});
    AddBox(s, 10.0f * f, {p.x, p.y + 0.3f, p.z + 0.1f}, {w, 0.3f, 0.1f});
    if (s.pass == 1)
        car.SeatMassSum += 15.0f * f;
}

// A seated person: torso and legs of 35 kg each.
void AddPersonMass(Car& car, MassSums& s, const Vec3& p)
{
    AddBox(s, 35.0f, {p.x, p.y + 0.2f, p.z + 0.65f}, {0.15f, 0.1f, 0.25f});
    AddBox(s, 35.0f, {p.x, p.y + 0.5f, p.z + 0.3f}, {0.15f, 0.4f, 0.1f});
    if (s.pass == 1)
        car.OccupantMassSum += kPersonMass;
}

// The driver sits more than 0.2 m off the centre line, which leaves room for a passenger
// seat on the other side.
bool DriverOffCentre(const Car& car)
{
    return std::fabs(car.SeatPos.x) > 0.2f;
}

// The wheel's rest position for the mass model: its pivot at zero compression.
Vec3 WheelRestPos(const WheelState& w)
{
    return {w.CurBasePos.x, w.CurBasePos.y, w.BaseHeight};
}

void StoreProps(CarMassProps& props, const MassSums& s)
{
    if (s.pass == 1) {
        props.Mass = s.mass;
        props.Centre = s.mass > 0.0f ? Vec3Scale(s.moment, 1.0f / s.mass) : Vec3{0.0f, 0.0f, 0.0f};
    } else if (s.pass == 2) {
        props.Inertia = s.inertia;
    }
}

}  // namespace

float CarWheelMass(const WheelDef& def)
{
    float r = def.TyreRadius, w = def.TyreWidth, a = def.RimRadius;
    return 12.0f * 2.0f * kPi * (r * w + a * w + r * r);
}

void AccumulateMassBox(Matrix3& in, float m, const Vec3& c, const Vec3& h)
{
    float third = m / 3.0f;
    in.m[0][0] += third * (h.y * h.y + h.z * h.z) + m * (c.y * c.y + c.z * c.z);
    in.m[1][1] += third * (h.x * h.x + h.z * h.z) + m * (c.x * c.x + c.z * c.z);
    in.m[2][2] += third * (h.x * h.x + h.y * h.y) + m * (c.x * c.x + c.y * c.y);
    float xy = m * c.x * c.y, xz = m * c.x * c.z, yz = m * c.y * c.z;
    in.m[0][1] -= xy;
    in.m[1][0] -= xy;
    in.m[0][2] -= xz;
    in.m[2][0] -= xz;
    in.m[1][2] -= yz;
    in.m[2][1] -= yz;
}

void AccumulatePointMass(Matrix3& inertia, float m, const Vec3& p)
{
    AccumulateMassBox(inertia, m, p, {0.0f, 0.0f, 0.0f});
}

void BuildCarMass(Car& car, int pass)
{
    if (pass != 1 && pass != 2)
        return;
    MassSums s = {pass, 0.0f, {0.0f, 0.0f, 0.0f}, {}};
    if (pass == 1) {
        car.SeatMassSum = car.OccupantMassSum = car.UnsprungMassSum = car.WheelMassSum = 0.0f;
    }
    const CarClass* cls = CarClassByIndex(car.ClassIndex);
    float seatSign = car.MirroredDriving ? -1.0f : 1.0f;

    // Frame members. A pair of two points also stands for its mirror image; a pair from a
    // point to itself spans the car to the mirror point.
    int pointCount = static_cast<int>(car.PartPoints.size());
    for (const CarPartLink& link : car.PartLinks) {
        if (link.First < 0 || link.Second < 0 || link.First >= pointCount ||
            link.Second >= pointCount || !(link.Strength > 0.0f)) {
            continue;
        }
        Vec3 a = PointMetres(car.PartPoints[link.First]);
        Vec3 b = PointMetres(car.PartPoints[link.Second]);
        if (link.First == link.Second) {
            AddMassPair(s, a, MirrorX(a), link.Strength);
        } else {
            AddMassPair(s, a, b, link.Strength);
            AddMassPair(s, MirrorX(a), MirrorX(b), link.Strength);
        }
    }

    // Engine block.
    float engineMass = EngineMass(car.Engine);
    float block[3];
    EngineBlockSize(car.Engine, (car.CarFlags & CARF_ENGINE_ACROSS) != 0, block);
    // The engine moves across with the driving position, as the seats do.
    Vec3 enginePos = {car.EnginePos.x * seatSign, car.EnginePos.y, car.EnginePos.z};
    AddBox(s, engineMass, enginePos, {block[0], block[1], block[2]});

    // Fuel tank (the fuel itself comes with the fuel level, CarUpdateMass).
    if (pass == 1) {
        if (car.CarFlags & CARF_FUEL_CAPACITY) {
            float a = DetCbrt(car.FuelCapacity * 0.002f);
            car.TankSize = {a * 0.5f, a * 0.5f, a * 0.25f};
        } else {
            float factor = cls ? cls->tankSizeFactor : 1.0f;
            float a = (block[0] + block[1] + block[2]) * factor * 0.33f;
            car.TankSize = {1.1f * a, 0.7f * a, 0.5f * a};
            car.FuelCapacity = 0.5f * a * 0.7f * a * 1.1f * a * 8000.0f;
        }
    }
    AddBox(s, 0.3f * engineMass, car.TankPos, car.TankSize);

    // Seats.
    Vec3 seat = {car.SeatPos.x * seatSign, car.SeatPos.y, car.SeatPos.z};
    AddSeatMass(car, s, seat, 0.2f);
    bool passengerSeat = (car.CarFlags & CARF_PASSENGER_SEAT) && DriverOffCentre(car);
    if (passengerSeat)
        AddSeatMass(car, s, MirrorX(seat), 0.2f);
    bool rearSeats = (car.CarFlags & CARF_REAR_SEATS) != 0;
    float benchHalf = std::fabs(car.SecondSeatPos.x) + 0.2f;
    Vec3 bench = {0.0f, car.SecondSeatPos.y, car.SecondSeatPos.z};
    if (rearSeats)
        AddSeatMass(car, s, bench, benchHalf);

    // Ballast built into the car, 2500 kg per cubic metre.
    if (car.ExtraMass > 0.0f) {
        float half = DetCbrt(0.0004f * car.ExtraMass) * 0.5f;
        AddBox(s, car.ExtraMass, car.ExtraMassPos, {half, half, half});
    }

    // Spare wheel.
    if ((car.CarFlags & CARF_SPARE_WHEEL) && car.WheelCount > 0) {
        const WheelDef& def = CarWheelDef(car, car.Wheels[0]);
        float r = def.TyreRadius;
        AddBox(s, CarWheelMass(def), car.SpareWheelPos, {r, r, def.TyreWidth * 0.5f});
    }

    // The unsprung parts at each wheel (hubs, uprights, brakes), inside the tyre.
    float unsprung = (cls ? cls->wheelMassShare : 0.15f) * engineMass;
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        const WheelDef& def = CarWheelDef(car, w);
        float spring = car.Setup.axles[w.AxleIndex == 0 ? 0 : 1].spring;
        float k = spring * 5e-7f;
        Vec3 p = WheelRestPos(w);
        p.x -= w.SideProbeSide * (k + def.TyreWidth * 0.5f);
        AddBox(s, unsprung, p, {k, k, 0.2f});
        if (pass == 1)
            car.UnsprungMassSum += unsprung;
    }
    if (pass == 1)
        car.EmptyMass = s.mass;

    // Driver and passengers; what is summed so far is the body without its wheels.
    if (car.HasDriver) {
        AddPersonMass(car, s, seat);
        uint8_t p = car.Setup.passengers;
        if ((p & 0x03) && passengerSeat)
            AddPersonMass(car, s, MirrorX(seat));
        if (rearSeats) {
            if (p & 0x0C)
                AddPersonMass(car, s, {-benchHalf * 0.5f, bench.y, bench.z});
            if ((p & 0x30) && benchHalf >= 0.35f)
                AddPersonMass(car, s, bench);
            if (p & 0xC0)
                AddPersonMass(car, s, {benchHalf * 0.5f, bench.y, bench.z});
        }
    }
    StoreProps(car.BuiltBody, s);

    // The wheels themselves.
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        const WheelDef& def = CarWheelDef(car, w);
        float r = def.TyreRadius;
        float m = CarWheelMass(def);
        AddBox(s, m, WheelRestPos(w), {def.TyreWidth * 0.5f, r, r});
        if (pass == 1)
            car.WheelMassSum += m;
    }
    if (pass == 1)
        car.EmptyMass += car.WheelMassSum;
    StoreProps(car.BuiltWhole, s);
}

void AddCarBallast(Car& car, float kg)
{
    car.AppliedMass = static_cast<int32_t>(kg);
    car.AppliedBallastPos = car.Setup.ballastPos;
    car.DryMass = car.BuiltWhole.Mass;
    car.DryCentre = car.BuiltWhole.Centre;
    car.BaseInertia = car.BuiltWhole.Inertia;
    car.SprungDryMass = car.BuiltBody.Mass;
    car.SprungDryCentre = car.BuiltBody.Centre;
    if (!(kg > 0.0f))
        return;

    // Between the axles at the setup's share of the way from the rear axle, at axle height.
    float p = static_cast<float>(car.Setup.ballastPos) * 0.01f;
    float rearZ = 0.0f, frontZ = 0.0f;
    for (int i = 0; i < car.WheelCount; ++i) {
        if (car.Wheels[i].AxleIndex == 0) {
            rearZ = car.Wheels[i].BaseHeight;
        } else {
            frontZ = car.Wheels[i].BaseHeight;
        }
    }
    Vec3 at = {0.0f, car.RearAxleY + p * (car.FrontAxleY - car.RearAxleY),
               rearZ + p * (frontZ - rearZ)};
    float whole = car.DryMass + kg;
    car.DryCentre =
        Vec3Scale(Vec3Add(Vec3Scale(car.DryCentre, car.DryMass), Vec3Scale(at, kg)), 1.0f / whole);
    car.DryMass = whole;
    AccumulatePointMass(car.BaseInertia, kg, at);
    float body = car.SprungDryMass + kg;
    car.SprungDryCentre = Vec3Scale(
        Vec3Add(Vec3Scale(car.SprungDryCentre, car.SprungDryMass), Vec3Scale(at, kg)), 1.0f / body);
    car.SprungDryMass = body;
}

void RestrictCarIntake(Car& car, int percent)
{
    car.AppliedIntake = percent;
    const CarClass* cls = CarClassByIndex(car.ClassIndex);
    if (!cls)
        return;
    float stored = car.Engine.TorqueFactor;
    car.Engine.TorqueFactor = stored * (1.0f - static_cast<float>(percent) * 0.01f);
    EngineSetup(car.Engine, *cls);
    car.Engine.TorqueFactor = stored;
}

void CarUpdateMass(Car& car)
{
    // A car whose mass model was never built (no setup applied) keeps the mass properties
    // it was given.
    if (!(car.DryMass > 0.0f))
        return;
    float fuel = car.Fuel * kFuelDensity;
    const Vec3& t = car.TankPos;
    car.Mass = car.DryMass + fuel;
    car.CentreOfMass = Vec3Scale(Vec3Add(Vec3Scale(car.DryCentre, car.DryMass), Vec3Scale(t, fuel)),
                                 1.0f / car.Mass);
    float sprung = car.SprungDryMass + fuel;
    car.SprungCentre = sprung > 0.0f
                           ? Vec3Scale(Vec3Add(Vec3Scale(car.SprungDryCentre, car.SprungDryMass),
                                               Vec3Scale(t, fuel)),
                                       1.0f / sprung)
                           : car.CentreOfMass;

    Matrix3 in = car.BaseInertia;
    AccumulateMassBox(in, fuel, t, car.TankSize);
    // Move the inertia from the body origin to the centre of mass: the negative of a point
    // mass of the whole car there.
    AccumulatePointMass(in, -car.Mass, car.CentreOfMass);
    car.Inertia = in;
    MatrixInverse(car.Inertia, car.InvInertia);
}
