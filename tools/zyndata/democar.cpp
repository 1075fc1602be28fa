/*
 * Builds a four-wheeled, rear-drive test car entirely from constants in code, then puts it on the
 * ground and into a simulation. The build goes from fixed data (engine, seats, frame, axles,
 * wheels, hull, aerodynamics) to the setup, then to placing, fuel and mass, since the later steps
 * work on what the earlier ones filled in. A run starts by making the car the sole entry of the
 * current physics list, optionally with a one-car AI race around it. While driving, the caller
 * feeds in pedal and steering values and steps the small gearbox, which changes gear through the
 * car's own fields.
 */
#include "zyndata/democar.h"
#include "race/carrace.h"
#include "zyndata/setup_file.h"

#include <cstring>

#include "physics/car.h"
#include "physics/carmass.h"
#include "physics/carplace.h"
#include "physics/carsetup.h"
#include "physics/carstate.h"
#include "physics/condition.h"
#include "physics/drivetrain.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "physics/vec3.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/pathfollow.h"
#include "track/services.h"

const BodyFrameLink BodyFrameLinks[BODY_FRAME_LINK_COUNT] = {
    {0, 1, 30.0f}, {2, 3, 25.0f}, {0, 2, 20.0f}, {1, 3, 20.0f}, {2, 4, 15.0f},
    {3, 5, 15.0f}, {4, 5, 15.0f}, {0, 0, 30.0f}, {1, 1, 30.0f}, {2, 2, 20.0f},
    {3, 3, 20.0f}, {4, 4, 10.0f}, {5, 5, 10.0f},
};

// Takes metres and gives 16.16 fixed point, where 1.0 is 65536.
FxVector Fx(float x, float y, float z)
{
    return {FxFromFloat(x), FxFromFloat(y), FxFromFloat(z)};
}

void SliderAxleGeometry(WheelDef& d, float trackWidth, float travel)
{
    d.SuspensionType = 1;  // slider along the body's z axis
    d.TravelTop = travel;
    d.CasterAngle = 0.1f;
    d.KingpinAngle = 0.2f;
    d.CamberBase = 0.0f;
    d.HubWidth = 0.05f;
    d.TrackWidth = trackWidth;
    d.ArmLength1 = 0.35f;
    d.ArmLength2 = 0.3f;
    d.UprightLength = 0.3f;
}

