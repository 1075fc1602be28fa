// Wire shapes (discs, tubes, arrows) through pool B, the force display and the suspension
// members built on them, and the per-car setup and colour files of the configuration's choice.
#include "render/wireshapes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/strings.h"
#include "physics/car.h"
#include "physics/setup.h"
#include "render/batch3d.h"
#include "render/colour.h"
#include "render/tyredraw.h"
#include "render/view.h"
#include "render/wheeldraw.h"

// Builds discs, tubes and arrows from 16.16 points, lights the tubes on the processor and hands
// the vertices to the 3D batch already in view space. InitSinCos8 must fill the step tables before
// a disc or tube is drawn, because zeroed tables collapse every rim onto its centre. DrawDisc8 and
// DrawTube only add geometry, so their caller opens the batch with BeginWireBatch, flushes it and
// puts the view transform back; DrawVectorArrow does all of that itself. DrawSuspension gathers
// wheel positions into slots, then resolves each link's two ends and their mirror images into
// tubes. The two file loaders share LoadChoice, which also resets the configured choice when it
// cannot be used.
int32_t Sin8[8], Cos8[8], EllipseX8[8], EllipseY8[8];
CarFileChoice SetupChoice, ColoursChoice;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t FX_ONE = 65536;
// Tubes lean on the y axis instead of z once their direction is this close to z (16.16).
constexpr int32_t TUBE_STEEP = 0xB55F;
// A flat member whose wide side has less than this much y part (16.16) stands upright.
constexpr int32_t FLAT_MIN_Y = 256;
// Half the width of an arrow's base (16.16, 1/16 m).
constexpr int32_t ARROW_HALF_BASE = 4096;
// An arrow of 1 m stands for the car's mass times this many newtons.
constexpr float FORCE_ARROW_SCALE = 1.6f;
// Members are drawn nearer than this many radii, with 8 sides nearer than the second.
constexpr float MEMBER_FAR = 1800.0f, MEMBER_DETAILED = 300.0f;
// Values of ClassIndex for which links that end at a wheel's axle ends, and not at its hub, are
// drawn as flat plates.
constexpr int CLASS_THICK_A = 4, CLASS_THICK_B = 10;

int32_t Round16(double v)
{
    return int32_t(std::lround(v * 65536.0));
}

// The product is formed in 64 bits because two 16.16 values near 1.0 already overflow 32. The
// shift rounds down, not towards zero: 1 times 0.5 gives 0, but -1 times 0.5 gives -1.
int64_t Mul16(int64_t a, int64_t b)
{
    return (a * b) >> 16;
}

FxVector Scaled(const FxVector& v, int32_t s)
{
    return {int32_t(Mul16(v.x, s)), int32_t(Mul16(v.y, s)), int32_t(Mul16(v.z, s))};
}

