/*
 * Draws a car in the current view: picks a level of detail by distance, lights it from the track's
 * light map or the sun, decides its shadows, and draws parts, body, lamps and wheels. CarDraw is
 * the main path and collects models in two lists that it flushes itself. It leaves the world
 * matrix, lighting, pending transparent level and brake discs in the car's draw state, where
 * CarDrawAlpha and SetCarShadowCaster read them, so both belong after it. The car preview and
 * orthographic draws change global view or world state around that same path.
 */
#include "render/cardraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/session.h"
#include "physics/car.h"
#include "physics/physobj.h"
#include "race/carhooks.h"
#include "render/animfile.h"
#include "render/batch.h"
#include "render/carlook.h"
#include "render/carparts.h"
#include "render/carpieces.h"
#include "render/carshading.h"
#include "render/device.h"
#include "render/entitydraw.h"
#include "render/helmets.h"
#include "render/humans.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/shadows.h"
#include "render/sharedtextures.h"
#include "render/statecache.h"
#include "render/submesh.h"
#include "render/view.h"
#include "render/wheeldraw.h"
#include "render/worlddraw.h"
#include "track/cellgrid.h"
#include "track/entity.h"
#include "track/meshentity.h"
#include "track/path.h"
#include "track/pathfollow.h"
#include "track/world.h"

int DrawCarsAsExternal = 0;
// At 0 CarDraw takes the unlit path: no view culling, no shadows and no render models, just the
// level's own mesh. CarDrawAlone switches it off for one draw.
int CarWorldLighting = 1;
int ForceDisplay = 0;
// Factors on the camera distance before a level is looked up: at 0.1 a car 10 m away is treated as
// if it were 1 m away. CarLodScale picks the level drawn, CarZoomScale feeds the detail weight and
// the multiplayer distance test.
float CarLodScale = 1.0f, CarZoomScale = 1.0f;
int SteeringWheelMarker = 0;
CarDrawSettings CarSettings;
int (*CarEntityVisibility)(const WorldEntity* entity) = nullptr;
int CarModelDraws = 0;
// Level drawn by the latest CarDraw, or -1 when that call returned before drawing.
int CarLastLevel = -1;

