// Wheels: the axle definition that both wheels of an axle share (tyre and rim dimensions,
// suspension geometry parameters, derived tyre constants) and the run-time state of one
// wheel (suspension and its geometry, tyre contact, tread segments with heat, wear and dirt,
// tyre air and rim heat, damage, spin), with the suspension geometry of the six suspension
// types and the once-per-step heat exchange.
//
// Units: metres, kilograms, newtons, seconds, radians, kelvin, joules, pascals (gauge).
// Body frame: x right, y forward, z up.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/fixed.h"
#include "core/matrix3.h"
#include "physics/physobj.h"

struct DataFile;
struct CarItemTable;
struct WheelState;

constexpr int TREAD_SEGMENTS = 16;
constexpr int TREAD_SECTIONS = 3;                      // one edge, middle, other edge
constexpr int WHEEL_PROFILE_MAX = 64;                  // tyre profile points plus the rim model's
constexpr float RUBBER_DENSITY = 2000.0f;              // kg/m^3
constexpr float RUBBER_HEAT = 910.0f;                  // J/(kg K)
constexpr float AIR_HEAT = 1005.0f;                    // J/(kg K)
constexpr float AMBIENT_TEMP = 293.15f;                // K; also the reference of cold pressures
constexpr float ATMOSPHERE = 14.7f * 6897.1128f;       // Pa (14.7 psi)
constexpr float RIM_DENSITY_HEAT = 1000.0f * 2700.0f;  // rim heat capacity per m^3 of RimHeatFactor

// One point of the tyre's cross-section profile, revolved by the wheel drawing.
struct WheelProfilePoint {
    float X;       // across the wheel, m
    float Radius;  // m
    uint32_t Zero[2];
    float V;  // texture row
    uint8_t Colour[4];
    uint8_t Kind;  // 0 rim, 1 rim edge, 2 sidewall, 3 tread
    uint8_t Zero2;
    uint16_t EdgeFlags;
    float One;
};

struct WheelDef {
    uint8_t AxleComplete;   // the axle has a left and a right wheel
    uint8_t LockedDiff;     // driven with a locked differential: both wheels turn as one
    WheelState* LeftWheel;  // not owned
    WheelState* RightWheel;
    float TyreWidth, AspectRatio, RimRadius, RimWidth;
    uint8_t SuspensionType;  // 0..5
    uint8_t DrawBytes[3];    // rim and tyre drawing values
    uint8_t DrawBytes2[4];   // files of version 251 and later
    float TravelTop;         // height up to which the suspension rises
    float CasterAngle;
    float KingpinAngle;
    float CamberBase;
    float HubWidth;    // steering pivot to tyre centre plane, along the axle
    float TrackWidth;  // between the two tyres' centre planes
    float ArmLength1, ArmLength2, UprightLength;
    int32_t TyreType;                             // 0..7
    float BrakeTorque;                            // N m per wheel at full braking
    FxVector UpperMount, LowerMount, StrutMount;  // 16.16 body frame
    int32_t RoundProfile;
    float TyreRadius;      // RimRadius + AspectRatio x TyreWidth
    float CrownRadius;     // radius of the tread's cross-section
    float TreadWidth;      // between the shoulders
    int32_t WheelReach;    // 16.16: steering pivot to the tyre's outer edge
    int32_t SideReach;     // 16.16: TyreWidth / 2 / tan(pi/6)
    float RimHeatFactor;   // m^3; heat capacity = this x RIM_DENSITY_HEAT
    float AirVolume;       // m^3
    float SectionArea;     // m^2, heat area of one tread section of one segment
    float CarcassArea;     // m^2, of one carcass store of one segment
    float StiffnessPerPa;  // N/m per Pa
    float PatchAreaRate;   // m
    float TyreDamping;     // N s/m
    void* TyreMesh;        // drawing meshes, owned by the definition (car graphics)
    void* RimMesh;
    // The cross-section profile. Fixed storage: the setup application rebuilds it, and that
    // may happen inside a simulation step, which allocates nothing.
    int32_t ProfileCount;
    WheelProfilePoint Profile[WHEEL_PROFILE_MAX];
};

// The car graphics install this to free a definition's meshes; without it the pointers are
// only forgotten.
extern void (*FreeWheelMeshHook)(void* mesh);

// One tread segment: per section thickness (m), bulk heat and surface-layer heat (J); the two
// carcass stores under the edges (J); the dirt level (0..0.16).
struct TreadSegment {
    float Thickness[TREAD_SECTIONS];
    float BulkHeat[TREAD_SECTIONS];
    float SurfaceHeat[TREAD_SECTIONS];
    float CarcassHeat[2];
    float Dirt;
};

