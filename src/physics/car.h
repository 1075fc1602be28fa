// The car: the one class of car, used for the player's car, AI cars and cars driven on other
// machines. It is a PhysObj whose eight operations are its own (contact slots, prepare and
// rebase in carcontact.cpp, the step in carstep.cpp). Other subsystems read its fields
// directly; the definition reader fills the definition part, the setup application derives
// the physical parameters from it (carsetup.h) and the step moves it.
//
// Units: metres, seconds, kilograms, newtons, radians; positions 16.16 with z up. Body frame:
// x right, y forward, z up; the orientation's columns are those axes in world co-ordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "core/matrix3.h"
#include "physics/cardef.h"
#include "physics/engine.h"
#include "physics/physobj.h"
#include "physics/setup.h"
#include "physics/wheel.h"

struct CarRaceState;
struct PathFollower;

// CarFlags bits read by the physics (the drawing bits belong to the car graphics).
inline constexpr uint32_t CARF_CUSTOM_OBJECT = 0x1;  // not one of the built-in vehicle objects
inline constexpr uint32_t CARF_CENTRE_SEAT = 0x2;    // the driver sits in the centre
inline constexpr uint32_t CARF_SPARE_WHEEL = 0x4;
inline constexpr uint32_t CARF_EQUAL_TYRES = 0x10;      // rear tyres as the front ones
inline constexpr uint32_t CARF_ENGINE_ACROSS = 0x40;    // reaction torque about the body x axis
inline constexpr uint32_t CARF_ENGINE_AXIS_POS = 0x80;  // reaction axis points along +x / +y
inline constexpr uint32_t CARF_PASSENGER_SEAT = 0x100;
inline constexpr uint32_t CARF_REAR_SEATS = 0x400;
inline constexpr uint32_t CARF_WING_AT_WHEELS = 0x2000;  // wing up-force acts at its axle's wheels
inline constexpr uint32_t CARF_EXTRA_SUSPENSION = 0x4000;
inline constexpr uint32_t CARF_ANTIROLL_FRONT = 0x8000;  // an anti-roll bar on the front axle
inline constexpr uint32_t CARF_ANTIROLL_REAR = 0x10000;
inline constexpr uint32_t CARF_SHIFT_LIGHT = 0x40000;
inline constexpr uint32_t CARF_FUEL_CAPACITY = 0x80000;  // the definition stores the capacity
inline constexpr uint32_t CARF_BUMP_HALF_REBOUND = 0x100000;
inline constexpr uint32_t CARF_OPEN_DIFFS = 0x200000;
inline constexpr uint32_t CARF_EQUAL_LOCKS = 0x400000;
inline constexpr uint32_t CARF_OPEN_ROOF_DRAG = 0x800000;
inline constexpr uint32_t CARF_PIT_LIMITER = 0x40000000;
inline constexpr uint32_t CARF_SECOND_WORD = 0x80000000;

// The control words of CarInputs. Pedal words run 0..65535; the steer word has its centre at
// 32768 (0 full left); request words are non-zero while a request is pending.
enum CarInputWord {
    CAR_INPUT_STEER = 0,
    CAR_INPUT_THROTTLE = 1,
    CAR_INPUT_BRAKE = 2,
    CAR_INPUT_SHIFT_UP = 3,
    CAR_INPUT_SHIFT_DOWN = 4,
    CAR_INPUT_IGNITION = 5,
    CAR_INPUT_HEADLIGHTS = 7,
    CAR_INPUT_HORN = 9,  // horn number + 1, 0 none
    CAR_INPUT_FLASH = 10,
    CAR_INPUT_CLUTCH = 11,
    CAR_INPUT_HANDBRAKE = 12,
    CAR_INPUT_INDICATOR = 13,  // mode + 1
    CAR_INPUT_HGATE = 14,      // 255 none, 0 reverse, 1 neutral, 2.. gears
    CAR_INPUT_LOOK = 15,
    CAR_INPUT_PIT_LIMITER = 16,
    CAR_INPUT_TC = 17,
    CAR_INPUT_WORDS = 18,
};

