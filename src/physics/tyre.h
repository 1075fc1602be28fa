// The tyre model: tyre types, surface kinds, the grip table, the four slip curves and the
// per-sub-step tyre force (TyreForces): deflection and load, brush-like friction with
// temperature-, pressure-, dirt- and surface-dependent grip, tread heating and wear, the
// reaction on an object under the tyre, the contact at the wheel's outer face, the
// suspension's share, impact damage, drag through loose ground, the steering torque and the
// wheel's spin.
//
// Units: m, kg, N, Pa, K, rad, s. Vectors are floats in world axes measured from the car's
// 16.16 position.
#pragma once

#include <cstdint>

#include "core/matrix3.h"

struct PhysObj;
struct WheelDef;
struct WheelState;

constexpr int TYRE_TYPES = 8;
constexpr int SURFACE_KINDS = 17;
constexpr int SURFACE_NONE = 13;  // the tyre touches no material
constexpr int CURVE_SAMPLES = 64;

struct TyreType {
    float StiffnessFactor;  // scales the vertical stiffness
    float OptimalTemp;      // deg C of best tread grip
    float HeatFactor;
    float WearRate;  // m of tread per J of sliding work
};

struct SurfaceKind {
    float A;        // read by no physics operation
    float Drag;     // ground-drag factor
    uint8_t Loose;  // 0 hard, 1 loose: selects the slip curves and several branches
    uint8_t B;
    uint8_t Road;
    uint8_t Dirt;  // dirt level, hundredths
};

extern const TyreType TyreTypeTable[TYRE_TYPES];
extern const char* const TyreTypeNames[TYRE_TYPES];  // "SLICK_R1" .. "KNOBBLY"
extern const SurfaceKind SurfaceKindTable[SURFACE_KINDS];
// Grip coefficient by tyre type (row) and surface kind (column).
extern const float SurfaceGripTable[TYRE_TYPES][SURFACE_KINDS];

// Table indices from values that may come from files, setups or peers: a tyre type outside
// 0..7 is clamped into it, a surface kind outside 0..16 counts as no material.
inline int TyreTypeIndex(int type)
{
    return type < 0 ? 0 : type >= TYRE_TYPES ? TYRE_TYPES - 1 : type;
}
inline int SurfaceKindIndex(int kind)
{
    return kind < 0 || kind >= SURFACE_KINDS ? SURFACE_NONE : kind;
}
inline float SurfaceGrip(int tyreType, int surfaceKind)
{
    return SurfaceGripTable[TyreTypeIndex(tyreType)][SurfaceKindIndex(surfaceKind)];
}

// A precomputed curve of 64 samples: sample j is the value at x = (j + 1) x Step.
struct ResponseCurve {
    float PeakPos;
    float EndPos;
    float SlopeProduct;  // initial slope x peak position
    float Step;          // EndPos / 64
    float Samples[CURVE_SAMPLES];
};
static_assert(sizeof(ResponseCurve) == 272, "the consistency check folds 272-byte curves");

// The slip curves, indexed by the surface's loose flag. Lateral curves are the first pair
// the consistency check folds, longitudinal the second; each pair is 544 contiguous bytes.
extern ResponseCurve LateralCurves[2];
extern ResponseCurve LongitudinalCurves[2];

// Two cubic Hermite segments: from 0 at 0 to v_p at x_p (start slope m0 and end slope
// x_p s_p in the segment's own parameter), then to v_e at x_e (start slope (x_e - x_p) s_p,
// end slope 0).
void BuildResponseCurve(ResponseCurve& c, float m0, float xp, float sp, float vp, float xe,
                        float ve);
// Builds the four slip curves; once at start-up, before any tyre runs.
void BuildResponseCurves();
// Linear interpolation between samples; past the last sample the last one.
float ResponseCurveLookup(const ResponseCurve& c, float x);

// Full: the twenty sub-steps of a car step. Simple: the single step a remote car takes while
// it is out of view, where the tyre's spring also stands in for the suspension.
enum class TyreMode : uint8_t { Full, Simple };

// What a car's sub-step hands each of its wheels: built once per sub-step.
struct TyreStep {
    TyreMode Mode;
    bool Remote;            // one tread segment and no wear
    float Dt, InvDt;        // s and 1/s
    float Gravity;          // along z, negative
    const Matrix3* Orient;  // the car's
    const PhysObj* Car;     // its Stiffness, FrictionScale and Damping serve the side contact
    float* SteerTorque;     // Full mode: the car's steering-torque sum; unused in Simple
};

// One sub-step of one wheel. mount: relative world position of the steering pivot;
// brakeTorque (N m, >= 0); force: in/out, on entry the aerodynamic load at this wheel, on
// exit plus the unsprung weight and the tyre force. While ExtrapolationStep is set the tread
// neither heats, wears nor gathers dirt.
// Results stay in the wheel; an object under the tyre or at its side receives the reaction
// in its ImpulseIn and AngImpulseIn.
void TyreForces(WheelState& w, const WheelDef& d, const TyreStep& step, const Vec3& mount,
                float brakeTorque, Vec3& force);
