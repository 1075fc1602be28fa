#include "zyndata/car_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cartable.h"
#include "model/objectmodel.h"
#include "physics/carfile.h"
#include "zyndata/default_cars.h"
#include "zyndata/vob_bodies.h"
#include "zyndata/vob_file.h"

namespace {

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

float Smooth(float t)
{
    t = Clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}

// Where the body's lengths and heights lie.
struct Frame {
    float nose, tail, length, bottom, roof, hw;
};

Frame FrameOf(const VehicleBody& b)
{
    Frame f;
    f.nose = b.wheelbase / 2 + b.frontOverhang;
    f.tail = -(b.wheelbase / 2 + b.rearOverhang);
    f.length = f.nose - f.tail;
    f.bottom = b.clearance - b.wheelRadius;
    f.roof = b.height - b.wheelRadius;
    f.hw = b.halfWidth;
    return f;
}

// --- Lofted shells ---

// Points of a cross-section on the right side, from the underside up to the crown; each has
// its mirror twin on the left.
constexpr int RING = 7;
struct Station {
    float y;
    float w[RING];
    float z[RING];
};

// What a stretch of the body is, for the parts of its panels.
enum Zone { ZONE_PLAIN, ZONE_SCREEN, ZONE_ROOF, ZONE_REAR_SCREEN, ZONE_COCKPIT };

struct Zones {
    float screenBase = 2, roofFront = 2, roofRear = 2, rearScreenEnd = 2;  // fractions from nose
    float cockpitFront = 2, cockpitRear = 2;
};

Zone ZoneAt(const Zones& z, float s)
{
    if (s > z.cockpitFront && s < z.cockpitRear)
        return ZONE_COCKPIT;
    if (s > z.screenBase && s < z.roofFront)
        return ZONE_SCREEN;
    if (s > z.roofFront && s < z.roofRear)
        return ZONE_ROOF;
    if (s > z.roofRear && s < z.rearScreenEnd)
        return ZONE_REAR_SCREEN;
    return ZONE_PLAIN;
}

Zones ZonesOf(const VehicleBody& b)
{
    Zones z;
    if (b.style == BODY_CLOSED) {
        z.roofFront = b.cabinFront;
        z.screenBase = std::max(0.12f, b.cabinFront - 0.12f);
        z.roofRear = b.cabinRear;
        z.rearScreenEnd = std::min(0.97f, b.cabinRear + (b.cabinRear > 0.8f ? 0.09f : 0.15f));
    } else {
        z.cockpitFront = b.cabinFront;
        z.cockpitRear = b.cabinRear;
    }
    return z;
}

float PointX(const ObjectModel& m, uint16_t ref)
{
    const float x = float(m.points[ref & REF_INDEX_MASK].pos.x) / 65536.0f;
    return (ref & REF_TWIN) ? -x : x;
}

void Normal(const ObjectModel& m, uint16_t a, uint16_t b, uint16_t c, float n[3])
{
    float p[3][3];
    const uint16_t refs[3] = {a, b, c};
    for (int i = 0; i < 3; i++) {
        const FxVector& v = m.points[refs[i] & REF_INDEX_MASK].pos;
        p[i][0] = PointX(m, refs[i]);
        p[i][1] = float(v.y) / 65536.0f;
        p[i][2] = float(v.z) / 65536.0f;
    }
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

// The painted panel a face belongs to by the way it faces.
int PanelFacing(const float n[3])
{
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]);
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (n[2] < -0.5f * len)
        return BODY_PART_DARK;
    if (ax >= ay && ax >= n[2])
        return BODY_PART_SIDE;
    if (n[2] >= ay)
        return BODY_PART_TOP;
    return n[1] > 0.0f ? BODY_PART_FRONT : BODY_PART_REAR;
}

// Adds a triangle as given (its normal (b - a) x (c - a) already outward) unless it has no
// area; the part by the way it faces when part is negative.
void AddFace(ObjectModel& m, uint16_t a, uint16_t b, uint16_t c, int part, int lod, uint8_t flags)
{
    float n[3];
    Normal(m, a, b, c, n);
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 1e-12f)
        return;
    VobAddTriangle(m, a, b, c, part < 0 ? PanelFacing(n) : part, lod, flags);
}

// The part of a strip between ring points k and k + 1 (k = RING - 1: across the top; the
// strip's count of ring points given) in a stretch of the zone given; -1 by its facing.
int StripPart(Zone zone, int k, int count)
{
    const bool across = k == count - 1;
    const bool greenhouse = k == count - 3;  // belt to the top edge
    const bool edge = k == count - 2;        // top edge to the crown
    switch (zone) {
    case ZONE_ROOF:
        if (greenhouse)
            return BODY_PART_GLASS;
        break;
    case ZONE_SCREEN:
    case ZONE_REAR_SCREEN:
        if (edge || across)
            return BODY_PART_GLASS;
        break;
    case ZONE_COCKPIT:
        if (edge || across)
            return BODY_PART_DARK;
        break;
    default: break;
    }
    return across ? BODY_PART_TOP : -1;
}

// The shell through the stations (nose first), keeping the ring points listed: twin strips
// up the sides, one strip across the top and one across the underside, a fan over each end.
void Loft(ObjectModel& m, const std::vector<Station>& stations, const std::vector<int>& keep,
          const Zones& zones, const Frame& f, int lod)
{
    const int count = static_cast<int>(keep.size());
    std::vector<uint16_t> first;
    for (const Station& s : stations) {
        first.push_back(static_cast<uint16_t>(m.points.size()));
        for (int k : keep)
            VobAddPoint(m, std::max(0.002f, s.w[k]), s.y, s.z[k], true);
    }
    // Ring position j of station i: the right side up (0 .. count - 1), then the left down.
    auto ring = [&](size_t i, int j) -> uint16_t {
        return j < count ? uint16_t(first[i] + j)
                         : uint16_t((first[i] + 2 * count - 1 - j) | REF_TWIN);
    };
    for (size_t i = 0; i + 1 < stations.size(); i++) {
        const float s = (f.nose - (stations[i].y + stations[i + 1].y) / 2) / f.length;
        const Zone zone = ZoneAt(zones, s);
        for (int k = 0; k < count; k++) {
            const uint16_t a = ring(i, k), b = ring(i, k + 1), c = ring(i + 1, k + 1),
                           d = ring(i + 1, k);
            const int part = StripPart(zone, k, count);
            const uint8_t flags = k < count - 1 ? TRI_TWIN : 0;
            AddFace(m, a, b, c, part, lod, flags);
            AddFace(m, a, c, d, part, lod, flags);
        }
        // Underside: from the left bottom point across to the right one.
        const uint16_t a = ring(i, 2 * count - 1), b = ring(i, 0), c = ring(i + 1, 0),
                       d = ring(i + 1, 2 * count - 1);
        AddFace(m, a, b, c, BODY_PART_DARK, lod, 0);
        AddFace(m, a, c, d, BODY_PART_DARK, lod, 0);
    }
    const size_t last = stations.size() - 1;
    for (int j = 1; j + 1 < 2 * count; j++) {
        AddFace(m, ring(0, 0), ring(0, j + 1), ring(0, j), BODY_PART_FRONT, lod, 0);
        AddFace(m, ring(last, 0), ring(last, j), ring(last, j + 1), BODY_PART_REAR, lod, 0);
    }
}

