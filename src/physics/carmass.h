// The car's mass model: the car as a sum of solid boxes (frame members from the definition's
// mass pairs, engine, tank, seats, occupants, ballast, wheels), the ballast and intake
// handicaps, and the per-prepare update that adds the fuel.
//
// Units: kg, m (body frame: x right, y forward, z up), kg m^2. Inertia sums are taken about
// the body origin and moved to the centre of mass only when the fuel is added.
#pragma once

#include "core/matrix3.h"

struct Car;
struct WheelDef;

// A wheel and tyre of the definition as a solid: 12 x 2 pi x (r w + a w + r r) kg with r the
// tyre radius, w the tyre width and a the rim radius.
float CarWheelMass(const WheelDef& def);

// Pass 1 sums the masses and first moments (and the seat, occupant, unsprung and wheel
// sums, the empty mass and the body set without the wheels); pass 2 the inertia about the
// body origin. Pass 0 is the debug overlay of the boxes and draws nothing here.
void BuildCarMass(Car& car, int pass);
// Adds the inertia of a solid box of mass m, centre c and half extents h about the origin.
void AccumulateMassBox(Matrix3& inertia, float m, const Vec3& c, const Vec3& h);
// Adds a point mass m at p to the inertia about the origin (the parallel-axis terms).
void AccumulatePointMass(Matrix3& inertia, float m, const Vec3& p);

// The dry properties become the built ones plus a ballast point mass of kg placed at the
// setup's ballast position between the axles, for the whole car and for the body set.
void AddCarBallast(Car& car, float kg);
// Runs the engine set-up with the intake scaled down by the percentage, keeping the stored
// intake (torque factor) as it was.
void RestrictCarIntake(Car& car, int percent);

// Mass, centre of mass, sprung centre, inertia and its inverse from the dry properties plus
// the fuel (0.74 kg per litre as a solid box of TankSize at TankPos).
void CarUpdateMass(Car& car);