namespace {

// WheelDefConstruct comes first so that the values set afterwards stand. The rim radius is half of
// 16 inches: 16 * 0.0254 / 2 = 0.2032 m.
void AxleDefinition(WheelDef& d, float trackWidth)
{
    WheelDefConstruct(d);
    d.TyreWidth = 0.205f;  // 205/55 R16
    d.AspectRatio = 0.55f;
    d.RimRadius = 0.2032f;
    d.RimWidth = 0.165f;
    SliderAxleGeometry(d, trackWidth, 0.15f);
}

// The body frame of the mass model: points on the right side (the mirror images are
// implied), frame members between them in kg per metre.
void BodyFrame(Car& car)
{
    const float pts[6][3] = {
        {0.8f, -2.1f, -0.1f}, {0.8f, 2.1f, -0.1f},  // sills
        {0.8f, -2.0f, 0.6f},  {0.8f, 2.0f, 0.6f},   // waist
        {0.7f, -0.9f, 1.05f}, {0.7f, 0.6f, 1.05f},  // roof
    };
    // Links refer to points by position in this list, so leftovers from an earlier build would
    // shift every index.
    car.PartPoints.clear();
    for (const auto& p : pts) {
        CarPartPoint point = {};
        point.Pos = Fx(p[0], p[1], p[2]);
        car.PartPoints.push_back(point);
    }
    car.PartLinks.clear();
    for (const BodyFrameLink& l : BodyFrameLinks) {
        CarPartLink link = {};
        link.First = l.a;
        link.Second = l.b;
        link.Strength = l.kgPerMetre;
        car.PartLinks.push_back(link);
    }
}

// The 8-point box hull: corner i has x, y, z signs from bits 0, 1, 2; two triangles per
// face, counter-clockwise seen from outside.
bool BoxHull(Car& car, float halfX, float minY, float maxY, float minZ, float maxZ)
{
    if (!CarAllocHull(car, 8, 12))
        return false;
    for (int i = 0; i < 8; ++i) {
        // Corner 5 (binary 101), for instance, lies at +halfX, minY, maxZ.
        car.Points[i].BodyPos = {(i & 1) ? halfX : -halfX, (i & 2) ? maxY : minY,
                                 (i & 4) ? maxZ : minZ};
    }
    const int faces[6][4] = {
        {0, 2, 6, 4}, {1, 5, 7, 3},  // -x, +x
        {0, 4, 5, 1}, {2, 3, 7, 6},  // -y, +y
        {0, 1, 3, 2}, {4, 6, 7, 5},  // -z, +z
    };
    // x is 0 because the box reaches equally far to both sides.
    Vec3 centre = {0.0f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f};
    for (int f = 0; f < 6; ++f) {
        for (int t = 0; t < 2; ++t) {
            HullTriangle& tri = car.Triangles[f * 2 + t];
            // Each face is cut as a fan from its first corner: 0, 2, 6, 4 becomes the triangles 0,
            // 2, 6 and 0, 6, 4.
            int a = faces[f][0], b = faces[f][1 + t], c = faces[f][2 + t];
            tri.Corners[0] = &car.Points[a];
            tri.Corners[1] = &car.Points[b];
            tri.Corners[2] = &car.Points[c];
            // Counter-clockwise seen from outside: the normal points away from the centre.
            Vec3 n = Vec3Cross(Vec3Sub(car.Points[b].BodyPos, car.Points[a].BodyPos),
                               Vec3Sub(car.Points[c].BodyPos, car.Points[a].BodyPos));
            // The order in the table need not be right, as an inward normal is turned round here.
            // Triangle 0, 2, 6 on the -x side gives a normal along +x, towards the centre, so it
            // is stored as 0, 6, 2.
            if (Vec3Dot(n, Vec3Sub(car.Points[a].BodyPos, centre)) < 0.0f) {
                tri.Corners[1] = &car.Points[c];
                tri.Corners[2] = &car.Points[b];
            }
        }
    }
    // Both calls need the final corners and winding, so they follow the loop.
    PhysObjHullNormals(car);
    CarKeepUndamagedShape(car);
    return true;
}

}  // namespace

// Overwrites the whole setup but touches no car; the values take effect only once a car holds them
// and ApplyCarSetup has run.
void DemoCarSetup(CarSetup& s)
{
    s = CarSetup{};
    s.flags = SETUP_CURRENT;
    s.ballastPos = 50;
    s.brakeTorque = 1100.0f;
    s.steerLock = 28;
    s.parallelSteer = 0;
    s.brakeBalance = 65;
    s.centreViscous = 1;
    s.frontSplit = 50;
    // Five different ratios for the five forward gears; the last two slots repeat the fifth. With
    // the final drive the shortest gear comes to 3.6 * 3.9 = 14.04.
    const float ratios[7] = {3.6f, 2.15f, 1.45f, 1.1f, 0.9f, 0.9f, 0.9f};
    for (int g = 0; g < 7; ++g)
        s.gears[g] = RatioWord(ratios[g]);
    s.finalDrive = RatioWord(3.9f);
    s.tcSlip = 50;
    s.tcMinSpeed = 5;
    s.passengers = 0x01;  // a front passenger balances the driver: the car is symmetric
    // Axle 1 is the front one, which carries the caster and the stiffer springs and anti-roll bar.
    for (int a = 0; a < 2; ++a) {
        AxleSetup& x = s.axles[a];
        x.rideHeight = 0.0f;
        x.spring = a == 1 ? 60000.0f : 55000.0f;
        x.bump = 3000.0f;
        x.rebound = 4500.0f;
        x.antiRoll = a == 1 ? 18000.0f : 8000.0f;
        x.toe = 9;
        x.caster = a == 1 ? 60 : 0;
        x.tyreType = 5;  // ROAD_NORMAL
        x.camberLeft = x.camberRight = 42;
        x.diffType = 0;
        x.viscous = 1;
        x.powerLock = 10;
        x.coastLock = 10;
        x.pressureLeft = x.pressureRight = 220;
    }
}

