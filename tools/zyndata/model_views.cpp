/*
 * Flattens a model and its sub-objects into coloured triangles in one body frame, then either
 * hands them out or draws them as side, top and front views next to each other. Collect walks the
 * model recursively, carrying the rotation, origin and mirroring down to each sub-object. The
 * drawing adds wheels as prisms and fills pixels through a depth buffer with no perspective, so
 * the order of the triangles matters only where depths are equal.
 */
#include "zyndata/model_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/detmath.h"
#include "model/objectmodel.h"
#include "platform/os/folders.h"

namespace {

struct V3 {
    float x, y, z;
};

V3 Sub(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The defaults suit a triangle that belongs to no model part, such as a tyre's. The part name is a
// pointer and not a copy, so it is good only as long as the text it came from.
struct Tri {
    V3 p[3];
    uint8_t rgb[3];
    int8_t panel = -1;
    const char* part = "";
    uint8_t partFlags = 0;
};

// A 3 x 3 rotation (rows) from the model's angles: heading about z, then the tilts.
struct Rot {
    float m[3][3];
    V3 Apply(V3 v) const
    {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};

// The product applies b first and then a, so a parent's rotation goes on the left.
Rot Multiply(const Rot& a, const Rot& b)
{
    Rot r = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// A full turn is 65536 units, and the cast to 16 bits wraps angles into half a turn either way:
// 49152 becomes -16384, which is -90 degrees. The tilt about x is applied first, then the one
// about y, then the heading.
Rot Placement(const ObjectModel& m)
{
    const float k = 6.2831853f / 65536.0f;
    const float ax = float(int16_t(m.angleX)) * k, ay = float(int16_t(m.angleY)) * k,
                hz = float(int16_t(m.heading)) * k;
    // Our own sine and cosine: the pictures made from these triangles are the same bytes on
    // every machine.
    const Rot rx = {{{1, 0, 0}, {0, DetCos(ax), -DetSin(ax)}, {0, DetSin(ax), DetCos(ax)}}};
    const Rot ry = {{{DetCos(ay), 0, DetSin(ay)}, {0, 1, 0}, {-DetSin(ay), 0, DetCos(ay)}}};
    const Rot rz = {{{DetCos(hz), -DetSin(hz), 0}, {DetSin(hz), DetCos(hz), 0}, {0, 0, 1}}};
    return Multiply(rz, Multiply(ry, rx));
}

// The painted panel of a part name in part-table order (hull, side, top, front, rear); -1
// for the other parts.
int PaintedPanel(const char* name)
{
    static const char* const paint[] = {"body", "side", "top", "front", "rear"};
    for (int i = 0; i < 5; i++)
        if (std::strcmp(name, paint[i]) == 0)
            return i;
    return -1;
}

// The model's triangles of the level in the parent's frame (rotation, then origin; mirrored
// across x = 0 when mirror is set), sub-objects included.
void Collect(const ObjectModel& m, int lod, const Rot& rot, V3 origin, bool mirror,
             std::vector<Tri>* out)
{
    // Positions are fixed point with 65536 to the unit, so 98304 is 1.5. A twin reference flips x
    // before the rotation, in the model's own frame, while mirror flips it after the placement, in
    // the outermost frame. A point without a twin stays where it is for both kinds of reference.
    auto point = [&](uint16_t ref) {
        const ModelPoint& p = m.points[ref & REF_INDEX_MASK];
        V3 v = {float(p.pos.x) / 65536.0f, float(p.pos.y) / 65536.0f, float(p.pos.z) / 65536.0f};
        if ((ref & REF_TWIN) && PointHasTwin(p))
            v.x = -v.x;
        v = rot.Apply(v);
        v = {v.x + origin.x, v.y + origin.y, v.z + origin.z};
        if (mirror)
            v.x = -v.x;
        return v;
    };
    for (const ModelTriangle& t : m.triangles) {
        if (t.lod != lod)
            continue;
        // The point lookup does not check its index, so a triangle with any corner outside the
        // point list is dropped whole.
        bool ok = true;
        for (uint16_t r : t.ref)
            ok = ok && (r & REF_INDEX_MASK) < m.points.size();
        if (!ok)
            continue;
        Tri tri;
        // This grey remains when the part index lies outside the part table; painted panels take
        // one fixed blue instead of their part's colour.
        uint8_t colour[3] = {200, 200, 200};
        if (t.part < m.parts.size()) {
            const ModelPart& part = m.parts[t.part];
            tri.panel = int8_t(PaintedPanel(part.name));
            tri.part = part.name;
            tri.partFlags = part.flags;
            if (tri.panel >= 0) {
                colour[0] = 70, colour[1] = 110, colour[2] = 210;
            } else {
                std::memcpy(colour, part.colour, 3);
            }
        }
        std::memcpy(tri.rgb, colour, 3);
        for (int k = 0; k < 3; k++)
            tri.p[k] = point(t.ref[k]);
        out->push_back(tri);
        // Toggling the twin bit moves each corner to its opposite side, and corners without a twin
        // are shared by both halves. The copy has reversed winding, which the drawing below
        // accepts.
        if (t.flags & TRI_TWIN) {
            for (int k = 0; k < 3; k++)
                tri.p[k] = point(uint16_t(t.ref[k] ^ REF_TWIN));
            out->push_back(tri);
        }
    }
    // The sub-object's origin is turned by the parent's rotation before the parent's origin is
    // added. One flagged as a twin is collected again with mirror inverted, so inside a mirrored
    // parent the second copy lands on the unmirrored side.
    for (const ObjectModel& sub : m.subObjects) {
        const Rot r = Multiply(rot, Placement(sub));
        const V3 o = rot.Apply({float(sub.position.x) / 65536.0f, float(sub.position.y) / 65536.0f,
                                float(sub.position.z) / 65536.0f});
        const V3 so = {o.x + origin.x, o.y + origin.y, o.z + origin.z};
        Collect(sub, lod, r, so, mirror, out);
        if (sub.flags & MODEL_TWIN)
            Collect(sub, lod, r, so, !mirror, out);
    }
}

// A tyre as a sixteen-sided prism across x.
void AddWheel(const ViewWheel& w, std::vector<Tri>* out)
{
    constexpr int N = 16;
    V3 rim[2][N];
    for (int s = 0; s < 2; s++)
        for (int i = 0; i < N; i++) {
            const float a = 6.2831853f * float(i) / N;
            rim[s][i] = {w.x + (s ? 0.5f : -0.5f) * w.width, w.y + w.radius * std::cos(a),
                         w.z + w.radius * std::sin(a)};
        }
    const V3 centre[2] = {{w.x - 0.5f * w.width, w.y, w.z}, {w.x + 0.5f * w.width, w.y, w.z}};
    // Each step adds two tread triangles and one for each end cap, 64 in all; the modulo joins the
    // last rim point to the first.
    for (int i = 0; i < N; i++) {
        const int n = (i + 1) % N;
        const V3 quads[4][3] = {{rim[0][i], rim[1][i], rim[1][n]},
                                {rim[0][i], rim[1][n], rim[0][n]},
                                {centre[0], rim[0][i], rim[0][n]},
                                {centre[1], rim[1][i], rim[1][n]}};
        for (const auto& q : quads) {
            Tri t;
            for (int k = 0; k < 3; k++)
                t.p[k] = q[k];
            std::memcpy(t.rgb, VIEW_TYRE_RGB, 3);
            out->push_back(t);
        }
    }
}

// One view: screen u, v and depth (larger is nearer) of a body point.
struct View {
    int ox;  // left edge of the view in the picture
    // Each projection only swaps or negates axes, so it serves for directions as well as points.
    V3 (*project)(V3);
};

V3 SideProject(V3 p)
{
    return {p.y, p.z, p.x};
}
V3 TopProject(V3 p)
{
    return {p.x, p.y, p.z};
}
// Seen from the +y end, +x lies to the left, hence the negated x.
V3 FrontProject(V3 p)
{
    return {-p.x, p.z, p.y};
}

}  // namespace

// Appends to the list and keeps what it already holds. Wheels are not part of the result.
void CollectViewTriangles(const ObjectModel& m, int lod, std::vector<ViewTriangle>* out)
{
    std::vector<Tri> tris;
    const Rot identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Collect(m, lod, identity, {0, 0, 0}, false, &tris);
    out->reserve(out->size() + tris.size());
    for (const Tri& t : tris) {
        ViewTriangle v;
        for (int k = 0; k < 3; k++) {
            v.p[k][0] = t.p[k].x;
            v.p[k][1] = t.p[k].y;
            v.p[k][2] = t.p[k].z;
        }
        std::memcpy(v.rgb, t.rgb, 3);
        v.panel = t.panel;
        v.part = t.part;
        v.partFlags = t.partFlags;
        out->push_back(v);
    }
}

// Repeats the mapping DrawModelViews uses for the side view, which starts at column 0, so the two
// must change together. With extent 3 and scale 100, y = 0 and z = 1 give pixel (300, 200).
void ModelViews::SidePixel(float y, float z, int* px, int* py) const
{
    *px = int((y + extent) * scale);
    *py = int((extent - z) * scale);
}

void DrawModelViews(const ObjectModel& m, int lod, const std::vector<ViewWheel>& wheels,
                    float extent, float scale, ModelViews* out)
{
    std::vector<Tri> tris;
    const Rot identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Collect(m, lod, identity, {0, 0, 0}, false, &tris);
    for (const ViewWheel& w : wheels)
        AddWheel(w, &tris);

    // Extent is half the width of a view in model units: extent 3 at scale 100 makes each view 600
    // pixels square and the picture 1800 x 600.
    const int side = int(2.0f * extent * scale);
    out->width = 3 * side;
    out->height = side;
    out->scale = scale;
    out->extent = extent;
    out->rgb.assign(size_t(out->width) * size_t(out->height) * 3, 235);
    std::vector<float> depth(size_t(out->width) * size_t(out->height), -1e9f);
    const View views[3] = {{0, SideProject}, {side, TopProject}, {2 * side, FrontProject}};
    for (const View& view : views) {
        for (const Tri& t : tris) {
            V3 s[3];
            for (int k = 0; k < 3; k++) {
                const V3 p = view.project(t.p[k]);
                s[k] = {(p.x + extent) * scale, (extent - p.y) * scale, p.z};
            }
            // Brightness runs from 0.45 for an edge-on face to 1.0 for one facing the viewer; a
            // normal 60 degrees away gives 0.725, turning a colour value of 110 into 79. The
            // absolute value lights both windings alike.
            const V3 n = Cross(Sub(t.p[1], t.p[0]), Sub(t.p[2], t.p[0]));
            const V3 facing = view.project(n);
            const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            const float shade = len > 0 ? 0.45f + 0.55f * std::fabs(facing.z) / len : 1.0f;
            // Twice the signed area in pixels. Edge-on triangles are skipped because the weights
            // below divide by it.
            const float area =
                (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
            if (std::fabs(area) < 1e-9f)
                continue;
            // Clamped to this view's own square, so a triangle reaching beyond the extent cannot
            // paint into the neighbouring view.
            const int x0 = std::max(0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
            const int x1 = std::min(side - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
            const int y0 = std::max(0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
            const int y1 =
                std::min(out->height - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++) {
                    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                    float w[3];
                    for (int k = 0; k < 3; k++) {
                        const V3& a = s[(k + 1) % 3];
                        const V3& b = s[(k + 2) % 3];
                        // The weight of corner k comes from the edge opposite it, and the three
                        // add up to 1. Dividing by the signed area makes them positive inside for
                        // either winding; zero counts as inside, so adjoining triangles leave no
                        // gap.
                        w[k] = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
                    }
                    if (w[0] < 0 || w[1] < 0 || w[2] < 0)
                        continue;
                    const float d = w[0] * s[0].z + w[1] * s[1].z + w[2] * s[2].z;
                    const size_t i = size_t(y) * size_t(out->width) + size_t(x + view.ox);
                    // At equal depth the earlier triangle stays, so the model wins over the
                    // wheels, which were added last.
                    if (d <= depth[i])
                        continue;
                    depth[i] = d;
                    for (int c = 0; c < 3; c++)
                        out->rgb[i * 3 + c] = uint8_t(float(t.rgb[c]) * shade);
                }
        }
    }
}

bool WriteViewsPpm(const char* path, const ModelViews& v, std::string* error)
{
    char head[64];
    // The count leaves out the terminating zero, so the pixels follow the header's last newline
    // directly, as the binary PPM format needs.
    const int n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", v.width, v.height);
    std::vector<uint8_t> bytes(head, head + n);
    bytes.insert(bytes.end(), v.rgb.begin(), v.rgb.end());
    return WriteFileAtomic(path, bytes.data(), bytes.size(), error);
}
