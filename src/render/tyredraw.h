// The tyre lathe behind DrawCarWheels: the drawn cross-section of a tyre (profile points and
// the bands that join them), the segment count that falls with distance, the per-frame build
// of one tyre into the batch pools, the wheel's shadow mesh and the force-display marker.
//
// Wheel frame: A is the axle pointing out of the car (away from its centre line), B1 and B2
// span the wheel plane. A profile point lies at axial offset a along A and radial offset r
// from the axle; a ring of points at angle t sits at P + A a + (B1 cos t + B2 sin t) r.
// Units: metres in the profile and the ring scratch, 16.16 where a name says so.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "physics/vec3.h"

struct Car;
struct WheelDef;
struct WheelState;
struct RenderModel;

// CarFlags bits that only the drawing reads.
inline constexpr uint32_t CARF_ONE_SIDED_TYRES = 0x20;        // outer sidewall only, no inner disc
inline constexpr uint32_t CARF_KEEP_WHEEL_CULL = 0x08000000;  // left rims keep the cull mode

inline constexpr int TYRE_PROFILE_POINTS = 18;
inline constexpr int TYRE_BANDS = 9;
inline constexpr int TYRE_LOW_DETAIL_POINTS = 4;  // batch count of the 8-sided drum
inline constexpr int TYRE_OVERLAY_POINTS = 4;     // 2 with one sidewall
inline constexpr int TYRE_MAX_SEGMENTS = 32;
inline constexpr int TYRE_LOW_DETAIL_SEGMENTS = 8;
inline constexpr int RIM_MODEL_FIRST = 2, RIM_MODEL_LAST = 22;

// Profile point roles. 2..5 are the tread and contact patch, 1 and 6 the shoulders, 8, 9, 14
// and 15 the sidewall points beside them (8 and 14 on the inner side, 9 and 15 on the outer;
// 14 and 15 sit where 8 and 9 do and carry the lower sidewall's slope). 16 and 17 sit where
// the shoulders do with the tread's texture row. 0 and 7 are the beads; 10..13 the rim lip,
// which the rim model draws.
enum TyrePointRole : int {
    TP_INNER_BEAD = 0,
    TP_INNER_SHOULDER = 1,
    TP_TREAD_INNER_EDGE = 2,
    TP_TREAD_INNER = 3,
    TP_TREAD_OUTER = 4,
    TP_TREAD_OUTER_EDGE = 5,
    TP_OUTER_SHOULDER = 6,
    TP_OUTER_BEAD = 7,
    TP_INNER_SIDEWALL = 8,
    TP_OUTER_SIDEWALL = 9,
    TP_INNER_LOWER_SIDEWALL = 14,
    TP_OUTER_LOWER_SIDEWALL = 15,
    TP_INNER_SHOULDER_TREAD = 16,
    TP_OUTER_SHOULDER_TREAD = 17,
};
// Types: 0 and 1 rigid, 2 deformable with its normal from its two neighbours, 3 deformable
// with its own normal.
enum : uint8_t { TPT_RIM = 0, TPT_RIGID = 1, TPT_NEIGHBOURS = 2, TPT_DEFORMABLE = 3 };

struct TyreProfilePoint {
    float axial = 0, radial = 0;              // m
    float normalAxial = 0, normalRadial = 1;  // unit
    float v = 0;                              // texture row
    uint8_t colour[3] = {40, 40, 40};         // lit per vertex
    uint8_t type = TPT_RIGID;
    uint8_t neighbour[2] = {0, 0};  // along the profile, inner side first
};

// Two profile points joined around the ring, drawn while (e - c) k < L (e the eye's distance
// out along the axle from the tyre's centre plane, L its distance from the axle line).
struct TyreBand {
    uint8_t p0, p1;
    float c, k;
};

// Bands 1 and 7 are the sidewalls that carry the overlay.
inline constexpr int TYRE_INNER_OVERLAY_BAND = 1;
inline constexpr int TYRE_OUTER_OVERLAY_BAND = 7;