// Gears: 0 reverse, 1 neutral, 2 first ...
inline constexpr int GEAR_REVERSE = 0;
inline constexpr int GEAR_NEUTRAL = 1;
inline constexpr int GEAR_RATIO_SLOTS = 9;  // reverse, neutral, seven forward gears

// AssistFlags bits: the driving aids the car is fitted with.
inline constexpr uint32_t ASSIST_TC = 0x1;            // traction control
inline constexpr uint32_t ASSIST_TC_NO_MARK = 0x2;    // the throttle cut stays inside the step
inline constexpr uint32_t ASSIST_ENGINE_BRAKE = 0x4;  // engine-brake reduction

inline constexpr int CAR_MAX_IMPACTS = 16;
inline constexpr int CAR_MAX_WHEELS = 5;

// One of a car's four aerodynamic elements: 0 rear wing, 1 front wing, 2 undertray, 3 body.
// Lift and drag coefficients are in kg/m (force = coefficient x air speed squared); lift acts
// along the lift direction, so a negative lift is downforce.
struct AeroElement {
    uint32_t Flags = 0;            // bit 0 present; AERO_UPFORCE_REAR/FRONT keep z apart
    float WingAngle = 0.0f;        // rad
    float LiftFactor = 0.0f;       // the base lift of the definition
    float DragFactor = 0.0f;       // the base drag of the definition
    float BaseDrag = 0.0f;         // drag of side flow
    float LiftCoefficient = 0.0f;  // effective lift
    float DragCoefficient = 0.0f;  // effective drag
    float SlipstreamFactor = 0.0f;
    Vec3 Position = {0.0f, 0.0f, 0.0f};   // m, body frame
    Vec3 Force = {0.0f, 0.0f, 0.0f};      // N, world, last step
    Vec3 UpForce = {0.0f, 0.0f, 0.0f};    // N, world z part kept apart for the wheels
    Vec3 AirMotion = {0.0f, 0.0f, 0.0f};  // m/s: wind plus slipstream
};
inline constexpr uint32_t AERO_PRESENT = 0x1;
inline constexpr uint32_t AERO_UPFORCE_FRONT = 0x2;
inline constexpr uint32_t AERO_UPFORCE_REAR = 0x4;

// A body impact: the contact point that took it, its strength (depth = strength / 255 x half
// the wheelbase) and a packed body-frame direction (x in bits 11-15, y in 6-10, z in 1-5).
struct CarImpact {
    uint8_t Point = 0;
    uint8_t Strength = 0;  // 1..255
    uint16_t Direction = 0;
};

// A part of the car model marked as an aerodynamic part (kinds 6 rear wing, 7 front wing,
// 8 undertray, 9 body), at its 16.16 body-frame position. Filled when the model is built.
struct CarModelPart {
    uint8_t Kind = 0;
    FxVector Pos = {0, 0, 0};
};
inline constexpr int CAR_MAX_MODEL_PARTS = 8;

// Mass, centre (body frame) and inertia about the body origin of one property set of the
// mass model.
struct CarMassProps {
    float Mass = 0.0f;
    Vec3 Centre = {0.0f, 0.0f, 0.0f};
    Matrix3 Inertia = {};
};

// What the car keeps per wheel beside its WheelState: the probe distance counter, the last
// skid-mark point and the smoke emission counter.
struct CarWheelExtra {
    int32_t DistanceCounter = 0;  // 1/65536 m, lowered by every rebase
    FxVector SkidPoint = {0, 0, 0};
    uint8_t HasSkidPoint = 0;
    uint8_t SmokeCounter = 0;
    Vec3 Mount = {0.0f, 0.0f, 0.0f};  // relative world position of the pivot this sub-step
};