// A contact surface of the wheel as the car's contact update sets it each step: the
// surface point (relative), its grip and its normal at the start of the step (A), at its end
// (B) and blended for the sub-step.
struct WheelSurface {
    Vec3 SurfPosA, SurfPosB, SurfPos;
    float GripA, GripB, Grip;
    Vec3 NormalA, NormalB, Normal;
};

// Values the wheel's sub-step derives from inputs that seldom change, each kept beside the
// bits of the inputs it came from, so a hit gives exactly what a fresh evaluation would. A
// zeroed cache holds nothing.
struct WheelStepCache {
    uint8_t TurnValid, PressureValid, SpinValid, CasterValid;
    uint32_t TurnKey[4];            // steering axis x, y, z and steer angle
    Matrix3 Turn;                   // the rotation by the steer angle about the steering axis
    uint32_t PressureKey[5];        // AirHeat, AirMass, ColdPressure, StiffnessPerPa, Punctured
    float Pressure;                 // Pa gauge
    float Stiffness, InvStiffness;  // N/m and m/N, 0 and 0 for a tyre without stiffness
    uint32_t SpinKey[2];            // dt and WheelInertia
    float SpinRate;                 // dt / WheelInertia, 1/(kg m^2) s
    uint32_t CasterKey;             // the definition's CasterAngle
    float CasterSin, CasterCos;
    uint8_t AtanValid;
    uint32_t AtanKey;  // the argument of the steering's last arc tangent
    float Atan;
};

struct WheelState {
    float BaseHeight;  // z of the suspension pivot, body frame
    float SpringRate, BumpDamping, ReboundDamping;
    float WheelInertia;      // kg m^2
    float MaxBrakeTorque;    // N m at full braking
    float ToeBend;           // rad: toe from the setup, bent by side impacts
    float MaxCompression;    // travel limit
    float UnsprungMass;      // kg
    float FrictionLimit;     // N, of the last sub-step
    float SideProbeSide;     // +1 right, -1 left, 0 on the centre line (no side probe)
    float LateralPos;        // lateral position of the contact at rest
    float RimHeat, AirHeat;  // J
    float ColdPressure;      // Pa gauge at AMBIENT_TEMP
    float AirMass;           // kg
    float SpareWord;
    TreadSegment TreadSegments[TREAD_SEGMENTS];  // a remote car uses segment 0 only
    float SectionLoad[TREAD_SECTIONS];
    uint8_t TempDisplay[8];               // three sections, air, two carcass stores, rim
    uint8_t WearDisplay[TREAD_SECTIONS];  // 0..7, 7 new
    uint8_t DirtDisplay;                  // 0..7
    int32_t Driven;
    int32_t AxleIndex;  // 0 rear, 1 front
    int32_t Slot;       // side-is-right + 2 x axle
    float WheelRadius;  // the wheel's copy of its definition's TyreRadius
    Vec3 BasePos;       // from the car definition
    Vec3 CurBasePos;    // the copy the geometry uses
    uint32_t BumpState[3];
    uint8_t SuspensionType;
    float ArmBaseAngle;
    float CamberSetCos, CamberSetSin;
    Vec3 UpperArmPivot, LowerArmPivot, StrutTop, StrutRef;
    Vec3 SteerAxis, AxleDir, CentreOffset, TravelAxis, PivotPos;
    float VertImpactLimit, VertBendRate, SideImpactLimit, SideBendRate;
    float SuspBend, Arm2Bend, Arm1Bend, SpareBend;
    uint8_t SuspState, Arm2State, Arm1State, SteerState;  // 0 intact .. 3 broken
    uint8_t Punctured;
    int32_t SkidIndex;    // -1 none
    int32_t SurfaceKind;  // 0..16, 13 with no material under the tyre
    float SteerAngle, RotAngle;
    float SlipThreshold, SlipThresholdLong, SpareSlip;
    float Pressure;  // Pa gauge
    float AngVel;    // rad/s
    float SpinStep;  // rad turned in the last sub-step
    float Compression, CompressionVel, AntiRollForce;
    float WheelTorque;  // N m, set by the drivetrain each sub-step, then the tyre's
    void* DrawMesh;     // drawing, owned by the car graphics
    // Tyre outputs of the sub-step.
    Vec3 WheelForce, GroundFwd, PrevCentre, PatchPos, TyreDefl, DragAnchor;
    float CombinedSlip, SlipMark, TyreLoad, PatchWidth, PatchLength, GripCurve;
    float TyreDeflection, CamberCos, LongDefl, LatDefl, GripFactor;
    uint8_t InContact, ProbeTouch, SideContact, SideTouch;
    ContactProbe TyreProbe;  // filled by the car's collision pass
    WheelSurface TyreSurface;
    Vec3 SideAnchor;  // friction anchor of the side contact, relative
    float SidePrevDepth;
    ContactProbe SideProbe;  // at the wheel's outer face
    WheelSurface SideSurface;
    WheelStepCache Cache;
};