// A saloon's, coupe's or open two-seater's cross-section at y, with the wheel arches cut.
Station RoadStation(const VehicleBody& b, const Frame& f, const Zones& zn, float y)
{
    const float s = Clamp01((f.nose - y) / f.length);
    const float hw = f.hw;
    const float belt = f.bottom + 0.56f * (f.roof - f.bottom) + 0.03f * s;
    const float endF = Smooth(1.0f - s / 0.10f), endR = Smooth(1.0f - (1.0f - s) / 0.08f);
    const float taper = 1.0f - 0.10f * endF - 0.08f * endR;
    const float bz = f.bottom + 0.06f * endF + 0.05f * endR;
    float top = 0, topW = hw * 0.9f, crown = 0.03f;
    if (b.style == BODY_CLOSED) {
        const float sb = zn.screenBase, rf = zn.roofFront, rr = zn.roofRear, re = zn.rearScreenEnd;
        const float rw = hw * b.roofShare;
        if (s < sb) {
            top = Lerp(belt - 0.10f, belt + 0.04f, Smooth(s / sb));
        } else if (s < rf) {
            const float t = (s - sb) / (rf - sb);
            top = Lerp(belt + 0.04f, f.roof, t);
            topW = Lerp(hw * 0.9f, rw, t);
        } else if (s < rr) {
            top = Lerp(f.roof, f.roof - 0.03f, (s - rf) / (rr - rf));
            topW = rw;
            crown = 0.04f;
        } else if (s < re) {
            const float t = (s - rr) / (re - rr);
            top = Lerp(f.roof - 0.03f, belt + 0.06f, t);
            topW = Lerp(rw, hw * 0.9f, t);
        } else {
            top = Lerp(belt + 0.06f, belt - 0.02f, (s - re) / (1.0f - re));
        }
    } else {
        const float cf = zn.cockpitFront, cr = zn.cockpitRear;
        if (s < cf)
            top = Lerp(belt - 0.08f, belt + 0.02f, Smooth(s / cf));
        else if (s < cr)
            top = belt + 0.01f;
        else
            top = Lerp(belt + 0.03f, belt - 0.02f, (s - cr) / (1.0f - cr));
    }
    Station st;
    st.y = y;
    const float w[RING] = {hw * 0.90f, hw * 0.95f, hw * 0.99f, hw, hw * 0.97f, topW, topW * 0.55f};
    const float zTop = std::max(top, belt + 0.015f);
    const float z[RING] = {bz,
                           bz + 0.10f * (belt - bz),
                           bz + 0.35f * (belt - bz),
                           bz + 0.70f * (belt - bz),
                           belt,
                           zTop,
                           zTop + crown};
    for (int k = 0; k < RING; k++) {
        st.w[k] = w[k] * taper;
        st.z[k] = z[k];
    }
    // Wheel arches: inside one the flank starts above the tyre and a well wall stands inboard
    // of it.
    const float radius = b.wheelRadius + 0.05f;
    for (float axle : {b.wheelbase / 2, -b.wheelbase / 2}) {
        const float dy = y - axle;
        if (std::fabs(dy) > radius + 1e-4f)
            continue;
        const float arch =
            std::min(std::sqrt(std::max(0.0f, radius * radius - dy * dy)), belt - 0.08f);
        const float well = std::min(b.halfTrack - 0.16f, st.w[0]);
        const float top2 = std::max(arch, bz + 0.02f);
        st.w[0] = well;
        st.w[1] = well;
        st.z[1] = top2;
        st.z[2] = std::max(st.z[2], top2);
        st.z[3] = std::min(std::max(st.z[3], top2 + 0.03f), belt - 0.02f);
    }
    return st;
}

// A single-seater's cross-section at y: nose cone, tub, side pods, cockpit, engine cover
// with the air box, gearbox.
Station FormulaStation(const VehicleBody& b, const Frame& f, const Zones& zn, float y)
{
    const float s = Clamp01((f.nose - y) / f.length);
    const float noseEnd = b.frontOverhang / f.length + 0.06f;
    const float cf = zn.cockpitFront, cr = zn.cockpitRear;
    const float belt = f.bottom + 0.50f * (f.roof - f.bottom);
    float tub, bz, top;
    if (s < noseEnd) {
        const float t = s / noseEnd;
        tub = Lerp(0.10f, 0.24f, Smooth(t));
        bz = f.bottom + Lerp(0.12f, 0.05f, t);
        top = bz + Lerp(0.14f, 0.30f, t);
    } else if (s < cf) {
        const float t = (s - noseEnd) / (cf - noseEnd);
        tub = Lerp(0.24f, 0.30f, t);
        bz = f.bottom + 0.05f;
        top = Lerp(bz + 0.30f, belt, Smooth(t));
    } else if (s < cr) {
        tub = 0.30f;
        bz = f.bottom + 0.03f;
        top = belt;
    } else if (s < 0.93f) {
        const float t = (s - cr) / (0.93f - cr);
        tub = Lerp(0.30f, 0.16f, t);
        bz = f.bottom + 0.03f;
        top = Lerp(f.roof - 0.05f, bz + 0.25f, Smooth(t));
    } else {
        tub = Lerp(0.16f, 0.12f, (s - 0.93f) / 0.07f);
        bz = f.bottom + 0.05f;
        top = bz + 0.22f;
    }
    // Side pods from just ahead of the cockpit to behind it.
    const float pod = Smooth((s - (cf - 0.08f)) / 0.06f) * Smooth(((cr + 0.12f) - s) / 0.08f);
    const float podW = std::max(tub, Lerp(tub, f.hw, pod));
    const float podTop = bz + Lerp(0.10f, 0.28f * (f.roof - f.bottom), pod);
    Station st;
    st.y = y;
    const float w[RING] = {podW * 0.92f, podW, podW, tub, tub * 0.97f, tub * 0.75f, tub * 0.35f};
    const float z[RING] = {bz,
                           bz + 0.04f,
                           std::min(podTop, top - 0.07f),
                           std::min(podTop + 0.01f, top - 0.06f),
                           top - 0.05f,
                           top,
                           top + 0.02f};
    for (int k = 0; k < RING; k++) {
        st.w[k] = w[k];
        st.z[k] = z[k];
    }
    return st;
}