// Position is in metres. Returns false when the wheels or the hull can't be allocated, leaving the
// car partly filled and not placed. The car isn't cleared first.
bool BuildDemoCar(Car& car, float x, float y, float heading)
{
    BuildResponseCurves();
    // The lengths count the terminating zero: three letters and 4 bytes, two letters and 3 bytes.
    std::memcpy(car.ShortName, "DMO", 4);
    std::memcpy(car.VehicleCode, "DM", 3);
    car.CarFlags = CARF_PASSENGER_SEAT | CARF_REAR_SEATS | CARF_ANTIROLL_FRONT |
                   CARF_ANTIROLL_REAR | CARF_FUEL_CAPACITY | CARF_PIT_LIMITER | CARF_SHIFT_LIGHT;
    car.ClassIndex = 1;   // touring car
    car.GearboxKind = 1;  // H-pattern
    car.DriveLayout = 1;  // rear drive
    car.GearCount = 7;    // reverse, neutral, five forward gears
    // The setup holds forward ratios only, so reverse is set here; its negative sign reverses the
    // drive.
    car.GearRatios[GEAR_REVERSE] = -3.4f;
    car.HasAbs = 1;
    car.AssistFlags = ASSIST_TC;

    EngineRecord& e = car.Engine;
    e.Displacement = 2000.0f;
    e.Cylinders = 4;
    e.Layout = LAYOUT_INLINE;
    e.MaxBoost = 0.0f;
    e.TorqueFactor = 0.85f;
    e.WidthFactor = 1.0f;
    e.PeakSpeedFactor = 0.5f;  // peak torque near 4500 rpm
    e.InertiaFactor = 1.0f;
    // In radians per second: 7000 * 2 * pi / 60 = 733.
    e.RevLimit = 733.0f;  // 7000 rpm

    car.SeatPos = {-0.37f, -0.35f, -0.1f};
    car.DriverPos = {-0.37f, -0.2f, 0.6f};
    car.SecondSeatPos = {0.4f, -1.15f, -0.05f};
    car.EnginePos = {0.0f, 1.6f, 0.2f};
    car.TankPos = {0.0f, -1.55f, 0.0f};
    car.FuelCapacity = 55.0f;
    car.SpareWheelPos = {0.0f, -1.9f, 0.0f};
    SetShiftTimes(car);

    BodyFrame(car);
    AxleDefinition(car.AxleDefs[0], 1.46f);
    AxleDefinition(car.AxleDefs[1], 1.48f);
    if (!CarAllocWheels(car, 4))
        return false;
    // Rear left, rear right, front left, front right: x grows to the right, y forwards.
    const float wheelPos[4][2] = {{-0.74f, -1.3f}, {0.74f, -1.3f}, {-0.74f, 1.3f}, {0.74f, 1.3f}};
    for (int i = 0; i < 4; ++i)
        car.Wheels[i].BasePos = {wheelPos[i][0], wheelPos[i][1], 0.0f};
    if (!BoxHull(car, 0.87f, -2.15f, 2.15f, -0.15f, 1.05f))
        return false;

    // The body as the one aerodynamic element: Cd A of about 0.65 m^2, a little lift.
    AeroElement& body = car.Aero[3];
    body.LiftFactor = 0.06f;
    body.DragFactor = 0.40f;
    body.BaseDrag = 2.5f;
    car.ModelPartCount = 1;
    car.ModelParts[0].Kind = 9;
    car.ModelParts[0].Pos = Fx(0.0f, 0.0f, 0.45f);

    NamedSetup named = {};
    std::memcpy(named.name, "default", 8);
    DemoCarSetup(named.setup);
    // The setup is held twice, as the only list entry and as the active copy, so a later change to
    // one doesn't reach the other.
    car.Setups.assign(1, named);
    car.SetupIndex = 0;
    car.Setup = named.setup;

    ApplyCarSetup(car, false);
    car.Pos = {FxFromFloat(x), FxFromFloat(y), 0};
    PlaceCar(car, heading, false, false);
    SetCarFuel(car, 50);
    // Fuel adds weight, so the mass is worked out after the tank is filled.
    CarUpdateMass(car);
    EngineSetOn(car.Engine);
    return true;
}

