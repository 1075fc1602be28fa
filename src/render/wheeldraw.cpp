// Wheel and tyre drawing. Every visible tyre is rebuilt each frame as a lathe: the profile's
// points swept about the axle in a number of segments that falls with distance, lit per
// vertex, into pool C (rubber) and pool D (the sidewall overlay). A tyre on the ground has
// its tread pressed flat against the ground plane and its walls pushed out by the load.
#include "render/wheeldraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/matrix3.h"
#include "physics/car.h"
#include "render/batch3d.h"
#include "render/cardraw.h"
#include "render/carpieces.h"
#include "render/colour.h"
#include "render/lodbuild.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/sharedtextures.h"
#include "render/submesh.h"
#include "render/tyredraw.h"
#include "render/view.h"
#include "render/wireshapes.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// One in 16.16 fixed point: multiplying by it takes a float to fixed, dividing takes fixed back to
// float.
constexpr float FX = 65536.0f;
constexpr uint32_t ALL_MODEL_LAYERS = 0xFFFFFFFFu;
// Default segment counts of the rim models 2..22.
constexpr uint8_t kRimSegments[RIM_MODEL_LAST - RIM_MODEL_FIRST + 1] = {
    30, 27, 28, 30, 30, 28, 28, 27, 30, 30, 30, 26, 28, 30, 28, 30, 27, 30, 30, 30, 30};
constexpr uint8_t kRubber[3] = {40, 40, 40};
constexpr uint8_t kDarkGrey[3] = {32, 32, 32};
constexpr uint8_t kDiscGrey[3] = {128, 128, 128};
constexpr uint8_t kDefaultRim[3] = {190, 190, 195};
constexpr int32_t FX_PER_MM = 66;  // one millimetre in 16.16, rounded up
constexpr int CLASS_GROOVED = 10;
// Ring points at segment (j) and profile point (k): view-space position, working offsets,
// normal and the vertex index in pool C (-1 unused).
struct RingPoint {
    Vec3 pos;
    float axial, radial;
    Vec3 normal;
    int vertex;
};
// Shared scratch that each DrawTyre call with at least one segment overwrites. It has one ring
// more than the segment limit because the closing ring repeats the first ring's place with its own
// texture coordinate. OverlayVertices and TyreRingPoint read it afterwards, so their results
// belong to the tyre drawn last.
RingPoint ringScratch[TYRE_MAX_SEGMENTS + 1][TYRE_PROFILE_POINTS];
// Set from the visible bands at the start of each ringed tyre. A point left false gets vertex -1,
// and its position and normal in ringScratch stay stale.
bool pointUsed[TYRE_PROFILE_POINTS];
bool bandVisible[TYRE_BANDS];
// Goes into the name of each wheel mesh and is never reset, so the names run WHL0, WHL1 and on,
// and two wheels do not ask for the same model.
int wheelMeshCounter = 0;

Vec3 V(float x, float y, float z)
{
    return Vec3{x, y, z};
}

Vec3 Column(const FxMatrix& m, int c)
{
    return V(float(m.m[0][c]) / FX, float(m.m[1][c]) / FX, float(m.m[2][c]) / FX);
}

Vec3 Metres(const FxVector& p)
{
    return V(float(p.x) / FX, float(p.y) / FX, float(p.z) / FX);
}

FxVector Fixed(const Vec3& v)
{
    return {RoundToIntSaturating(v.x * FX), RoundToIntSaturating(v.y * FX),
            RoundToIntSaturating(v.z * FX)};
}

// A vector of length 1e-6 or less has no usable direction, so the fallback is returned instead of
// dividing by almost nothing. The fallback is passed on as it is and should already have unit
// length.
Vec3 Unit(const Vec3& v, const Vec3& fallback)
{
    const float l = Vec3Length(v);
    return l > 1e-6f ? Vec3Scale(v, 1.0f / l) : fallback;
}

Vec3 Madd(const Vec3& p, const Vec3& d, float s)
{
    return Vec3Add(p, Vec3Scale(d, s));
}

int AddTyreVertex(const Vec3& p, float u, float v, uint32_t colour)
{
    return AddVertex3D2(p.x, p.y, p.z, u, v, colour);
}

// Quad of ring pair (j, j + 1) between profile points p0 and p1, wound so its face is to the
// eye's side whichever way the profile runs.
void RingQuad(int a0, int b0, int a1, int b1, bool right, void (*add)(int, int, int, int))
{
    // a: ring j, b: ring j + 1; 0 and 1 the band's two points.
    if (right)
        add(a0, b0, b1, a1);
    else
        add(a1, b1, b0, a0);
}

// The sidewall overlay's colour: ambient between the ground and sky terms by how far the
// normal points up, plus the sun, scaled by 180 / 256.
uint32_t OverlayColour(const FxVector& n)
{
    // The product of two 16.16 numbers carries 32 fraction bits, so the sum is made in 64 bits and
    // shifted back to 16.16.
    const int64_t up =
        (int64_t(n.x) * CurrentView->upView[0] + int64_t(n.y) * CurrentView->upView[1] +
         int64_t(n.z) * CurrentView->upView[2]) >>
        16;
    // With unit vectors this maps -1..1 to 0..1 in 16.16: a normal pointing straight up takes the
    // whole sky term, a level one gives 32768 and takes half, and one pointing down leaves the
    // ground term alone.
    const int64_t t = (up + 65536) / 2;
    const int64_t sun =
        (int64_t(n.x) * CurrentView->sunDirView[0] + int64_t(n.y) * CurrentView->sunDirView[1] +
         int64_t(n.z) * CurrentView->sunDirView[2]) >>
        16;
    int ch[3];
    for (int c = 0; c < 3; ++c) {
        int64_t v = ViewGroundTerms[c] + ((ViewSkyTerms[c] * t) >> 16);
        // A normal turned away from the sun gives a negative product, which must not darken the
        // ambient part.
        if (sun > 0)
            v += (sun * CurrentView->sunColourScaled[c]) >> 16;
        // The scaling comes before the clamp, so a bright sum keeps some of its range: 300 becomes
        // 210, while 400 becomes 281 and is cut to 255.
        v = (v * 180) >> 8;
        ch[c] = int(std::clamp<int64_t>(v, 0, 255));
    }
    return 0xFF000000u | uint32_t(ch[0]) << 16 | uint32_t(ch[1]) << 8 | uint32_t(ch[2]);
}

// Fills one profile point with its normal brought to unit length. A zero normal becomes purely
// radial. The colour starts as rubber and both neighbours start as the point itself;
// BuildTyreShape changes these afterwards where a point needs something else.
void SetPoint(TyreShape& s, int k, float axial, float radial, float na, float nr, float v,
              uint8_t type)
{
    TyreProfilePoint& p = s.points[k];
    p.axial = axial;
    p.radial = radial;
    const float l = std::sqrt(na * na + nr * nr);
    p.normalAxial = l > 0 ? na / l : 0;
    p.normalRadial = l > 0 ? nr / l : 1;
    p.v = v;
    std::copy(kRubber, kRubber + 3, p.colour);
    p.type = type;
    p.neighbour[0] = p.neighbour[1] = uint8_t(k);
}