// Stations of a level: evenly spaced ones, the zone breaks and, for arches, the arch edges
// (a pair a centimetre apart, outside and inside) and points over the wheel.
std::vector<float> StationPlaces(const VehicleBody& b, const Frame& f, const Zones& zn, int lod)
{
    const int even[3] = {22, 10, 5};
    std::vector<float> ys;
    for (int i = 0; i <= even[lod]; i++)
        ys.push_back(f.nose - f.length * float(i) / float(even[lod]));
    for (float s : {zn.screenBase, zn.roofFront, zn.roofRear, zn.rearScreenEnd, zn.cockpitFront,
                    zn.cockpitRear})
        if (s > 0.0f && s < 1.0f)
            ys.push_back(f.nose - f.length * s);
    if (b.style == BODY_CLOSED || b.style == BODY_OPEN) {
        const float radius = b.wheelRadius + 0.05f;
        static const float inner[3][7] = {{1.0f, 0.8f, 0.55f, 0.28f, 0.0f, -2, -2},
                                          {1.0f, 0.6f, 0.0f, -2, -2, -2, -2},
                                          {1.0f, 0.0f, -2, -2, -2, -2, -2}};
        for (float axle : {b.wheelbase / 2, -b.wheelbase / 2}) {
            ys.erase(std::remove_if(ys.begin(), ys.end(),
                                    [&](float y) { return std::fabs(y - axle) < radius + 0.03f; }),
                     ys.end());
            for (float side : {1.0f, -1.0f}) {
                ys.push_back(axle + side * (radius + 0.01f));
                for (float k : inner[lod])
                    if (k >= 0.0f)
                        ys.push_back(axle + side * radius * k);
            }
        }
    }
    std::sort(ys.begin(), ys.end(), [](float a, float c) { return a > c; });
    std::vector<float> out;
    for (float y : ys)
        if (y <= f.nose + 1e-4f && y >= f.tail - 1e-4f && (out.empty() || out.back() - y > 0.004f))
            out.push_back(y);
    return out;
}

// --- Boxes, plates and lamps ---