FxVector Sum(const FxVector& a, const FxVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

FxVector Cross16(const FxVector& a, const FxVector& b)
{
    return {int32_t(Mul16(a.y, b.z) - Mul16(a.z, b.y)), int32_t(Mul16(a.z, b.x) - Mul16(a.x, b.z)),
            int32_t(Mul16(a.x, b.y) - Mul16(a.y, b.x))};
}

// Converts to float metres and returns the batch index that the triangle and quad calls need. The
// texture coordinates stay zero, as these shapes are coloured by vertex only.
int AddViewVertex(const FxVector& p, uint32_t colour)
{
    constexpr float k = 1.0f / 65536.0f;
    return AddVertex3D(float(p.x) * k, float(p.y) * k, float(p.z) * k, 0.0f, 0.0f, colour);
}

// The view's half vectors for an object seen along the unit vector n (16.16).
void HalfVectorsAlong(const FxVector& n)
{
    // Light direction minus the direction from eye to object is light plus the direction back to
    // the eye, which normalises to the half vector.
    FxVector sun{CurrentView->sunDirView[0] - n.x, CurrentView->sunDirView[1] - n.y,
                 CurrentView->sunDirView[2] - n.z};
    FxVector sky{CurrentView->upView[0] - n.x, CurrentView->upView[1] - n.y,
                 CurrentView->upView[2] - n.z};
    // The difference vanishes when the object lies exactly in the light's direction; the vector
    // straight back to the eye stands in.
    if (!FxNormalise(sun))
        sun = {0, 0, -FX_ONE};
    if (!FxNormalise(sky))
        sky = {0, 0, -FX_ONE};
    for (int i = 0; i < 3; ++i) {
        CurrentView->sunHalfView[i] = (&sun.x)[i];
        CurrentView->skyHalfView[i] = (&sky.x)[i];
    }
}

// The wheel slot pairs of a negative member end: first for the tube, second for its mirror.
bool WheelSlotPair(int end, int& first, int& second)
{
    static const int pairs[6][2] = {{7, 5}, {6, 4}, {3, 1}, {2, 0}, {11, 10}, {9, 8}};
    if (end < -6 || end > -1)
        return false;
    // End -1 reads row 0 and -6 reads row 5. With the slot layout of DrawSuspension, -1 and -2 are
    // the outer and inner axle ends of wheels with AxleIndex 0, -3 and -4 those of the other axle,
    // and -5 and -6 the hubs in the same axle order.
    first = pairs[-end - 1][0];
    second = pairs[-end - 1][1];
    return true;
}

FxVector MirrorX(const FxVector& p)
{
    return {-p.x, p.y, p.z};
}

// The car's body frame taken into view space (origin the car's position there).
FxTransform CarViewTransform(const Car& car)
{
    FxMatrix orient;
    MatrixToFx(car.Orient, orient);
    FxTransform t;
    // View rotation times body rotation gives one matrix that takes body points straight to view
    // space, so they never pass through world coordinates.
    FxMatrixMultiply(ViewMatrixFx.rotation, orient, t.m);
    FxVector p;
    FxMatrixApply(ViewMatrixFx.rotation, car.Pos, p);
    t.origin = {p.x + ViewMatrixFx.origin[0], p.y + ViewMatrixFx.origin[1],
                p.z + ViewMatrixFx.origin[2]};
    return t;
}

uint32_t TextColour(int index)
{
    const ColourRecord& c = TextColours[index];
    return PackColour(c.r, c.g, c.b);
}

// The configured name, cut to its buffer.
std::string ChoiceName(const CarFileChoice& c)
{
    if (!c.name || c.nameSize <= 0)
        return {};
    // The length is bounded by the buffer size, so a name that fills its buffer without a
    // terminator is not read past the end.
    return std::string(c.name, strnlen(c.name, size_t(c.nameSize)));
}

// The name is always cleared; the index goes back to 0 only on request, so that a caller can keep
// an index that already selects something other than a named file.
void ResetChoice(CarFileChoice& c, bool index)
{
    if (index && c.index)
        *c.index = 0;
    if (c.name && c.nameSize > 0)
        c.name[0] = 0;
}

// The shared steps of the two per-car file loaders: 0 done, 1 the named file failed.
template <typename Record, typename Loader>
int LoadChoice(CarFileChoice& choice, Record& record, const char* carCode, Loader load)
{
    // Only index -1 asks for a named file. Any other value, or no configuration at all, yields the
    // default record and counts as success, with the index left alone.
    if (!choice.index || *choice.index != -1) {
        record = Record{};
        ResetChoice(choice, false);
        return 0;
    }
    // Without a car code no path can be formed. This also returns 0, but the index leaves -1 so
    // that the next call does not ask for the file again.
    if (!carCode || !*carCode) {
        record = Record{};
        ResetChoice(choice, true);
        return 0;
    }
    if (load(record, carCode, ChoiceName(choice)))
        return 0;
    // The loader may have filled part of the record before failing, so it is replaced whole.
    record = Record{};
    ResetChoice(choice, true);
    return 1;
}

}  // namespace

