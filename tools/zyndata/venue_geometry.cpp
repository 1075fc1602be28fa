#include "zyndata/venue_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/detmath.h"
#include "core/fixed.h"
#include "track/entity.h"
#include "track/flag.h"
#include "track/modelobject.h"
#include "track/section.h"
#include "track/smallentities.h"
#include "track/surface.h"
#include "track/tree.h"
#include "track/world.h"
#include "zyndata/textures.h"
#include "zyndata/venue_light.h"
#include "zyndata/venue_pictures.h"
#include "zyndata/venue_visibility.h"
#include "zyndata/world_file.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
// Spline samples per span between two control points.
constexpr int SPAN_SAMPLES = 64;
// Sections stand at most this far apart, and closer where the road turns.
constexpr double MAX_STATION_STEP = 10.0;
constexpr double MIN_STATION_STEP = 2.5;
constexpr double STATION_TURN = 8.0 * DEG;
// The pit lane widens out of the run-off over this length at each end.
constexpr double PIT_RAMP = 40.0;
// The pit lane's node chain begins and ends this far inside the road's edge (m), and its
// nodes stand about this far apart along the lap (m).
constexpr double PIT_JOIN_INSET = 1.2;
constexpr double PIT_NODE_STEP = 5.0;
// The car slots keep this far (m) from each end of the pit zones, so that a driver has
// entered the zone and has room to turn in and brake before the first box of its direction.
constexpr double PIT_BOX_LEAD = 20.0;
// A pit box's centre stands this far (m) inside the pit lane's outer edge: a car stopped at it
// (up to 2 m wide) keeps clear of cars driving down the lane's middle.
constexpr double PIT_BOX_OUT = 2.5;
constexpr double PIT_ZONE_OVERLAP = 3.0;
// How far inside the outer walls the probes keep (the chords between sections differ from
// the surfaces' curves by less).
constexpr double PROBE_MARGIN = 0.6;
constexpr int SECTION_POINTS = 8;
// About this many metres of road to one texture length along the surfaces.
constexpr double TEXTURE_LENGTH = 4.0;
// A flag's cloth top stands this far above the wall foot (m).
constexpr double VENUE_FLAG_TOP = 7.0;

void Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
}

struct Sample {
    double x, y, z, w, bank, s;
};

// The centre line of one configuration: closed Catmull-Rom spline through the route points,
// sampled finely and measured in three dimensions.
struct CentreLine {
    std::vector<Sample> samples;  // the last repeats the first at s = length
    double length = 0;

    Sample At(double s) const
    {
        s = std::fmod(s, length);
        if (s < 0)
            s += length;
        size_t hi = static_cast<size_t>(
            std::upper_bound(samples.begin(), samples.end(), s,
                             [](double v, const Sample& a) { return v < a.s; }) -
            samples.begin());
        hi = std::clamp<size_t>(hi, 1, samples.size() - 1);
        const Sample& a = samples[hi - 1];
        const Sample& b = samples[hi];
        double t = b.s > a.s ? (s - a.s) / (b.s - a.s) : 0.0;
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,          a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t, a.bank + (b.bank - a.bank) * t, s};
    }
    // Unit direction of travel on the ground plane.
    void Dir(double s, double& dx, double& dy) const
    {
        Sample a = At(s - 0.5), b = At(s + 0.5);
        dx = b.x - a.x;
        dy = b.y - a.y;
        double l = std::sqrt(dx * dx + dy * dy);
        dx /= l;
        dy /= l;
    }
};

void BuildCentreLine(const VenueDesc& v, const VenueConfig& c, CentreLine& line)
{
    // Our own sine and cosine (and the float arc tangent below): every machine that builds
    // the data folder must write the same bytes, or replays and peers disagree.
    double cr = DetCosD(v.Rotate * DEG), sr = DetSinD(v.Rotate * DEG);
    std::vector<Sample> pts;
    for (int i : c.Route) {
        const VenuePoint& p = v.Points[static_cast<size_t>(i)];
        pts.push_back({p.X * cr - p.Y * sr, p.X * sr + p.Y * cr, p.Z,
                       p.Width > 0 ? p.Width : c.Width, p.Bank, 0});
    }
    size_t n = pts.size();
    auto cat = [](double p0, double p1, double p2, double p3, double t) {
        return 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                      (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    };
    line.samples.clear();
    for (size_t i = 0; i < n; ++i) {
        const Sample& p0 = pts[(i + n - 1) % n];
        const Sample& p1 = pts[i];
        const Sample& p2 = pts[(i + 1) % n];
        const Sample& p3 = pts[(i + 2) % n];
        for (int k = 0; k < SPAN_SAMPLES; ++k) {
            double t = static_cast<double>(k) / SPAN_SAMPLES;
            double e = t * t * (3 - 2 * t);
            line.samples.push_back({cat(p0.x, p1.x, p2.x, p3.x, t), cat(p0.y, p1.y, p2.y, p3.y, t),
                                    cat(p0.z, p1.z, p2.z, p3.z, t), p1.w + (p2.w - p1.w) * e,
                                    p1.bank + (p2.bank - p1.bank) * e, 0});
        }
    }
    line.samples.push_back(line.samples.front());
    double s = 0;
    for (size_t i = 1; i < line.samples.size(); ++i) {
        const Sample& a = line.samples[i - 1];
        Sample& b = line.samples[i];
        s += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                       (b.z - a.z) * (b.z - a.z));
        b.s = s;
    }
    line.length = s;
}

// One cross section of the road: where it stands and how far each side reaches.
struct Station {
    double s, x, y, z, dx, dy, halfWidth, bank;
    double extentLeft, extentRight;  // metres from the centre to the walls
    double pitWidth;                 // the pit side's run-off width here (0 off the pit lane)
};

double Wrap(double s, double length)
{
    s = std::fmod(s, length);
    return s < 0 ? s + length : s;
}

float Heading(double dx, double dy)
{
    return DetAtan2(static_cast<float>(-dx), static_cast<float>(dy));
}

int32_t Fx(double metres)
{
    return FxFromFloat(static_cast<float>(metres));
}

WorldMaterial MakeMaterial(const char* name, int kind, uint32_t rgb, const char* texture)
{
    WorldMaterial m;
    std::snprintf(m.Name, sizeof m.Name, "%s", name);
    if (texture)
        std::snprintf(m.Texture, sizeof m.Texture, "%s", texture);
    m.Kind = static_cast<uint8_t>(kind);
    m.Tint[0] = m.Tint[1] = m.Tint[2] = m.Tint[3] = 255;
    m.Extra[0] = m.Extra[1] = 64;
    m.Rows = 1;
    m.Columns = 1;
    m.PaletteCount = 1;
    m.Palette = {rgb};
    m.ColumnEdges = {65536};
    m.Cells = {0};
    return m;
}

// A textured material: the texture carries the colour, so the material's own colour is white
// and only the light shades it. uScale and vScale are the texture's repeats (in 1/64) across a
// strip and along one texture length of its surface.
WorldMaterial TexturedMaterial(const char* name, int kind, int texture, int uScale, int vScale)
{
    WorldMaterial m = MakeMaterial(name, kind, 0xFFFFFF, GroundTextureName(texture));
    m.Extra[0] = static_cast<uint8_t>(uScale);
    m.Extra[1] = static_cast<uint8_t>(vScale);
    return m;
}

// The scenery's materials, after the boards: flag poles, the land beyond the track, the far
// hills, one cloth per flag design and the right-hand walls' twin of every board.
void AddSceneryMaterials(const VenueDesc& v, MaterialTable& table)
{
    table.Materials.push_back(MakeMaterial("pole", 9, 0xD8D8D8, nullptr));
    table.Materials.push_back(MakeMaterial("land", 2, 0x3C8A4A, nullptr));
    table.Materials.push_back(MakeMaterial("hills", 2, 0x4A7048, nullptr));
    for (int d = 0; d < FLAG_DESIGNS; ++d) {
        std::string name = "flag" + std::to_string(d + 1);
        table.Materials.push_back(
            MakeMaterial(name.c_str(), 9, 0xFFFFFF, FlagPictureName(d).c_str()));
    }
    for (int b = 0; b < static_cast<int>(v.Boards.size()); ++b)
        table.Materials.push_back(
            MakeMaterial("boardR", 9, 0xE0E0E0, BoardPictureName(v, b, true).c_str()));
}