// Marks the point as one whose normal comes from the slope between two others, so DrawTyre works
// it out again when the ring is deformed. The inner-side neighbour has to come first, because
// NeighbourNormal turns the other way if the two are swapped.
void SetNeighbours(TyreShape& s, int k, int first, int second)
{
    TyreProfilePoint& p = s.points[k];
    p.type = TPT_NEIGHBOURS;
    p.neighbour[0] = uint8_t(first);
    p.neighbour[1] = uint8_t(second);
}

// The normal of a point between two neighbours along the profile (inner side first): the
// profile's direction turned a quarter outwards.
void NeighbourNormal(float a1, float r1, float a2, float r2, float& na, float& nr)
{
    // A tread running from axial -0.1 to 0.1 at a constant radius gives (0, 1), straight outwards.
    // An inner wall rising from radius 0.2 to 0.3 at a constant axial offset gives (-1, 0), away
    // from the wheel's middle.
    na = -(r2 - r1);
    nr = a2 - a1;
    const float l = std::sqrt(na * na + nr * nr);
    if (l > 1e-9f) {
        na /= l;
        nr /= l;
    } else {
        na = 0;
        nr = 1;
    }
}

// How far a loaded tyre's walls are pushed out (m): half its deflection, at most a third of
// its sidewall.
float TyreBulge(const WheelState& w, const WheelDef& d)
{
    // The limit applies before the halving, so the push is at most a sixth of the wall. With
    // radius 0.33 and rim 0.21 the wall is 0.12: a deflection of 0.03 gives 0.015, and one of 0.1
    // is cut to 0.04 and gives 0.02. The max keeps the clamp's upper bound from falling below its
    // lower one.
    const float wall = std::max(0.0f, d.TyreRadius - d.RimRadius);
    return std::clamp(w.TyreDeflection, 0.0f, wall / 3.0f) * 0.5f;
}

// A relative world point (m from the car's position) in view space, 16.16.
FxVector RelativeToView(const Car& car, const Vec3& rel)
{
    const FxVector world = FxAdd(car.Pos, FxFromVec3(rel));
    FxVector out;
    FxMatrixApply(ViewMatrixFx.rotation, world, out);
    out.x += ViewMatrixFx.origin[0];
    out.y += ViewMatrixFx.origin[1];
    out.z += ViewMatrixFx.origin[2];
    // DrawCarWheels pushes the wheel's position by the same amount in this mode. Without the push
    // here the ground point and the tyre would lie at different depths, and the heights in
    // FlattenPoint would be wrong.
    if (OrthoViewScale != 0)
        out.z += ORTHO_PUSH;
    return out;
}

// Draws the tyre as a plain closed cylinder into pool C: two cap centres, then two edge vertices
// per step, joined by a tread quad and one triangle for each cap. It applies no flattening and
// adds no overlay, disc, rim or hub.
void LowDetailTyre(const TyreDrawCall& c, const Vec3& A, const Vec3& B1, const Vec3& B2,
                   const Vec3& P)
{
    const TyreShape& s = *c.shape;
    float ta = 0.0f;
    // Chooses a strip one eighth of the picture high: tyre type 5 uses 0.625 to 0.75, a grooved
    // class without a row of its own 0.125 to 0.25, and the others 0 to 0.125.
    if (s.textureColumn >= 4)
        ta = float(s.textureColumn) * 0.125f;
    else if (s.carClass == CLASS_GROOVED)
        ta = 0.125f;
    const float tb = ta + 0.125f;
    const Vec3 c0 = Madd(P, A, c.offset - s.width * 0.5f);
    const Vec3 c1 = Madd(P, A, c.offset + s.width * 0.5f);
    const int centre0 = AddTyreVertex(c0, 0.5f, ta, 0xFF000000u);
    const int centre1 = AddTyreVertex(c1, 0.5f, tb, 0xFF000000u);
    int prev0 = -1, prev1 = -1;
    // The loop runs one step past the last segment. That step lands on the first position again
    // but carries its own u, so the closing quad does not run the texture backwards.
    for (int i = 0; i <= TYRE_LOW_DETAIL_SEGMENTS; ++i) {
        // The angle is negative, as in DrawTyre, so that the winding RingQuad chooses suits both
        // kinds of tyre.
        const float t = -float(i) * 2.0f * kPi / TYRE_LOW_DETAIL_SEGMENTS;
        const Vec3 R = Vec3Add(Vec3Scale(B2, std::sin(t)), Vec3Scale(B1, std::cos(t)));
        const uint32_t colour = LightVertexColourRGB(Fixed(R), kDarkGrey);
        const float u = float(i) * 0.125f;
        const int cur0 = AddTyreVertex(Madd(c0, R, s.radius), u, ta, colour);
        const int cur1 = AddTyreVertex(Madd(c1, R, s.radius), u, tb, colour);
        if (i > 0) {
            RingQuad(prev0, cur0, prev1, cur1, c.rightSide, AddQuad3D2);
            // The two caps face opposite ways and so are wound against each other. Both turn round
            // with the tread when the wheel is on the left, where the axle is drawn reversed.
            if (c.rightSide) {
                AddTriangle3D2(cur0, prev0, centre0);
                AddTriangle3D2(prev1, cur1, centre1);
            } else {
                AddTriangle3D2(prev0, cur0, centre0);
                AddTriangle3D2(cur1, prev1, centre1);
            }
        }
        prev0 = cur0;
        prev1 = cur1;
    }
}

// The working offsets of profile point k on a ring of a flattened tyre; pA and pB collect
// how far the tread sinks into the ground on the inner and outer half.
void FlattenPoint(const TyreDrawCall& c, const TyreProfilePoint& p, int k, const Vec3& P,
                  const Vec3& A, const Vec3& R, const Vec3& G, const Vec3& Ng, float& axial,
                  float& radial, float& pA, float& pB)
{
    const TyreShape& s = *c.shape;
    // The point is placed as if the tyre were round, and h is then its height above the ground
    // plane along the ground normal, negative when it has sunk in.
    const Vec3 at = Madd(Madd(P, A, c.offset + p.axial), R, p.radial);
    const float h = Vec3Dot(Vec3Sub(at, G), Ng);
    // The walls bulge away from the centre plane, most near the ground.
    const float side = p.axial < 0.0f ? -1.0f : 1.0f;
    // The push is full at ground level and fades to nothing one diameter up. With radius 0.3 and
    // bulge 0.02 a point on the ground moves 0.02, one at height 0.3 moves 0.01 and one at 0.6
    // stays where it is.
    const float bulge = side * (2.0f * s.radius - h) / (2.0f * s.radius) * c.bulge;
    axial = c.offset + p.axial;
    radial = p.radial;
    switch (k) {
    case TP_INNER_SHOULDER:
    case TP_OUTER_SHOULDER:
    case TP_INNER_SHOULDER_TREAD:
    case TP_OUTER_SHOULDER_TREAD: axial += 0.3f * bulge; break;
    case TP_TREAD_INNER_EDGE:
    case TP_TREAD_INNER:
    case TP_TREAD_OUTER:
    case TP_TREAD_OUTER_EDGE:
        axial += bulge;
        // A tread point below the ground is pulled in along its radius by its depth. Directly
        // under an upright wheel it lands on the plane: radius 0.30 with h at -0.02 becomes 0.28.
        if (h < 0.0f) {
            radial += h;
            // The two middle tread points count for both halves, while each edge point counts only
            // for its own. A tyre leaning on one edge can therefore sink one shoulder further than
            // the other.
            if (k != TP_TREAD_OUTER_EDGE)
                pA = std::max(pA, -h);
            if (k != TP_TREAD_INNER_EDGE)
                pB = std::max(pB, -h);
        }
        break;
    case TP_INNER_SIDEWALL:
    case TP_OUTER_SIDEWALL:
    case TP_INNER_LOWER_SIDEWALL:
    case TP_OUTER_LOWER_SIDEWALL: axial += 0.7f * bulge; break;
    // Beads keep their place, so the tyre stays seated on the rim however far the walls move.
    default: break;
    }
}