namespace {

// Render states of the device (the numbering the state cache keeps).
constexpr uint32_t kStateDepthFunc = 23;
constexpr uint32_t kStateAlphaBlend = 27;
constexpr uint32_t kStateDestBlend = 20;
constexpr uint32_t kBlendOne = 2, kBlendInvSrcAlpha = 6;
constexpr uint32_t kCmpLess = 2, kCmpLessEqual = 4;
constexpr int32_t kOneMetre = 65536;
constexpr float kPreviewViewWidth = 2.0f;

// Both lists are shared between cars, so one car's entries must be flushed or dropped before the
// next car adds its own; CarDraw zeroes the counts before it fills them.
CarDrawEntry carList[CAR_DRAW_LIST_SIZE];
int carCount = 0;
CarDrawEntry wheelList[CAR_WHEEL_LIST_SIZE];
int wheelCount = 0;

CarDrawState& StateOf(const Car& car)
{
    return CarDrawDataOf(car).draw;
}

// Brings a colour byte to a light factor: 128 becomes 1.0 normally and 0.5 with OverBright.
float ColourScale()
{
    return OverBright ? 1.0f / 256.0f : 1.0f / 128.0f;
}

// The hook turns an object into an index of the mask, and bit picks one view's flag in that byte,
// so it must lie in 0..7. Without a mask or a hook, or with a negative index, the object counts as
// visible.
bool Visible(const WorldEntity* e, const uint8_t* mask, int bit)
{
    if (!mask || !CarEntityVisibility)
        return true;
    const int index = CarEntityVisibility(e);
    return index < 0 || (mask[index] & (1 << bit)) != 0;
}

int32_t EntityLowestZ(const WorldEntity* e)
{
    return FxWrapSub(e->Centre.z, e->Radius);
}

// An object that finds the list full is dropped silently. The lists passed here must have room for
// CAR_NEAR_LIST_SIZE entries.
void AddTo(WorldEntity** list, int& count, WorldEntity* e)
{
    if (count < CAR_NEAR_LIST_SIZE)
        list[count++] = e;
}

bool InList(WorldEntity* const* list, int count, const WorldEntity* e)
{
    for (int i = 0; i < count; i++)
        if (list[i] == e)
            return true;
    return false;
}

// Keeps objects whose bounding sphere reaches below the car's top, as others cannot be ground
// under it. With the car at 10 m and MaxZ 1 m the limit is 11 m, so a bridge whose sphere starts
// at 12 m is left out.
bool NearRule(const Car& car, const WorldEntity* e)
{
    if (!e)
        return false;
    const int32_t top = FxWrapAdd(car.Pos.z, RoundToInt(car.MaxZ * 65536.0f));
    return EntityLowestZ(e) < top;
}

// One section of a car's model at its world matrix with the car's lighting.
void DrawCarModel(RenderModel* model, const float matrix[16], CarLighting& lighting, int section,
                  int layered)
{
    // The world transform must be set before the draw, because the lighting's ApplyModelConstants
    // turns the light direction by the inverse of the current one.
    SetWorldTransform(matrix);
    SetModelOwner(&lighting);
    MarkModelSection(model, section, 0);
    DrawModelLayered(model, layered);
    ++CarModelDraws;
}

void DrawEntry(const CarDrawEntry& e, CarLighting& lighting, int layered)
{
    DrawCarModel(e.model, e.matrix, lighting, e.section, layered);
}

// The car's weather byte: 0 clear, 1 cloudy, 2 overcast.
int Weather()
{
    const World* w = TrackWorld;
    // Without a world, or with a scheme index outside the table, the weather counts as clear.
    if (!w || !w->LightSchemes || w->LightScheme < 0 || w->LightScheme >= w->LightSchemeCount)
        return 0;
    return w->LightSchemes[w->LightScheme].WeatherWord;
}

const PathLightMap* CarLightMap(const Car& car, const Path** pathOut)
{
    const World* w = TrackWorld;
    const PathFollower* f = car.Follower;
    // These tests guard the indexing in LightFromMap and SampleLightMap: a node inside the path,
    // two nodes to blend between, and a map at least two cells wide because sampling reads a
    // right-hand neighbour. pathOut is written only on success.
    if (!w || !f || f->Lost || f->Node < 0 || !f->FollowPath)
        return nullptr;
    const Path* p = f->FollowPath;
    if (p->NodeCount < 2 || f->Node >= p->NodeCount || !p->Nodes || !p->LightMaps ||
        w->LightScheme < 0 || w->LightScheme >= p->LightMapCount)
        return nullptr;
    const PathLightMap* m = &p->LightMaps[w->LightScheme];
    if (!m->Cells || m->W < 2 || m->H < 1)
        return nullptr;
    *pathOut = p;
    return m;
}

// Signed distance in metres from the node to the car along the node's direction, positive once the
// car has passed it. The wrapping subtraction keeps the difference right across the edge of the
// fixed-point range.
float Along(const Car& car, const PathNode& n)
{
    return float(FxWrapSub(car.Pos.x, n.Pos.x)) * FX_TO_METRES * n.DirX +
           float(FxWrapSub(car.Pos.y, n.Pos.y)) * FX_TO_METRES * n.DirY;
}

// Lighting from the track's light map at the car: true when one was used; sun receives the
// sampled vertex sun colour when the map has one.
bool LightFromMap(Car& car, CarLighting& l, int sun[3], bool& hasSun)
{
    const Path* path = nullptr;
    const PathLightMap* map = CarLightMap(car, &path);
    if (!map)
        return false;
    const int a = car.Follower->Node;
    const PathNode& A = path->Nodes[a];
    // The path is treated as a loop: the node after the last one is node 0.
    const PathNode& B = path->Nodes[(a + 1) % path->NodeCount];
    const float alA = Along(car, A), alB = Along(car, B);
    // Fraction of the way from A to B. A car 3 m past A and 7 m short of B has alA 3 and alB -7,
    // giving 3 / 10 = 0.3. Nearly equal distances would blow up the division, so t is then 0.
    const float t = std::fabs(alA - alB) > 1e-6f ? alA / (alA - alB) : 0.0f;
    auto lerp = [t](float p, float q) { return p + (q - p) * t; };
    const float nx = lerp(float(A.Pos.x), float(FxWrapAdd(A.Pos.x, FxWrapSub(B.Pos.x, A.Pos.x))));
    const float ny = lerp(float(A.Pos.y), float(FxWrapAdd(A.Pos.y, FxWrapSub(B.Pos.y, A.Pos.y))));
    const float dx = lerp(A.DirX, B.DirX), dy = lerp(A.DirY, B.DirY);
    const float left = lerp(A.Left, B.Left), right = lerp(A.Right, B.Right);
    const float cx = (float(car.Pos.x) - nx) * FX_TO_METRES;
    const float cy = (float(car.Pos.y) - ny) * FX_TO_METRES;
    const float width = right - left;
    // Projects the offset from the centre line on the rightward vector (dy, -dx) and scales it
    // between the edges: left -5, right 5 and a car 2.5 m to the right give 7.5 / 10 = 0.75. A
    // road of no width counts as its middle.
    const float lateral = width != 0.0f ? (cy * -dx + cx * dy - left) / width : 0.5f;

    LightMapSample s;
    // Nothing in l has been written up to here, so on failure LightFromSun can fill it in as if
    // this had not run.
    if (!SampleLightMap(map->Cells, map->Colours, map->W, map->H, l.mapU, l.mapV, s))
        return false;
    const float scale = ColourScale();
    for (int k = 0; k < 3; k++) {
        l.light[k] = float(s.direct[k]) * scale;
        l.direction[k] = s.direction[k];
        sun[k] = s.sun[k];
    }
    hasSun = s.hasSun;
    l.light[3] = 1.0f;
    l.mapU = std::clamp(lateral, 0.0f, 1.0f);
    l.mapV = std::clamp((float(a) + t) / float(path->NodeCount), 0.0f, 1.0f);
    // Size of one map cell in metres. A road 10 m wide over 8 cells gives 1.25 m across; along it,
    // the length of this segment stands for the others, so 200 nodes 10 m apart over 400 rows give
    // 5 m.
    l.texelAcross = width / float(map->W);
    l.texelAlong = float(path->NodeCount) * (alA - alB) / float(map->H);
    const float len = std::sqrt(dx * dx + dy * dy);
    l.roadDir[0] = len > 0 ? dx / len : 0.0f;
    l.roadDir[1] = len > 0 ? dy / len : 1.0f;
    l.reserved = 0.0f;
    return true;
}

// Fallback when no light map was used. The sky colour goes from a 0..200 scale to bytes and is
// halved: 200 becomes 255, then 127, or about 0.99 without OverBright. The map coordinates and
// cell sizes get neutral values so no field is left stale.
void LightFromSun(CarLighting& l, const float sunDir[3])
{
    const float scale = ColourScale();
    for (int k = 0; k < 3; k++) {
        const int c = std::min(255, (CurrentView->skyColourScaled[k] * 255 / 200) >> 1);
        l.light[k] = float(std::max(c, 0)) * scale;
        l.direction[k] = sunDir[k];
    }
    l.light[3] = 1.0f;
    l.mapU = l.mapV = 0.5f;
    l.texelAcross = l.texelAlong = 1.0f;
    l.roadDir[0] = 0.0f;
    l.roadDir[1] = 1.0f;
    l.reserved = 0.0f;
}

// The shadow probe: finds the ground under the car among its nearby objects and decides which
// of its two shadows exist.
void ShadowProbe(Car& car, CarShadowState& s, const float sunDir[3], int weather,
                 const uint8_t* mask, int bit)
{
    // A body without height can cast nothing; the shadow flags then stay cleared, as CarDraw left
    // them.
    const float h = car.MaxZ - car.LowestPoint;
    if (h <= 0.0f)
        return;
    // The reference point: under the middle of the body at its lowest point; the ground is
    // looked for from there down by the car's height.
    const Vec3 local = {0.0f, 0.5f * (car.MaxY + car.MinY), car.LowestPoint};
    Vec3 off;
    off.x =
        car.Orient.m[0][0] * local.x + car.Orient.m[0][1] * local.y + car.Orient.m[0][2] * local.z;
    off.y =
        car.Orient.m[1][0] * local.x + car.Orient.m[1][1] * local.y + car.Orient.m[1][2] * local.z;
    off.z =
        car.Orient.m[2][0] * local.x + car.Orient.m[2][1] * local.y + car.Orient.m[2][2] * local.z;
    FxVector ref = {FxWrapAdd(car.Pos.x, FxFromFloat(off.x)),
                    FxWrapAdd(car.Pos.y, FxFromFloat(off.y)),
                    FxWrapAdd(car.Pos.z, FxFromFloat(off.z))};
    const int32_t h16 = FxFromFloat(h);
    FxVector probe = {ref.x, ref.y, FxWrapSub(ref.z, h16)};
    const FxVector down = {0, 0, -h16};
    bool hit = false;
    int32_t hitZ = 0;
    for (int i = 0; i < s.nearCount; i++) {
        WorldEntity* e = s.nearList[i];
        // The bounding box is tested before the surface probe, which is the costlier step. A point
        // exactly on the box's edge counts as outside.
        if (!e ||
            !(probe.x > e->MinX && probe.x < e->MaxX && probe.y > e->MinY && probe.y < e->MaxY))
            continue;
        ContactProbe r{};
        r.WorldPos = probe;
        r.Probe = down;
        if (e->ProbeSurface(probe, down, r, nullptr, nullptr, nullptr)) {
            // A later hit replaces an earlier one, and the objects after it are tested at the x
            // and y of the hit, so the order of nearList matters.
            hit = true;
            hitZ = r.HitPos.z;
            probe.x = r.HitPos.x;
            probe.y = r.HitPos.y;
        }
    }
    const bool overcast = weather == 2;
    const float refZ = float(ref.z) * FX_TO_METRES, groundZ = float(hitZ) * FX_TO_METRES;
    const ProbeOutcome o = DecideCarShadows(hit, refZ, groundZ, h, overcast);
    if (!o.hit)
        return;
    s.groundCount = 0;
    s.groundHeight = o.groundHeight;
    const float px = float(probe.x) * FX_TO_METRES, py = float(probe.y) * FX_TO_METRES;
    // The sun is stood in for by a point 100 m from the car towards it: with the sun straight up
    // and refZ 5, the light is at z 105.
    if (o.sun) {
        s.sunOn = 1;
        s.sunLightPos[0] = px + 100.0f * sunDir[0];
        s.sunLightPos[1] = py + 100.0f * sunDir[1];
        s.sunLightPos[2] = refZ + 100.0f * sunDir[2];
    }
    if (o.ground.on) {
        // Clearance under the car. With h 1.2, g 0.1 and the ground at 5.0 the light stands at 5.0
        // + 0.2 + 1.2 = 6.4.
        const float g = refZ - groundZ;
        s.groundOn = 1;
        s.groundPos[0] = px;
        s.groundPos[1] = py;
        // The light stands straight above the car, as high over the ground as the car is
        // tall plus twice its height above it: the shadow grows and fades as the car rises.
        // (Below the ground the projector could not see the car at all.)
        s.groundPos[2] = s.groundHeight + (2.0f * g + h);
        s.groundLightness = o.ground.lightness;
    }
    s.casterParts[0] = s.casterParts[1] = 1;
    // The mask limits who receives the shadow, not the search for the ground above, which also
    // uses objects hidden from this view.
    for (int i = 0; i < s.nearCount; i++)
        if (Visible(s.nearList[i], mask, bit))
            AddTo(s.groundReceivers, s.groundCount, s.nearList[i]);
    if (s.groundCount == 0)
        s.groundOn = 0;
    if (s.sunOn) {
        // The sun's shadow starts with the same receivers as the ground shadow; CarNearCollect
        // then adds those where it actually falls, which may lie well beside the car.
        s.sunCount = s.groundCount;
        std::copy(s.groundReceivers, s.groundReceivers + s.groundCount, s.sunReceivers);
        // With the sun within about 6 degrees of overhead the shadow lies under the car and the
        // receivers so far will do. The test on the height also keeps the division below away from
        // zero.
        if (sunDir[0] * sunDir[0] + sunDir[1] * sunDir[1] > 0.01f && sunDir[2] > 0.0f) {
            // Distance along the sun ray from the car's top to the ground. For a top 1.5 m up and
            // sunDir (0.6, 0, 0.8) it is 1.875, so the search moves 1.125 m away from the sun in
            // x.
            const float sh = (float(car.Pos.z) * FX_TO_METRES - groundZ + car.MaxZ) / sunDir[2];
            const int32_t x = FxWrapSub(car.Pos.x, FxFromFloat(sh * sunDir[0]));
            const int32_t y = FxWrapSub(car.Pos.y, FxFromFloat(sh * sunDir[1]));
            CarNearCollect(car, x, y, mask, bit);
        }
        if (s.sunCount == 0)
            s.sunOn = 0;
    }
}

void SetBlend(int on)
{
    SetRenderStateCached(kStateAlphaBlend, on ? 1u : 0u);
}

}  // namespace