int FindMaterial(const MaterialTable& table, const char* name)
{
    for (size_t i = 0; i < table.Materials.size(); ++i)
        if (std::strcmp(table.Materials[i].Name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

void BuildMaterials(const VenueDesc& v, MaterialTable& table)
{
    table.Materials.clear();
    // The road's texture spans its width; the kerb's spans the kerb and holds four stripes
    // along; grass bands run along the road, each half a texture across; a wall's texture
    // spans its height.
    table.Materials.push_back(TexturedMaterial("asphalt", 0, TEX_ASPHALT, 64, 64));
    table.Materials.push_back(TexturedMaterial("kerb", 1, TEX_KERB, 64, 64));
    table.Materials.push_back(TexturedMaterial("grass", 2, TEX_GRASS, 32, 64));
    table.Materials.push_back(TexturedMaterial("gravel", 4, TEX_GRAVEL, 64, 64));
    table.Materials.push_back(TexturedMaterial("wall", 9, TEX_WALL, 64, 64));
    table.Materials.push_back(TexturedMaterial("pitlane", 6, TEX_PIT, 64, 64));
    table.Materials.push_back(TexturedMaterial("dirt", 5, TEX_DIRT, 64, 64));
    table.Materials.push_back(
        MakeMaterial("board", 9, 0xE0E0E0, v.Boards.empty() ? nullptr : v.Boards[0].c_str()));
    for (size_t b = 1; b < v.Boards.size(); ++b)
        table.Materials.push_back(MakeMaterial("board", 9, 0xE0E0E0, v.Boards[b].c_str()));
    AddSceneryMaterials(v, table);
    table.Count = static_cast<int32_t>(table.Materials.size());
}

// Texture coordinates of the curve surfaces. Along a surface v runs from 0 to its length over
// its texture length, and the next surface starts again at 0: a texture length that fits a
// whole number of times into the surface's length hides the joins. Strips of the materials
// that tile both ways keep the texture's scale across (fitted); the road, kerbs and walls
// spread one texture over their width.
void FitTextureLengths(VenueWorld& w)
{
    for (WorldEntity* e : w.Entities) {
        if (e->TypeId() != ENT_SURFACE)
            continue;
        auto* s = static_cast<CurveSurface*>(e);
        double length = s->SurfaceLength / 65536.0;
        double repeats = std::max(1.0, std::floor(length / TEXTURE_LENGTH + 0.5));
        if (length > 0)
            s->TextureLength = static_cast<float>(length / repeats);
        for (int k = 0; k < s->StripCount; ++k) {
            int m = s->Strips[k].StripMaterial;
            bool fitted = m == VM_GRASS || m == VM_GRAVEL || m == VM_PIT || m == VM_DIRT;
            s->Strips[k].StripTextureFit = fitted ? 1 : 0;
        }
    }
}

// Spatial buckets of one configuration's surfaces for the checks.
struct SurfaceBuckets {
    static constexpr int32_t CELL = 32 << 16;
    std::unordered_map<int64_t, std::vector<CurveSurface*>> cells;

    static int64_t Key(int32_t cx, int32_t cy)
    {
        return (static_cast<int64_t>(cx) << 32) ^ static_cast<uint32_t>(cy);
    }
    void Add(CurveSurface* s)
    {
        for (int32_t cx = s->MinX / CELL - 1; cx <= s->MaxX / CELL + 1; ++cx)
            for (int32_t cy = s->MinY / CELL - 1; cy <= s->MaxY / CELL + 1; ++cy)
                cells[Key(cx, cy)].push_back(s);
    }
    const std::vector<CurveSurface*>* Near(int32_t x, int32_t y) const
    {
        auto it = cells.find(Key(x / CELL, y / CELL));
        return it == cells.end() ? nullptr : &it->second;
    }
};

// The ground under (x, y) probed from z + reach down to z - reach: the material hit, or null.
const WorldMaterial* ProbeAt(const SurfaceBuckets& buckets, double x, double y, double z,
                             double reach = 2.0)
{
    FxVector P = {Fx(x), Fx(y), Fx(z - reach)};
    FxVector D = {0, 0, Fx(-2.0 * reach)};
    const std::vector<CurveSurface*>* near = buckets.Near(P.x, P.y);
    if (!near)
        return nullptr;
    ContactProbe probe{};
    bool hit = false;
    for (CurveSurface* s : *near)
        if (s->SurfaceInReach(P.x, P.y, 0))
            hit |= s->ProbeSurface(P, D, probe, nullptr, nullptr, nullptr) != 0;
    return hit ? probe.HitSurface : nullptr;
}

void BucketsFor(const VenueWorld& w, int config, SurfaceBuckets& b)
{
    for (int i : w.Configs[static_cast<size_t>(config)].Surfaces)
        b.Add(static_cast<CurveSurface*>(w.Entities[static_cast<size_t>(i)]));
}

SectionEntity* NewSection(double x, double y, float heading, const double* lateral,
                          const double* height, const double* slope, int count)
{
    auto* s = static_cast<SectionEntity*>(NewSectionEntity(Fx(x), Fx(y), 0));
    s->Heading = heading;
    s->PointCount = static_cast<uint8_t>(count);
    s->Points = new SectionPoint[static_cast<size_t>(count)];
    for (int i = 0; i < count; ++i) {
        s->Points[i].Lateral = Fx(lateral[i]);
        s->Points[i].PointHeight = Fx(height[i]);
        s->Points[i].HeightSlope = slope ? static_cast<float>(slope[i]) : 0.0f;
    }
    return s;
}

ModelObject* NewSpot(double x, double y, double z, float heading, int number, bool slot,
                     int32_t mask)
{
    ModelObject* m = ModelObjectNew(Fx(x), Fx(y), 0);
    WorldEntityInit(*m);
    m->Heading = heading;
    m->Height = static_cast<float>(z);
    m->ModelFlags = MODEL_FLAG_NEW | MODEL_FLAG_START_MARK | (slot ? MODEL_FLAG_SLOT : 0);
    m->PositionNumber = static_cast<uint8_t>(number);
    m->DefIndex = -1;
    m->ConfigMask = mask;
    return m;
}

struct RouteBuilder {
    const VenueDesc& v;
    const VenueConfig& c;
    VenueWorld& w;
    VenueConfigBuild& out;
    int configNumber;  // 1-based
    int cameraBudget;
    std::string* error;
    CentreLine line;
    std::vector<Station> st;

    // Height of the road's plane at lat metres across the station (banking included).
    double HeightAt(const Station& a, double lat) const
    {
        return a.z + lat * DetTan(float(a.bank * DEG));
    }

    bool MakeStations()
    {
        for (size_t i = 0; i < c.Route.size(); ++i) {
            const VenuePoint& a = v.Points[static_cast<size_t>(c.Route[i])];
            const VenuePoint& b = v.Points[static_cast<size_t>(c.Route[(i + 1) % c.Route.size()])];
            if (std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y)) < 5.0) {
                Fail(error, c.Name + ": route points " + a.Label + " and " + b.Label +
                                " are less than 5 m apart");
                return false;
            }
        }
        BuildCentreLine(v, c, line);
        double L = line.length;
        if (L < 200) {
            Fail(error, c.Name + ": the lap is shorter than 200 m");
            return false;
        }
        std::vector<double> at = {0.0};
        double lastS = 0, lx, ly;
        line.Dir(0, lx, ly);
        for (const Sample& p : line.samples) {
            double dx, dy;
            line.Dir(p.s, dx, dy);
            double turn = std::fabs(DetAtan2(float(lx * dy - ly * dx), float(lx * dx + ly * dy)));
            double d = p.s - lastS;
            if (p.s >= L - MIN_STATION_STEP)
                break;
            if (d >= MAX_STATION_STEP || (turn >= STATION_TURN && d >= MIN_STATION_STEP)) {
                at.push_back(p.s);
                lastS = p.s;
                lx = dx;
                ly = dy;
            }
        }
        // Splits a last gap that is longer than a step.
        if (L - at.back() > MAX_STATION_STEP)
            at.push_back((at.back() + L) / 2);
        for (double s : at) {
            Sample p = line.At(s);
            Station a{};
            a.s = s;
            a.x = p.x;
            a.y = p.y;
            a.z = p.z;
            line.Dir(s, a.dx, a.dy);
            a.halfWidth = p.w / 2;
            a.bank = p.bank;
            double left = c.RunoffLeft, right = c.RunoffRight;
            if (c.PitSide != 0 && s >= c.PitFrom && s <= c.PitTo) {
                double wide = PitLaneWidth(s);
                (c.PitSide < 0 ? left : right) = wide;
                a.pitWidth = wide;
            }
            a.extentLeft = a.halfWidth + c.Kerb + left;
            a.extentRight = a.halfWidth + c.Kerb + right;
            st.push_back(a);
        }
        return Unfold() && Apart();
    }

    // Parts of the lap more than 200 m apart along it must not share ground: their walls
    // would stand across each other's road.
    bool Apart()
    {
        double L = line.length;
        for (size_t i = 0; i < st.size(); ++i)
            for (size_t j = i + 1; j < st.size(); ++j) {
                double along = st[j].s - st[i].s;
                if (std::min(along, L - along) < 200.0)
                    continue;
                double reach = std::max(st[i].extentLeft, st[i].extentRight) +
                               std::max(st[j].extentLeft, st[j].extentRight);
                double d = std::sqrt((st[j].x - st[i].x) * (st[j].x - st[i].x) +
                                     (st[j].y - st[i].y) * (st[j].y - st[i].y));
                if (d < reach) {
                    Fail(error, c.Name + ": the road at " + std::to_string(int(st[i].s)) +
                                    " m and at " + std::to_string(int(st[j].s)) +
                                    " m share ground");
                    return false;
                }
            }
        return true;
    }

    // The inner side of a bend must not fold over itself: each side reaches at most 80 % of
    // the way to where the section's line crosses one of its four neighbours' on each side.
    bool Unfold()
    {
        size_t n = st.size();
        std::vector<double> left(n), right(n);
        for (size_t j = 0; j < n; ++j) {
            left[j] = st[j].extentLeft;
            right[j] = st[j].extentRight;
            for (size_t d = 1; d <= 4; ++d)
                for (size_t k : {(j + n - d) % n, (j + d) % n}) {
                    const Station& a = st[j];
                    const Station& b = st[k];
                    // Lines a + t ra and b + u rb with r = (dy, -dx); solve for t.
                    double rax = a.dy, ray = -a.dx, rbx = b.dy, rby = -b.dx;
                    double det = rax * (-rby) - ray * (-rbx);
                    if (std::fabs(det) < 1e-9)
                        continue;
                    double ex = b.x - a.x, ey = b.y - a.y;
                    double t = (ex * (-rby) - ey * (-rbx)) / det;
                    double& side = t < 0 ? left[j] : right[j];
                    side = std::min(side, 0.8 * std::fabs(t));
                }
            if (std::min(left[j], right[j]) < st[j].halfWidth + c.Kerb + 1.0) {
                Fail(error, c.Name + ": the bend at " + std::to_string(int(st[j].s)) +
                                " m is too tight for the road width");
                return false;
            }
        }
        // Reach changes by at most 0.3 m per metre along, so the walls run smoothly round
        // the narrowed bends.
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t j = 0; j < n; ++j) {
                size_t k = (j + 1) % n;
                double gap = std::sqrt((st[k].x - st[j].x) * (st[k].x - st[j].x) +
                                       (st[k].y - st[j].y) * (st[k].y - st[j].y));
                for (std::vector<double>* e : {&left, &right}) {
                    double& a = (*e)[j];
                    double& b = (*e)[k];
                    double most = std::min(a, b) + 0.3 * gap;
                    if (a > most + 1e-9 || b > most + 1e-9) {
                        a = std::min(a, most);
                        b = std::min(b, most);
                        changed = true;
                    }
                }
            }
        }
        for (size_t j = 0; j < n; ++j) {
            st[j].extentLeft = left[j];
            st[j].extentRight = right[j];
        }
        return true;
    }

    double SurfaceMid(size_t j) const
    {
        double a = st[j].s, b = j + 1 < st.size() ? st[j + 1].s : line.length;
        return (a + b) / 2;
    }
    size_t SurfaceAt(double s) const
    {
        s = Wrap(s, line.length);
        size_t j = static_cast<size_t>(
            std::upper_bound(st.begin(), st.end(), s,
                             [](double v, const Station& a) { return v < a.s; }) -
            st.begin());
        return j == 0 ? 0 : j - 1;
    }
    int RoadMaterial(double s) const
    {
        for (const VenueStretch& r : c.Stretches)
            if (s >= r.From && s < r.To)
                return r.Material;
        return VM_ASPHALT;
    }

    void Points(const Station& a, double* lat, double* z) const
    {
        double h = a.halfWidth, k = c.Kerb;
        const double l[SECTION_POINTS] = {-a.extentLeft, -a.extentLeft, -(h + k),     -h, h,
                                          h + k,         a.extentRight, a.extentRight};
        for (int i = 0; i < SECTION_POINTS; ++i) {
            lat[i] = l[i];
            z[i] = HeightAt(a, l[i]);
        }
        z[0] += c.WallHeight;
        z[SECTION_POINTS - 1] += c.WallHeight;
    }

    void PointWorld(const Station& a, double lat, double& x, double& y) const
    {
        x = a.x + lat * a.dy;
        y = a.y - lat * a.dx;
    }

    void MakeSurfaces()
    {
        size_t n = st.size();
        int firstSection = static_cast<int>(w.Entities.size());
        std::vector<std::array<double, SECTION_POINTS>> lat(n), z(n);
        for (size_t j = 0; j < n; ++j)
            Points(st[j], lat[j].data(), z[j].data());
        for (size_t j = 0; j < n; ++j) {
            size_t p = (j + n - 1) % n, q = (j + 1) % n;
            double slope[SECTION_POINTS];
            for (int i = 0; i < SECTION_POINTS; ++i) {
                double ax, ay, bx, by;
                PointWorld(st[p], lat[p][i], ax, ay);
                PointWorld(st[q], lat[q][i], bx, by);
                double d = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
                slope[i] = d > 0.1 ? (z[q][i] - z[p][i]) / d : 0.0;
            }
            SectionEntity* s = NewSection(st[j].x, st[j].y, Heading(st[j].dx, st[j].dy),
                                          lat[j].data(), z[j].data(), slope, SECTION_POINTS);
            s->ConfigMask = out.Mask;
            w.Entities.push_back(s);
        }
        double L = line.length;
        size_t finish = SurfaceAt(c.Finish);
        std::vector<size_t> checkpoints;
        for (int k = 1; k <= c.Checkpoints; ++k)
            checkpoints.push_back(SurfaceAt(c.Finish + L * k / (c.Checkpoints + 1)));
        int boards = static_cast<int>(v.Boards.size());
        for (size_t j = 0; j < n; ++j) {
            double mid = SurfaceMid(j);
            int runL = c.RunoffMaterial, runR = c.RunoffMaterial;
            if (c.PitSide != 0 && mid >= c.PitFrom && mid <= c.PitTo)
                (c.PitSide < 0 ? runL : runR) = VM_PIT;
            int wall = VM_WALL, wallRight = VM_WALL;
            if (boards > 0 && j % 6 == 3) {
                int b = static_cast<int>(j / 6 % boards);
                wall = b == 0 ? VM_BOARD : VM_COUNT + b - 1;
                // The right wall's strip runs from its foot up and its length runs away to
                // the viewer's left: its board shows the picture turned half round.
                wallRight = w.BoardRightMaterial + b;
            }
            std::vector<std::pair<int, int>> strips;
            std::vector<int> mats = {wall,    runL, VM_KERB,  RoadMaterial(mid),
                                     VM_KERB, runR, wallRight};
            for (int i = 0; i + 1 < SECTION_POINTS; ++i)
                strips.push_back({i, i + 1});
            CurveSurface* s = NewTestSurface(firstSection + static_cast<int>(j),
                                             firstSection + static_cast<int>((j + 1) % n),
                                             SECTION_POINTS, strips, VM_ASPHALT, mats);
            s->ConfigMask = out.Mask;
            if (j == finish) {
                s->Checkpoint = 1;
                s->CheckpointMask = out.Mask;
            }
            for (size_t k = 0; k < checkpoints.size(); ++k)
                if (j == checkpoints[k] && j != finish) {
                    s->Checkpoint = static_cast<uint8_t>(k + 2);
                    s->CheckpointMask = out.Mask;
                }
            out.Surfaces.push_back(static_cast<int>(w.Entities.size()));
            w.Entities.push_back(s);
        }
        out.FinishNode = static_cast<int>(finish);
    }

    // The pit side's run-off width at s along the lap: it widens from the run-off to the pit
    // lane's width over the ramps at the lane's two ends.
    double PitLaneWidth(double s) const
    {
        double f = std::clamp(std::min(s - c.PitFrom, c.PitTo - s) / PIT_RAMP, 0.0, 1.0);
        double run = c.PitSide < 0 ? c.RunoffLeft : c.RunoffRight;
        return run * (1 - f) + c.PitWidth * f;
    }

    // Lateral offset (m, right positive) of the pit lane's middle at s. At the lane's two ends
    // it lies on the road, PIT_JOIN_INSET inside its edge, so that the joins to the racing
    // line run on tarmac; over the ramps it eases out across the kerb to the lane's middle.
    double PitLaneOffset(double s) const
    {
        double f = std::clamp(std::min(s - c.PitFrom, c.PitTo - s) / PIT_RAMP, 0.0, 1.0);
        double ease = f * f * (3 - 2 * f);
        double half = line.At(s).w / 2;
        double inner = half - PIT_JOIN_INSET, outer = half + c.Kerb + PitLaneWidth(s) / 2;
        return c.PitSide * (inner + (outer - inner) * ease);
    }

    void MakePath()
    {
        size_t n = st.size();
        out.Route = std::make_unique<Path>();
        Path& p = *out.Route;
        p.Flags = PATH_CLOSED | PATH_TIMING | (c.Reversible ? PATH_REVERSIBLE : 0);
        p.NodeCount = static_cast<int32_t>(n);
        p.Nodes = new PathNode[n];
        for (size_t j = 0; j < n; ++j) {
            double s = SurfaceMid(j);
            Sample a = line.At(s), b = line.At(s + 0.5), bb = line.At(s - 0.5);
            double dx = b.x - bb.x, dy = b.y - bb.y, dz = b.z - bb.z;
            double l = std::sqrt(dx * dx + dy * dy + dz * dz);
            PathNode& node = p.Nodes[j];
            node.Pos = {Fx(a.x), Fx(a.y), Fx(a.z)};
            node.DirX = static_cast<float>(dx / l);
            node.DirY = static_cast<float>(dy / l);
            node.DirZ = static_cast<float>(dz / l);
            node.Left = node.SmoothLeft = static_cast<float>(-a.w / 2);
            node.Right = node.SmoothRight = static_cast<float>(a.w / 2);
            node.Lanes[0].Offset = -1;
            node.Lanes[2].Offset = 1;
        }
        PathSmoothLimits(p.Nodes, p.NodeCount, 1.0f);
        if (c.PitSide != 0) {
            int count = std::max(2, static_cast<int>((c.PitTo - c.PitFrom) / PIT_NODE_STEP));
            p.SecondNodeCount = count;
            p.SecondNodes = new PathNode[static_cast<size_t>(count)];
            for (int i = 0; i < count; ++i) {
                double s = c.PitFrom + (c.PitTo - c.PitFrom) * i / (count - 1);
                const Station& a = st[SurfaceAt(s)];
                Sample cl = line.At(s);
                double dx, dy;
                line.Dir(s, dx, dy);
                double o = PitLaneOffset(s), lane = PitLaneWidth(s);
                // The chain's own heading: it leans across the road where it peels off.
                double slope = PitLaneOffset(s + 0.5) - PitLaneOffset(s - 0.5);
                double hx = dx + slope * dy, hy = dy - slope * dx;
                double hl = std::sqrt(hx * hx + hy * hy);
                PathNode& node = p.SecondNodes[i];
                node.Kind = 8;
                node.Pos = {Fx(cl.x + o * dy), Fx(cl.y - o * dx), Fx(HeightAt(a, o))};
                node.DirX = static_cast<float>(hx / hl);
                node.DirY = static_cast<float>(hy / hl);
                node.Left = node.SmoothLeft = static_cast<float>(-(lane / 2 - 0.5));
                node.Right = node.SmoothRight = static_cast<float>(lane / 2 - 0.5);
                node.Lanes[0].Offset = -1;
                node.Lanes[2].Offset = 1;
            }
        }
        p.LightMapCount = static_cast<int32_t>(v.Lights.size());
        p.LightMaps = new PathLightMap[v.Lights.size()];
        p.FinishNode = out.FinishNode;
        for (size_t j = 0; j < n; ++j) {
            const PathNode& node = p.Nodes[j];
            TrackMapNode m;
            m.X = node.Pos.x;
            m.Y = node.Pos.y;
            m.Z = node.Pos.z;
            m.DirX = node.DirX;
            m.DirY = node.DirY;
            m.DirZ = node.DirZ;
            m.LeftA = node.Left;
            m.RightA = node.Right;
            m.LeftB = node.SmoothLeft;
            m.RightB = node.SmoothRight;
            out.MapNodes.push_back(m);
        }
        out.CentreLength = static_cast<float>(line.length);
    }

    void Spot(double s, double lateral, bool reversed, int number, bool slot, int32_t mask)
    {
        const Station& a = st[SurfaceAt(s)];
        Sample cl = line.At(s);
        double dx, dy;
        line.Dir(s, dx, dy);
        float h = Heading(dx, dy) + (reversed ? static_cast<float>(PI) : 0.0f);
        w.Entities.push_back(NewSpot(cl.x + lateral * dy, cl.y - lateral * dx, HeightAt(a, lateral),
                                     h, number, slot, mask));
    }

    // A pit box on the car slot's spot: what the pit rules and the drivers look for. The world
    // lists every pit box in the loaded configuration's pit zones whichever configuration it
    // was placed for, so configurations sharing a pit lane share the boxes: a slot within
    // reach of an earlier configuration's box adds its bits to it. The reversed slots stand
    // on the same spots, so one box serves both directions.
    void PitBox(const ModelObject& slot)
    {
        ++out.PitBoxes;
        for (WorldEntity* e : w.Entities) {
            if (e->TypeId() != ENT_MODEL)
                continue;
            auto* box = static_cast<ModelObject*>(e);
            double ex = (box->X - slot.X) / 65536.0, ey = (box->Y - slot.Y) / 65536.0;
            if (box->DefIndex == VENUE_PIT_BOX_DEF &&
                ex * ex + ey * ey < VENUE_PIT_BOX_SHARE * VENUE_PIT_BOX_SHARE) {
                box->ConfigMask |= out.Mask;
                return;
            }
        }
        ModelObject* m = ModelObjectNew(slot.X, slot.Y, 0);
        WorldEntityInit(*m);
        m->Heading = slot.Heading;
        m->Height = slot.Height;
        m->ModelFlags = MODEL_FLAG_NEW;
        m->PositionNumber = slot.PositionNumber;
        m->DefIndex = VENUE_PIT_BOX_DEF;
        m->ConfigMask = out.Mask;
        w.Entities.push_back(m);
    }

    // Candidate trees every TreeSpacing metres down each verge, a little way beyond the wall
    // at a varying distance; the ones that stand on or near any configuration's ground are
    // dropped once every configuration is built.
    void MakeTrees(std::vector<TreeEntity*>& trees)
    {
        if (v.TreeSpacing <= 0)
            return;
        uint32_t seed = 0x9e3779b9u * static_cast<uint32_t>(configNumber) + 17u;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0;
        };
        for (int side = -1; side <= 1; side += 2) {
            double s = v.TreeSpacing * (side < 0 ? 0.25 : 0.75);
            for (; s < line.length; s += v.TreeSpacing * (0.7 + 0.6 * next())) {
                const Station& a = st[SurfaceAt(s)];
                Sample cl = line.At(s);
                double dx, dy;
                line.Dir(s, dx, dy);
                double extent = side < 0 ? a.extentLeft : a.extentRight;
                double lateral = side * (extent + VENUE_TREE_CLEARANCE + 2.0 + 10.0 * next());
                auto* t = TreeEntityNew(Fx(cl.x + lateral * dy), Fx(cl.y - lateral * dx));
                WorldEntityInit(*t);
                t->LeafTexture = static_cast<int32_t>(next() * TREE_LEAF_TEXTURES) % 4;
                t->Seed = static_cast<int32_t>(seed & 0x7fffffff);
                t->TrunkLength = static_cast<float>(2.0 + 2.0 * next());
                t->TrunkRadius = static_cast<float>(0.25 + 0.15 * next());
                t->TipCount = 16;
                t->LeafWidth = t->LeafHeight = static_cast<float>(2.0 + 1.0 * next());
                t->BaseHeight = static_cast<float>(HeightAt(a, side * extent));
                t->TreeFlags = TREE_RANDOM_LENGTH;
                t->LeafColour[1] = static_cast<uint8_t>(95 + 40 * next());
                t->ConfigMask = out.Mask;
                trees.push_back(t);
            }
        }
    }

    // Flags on poles behind both walls at the finish line, 6 m apart along the lap.
    void MakeFlags()
    {
        for (int side = -1; side <= 1; side += 2)
            for (int i = 0; i < v.FinishFlags; ++i) {
                double s = Wrap(c.Finish + (i - (v.FinishFlags - 1) / 2.0) * 6.0, line.length);
                const Station& a = st[SurfaceAt(s)];
                Sample cl = line.At(s);
                double dx, dy;
                line.Dir(s, dx, dy);
                double extent = side < 0 ? a.extentLeft : a.extentRight;
                double lateral = side * (extent + 2.0);
                const int32_t x = Fx(cl.x + lateral * dy), y = Fx(cl.y - lateral * dx);
                const double foot = HeightAt(a, side * extent);
                auto* f = ClothFlagNew(x, y);
                WorldEntityInit(*f);
                f->TopHeight = static_cast<float>(foot + VENUE_FLAG_TOP);
                f->ClothLength = 2.0f;
                f->ClothDrop = 1.4f;
                // The designs in turn, the other side starting one on.
                int design = (i + (side > 0 ? 1 : 0)) % FLAG_DESIGNS;
                f->MaterialIndex = static_cast<uint16_t>(w.FlagMaterial + design);
                f->ConfigMask = out.Mask;
                w.Entities.push_back(f);
                ++out.Flags;
                // The pole stands on the spot of the cloth's fixed edge and reaches a little
                // above its top.
                ModelObject* pole = ModelObjectNew(x, y, 0);
                WorldEntityInit(*pole);
                pole->Height = static_cast<float>(foot);
                pole->ModelFlags = MODEL_FLAG_NEW;
                pole->DefIndex = VENUE_POLE_DEF;
                pole->ConfigMask = out.Mask;
                w.Entities.push_back(pole);
            }
    }

    void MakeStartObjects()
    {
        double L = line.length;
        int32_t fwd = 1 << configNumber, rev = 1 << (configNumber + 16);
        for (int dir = 0; dir < (c.Reversible ? 2 : 1); ++dir) {
            int32_t mask = dir ? rev : fwd;
            double sign = dir ? 1.0 : -1.0;
            for (int i = 0; i < VENUE_START_POSITIONS; ++i) {
                int row = i / 2, col = i % 2;
                double s = Wrap(c.Finish + sign * (10.0 + row * 10.0 + col * 5.0), L);
                double half = line.At(s).w / 2;
                double lateral = (col ? 0.5 : -0.5) * half * (dir ? -1 : 1);
                Spot(s, lateral, dir != 0, i + 1, false, mask);
            }
            if (c.PitSide != 0) {
                double from = c.PitFrom + PIT_RAMP + PIT_BOX_LEAD;
                double len = c.PitTo - PIT_RAMP - PIT_BOX_LEAD - from;
                for (int i = 0; i < VENUE_START_POSITIONS; ++i) {
                    int box = dir ? VENUE_START_POSITIONS - 1 - i : i;
                    double s = from + len * (box + 0.5) / VENUE_START_POSITIONS;
                    // A box stands PIT_BOX_OUT inside the lane's outer edge, where a car
                    // stopped at it leaves the middle of the lane, the drivers' way, free; where
                    // the lane bends and that lies outside the pit zones' rectangles, 1/10 of
                    // the lane's width outside its middle, or in the middle.
                    const double inner = line.At(s).w / 2 + c.Kerb;
                    const double out[3] = {std::max(c.PitWidth - PIT_BOX_OUT, c.PitWidth * 0.6),
                                           c.PitWidth * 0.6, c.PitWidth * 0.5};
                    double o = c.PitSide * (inner + out[2]);
                    for (double a : out) {
                        if (InPitZone(s, c.PitSide * (inner + a))) {
                            o = c.PitSide * (inner + a);
                            break;
                        }
                    }
                    Spot(s, o, dir != 0, i + 1, true, mask);
                    if (dir == 0)
                        PitBox(*static_cast<ModelObject*>(w.Entities.back()));
                }
                if (dir == 0)
                    out.Slots = VENUE_START_POSITIONS;
            }
        }
        out.StartPositions = VENUE_START_POSITIONS;
    }

    // Whether the point at s along the lap, lateral metres right of the centre line, lies in
    // one of this configuration's pit zones (as the race's zone test reads them).
    bool InPitZone(double s, double lateral) const
    {
        Sample cl = line.At(s);
        double dx, dy;
        line.Dir(s, dx, dy);
        double x = cl.x + lateral * dy, y = cl.y - lateral * dx;
        for (const VenueZone& z : w.Zones) {
            if (!(z.Mask & out.Mask))
                continue;
            double ex = x - z.X, ey = y - z.Y;
            double along = ey * std::sin(z.Heading) + ex * std::cos(z.Heading);
            double across = ey * std::cos(z.Heading) - ex * std::sin(z.Heading);
            if (std::fabs(along) < z.HalfLength && std::fabs(across) < z.HalfWidth)
                return true;
        }
        return false;
    }

    void MakePitZones()
    {
        if (c.PitSide == 0)
            return;
        double from = c.PitFrom + PIT_RAMP, to = c.PitTo - PIT_RAMP;
        // As many pieces as a world holds: the shorter the rectangles, the closer they keep
        // to a lane that bends, so the car slots near their ends stay inside.
        int pieces = MAX_PIT_ZONES;
        for (int i = 0; i < pieces; ++i) {
            // Neighbours overlap by PIT_ZONE_OVERLAP, so that no gap opens between them on
            // the outside of a bend; the zones' two outer ends stay where the lane is full.
            double a = from + (to - from) * i / pieces - (i > 0 ? PIT_ZONE_OVERLAP / 2 : 0);
            double b =
                from + (to - from) * (i + 1) / pieces + (i + 1 < pieces ? PIT_ZONE_OVERLAP / 2 : 0);
            double s = (a + b) / 2;
            Sample cl = line.At(s);
            double dx, dy;
            line.Dir(s, dx, dy);
            double o = c.PitSide * (cl.w / 2 + c.Kerb + c.PitWidth / 2);
            VenueZone z;
            z.X = static_cast<float>(cl.x + o * dy);
            z.Y = static_cast<float>(cl.y - o * dx);
            z.Heading = DetAtan2(static_cast<float>(dy), static_cast<float>(dx));
            z.HalfLength = static_cast<float>((b - a) / 2);
            z.HalfWidth = static_cast<float>(c.PitWidth / 2 - 0.5);
            z.Speed = c.PitSpeed;
            z.Mask = out.Mask;
            w.Zones.push_back(z);
            ++out.PitZones;
        }
    }

    // Cameras stand evenly round the lap, alternately left and right. The road is cut into
    // quads at boundaries every 35 degrees of turn or 150 m (spread evenly instead when the
    // configuration's share of the 256 camera points runs out); each quad is served by the
    // camera nearest its middle.
    void MakeCameras()
    {
        int k = std::min(c.Cameras, cameraBudget);
        if (k < 2)
            return;
        double L = line.length;
        std::vector<double> cuts = {Wrap(c.Finish, L)};
        {
            double last = 0, lx, ly;
            line.Dir(cuts[0], lx, ly);
            for (double d = 5.0; d < L - 20.0; d += 5.0) {
                double s = Wrap(cuts[0] + d, L), dx, dy;
                line.Dir(s, dx, dy);
                double turn =
                    std::fabs(DetAtan2(float(lx * dy - ly * dx), float(lx * dx + ly * dy)));
                if (turn >= 35.0 * DEG || d - last >= 150.0) {
                    cuts.push_back(s);
                    last = d;
                    lx = dx;
                    ly = dy;
                }
            }
        }
        size_t most = static_cast<size_t>(cameraBudget);
        if (cuts.size() > most) {
            cuts.clear();
            for (size_t i = 0; i < most; ++i)
                cuts.push_back(Wrap(c.Finish + L * static_cast<double>(i) / most, L));
        }
        int32_t firstPoint = static_cast<int32_t>(w.CameraPointX.size());
        for (double s : cuts) {
            const Station& a = st[SurfaceAt(s)];
            Sample cl = line.At(s);
            double dx, dy;
            line.Dir(s, dx, dy);
            double l = -(a.extentLeft + 15), r = a.extentRight + 15;
            w.CameraPointX.push_back(Fx(cl.x + l * dy));
            w.CameraPointY.push_back(Fx(cl.y - l * dx));
            w.CameraPointX.push_back(Fx(cl.x + r * dy));
            w.CameraPointY.push_back(Fx(cl.y - r * dx));
        }
        std::vector<double> at;
        std::vector<int32_t> index;
        for (int i = 0; i < k; ++i) {
            double s = Wrap(c.Finish + L * (i + 0.5) / k, L);
            const Station& a = st[SurfaceAt(s)];
            Sample cl = line.At(s);
            double dx, dy;
            line.Dir(s, dx, dy);
            double side = i % 2 ? a.extentRight + 4 : -(a.extentLeft + 4);
            auto* cam = static_cast<CameraEntity*>(
                NewCameraEntity(Fx(cl.x + side * dy), Fx(cl.y - side * dx), 0));
            cam->Height = static_cast<float>(HeightAt(a, side) + 6.0);
            cam->Heading = Heading(dx, dy);
            // The camera search knows no configurations: where the configurations' roads
            // share ground, a point may find another configuration's camera, which then must
            // exist there too. Every camera looks at its own stretch from beside it.
            at.push_back(s);
            index.push_back(static_cast<int32_t>(w.Entities.size()));
            w.Entities.push_back(cam);
            ++out.Cameras;
        }
        int32_t n = static_cast<int32_t>(cuts.size());
        for (int32_t i = 0; i < n; ++i) {
            double from = cuts[static_cast<size_t>(i)];
            double to = cuts[static_cast<size_t>((i + 1) % n)];
            double mid = Wrap(from + Wrap(to - from, L) / 2, L);
            size_t best = 0;
            double bestGap = L;
            for (size_t j = 0; j < at.size(); ++j) {
                double gap = std::fabs(at[j] - mid);
                gap = std::min(gap, L - gap);
                if (gap < bestGap) {
                    bestGap = gap;
                    best = j;
                }
            }
            int32_t l0 = firstPoint + 2 * i, r0 = l0 + 1;
            int32_t l1 = firstPoint + 2 * ((i + 1) % n), r1 = l1 + 1;
            AddTriangle(l0, r0, r1, index[best]);
            AddTriangle(l0, r1, l1, index[best]);
        }
    }

    // Stored so that a point inside is on the inner side of every edge (the camera search
    // counts a point outside when the cross product of an edge is above 0).
    void AddTriangle(int32_t a, int32_t b, int32_t c2, int32_t camera)
    {
        auto X = [&](int32_t i) { return static_cast<double>(w.CameraPointX[size_t(i)]); };
        auto Y = [&](int32_t i) { return static_cast<double>(w.CameraPointY[size_t(i)]); };
        double cross = (X(b) - X(a)) * (Y(c2) - Y(a)) - (Y(b) - Y(a)) * (X(c2) - X(a));
        VenueCameraTriangle t;
        t.A = a;
        t.B = cross > 0 ? b : c2;
        t.C = cross > 0 ? c2 : b;
        t.Camera = camera;
        w.CameraTriangles.push_back(t);
    }

    void MakeProbes()
    {
        size_t n = st.size();
        for (size_t j = 0; j < n; ++j) {
            const Station& a = st[j];
            const Station& b = st[(j + 1) % n];
            double sa = a.s, sb = j + 1 < n ? b.s : line.length;
            for (double t : {0.2, 0.5, 0.8}) {
                double s = sa + (sb - sa) * t;
                Sample cl = line.At(s);
                double dx, dy;
                line.Dir(s, dx, dy);
                double left = a.extentLeft + (b.extentLeft - a.extentLeft) * t - PROBE_MARGIN;
                double right = a.extentRight + (b.extentRight - a.extentRight) * t - PROBE_MARGIN;
                int steps = static_cast<int>(std::ceil((left + right) / 1.5));
                for (int i = 0; i <= steps; ++i) {
                    double o = -left + (left + right) * i / steps;
                    out.ProbeX.push_back(static_cast<float>(cl.x + o * dy));
                    out.ProbeY.push_back(static_cast<float>(cl.y - o * dx));
                    out.ProbeZ.push_back(
                        static_cast<float>(cl.z + o * DetTan(float(cl.bank * DEG))));
                }
            }
        }
    }
};