// The shoulders and the sidewall points beside them follow a tread pressed into the ground.
void SinkShoulders(RingPoint* ring, float pA, float pB)
{
    // A sink of 0.02 moves the shoulder 0.01 outwards and 0.006 in towards the axle, and the
    // sidewall point 0.01 outwards and 0.014 in. The lower sidewall point then copies the upper
    // one, because the two are one place on the wall stored twice and would otherwise open a gap
    // between the bands.
    if (pA > 0.0f) {
        ring[TP_INNER_SHOULDER].axial -= 0.5f * pA;
        ring[TP_INNER_SHOULDER].radial -= 0.3f * pA;
        ring[TP_INNER_SIDEWALL].axial -= 0.5f * pA;
        ring[TP_INNER_SIDEWALL].radial -= 0.7f * pA;
        ring[TP_INNER_LOWER_SIDEWALL].axial = ring[TP_INNER_SIDEWALL].axial;
        ring[TP_INNER_LOWER_SIDEWALL].radial = ring[TP_INNER_SIDEWALL].radial;
    }
    if (pB > 0.0f) {
        ring[TP_OUTER_SHOULDER].axial += 0.5f * pB;
        ring[TP_OUTER_SHOULDER].radial -= 0.3f * pB;
        ring[TP_OUTER_SIDEWALL].axial += 0.5f * pB;
        ring[TP_OUTER_SIDEWALL].radial -= 0.7f * pB;
        ring[TP_OUTER_LOWER_SIDEWALL].axial = ring[TP_OUTER_SIDEWALL].axial;
        ring[TP_OUTER_LOWER_SIDEWALL].radial = ring[TP_OUTER_SIDEWALL].radial;
    }
    // The tread's copies of the shoulders stay joined to them.
    ring[TP_INNER_SHOULDER_TREAD].axial = ring[TP_INNER_SHOULDER].axial;
    ring[TP_INNER_SHOULDER_TREAD].radial = ring[TP_INNER_SHOULDER].radial;
    ring[TP_OUTER_SHOULDER_TREAD].axial = ring[TP_OUTER_SHOULDER].axial;
    ring[TP_OUTER_SHOULDER_TREAD].radial = ring[TP_OUTER_SHOULDER].radial;
}

// Adds the overlay's vertices at positions DrawTyre has already left in ringScratch, so it must
// run after the rings are filled for the same n. Each entry of overlayIndex is a pool D index, or
// -1 where the wall is hidden or left out by oneSide.
void OverlayVertices(const TyreDrawCall& c, int n, int overlayIndex[][4])
{
    static const int kPoints[4] = {TP_INNER_SHOULDER, TP_INNER_SIDEWALL, TP_OUTER_SHOULDER,
                                   TP_OUTER_SIDEWALL};
    // Overlay numbers start at 1, each owning a strip one sixteenth high: number 3 runs from 0.125
    // at the sidewall point to 0.1875 at the shoulder.
    const float column = float(c.overlay - 1) * 0.0625f;
    for (int j = 0; j <= n; ++j) {
        const float u = float(j) / float(n);
        for (int q = 0; q < 4; ++q) {
            overlayIndex[j][q] = -1;
            const int k = kPoints[q];
            if ((c.oneSide && q < 2) || !pointUsed[k])
                continue;
            const bool shoulder = k == TP_INNER_SHOULDER || k == TP_OUTER_SHOULDER;
            const bool inner = k == TP_INNER_SHOULDER || k == TP_INNER_SIDEWALL;
            // The two walls are seen from opposite sides, so u runs backwards on the inner one. A
            // left wheel is drawn with its axle reversed, which swaps the direction on both walls
            // once more.
            float uu = inner ? -u : u;
            if (c.leftWheel)
                uu = -uu;
            const RingPoint& r = ringScratch[j][k];
            overlayIndex[j][q] =
                AddVertex3D3(r.pos.x, r.pos.y, r.pos.z, uu, shoulder ? column + 0.0625f : column,
                             OverlayColour(Fixed(r.normal)));
        }
    }
}

}  // namespace

// Replaces a number outside the known rim models with the first one. This keeps the lookup in
// kRimSegments inside the table and gives BuildCarWheelModels a usable number of turns.
int RimSpokes(int rimModel)
{
    return rimModel < RIM_MODEL_FIRST || rimModel > RIM_MODEL_LAST ? RIM_MODEL_FIRST : rimModel;
}

int TyreSegmentsForRim(int rimModel)
{
    return kRimSegments[RimSpokes(rimModel) - RIM_MODEL_FIRST];
}

// Gives the distance up to which a tyre keeps its full segment count, in 16.16. A cosine of 0 or
// less gives 8.0 and a cosine of 1.0 gives 16.0, so the result is never zero and can be used in
// the division in TyreSegmentCount.
int32_t TyreSegmentBase(int32_t cosine)
{
    cosine = std::clamp(cosine, 0, 65536);
    return 8 * 65536 + 8 * cosine;
}

// Within the base distance, or in an orthographic view, the rim model's own count is used. Beyond
// it the count falls with distance and is rounded down to a multiple of four: base 8.0 at distance
// 12.0 gives 16, and just past the base 23 becomes 20. A result of 0 asks DrawTyre for the
// low-detail cylinder.
int TyreSegmentCount(int rimModel, int32_t base, int32_t lodDist, int orthographic)
{
    int n = TyreSegmentsForRim(rimModel);
    if (orthographic == 0 && lodDist > base) {
        n = int(24 * int64_t(base) / lodDist) & ~3;
        if (n < TYRE_LOW_DETAIL_SEGMENTS)
            n = 0;
    }
    return n;
}

// Adds one tyre's needs to the running totals. Each ring has a vertex per point, and the closing
// ring makes segments + 1. Points times segments serves for triangles too: the eighteen points
// BuildTyreShape sets match nine bands of two triangles each.
void CountTyreBatch(int segments, int points, int overlayPoints, TyreBatchTotals& totals)
{
    totals.verticesC += points * (segments + 1);
    totals.trianglesC += points * segments;
    if (overlayPoints > 0) {
        totals.verticesD += overlayPoints * (segments + 1);
        totals.trianglesD += overlayPoints * segments;
    }
}