void InitSinCos8()
{
    for (int i = 0; i < 8; ++i) {
        const double t = (i + 1) * double(kPi) / 4.0;
        const double s = std::sin(t), c = std::cos(t);
        Sin8[i] = Round16(s);
        Cos8[i] = Round16(c);
        // Scales (0.5 sin, 2 cos) to unit length. That is the normal of a section with offsets 2r
        // sin and r/2 cos, as DrawTube's flat members have. At 45 degrees it gives about (0.243,
        // 0.970), or 15895 and 63579 in 16.16: the normal leans strongly to the thin axis.
        const double k = 1.0 / std::sqrt((0.5 * s) * (0.5 * s) + (2.0 * c) * (2.0 * c));
        EllipseX8[i] = Round16(k * 0.5 * s);
        EllipseY8[i] = Round16(k * 2.0 * c);
    }
}

void BeginWireBatch(Car*)
{
    // The vertices are already in view space, so the view must not be applied a second time.
    // Whoever opens the batch restores ViewMatrixF after flushing.
    ResetViewTransform();
    BeginBatch3D(nullptr);
}

void DrawDisc8(const FxVector& centre, int32_t radius, uint32_t colour)
{
    // In view space the eye is the origin, so the centre's own direction is the line of sight.
    // Nearer than 1/256 m that direction is meaningless and straight ahead is used.
    FxVector n = centre;
    if (IntLength3(n.x, n.y, n.z) < FX_ONE / 256 || !FxNormalise(n))
        n = {0, 0, FX_ONE};
    // Perpendicular to n by construction, but zero when the disc lies straight ahead, where any
    // sideways axis will do.
    FxVector u{n.y, -n.x, 0};
    if (!FxNormalise(u))
        u = {FX_ONE, 0, 0};
    const FxVector w = Cross16(n, u);
    const int first = AddViewVertex(centre, colour);
    int previous = AddViewVertex(Sum(centre, Scaled(u, radius)), colour);
    const int rim = previous;
    // The first rim vertex is angle 0, so seven steps from 45 to 315 degrees complete the rim. The
    // eighth table entry, the full turn, would repeat the first vertex; the last triangle reuses
    // that vertex instead.
    for (int i = 0; i < 7; ++i) {
        const FxVector p = Sum(Sum(centre, Scaled(u, int32_t(Mul16(radius, Cos8[i])))),
                               Scaled(w, int32_t(Mul16(radius, Sin8[i]))));
        const int current = AddViewVertex(p, colour);
        AddTriangle3D(first, previous, current);
        previous = current;
    }
    AddTriangle3D(first, previous, rim);
}