// Plain values.

bool SampleLightMap(const uint8_t* cells, const uint32_t* colours, int w, int h, float u, float v,
                    LightMapSample& out)
{
    out = LightMapSample{};
    if (!cells || w < 2 || h < 1)
        return false;
    // Columns stop at the edge, with x0 held at w - 2 so that x0 + 1 exists. For w 8, u 0.3 gives
    // column 2 and fx 0.4; u 1 gives column 6 and fx 1, which is column 7 alone.
    out.x0 = std::clamp(int(float(w) * u), 0, w - 2);
    out.y0 = std::clamp(int(float(h) * v), 0, h - 1);
    out.fx = std::clamp(float(w) * u - float(out.x0), 0.0f, 1.0f);
    out.fy = std::clamp(float(h) * v - float(out.y0), 0.0f, 1.0f);
    // Rows wrap, so the last row blends into the first where the path closes.
    out.y1 = (out.y0 + 1) % h;
    const int cx[4] = {out.x0, out.x0 + 1, out.x0, out.x0 + 1};
    const int cy[4] = {out.y0, out.y0, out.y1, out.y1};
    const float wt[4] = {(1 - out.fx) * (1 - out.fy), out.fx * (1 - out.fy), (1 - out.fx) * out.fy,
                         out.fx * out.fy};
    float b[8] = {}, c[4] = {};
    for (int i = 0; i < 4; i++) {
        // A cell is 8 bytes: the direction is read from bytes 0 to 2 and the direct colour from
        // bytes 4 to 6. The separate colour table has one word per cell, lowest byte first.
        const size_t cell = size_t(cy[i]) * size_t(w) + size_t(cx[i]);
        for (int k = 0; k < 8; k++)
            b[k] += wt[i] * float(cells[cell * 8 + size_t(k)]);
        if (colours)
            for (int k = 0; k < 3; k++)
                c[k] += wt[i] * float((colours[cell] >> (8 * k)) & 0xFF);
    }
    float d[3], len = 0;
    for (int k = 0; k < 3; k++) {
        // A byte of 127 means 0, 254 means 1 and 0 means -1. Blending shortens the vector, hence
        // the normalising after it.
        d[k] = (b[k] - 127.0f) / 127.0f;
        len += d[k] * d[k];
    }
    len = std::sqrt(len);
    for (int k = 0; k < 3; k++) {
        // Opposite directions can cancel out in the blend; the light then comes from straight
        // above instead of dividing by almost nothing.
        out.direction[k] = len > 1e-6f ? d[k] / len : (k == 2 ? 1.0f : 0.0f);
        out.direct[k] = int(std::lround(b[4 + k]));
        out.sun[k] = int(std::lround(c[k]));
    }
    out.hasSun = colours != nullptr;
    return true;
}

GroundShade GroundShadowShade(float g, float h, bool overcast)
{
    GroundShade s;
    const float t = 0.333f * h;
    if (!(g < t))
        return s;
    const float base = overcast ? 0.4f : 0.6f;
    s.on = true;
    s.lightness = g < t / 2 ? base : base + (1.0f - base) * (g - t / 2) / (t / 2);
    return s;
}

// Overcast weather removes the sun's shadow and darkens the one on the ground. Without a hit both
// stay off and groundHeight is not meaningful.
ProbeOutcome DecideCarShadows(bool hit, float referenceZ, float hitZ, float h, bool overcast)
{
    ProbeOutcome o;
    if (!hit)
        return o;
    o.hit = true;
    o.groundHeight = hitZ;
    o.sun = !overcast;
    o.ground = GroundShadowShade(referenceZ - hitZ, h, overcast);
    return o;
}

// Steps past the levels whose far limit is shorter than the distance. With limits of 20, 50 and
// 120 m, 30 m gives level 1 and 150 m gives 3, one past the last, which CarDraw takes as too far
// to draw. A null body gives 0.
int CarLevelOfDetail(const ObjectModel* body, int32_t distance)
{
    if (!body)
        return 0;
    const int count = std::clamp(int(body->lodCount), 1, MODEL_MAX_LODS);
    int lod = 0;
    // A table entry of 0 is no limit.
    while (lod < count && body->lodFar[lod] > 0 && body->lodFar[lod] < distance)
        lod++;
    return lod;
}

// Matrices and lists.