void BuildTyreShape(const WheelDef& d, int carClass, const uint8_t rimColour[3], TyreShape& s)
{
    // Resets the fields that are not set below, such as modelOffset and alwaysHub, so nothing is
    // left over when a static shape is filled again.
    s = TyreShape{};
    const float w = d.TyreWidth, h = w * 0.5f;
    // Without a stored radius it is built from the rim and the wall height: rim 0.2, aspect 0.5
    // and width 0.25 give 0.325.
    const float r = d.TyreRadius > 0.0f ? d.TyreRadius : d.RimRadius + d.AspectRatio * w;
    // The bead sits 15 mm above the rim radius but no higher than 95 percent of the tyre radius,
    // so that even a very low tyre keeps some wall.
    const float e = std::min(d.RimRadius + 0.015f, r * 0.95f);
    const float bead = d.RimWidth > 0.0f ? std::min(d.RimWidth * 0.5f, h) : h * 0.8f;
    float shoulder, mid, edgeA, edgeR, centreA, centreR;
    if (d.RoundProfile) {
        // The tread points lie on a circular arc whose radius is the half width times the square
        // root of two. The constants are the sines, and one minus the cosines, of 9, 27 and 45
        // degrees, and at 45 degrees the arc reaches exactly the half width, where the shoulder
        // stands.
        const float R = h * 1.4142f;
        shoulder = r - 0.29290003f * R;
        mid = (e + shoulder) * 0.5f;
        edgeA = 0.4539f * R;
        edgeR = r - 0.109f * R;
        centreA = 0.1564f * R;
        centreR = r - 0.0123f * R;
    } else {
        // A flat tread with slightly lower edges. For width 0.2, radius 0.3 and e at 0.2, b is
        // 0.004, t is 0.296 and sw is 0.0288. That puts the shoulder at 0.2672, the middle of the
        // wall at 0.2288 and the tread edge 0.0712 from the centre plane.
        const float b = w * 0.02f, t = r - b, sw = (t - e) * 0.3f;
        shoulder = t - sw;
        mid = e + sw;
        edgeA = h - sw;
        edgeR = t;
        centreA = edgeA / 3.0f;
        centreR = r;
    }
    s.radius = r;
    s.width = w;
    // The distance from the wheel's centre to the tyre's outer corner, which DrawCarWheels uses as
    // a bounding sphere for ClipTest.
    s.boundRadius = RoundToIntSaturating(std::sqrt(r * r + h * h) * FX);
    s.textureColumn = d.TyreType;
    s.carClass = carClass;
    const bool ownRow = d.TyreType >= 4 && d.TyreType <= 7;
    const float T =
        ownRow ? 0.125f * float(d.TyreType) : (carClass == CLASS_GROOVED ? 0.125f : 0.0f);
    // Every wall point has this same v, so the walls sample a single line of the tyre picture.
    const float wall = 0.125f;
    SetPoint(s, TP_INNER_BEAD, -bead, e, -1, 0, wall, TPT_RIGID);
    // The middle of the wall and the shoulder are each stored twice at one position. The copies
    // carry different normals, and at the shoulder a different v as well, which keeps a crease in
    // the lighting and lets wall and tread use separate parts of the picture.
    SetPoint(s, TP_INNER_LOWER_SIDEWALL, -h, mid, -1, 0, wall, TPT_DEFORMABLE);
    SetPoint(s, TP_INNER_SIDEWALL, -h, mid, -1, 0, wall, TPT_DEFORMABLE);
    SetPoint(s, TP_INNER_SHOULDER, -h, shoulder, -0.9f, 0.44f, wall, TPT_DEFORMABLE);
    SetPoint(s, TP_INNER_SHOULDER_TREAD, -h, shoulder, -0.5f, 0.87f, T, TPT_DEFORMABLE);
    SetPoint(s, TP_TREAD_INNER_EDGE, -edgeA, edgeR, -0.2f, 0.98f, T + 0.0125f, TPT_DEFORMABLE);
    SetPoint(s, TP_TREAD_INNER, -centreA, centreR, -0.03f, 1, T + 0.045f, TPT_DEFORMABLE);
    SetPoint(s, TP_TREAD_OUTER, centreA, centreR, 0.03f, 1, T + 0.08f, TPT_DEFORMABLE);
    SetPoint(s, TP_TREAD_OUTER_EDGE, edgeA, edgeR, 0.2f, 0.98f, T + 0.1125f, TPT_DEFORMABLE);
    SetPoint(s, TP_OUTER_SHOULDER_TREAD, h, shoulder, 0.5f, 0.87f, T + 0.12f, TPT_DEFORMABLE);
    SetPoint(s, TP_OUTER_SHOULDER, h, shoulder, 0.9f, 0.44f, wall, TPT_DEFORMABLE);
    SetPoint(s, TP_OUTER_SIDEWALL, h, mid, 1, 0, wall, TPT_DEFORMABLE);
    SetPoint(s, TP_OUTER_LOWER_SIDEWALL, h, mid, 1, 0, wall, TPT_DEFORMABLE);
    SetPoint(s, TP_OUTER_BEAD, bead, e, 1, 0, wall, TPT_RIGID);
    const float lip = d.RimRadius - 0.005f, rimHalf = std::max(d.RimWidth * 0.5f, 0.0f);
    SetPoint(s, 10, -rimHalf, lip, -1, 0, 0, TPT_RIM);
    SetPoint(s, 11, rimHalf, lip, 1, 0, 0, TPT_RIM);
    SetPoint(s, 12, -rimHalf, e, -1, 0, 0, TPT_RIM);
    SetPoint(s, 13, rimHalf, e, 1, 0, 0, TPT_RIM);
    for (int k = 10; k <= 13; ++k)
        std::copy(rimColour, rimColour + 3, s.points[k].colour);
    // Sidewall normals follow the wall's slope: the lower wall from bead to middle, the
    // upper from middle to shoulder.
    SetNeighbours(s, TP_INNER_LOWER_SIDEWALL, TP_INNER_BEAD, TP_INNER_LOWER_SIDEWALL);
    SetNeighbours(s, TP_INNER_SIDEWALL, TP_INNER_SIDEWALL, TP_INNER_SHOULDER);
    SetNeighbours(s, TP_OUTER_SIDEWALL, TP_OUTER_SHOULDER, TP_OUTER_SIDEWALL);
    SetNeighbours(s, TP_OUTER_LOWER_SIDEWALL, TP_OUTER_LOWER_SIDEWALL, TP_OUTER_BEAD);
    // Runs after every position is set, since it reads the neighbours. It replaces the sideways
    // normals given above, and an undeformed tyre is lit with these results.
    for (int k :
         {TP_INNER_LOWER_SIDEWALL, TP_INNER_SIDEWALL, TP_OUTER_SIDEWALL, TP_OUTER_LOWER_SIDEWALL}) {
        TyreProfilePoint& p = s.points[k];
        const TyreProfilePoint &a = s.points[p.neighbour[0]], &b = s.points[p.neighbour[1]];
        NeighbourNormal(a.axial, a.radial, b.axial, b.radial, p.normalAxial, p.normalRadial);
    }
    // Bands from the inner bead over the tread to the outer bead. The walls face along the
    // axle and are drawn unless the eye is well behind their plane; the tread always.
    const TyreBand bands[TYRE_BANDS] = {
        {TP_INNER_BEAD, TP_INNER_LOWER_SIDEWALL, -h, 1},
        {TP_INNER_SIDEWALL, TP_INNER_SHOULDER, -h, 1},
        {TP_INNER_SHOULDER_TREAD, TP_TREAD_INNER_EDGE, 0, 0},
        {TP_TREAD_INNER_EDGE, TP_TREAD_INNER, 0, 0},
        {TP_TREAD_INNER, TP_TREAD_OUTER, 0, 0},
        {TP_TREAD_OUTER, TP_TREAD_OUTER_EDGE, 0, 0},
        {TP_TREAD_OUTER_EDGE, TP_OUTER_SHOULDER_TREAD, 0, 0},
        {TP_OUTER_SHOULDER, TP_OUTER_SIDEWALL, h, -1},
        {TP_OUTER_LOWER_SIDEWALL, TP_OUTER_BEAD, h, -1},
    };
    std::copy(bands, bands + TYRE_BANDS, s.bands);
    s.discSize = int8_t(d.DrawBytes[DRAW_BYTE_DISC_SIZE]);
    s.discOffset = int8_t(d.DrawBytes[DRAW_BYTE_DISC_OFFSET]);
    // The shape only borrows both models from the wheel definition. It must be filled after
    // BuildCarWheelModels, which may free the rim model and put another in its place.
    s.rim = static_cast<RenderModel*>(d.RimMesh);
    s.hub = static_cast<RenderModel*>(d.TyreMesh);
}

