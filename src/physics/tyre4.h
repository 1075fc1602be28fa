// The four wheels of a car through one sub-step of the tyre model side by side, one wheel in
// each lane of SSE2 single-precision vectors. Every lane takes the same operations in the
// same order as TyreForces takes for its wheel alone, so each wheel ends with the same bits
// it would get from TyreForces; what the lanes cannot share (table look-ups, wear, side
// contacts, impact damage) runs per wheel through the one-wheel code.
#pragma once

#include "physics/tyre.h"

// TyreForces on wheels 0, 1, 2 and 3 in that order, with the same results bit for bit,
// including the order of the sums into the steering torque and into the impulses of objects
// under the tyres. Full mode only takes the side-by-side path, and only while every wheel
// stands on hard ground with its tyre compressed, an intact tyre, a suspension and no
// extrapolation; otherwise, and on builds without SSE2, each wheel goes through TyreForces.
// Returns true when the four went side by side.
bool TyreForces4(WheelState* const w[4], const WheelDef* const d[4], const TyreStep& step,
                 const Vec3 mount[4], const float brakeTorque[4], Vec3 force[4]);