void FxToWorldMatrix(float out[16], const FxTransform& t)
{
    // Rows and columns are swapped on the way: the fixed-point matrix multiplies column vectors,
    // the device row vectors with the translation in the fourth row.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            out[r * 4 + c] = float(t.m.m[c][r]) / 65536.0f;
        out[r * 4 + 3] = 0.0f;
    }
    out[12] = float(t.origin.x) / 65536.0f;
    out[13] = float(t.origin.y) / 65536.0f;
    out[14] = float(t.origin.z) / 65536.0f;
    out[15] = 1.0f;
}

// Must run before parts are listed, since CarDrawListAddPart and CarDrawListAddHelmet place their
// models by the carTransform written here. It also refreshes the ambient terms from CurrentView,
// which must be the view being drawn.
void CarMatrices(Car& car, FxTransform& viewTransform)
{
    CarDrawState& s = StateOf(car);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            s.carTransform.m.m[r][c] = RoundToInt(car.Orient.m[r][c] * 65536.0f);
    s.carTransform.origin = car.Pos;
    ViewRecord& v = *CurrentView;
    for (int k = 0; k < 3; k++) {
        // Colours on a 0..200 scale become bytes, 100 giving 127. The sky is kept as its
        // difference from the ground colour, so a sky darker than the ground gives negative terms.
        ViewGroundTerms[k] = uint8_t(std::min(255, v.groundColour[k] * 255 / 200));
        ViewSkyTerms[k] = (v.skyColourScaled[k] - v.groundColour[k]) * 255 / 200;
    }
    FxMatrixMultiply(ViewMatrixFx.rotation, s.carTransform.m, viewTransform.m);
    viewTransform.origin = WorldToView(car.Pos);
}

// A part without a render model, or one that finds the list full, is skipped without notice. The
// flag marks a part with blended batches (255 means it has none), for which the flush turns
// blending on.
void CarDrawListAddPart(Car& car, ObjectHead& part)
{
    RenderModel* model = CachedBuild(part);
    if (!model || carCount >= CAR_DRAW_LIST_SIZE)
        return;
    FxTransform t;
    FxCombineTransforms(StateOf(car).carTransform, part.local, t);
    CarDrawEntry& e = carList[carCount++];
    e.section = 0;
    e.flag = uint8_t(part.firstBlendedBatch != 255 ? 1 : 0);
    e.model = model;
    FxToWorldMatrix(e.matrix, t);
}

void CarDrawListAddMatrix(ObjectHead& part, const float matrix[16])
{
    RenderModel* model = CachedBuild(part);
    if (!model || carCount >= CAR_DRAW_LIST_SIZE)
        return;
    // The matrix is copied, so the caller's may be a temporary. Entries added this way are drawn
    // without blending.
    CarDrawEntry& e = carList[carCount++];
    e.section = 0;
    e.flag = 0;
    e.model = model;
    std::memcpy(e.matrix, matrix, sizeof e.matrix);
}

void CarDrawListAddHelmet(Car& car, const FxTransform& bodyTransform, int lod)
{
    RenderModel* model = HelmetRenderModel();
    if (!model || carCount >= CAR_DRAW_LIST_SIZE)
        return;
    FxTransform t;
    FxCombineTransforms(StateOf(car).carTransform, bodyTransform, t);
    CarDrawEntry& e = carList[carCount++];
    // The helmet model keeps its levels as sections, so the level travels in the section byte.
    e.section = uint8_t(std::clamp(lod, 0, 255));
    e.flag = 0;
    e.model = model;
    FxToWorldMatrix(e.matrix, t);
}

// Adds to the wheel list, not the car list. Here the flag means a mirrored model, whose triangles
// wind the other way round.
void CarDrawListAdd(const float matrix[16], RenderModel* model, int value, int flip)
{
    if (!model || wheelCount >= CAR_WHEEL_LIST_SIZE)
        return;
    CarDrawEntry& e = wheelList[wheelCount++];
    e.section = uint8_t(std::clamp(value, 0, 255));
    e.flag = uint8_t(flip ? 1 : 0);
    e.model = model;
    std::memcpy(e.matrix, matrix, sizeof e.matrix);
}

void FlushCarDrawList(Car& car)
{
    CarLighting& l = StateOf(car).lighting;
    RenderModel* helmet = HelmetRenderModel();
    for (int i = 0; i < carCount; i++) {
        if (carList[i].flag)
            SetBlend(1);
        HelmetSwap swap;
        // The helmet model is shared, so its texture is swapped just around its own entry and put
        // back before the next one draws.
        if (helmet && carList[i].model == helmet)
            BeginHelmetSwap(swap, helmet, HelmetTextureSlot);
        DrawEntry(carList[i], l, carList[i].flag);
        EndHelmetSwap(swap);
        if (carList[i].flag)
            SetBlend(0);
    }
    carCount = 0;
}

void FlushWheelDrawList(Car& car)
{
    CarLighting& l = StateOf(car).lighting;
    for (int i = 0; i < wheelCount; i++) {
        // Flipping twice returns to the old cull mode, so a mirrored entry leaves the next one
        // unaffected.
        if (wheelList[i].flag)
            FlipCullMode();
        DrawEntry(wheelList[i], l, 0);
        if (wheelList[i].flag)
            FlipCullMode();
    }
    wheelCount = 0;
}

int CarDrawListCount()
{
    return carCount;
}

int CarWheelListCount()
{
    return wheelCount;
}

// One flag per lamp group, read by CarDraw to choose the lamp models. Groups 5 and 6 are left at
// 0. Both indicator bits may be set together, and then both groups blink in step from the same
// counter.
void CarLightFlags(const Car& car, uint8_t out[CAR_LAMP_GROUPS])
{
    std::memset(out, 0, CAR_LAMP_GROUPS);
    if (car.ClassIndex == 10)
        out[0] = uint8_t(car.PitLimiterKmh != 0 && car.BlinkCounter < 100);
    else
        out[0] = uint8_t(car.Brake >= 0.05f);
    out[1] = uint8_t(car.Headlights != 0 || car.FlashLightOn != 0);
    out[2] = uint8_t(car.Headlights != 0);
    out[3] = uint8_t((car.IndicatorMode & 1) && car.BlinkCounter < 500);
    out[4] = uint8_t((car.IndicatorMode & 2) && car.BlinkCounter < 500);
    out[7] = uint8_t(car.Gear == 0);
}

void CarLighting::ApplyModelConstants()
{
    for (int k = 0; k < 4; k++) {
        lightColour[k] = light[k];
        ambientColour[k] = ambient[k];
        ambientMix[k] = 1.0f;
    }
    for (int k = 0; k < 3; k++)
        lightDirection[k] = direction[k];
    // The direction into model space: the inverse world transform without its translation.
    float toModel[16];
    std::memcpy(toModel, CurrentWorldInverse(), sizeof toModel);
    // A direction must turn with the model but not move with it, so the translation is cleared.
    toModel[12] = toModel[13] = toModel[14] = 0.0f;
    ApplyLightingConstants(toModel);
}

// Nearby objects.

void CarNearClear(Car* car)
{
    if (!car)
        return;
    // Clear these before listing a new set of objects: CarNearAdd appends and does not look for
    // duplicates.
    CarShadowState& s = StateOf(*car).shadow;
    s.nearCount = s.groundCount = s.sunCount = 0;
}