// The car: 8 kB in all, of which the PhysObj takes 360 bytes, the engine record 600 and the
// two axle definitions 2.3 kB each (mostly their drawing profile); the wheels (WheelState,
// 1.6 kB each) are held apart through Wheels.
struct Car : PhysObj {
    // --- Identity and definition header ---
    uint32_t CarFlags = 0;
    uint32_t CarFlags2 = 0;
    int32_t ClassIndex = 1;  // row of CarClassTable
    char VehicleCode[4] = {};
    char ShortName[4] = {};
    float RemoteAge = 0.0f;  // s since the last state record of a remote car
    uint32_t RemotePlaced = 0;
    uint32_t IsRemote = 0;  // driven on another machine
    int32_t PlateIndex = -1;
    char PlateText[8] = {};

    // --- Masses (the mass model, carmass.h) ---
    Matrix3 BaseInertia = {};  // kg m^2, without fuel, about the body origin
    Vec3 DryCentre = {0.0f, 0.0f, 0.0f};
    float DryMass = 0.0f;
    Vec3 SprungDryCentre = {0.0f, 0.0f, 0.0f};
    float SprungDryMass = 0.0f;
    CarMassProps BuiltWhole;  // as summed from the boxes, before ballast
    CarMassProps BuiltBody;   // the same without the wheels
    float EmptyMass = 0.0f;   // kg, without occupants, wheels and fuel
    float SeatMassSum = 0.0f, OccupantMassSum = 0.0f, UnsprungMassSum = 0.0f, WheelMassSum = 0.0f;

    // --- Per-step dynamics results ---
    Vec3 SmoothedForce = {0.0f, 0.0f, 0.0f};  // N, world
    float AirSpeed = 0.0f;                    // m/s at the body element
    Vec3 WindVelocity = {0.0f, 0.0f, 0.0f};
    Vec3 EngineAxis = {0.0f, -1.0f, 0.0f};  // body frame
    float EnginePower = 0.0f;               // W
    // Slipstream wake, set at the car's prepare and read by the world step for the cars
    // behind. WakeDirection is a unit vector along the air flow past the car, downstream.
    Vec3 WakeVelocity = {0.0f, 0.0f, 0.0f};  // m/s
    Vec3 WakeDirection = {0.0f, 0.0f, 0.0f};
    float WakeRadius = 0.0f;  // m
    float WakeLength = 0.0f;  // m, downstream reach
    float WakeBack = 0.0f;    // m, upstream reach (negative)
    float WakeShare = 0.0f;   // slipstream taken at the body element this step

    // --- Controls and holds the step reads (set by the race and by the state records) ---
    uint8_t Stopped = 0, PitHold = 0, StopCheckCount = 0, PitState = 0;
    uint8_t TcOff = 0;
    uint8_t SingleStep = 0;  // one simple step per 0.01 s (remote cars far away)
    uint8_t PitLimiterKmh = 0;
    uint8_t StartRequest = 0, RemoteHold = 0;
    uint8_t RestCount = 0;  // consecutive steps at rest
    uint8_t PuncturedWheels = 0, AbsFitted = 0;
    int32_t StopStep = 0, LastInputStep = 0;
    int32_t StatusTimer = 0;  // ms the status text is still shown
    int32_t LastInputSum = 0;
    int32_t TimingPhase = 2;  // 0 a remote car whose timing has not started
    // Distance driven since the timing line, m (the rebase adds to it while the hold is off).
    uint32_t LapDistanceHold = 1;
    float LapDistance = 0.0f;

    // --- The race's own record of this car (race/carrace.h): lap timing, results, penalties,
    // status text and path progress. The race makes and frees it through the car race hooks;
    // physics only keeps the pointer. Null in a program without a race.
    CarRaceState* Race = nullptr;

    // --- Path ---
    PathFollower* Follower = nullptr;  // owned; the race gives a loaded player car one
    uint8_t PathKind = 0;              // 1..6 ordinary track, set by the path follower

    // --- Engine ---
    EngineRecord Engine;
    float GearboxSpeed = 0.0f;    // rad/s
    float DrivelineSpeed = 0.0f;  // rad/s