// An axis-aligned box from (x0, y0, z0) to (x1, y1, z1). With mirror a box right of the
// centre line gets its twin on the left and a box across the centre (x0 = -x1) is built
// symmetric. Part -1 paints each face by its facing.
void AddBox(ObjectModel& m, float x0, float x1, float y0, float y1, float z0, float z1, int part,
            int lod, bool mirror)
{
    const float c[3] = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
    const bool across = mirror && x0 < 0.0f;
    auto pick = [&](uint16_t a, uint16_t b, uint16_t cc, uint8_t flags) {
        float n[3];
        Normal(m, a, b, cc, n);
        const float centre[3] = {across ? 0.0f : c[0], c[1], c[2]};
        // Outward from the box's middle.
        float pa[3] = {PointX(m, a), float(m.points[a & REF_INDEX_MASK].pos.y) / 65536.0f,
                       float(m.points[a & REF_INDEX_MASK].pos.z) / 65536.0f};
        const float out =
            n[0] * (pa[0] - centre[0]) + n[1] * (pa[1] - centre[1]) + n[2] * (pa[2] - centre[2]);
        if (out < 0.0f)
            std::swap(b, cc);
        AddFace(m, a, b, cc, part, lod, flags);
    };
    if (across) {
        const uint16_t p0 = uint16_t(VobAddPoint(m, x1, y0, z0, true));
        const uint16_t p1 = uint16_t(VobAddPoint(m, x1, y1, z0, true));
        const uint16_t p2 = uint16_t(VobAddPoint(m, x1, y1, z1, true));
        const uint16_t p3 = uint16_t(VobAddPoint(m, x1, y0, z1, true));
        const uint16_t T = REF_TWIN;
        pick(p0, p1, p2, TRI_TWIN);
        pick(p0, p2, p3, TRI_TWIN);
        const uint16_t faces[4][4] = {{p3, p2, uint16_t(p2 | T), uint16_t(p3 | T)},
                                      {p0, p1, uint16_t(p1 | T), uint16_t(p0 | T)},
                                      {p1, p2, uint16_t(p2 | T), uint16_t(p1 | T)},
                                      {p0, p3, uint16_t(p3 | T), uint16_t(p0 | T)}};
        for (const auto& q : faces) {
            pick(q[0], q[1], q[2], 0);
            pick(q[0], q[2], q[3], 0);
        }
        return;
    }
    uint16_t p[8];
    for (int i = 0; i < 8; i++)
        p[i] = uint16_t(
            VobAddPoint(m, (i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0, mirror));
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const uint8_t flags = mirror ? TRI_TWIN : 0;
    for (const auto& q : faces) {
        pick(p[q[0]], p[q[1]], p[q[2]], flags);
        pick(p[q[0]], p[q[2]], p[q[3]], flags);
    }
}

// A lamp: a quad facing forward (front) or back at y, from x0 to x1 and z0 to z1, with its
// twin on the other side.
void AddLamp(ObjectModel& m, float x0, float x1, float y, float z0, float z1, int part, int lod,
             bool front)
{
    const uint16_t a = uint16_t(VobAddPoint(m, x0, y, z0, true));
    const uint16_t b = uint16_t(VobAddPoint(m, x1, y, z0, true));
    const uint16_t c = uint16_t(VobAddPoint(m, x1, y, z1, true));
    const uint16_t d = uint16_t(VobAddPoint(m, x0, y, z1, true));
    // (b - a) x (d - a) = x x z = -y: faces back as listed.
    if (front) {
        AddFace(m, a, c, b, part, lod, TRI_TWIN);
        AddFace(m, a, d, c, part, lod, TRI_TWIN);
    } else {
        AddFace(m, a, b, c, part, lod, TRI_TWIN);
        AddFace(m, a, c, d, part, lod, TRI_TWIN);
    }
}

// The lamps of a road car on its nose and tail faces, 5 mm proud of them.
void AddRoadLamps(ObjectModel& m, const Station& nose, const Station& tail, int lod)
{
    const float fy = nose.y + 0.005f, ry = tail.y - 0.005f;
    const float fw = nose.w[4], fz = nose.z[3], fh = nose.z[4] - nose.z[3];
    AddLamp(m, fw * 0.45f, fw * 0.80f, fy, fz + 0.15f * fh, fz + 0.85f * fh, BODY_PART_HEAD, lod,
            true);
    AddLamp(m, fw * 0.82f, fw * 0.93f, fy, fz + 0.15f * fh, fz + 0.60f * fh,
            BODY_PART_FRONT_INDICATOR, lod, true);
    AddLamp(m, fw * 0.55f, fw * 0.75f, fy, nose.z[1] + 0.02f, nose.z[1] + 0.07f,
            BODY_PART_FRONT_FOG, lod, true);
    // Grille between the head lamps.
    AddLamp(m, 0.0f, fw * 0.40f, fy, fz + 0.10f * fh, fz + 0.80f * fh, BODY_PART_DARK, lod, true);

    const float rw = tail.w[4], rz = tail.z[3], rh = std::max(0.08f, tail.z[4] - tail.z[3]);
    AddLamp(m, rw * 0.55f, rw * 0.85f, ry, rz + 0.55f * rh, rz + 0.95f * rh, BODY_PART_TAIL, lod,
            false);
    AddLamp(m, rw * 0.55f, rw * 0.85f, ry, rz + 0.10f * rh, rz + 0.50f * rh, BODY_PART_BRAKE, lod,
            false);
    AddLamp(m, rw * 0.87f, rw * 0.95f, ry, rz + 0.10f * rh, rz + 0.95f * rh,
            BODY_PART_REAR_INDICATOR, lod, false);
    AddLamp(m, rw * 0.38f, rw * 0.52f, ry, rz + 0.10f * rh, rz + 0.50f * rh, BODY_PART_REVERSE, lod,
            false);
    AddLamp(m, rw * 0.38f, rw * 0.52f, ry, rz + 0.55f * rh, rz + 0.95f * rh, BODY_PART_REAR_FOG,
            lod, false);
}

// The rear light cluster of a single-seater or the micro racer: rain light in the middle,
// brake and tail lights beside it.
void AddRacerLamps(ObjectModel& m, float y, float z, int lod)
{
    AddLamp(m, 0.0f, 0.03f, y, z - 0.03f, z + 0.03f, BODY_PART_REAR_FOG, lod, false);
    AddLamp(m, 0.035f, 0.07f, y, z - 0.03f, z + 0.03f, BODY_PART_BRAKE, lod, false);
    AddLamp(m, 0.075f, 0.10f, y, z - 0.03f, z + 0.03f, BODY_PART_TAIL, lod, false);
}

// Wings with their end plates (and pylons on a rear wing), as the markers place them.
void AddWings(ObjectModel& m, const VehicleBody& b, const Frame& f, int lod)
{
    float y, z, half;
    if (BodyWingPlace(b, true, &y, &z, &half)) {
        AddBox(m, -half, half, y - 0.18f, y + 0.18f, z - 0.02f, z + 0.02f, BODY_PART_TRIM, lod,
               true);
        if (lod < 2) {
            AddBox(m, half, half + 0.015f, y - 0.22f, y + 0.20f, z - 0.18f, z + 0.06f,
                   BODY_PART_TRIM, lod, true);
            const float base =
                b.style == BODY_CLOSED ? f.bottom + 0.56f * (f.roof - f.bottom) : f.bottom + 0.25f;
            AddBox(m, half * 0.35f, half * 0.35f + 0.02f, y - 0.06f, y + 0.06f, base, z - 0.02f,
                   BODY_PART_DARK, lod, true);
        }
    }
    if (BodyWingPlace(b, false, &y, &z, &half)) {
        AddBox(m, -half, half, y - 0.15f, y + 0.15f, z - 0.02f, z + 0.02f, BODY_PART_TRIM, lod,
               true);
        if (lod < 2)
            AddBox(m, half, half + 0.015f, y - 0.17f, y + 0.15f, z - 0.02f, z + 0.12f,
                   BODY_PART_TRIM, lod, true);
    }
}

// The micro racer: a frame with a floor tray, side pods, nose, bumper and the engine beside
// the seat; the driver sits in the open.
void AddKart(ObjectModel& m, const VehicleBody& b, const Frame& f, const BodySeat& seat, int lod)
{
    const float bz = f.bottom, hb = b.wheelbase / 2;
    const float inner = b.halfTrack - 0.12f;
    AddBox(m, -inner, inner, -hb + 0.02f, hb + 0.10f, bz, bz + 0.02f, BODY_PART_DARK, lod, true);
    AddBox(m, inner - 0.14f, inner, -hb + b.wheelRadius + 0.10f, hb - b.wheelRadius - 0.12f,
           bz + 0.01f, bz + 0.13f, -1, lod, true);
    AddBox(m, -0.34f, 0.34f, hb + 0.10f, f.nose, bz + 0.02f, bz + 0.14f, -1, lod, true);
    if (lod < 2) {
        AddBox(m, -0.13f, 0.13f, hb - 0.06f, hb + 0.10f, bz + 0.02f, bz + 0.30f, -1, lod, true);
        AddBox(m, -b.halfTrack - 0.04f, b.halfTrack + 0.04f, f.tail, f.tail + 0.05f, bz + 0.05f,
               bz + 0.12f, BODY_PART_TRIM, lod, true);
        AddBox(m, 0.12f, 0.30f, -hb + 0.05f, -hb + 0.30f, bz + 0.05f, bz + 0.32f, BODY_PART_TRIM,
               lod, false);
    }
    if (lod == 0) {
        // Steering column from the floor up to the wheel.
        const float sy = seat.seat[1] + 0.40f, sz = seat.seat[2] + 0.26f;
        AddBox(m, -0.015f, 0.015f, sy - 0.02f, sy + 0.02f, bz + 0.02f, sz - 0.03f, BODY_PART_DARK,
               lod, true);
    }
    AddRacerLamps(m, f.tail - 0.005f, bz + 0.085f, lod);
}

// An open two-seater's windscreen: a glass pane leaning back from the cockpit's front edge,
// seen from both sides.
void AddOpenScreen(ObjectModel& m, const Station& at, float height, int lod)
{
    const float y = at.y, z = at.z[RING - 2];
    const float w = at.w[4] * 0.92f;
    const uint16_t a = uint16_t(VobAddPoint(m, w, y, z, true));
    const uint16_t b = uint16_t(VobAddPoint(m, w * 0.92f, y - 0.55f * height, z + height, true));
    const uint16_t T = REF_TWIN;
    const uint16_t at2 = uint16_t(a | T), bt = uint16_t(b | T);
    AddFace(m, a, b, bt, BODY_PART_GLASS, lod, 0);
    AddFace(m, a, bt, at2, BODY_PART_GLASS, lod, 0);
    AddFace(m, a, bt, b, BODY_PART_GLASS, lod, 0);
    AddFace(m, a, at2, bt, BODY_PART_GLASS, lod, 0);
}

// --- The part model ---

// A sub-object with one material and part of its own, one level of detail.
ObjectModel& AddPartObject(ObjectModel& body, const char* name, int kind, int side,
                           const float pos[3], uint8_t r, uint8_t g, uint8_t bl)
{
    ObjectModel sub;
    ObjectModelInit(&sub);
    std::snprintf(sub.name, sizeof sub.name, "%s", name);
    sub.kind = static_cast<uint8_t>(kind);
    sub.side = static_cast<uint8_t>(side);
    sub.flags |= MODEL_NO_GROUPS;
    sub.groupCount = 1;
    sub.lodCount = 1;
    sub.lodFar[0] = BODY_LOD_FAR[0] * 65536;
    sub.position = {FxFromFloat(pos[0]), FxFromFloat(pos[1]), FxFromFloat(pos[2])};
    const int tex = VobAddTexture(sub, "interior", false);
    const int mat = VobAddMaterial(sub, "sinterior", tex, true);
    const int surf = VobAddSurface(sub, "interior", 3, -0.5f, 0.5f, -0.5f, 0.5f, mat, mat);
    VobAddPart(sub, name, surf, r, g, bl);
    body.subObjects.push_back(std::move(sub));
    return body.subObjects.back();
}

// A seat in its own frame (origin at the hip point): cushion and a back leaning rearwards.
void AddSeatShape(ObjectModel& s, float back)
{
    AddBox(s, -0.22f, 0.22f, -0.22f, 0.22f, -0.07f, 0.03f, 0, 0, true);
    const float y0 = -0.30f, z0 = 0.0f;
    const float c[3] = {0.0f, y0 - 0.1f * back, back / 2};
    const uint16_t p0 = uint16_t(VobAddPoint(s, 0.22f, y0, z0, true));
    const uint16_t p1 = uint16_t(VobAddPoint(s, 0.22f, y0 + 0.09f, z0, true));
    const uint16_t p2 = uint16_t(VobAddPoint(s, 0.20f, y0 + 0.09f - 0.25f * back, back, true));
    const uint16_t p3 = uint16_t(VobAddPoint(s, 0.20f, y0 - 0.25f * back, back, true));
    const uint16_t T = REF_TWIN;
    VobAddOutwardTriangle(s, p0, p1, p2, c, 0, 0, TRI_TWIN);
    VobAddOutwardTriangle(s, p0, p2, p3, c, 0, 0, TRI_TWIN);
    const uint16_t faces[4][4] = {{p3, p2, uint16_t(p2 | T), uint16_t(p3 | T)},
                                  {p0, p1, uint16_t(p1 | T), uint16_t(p0 | T)},
                                  {p1, p2, uint16_t(p2 | T), uint16_t(p1 | T)},
                                  {p0, p3, uint16_t(p3 | T), uint16_t(p0 | T)}};
    for (const auto& q : faces) {
        VobAddOutwardTriangle(s, q[0], q[1], q[2], c, 0, 0);
        VobAddOutwardTriangle(s, q[0], q[2], q[3], c, 0, 0);
    }
}

// A steering wheel in its own frame: a rim of radius r lying in the x-y plane about the
// origin, three spokes and a boss.
void AddSteeringShape(ObjectModel& s, float r)
{
    constexpr int SEGMENTS = 16;
    const float t = 0.014f;
    std::vector<uint16_t> first;
    for (int i = 0; i < SEGMENTS; i++) {
        const float a = 6.2831853f * float(i) / SEGMENTS;
        const float ca = std::cos(a), sa = std::sin(a);
        first.push_back(uint16_t(s.points.size()));
        const float ring[4][2] = {{r - t, -t}, {r + t, -t}, {r + t, t}, {r - t, t}};
        for (const auto& q : ring)
            VobAddPoint(s, q[0] * ca, q[0] * sa, q[1], false);
    }
    for (int i = 0; i < SEGMENTS; i++) {
        const int n = (i + 1) % SEGMENTS;
        const float a = 6.2831853f * (float(i) + 0.5f) / SEGMENTS;
        const float c[3] = {r * std::cos(a), r * std::sin(a), 0.0f};
        for (int k = 0; k < 4; k++) {
            const int k1 = (k + 1) % 4;
            VobAddOutwardTriangle(s, uint16_t(first[i] + k), uint16_t(first[i] + k1),
                                  uint16_t(first[n] + k1), c, 0, 0);
            VobAddOutwardTriangle(s, uint16_t(first[i] + k), uint16_t(first[n] + k1),
                                  uint16_t(first[n] + k), c, 0, 0);
        }
    }
    AddBox(s, 0.04f, r - t, -0.015f, 0.015f, -0.008f, 0.008f, 0, 0, true);
    AddBox(s, -0.012f, 0.012f, -r + t, -0.04f, -0.008f, 0.008f, 0, 0, true);
    AddBox(s, -0.045f, 0.045f, -0.045f, 0.045f, -0.02f, 0.02f, 0, 0, true);
}

// The dashboard face: a square behind the steering wheel, turned to face the eye, that shows
// the whole dashboard texture ("s_clock", bound to the dashboard's render target). Centred on
// the line from the eye through the upper half of the rim, `ahead` metres beyond the wheel;
// its side is 1.3 rim radii. Projected along y (x right, z up), so the texture reads upright
// from the seat. Self-lit, as a display is.
void AddDashFace(ObjectModel& body, const BodySeat& seat, const float wheel[3], float radius,
                 float ahead)
{
    const float* eye = seat.eye;
    const float aimY = wheel[1], aimZ = wheel[2] + 0.42f * radius;
    const float y = wheel[1] + ahead;
    const float z = eye[2] + (aimZ - eye[2]) * (y - eye[1]) / (aimY - eye[1]);
    const float tilt = std::atan2(eye[2] - z, y - eye[1]);
    const float half = 0.65f * radius;
    const float up[2] = {half * std::sin(tilt), half * std::cos(tilt)};  // y, z of the top edge
    const float pos[3] = {wheel[0], y, z};

    ObjectModel sub;
    ObjectModelInit(&sub);
    std::snprintf(sub.name, sizeof sub.name, "dash");
    sub.kind = 3;
    sub.side = 3;  // with the steering wheel to the driver's side
    sub.flags |= MODEL_NO_GROUPS;
    sub.groupCount = 1;
    sub.lodCount = 1;
    sub.lodFar[0] = BODY_LOD_FAR[0] * 65536;
    sub.position = {FxFromFloat(pos[0]), FxFromFloat(pos[1]), FxFromFloat(pos[2])};
    const int tex = VobAddTexture(sub, "s_clock", false);
    const int mat = VobAddMaterial(sub, "sdashface", tex, true);
    const int surf = VobAddSurface(sub, "dash", 2, -half, half, -up[1], up[1], mat, mat);
    VobAddPart(sub, "dash", surf, 255, 255, 255, 1);
    const uint16_t bl = uint16_t(VobAddPoint(sub, -half, -up[0], -up[1], false));
    const uint16_t br = uint16_t(VobAddPoint(sub, half, -up[0], -up[1], false));
    const uint16_t tr = uint16_t(VobAddPoint(sub, half, up[0], up[1], false));
    const uint16_t tl = uint16_t(VobAddPoint(sub, -half, up[0], up[1], false));
    // Facing the driver: the outward side is towards -y (and up, by the tilt).
    const float behind[3] = {0.0f, 1.0f, 0.0f};
    VobAddOutwardTriangle(sub, bl, br, tr, behind, 0, 0);
    VobAddOutwardTriangle(sub, bl, tr, tl, behind, 0, 0);
    body.subObjects.push_back(std::move(sub));
}

}  // namespace