// The open paved area: flat surfaces in rows along y, walls along both x edges.
void BuildArea(const VenueDesc& v, VenueWorld& w, int32_t mask)
{
    const double step = 20.0;
    int cols = std::min(48, std::max(2, static_cast<int>(std::ceil((v.AreaX1 - v.AreaX0) / 12.0))));
    int rows = std::max(1, static_cast<int>(std::ceil((v.AreaY1 - v.AreaY0) / step)));
    double cx = (v.AreaX0 + v.AreaX1) / 2, half = (v.AreaX1 - v.AreaX0) / 2;
    int count = cols + 3;
    std::vector<double> lat(static_cast<size_t>(count)), z(static_cast<size_t>(count), 0.0);
    lat[0] = -half;
    z[0] = 1.2;
    for (int i = 0; i <= cols; ++i)
        lat[static_cast<size_t>(i + 1)] = -half + 2 * half * i / cols;
    lat[static_cast<size_t>(count - 1)] = half;
    z[static_cast<size_t>(count - 1)] = 1.2;
    int first = static_cast<int>(w.Entities.size());
    for (int r = 0; r <= rows; ++r) {
        double y = v.AreaY0 + (v.AreaY1 - v.AreaY0) * r / rows;
        SectionEntity* s = NewSection(cx, y, 0.0f, lat.data(), z.data(), nullptr, count);
        s->ConfigMask = mask;
        w.Entities.push_back(s);
    }
    std::vector<std::pair<int, int>> strips;
    std::vector<int> mats;
    for (int i = 0; i + 1 < count; ++i) {
        strips.push_back({i, i + 1});
        mats.push_back(i == 0 || i == count - 2 ? VM_WALL : VM_ASPHALT);
    }
    for (int r = 0; r < rows; ++r) {
        CurveSurface* s = NewTestSurface(first + r, first + r + 1, count, strips, VM_ASPHALT, mats);
        s->ConfigMask = mask;
        for (VenueConfigBuild& b : w.Configs)
            b.Surfaces.push_back(static_cast<int>(w.Entities.size()));
        w.Entities.push_back(s);
    }
    for (VenueConfigBuild& b : w.Configs) {
        for (double y = v.AreaY0 + 0.5; y < v.AreaY1; y += 2.0)
            for (double x = v.AreaX0 + PROBE_MARGIN; x < v.AreaX1 - PROBE_MARGIN; x += 2.0) {
                b.ProbeX.push_back(static_cast<float>(x));
                b.ProbeY.push_back(static_cast<float>(y));
                b.ProbeZ.push_back(0.0f);
            }
    }
}