bool DrawTube(const FxTransform& transform, const FxVector& a, const FxVector& b, int32_t radius,
              int flat, int detailed)
{
    // A copy, so that the top view's push does not pile up in the caller's transform from one tube
    // to the next.
    FxTransform t = transform;
    if (OrthoViewScale != 0)
        t.origin.z += ORTHO_PUSH;
    FxVector d{b.x - a.x, b.y - a.y, b.z - a.z};
    if (!FxNormalise(d))
        return false;
    // The helper axis must not be near parallel to the tube, or the cross product below would have
    // no usable direction.
    const FxVector aux =
        (d.z >= TUBE_STEEP || d.z <= -TUBE_STEEP) ? FxVector{0, FX_ONE, 0} : FxVector{0, 0, FX_ONE};
    FxVector u, v;
    FxCrossNormalised(aux, d, u);
    FxCrossNormalised(d, u, v);
    // Offsets per step: wide along u, thin along v.
    FxVector wide = Scaled(u, radius), thin = Scaled(v, radius);
    if (flat) {
        wide = Scaled(u, radius * 2);
        thin = Scaled(v, radius / 2);
        const int32_t h = wide.y, g = wide.x;
        // Besides dropping upright plates, this keeps h away from zero for the division below.
        if (h > -FLAT_MIN_Y && h < FLAT_MIN_Y)
            return false;
        // Turns the wide offset along y while keeping the plate's width measured across the
        // member. The length needed is (h*h + g*g) / h: with g = 3000 and h = 4000 it is 4000 +
        // 2250 = 6250, whose part along the old direction is 6250 * 4/5 = 5000, the old length.
        wide = {0, int32_t(h + (int64_t(g) * g) / h), 0};
    }
    const int steps = detailed ? 8 : 4;
    const int stride = detailed ? 1 : 2;
    int firstA = -1, firstB = -1, prevA = -1, prevB = -1;
    for (int s = 0; s < steps; ++s) {
        // Four sides take entries 1, 3, 5 and 7, the quarter turns; eight sides take every entry.
        const int i = detailed ? s : s * stride + 1;
        const FxVector off = Sum(Scaled(wide, Sin8[i]), Scaled(thin, Cos8[i]));
        FxVector normal = flat ? Sum(Scaled(u, EllipseX8[i]), Scaled(v, EllipseY8[i]))
                               : Sum(Scaled(u, Sin8[i]), Scaled(v, Cos8[i]));
        FxVector turned;
        FxMatrixApply(t.m, normal, turned);
        FxNormalise(turned);
        const uint32_t colour = LightHighlights(turned);
        FxVector pa, pb;
        FxTransformPoint(t, Sum(a, off), pa);
        FxTransformPoint(t, Sum(b, off), pb);
        const int va = AddViewVertex(pa, colour), vb = AddViewVertex(pb, colour);
        if (s == 0) {
            firstA = va;
            firstB = vb;
        } else {
            AddQuad3D(prevA, prevB, vb, va);
        }
        prevA = va;
        prevB = vb;
    }
    // Joins the last side to the first. The ends stay open, as no caps are added.
    AddQuad3D(prevA, prevB, firstB, firstA);
    return true;
}

void AddArrowTriangle(const FxVector& a, const FxVector& b, const FxVector& c, uint32_t colour)
{
    const int i = AddViewVertex(a, colour);
    const int j = AddViewVertex(b, colour);
    const int k = AddViewVertex(c, colour);
    AddTriangle3D(i, j, k);
}

void DrawVectorArrow(FxTransform& t, const FxVector& p, const Vec3& v, float scale,
                     uint32_t colourA, uint32_t colourB)
{
    FxVector at;
    FxMatrixApply(ViewMatrixFx.rotation, p, at);
    t.origin = {at.x + ViewMatrixFx.origin[0], at.y + ViewMatrixFx.origin[1],
                at.z + ViewMatrixFx.origin[2]};
    // A scale of zero or less gives arrows of no length instead of a division by zero. For a 1000
    // kg car DrawCarForces passes 1600, so a force of 3200 N becomes 2 m, or 131072.
    const float k = scale > 0.0f ? 65536.0f / scale : 0.0f;
    const int32_t lx = RoundToIntSaturating(v.x * k);
    const int32_t ly = RoundToIntSaturating(v.y * k);
    const int32_t lz = RoundToIntSaturating(v.z * k);
    auto view = [&](int32_t x, int32_t y, int32_t z) {
        FxVector out;
        FxTransformPoint(t, FxVector{x, y, z}, out);
        return out;
    };
    BeginWireBatch(nullptr);
    AddArrowTriangle(view(0, -ARROW_HALF_BASE, 0), view(0, ARROW_HALF_BASE, 0), view(lx, 0, 0),
                     colourA);
    AddArrowTriangle(view(-ARROW_HALF_BASE, 0, 0), view(ARROW_HALF_BASE, 0, 0), view(0, ly, 0),
                     colourA);
    const FxVector z0 = view(-ARROW_HALF_BASE, 0, 0), z1 = view(ARROW_HALF_BASE, 0, 0),
                   tip = view(0, 0, lz);
    // The vertical arrow is added in both windings, so it has a face towards either side.
    AddArrowTriangle(z0, z1, tip, colourB);
    AddArrowTriangle(z1, z0, tip, colourB);
    FlushBatch3D();
    SetViewTransform(ViewMatrixF);
}