bool BodyWingPlace(const VehicleBody& b, bool rear, float* y, float* z, float* halfSpan)
{
    const Frame f = FrameOf(b);
    if (rear && b.wings >= 1) {
        *y = f.tail + 0.10f;
        *z = b.wings == 2 ? f.roof - 0.05f : f.roof - 0.10f;
        *halfSpan = b.halfWidth * (b.wings == 2 ? 1.6f : 0.9f);
        return true;
    }
    if (!rear && b.wings >= 2) {
        *y = f.nose - 0.12f;
        *z = f.bottom + 0.08f;
        *halfSpan = b.halfTrack + 0.05f;
        return true;
    }
    return false;
}

void AddBodyMaterials(const VehicleBody& b, ObjectModel& m)
{
    const Frame f = FrameOf(b);
    const int skin = VobAddTexture(m, "body", true);
    const int lamps = VobAddTexture(m, "s_lamps", false);
    const int trim = VobAddTexture(m, "trim", false);
    // Only bodies with windows have a transparent material (an alpha batch of their own).
    const bool glazed = b.style == BODY_CLOSED || b.style == BODY_OPEN;
    const int glass = glazed ? VobAddTexture(m, "glassALPHA", false) : trim;
    // The skin's regions (CARMODELS.md): flanks in the upper half, the top view below them,
    // the nose and tail views in the bottom quarter.
    auto paint = [&](const char* name, int orientation, int u0, int us, int v0, int vs) {
        const int i = VobAddMaterial(m, name, skin, false);
        ModelMaterial& mat = m.materials[i];
        mat.orientation = uint8_t(orientation);
        mat.uOffset = uint8_t(u0);
        mat.uScale = uint8_t(us);
        mat.vOffset = uint8_t(v0);
        mat.vScale = uint8_t(vs);
        return i;
    };
    const int mSide = paint("sskin_side", 0, 0, 64, 32, 32);
    const int mSideL = paint("sskin_sidel", 4, 0, 64, 32, 32);
    const int mTop = paint("sskin_top", 7, 16, 16, 0, 64);
    const int mFront = paint("sskin_front", 0, 0, 32, 0, 16);
    const int mRear = paint("sskin_rear", 0, 32, 32, 0, 16);
    const int mTrim = VobAddMaterial(m, "sD2trim", trim, true);
    const int mDark = VobAddMaterial(m, "sE2dark", trim, true);
    const int mGlass = glazed ? VobAddMaterial(m, "sglass", glass, false) : mDark;
    const float hw = f.hw;
    const int sSide = VobAddSurface(m, "side", 3, f.tail, f.nose, f.bottom, f.roof, mSide, mSideL);
    const int sTop = VobAddSurface(m, "top", 5, -hw, hw, f.tail, f.nose, mTop, mTop);
    const int sFront = VobAddSurface(m, "front", 1, -hw, hw, f.bottom, f.roof, mFront, mFront);
    const int sRear = VobAddSurface(m, "rear", 2, -hw, hw, f.bottom, f.roof, mRear, mRear);
    const int sGlass =
        VobAddSurface(m, "glass", 3, f.tail, f.nose, f.bottom, f.roof, mGlass, mGlass);
    const int sTrim = VobAddSurface(m, "trim", 5, -hw, hw, f.tail, f.nose, mTrim, mTrim);
    const int sDark = VobAddSurface(m, "dark", 5, -hw, hw, f.tail, f.nose, mDark, mDark);
    VobAddPart(m, "body", sSide, 255, 255, 255);
    VobAddPart(m, "side", sSide, 255, 255, 255);
    VobAddPart(m, "top", sTop, 255, 255, 255);
    VobAddPart(m, "front", sFront, 255, 255, 255);
    VobAddPart(m, "rear", sRear, 255, 255, 255);
    VobAddPart(m, "glass", sGlass, 60, 70, 80);
    VobAddPart(m, "trim", sTrim, 70, 70, 72);
    VobAddPart(m, "dark", sDark, 25, 25, 28);
    // Lamps: one material each, found by the light sets from the name's second character.
    static const struct {
        const char* name;
        uint8_t r, g, b;
    } lampParts[] = {{"l_head", 255, 255, 230}, {"l_brk", 200, 20, 20},   {"l_tail", 150, 15, 15},
                     {"l_rind", 255, 140, 0},   {"l_find", 255, 160, 40}, {"l_rfog", 220, 20, 20},
                     {"l_ffog", 255, 250, 200}, {"l_rev", 235, 235, 235}};
    // Racers carry only the rear cluster: the other lamp columns stay without a material of
    // their own, so no light set finds them.
    const bool road = b.style == BODY_CLOSED || b.style == BODY_OPEN;
    for (const auto& l : lampParts) {
        const bool rearCluster = std::strcmp(l.name, "l_brk") == 0 ||
                                 std::strcmp(l.name, "l_tail") == 0 ||
                                 std::strcmp(l.name, "l_rfog") == 0;
        if (!road && !rearCluster) {
            VobAddPart(m, l.name, sDark, l.r, l.g, l.b, 1);
            continue;
        }
        char material[16];
        std::snprintf(material, sizeof material, "s%s", l.name);
        const int mat = VobAddMaterial(m, material, lamps, false);
        const int surf = VobAddSurface(m, l.name, 2, -hw, hw, f.bottom, f.roof, mat, mat);
        VobAddPart(m, l.name, surf, l.r, l.g, l.b, 1);
    }
}