// Keeps the trees that stand clear of every configuration's ground (VENUE_TREE_CLEARANCE beyond
// the walls of any station within reach along its road) and counts them per configuration.
void PlaceTrees(VenueWorld& w, std::vector<TreeEntity*>& trees, const std::vector<Station>& st)
{
    for (TreeEntity* t : trees) {
        double x = t->X / 65536.0, y = t->Y / 65536.0;
        bool clear = true;
        for (const Station& a : st) {
            double ex = x - a.x, ey = y - a.y;
            double along = ex * a.dx + ey * a.dy, lateral = ex * a.dy - ey * a.dx;
            if (std::fabs(along) <= MAX_STATION_STEP &&
                lateral >= -a.extentLeft - VENUE_TREE_CLEARANCE &&
                lateral <= a.extentRight + VENUE_TREE_CLEARANCE) {
                clear = false;
                break;
            }
        }
        if (!clear) {
            delete t;
            continue;
        }
        w.Entities.push_back(t);
        for (VenueConfigBuild& b : w.Configs)
            if (b.Mask & t->ConfigMask)
                ++b.Trees;
    }
    trees.clear();
}

// Every route's light maps from its walls and the trees that stand in its configuration.
void BakeVenueLight(VenueWorld& w, const std::vector<LightWalls>& walls)
{
    for (size_t i = 0; i < w.Configs.size() && i < walls.size(); ++i) {
        VenueConfigBuild& b = w.Configs[i];
        if (!b.Route)
            continue;
        std::vector<LightCaster> crowns;
        for (WorldEntity* e : w.Entities) {
            if (e->TypeId() != ENT_TREE)
                continue;
            const auto* t = static_cast<const TreeEntity*>(e);
            if (!(t->ConfigMask & b.Mask))
                continue;
            // The crown sits on the trunk, about as wide as the trunk is long.
            crowns.push_back({t->X / 65536.0, t->Y / 65536.0, t->BaseHeight + 2.2 * t->TrunkLength,
                              1.0 + 0.8 * t->TrunkLength});
        }
        BakePathLightMaps(*b.Route, w.Lights, walls[i], crowns);
    }
}