void CarNearAdd(Car* car, WorldEntity* body)
{
    if (!car || !NearRule(*car, body))
        return;
    CarShadowState& s = StateOf(*car).shadow;
    AddTo(s.nearList, s.nearCount, body);
}

void CarSunNearAdd(Car* car, WorldEntity* body)
{
    if (!car || !NearRule(*car, body))
        return;
    CarShadowState& s = StateOf(*car).shadow;
    AddTo(s.sunReceivers, s.sunCount, body);
}

void CarNearCollect(Car& car, int32_t x, int32_t y, const uint8_t* mask, int bit)
{
    const World* w = TrackWorld;
    if (!w)
        return;
    // Searches a square as far as the car's radius around (x, y), which need not be the car's own
    // position. Cheap tests come first: visibility, duplicates, bounding box, then the surface
    // itself. What passes goes to the sun receivers, not to nearList.
    const int32_t r = RoundToInt(car.Radius * 65536.0f);
    WorldEntity* found[MAX_GATHERED_BODIES];
    const int n = GatherGroundBodies(*w, x, y, r, found, MAX_GATHERED_BODIES);
    CarShadowState& s = StateOf(car).shadow;
    for (int i = 0; i < n; i++) {
        WorldEntity* e = found[i];
        if (!e || !Visible(e, mask, bit) || InList(s.sunReceivers, s.sunCount, e))
            continue;
        if (!(e->MaxX > x - r && e->MinX < x + r && e->MaxY > y - r && e->MinY < y + r))
            continue;
        if (e->SurfaceInReach(x, y, r))
            CarSunNearAdd(&car, e);
    }
}

// The sun request comes first, then the ground one. A car without draw data asks for none.
CarShadowRequest CarShadowRequests(const Car& car)
{
    const CarDrawData* d = FindCarDrawData(car);
    if (!d)
        return {};
    return {d->draw.shadow.sunOn ? 1 : 0, d->draw.shadow.groundOn ? 1 : 0};
}

// Fills one caster slot from what CarDraw left in the car's state, so call it after CarDraw has
// requested the shadow. The bit of index is set on the receivers, so index 3 adds 8 to their
// ShadowValue; an index out of range is ignored.
void SetCarShadowCaster(Car* car, int index, int ground, int tag)
{
    if (!car || index < 0 || index >= SHADOW_CASTERS)
        return;
    CarDrawData& d = CarDrawDataOf(*car);
    CarShadowState& s = d.draw.shadow;
    const int32_t mask = int32_t(1u << index);
    WorldEntity* const* list = ground ? s.groundReceivers : s.sunReceivers;
    const int count = ground ? s.groundCount : s.sunCount;
    for (int i = 0; i < count; i++)
        if (list[i] && list[i]->HasMesh())
            static_cast<MeshEntity*>(list[i])->ShadowValue |= mask;
    ShadowCaster& c = ShadowCasters[index];
    // Wipes the parts of the slot's previous user before new ones are added.
    c = ShadowCaster{};
    c.small = uint8_t(ground ? 1 : 0);
    c.detailed = uint8_t(tag ? 1 : 0);
    c.groundZ = s.groundHeight;
    if (s.casterParts[0] == 1)
        if (RenderModel* body = CarShadowModel(*car)) {
            AddShadowPart(c, body, 0);
            std::memcpy(body->matrix, d.draw.worldMatrix, sizeof body->matrix);
        }
    if (s.casterParts[1] & 1)
        for (CarWheelDraw& w : d.wheels)
            if (w.shadowMesh) {
                AddShadowPart(c, w.shadowMesh, 0);
                std::memcpy(w.shadowMesh->matrix, w.worldMatrix, sizeof w.worldMatrix);
            }
    if (ground) {
        std::memcpy(c.light, s.groundPos, sizeof c.light);
        // A lightness of 0.6 becomes a grey of 153. The direction is the car's own y axis in world
        // space, so the ground shadow turns with the car.
        const uint8_t v = uint8_t(std::clamp(std::lround(s.groundLightness * 255.0f), 0L, 255L));
        c.colour[0] = c.colour[1] = c.colour[2] = v;
        c.direction[0] = d.draw.worldMatrix[4];
        c.direction[1] = d.draw.worldMatrix[5];
    } else {
        std::memcpy(c.light, s.sunLightPos, sizeof c.light);
        const float* sun = d.draw.lighting.direction;
        // Points away from the light, the way the shadow falls.
        c.direction[0] = -sun[0];
        c.direction[1] = -sun[1];
    }
}

// Drawing.