// Reads back a point of the last tyre drawn with rings. Indices outside the scratch array give the
// zero vector, but a ring beyond that tyre's segment count still holds an older tyre's point.
Vec3 TyreRingPoint(int ring, int point)
{
    if (ring < 0 || ring > TYRE_MAX_SEGMENTS || point < 0 || point >= TYRE_PROFILE_POINTS)
        return V(0, 0, 0);
    return ringScratch[ring][point].pos;
}

// Draws one tyre from a call in view space, then its overlay, and puts the rim and hub on the
// car's draw list. The caller must have opened the batches with enough room. In the low-detail
// case it returns before touching out, so the caller should pass a fresh result.
bool DrawTyre(const TyreDrawCall& c, TyreDrawResult& out)
{
    const TyreShape& s = *c.shape;
    const Vec3 A = Column(c.axes, 0), B1 = Column(c.axes, 1), B2 = Column(c.axes, 2);
    const Vec3 P = Metres(c.position);
    // The eye is the origin of view space, so this is its distance from the wheel's centre plane
    // measured along the drawn axle, positive on the outer side.
    const float e = -Vec3Dot(A, P) - c.offset;
    float L = 0.0f;
    const float distance = Vec3Length(P);
    if (OrthoViewScale == 0) {
        // With no offset this is the eye's distance from the axle line, and the band test below
        // weighs it against the distance along the axle.
        L = Vec3Length(Madd(Vec3Scale(P, -1.0f), A, -e));
        // Too close to the wheel the direction is meaningless, so a zero vector is given instead
        // of a badly scaled one.
        SetObjectHalfVectors(distance > 0.1f ? Fixed(Vec3Scale(P, 1.0f / distance))
                                             : FxVector{0, 0, 0});
    } else {
        SetObjectHalfVectors(FxVector{0, 0, 0});
    }
    const int n = std::min(c.segments, TYRE_MAX_SEGMENTS);
    if (n <= 0) {
        LowDetailTyre(c, A, B1, B2, P);
        return false;
    }
    // With fewer than twelve segments the rings are too coarse to show a flat contact patch, so
    // the tyre stays round.
    const bool flatten = c.flatten && n > 11;

    std::fill(pointUsed, pointUsed + TYRE_PROFILE_POINTS, false);
    for (int b = 0; b < TYRE_BANDS; ++b) {
        const TyreBand& band = s.bands[b];
        // A wall is dropped once the eye is further behind its plane than it is from the axle,
        // about 45 degrees. With a half width of 0.1 and L at 5, the inner wall goes when e
        // reaches 4.9. The tread's k of 0 takes e out of the test.
        bandVisible[b] = OrthoViewScale != 0 || (e - band.c) * band.k < L;
        if (bandVisible[b])
            pointUsed[band.p0] = pointUsed[band.p1] = true;
    }
    const Vec3 G = Metres(c.ground), Ng = Unit(Metres(c.groundNormal), V(0, 1, 0));

    for (int j = 0; j <= n; ++j) {
        const float t = -float(j) * 2.0f * kPi / float(n);
        const Vec3 R = Vec3Add(Vec3Scale(B2, std::sin(t)), Vec3Scale(B1, std::cos(t)));
        RingPoint* ring = ringScratch[j];
        float pA = 0.0f, pB = 0.0f;
        for (int k = 0; k < TYRE_PROFILE_POINTS; ++k) {
            const TyreProfilePoint& p = s.points[k];
            // The comparison relies on the order in which the point types are declared, so a new
            // type has to be placed with care.
            if (flatten && p.type >= TPT_NEIGHBOURS)
                FlattenPoint(c, p, k, P, A, R, G, Ng, ring[k].axial, ring[k].radial, pA, pB);
            else {
                ring[k].axial = c.offset + p.axial;
                ring[k].radial = p.radial;
            }
        }
        // Needs the deepest sink of the whole ring, so it waits until every tread point has been
        // through FlattenPoint, and it must come before the normals and positions below, which
        // read the moved offsets.
        if (flatten)
            SinkShoulders(ring, pA, pB);
        const float u = float(j) / float(n);
        for (int k = 0; k < TYRE_PROFILE_POINTS; ++k) {
            RingPoint& rp = ring[k];
            rp.vertex = -1;
            if (!pointUsed[k])
                continue;
            const TyreProfilePoint& p = s.points[k];
            float na = p.normalAxial, nr = p.normalRadial;
            // A pushed-out wall has a new slope, so its normal is taken again from the moved
            // neighbours. Both offsets include c.offset, which cancels out in the difference.
            if (flatten && p.type == TPT_NEIGHBOURS) {
                const RingPoint &a = ring[p.neighbour[0]], &b = ring[p.neighbour[1]];
                NeighbourNormal(a.axial, a.radial, b.axial, b.radial, na, nr);
            }
            rp.pos = Madd(Madd(P, A, rp.axial), R, rp.radial);
            rp.normal = Vec3Add(Vec3Scale(A, na), Vec3Scale(R, nr));
            const uint32_t colour = LightVertexColourRGB(Fixed(rp.normal), p.colour);
            rp.vertex = AddTyreVertex(rp.pos, u, p.v, colour);
        }
    }
    // Quads come only after all rings have their vertices. Both points of a visible band were
    // marked in pointUsed, so no -1 index can reach the batch here.
    for (int j = 0; j < n; ++j)
        for (int b = 0; b < TYRE_BANDS; ++b) {
            if (!bandVisible[b])
                continue;
            const TyreBand& band = s.bands[b];
            RingQuad(ringScratch[j][band.p0].vertex, ringScratch[j + 1][band.p0].vertex,
                     ringScratch[j][band.p1].vertex, ringScratch[j + 1][band.p1].vertex,
                     c.rightSide, AddQuad3D2);
        }

    if (c.overlay > 0) {
        static int overlayIndex[TYRE_MAX_SEGMENTS + 1][4];
        OverlayVertices(c, n, overlayIndex);
        // Band 1 joins overlay points 1 (sidewall) and 0 (shoulder); band 7 points 2 and 3.
        const struct {
            int band, q0, q1;
        } overlayBands[2] = {{TYRE_INNER_OVERLAY_BAND, 1, 0}, {TYRE_OUTER_OVERLAY_BAND, 2, 3}};
        for (const auto& ob : overlayBands) {
            if ((c.oneSide && ob.band == TYRE_INNER_OVERLAY_BAND) || !bandVisible[ob.band])
                continue;
            for (int j = 0; j < n; ++j)
                RingQuad(overlayIndex[j][ob.q0], overlayIndex[j + 1][ob.q0], overlayIndex[j][ob.q1],
                         overlayIndex[j + 1][ob.q1], c.rightSide, AddQuad3D3);
        }
    }

    // The wheel's own transform: axes and the rim's centre, view space.
    FxTransform wheel;
    wheel.m = c.axes;
    wheel.origin = Fixed(Madd(P, A, c.offset));
    out.discFlag = 0;
    if (s.discSize != 0) {
        // The disc has two faces, 10 mm either side of its offset, and only the one towards the
        // eye is given out. With an offset of 30 and the eye 0.5 m outside, the outer face lies at
        // 40 mm. An eye between the two faces gets no disc, and a one-sided wheel never shows the
        // inner face.
        const float f = float(s.discOffset);
        int32_t axial = 0;
        Vec3 normal = A;
        if (e > (f + 10.0f) * 0.001f) {
            axial = (int32_t(s.discOffset) + 10) * FX_PER_MM;
            // On a left wheel the drawn axle is reversed, so the two flag values change places.
            out.discFlag = c.leftWheel ? 2 : 1;
        } else if (!c.oneSide && e < (f - 10.0f) * 0.001f) {
            axial = (int32_t(s.discOffset) - 10) * FX_PER_MM;
            normal = Vec3Scale(A, -1.0f);
            out.discFlag = c.leftWheel ? 1 : 2;
        }
        // The corners form a square of half side discSize millimetres in the wheel's plane,
        // already moved to view space. Colour and corners are filled only when the flag is set.
        if (out.discFlag) {
            out.discColour = LightVertexColour(Fixed(normal), kDiscGrey);
            const int32_t q = int32_t(s.discSize) * FX_PER_MM;
            const FxVector corners[4] = {
                {axial, q, q}, {axial, -q, q}, {axial, -q, -q}, {axial, q, -q}};
            for (int i = 0; i < 4; ++i)
                FxTransformPoint(wheel, corners[i], out.disc[i]);
        }
    }

    const int flip = c.noCullFlip ? 0 : 1;
    CarDrawListAdd(c.rimMatrix, s.rim, 0, flip);
    // The condition is the same as e <= 0: with the eye level with the centre plane or inside it
    // the hub is left out, unless the shape always wants it.
    if (!s.alwaysHub && -c.offset <= Vec3Dot(A, P))
        return !c.oneSide && n > 8;
    CarDrawListAdd(c.rimMatrix, s.hub, 0, flip);
    return n > 8;
}