void BuildPitBoxDef(VenueWorld& w)
{
    RoundShape& shape = w.PitBoxShape;
    RoundShapeInit(shape);
    std::snprintf(shape.ShapeName, sizeof(shape.ShapeName), "PITBOX");
    shape.Segments = 12;
    shape.Profile.items = {{0.0f, 0.02f}, {1.2f, 0.02f}, {1.2f, 0.0f}};  // radius, height (m)
    shape.Profile.count = 3;
    RoundBand top;
    top.Material = VM_KERB;
    top.CurveA = 0;
    top.CurveB = 1;
    RoundBand edge = top;
    edge.CurveA = 1;
    edge.CurveB = 2;
    shape.Bands = {top, edge};
    shape.BandCount = 2;
    ObjectDef def;
    def.ObjKind = OBJ_KIND_ROUND;
    def.ObjByte3 = 1;
    def.PhysicsKind = OBJ_NO_PHYSICS;
    def.Shape = &shape;
    w.ObjectDefs.push_back(def);
}

// Definition VENUE_POLE_DEF: a grey pole 0.12 m thick with a flat cap, from the ground to
// VENUE_POLE_ABOVE_CLOTH above the flag cloths' top; nothing hits it (it stands behind the
// walls).
void BuildPoleDef(VenueWorld& w)
{
    RoundShape& shape = w.PoleShape;
    RoundShapeInit(shape);
    std::snprintf(shape.ShapeName, sizeof(shape.ShapeName), "POLE");
    shape.Segments = 8;
    const float top = static_cast<float>(VENUE_FLAG_TOP) + VENUE_POLE_ABOVE_CLOTH;
    shape.Profile.items = {{0.0f, top}, {0.06f, top}, {0.06f, 0.0f}};  // radius, height (m)
    shape.Profile.count = 3;
    RoundBand cap;
    cap.Material = static_cast<uint16_t>(w.PoleMaterial);
    cap.CurveA = 0;
    cap.CurveB = 1;
    RoundBand side = cap;
    side.CurveA = 1;
    side.CurveB = 2;
    shape.Bands = {cap, side};
    shape.BandCount = 2;
    ObjectDef def;
    def.ObjKind = OBJ_KIND_ROUND;
    def.PhysicsKind = OBJ_NO_PHYSICS;
    def.Shape = &shape;
    w.ObjectDefs.push_back(def);
}