    // --- Fuel and definition values ---
    float Fuel = 0.0f;                   // litres
    Vec3 TankSize = {0.0f, 0.0f, 0.0f};  // m, half extents of the tank box
    int32_t FuelLapCount = 0;
    float FuelUsedLaps = 0.0f, FuelAtLine = 0.0f;
    float SteerLean = 0.0f;
    Vec3 DriverPos = {0.0f, 1.5f, 0.0f};
    Vec3 HeadOffset = {0.0f, 0.0f, 0.0f};
    Vec3 SeatPos = {0.0f, 0.0f, 0.0f};
    Vec3 SecondSeatPos = {0.0f, 0.0f, 0.0f};
    Vec3 EnginePos = {0.0f, -1.5f, 0.0f};  // centre of the engine block
    Vec3 SpareWheelPos = {0.0f, -2.0f, 0.0f};
    Vec3 ExtraMassPos = {0.0f, 0.0f, 0.0f};
    float ExtraMass = 0.0f;              // kg of ballast built into the car
    float SteerWheelAngle = 0.7853982f;  // rad (pi / 4)
    Vec3 TankPos = {0.0f, 0.0f, 0.0f};
    float FuelCapacity = 0.0f;  // litres
    float WheelbaseExt = 0.0f;  // m added to the front axle's y
    float BodyHeight = 0.0f;    // m, body offset used by the placement
    // Definition bytes of the setup application: base wing angles (degrees) and the ranges
    // of the two wing bytes.
    uint8_t RearWingBase = 0, FrontWingBase = 0;
    uint8_t RearWingRange[2] = {0, 30}, FrontWingRange[2] = {0, 30};
    char OptionNames[16][16] = {};
    int32_t LockedSetup = -1;     // -1 unless the host locks the setup
    uint8_t MirroredDriving = 0;  // seats, occupants and engine at -x (the reader sets it)
    uint8_t HasDriver = 1;        // the car carries a driver figure
    uint8_t HasAbs = 0;           // anti-lock brakes are fitted
    int32_t StepCount = 0;        // 0.01 s steps since placement
    int32_t LastPosSendStep = 0;
    // Position records: the resend interval (1/256 step; 32768 = 128 steps after a send), the
    // control-change score that shortens it, and the last record sent.
    int32_t ResendInterval = 0, ChangeScore = 0;
    uint8_t SentState[68] = {};

    // --- Steering ---
    float SteerAngle = 0.0f, SteerTarget = 0.0f, SteerRate = 0.0f, SteerInputRate = 0.0f;
    float SteerInertia = 1.0f, SteerDamping = 1.0f, SteerStiffness = 1.0f;
    float SteerScale = 0.0f;  // sqrt(1000 / mass), kept with the steering values
    float SteerTorque = 0.0f, SteerTorqueAvg = 0.0f;           // N m
    float SteerPrev = 0.0f, SteerNew = 0.0f, SteerSub = 0.0f;  // rad

    // --- Timers (s) of the controls pipeline ---
    float ClutchHoldTime = 0.2f, UpShiftTime = 0.2f, BlipTime = 0.2f;
    float ClutchHoldTimer = 0.0f, ThrottleCutTimer = 0.0f, IgnitionCutTimer = 0.0f,
          BlipTimer = 0.0f, BrakeEaseTimer = 0.0f;
    uint8_t RevMatchCut = 0;
    // Gear buttons (physics/gearshift): the gear asked for and not yet engaged (255 none), the
    // shift buttons held at the last step (bit 0 up, bit 1 down) and the automatic gearbox's
    // wait in 0.01 s steps.
    uint8_t GearRequest = 255, ShiftButtons = 0;
    int32_t ShiftTimer = 0;
    uint32_t AssistFlags = 0;
    float AxleRadiusRatio = 1.0f;
    float TcFactor = 1.0f;
    float RevLimitFactor = 1.0f;
    float FuelUsedStep = 0.0f;  // litres

    // --- Dashboard definition ---
    uint8_t DashKind = 0, DashLength = 0, DashBytes[2] = {0, 0};
    uint8_t DashBlock[144] = {};

    // --- Controls ---
    uint16_t CarInputs[CAR_INPUT_WORDS] = {};

