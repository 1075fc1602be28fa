// Round shapes: a profile of (radius, height) points in metres, bottom up, turned about the
// vertical axis, with bands joining pairs of profile points. Drawn by revolving the profile;
// the physics hull is a six-sided version of the solid bands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/fixed.h"

struct PhysObj;

inline constexpr int ROUND_MIN_SEGMENTS = 5;
inline constexpr int ROUND_HULL_SIDES = 6;

// A band between two profile points; the same 8-byte record as a curve-surface strip.
struct RoundBand {
    uint16_t Material = 0;  // index into the world materials
    uint8_t Solid = 0;      // non-zero: part of the physics hull
    uint8_t TextureFit = 0;
    uint16_t Word = 0;
    uint8_t CurveA = 0;  // profile point on one side
    uint8_t CurveB = 0;  // profile point on the other side
};

struct RoundShape {
    PairList Profile;  // (radius, height) pairs
    int32_t BandCount = 0;
    std::vector<RoundBand> Bands;
    char ShapeName[16] = {};
    int32_t Segments = ROUND_MIN_SEGMENTS;
};

// A level record for revolving: n segments around.
struct RoundVertex {
    FxVector Pos;  // 16.16 m, shape space x scale
};
struct RoundTriangle {
    int32_t Corner[3];
    int32_t Band;
};
struct RoundMesh {
    std::vector<RoundVertex> Vertices;
    std::vector<RoundTriangle> Triangles;
};

void RoundShapeInit(RoundShape& shape);
void RoundShapeFree(RoundShape& shape);
// Reads name, segments, an ignored word, the profile, and the bands. Band profile points
// are checked against the profile and band materials against materialCount. On failure the
// shape is left empty and *error says why.
bool RoundShapeRead(RoundShape& shape, DataFile& file, int materialCount,
                    std::string* error = nullptr);
// Reads one band as a curve-surface strip: eight bytes, and two words whose low bytes replace
// the point indices when the two stored ones are equal.
void ReadRoundBand(RoundBand& band, DataFile& file);

// Revolves the profile into n segments (n >= 3): ring k at angle k x 2 pi / n holds every
// profile point at (-sin a r, cos a r, h) x scale; every band gets two triangles per segment
// (one when a point lies on the axis).
void BuildRoundMesh(const RoundShape& shape, RoundMesh& mesh, int segments, float scale);

// Band normals at an angle with sine s and cosine c, one per band (16.16 unit vectors).
void RoundShapeNormals(const RoundShape& shape, std::vector<FxVector>& out, float s, float c);

// Replaces the object's contact points and hull triangles by the six-sided hull of the solid
// bands at the scale. Returns ": OK" or the reason there is no hull (the object then keeps
// what it had).
const char* ShapeFromProfile(const RoundShape& shape, PhysObj& object, float scale);