// The land around the venue out to VENUE_LAND_RADIUS, so that the sky's horizon meets
// ground. VENUE_LAND_WEDGES curve surfaces between radial sections round the middle of the
// venue's ground: a flat field VENUE_LAND_BELOW under the venue's lowest ground, reaching
// past the farthest wall, then fields rising into hills that grow towards the edge. The
// surfaces are neither ground nor solid: no car's contact ever finds them, and they stay out
// of the world's ground bounds and cell lists, so nothing on the road changes.
void BuildLand(VenueWorld& w)
{
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30, low = 1e30;
    for (WorldEntity* e : w.Entities) {
        if (e->TypeId() != ENT_SECTION)
            continue;
        auto* s = static_cast<SectionEntity*>(e);
        const double sx = s->X / 65536.0, sy = s->Y / 65536.0;
        const double ch = DetCosD(s->Heading), sh = DetSinD(s->Heading);
        for (int i = 0; i < s->PointCount; ++i) {
            const double l = s->Points[i].Lateral / 65536.0;
            x0 = std::min(x0, sx + l * ch);
            x1 = std::max(x1, sx + l * ch);
            y0 = std::min(y0, sy + l * sh);
            y1 = std::max(y1, sy + l * sh);
            low = std::min(low, s->Points[i].PointHeight / 65536.0);
        }
    }
    if (x0 > x1)
        return;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double reach = std::sqrt((x1 - cx) * (x1 - cx) + (y1 - cy) * (y1 - cy));
    const double base = low - VENUE_LAND_BELOW;
    // Ring radii (m): the middle, the flat field's edge past every wall, then the hills.
    const double r1 = reach + 150.0;
    // The field is cut into rings too: the drawing clips long triangles that reach behind
    // the eye, and smaller ones meet without gaps.
    const double radii[] = {0.0,
                            r1 / 3,
                            2 * r1 / 3,
                            r1,
                            r1 + 300.0,
                            r1 + 900.0,
                            std::max(r1 + 1500.0, 0.75 * VENUE_LAND_RADIUS),
                            std::max(r1 + 2000.0, VENUE_LAND_RADIUS)};
    constexpr int P = static_cast<int>(sizeof radii / sizeof radii[0]);
    // Height above the field of each ring: a random share of its greatest hill (m).
    const double hill[P] = {0.0, 0.0, 0.0, 0.0, 5.0, 25.0, 60.0, 110.0};
    uint32_t seed = 0x2545F491u;
    for (char ch : w.Code)
        seed = (seed ^ static_cast<uint8_t>(ch)) * 16777619u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0;
    };
    const int K = VENUE_LAND_WEDGES;
    std::vector<std::array<double, P>> z(K);
    for (int k = 0; k < K; ++k)
        for (int i = 0; i < P; ++i)
            z[static_cast<size_t>(k)][static_cast<size_t>(i)] =
                base + hill[i] * (hill[i] > 0.0 ? 0.25 + 0.75 * next() : 0.0);
    // Sections on the field's edge circle, each turned so that its lateral axis points away
    // from the middle (the right of travel round the circle anticlockwise); the angle is a
    // whole 16-bit angle so that the loader's turn matches the placement exactly.
    const int first = static_cast<int>(w.Entities.size());
    const double step = 2.0 * PI / K;
    double lat[P];
    for (int i = 0; i < P; ++i)
        lat[i] = radii[i] - r1;
    for (int k = 0; k < K; ++k) {
        const float heading = static_cast<float>((65536.0 / K * k + 0.5) / 10430.0);
        const double a = step * k;
        const double sx = cx + r1 * DetCosD(a), sy = cy + r1 * DetSinD(a);
        const auto& zk = z[static_cast<size_t>(k)];
        const auto& zp = z[static_cast<size_t>((k + K - 1) % K)];
        const auto& zq = z[static_cast<size_t>((k + 1) % K)];
        double slope[P];
        for (int i = 0; i < P; ++i) {
            const double chord = 2.0 * std::max(radii[i], 1.0) * DetSinD(step);
            slope[i] = (zq[static_cast<size_t>(i)] - zp[static_cast<size_t>(i)]) / chord;
        }
        SectionEntity* s = NewSection(sx, sy, heading, lat, zk.data(), slope, P);
        s->ConfigMask = -1;
        w.Entities.push_back(s);
    }
    std::vector<std::pair<int, int>> strips;
    std::vector<int> mats;
    for (int i = 0; i + 1 < P; ++i) {
        strips.push_back({i, i + 1});
        mats.push_back(hill[i + 1] > 25.0 ? w.HillMaterial : w.LandMaterial);
    }
    const double chord = 2.0 * r1 * DetSinD(step / 2);
    for (int k = 0; k < K; ++k) {
        CurveSurface* s =
            NewTestSurface(first + k, first + (k + 1) % K, P, strips, w.LandMaterial, mats);
        s->SurfaceFlags = 0;
        for (int i = 0; i < s->StripCount; ++i)
            s->Strips[i].StripSolid = 0;
        // A few rows round the circle.
        s->SegmentLength = static_cast<float>(chord / 8.0);
        s->TextureLength = 64.0f;
        s->ConfigMask = -1;
        w.LandSurfaces.push_back(static_cast<int>(w.Entities.size()));
        w.Entities.push_back(s);
    }
}

