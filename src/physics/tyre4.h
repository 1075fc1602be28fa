// The four wheels of a car through one sub-step of the tyre model side by side, one wheel in
// each lane of SSE2 single-precision vectors. Every lane takes the same operations in the
// same order as TyreForces takes for its wheel alone, so each wheel ends with the same bits
// it would get from TyreForces; what the lanes cannot share (table look-ups, wear, side
// contacts, impact damage) runs per wheel through the one-wheel code.
#pragma once

#include <cstdint>

#include "physics/tyre.h"

// What the side-by-side path takes from the four wheels' definitions, tyre types and ground,
// which stay the same through the sub-steps of a car step: read into lanes at the step's first
// sub-step and reused by the others. A caller keeps one per car step, zeroed before its first
// sub-step.
struct Tyre4Frame {
    uint8_t Valid;       // filled in this step
    uint8_t SideBySide;  // every wheel on hard, drag-free ground with a suspension and a tyre
    // The air's pressure and the vertical stiffness, which change only with the air's heat
    // between steps, taken from the wheels' caches at the first sub-step that went side by
    // side as far as the pressure.
    uint8_t PressureValid;
    const TyreType* Type[4];
    // One float per wheel: the definition's radius, crown radius and width; half the width,
    // the sidewall height, the fresh and the thinnest tread, the deflection at which the tyre
    // bottoms (all m); the tread damping, the section and patch area rates, the hub width,
    // the stiffness per pascal; the type's best tread temperature (K), heat factor and wear
    // rate.
    alignas(16) float Radius[4], Crown[4], Width[4], Half[4], Sidewall[4], Tread[4], MinTread[4],
        Bottoming[4], Damping[4], SectionArea[4], PatchAreaRate[4], HubWidth[4], Stiffness[4],
        OptimalTemp[4], HeatFactor[4], WearRate[4];
    // Products of the above that the sub-steps share: the crown radius times the radius (m^2),
    // the width's share that the outer sections' loads leave out and the carcass thickness
    // (m).
    alignas(16) float CrownRadius[4], EdgeWidth[4], CarcassDepth[4];
    alignas(16) int32_t Locked[4];  // all ones for a wheel of a locked axle
    uint8_t Steered;                // bit i: wheel i is on the front axle (steering torque)
    alignas(16) float Pressure[4], VertStiffness[4], InvVertStiffness[4];  // Pa, N/m, m/N
    // With them: the sidewall's force limit (N) and twice the radius times the stiffness (N).
    alignas(16) float ForceLimit[4], SlipDenom[4];
    // The wheels' fixed geometry and suspension rows, kept from the first sub-step that went
    // side by side while nothing can change them: only for suspensions without a linkage (a
    // linkage moves its axes with the compression), and dropped at any sub-step that sends
    // the wheels through the one-wheel code or passes an impact limit (damage bends and
    // breaks the suspension). Each row is x, y, z (or the three fields) in lanes.
    uint8_t RowsValid;
    alignas(16) float CentreOffset[3][4], AxleDir[3][4], TravelAxis[3][4], SteerAxis[3][4];
    alignas(16) float Spring[3][4];       // spring rate, bump and rebound damping
    alignas(16) float ImpactLimit[2][4];  // vertical, side (N)
    alignas(16) float SpinRate[4];        // dt / WheelInertia, as the wheels' caches hold it
    // The steering turns of the last sub-step that went side by side with the rows valid,
    // by the steer angles' bits they were made for (the axes are the rows' own).
    uint8_t TurnValid;
    alignas(16) uint32_t TurnKey[4];
    alignas(16) float Turn[9][4];
    // What the last sub-step that went side by side wrote to the fields that, within a car
    // step, only the tyre model writes, in lanes: the next sub-step reads them from here
    // rather than gathering them from the four wheels. Dropped whenever the wheels go through
    // the one-wheel code, and at an impact, where the one-wheel damage code runs on a wheel.
    // The deflections, the previous centre, the tread deflection, the friction limit and the
    // temperature display come from the held-back outputs below, which hold them as well.
    uint8_t CarryValid;
    alignas(16) float Travel[3][4];  // MaxCompression, UnsprungMass, side
    alignas(16) float CombinedSlip[4];
    // The tread segment under each tyre as the last sub-step that went side by side left it,
    // in lanes, while no wheel's segment changes: twelve floats per wheel in the segment's
    // order (thicknesses, bulk heats, surface heats, carcass heats, dirt; m, J, J, J, 0..1),
    // newer than the wheels' own. A wheel passing to another segment sends all four back to
    // the wheels before the next segments are read; so does Tyre4Flush, and a tread carrying
    // dirt, which wears in the one-wheel code.
    uint8_t SegValid;
    alignas(16) int32_t SegIndex[4];
    alignas(16) float Seg[12][4];
    // Outputs that nothing reads within a car step but the tyre model: the patch and its
    // frame, the slip mark, load and deflections, the grip factor and friction limit, the
    // section loads. The last sub-step that went side by side leaves them here, in the rows
    // it would have stored, and Tyre4Flush writes them to the wheels: before the wheels go
    // through the one-wheel code, before a sub-step that gathers them, and by the caller after
    // the car step's last sub-step.
    uint8_t Pending;
    WheelState* PendingWheels[4];
    alignas(16) float PendingRows[6][4][4];
    alignas(16) float PendingFriction[4], PendingGrip[4];
};

// Writes the outputs and tread segments a Tyre4Frame holds back to its wheels; nothing when
// none are pending. Code that reads or writes them within a car step calls it first.
void Tyre4Flush(Tyre4Frame& frame);

// TyreForces on wheels 0, 1, 2 and 3 in that order, with the same results bit for bit,
// including the order of the sums into the steering torque and into the impulses of objects
// under the tyres. Full mode only takes the side-by-side path, and only while every wheel
// stands on hard ground with its tyre compressed, an intact tyre, a suspension and no
// extrapolation; otherwise, and on builds without SSE2, each wheel goes through TyreForces.
// Returns true when the four went side by side. frame, when given, carries the per-step
// values from the step's first call to the others, and may hold some outputs back until
// Tyre4Flush, which the caller must call after the step's last call.
bool TyreForces4(WheelState* const w[4], const WheelDef* const d[4], const TyreStep& step,
                 const Vec3 mount[4], const float brakeTorque[4], Vec3 force[4],
                 Tyre4Frame* frame = nullptr);