    // --- Setups ---
    std::vector<NamedSetup> Setups;  // the definition's named setups
    int32_t SetupIndex = -1;         // -1 custom
    CarSetup Setup = {};             // the setup in use

    // --- Gearbox and brakes ---
    int32_t GearboxKind = 1;  // 1 H-pattern .. 5 paddle shift
    int32_t GearCount = 7;    // gear positions, reverse and neutral included
    float GearRatios[GEAR_RATIO_SLOTS] = {};
    float FinalDrive = 0.0f;
    float Brake = 0.0f, Handbrake = 0.0f;     // 0..1
    uint8_t WheelBrakeAdd[4] = {0, 0, 0, 0};  // percent
    uint8_t AbsLevel[4] = {0, 0, 0, 0};       // percent
    float AbsRefSpeed = 0.0f;                 // m/s

    // --- State of motion and lights ---
    uint32_t CatchUpMs = 0, CatchUpDoneMs = 0;
    float Speed = 0.0f;  // m/s
    Vec3 SprungCentre = {0.0f, 0.0f, 0.0f};
    Vec3 AngVel = {0.0f, 0.0f, 0.0f};  // rad/s, world
    Vec3 Accel = {0.0f, 0.0f, 0.0f};   // m/s^2, world, smoothed
    Vec3 AccelG = {0.0f, 0.0f, 0.0f};  // g, body axes
    uint8_t Gear = GEAR_NEUTRAL, GearShown = GEAR_NEUTRAL;
    uint8_t Headlights = 0, BrakeLightOn = 0, ReverseLightOn = 0, FlashLightOn = 0;
    uint8_t IndicatorMode = 0;
    uint32_t DashLightBits = 0;
    uint32_t DashLightsAvailable = 0;
    int32_t BlinkCounter = 0;
    float ShownSpeed = 0.0f;  // speedometer, m/s
    float RevCounter = 0.0f;
    uint64_t Odometer = 0;  // 1/65536 m

    // --- Wheels and drivetrain ---
    float TurnRadius = 0.0f;
    int32_t DrivenWheelCount = 0;
    int32_t TurnDir = 0;         // 0 straight, 1 left, 2 right
    int32_t StepDistance16 = 0;  // 1/65536 m moved in the last step
    float WheelWork = 0.0f;
    int32_t MileageDist = 0;  // 1/65536 m
    int32_t MileageFuel = 0;  // litres x 6553600
    int32_t WheelCount = 0;
    WheelState* Wheels = nullptr;          // owned, WheelCount entries
    CarWheelExtra* WheelExtras = nullptr;  // owned, WheelCount entries
    uint8_t DriveLayout = 3;               // bit 0 axle 0 (rear) driven, bit 1 axle 1 (front)
    uint8_t IsPreview = 0;
    // The engine sound editor changed the sound since its last save, load or undo.
    uint8_t EngineSoundEdited = 0;
    uint8_t MileageSent = 0;
    uint8_t FixedRearAxle = 0;
    uint8_t OpenRoof = 0;
    // Sound layers switched off in the engine sound editor, as bits of the car sound's
    // enable word (0 plays every layer).
    uint32_t EngineSoundOff = 0;
    float DriveEfficiency = 0.85f;
    float AxleSplit[2] = {1.0f, 1.0f};
    float Wheelbase = 0.0f;
    float RearAxleY = 0.0f, FrontAxleY = 0.0f;
    WheelDef AxleDefs[2] = {};  // 0 rear (unsteered), 1 front
    float TopSpeed = 0.0f;      // m/s estimate
    float HalfWidth = 0.0f;     // m, half the body width
    float CentreHeight = 0.0f;  // centre of mass above the suspension top
    float LowestPoint = 0.0f;   // body z of the lowest point
    uint8_t AdjustBalance = 0;  // in-race adjustable values (brake balance, anti-roll)
    float AdjustAntiRoll[2] = {0.0f, 0.0f};