void CarDraw(Car& car, int kind, int32_t* outDistance, const uint8_t* mask, int bit)
{
    CarDrawData& data = CarDrawDataOf(car);
    CarDrawState& st = data.draw;
    CarLastLevel = -1;
    // Cleared before the early returns below, so a car that is culled or too far away requests no
    // shadow.
    st.shadow.groundOn = st.shadow.sunOn = 0;
    FxTransform& vt = st.viewTransform;
    CarMatrices(car, vt);
    if (kind > 1 && CarWorldLighting &&
        ClipTest(vt.origin, RoundToInt(car.Radius * 65536.0f)) == CLIP_OUTSIDE)
        return;
    if (ForceDisplay)
        kind = 1;
    const ObjectModel* body = data.body;
    // Clamped as in CarLevelOfDetail, so that a result equal to lodTable means beyond the last
    // level.
    const int lodTable = body ? std::clamp(int(body->lodCount), 1, MODEL_MAX_LODS) : 1;
    int lod = 0;
    int32_t lodDist = kOneMetre;
    int32_t cosine[3] = {0, 0, 0};
    if (kind == CAR_DRAW_COCKPIT || kind == CAR_DRAW_CUSTOM) {
        if (MpModeOn)
            st.seen = 1;
        st.detailWeight = 4;
    } else {
        const float px = float(vt.origin.x), py = float(vt.origin.y), pz = float(vt.origin.z);
        const float d = std::sqrt(px * px + py * py + pz * pz);
        const int32_t dist = RoundToIntSaturating(d);
        if (outDistance)
            *outDistance = dist;
        // How directly the camera looks along each car axis, as a 16.16 absolute cosine: seen from
        // straight above, the third is 65536. Within 1 m the values stay 0.
        if (dist > kOneMetre)
            for (int a = 0; a < 3; a++) {
                const float dot =
                    float(vt.m.m[0][a]) * px + float(vt.m.m[1][a]) * py + float(vt.m.m[2][a]) * pz;
                cosine[a] = RoundToInt(std::fabs(dot) / d);
            }
        lodDist = std::max(kOneMetre, RoundToIntSaturating(CarLodScale * d));
        const int32_t zoomDist = std::max(kOneMetre, RoundToIntSaturating(CarZoomScale * d));
        // Once set here, seen stays set. The speed difference counts as distance gained: with a
        // draw distance of 100 m, a car 140 m away at a difference of 50 counts as 90 and is seen.
        // The sums are 64-bit because the product could overflow.
        if (MpModeOn && !st.seen) {
            const int32_t rel =
                RoundToIntSaturating(std::fabs(CarSettings.referenceSpeed - car.Speed) * 65536.0f);
            if (!CarSettings.mpSpeedup || CarSettings.externalCamera ||
                int64_t(zoomDist) - rel < int64_t(CarSettings.mpDrawDist) * 65536)
                st.seen = 1;
        }
        // The weight can rise in this block but not fall: the nearest level gives 4, the next at
        // least 2, and farther ones 1 if nothing was set yet.
        const int below = CarLevelOfDetail(body, zoomDist);
        if (below == 0)
            st.detailWeight = 4;
        else if (below == 1)
            st.detailWeight = std::max<uint8_t>(st.detailWeight, 2);
        else if (st.detailWeight == 0)
            st.detailWeight = 1;
        lod = CarLevelOfDetail(body, lodDist);
        if (lod == lodTable)
            return;
    }
    if (!st.shown) {
        SteeringWheelMarker = 0;
        return;
    }
    car.DrawnSinceState = 1;
    CarLastLevel = lod;
    const int lastLod = lodTable - 1;
    // A car of a single level draws its transparent parts, lamps and shadows at that level.
    const bool belowLast = lod < lastLod || lastLod == 0;
    const int lit = CarWorldLighting && kind >= 1;
    // The sampled sun colour may replace this while the car draws. Later code puts it back at the
    // end, so an early return must not be added in between.
    const int32_t savedSun[3] = {CurrentView->sunColourScaled[0], CurrentView->sunColourScaled[1],
                                 CurrentView->sunColourScaled[2]};
    int sampledSun[3] = {0, 0, 0};
    bool hasSampledSun = false;
    if (kind >= 1) {
        // The render models on the first lit draw (and after a device reset); the drawables
        // of an unlit draw with them.
        if ((lit && !CarSolidModel(car)) || !CarLevelObject(car, 0))
            BuildCarRenderModels(car);
        const int weather = TrackWorld ? Weather() : 0;
        float sunDir[3];
        for (int k = 0; k < 3; k++)
            sunDir[k] = float(CurrentView->sunDir[k]) / 65536.0f;
        CarLighting& l = st.lighting;
        for (int k = 0; k < 3; k++)
            l.ambient[k] = float(ViewGroundTerms[k]) / 256.0f;
        l.ambient[3] = 1.0f;
        l.lightMap = nullptr;
        l.shine = CarSettings.shine;
        if (!(TrackWorld && LightFromMap(car, l, sampledSun, hasSampledSun)))
            LightFromSun(l, sunDir);
        // The lighting must already be set up here only for drawing; the probe takes the sun from
        // sunDir. Its result waits in the state until CarShadowRequests is asked.
        if (lit && CardSimpleTrack != 2 && CarSettings.shadowMode > 0 && kind > 2 && belowLast &&
            TrackWorld && WorldModelsBuilt && !(kind == CAR_DRAW_CUSTOM && (car.CarFlags & 0x20))) {
            st.shadow.groundCount = 0;
            ShadowProbe(car, st.shadow, sunDir, weather, mask, bit);
        }
        if (lit)
            FxToWorldMatrix(st.worldMatrix, st.carTransform);
    }
    if (hasSampledSun)
        for (int k = 0; k < 3; k++)
            CurrentView->sunColourScaled[k] = 2 * sampledSun[k];
    if (kind > 1 && (car.CarFlags & 0x200) && lodDist < 28 * kOneMetre && lod == 0)
        DrawSuspension(car, 0, lodDist, cosine[2]);
    carCount = wheelCount = 0;
    const float sx = car.MirroredDriving ? -car.SeatPos.x : car.SeatPos.x;
    const FxVector seat = {RoundToInt(sx * 65536.0f), RoundToInt(car.SeatPos.y * 65536.0f),
                           RoundToInt(car.SeatPos.z * 65536.0f)};
    if (!(kind == CAR_DRAW_FULL && lod > 0) && kind != CAR_DRAW_NOTHING &&
        (kind != CAR_DRAW_LIGHT_WHEELS || ForceDisplay)) {
        // Near means within 12 m seen from the side and 24 m from straight above, as cosine[2]
        // adds up to 1 m inside the bracket.
        const int nearPart =
            ForceDisplay || lodDist < 4 * (3 * cosine[2] + 3 * kOneMetre) || !(car.CarFlags & 1);
        DrawCarParts(car, kind, lit, lodDist, nearPart ? 1 : 0, seat);
    }
    // Old disc flags go first, so a car drawn without wheels leaves CarDrawAlpha no discs.
    for (CarWheelDraw& w : data.wheels)
        w.brakeDiscFlag = 0;
    // The coarsest level goes without wheels, but a car with a single level keeps them.
    const bool noWheels =
        kind == CAR_DRAW_NOTHING ||
        ((kind == CAR_DRAW_COCKPIT || kind == CAR_DRAW_CUSTOM) && (car.CarFlags & 0x20)) ||
        (kind == CAR_DRAW_FULL && lod >= lastLod && lastLod > 0);
    if (!noWheels)
        DrawCarWheels(car, vt, lodDist, lit, cosine[0], cosine[1]);
    if (lit) {
        // The driver's helmet shows the car's helmet skin while this car's list draws.
        TextureRecord* savedHelmet = HelmetTextureSlot;
        HelmetTextureSlot = CarHelmetTexture(data);
        FlushCarDrawList(car);
        HelmetTextureSlot = savedHelmet;
        if (kind > 1) {
            if (RenderModel* sol = CarSolidModel(car))
                DrawCarModel(sol, st.worldMatrix, st.lighting, lod, 0);
            if (belowLast) {
                // The transparent body waits for CarDrawAlpha, so that it can blend over what is
                // drawn before it; only its level is noted.
                if (CarAlphaModel(car))
                    st.pendingAlpha = lod;
                uint8_t flags[CAR_LAMP_GROUPS];
                CarLightFlags(car, flags);
                bool begun = false;
                for (int g = 0; g < CAR_LAMP_GROUPS; g++) {
                    RenderModel* lamp = flags[g] ? CarLampModel(car, g) : nullptr;
                    if (!lamp)
                        continue;
                    // Lamps add their light to the picture. The blend states change at the first
                    // lit lamp and go back after the last, so a car with no lamp on costs no state
                    // changes.
                    if (!begun) {
                        ResetModelConstants();
                        SetRenderStateCached(kStateAlphaBlend, 1);
                        SetRenderStateCached(kStateDestBlend, kBlendOne);
                        begun = true;
                    }
                    DrawCarModel(lamp, st.worldMatrix, st.lighting, lod, 1);
                }
                if (begun) {
                    SetRenderStateCached(kStateAlphaBlend, 0);
                    SetRenderStateCached(kStateDestBlend, kBlendInvSrcAlpha);
                }
            }
        }
    } else if (kind > 1) {
        if (SubMeshObject* level = CarLevelObject(car, lod))
            level->Draw(0, vt, nullptr);
    }
    FlushWheelDrawList(car);
    ResetWorldTransform();
    ResetModelConstants();
    for (int k = 0; k < 3; k++)
        CurrentView->sunColourScaled[k] = savedSun[k];
    if (ForceDisplay)
        DrawCarForces(car);
}

