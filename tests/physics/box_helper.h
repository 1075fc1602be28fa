// Box-shaped physics objects for the physics tests: eight corner contact points and a
// closed hull of twelve triangles with outward normals.
#pragma once

#include "physics/physobj.h"

// Contact parameters of the test boxes (those of the movable objects).
inline constexpr float BOX_STIFFNESS = 18000.0f;  // N/m
inline constexpr float BOX_FRICTION = 0.5f;
inline constexpr float BOX_DAMPING = 250.0f;  // N s/m

// Gives obj the points and hull of a box of half extents (hx, hy, hz) m centred on the
// body origin; no parameters, no mass.
void MakeBoxHull(PhysObj& obj, float hx, float hy, float hz);

// A plain, colliding, awake box ready to step: hull, the test contact parameters, mass
// properties for the surface density (kg/m^2), position (m) and orientation, reset, with
// its probes set up as a placed object's are.
void MakeBox(PhysObj& obj, float hx, float hy, float hz, float density, Vec3 pos,
             const Matrix3& orient);