bool Link(VenueWorld& w, std::string* error)
{
    return LinkWorldPieces(w.Entities, w.Materials.Materials.data(), w.Materials.Count, error);
}

}  // namespace

VenueWorld::~VenueWorld()
{
    for (ObjectDef& def : ObjectDefs)
        def.Shape = nullptr;  // PitBoxShape and PoleShape are members
    for (WorldEntity* e : Entities) {
        e->FreeModel();
        delete e;
    }
}

bool BuildVenueWorld(const VenueDesc& v, VenueWorld& w, std::string* error)
{
    w.Code = v.Code;
    w.Name = v.Name;
    w.Lights = v.Lights;
    w.SeparateLighting = v.SeparateLighting;
    BuildMaterials(v, w.Materials);
    w.PoleMaterial = FindMaterial(w.Materials, "pole");
    w.LandMaterial = FindMaterial(w.Materials, "land");
    w.HillMaterial = FindMaterial(w.Materials, "hills");
    w.FlagMaterial = FindMaterial(w.Materials, "flag1");
    w.BoardRightMaterial = FindMaterial(w.Materials, "boardR");
    int routes = 0;
    for (const VenueConfig& c : v.Configs)
        routes += c.Route.empty() ? 0 : 1;
    // Each configuration's share of the camera points, in boundary pairs.
    int budget = routes ? VENUE_MAX_CAMERA_POINTS / (2 * routes) : 0;
    w.Configs.resize(v.Configs.size());
    for (const VenueConfig& c : v.Configs)
        w.ConfigNames.push_back(c.Name);
    int32_t areaMask = 0;
    // Trees wait here until every configuration's walls are known; a configuration that
    // fails on the way frees those made so far.
    struct PendingTrees {
        std::vector<TreeEntity*> list;
        ~PendingTrees()
        {
            for (TreeEntity* t : list)
                delete t;
        }
    } pending;
    std::vector<TreeEntity*>& trees = pending.list;
    std::vector<Station> stations;
    std::vector<LightWalls> lightWalls(v.Configs.size());
    BuildPitBoxDef(w);
    BuildPoleDef(w);
    for (size_t i = 0; i < v.Configs.size(); ++i) {
        const VenueConfig& c = v.Configs[i];
        int number = static_cast<int>(i) + 1;
        VenueConfigBuild& out = w.Configs[i];
        out.Mask = (1 << number) | (c.Reversible ? 1 << (number + 16) : 0);
        if (c.Route.empty()) {
            areaMask |= out.Mask;
            continue;
        }
        RouteBuilder b{v, c, w, out, number, budget, error, {}, {}};
        if (!b.MakeStations())
            return false;
        double L = b.line.length;
        if (c.Finish >= L || (c.PitSide != 0 && c.PitTo > L)) {
            Fail(error, c.Name + ": finish or pit lane beyond the lap of " +
                            std::to_string(static_cast<int>(L)) + " m");
            return false;
        }
        b.MakeSurfaces();
        b.MakePath();
        b.MakePitZones();
        b.MakeStartObjects();
        b.MakeCameras();
        b.MakeProbes();
        b.MakeFlags();
        b.MakeTrees(trees);
        stations.insert(stations.end(), b.st.begin(), b.st.end());
        // The walls beside each node (half-way between the node's two stations) for the
        // light maps, baked once the trees stand.
        LightWalls& lw = lightWalls[i];
        lw.Height = c.WallHeight;
        for (size_t j = 0; j < b.st.size(); ++j) {
            const Station& p = b.st[j];
            const Station& q = b.st[(j + 1) % b.st.size()];
            lw.Left.push_back((p.extentLeft + q.extentLeft) / 2);
            lw.Right.push_back((p.extentRight + q.extentRight) / 2);
        }
    }
    PlaceTrees(w, trees, stations);
    BakeVenueLight(w, lightWalls);
    if (v.HasArea) {
        BuildArea(v, w, areaMask ? areaMask : -1);
        for (size_t i = 0; i < v.Configs.size(); ++i) {
            const VenueConfig& c = v.Configs[i];
            if (!c.Route.empty())
                continue;
            int32_t mask = 1 << (static_cast<int>(i) + 1);
            float h = static_cast<float>(c.StartHeading * DEG);
            float sh, ch;
            DetSinCos(h, sh, ch);
            for (int slot = 0; slot < 2; ++slot)
                for (int k = 0; k < VENUE_START_POSITIONS; ++k) {
                    // Rows of four, 6 m apart across and 10 m back; the slots beside them.
                    double across = (k % 4 - 1.5) * 6.0 + (slot ? 30.0 : 0.0),
                           back = (k / 4) * 10.0;
                    double x = c.StartX + across * ch + back * sh;
                    double y = c.StartY + across * sh - back * ch;
                    w.Entities.push_back(NewSpot(x, y, 0.0, h, k + 1, slot != 0, mask));
                }
            w.Configs[i].StartPositions = w.Configs[i].Slots = VENUE_START_POSITIONS;
        }
    }
    BuildLand(w);
    for (const VenueZone& z : w.Zones) {
        auto* e = static_cast<ZoneEntity*>(NewZoneEntity(Fx(z.X), Fx(z.Y), 0));
        e->PitSpeed = static_cast<uint8_t>(z.Speed);
        e->Heading = z.Heading;
        e->HalfLength = z.HalfLength;
        e->HalfWidth = z.HalfWidth;
        e->ConfigMask = z.Mask;
        w.Entities.push_back(e);
    }
    if (w.Entities.size() > static_cast<size_t>(MAX_WORLD_ENTITIES) || w.Entities.size() > 65535) {
        Fail(error, "too many entities");
        return false;
    }
    if (!Link(w, error))
        return false;
    FitTextureLengths(w);
    BuildVenueVisibility(w);
    return true;
}