// Finishes what CarDraw put off, using the matrix and lighting it stored. The level, label and
// disc flags are cleared on the way, so a second call draws nothing more. Pass blend 0 when the
// caller has already switched blending on and will switch it off.
void CarDrawAlpha(Car& car, int blend)
{
    CarDrawData* data = FindCarDrawData(car);
    if (!data)
        return;
    CarDrawState& st = data->draw;
    if (blend)
        SetBlend(1);
    if (st.pendingAlpha >= 0) {
        if (RenderModel* alp = CarAlphaModel(car)) {
            DrawCarModel(alp, st.worldMatrix, st.lighting, st.pendingAlpha, 1);
            ResetWorldTransform();
            ResetModelConstants();
        }
        st.pendingAlpha = -1;
    }
    if (st.label.text[0] && SharedFont.drawText3D)
        SharedFont.drawText3D(st.label.text, st.label.pos[0], st.label.pos[1], st.label.pos[2],
                              CAR_LABEL_CELL, CAR_LABEL_LINE, st.label.colour, st.label.sideMode,
                              st.label.codePage);
    st.label.text[0] = 0;
    bool discs = false;
    for (const CarWheelDraw& w : data->wheels)
        discs = discs || w.brakeDiscFlag;
    if (discs) {
        Material* m = FindMaterialByName("DISCSOLIDALP24", OverBright, 0, 0, 0, nullptr);
        if (m) {
            SetRenderStateCached(kStateDepthFunc, kCmpLess);
            // The disc corners are already in view space, so the view transform is taken out for
            // this batch and set again after it.
            ResetViewTransform();
            BeginBatch3D(m, 0, 0);
            for (const CarWheelDraw& w : data->wheels) {
                if (!w.brakeDiscFlag)
                    continue;
                static const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
                // Flag 2 takes the corners in the opposite order, which turns the quad's winding
                // and so the side it shows.
                const int order[2][4] = {{3, 2, 1, 0}, {0, 1, 2, 3}};
                const int* o = order[w.brakeDiscFlag == 2 ? 1 : 0];
                int v[4];
                for (int i = 0; i < 4; i++) {
                    const FxVector& p = w.brakeDisc[o[i]];
                    v[i] = AddVertex3D(float(p.x) * FX_TO_METRES, float(p.y) * FX_TO_METRES,
                                       float(p.z) * FX_TO_METRES, uv[i][0], uv[i][1],
                                       w.brakeDiscColour);
                }
                AddQuad3D(v[0], v[1], v[2], v[3]);
            }
            // The batch is drawn here, so the flush must come before the view transform and depth
            // test are put back.
            FlushBatch3D();
            SetViewTransform(ViewMatrixF);
            SetRenderStateCached(kStateDepthFunc, kCmpLessEqual);
        }
        for (CarWheelDraw& w : data->wheels)
            w.brakeDiscFlag = 0;
    }
    if (blend)
        SetBlend(0);
}

void CarDrawPreview(Car& car, int heading, int lightYaw, float tx, float ty, float tz,
                    int32_t distance, const float rect[4])
{
    if (DedicatedLevel || !GraphicsWanted)
        return;
    World* savedWorld = TrackWorld;
    // Without a world CarDraw lights the car from the sun and casts no shadows.
    TrackWorld = nullptr;
    CarCatchUp(&car, 0, false);
    ViewRecord* savedView = CurrentView;
    CurrentView = &MainView;
    const int32_t savedSunDir[3] = {MainView.sunDir[0], MainView.sunDir[1], MainView.sunDir[2]};
    FxMatrix m;
    // Angles count 65536 to the turn, so the camera looks from about 6 degrees of pitch.
    FxHeadingPitch(m, heading, 0x444);
    const FxVector d = {m.m[0][1], m.m[1][1], m.m[2][1]};
    MainView.back[0] = d.x;
    MainView.back[1] = d.y;
    MainView.back[2] = d.z;
    const int32_t target[3] = {FxFromFloat(tx), FxFromFloat(ty), FxFromFloat(tz)};
    const int32_t dv[3] = {d.x, d.y, d.z};
    // The product of two 16.16 numbers needs 64 bits: 5 m times 0.5 is 327680 x 32768, and shifted
    // by 16 gives 163840, or 2.5 m.
    for (int k = 0; k < 3; k++)
        MainView.eye[k] = target[k] + int32_t((int64_t(distance) * dv[k]) >> 16);
    // The light keeps its angle to the camera as the heading turns, at about 60 degrees of pitch.
    // The mask wraps the sum into one turn.
    const int yaw = (heading + lightYaw) & 0xFFFF;
    MainView.sunCos = std::cos(float(yaw) * 6.2831853f / 65536.0f);
    MainView.sunSin = std::sin(float(yaw) * 6.2831853f / 65536.0f);
    FxHeadingPitch(m, yaw, 0x2AAA);
    MainView.sunDir[0] = m.m[0][1];
    MainView.sunDir[1] = m.m[1][1];
    MainView.sunDir[2] = m.m[2][1];
    BuildViewMatrix();
    const float fov = float(MainView.fovWidth) / 65536.0f;
    const float savedRect[4] = {ViewRectWidth, ViewRectHeight, ViewRectCentreX, ViewRectCentreY};
    if (rect) {
        ViewRectWidth = rect[0];
        ViewRectHeight = rect[1];
        ViewRectCentreX = rect[2];
        ViewRectCentreY = rect[3];
    }
    // Its own view width at 1 m (90 degrees across): the main view's follows the race
    // camera's zoom, and at the start-up's 1.0 the car would fill the garage.
    SetViewportFromRect(kPreviewViewWidth);
    const float savedLod = CarLodScale;
    // Keeps the finest level at showroom distances.
    CarLodScale = 0.1f;
    CarDraw(car, CAR_DRAW_FULL, nullptr, nullptr, 0);
    CarDrawAlpha(car, 1);
    CarLodScale = savedLod;
    ViewRectWidth = savedRect[0];
    ViewRectHeight = savedRect[1];
    ViewRectCentreX = savedRect[2];
    ViewRectCentreY = savedRect[3];
    SetViewportFromRect(fov > 0 ? fov : 2.0f);
    TrackWorld = savedWorld;
    for (int k = 0; k < 3; k++)
        MainView.sunDir[k] = savedSunDir[k];
    CurrentView = savedView;
}