// Builds the wheel's axes and hub in the car's body space, with x to the right, y forwards and z
// up. The steering turn is applied to both the hub offset and the axle before the rolling angle is
// added.
WheelBodyFrame WheelFrameInBody(const WheelState& w)
{
    Matrix3 turn;
    MatrixAxisAngle(turn, w.SteerAxis, w.SteerAngle);
    WheelBodyFrame f;
    f.hub = Vec3Add(w.PivotPos, MatrixApply(turn, w.CentreOffset));
    Vec3 axle = Unit(MatrixApply(turn, w.AxleDir), MatrixApply(turn, V(1, 0, 0)));
    // The axle is made to point to the car's right on both sides, so the rolling direction below
    // holds for every wheel. DrawCarWheels reverses it again for drawing a left wheel.
    if (axle.x < 0.0f)
        axle = Vec3Scale(axle, -1.0f);
    const Vec3 ahead = MatrixApply(turn, V(0, 1, 0));
    // Taking the axle's share out of the forward direction keeps the frame at right angles when
    // camber or toe tilts the axle.
    const Vec3 fwd = Unit(Madd(ahead, axle, -Vec3Dot(ahead, axle)), V(0, 1, 0));
    const Vec3 up = Vec3Cross(axle, fwd);
    // The wheel turns about its axle; forward rolling takes the top forwards.
    const float sa = std::sin(w.RotAngle), ca = std::cos(w.RotAngle);
    // After a quarter turn the sine is 1 and the cosine 0, so z, which was up, now points forwards
    // and y points down.
    f.x = axle;
    f.y = Vec3Add(Vec3Scale(fwd, ca), Vec3Scale(up, -sa));
    f.z = Vec3Add(Vec3Scale(fwd, sa), Vec3Scale(up, ca));
    return f;
}

// Makes a black eight-sided drum. Vertex 0 is the wheel's centre, and each step adds an inner and
// then an outer vertex. Both end fans meet at the centre, so the ends are hollow cones and not
// flat discs.
RenderModel* BuildWheelMesh(const WheelState& w, const WheelDef& d)
{
    (void)w;
    char name[MODEL_NAME_SIZE];
    std::snprintf(name, sizeof name, "WHL%d", wheelMeshCounter++);
    RenderModel* model = GetRenderModel(name);
    AllocModelParts(model, 1, 1);
    SetModelPartMaterial(model, 0, SharedPlainMaterial(PLAIN_BLACK), MODEL_FORMAT_FROM_MATERIAL);
    NewModelSection(model);
    RenderPart* part = &model->parts[0];
    const float r = d.TyreRadius, half = d.TyreWidth * 0.5f;
    ModelVertex v{};
    v.colour = 0xFF000000u;
    AddModelVertex(part, v);
    for (int i = 0; i < 8; ++i) {
        const float t = -float(i) * 2.0f * kPi / 8.0f;
        v.y = r * std::cos(t);
        v.z = r * std::sin(t);
        v.x = -half;
        AddModelVertex(part, v);
        v.x = half;
        AddModelVertex(part, v);
    }
    for (int i = 0; i < 8; ++i) {
        // c is the inner vertex of this step and n that of the next, with the outer one right
        // after each. The last step wraps: c is 15 and n goes back to 1.
        const int c = 1 + 2 * i, n = i == 7 ? 1 : c + 2;
        AddModelTriangle(part, c + 1, c, n + 1);
        AddModelTriangle(part, n + 1, c, n);
        AddModelTriangle(part, n, c, 0);
        AddModelTriangle(part, c + 1, n + 1, 0);
    }
    CommitModelSection(model);
    FinishRenderModel(model, 1);
    return model;
}

// Runs from blue with no load to green at the limit, and turns red above it. With limit 4000 and
// 1000 used, the share is 0.25, giving green 63 and blue 191. A zero limit gives blue only while
// nothing is used.
uint32_t WheelMarkerColour(float used, float limit)
{
    if (used > limit) {
        const ColourRecord& red = TextColours[TC_RED];
        return PackColour(red.r, red.g, red.b);
    }
    const float share = limit > 0.0f ? std::clamp(used / limit, 0.0f, 1.0f) : 0.0f;
    return PackColour(0, int(share * 255.0f), int((1.0f - share) * 255.0f));
}