// --- Axle definition ---

void WheelDefConstruct(WheelDef& d);
// Reads the fixed part of the definition from a car definition stream. False on truncated
// data or values that are not finite.
bool ReadWheelDef(WheelDef& d, DataFile& f, int version);
void FreeWheelMeshes(WheelDef& d);
// Derives the physical tyre values and the cross-section profile. x is the hub width, the
// item table gives the rim colour (may be null), round selects the round profile of
// two-wheelers, grooved the grooved tread texture row.
void BuildTyreGeometry(WheelDef& d, float x, const CarItemTable* items, bool round, bool grooved);
// The heat values the setup application sets: RimHeatFactor, AirVolume, and the section and
// carcass areas for 16 segments (local car) or one (remote).
void WheelDefHeatAreas(WheelDef& d, bool remote);
// The air mass of a tyre of the definition filled to a cold gauge pressure (Pa).
float WheelAirMass(const WheelDef& d, float coldPressure);

// --- Wheel state ---

void WheelStateInit(WheelState& w);
void WheelStateReset(WheelState& w);
void WheelStateSetup(WheelState& w, const WheelDef& d, bool single);
void WheelScaleDown(WheelState& w);  // the car becomes local
void WheelScaleUp(WheelState& w);    // the car becomes remote
void WheelBreakSuspension(WheelState& w);
bool WheelIsWorn(const WheelState& w, int percent);
void WheelRepair(WheelState& w);
bool WheelReadFloats(WheelState& w, DataFile& f);
// The pivot, and for the linkage types 3 and 4 the axes, at the current compression. The
// types without a linkage only slide the pivot along the travel axis: that part is inline,
// as the drivetrain asks for it for every wheel in every sub-step.
void WheelLinkageGeometry(WheelState& w, const WheelDef& d);
inline void WheelGeometry(WheelState& w, const WheelDef& d)
{
    switch (w.SuspensionType) {
    case 0: w.PivotPos = Vec3{w.CurBasePos.x, w.CurBasePos.y, w.BaseHeight}; break;
    case 1:
    case 2:
    case 5: {
        const float c = w.Compression + w.SuspBend;
        w.PivotPos =
            Vec3Add(Vec3{w.CurBasePos.x, w.CurBasePos.y, w.BaseHeight}, Vec3Scale(w.TravelAxis, c));
        break;
    }
    case 3:
    case 4: WheelLinkageGeometry(w, d); break;
    default: break;
    }
}
// Heat exchange between tread, carcass, air, rim and surroundings, once per step. airFlow is
// sqrt(1 + air speed); single for a remote car's one segment.
void WheelHeatStep(WheelState& w, const WheelDef& d, float dt, float airFlow, bool single);

// DetAtan(x), kept in the wheel's cache while x repeats bit for bit: the steering angle of a
// wheel on a held turn asks for the same arc tangent every sub-step.
float WheelAtan(WheelState& w, float x);

// The rotation by the steer angle about the steering axis, kept in the wheel's cache while
// both repeat bit for bit (the tyre model, the probes and the skid marks all ask for it).
inline const Matrix3& WheelSteerTurn(WheelState& w)
{
    WheelStepCache& c = w.Cache;
    const float in[4] = {w.SteerAxis.x, w.SteerAxis.y, w.SteerAxis.z, w.SteerAngle};
    uint32_t key[4];
    std::memcpy(key, in, sizeof key);
    if (!c.TurnValid || std::memcmp(key, c.TurnKey, sizeof key) != 0) {
        MatrixAxisAngle(c.Turn, w.SteerAxis, w.SteerAngle);
        std::memcpy(c.TurnKey, key, sizeof key);
        c.TurnValid = 1;
    }
    return c.Turn;
}

// Temperatures (K) read from the heat stores; ambient when a store has no capacity.
float WheelAirTemp(const WheelState& w);
float WheelSectionTemp(const WheelState& w, const WheelDef& d, int segment, int section);