void DriverDrawPreview(const Pose& pose, TextureRecord* helmetTexture, int heading,
                       const float rect[4])
{
    if (DedicatedLevel || !GraphicsWanted || !Device || !rect || !PoseCurrent(pose))
        return;
    SubMeshObject* figure = pose.entry->lods[0];
    // The count is capped by the bones actually held, so the loop and the draw stay inside the
    // array.
    const int bones = std::min(pose.boneCount, int(pose.bones.size()));
    if (!figure || bones <= 0 || rect[0] <= 0.0f || rect[1] <= 0.0f)
        return;
    // The box round the bone origins (16.16 m), widened by 0.3 m for the flesh round them and
    // the head above its bone.
    int64_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    // The limits are 64-bit so that neither hi - lo nor lo + hi can overflow.
    for (int i = 0; i < bones; i++) {
        const FxVector& o = pose.bones[size_t(i)].origin;
        const int64_t p[3] = {o.x, o.y, o.z};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    const float margin = 0.6f;
    const float across = float(std::max(hi[0] - lo[0], hi[1] - lo[1])) * FX_TO_METRES + margin;
    const float tall = float(hi[2] - lo[2]) * FX_TO_METRES + margin;
    const float target[3] = {float(lo[0] + hi[0]) * 0.5f * FX_TO_METRES,
                             float(lo[1] + hi[1]) * 0.5f * FX_TO_METRES,
                             float(lo[2] + hi[2]) * 0.5f * FX_TO_METRES};

    ViewRecord* savedCurrent = CurrentView;
    // The whole view is copied because camera, light and colours change below; the ground and sky
    // terms are kept apart since they live outside it.
    const ViewRecord savedView = MainView;
    const float savedRect[4] = {ViewRectWidth, ViewRectHeight, ViewRectCentreX, ViewRectCentreY};
    uint8_t savedGround[3];
    int32_t savedSky[3];
    std::memcpy(savedGround, ViewGroundTerms, sizeof savedGround);
    std::memcpy(savedSky, ViewSkyTerms, sizeof savedSky);
    CurrentView = &MainView;

    // The camera turns round the figure, a little above it; the light stays over the
    // viewer's left shoulder, so the figure turns through it.
    constexpr float kFov = 0.8f;  // width seen at 1 m
    constexpr int kPitch = 0x300;
    // Height over width of the rectangle in pixels. A quarter by half of a 1600 x 900 surface is
    // 400 x 450, or 1.125, so 0.9 m of height is seen at 1 m; a figure 2.1 m tall then needs 2.33
    // m of distance.
    const float aspect =
        rect[1] * float(DeviceSurfaceHeight) / std::max(1.0f, rect[0] * float(DeviceSurfaceWidth));
    // The width fits the figure's widest side, so no heading cuts it off.
    const float distance = std::max(tall / (kFov * aspect), across / kFov);
    FxMatrix m;
    FxHeadingPitch(m, heading & 0xFFFF, kPitch);
    for (int k = 0; k < 3; k++) {
        MainView.back[k] = m.m[k][1];
        MainView.eye[k] = FxFromFloat(target[k] + distance * float(m.m[k][1]) * FX_TO_METRES);
    }
    FxHeadingPitch(m, (heading + 0x1800) & 0xFFFF, 0x2000);
    for (int k = 0; k < 3; k++)
        MainView.sunDir[k] = m.m[k][1];
    SetViewColours(0x505050, 0xA8A8A8);
    SetViewLightColours(0xD0D0D0);
    BuildViewMatrix();
    ViewRectWidth = rect[0];
    ViewRectHeight = rect[1];
    ViewRectCentreX = rect[2];
    ViewRectCentreY = rect[3];
    SetViewportFromRect(kFov);
    // Clears depth alone: the picture behind the figure stays, but what was drawn earlier cannot
    // hide it.
    ClearTarget(0, D3DCLEAR_ZBUFFER);
    ResetWorldTransform();

    const FxTransform placed = ViewPlacement(IdentityKey().m, FxVector{0, 0, 0});
    figure->DrawBones(placed, pose.bones.data(), bones);
    RenderModel* helmet = HelmetRenderModel();
    if (helmet && (pose.entry->flags & HUMAN_HELMET)) {
        // As in the car: the helmet sits on the head bone, turned half round its x axis.
        const FxTransform& head = pose.bones[0];
        FxMatrix flip;
        FxRotationX(flip, 0x8000);
        FxTransform t;
        FxMatrixMultiply(head.m, flip, t.m);
        t.origin = head.origin;
        float matrix[16];
        FxToWorldMatrix(matrix, t);
        CarLighting light;
        for (int k = 0; k < 3; k++)
            light.ambient[k] = float(ViewGroundTerms[k]) / 256.0f;
        float sunDir[3];
        for (int k = 0; k < 3; k++)
            sunDir[k] = float(MainView.sunDir[k]) * FX_TO_METRES;
        LightFromSun(light, sunDir);
        HelmetSwap swap;
        BeginHelmetSwap(swap, helmet, helmetTexture);
        DrawCarModel(helmet, matrix, light, 0, 0);
        EndHelmetSwap(swap);
    }
    ResetWorldTransform();
    ResetModelConstants();

    MainView = savedView;
    CurrentView = savedCurrent;
    std::memcpy(ViewGroundTerms, savedGround, sizeof savedGround);
    std::memcpy(ViewSkyTerms, savedSky, sizeof savedSky);
    ViewRectWidth = savedRect[0];
    ViewRectHeight = savedRect[1];
    ViewRectCentreX = savedRect[2];
    ViewRectCentreY = savedRect[3];
    // Comes after the view is restored, since the matrix is built from it. The zero sizes in the
    // next call stand for the whole current target.
    BuildViewMatrix();
    SetViewportRect(0, 0, 0, 0);
}

// Draws the car unlit and outside the track, its transparent parts at once. With no world and
// lighting off, CarDraw skips the view culling and the shadow probe.
void CarDrawAlone(Car& car)
{
    World* savedWorld = TrackWorld;
    const int savedLighting = CarWorldLighting;
    CarWorldLighting = 0;
    TrackWorld = nullptr;
    CarDraw(car, CAR_DRAW_FULL, nullptr, nullptr, 0);
    CarDrawAlpha(car, 1);
    TrackWorld = savedWorld;
    CarWorldLighting = savedLighting;
}

void CarDrawOrtho(Car& car, const FxMatrix& rows, const float eye[3], float halfWidth)
{
    if (DedicatedLevel || !GraphicsWanted || halfWidth <= 0.0f)
        return;
    ViewRecord* savedCurrent = CurrentView;
    const ViewRecord savedView = MainView;
    // Saved separately because the rotation is overwritten directly; restoring MainView alone
    // would not bring it back.
    const ViewTransformFx savedMatrix = ViewMatrixFx;
    const int32_t savedOrtho = OrthoViewScale;
    const float savedRect[4] = {ViewRectWidth, ViewRectHeight, ViewRectCentreX, ViewRectCentreY};
    CurrentView = &MainView;
    for (int k = 0; k < 3; k++) {
        MainView.eye[k] = FxFromFloat(eye[k]);
        // The third row is the viewing direction, and back points the other way.
        MainView.back[k] = -rows.m[2][k];
    }
    // The rows stand as given; BuildViewMatrix would rebuild them from back and roll.
    ViewMatrixFx.rotation = rows;
    OrthoViewScale = FxFromFloat(halfWidth);
    ViewRectWidth = 1.0f;
    ViewRectHeight = 1.0f;
    ViewRectCentreX = 0.0f;
    ViewRectCentreY = 0.0f;
    // The view-width factor of an orthographic projection; its width comes from halfWidth.
    SetViewportFromRect(2.0f);
    // Unlit: the perspective clip planes would cull a car beside an orthographic eye.
    CarDrawAlone(car);
    // Put back before the viewport is set again, so that the last call works with the old
    // projection scale.
    OrthoViewScale = savedOrtho;
    MainView = savedView;
    ViewMatrixFx = savedMatrix;
    ViewRectWidth = savedRect[0];
    ViewRectHeight = savedRect[1];
    ViewRectCentreX = savedRect[2];
    ViewRectCentreY = savedRect[3];
    const float fov = float(MainView.fovWidth) / 65536.0f;
    SetViewportFromRect(fov > 0 ? fov : 2.0f);
    CurrentView = savedCurrent;
}