bool ProbeVenueConfig(const VenueWorld& w, int config, std::string* error)
{
    const VenueConfigBuild& b = w.Configs[static_cast<size_t>(config)];
    SurfaceBuckets buckets;
    BucketsFor(w, config, buckets);
    for (size_t k = 0; k < b.ProbeX.size(); ++k) {
        if (!ProbeAt(buckets, b.ProbeX[k], b.ProbeY[k], b.ProbeZ[k])) {
            Fail(error, w.Code + std::to_string(config + 1) + ": hole in the world at (" +
                            std::to_string(b.ProbeX[k]) + ", " + std::to_string(b.ProbeY[k]) + ")");
            return false;
        }
    }
    return true;
}

bool CheckVenuePathLimits(const VenueWorld& w, int config, float carWidth, std::string* error)
{
    const VenueConfigBuild& b = w.Configs[static_cast<size_t>(config)];
    if (!b.Route)
        return true;
    SurfaceBuckets buckets;
    BucketsFor(w, config, buckets);
    const Path& p = *b.Route;
    auto onRoad = [&](const WorldMaterial* m) {
        if (!m)
            return false;
        const WorldMaterial* base = w.Materials.Materials.data();
        return m == base + VM_ASPHALT || m == base + VM_KERB || m == base + VM_PIT ||
               m == base + VM_DIRT;
    };
    for (int i = 0; i < p.NodeCount; ++i) {
        const PathNode& n = p.Nodes[i];
        for (float lateral : {-1000.0f, 1000.0f, 0.0f}) {
            FxVector c = PathNodeOffset(n, 0.0f, lateral);
            double cx = c.x / 65536.0, cy = c.y / 65536.0, cz = c.z / 65536.0;
            double rx = n.DirY, ry = -n.DirX;
            double rl = std::sqrt(rx * rx + ry * ry);
            rx /= rl;
            ry /= rl;
            for (double across : {-carWidth / 2.0, carWidth / 2.0})
                for (double along : {-2.0, 2.0}) {
                    double x = cx + across * rx + along * n.DirX;
                    double y = cy + across * ry + along * n.DirY;
                    // Banking lifts a corner off the node's height; the road is the only surface
                    // within reach of it.
                    const WorldMaterial* m = ProbeAt(buckets, x, y, cz + along * n.DirZ, 8.0);
                    if (!onRoad(m)) {
                        Fail(error, w.Code + std::to_string(config + 1) + ": node " +
                                        std::to_string(i) + " lets a car off the road at (" +
                                        std::to_string(x) + ", " + std::to_string(y) + ")");
                        return false;
                    }
                }
        }
    }
    // The pit lane's chain, ends included, keeps a car of that width on drivable ground.
    for (int i = 0; i < p.SecondNodeCount; ++i) {
        const PathNode& n = p.SecondNodes[i];
        double cx = n.Pos.x / 65536.0, cy = n.Pos.y / 65536.0, cz = n.Pos.z / 65536.0;
        for (double across : {-carWidth / 2.0, carWidth / 2.0})
            for (double along : {-2.0, 2.0}) {
                double x = cx + across * n.DirY + along * n.DirX;
                double y = cy - across * n.DirX + along * n.DirY;
                if (!onRoad(ProbeAt(buckets, x, y, cz, 8.0))) {
                    Fail(error, w.Code + std::to_string(config + 1) + ": pit lane node " +
                                    std::to_string(i) + " lets a car off the road at (" +
                                    std::to_string(x) + ", " + std::to_string(y) + ")");
                    return false;
                }
            }
    }
    return true;
}

bool CheckVenueStartObjects(const VenueWorld& w, int config, std::string* error)
{
    const VenueConfigBuild& b = w.Configs[static_cast<size_t>(config)];
    SurfaceBuckets buckets;
    BucketsFor(w, config, buckets);
    const WorldMaterial* base = w.Materials.Materials.data();
    for (WorldEntity* e : w.Entities) {
        if (e->TypeId() != ENT_MODEL || !(e->ConfigMask & b.Mask))
            continue;
        auto* m = static_cast<ModelObject*>(e);
        if (m->DefIndex == VENUE_POLE_DEF)
            continue;  // flag poles stand behind the walls
        const WorldMaterial* hit = ProbeAt(buckets, m->X / 65536.0, m->Y / 65536.0, m->Height);
        if (hit != base + VM_ASPHALT && hit != base + VM_KERB && hit != base + VM_PIT &&
            hit != base + VM_DIRT) {
            Fail(error, w.Code + std::to_string(config + 1) + ": " +
                            (m->ModelFlags & MODEL_FLAG_SLOT ? "slot " : "start position ") +
                            std::to_string(m->PositionNumber) + " is off the road");
            return false;
        }
    }
    return true;
}

const WorldMaterial* VenueGroundAt(const VenueWorld& w, int config, float x, float y, float z)
{
    SurfaceBuckets buckets;
    BucketsFor(w, config, buckets);
    return ProbeAt(buckets, x, y, z);
}

int VenueCameraAt(const VenueWorld& w, float x, float y)
{
    int best = -1;
    for (const VenueCameraTriangle& t : w.CameraTriangles) {
        const int32_t idx[3] = {t.A, t.B, t.C};
        bool inside = true;
        // Edges c to a, a to b, b to c; outside when the cross product is above 0.
        for (int e = 0; e < 3 && inside; ++e) {
            size_t si = static_cast<size_t>(idx[(e + 2) % 3]), ri = static_cast<size_t>(idx[e]);
            double sx = w.CameraPointX[si] / 65536.0, sy = w.CameraPointY[si] / 65536.0;
            double rx = w.CameraPointX[ri] / 65536.0, ry = w.CameraPointY[ri] / 65536.0;
            if ((x - sx) * (ry - sy) - (y - sy) * (rx - sx) > 0)
                inside = false;
        }
        if (inside) {
            best = t.Camera;
            break;
        }
    }
    return best;
}

float VenuePathLapLength(const Path& p)
{
    if (p.NodeCount < 2)
        return 0.0f;
    int s = p.FinishNode >= 0 ? p.FinishNode : 0;
    float sum = 0.0f;
    for (int k = 1; k <= p.NodeCount; ++k) {
        const PathNode& a = p.Nodes[(s + k - 1) % p.NodeCount];
        const PathNode& b = p.Nodes[(s + k) % p.NodeCount];
        sum += FxDistance(a.Pos, b.Pos);
    }
    return sum;
}