    // --- Definition lists and model parts ---
    std::vector<CarPartPoint> PartPoints;  // contact items
    std::vector<CarPartLink> PartLinks;    // mass pairs
    int32_t ModelPartCount = 0;
    CarModelPart ModelParts[CAR_MAX_MODEL_PARTS];
    Vec3* UndamagedPoints = nullptr;  // owned: each contact point's undented BodyPos

    // --- Aerodynamics ---
    AeroElement Aero[4];
    float TotalDrag = 0.0f;  // sums of the active elements' effective drag and lift
    float TotalLift = 0.0f;
    float TotalBaseDrag = 0.0f;  // and of their base values
    float TotalBaseLift = 0.0f;

    // --- Handicaps ---
    uint8_t HandicapMass = 0, HandicapIntake = 0;  // from the host's handicap table
    int32_t AppliedMass = -1, AppliedIntake = -1, AppliedBallastPos = -1;

    // --- Sound bytes read by the car sound ---
    uint8_t StarterSound = 0, ShiftSoundGear = GEAR_NEUTRAL;
    uint32_t ShiftCount = 0;
    float ShownTurboPressure = 0.0f;

    // --- Driving aids ---
    uint32_t RightHandDrive = 0;
    uint32_t ShiftCut = 0, ShiftBlip = 0, AutoGears = 0, AutoClutch = 0, BrakeHelp = 0;

    // --- Remote state and impacts ---
    int32_t LastStateStep = 0;
    int32_t RemoteTimeout = 0;  // -1 no record yet, 0 fresh, 1 timed out
    uint8_t LastState[68] = {};
    // Set by the renderer when it draws the car; the state-record logic of a remote car reads
    // and clears it (a car in view is always simulated fully).
    uint8_t DrawnSinceState = 0;
    int32_t ImpactCount = 0;
    uint32_t RebuildShape = 0;
    CarImpact Impacts[CAR_MAX_IMPACTS];

    // Construction and destruction (the car's CarConstruct and CarDestroy): the defaults
    // below, the engine defaults and a reset race state; the destructor frees the wheels,
    // the undamaged shape, the axle definitions' meshes, the engine's waves and the hull, and
    // tells the car graphics (physics/cargraphics.h) that the car is gone.
    Car();
    ~Car() override;

    // The eight PhysObj operations, in slot order: CarType (1), CarCollideSurface,
    // CarCollideObject, CarCollideGround, CarUpdateContacts (carcontact.cpp), CarStep
    // (carstep.cpp), CarPrepare and CarRebase (carcontact.cpp).
    int PhysObjType() override { return 1; }
    void PhysObjCollideSurface(WorldEntity* body, int upper, int front, int rear) override;
    void PhysObjCollideObject(PhysObj* other, const FxVector& offset) override;
    void PhysObjCollideGround() override;
    void PhysObjUpdateContacts() override;
    void PhysObjStep(float dt, float gravity) override;
    void PhysObjPrepare(float dt) override;
    void PhysObjRebase() override;
};

// Allocates the car's wheel records (cleared with WheelStateInit); false when the count is
// outside 0..CAR_MAX_WHEELS or the memory is not there.
bool CarAllocWheels(Car& car, int count);
// Allocates the physics hull (points and triangles) and the undamaged copies of the points.
bool CarAllocHull(Car& car, int pointCount, int triangleCount);
// Takes the current contact-point positions as the undamaged shape.
void CarKeepUndamagedShape(Car& car);

// The car lies on its side or roof: its up axis points less than 60 degrees from flat.
inline bool CarOnSideOrRoof(const Car& car)
{
    return car.Orient.m[2][2] < 0.5f;
}

// The wheel definition of a wheel, by its axle index (0 rear, anything else front).
inline WheelDef& CarWheelDef(Car& car, const WheelState& w)
{
    return car.AxleDefs[w.AxleIndex == 0 ? 0 : 1];
}
inline const WheelDef& CarWheelDef(const Car& car, const WheelState& w)
{
    return car.AxleDefs[w.AxleIndex == 0 ? 0 : 1];
}