void AddDrawnBody(const VehicleBody& b, const BodySeat& seat, ObjectModel& m)
{
    const Frame f = FrameOf(b);
    const bool closedish = b.style == BODY_CLOSED || b.style == BODY_OPEN;
    const float reach = closedish ? 0.50f : (b.style == BODY_KART ? 0.40f : 0.45f);
    const float steerY = seat.seat[1] + reach;
    Zones zones = ZonesOf(b);
    // An open car's cockpit reaches from ahead of the steering wheel back past the seat
    // backs; a closed car's windscreen starts ahead of the steering wheel.
    if (b.style == BODY_OPEN) {
        zones.cockpitFront = std::min(zones.cockpitFront, (f.nose - steerY - 0.25f) / f.length);
        zones.cockpitRear = std::max(zones.cockpitRear, (f.nose - seat.seat[1] + 0.55f) / f.length);
    } else if (b.style == BODY_CLOSED) {
        zones.screenBase = std::min(zones.screenBase, (f.nose - steerY - 0.15f) / f.length);
    }
    static const std::vector<int> keep[3] = {
        {0, 1, 2, 3, 4, 5, 6}, {0, 1, 3, 4, 5, 6}, {0, 1, 4, 5, 6}};
    for (int lod = 0; lod < BODY_HULL_LOD; lod++) {
        if (b.style == BODY_KART) {
            AddKart(m, b, f, seat, lod);
            continue;
        }
        std::vector<Station> stations;
        for (float y : StationPlaces(b, f, zones, lod))
            stations.push_back(b.style == BODY_SINGLE_SEATER ? FormulaStation(b, f, zones, y)
                                                             : RoadStation(b, f, zones, y));
        Loft(m, stations, keep[lod], zones, f, lod);
        if (b.style == BODY_SINGLE_SEATER) {
            const Station& t = stations.back();
            AddRacerLamps(m, t.y - 0.005f, (t.z[0] + t.z[RING - 2]) / 2, lod);
        } else {
            AddRoadLamps(m, stations.front(), stations.back(), lod);
        }
        if (b.style == BODY_OPEN) {
            const float y = f.nose - f.length * zones.cockpitFront;
            AddOpenScreen(m, RoadStation(b, f, zones, y), b.height < 1.1f ? 0.16f : 0.28f, lod);
        }
        if (b.style == BODY_CLOSED && lod == 0) {
            // Door mirrors at the foot of the windscreen pillars.
            const float y = f.nose - f.length * zones.roofFront + 0.05f;
            const float belt = f.bottom + 0.56f * (f.roof - f.bottom);
            AddBox(m, f.hw * 0.97f, f.hw + 0.12f, y - 0.05f, y + 0.03f, belt + 0.06f, belt + 0.16f,
                   BODY_PART_TRIM, lod, true);
        }
        AddWings(m, b, f, lod);
    }

    // The part model: seat, steering wheel, the dashboard face and, in closed cars, the interior
    // mirror.
    const bool twinSeat = !seat.centre && b.style != BODY_SINGLE_SEATER && b.style != BODY_KART;
    ObjectModel& s = AddPartObject(m, "seat", 3, 1, seat.seat, 45, 45, 50);
    AddSeatShape(s, b.style == BODY_KART ? 0.35f : 0.62f);
    if (twinSeat)
        s.flags |= MODEL_TWIN;

    const float lift = closedish ? 0.40f : (b.style == BODY_KART ? 0.26f : 0.30f);
    const float radius = closedish ? 0.18f : (b.style == BODY_KART ? 0.14f : 0.13f);
    const float wheelPos[3] = {seat.seat[0], steerY, seat.seat[2] + lift};
    ObjectModel& w = AddPartObject(m, "steer", 2, 3, wheelPos, 30, 30, 32);
    AddSteeringShape(w, radius);
    // Tilted about x so the rim faces the driver: the column rises at about 22 degrees
    // (single-seaters and the micro racer nearly upright rims: 10 degrees).
    const float column = closedish ? 22.0f : 10.0f;
    w.angleX = uint16_t(std::lround((90.0f - column) / 360.0f * 65536.0f));
    // The analogue and bar dashboards are seen only through the cockpit; the screen designs
    // also show as an inset over the view.
    const float faceAhead = closedish ? 0.14f : 0.12f;
    if (seat.dashKind >= 1 && seat.dashKind <= 3)
        AddDashFace(m, seat, wheelPos, radius, faceAhead);
    // A road car's dashboard: a dark panel across the cabin from just beyond the face to the
    // foot of the windscreen, its top a little under the scuttle, so the driver sees it
    // between the wheel and the bonnet rather than the road through the floor.
    if (closedish) {
        const float sb = b.style == BODY_OPEN ? zones.cockpitFront : zones.screenBase;
        const float screenY = f.nose - f.length * sb;
        const float scuttle = f.bottom + 0.56f * (f.roof - f.bottom) + 0.03f * sb +
                              (b.style == BODY_OPEN ? 0.01f : 0.04f);
        const float y0 = steerY + faceAhead + 0.03f, y1 = screenY;
        if (y1 > y0 + 0.05f) {
            const float top = scuttle - 0.01f, bottom = top - 0.20f, half = 0.97f * f.hw;
            const float pos[3] = {0.0f, (y0 + y1) / 2, (top + bottom) / 2};
            ObjectModel& panel = AddPartObject(m, "dashboard", 3, 1, pos, 28, 28, 30);
            const float hy = (y1 - y0) / 2, hz = (top - bottom) / 2;
            AddBox(panel, -half, half, -hy, hy, -hz, hz, 0, 0, true);
        }
    }

    if (b.style == BODY_CLOSED) {
        const float pos[3] = {0.0f, f.nose - f.length * zones.roofFront - 0.12f, f.roof - 0.09f};
        ObjectModel& mirror = AddPartObject(m, "mirror", 10, 2, pos, 30, 30, 32);
        AddBox(mirror, -0.11f, 0.11f, -0.015f, 0.015f, -0.035f, 0.035f, 0, 0, true);
    }
}