void DrawCarForces(Car& car)
{
    const float scale = car.Mass * FORCE_ARROW_SCALE;
    FxTransform t = CarViewTransform(car);
    for (int i = 0; i < car.WheelCount && car.Wheels; ++i) {
        const WheelState& w = car.Wheels[i];
        FxVector point = FxAdd(car.Pos, FxFromVec3(w.PatchPos));
        // Lifts the marker 1/64 m off the contact point.
        point.z += 1024;
        // The force is turned from world to body axes because t takes body axes to view.
        DrawWheelMarker(w, t, point, MatrixApplyTransposed(car.Orient, w.WheelForce), scale);
    }
    for (const AeroElement& e : car.Aero) {
        const FxVector point = FxAdd(car.Pos, FxFromVec3(MatrixApply(car.Orient, e.Position)));
        Vec3 v = MatrixApplyTransposed(car.Orient, Vec3Add(e.Force, e.UpForce));
        v.z = -v.z;
        // Overwrites t's origin with this element's point; only the rotation in t carries over
        // between elements.
        DrawVectorArrow(t, point, v, scale, TextColour(TC_LIGHT_YELLOW), TextColour(TC_LIGHT_BLUE));
    }
}

void WheelAxleEnds(const Car& car, const WheelState& w, FxVector& inner, FxVector& outer,
                   FxVector& hub)
{
    const WheelBodyFrame f = WheelFrameInBody(w);
    // The wheel's x axis is flipped on the negative side so that it points away from the car on
    // both sides.
    const Vec3 out = w.SideProbeSide < 0.0f ? Vec3Scale(f.x, -1.0f) : f.x;
    const float h = CarWheelDef(car, w).TyreWidth * 0.5f;
    hub = FxFromVec3(f.hub);
    const Vec3 reach = Vec3Scale(out, h);
    const FxVector r = FxFromVec3(reach);
    inner = {hub.x - r.x, hub.y - r.y, hub.z - r.z};
    outer = {hub.x + r.x, hub.y + r.y, hub.z + r.z};
}

// Leaves its result in CurrentView, where it stays for whatever is drawn next, so it has to be
// called again for each object.
void SetObjectHalfVectors(const FxVector& n)
{
    // The view's own: as if the object lay straight ahead of the eye.
    if (OrthoViewScale != 0 || (n.x == 0 && n.y == 0 && n.z == 0))
        HalfVectorsAlong(FxVector{0, 0, FX_ONE});
    else
        HalfVectorsAlong(n);
}