void DrawWheelMarker(const WheelState& w, const FxTransform& view, const FxVector& point,
                     const Vec3& vector, float scale)
{
    // Colour A: the friction used against the tyre's limit; colour B orange while the tyre
    // probe and the contact disagree (the tyre is leaving or meeting the ground).
    const float used = std::sqrt(vector.x * vector.x + vector.y * vector.y);
    // Only x and y count as used friction, so a vector of 3000 by 4000 is weighed as 5000. The z
    // part still goes to the arrow.
    const uint32_t a = WheelMarkerColour(used, w.FrictionLimit);
    const uint32_t b =
        w.InContact != w.ProbeTouch
            ? PackColour(255, 180, 60)
            : PackColour(TextColours[TC_RED].r, TextColours[TC_RED].g, TextColours[TC_RED].b);
    FxTransform t = view;
    DrawVectorArrow(t, point, vector, scale, a, b);
}

void DrawCarWheels(Car& car, const FxTransform& viewTransform, int32_t lodDist, int lit,
                   int32_t xCosine, int32_t yCosine)
{
    (void)lit;
    CarDrawData& draw = CarDrawDataOf(car);
    // The models must exist before BuildTyreShape copies their pointers below.
    if (!draw.wheelModelsBuilt)
        BuildCarWheelModels(car);
    const int rimModel = draw.wheelDrawBytes[0];
    const int n = TyreSegmentCount(rimModel, TyreSegmentBase(xCosine), lodDist, OrthoViewScale);
    const bool spare = (car.CarFlags & CARF_SPARE_WHEEL) != 0;
    // The spare's axle runs along the car's length and not across it, so its detail depends on the
    // other cosine.
    const int spareN =
        spare ? TyreSegmentCount(rimModel, TyreSegmentBase(yCosine), lodDist, OrthoViewScale) : 0;
    const int overlay = car.Setup.setting3;
    const bool oneSide = (car.CarFlags & CARF_ONE_SIDED_TYRES) != 0;
    const int wheels = car.Wheels ? std::clamp(car.WheelCount, 0, CAR_MAX_WHEELS) : 0;

    // The batches are opened with their full size before anything is drawn, so these sums have to
    // use the same segment counts and overlay choice as the calls further down.
    TyreBatchTotals totals;
    for (int i = 0; i < wheels; ++i) {
        if (n == 0)
            CountTyreBatch(TYRE_LOW_DETAIL_SEGMENTS, TYRE_LOW_DETAIL_POINTS, 0, totals);
        else
            CountTyreBatch(n, TYRE_PROFILE_POINTS,
                           overlay ? (oneSide ? TYRE_OVERLAY_POINTS / 2 : TYRE_OVERLAY_POINTS) : 0,
                           totals);
    }
    if (spare) {
        if (spareN == 0)
            CountTyreBatch(TYRE_LOW_DETAIL_SEGMENTS, TYRE_LOW_DETAIL_POINTS, 0, totals);
        else
            CountTyreBatch(spareN, TYRE_PROFILE_POINTS, overlay ? TYRE_OVERLAY_POINTS / 2 : 0,
                           totals);
    }
    if (totals.verticesC)
        BeginBatch3D2(SharedPictureMaterial(SHARED_TYRE), totals.verticesC, totals.trianglesC);
    if (totals.verticesD)
        BeginBatch3D3(SharedPictureMaterial(SHARED_LOGO), totals.verticesD, totals.trianglesD);

    uint8_t rimColour[3];
    std::copy(kDefaultRim, kDefaultRim + 3, rimColour);
    if (!draw.items.Materials.empty())
        std::copy(draw.items.Materials[0].Colour, draw.items.Materials[0].Colour + 3, rimColour);
    static TyreShape shapes[2];
    BuildTyreShape(car.AxleDefs[0], car.ClassIndex, rimColour, shapes[0]);
    BuildTyreShape(car.AxleDefs[1], car.ClassIndex, rimColour, shapes[1]);

    FxMatrix orientFx;
    MatrixToFx(car.Orient, orientFx);
    const Vec3 carPos = Metres(car.Pos);
    // Turns a hub and axes in body space into the three forms needed: the world matrix kept with
    // the car, the matrix for rim and hub, and the 16.16 view-space axes and position for
    // DrawTyre. Only the last two use drawnAxle, so a left wheel is mirrored in drawing while its
    // stored world matrix stays a true rotation.
    auto place = [&](CarWheelDraw& out, TyreDrawCall& call, const Vec3& hub, const Vec3& x,
                     const Vec3& y, const Vec3& z, const Vec3& drawnAxle) {
        // The world matrix: rows the wheel's axes in world space, then the hub in metres.
        const Vec3 rows[4] = {MatrixApply(car.Orient, x), MatrixApply(car.Orient, y),
                              MatrixApply(car.Orient, z),
                              Vec3Add(carPos, MatrixApply(car.Orient, hub))};
        for (int r = 0; r < 4; ++r) {
            out.worldMatrix[r * 4 + 0] = rows[r].x;
            out.worldMatrix[r * 4 + 1] = rows[r].y;
            out.worldMatrix[r * 4 + 2] = rows[r].z;
            out.worldMatrix[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
        }
        std::copy(out.worldMatrix, out.worldMatrix + 16, call.rimMatrix);
        const Vec3 drawn = MatrixApply(car.Orient, drawnAxle);
        call.rimMatrix[0] = drawn.x;
        call.rimMatrix[1] = drawn.y;
        call.rimMatrix[2] = drawn.z;
        FxMatrix body;
        // The axes go in as columns because DrawTyre reads them back with Column, the axle first.
        FxMatrixFromColumns(body, Fixed(drawnAxle), Fixed(y), Fixed(z));
        FxMatrixMultiply(viewTransform.m, body, call.axes);
        FxTransformPoint(viewTransform, Fixed(hub), call.position);
    };

    for (int i = 0; i < wheels; ++i) {
        WheelState& w = car.Wheels[i];
        CarWheelDraw& out = draw.wheels[i];
        const TyreShape& shape = shapes[w.AxleIndex == 0 ? 0 : 1];
        const WheelBodyFrame f = WheelFrameInBody(w);
        const bool left = w.SideProbeSide == -1.0f, right = w.SideProbeSide == 1.0f;
        TyreDrawCall call;
        call.shape = &shape;
        call.offset = left || right ? shape.modelOffset : 0.0f;
        call.leftWheel = left;
        call.rightSide = !left;
        // Mirroring the axle of a left wheel reverses the winding of its rim and hub, so culling
        // is flipped there unless the car's flag forbids it. Other wheels are never flipped.
        call.noCullFlip = left ? (car.CarFlags & CARF_KEEP_WHEEL_CULL) != 0 : true;
        place(out, call, f.hub, f.x, f.y, f.z, left ? Vec3Scale(f.x, -1.0f) : f.x);
        w.DrawMesh = out.shadowMesh;
        // Cleared before the clip test, so a wheel that is skipped does not keep the disc of an
        // earlier frame.
        out.brakeDiscFlag = 0;
        if (ClipTest(call.position, shape.boundRadius) == CLIP_OUTSIDE && OrthoViewScale == 0)
            continue;
        // Comes after the clip test, which therefore sees the unpushed position, and matches the
        // push in RelativeToView.
        if (OrthoViewScale != 0)
            call.position.z += ORTHO_PUSH;
        call.flatten = w.InContact != 0;
        call.ground = RelativeToView(car, w.TyreSurface.SurfPos);
        // The normal is a direction, so it is rotated only and takes no part of the view's origin.
        FxMatrixApply(ViewMatrixFx.rotation, FxFromVec3(w.TyreSurface.Normal), call.groundNormal);
        call.bulge = TyreBulge(w, CarWheelDef(car, w));
        call.overlay = overlay;
        call.oneSide = oneSide;
        call.segments = n;
        TyreDrawResult result;
        DrawTyre(call, result);
        out.brakeDiscFlag = result.discFlag;
        out.brakeDiscColour = result.discColour;
        std::copy(result.disc, result.disc + 4, out.brakeDisc);
    }

    if (spare) {
        // The spare stands upright across the car's tail, its face to the rear.
        CarWheelDraw& out = draw.wheels[CAR_MAX_WHEELS];
        // A copy, so that taking the disc away does not touch the shape the axle's wheels use.
        TyreShape spareShape = shapes[0];
        spareShape.discSize = 0;
        TyreDrawCall call;
        call.shape = &spareShape;
        // The axle points backwards and the three axes still form a right-handed set, so the spare
        // needs no mirroring.
        const Vec3 x = V(0, -1, 0), y = V(1, 0, 0), z = V(0, 0, 1);
        place(out, call, car.SpareWheelPos, x, y, z, x);
        out.brakeDiscFlag = 0;
        if (ClipTest(call.position, spareShape.boundRadius) != CLIP_OUTSIDE ||
            OrthoViewScale != 0) {
            if (OrthoViewScale != 0)
                call.position.z += ORTHO_PUSH;
            call.overlay = overlay;
            call.oneSide = true;
            call.segments = spareN;
            TyreDrawResult result;
            DrawTyre(call, result);
        }
    }

    // The tyre vertices are already in view space. The view transform is taken off while they are
    // flushed, or it would be applied twice, and is put back afterwards.
    ResetViewTransform();
    FlushBatch3D2();
    SetViewTransform(ViewMatrixF);
}

namespace {

// Only the local copy of the pointer is handed to DeleteRenderModel, so the caller has to clear
// its own, as BuildCarWheelModels does with RimMesh.
void FreeWheelRenderModel(void* mesh)
{
    RenderModel* model = static_cast<RenderModel*>(mesh);
    DeleteRenderModel(&model);
}

// The rear rim is the front rim model scaled to the rear rim's width and radius.
void RimScales(const Car& car, int axle, int32_t& xScale, int32_t& yzScale)
{
    // Both scales stay at 1.0 for the front axle, for cars with equal tyres and for sizes that are
    // not positive. A rear rim 0.25 wide against a front one of 0.20 gives 0.13 / 0.105, stored as
    // 81140.
    xScale = yzScale = 65536;
    if (axle != 0 || (car.CarFlags & CARF_EQUAL_TYRES))
        return;
    const WheelDef &rear = car.AxleDefs[0], &front = car.AxleDefs[1];
    const float w0 = front.RimWidth * 0.5f + 0.005f, w1 = rear.RimWidth * 0.5f + 0.005f;
    const float r0 = front.RimRadius - 0.001f * front.DrawBytes2[0];
    const float r1 = rear.RimRadius - 0.001f * rear.DrawBytes2[0];
    if (w0 > 0.0f && w1 > 0.0f)
        xScale = RoundToIntSaturating(w1 / w0 * FX);
    if (r0 > 0.0f && r1 > 0.0f)
        yzScale = RoundToIntSaturating(r1 / r0 * FX);
}

}  // namespace

// Builds the rim model for each axle and a drum mesh for each wheel, once, until
// FreeCarWheelModels clears the flag. The flag is set even when the car has no rim points, so a
// missing rim is not tried again every frame.
void BuildCarWheelModels(Car& car)
{
    CarDrawData& draw = CarDrawDataOf(car);
    if (draw.wheelModelsBuilt)
        return;
    // The rim model number is its spoke count: the stored segment is turned that many times.
    const int spokes = RimSpokes(draw.wheelDrawBytes[0]);
    if (!draw.rim.points.empty() && ObjectModelRevolve(&draw.rim, spokes)) {
        ObjectModelPrepare(draw.rim, 0, 1, draw.plateSlot, ALL_MODEL_LAYERS);
        for (int axle = 0; axle < 2; ++axle) {
            WheelDef& d = car.AxleDefs[axle];
            if (d.RimMesh)
                FreeWheelRenderModel(d.RimMesh);
            // Cleared at once after the free, so the definition does not hold a dead pointer while
            // the new model is being built.
            d.RimMesh = nullptr;
            int32_t xScale, yzScale;
            RimScales(car, axle, xScale, yzScale);
            SubMeshObject object;
            object.Init();
            ObjectModelInstantiate(draw.rim, object, nullptr, 0, 0, 0, xScale, yzScale,
                                   ALL_MODEL_LAYERS);
            RenderModel* model = CachedBuild(object);
            object.ForgetMerged();
            d.RimMesh = model;
        }
        // Takes the stored rim back to its single segment, so a later build does not start from
        // one already turned.
        ObjectModelUnrevolve(&draw.rim, spokes);
    }
    const int wheels = car.Wheels ? std::clamp(car.WheelCount, 0, CAR_MAX_WHEELS) : 0;
    for (int i = 0; i < wheels; ++i) {
        CarWheelDraw& out = draw.wheels[i];
        // The draw data owns this mesh and the wheel's DrawMesh only points at it, so the old one
        // is deleted here and the wheel's pointer is renewed below.
        DeleteRenderModel(&out.shadowMesh);
        out.shadowMesh = BuildWheelMesh(car.Wheels[i], CarWheelDef(car, car.Wheels[i]));
        car.Wheels[i].DrawMesh = out.shadowMesh;
    }
    draw.wheelModelsBuilt = 1;
}

void FreeCarWheelModels(Car& car)
{
    FreeWheelMeshes(car.AxleDefs[0]);
    FreeWheelMeshes(car.AxleDefs[1]);
    // The wheels let go of their meshes before the meshes are deleted, and this happens even when
    // the car has no draw data.
    for (int i = 0; car.Wheels && i < car.WheelCount && i < CAR_MAX_WHEELS; ++i)
        car.Wheels[i].DrawMesh = nullptr;
    CarDrawData* draw = FindCarDrawData(car);
    if (!draw)
        return;
    for (CarWheelDraw& w : draw->wheels)
        DeleteRenderModel(&w.shadowMesh);
    // Makes the next DrawCarWheels build everything again.
    draw->wheelModelsBuilt = 0;
}

// Lets code that knows a wheel mesh only as an untyped pointer free it as a render model.
void InstallWheelDrawing()
{
    FreeWheelMeshHook = FreeWheelRenderModel;
}