int BuiltTriangles(const ObjectModel& m, int lod)
{
    int n = 0;
    for (const ModelTriangle& t : m.triangles)
        if (t.lod == lod)
            n += (t.flags & TRI_TWIN) ? 2 : 1;
    return n;
}

// --- Skins ---

namespace {

// Digits 0-9, 3 x 5 cells, rows top first, bit 2 the left cell.
const uint8_t DIGITS[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

struct Canvas {
    int size;
    std::vector<uint8_t>* px;
    void Set(int x, int y, const uint8_t c[3]) const
    {
        if (x < 0 || y < 0 || x >= size || y >= size)
            return;
        uint8_t* p = &(*px)[(size_t(y) * size_t(size) + size_t(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    }
    // Fills the rectangle of texture coordinates (u0, v0) - (u1, v1).
    void Fill(float u0, float v0, float u1, float v1, const uint8_t c[3]) const
    {
        for (int y = int(v0 * size); y < int(v1 * size); y++)
            for (int x = int(u0 * size); x < int(u1 * size); x++)
                Set(x, y, c);
    }
};

// The race number in a white disc about (u, v), r pixels in radius.
void DrawNumber(const Canvas& cv, int number, float u, float v, int r)
{
    static const uint8_t white[3] = {245, 245, 245}, black[3] = {15, 15, 15};
    const int cx = int(u * cv.size), cy = int(v * cv.size);
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++)
            if (x * x + y * y <= r * r)
                cv.Set(cx + x, cy + y, white);
    char text[12];
    std::snprintf(text, sizeof text, "%d", number);
    const int digits = int(std::strlen(text));
    const int cell = std::max(1, r / 4);
    const int width = digits * 4 * cell - cell;
    int x0 = cx - width / 2;
    const int y0 = cy - 5 * cell / 2;
    for (int d = 0; d < digits; d++, x0 += 4 * cell) {
        const uint8_t* g = DIGITS[text[d] - '0'];
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++)
                if (g[row] & (4 >> col))
                    for (int yy = 0; yy < cell; yy++)
                        for (int xx = 0; xx < cell; xx++)
                            cv.Set(x0 + col * cell + xx, y0 + row * cell + yy, black);
    }
}

}  // namespace

void MakeCarSkin(int carIndex, int size, std::vector<uint8_t>* rgba)
{
    rgba->assign(size_t(size) * size_t(size) * 4, 255);
    uint8_t base[3] = {180, 180, 180};
    CarDefinition def;
    if (DefaultCarDefinition(carIndex, def) && !def.colours.empty())
        for (int k = 0; k < 3; k++)
            base[k] = uint8_t(std::min(255, def.colours[0].colours[0][k] * 5 / 4 + 30));
    // Stripes in a colour of their own per car, in one of three patterns.
    static const uint8_t palette[8][3] = {{245, 245, 245}, {250, 210, 40}, {250, 140, 30},
                                          {60, 200, 230},  {225, 40, 40},  {150, 220, 60},
                                          {25, 25, 25},    {190, 190, 195}};
    const uint8_t* stripe = palette[carIndex % 8];
    uint8_t dark[3];
    for (int k = 0; k < 3; k++)
        dark[k] = uint8_t(base[k] / 3);
    const Canvas cv{size, rgba};
    cv.Fill(0.0f, 0.0f, 1.0f, 1.0f, base);
    // Flanks: stripes under the belt and a dark sill; top: stripes either side of the centre
    // line, nose to tail; nose and tail: a band across the middle.
    switch ((carIndex / 8 + carIndex) % 3) {
    case 0:
        cv.Fill(0.0f, 0.235f, 1.0f, 0.265f, stripe);
        cv.Fill(0.0f, 0.600f, 1.0f, 0.615f, stripe);
        cv.Fill(0.0f, 0.635f, 1.0f, 0.650f, stripe);
        break;
    case 1:
        cv.Fill(0.0f, 0.20f, 1.0f, 0.28f, stripe);
        cv.Fill(0.0f, 0.595f, 1.0f, 0.655f, stripe);
        break;
    default:
        cv.Fill(0.0f, 0.22f, 1.0f, 0.235f, stripe);
        cv.Fill(0.0f, 0.41f, 1.0f, 0.425f, stripe);
        cv.Fill(0.0f, 0.615f, 1.0f, 0.635f, stripe);
        break;
    }
    cv.Fill(0.0f, 0.46f, 1.0f, 0.5f, dark);
    cv.Fill(0.0f, 0.86f, 1.0f, 0.88f, stripe);
    DrawNumber(cv, carIndex + 1, 0.5f, 0.34f, size / 13);
}