void DrawSuspension(Car& car, int all, int32_t lodDist, int32_t zCosine)
{
    const FxTransform t = CarViewTransform(car);
    FxVector toCar = t.origin;
    // A zero vector tells SetObjectHalfVectors that there is no useful direction to the car.
    if (OrthoViewScale != 0 || !FxNormalise(toCar))
        toCar = {0, 0, 0};
    SetObjectHalfVectors(toCar);

    FxVector slots[12] = {};
    const bool front = (car.CarFlags & CARFLAG_ANCHOR_B) != 0;
    const bool rear = (car.CarFlags & CARFLAG_ANCHOR_A) != 0;
    for (int i = 0; i < car.WheelCount && car.Wheels; ++i) {
        const WheelState& w = car.Wheels[i];
        const bool isFront = w.AxleIndex != 0;
        if (!(isFront ? front : rear))
            continue;
        // Slots: inner ends at base and base + 2, outer ends at base + 1 and base + 3, hubs
        // at hubBase and hubBase + 1; a wheel whose side value is not +1 takes the lower of
        // each pair.
        const int other = w.SideProbeSide == 1.0f ? 1 : 0;
        const int base = isFront ? 0 : 4, hubBase = isFront ? 8 : 10;
        FxVector inner, outer, hub;
        WheelAxleEnds(car, w, inner, outer, hub);
        // The side picks the slot, not the wheel's place in the array, so a later wheel on the
        // same axle and side overwrites an earlier one.
        slots[base + 2 * other] = inner;
        slots[base + 1 + 2 * other] = outer;
        slots[hubBase + other] = hub;
    }

    const bool thick = car.ClassIndex == CLASS_THICK_A || car.ClassIndex == CLASS_THICK_B;
    const float m = float(lodDist) / 65536.0f;
    const int pointCount = int(car.PartPoints.size());
    auto point = [&](int end, bool mirror, FxVector& out) {
        if (end >= 0) {
            if (end >= pointCount)
                return false;
            // Body points are mirrored by negating x, but a wheel end takes the opposite wheel's
            // slot, since the two wheels of an axle can stand at different heights.
            out =
                mirror ? MirrorX(car.PartPoints[size_t(end)].Pos) : car.PartPoints[size_t(end)].Pos;
            return true;
        }
        int first, second;
        if (!WheelSlotPair(end, first, second))
            return false;
        out = slots[mirror ? second : first];
        return true;
    };
    bool begun = false;
    for (const CarPartLink& link : car.PartLinks) {
        if (!all && !(link.Flags & 1))
            continue;
        float radius = link.Derived;
        if (!(radius > 0.0f))
            continue;
        bool flat = false;
        const bool wheelEnd = link.First < 0 || link.Second < 0;
        if (wheelEnd && thick && link.First != -6 && link.First != -5 && link.Second != -6 &&
            link.Second != -5) {
            // The factor runs from 0.5 at cosine 0 to 2 at cosine 1. It is applied before the
            // distance tests, so it also moves the ranges at which the member appears and gains
            // detail.
            radius *= 1.5f * float(zCosine) / 65536.0f + 0.5f;
            flat = true;
        }
        // Both limits grow with thickness: a radius of 0.01 m is drawn nearer than 18 m and gets
        // eight sides nearer than 3 m.
        if (m >= radius * MEMBER_FAR)
            continue;
        const int detailed = m < radius * MEMBER_DETAILED ? 1 : 0;
        const int32_t r = RoundToIntSaturating(radius * 65536.0f);
        FxVector a, b, ma, mb;
        // All four ends are resolved before anything is drawn, so a link with a bad index is
        // skipped on both sides of the car.
        if (!point(link.First, false, a) || !point(link.Second, false, b) ||
            !point(link.First, true, ma) || !point(link.Second, true, mb))
            continue;
        // The batch opens at the first link that gets this far, so a car with nothing to show
        // leaves the view transform untouched.
        if (!begun) {
            BeginWireBatch(&car);
            begun = true;
        }
        // A link from a body point to itself stands for a cross member, drawn once from the point
        // to its mirror image. It is never flat, since neither end is at a wheel.
        if (link.First == link.Second && link.First >= 0) {
            DrawTube(t, a, ma, r, 0, detailed);
            continue;
        }
        DrawTube(t, a, b, r, flat, detailed);
        DrawTube(t, ma, mb, r, flat, detailed);
    }
    if (begun) {
        FlushBatch3D();
        SetViewTransform(ViewMatrixF);
    }
}

int LoadCarSetup(CarSetup& setup, const char* carCode)
{
    // Finding the path and loading the file must both succeed; either failure resets the choice
    // through LoadChoice and returns 1.
    return LoadChoice(
        SetupChoice, setup, carCode, [](CarSetup& s, const char* code, const std::string& name) {
            std::string path;
            return SetupFilePath(code, name.c_str(), path) && SetupLoad(s, path.c_str());
        });
}

int LoadCarColours(CarColourRecord& colours, const char* carCode)
{
    return LoadChoice(ColoursChoice, colours, carCode,
                      [](CarColourRecord& c, const char* code, const std::string& name) {
                          // Both parts are checked before they are joined into a path. Code "ABC"
                          // with name "red" gives data\colours\ABC_red.col.
                          if (!IsPlainFileName(code) || !IsPlainFileName(name.c_str()))
                              return false;
                          const std::string path =
                              std::string("data\\colours\\") + code + "_" + name + ".col";
                          return LoadCarColourFile(c, path.c_str()) == 1;
                      });
}
