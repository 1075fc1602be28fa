// Bare geometry of one level of detail of an object model (MeshObject: vertices and plane
// records, no texture or colour), the model's bounds, and the physics hull that a car or a
// world object takes from its model's lowest level of detail.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fixed.h"

struct ObjectModel;
struct ModelPart;
struct PhysObj;

inline constexpr int HULL_MAX_POINTS = 24;
inline constexpr int HULL_MAX_TRIANGLES = 42;

struct MeshVertex {
    uint8_t bone;
    FxVector pos;  // 16.16 m, model space
};

// A triangle of the mesh as a plane record: the unit normal of (v1 - v0) x (v2 - v0) in 16.16
// (zero for a degenerate triangle), the option layer, the part and its three vertices.
struct MeshPlane {
    FxVector normal;
    uint8_t layer;
    const ModelPart* part;  // in the chosen row of the model's part table, or null
    int32_t vertex[3];      // indices into the mesh's vertices
};

struct MeshObject {
    std::vector<MeshVertex> vertices;
    std::vector<MeshPlane> triangles;
};

// The normal of (b - a) x (c - a), computed in float metres, scaled to length 65536 and
// rounded; a cross product of length 1e-6 or less is kept as computed (so it rounds to 0).
FxVector PlaneNormal(const FxVector& a, const FxVector& b, const FxVector& c);

// Fills the mesh with the triangles of one level of detail whose option layer is in
// layerMask: every point they use becomes a vertex, followed by a vertex for its mirror twin
// when it has one; every triangle a plane, followed by its mirrored copy when it has the twin
// flag. A level at or beyond the model's count gives an empty mesh.
void MeshObjectBuild(const ObjectModel& model, MeshObject& mesh, int lod, int row,
                     uint32_t layerMask);

// Centre (16.16, model space) of the bounding box of every point any triangle uses (twins
// included) and its half diagonal, which is also returned. No triangles: 0 and 0.
int32_t HullBounds(const ObjectModel& model, FxVector& centre, int32_t& radius);

// Replaces the object's contact points and hull triangles by the model's lowest level of
// detail: one contact point per vertex at position x scale (16.16 factor), one hull triangle
// per plane. Returns ": OK", or one of the refusals (the object keeps its old hull):
// ": No physics - No points in lowest LOD", "... No triangles ...",
// "... More than 24 vertices ...", "... More than 42 triangles ...". The counts are taken
// after twins are made.
const char* BuildPhysicsHull(const ObjectModel& model, PhysObj& object, int32_t scale,
                             uint32_t layerMask);