// What one axle's tyre is drawn from; made from the wheel definition.
struct TyreShape {
    float radius = 0, width = 0;  // m
    int32_t boundRadius = 0;      // 16.16, about the hub
    int textureColumn = 0;        // tread texture row number (tyre types 4..7), else 0
    int carClass = 0;
    TyreProfilePoint points[TYRE_PROFILE_POINTS];
    TyreBand bands[TYRE_BANDS];
    float modelOffset = 0;  // m along the outward axle: where the rim model sits
    int8_t discSize = 0;    // mm, half the brake-disc quad's side (0 no disc)
    int8_t discOffset = 0;  // mm along the outward axle
    RenderModel* rim = nullptr;
    RenderModel* hub = nullptr;
    uint8_t alwaysHub = 0;
};

// Brake-disc bytes of a wheel definition's drawing bytes.
inline constexpr int DRAW_BYTE_DISC_SIZE = 1;
inline constexpr int DRAW_BYTE_DISC_OFFSET = 2;

void BuildTyreShape(const WheelDef& d, int carClass, const uint8_t rimColour[3], TyreShape& out);

// The rim model number is the rim's spoke count, the times its stored segment is turned
// about the axle (numbers outside 2..22 count as 2); it also picks the tyre's default
// segment count.
int RimSpokes(int rimModel);
int TyreSegmentsForRim(int rimModel);
// base: 8 m x (1 + cosine), 16.16. Returns the segment count, 0 for the 8-sided drum.
int32_t TyreSegmentBase(int32_t cosine);
int TyreSegmentCount(int rimModel, int32_t base, int32_t lodDist, int orthographic);

struct TyreBatchTotals {
    int verticesC = 0, trianglesC = 0;
    int verticesD = 0, trianglesD = 0;
};
void CountTyreBatch(int segments, int points, int overlayPoints, TyreBatchTotals& totals);

// One tyre's draw: the axes in view space (columns A, B1, B2, 16.16), the hub in view space
// (16.16), the axial offset o (m).
struct TyreDrawCall {
    FxMatrix axes{};
    FxVector position{};
    float offset = 0;
    const TyreShape* shape = nullptr;
    bool flatten = false;
    int overlay = 0;
    bool oneSide = false;
    int segments = 0;  // 0: the 8-sided drum
    bool rightSide = true;
    bool noCullFlip = true;
    bool leftWheel = false;  // a wheel whose side value is -1
    // Ground, flattening only: the contact point and the ground normal in view space and the
    // load's sideways bulge (m).
    FxVector ground{};
    FxVector groundNormal{0, 0, 65536};
    float bulge = 0;
    float rimMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // world
};
struct TyreDrawResult {
    uint8_t discFlag = 0;
    uint32_t discColour = 0;
    FxVector disc[4] = {};
};
bool DrawTyre(const TyreDrawCall& call, TyreDrawResult& out);

// The ring positions of the last detailed DrawTyre (view space, metres): for tests and the
// pixel checks.
Vec3 TyreRingPoint(int ring, int point);

// Where the wheel is in the car's body frame: the hub (m) and the axes, X the axle turned to
// the car's right, Y and Z the wheel's spin turned into the wheel plane.
struct WheelBodyFrame {
    Vec3 hub;
    Vec3 x, y, z;
};
WheelBodyFrame WheelFrameInBody(const WheelState& w);

// The shadow mesh "WHL%d": 17 vertices, 32 triangles.
RenderModel* BuildWheelMesh(const WheelState& w, const WheelDef& d);
// The force display's marker of one wheel: its contact force (vector, metres in the
// transform's frame) at point (16.16 world), red while it uses more than its friction limit.
void DrawWheelMarker(const WheelState& w, const FxTransform& view, const FxVector& point,
                     const Vec3& vector, float scale);
// Colour A of the marker: red past the limit, else from blue (no force) to green.
uint32_t WheelMarkerColour(float used, float limit);