// Meant to be called once per step, since the timer counts calls. Gear 2 is first gear; reverse is
// never left from here.
void DemoGearboxStep(Car& car, DemoGearbox& box)
{
    if (box.timer > 0) {
        --box.timer;
        return;
    }
    int gear = car.Gear;
    int target = gear;
    if (gear == GEAR_NEUTRAL) {
        // About 5% of the full 65535.
        if (car.CarInputs[CAR_INPUT_THROTTLE] > 3276)
            target = 2;
    } else if (gear >= 2) {
        // The higher of engine and wheel-side speed decides, so revs that drop while the clutch is
        // open don't pass for a need to shift down.
        float w = car.Engine.EngineSpeed;
        float wheels = CarWheelEngineSpeed(car);
        if (wheels > w)
            w = wheels;
        int answer = CarShiftDecision(car, w);
        if (answer == SHIFT_UP)
            target = gear + 1;
        if (answer == SHIFT_DOWN)
            target = gear - 1;
    }
    if (target == gear)
        return;
    if (car.AutoClutch) {
        car.ClutchHoldTimer = car.ClutchHoldTime;
        car.Engine.ClutchPedal = 1.0f;
    }
    // Pulling away from neutral is no upshift under power, so it gets no cut; likewise a blip
    // needs a forward gear to land in.
    if (target > gear && gear >= 2 && car.ShiftCut)
        car.RevMatchCut = 1;
    if (target < gear && target >= 2 && car.ShiftBlip)
        car.BlipTimer = car.BlipTime;
    // No further shift for 100 calls after going up, 20 after going down.
    box.timer = target > gear ? 100 : 20;
    car.Gear = car.GearShown = static_cast<uint8_t>(target);
}

void DemoSetInputs(Car& car, float throttle, float brake, float steer)
{
    auto word = [](float v) {
        // Clamping keeps the conversion within 16 bits; 0.5 becomes 32768.
        v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        return static_cast<uint16_t>(v * 65535.0f + 0.5f);
    };
    car.CarInputs[CAR_INPUT_THROTTLE] = word(throttle);
    car.CarInputs[CAR_INPUT_BRAKE] = word(brake);
    float s = steer < -1.0f ? -1.0f : steer > 1.0f ? 1.0f : steer;
    // Centre is 32768 and positive steer lowers the word: +1 gives 1, -1 gives 65535.
    int w = 32768 - static_cast<int>(s * 32767.0f);
    car.CarInputs[CAR_INPUT_STEER] = static_cast<uint16_t>(w);
}

bool BuildDemoCarAtStart(Car& car)
{
    FxVector pos;
    float heading = 0.0f;
    GetStartPosition(pos, heading, 0, 1);
    // Back from 16.16 fixed point to metres; the height is not passed on.
    return BuildDemoCar(car, static_cast<float>(pos.x) / 65536.0f,
                        static_cast<float>(pos.y) / 65536.0f, heading);
}

// Empties the list, so anything else in it is dropped. The clutch, cut and blip flags set here are
// the ones DemoGearboxStep acts on.
void StartDemoRun(Car& car, PhysList& list)
{
    car.AutoGears = 8;
    car.AutoClutch = 1;
    car.ShiftCut = car.ShiftBlip = 1;
    PhysListClearAll(list);
    PhysListSetCurrent(&list);
    PhysListPush(list, &car);
}

// The race keeps pointers to the car and the driver, and CurrentRace points to the race, so all
// must outlive its use. Laps must fit in 8 bits: 256 would become 0.
void SetSoloAiRace(RaceRecord& race, Car& car, AiDriver* ai, int laps)
{
    RaceRecordInit(race, 0);
    race.LapsCode = uint8_t(laps);
    race.PlayerCount = 1;
    PlayerSlot& slot = race.Slots[0];
    slot.Car = &car;
    slot.Ai = ai;
    slot.Join.PlayerId = 1;
    slot.Join.Type = PLAYER_LOCAL_AI;
    CurrentRace = &race;
    SessionKind = SESSION_RACE;
}

bool StartAiDemoRun(Car& car, PhysList& list)
{
    car.StopCheckCount = 100;
    StartDemoRun(car, list);
    // Must follow StartDemoRun, which sets this to 8.
    car.AutoGears = 0;
    car.StepCount = 3000;
    RaceOf(car).NextLine = 2;
    // A follower from an earlier run is kept. If none can be made the result is false, though the
    // car is already in the list.
    if (!car.Follower)
        car.Follower = NewPathFollower();
    return car.Follower != nullptr;
}
