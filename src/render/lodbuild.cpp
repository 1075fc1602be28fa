/*
 * Turns one level of detail of an object model into drawable triangles, either as a lit mesh or as
 * an object of batches with child objects. Corners first become vertices in a shared scratch,
 * where they gather smooth normals; a batch pass then orders them by bound material and works out
 * texture coordinates, and a writer copies the result out. Both entry points recurse into
 * sub-objects with the same scratch, so each level must be written out before its sub-objects are
 * built. A build also changes the model: a surface may lose its separate twin material, and twin
 * sub-objects are mirrored and mirrored back.
 */
#include "render/lodbuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/log.h"
#include "model/objectmodel.h"
#include "render/colour.h"
#include "render/litmesh.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/submesh.h"
#include "render/textures.h"

namespace {

// Ends a vertex chain and marks an empty cache slot. The build limits stop vertex numbers at
// 16380, so no real vertex has this number.
constexpr uint16_t NONE = 0xFFFF;
constexpr float PI = 3.1415927f;

// One vertex for all corners of a smoothing group that name the same point, side and part.
// Vertices differing only in part are chained through next, so they can have their own surface and
// colour and still share one smooth normal.
struct BuildVertex {
    FxVector source;    // model space, x negated on the twin side: for texture mapping
    FxVector position;  // scaled
    int64_t normal[3];  // accumulated; a chain's first vertex holds the chain's sum
    FxVector unit;      // finished normal, 16.16
    const ModelPart* part;
    uint8_t surface;
    uint8_t cls;  // point flags bits 6-7, the side in bit 0
    // Meaningful on a chain's first vertex only: set once a triangle with a weight has reached it.
    uint8_t mark;
    uint8_t bone;   // transform number with a skeleton
    uint16_t next;  // the next vertex of the same point and side with another part
    int32_t out;    // number in the lit mesh during the batch pass, -1 none
};

// The corners are numbers into the scratch vertices. All three vertices have this same part, hence
// the same surface, which BatchPass relies on to settle materials.
struct BuildTriangle {
    uint16_t v[3];
    const ModelPart* part;
};

// The build scratch: reused by every build on the main thread.
struct Scratch {
    std::vector<BuildVertex> vertices;
    std::vector<BuildTriangle> triangles;
    std::vector<uint16_t> cache;  // per point: the vertex of the stored side, then the twin's
    // Borrowed from the model's part table. Vertices and triangles point into it, so the table
    // must not move during a build.
    const ModelPart* row = nullptr;
    int rowParts = 0;
    const ModelSkeleton* skeleton = nullptr;
};

int64_t Length3(const int64_t v[3])
{
    // IntLength3 takes 32-bit components, so larger sums go through doubles. Squaring them as
    // 64-bit integers would overflow: a component of 2^40 squares to 2^80.
    if (std::all_of(v, v + 3, [](int64_t c) { return c >= INT32_MIN && c <= INT32_MAX; }))
        return IntLength3(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]));
    const double x = double(v[0]), y = double(v[1]), z = double(v[2]);
    return int64_t(std::llround(std::sqrt(x * x + y * y + z * z)));
}

int32_t Scale(int32_t value, int32_t scale)
{
    // The product needs 64 bits before the shift. A scale of 65536 leaves the value as it is, and
    // the shift rounds down: -3 times 32768 gives -2, not -1.
    return int32_t((int64_t(value) * scale) >> 16);
}

// Appends without any check: the caller must already have tested the point's bone and transform
// numbers. The push may move the whole vector, so callers keep vertex numbers, not references,
// across this call.
uint16_t NewVertex(Scratch& s, const ModelPoint& point, int side, const ModelPart* part,
                   int32_t xScale, int32_t yzScale)
{
    BuildVertex v{};
    v.source = point.pos;
    if (side)
        v.source.x = int32_t(-int64_t(v.source.x));  // wraps for -2^31, never overflows
    // With a skeleton the two scales are ignored. The inverse transform puts the point into its
    // bone's frame, so that applying the bone's transform brings it back. An entry with transform
    // 4 and twinNext set puts twin vertices under 5.
    if (s.skeleton) {
        const SkeletonEntry& e = s.skeleton->entries[point.bone];
        v.bone = uint8_t(e.transform + (side && e.twinNext ? 1 : 0));
        FxInverseTransformPoint(s.skeleton->transforms[v.bone], v.source, v.position);
    } else {
        v.position = {Scale(v.source.x, xScale), Scale(v.source.y, yzScale),
                      Scale(v.source.z, yzScale)};
    }
    v.part = part;
    v.surface = uint8_t(part->surface & 0xFF);
    // The two point flags are later shifted down to a class of 0 to 3 for lighting, while bit 0
    // chooses between a surface's own and twin material.
    v.cls = uint8_t((point.flags & 0xC0) | side);
    v.next = NONE;
    v.out = -1;
    s.vertices.push_back(v);
    return uint16_t(s.vertices.size() - 1);
}

// One stored triangle, or its mirror twin, into the scratch with its normal spread over its
// corners. False when it names a point or part the model does not have.
bool AddBuildTriangle(Scratch& s, const ObjectModel& model, const ModelTriangle& tri, int twin,
                      int32_t xScale, int32_t yzScale)
{
    if (tri.part >= s.rowParts)
        return false;
    const ModelPart* part = &s.row[tri.part];
    // Negating x reverses a triangle's winding, so the twin takes its corners in the opposite
    // order to the stored triangle. With one order for both, the twin would face the wrong way.
    static constexpr int kStoredOrder[3] = {2, 1, 0}, kTwinOrder[3] = {0, 1, 2};
    const int* order = twin ? kTwinOrder : kStoredOrder;
    // All three corners are checked before the first vertex is made, so a refused triangle leaves
    // the scratch untouched.
    for (int i = 0; i < 3; i++) {
        const uint16_t ref = tri.ref[order[i]];
        if ((ref & REF_INDEX_MASK) >= model.points.size())
            return false;
        if (const ModelSkeleton* k = s.skeleton) {
            const uint8_t bone = model.points[ref & REF_INDEX_MASK].bone;
            if (bone >= k->entryCount)
                return false;
            const SkeletonEntry& e = k->entries[bone];
            const int side = (ref & REF_TWIN) || twin ? 1 : 0;
            // Vertices keep the transform number in a byte.
            const int transform = int(e.transform) + (side && e.twinNext ? 1 : 0);
            if (transform >= k->transformCount || transform > 255)
                return false;
        }
    }
    BuildTriangle out{{0, 0, 0}, part};
    uint16_t target[3];
    for (int i = 0; i < 3; i++) {
        const uint16_t ref = tri.ref[order[i]];
        const size_t p = ref & REF_INDEX_MASK;
        const ModelPoint& point = model.points[p];
        // A corner is on the twin side if its reference says so or the whole triangle is being
        // mirrored. A twin reference in a mirrored triangle therefore stays on the twin side
        // instead of flipping back.
        const int side = (ref & REF_TWIN) || twin ? 1 : 0;
        uint16_t& cached = s.cache[p * 2 + size_t(side)];
        if (cached != NONE) {
            uint16_t v = cached, last = cached;
            while (v != NONE && s.vertices[v].part != part) {
                last = v;
                v = s.vertices[v].next;
            }
            // The chain has no vertex with this part yet. The new one is linked in by number after
            // NewVertex returns, because the vector may have moved.
            if (v == NONE) {
                v = NewVertex(s, point, side, part, xScale, yzScale);
                s.vertices[last].next = v;
            }
            out.v[i] = v;
            // The triangle uses the vertex with its own part, but its normal goes to the chain's
            // first vertex, so a change of part leaves no crease.
            target[i] = cached;
        } else {
            const uint16_t v = NewVertex(s, point, side, part, xScale, yzScale);
            cached = v;
            // Filling both slots with one vertex makes the stored and mirrored halves add to the
            // same normal, which smooths the seam between them.
            if (PointTwinShared(point))
                s.cache[p * 2 + size_t(1 - side)] = v;
            out.v[i] = v;
            target[i] = v;
        }
    }
    // The face normal is taken in model space: bone-frame positions are not comparable.
    float pos[3][3];
    for (int i = 0; i < 3; i++) {
        const BuildVertex& bv = s.vertices[out.v[i]];
        const FxVector& q = s.skeleton ? bv.source : bv.position;
        pos[i][0] = float(q.x) / 65536.0f;
        pos[i][1] = float(q.y) / 65536.0f;
        pos[i][2] = float(q.z) / 65536.0f;
    }
    // Side i runs from corner i to the next one, and the normal is the second side crossed with
    // the first. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,-1), of length 1 for an area of one
    // half.
    float e[3][3];
    for (int i = 0; i < 3; i++)
        for (int a = 0; a < 3; a++)
            e[i][a] = pos[(i + 1) % 3][a] - pos[i][a];
    // Twice the triangle's area in square metres along its normal, at most 8192 long.
    float n[3] = {e[1][1] * e[0][2] - e[1][2] * e[0][1], e[1][2] * e[0][0] - e[1][0] * e[0][2],
                  e[1][0] * e[0][1] - e[1][1] * e[0][0]};
    const float n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The limit squared is 67108864, so the root is taken only when needed. It applies before the
    // weight: a weight of 4 can still bring the length to 32768.
    if (n2 > 67108864.0f) {
        const float k = 8192.0f / std::sqrt(n2);
        for (float& c : n)
            c *= k;
    }
    // Weights 0 and 1 both leave the length alone, but 1 still counts as weighted in the loop
    // below.
    if (tri.weight > 1)
        for (float& c : n)
            c *= float(tri.weight);
    for (int i = 0; i < 3; i++) {
        BuildVertex& t = s.vertices[target[i]];
        // A weighted triangle replaces what unweighted ones put in; unweighted ones add
        // nothing once a weighted one is in.
        if (tri.weight != 0 && !t.mark) {
            t.normal[0] = t.normal[1] = t.normal[2] = 0;
            t.mark = 1;
        } else if (tri.weight == 0 && t.mark) {
            continue;
        }
        const float* ep = e[(i + 2) % 3];
        const float* ei = e[i];
        const float lp = std::sqrt(ep[0] * ep[0] + ep[1] * ep[1] + ep[2] * ep[2]);
        const float li = std::sqrt(ei[0] * ei[0] + ei[1] * ei[1] + ei[2] * ei[2]);
        const float d = lp * li;
        // A side with no length has no angle and would divide by zero. Such a corner adds nothing
        // to the normal, yet the triangle itself is kept.
        if (d < 1e-6f)
            continue;
        // Rounding can push the cosine just past 1, where acos gives NaN.
        const float k =
            std::clamp((ep[0] * ei[0] + ep[1] * ei[1] + ep[2] * ei[2]) / d, -1.0f, 1.0f);
        // Both sides point along the walk round the triangle, so acos gives the turn at the corner
        // and pi minus it the inner angle. In the example above, corner 0 has cosine 0 and gets
        // pi/2, and corner 1 has -0.707 and gets pi/4.
        const float angle = PI - std::acos(k);
        for (int a = 0; a < 3; a++)
            t.normal[a] += std::llround(double(angle) * 65536.0 * double(n[a]));
    }
    s.triangles.push_back(out);
    return true;
}

// Every vertex of the group's points gets its chain's normal at unit length.
void FinishGroupNormals(Scratch& s, size_t points)
{
    for (size_t p = 0; p < points; p++) {
        for (int side = 0; side < 2; side++) {
            const uint16_t head = s.cache[p * 2 + size_t(side)];
            // A point shared by both sides has one vertex in both slots and is finished once,
            // through the first.
            if (head == NONE || (side == 1 && head == s.cache[p * 2]))
                continue;
            BuildVertex& h = s.vertices[head];
            // Heavy weights on large triangles sum past what times 65536 fits in 64 bits:
            // halve the sum (its direction stays) until it fits.
            int64_t sum[3] = {h.normal[0], h.normal[1], h.normal[2]};
            // Below 2^46, a component times 65536 stays below 2^62.
            while (std::any_of(sum, sum + 3, [](int64_t c) {
                return c >= (int64_t(1) << 46) || c <= -(int64_t(1) << 46);
            }))
                for (int64_t& c : sum)
                    c /= 2;
            FxVector unit{0, 0, 0};
            const int64_t length = Length3(sum);
            // Shorter sums, such as those of faces that cancel out, leave a zero normal and cannot
            // divide by zero. A sum of (196608, 262144, 0) with length 327680 gives (39321, 52428,
            // 0), which is 0.6 and 0.8 cut to 16.16.
            if (length >= 16) {
                unit.x = int32_t(sum[0] * 65536 / length);
                unit.y = int32_t(sum[1] * 65536 / length);
                unit.z = int32_t(sum[2] * 65536 / length);
            }
            // Bone draws carry normals by the bone's rotation: store them in its frame.
            if (s.skeleton) {
                // The transpose undoes a matrix only if it is a pure rotation, so this counts on
                // bone transforms without scale.
                const FxMatrix& r = s.skeleton->transforms[h.bone].m;
                FxMatrix transposed;
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++)
                        transposed.m[i][j] = r.m[j][i];
                const FxVector n = unit;
                FxMatrixApply(transposed, n, unit);
            }
            for (uint16_t v = head; v != NONE; v = s.vertices[v].next)
                s.vertices[v].unit = unit;
        }
    }
}

bool MaterialBound(const ModelMaterial& m)
{
    return m.bound && !IsNoGraphicsMaterial(m.bound);
}

// The -1 equals no material number, so vertices with a surface out of range, and the triangles
// made of them, drop out of the result.
int32_t SurfaceMaterial(const ObjectModel& model, const BuildVertex& v)
{
    if (v.surface >= model.surfaces.size())
        return -1;
    const ModelSurface& s = model.surfaces[v.surface];
    return (v.cls & 1) ? s.twinMaterial : s.material;
}

void LitVertexFromBuild(const FxTransform& transform, const FxMatrix& matrix, const BuildVertex& v,
                        float u, float t, LitVertexRecord& out)
{
    FxVector p;
    FxTransformPoint(transform, v.position, p);
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = p.z;
    out.u = u;
    out.v = t;
    // Parts with flag 4 keep this fixed normal along z, whatever their shape or the matrix. It is
    // both stored in the vertex and used for its lighting.
    FxVector n{0, 0, 65536};
    if (!(v.part->flags & 4))
        FxMatrixApply(matrix, v.unit, n);
    out.normal[0] = float(n.x) / 65536.0f;
    out.normal[1] = float(n.y) / 65536.0f;
    out.normal[2] = float(n.z) / 65536.0f;
    const ColourRecord colour{v.part->colour[0], v.part->colour[1], v.part->colour[2],
                              uint8_t(v.part->flags & 1)};
    LightVertices(out, colour, n, v.cls >> 6);
}

// What the batch pass makes: build vertices in output order with their texture
// coordinates, triangles with output numbers over the whole result, and one group per run of
// a bound material.
struct PassVertex {
    uint32_t scratch;
    float u, v;
};
struct PassGroup {
    uint8_t flags;
    Material* material;
    // No start is stored: a group begins where the counts of the groups before it end, so vertices
    // and triangles must stay in group order.
    int32_t vertexCount, triangleCount;
};
struct PassResult {
    std::vector<PassVertex> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<PassGroup> groups;
    // 255 stands for no blended group.
    int firstBlended = 255;
    bool alphaTest = false;
};

// A triangle whose corners fall to two materials makes its surface use one material, and the
// pass restarts.
void BatchPass(ObjectModel& model, const Scratch& scratch, PassResult& r)
{
    std::vector<int32_t> out(scratch.vertices.size());
    // Each restart fixes one surface for good, so a pass per surface is enough.
    for (size_t attempt = 0; attempt <= model.surfaces.size(); attempt++) {
        // Everything is thrown away on a restart, since materials already passed may have missed
        // vertices that now belong to them.
        r = PassResult{};
        bool restart = false;
        for (size_t m = 0; m < model.materials.size() && !restart; m++) {
            const ModelMaterial& material = model.materials[m];
            if (!MaterialBound(material))
                continue;
            int flags = 0;
            // A material whose texture number is out of range is treated as alpha mode 0.
            const int alpha = material.texture < model.textures.size()
                                  ? TextureAlphaMode(model.textures[material.texture])
                                  : 0;
            if (alpha >= 2) {
                flags += 32;
                if (r.firstBlended == 255)
                    r.firstBlended = int(r.groups.size());
            }
            if (alpha == 1)
                r.alphaTest = true;
            if (material.environment)
                flags += 1;
            flags += material.flags & 0xE0;
            // Output numbers hold for one material at a time, so -1 below means that a corner
            // belongs to another material.
            std::fill(out.begin(), out.end(), -1);
            const int32_t firstVertex = int32_t(r.vertices.size());
            for (size_t i = 0; i < scratch.vertices.size(); i++) {
                const BuildVertex& v = scratch.vertices[i];
                if (SurfaceMaterial(model, v) != int32_t(m))
                    continue;
                out[i] = int32_t(r.vertices.size());
                PassVertex pv{uint32_t(i), 0.0f, 0.0f};
                SurfaceTexCoords(v.source, model.surfaces[v.surface], material, &pv.u, &pv.v);
                r.vertices.push_back(pv);
            }
            const size_t firstTriangle = r.triangles.size();
            for (const BuildTriangle& tri : scratch.triangles) {
                // Three corners make a triangle of this material, and none leaves it to another.
                // One or two mean it joins the stored and twin sides of a surface with two
                // materials, say 3 and 7. The twin material then becomes 3 too, so this surface
                // cannot split again. The change stays in the model for later builds.
                const int in = (out[tri.v[0]] >= 0) + (out[tri.v[1]] >= 0) + (out[tri.v[2]] >= 0);
                if (in == 3) {
                    r.triangles.push_back({out[tri.v[0]], out[tri.v[1]], out[tri.v[2]]});
                } else if (in > 0) {
                    const size_t surface = tri.part->surface & 0xFF;
                    if (surface < model.surfaces.size()) {
                        ModelSurface& s = model.surfaces[surface];
                        s.twinMaterial = s.material;
                    }
                    restart = true;
                    break;
                }
            }
            if (restart)
                break;
            const int32_t nv = int32_t(r.vertices.size()) - firstVertex;
            const int32_t nt = int32_t(r.triangles.size() - firstTriangle);
            if (nv == 0 && nt == 0)
                continue;
            // Only the last group can grow, because a group's vertices and triangles must be
            // contiguous. Neighbouring model materials bound to the same material with equal flags
            // end up as one group.
            if (!r.groups.empty() && r.groups.back().material == material.bound &&
                r.groups.back().flags == uint8_t(flags)) {
                r.groups.back().vertexCount += nv;
                r.groups.back().triangleCount += nt;
            } else {
                r.groups.push_back({uint8_t(flags), material.bound, nv, nt});
            }
        }
        if (!restart)
            return;
    }
    LogPrintf("Object model %s: materials of its surfaces do not settle", model.name);
    // The caller gets an empty result rather than a partly sorted one.
    r = PassResult{};
}

void WriteLitMesh(const PassResult& r, const Scratch& s, LitMesh& mesh,
                  const FxTransform& transform, const FxMatrix& matrix)
{
    mesh.vertices.clear();
    mesh.triangles.clear();
    mesh.groups.clear();
    for (const PassVertex& pv : r.vertices) {
        LitVertexRecord lv{};
        LitVertexFromBuild(transform, matrix, s.vertices[pv.scratch], pv.u, pv.v, lv);
        mesh.vertices.push_back(lv);
    }
    // Lit-mesh triangles count from their group's first vertex.
    int32_t firstVertex = 0;
    size_t t = 0;
    // With 4 vertices in the first group, a triangle (4, 5, 6) of the second is written as (0, 1,
    // 2).
    for (const PassGroup& g : r.groups) {
        for (int32_t i = 0; i < g.triangleCount; i++, t++)
            mesh.triangles.push_back(
                {{r.triangles[t][0] - firstVertex, r.triangles[t][1] - firstVertex,
                  r.triangles[t][2] - firstVertex}});
        mesh.groups.push_back({g.flags, g.material, g.vertexCount, g.triangleCount});
        firstVertex += g.vertexCount;
    }
}

void WriteObject(const PassResult& r, const Scratch& s, SubMeshObject& object)
{
    object.vertices.clear();
    object.triangles.clear();
    object.batches.clear();
    for (const PassVertex& pv : r.vertices) {
        const BuildVertex& b = s.vertices[pv.scratch];
        ObjectVertex v;
        v.bone = b.bone;
        v.surface = b.surface;
        v.cls = b.cls;
        v.position = b.position;
        v.normal = b.unit;
        v.u = pv.u;
        v.v = pv.v;
        // The object keeps pointers into the model's part table, so that table must stay in place
        // as long as they are used.
        v.part = b.part;
        object.vertices.push_back(v);
    }
    // Unlike in the lit mesh, these numbers count over the whole object. The vertex limit keeps
    // them within 16 bits.
    for (size_t t = 0; t < r.triangles.size(); t++) {
        ObjectTriangle ot;
        for (int c = 0; c < 3; c++)
            ot.v[c] = uint16_t(r.triangles[t][size_t(c)]);
        // The first corner's part will do, since all corners of a triangle have the same one.
        ot.part = s.vertices[r.vertices[size_t(r.triangles[t][0])].scratch].part;
        object.triangles.push_back(ot);
    }
    for (const PassGroup& g : r.groups)
        object.batches.push_back({g.flags, g.material, g.vertexCount, g.triangleCount});
    object.firstBlendedBatch = uint8_t(r.firstBlended);
    object.hasAlphaTest = r.alphaTest ? 1 : 0;
}

// The build scratch: reused by every build on the main thread.
Scratch& SharedScratch()
{
    static Scratch scratch;
    return scratch;
}

// The level into the scratch and through the batch pass.
void BuildLodPass(ObjectModel& model, int lod, const ModelPart* row, int rowParts, int32_t xScale,
                  int32_t yzScale, uint32_t layerMask, const ModelSkeleton* skeleton, Scratch& s,
                  PassResult& result)
{
    result = PassResult{};
    // A skeleton lacking either table counts as none, and the vertices are scaled instead.
    s.skeleton = skeleton && skeleton->entries && skeleton->transforms ? skeleton : nullptr;
    s.row = row;
    s.rowParts = rowParts;
    s.vertices.clear();
    s.triangles.clear();
    s.cache.assign(model.points.size() * 2, NONE);
    for (int g = 0; g < model.groupCount; g++) {
        // Forgetting the vertices between smoothing groups gives a point used by two groups a
        // separate vertex and normal in each, which keeps the edge between them hard.
        std::fill(s.cache.begin(), s.cache.end(), NONE);
        for (const ModelTriangle& tri : model.triangles) {
            // The layer is tested against 32 before the shift, because shifting a 32-bit value
            // that far is undefined. Such triangles are left out.
            if (tri.group != g || tri.lod != lod || tri.layer >= 32 ||
                !(layerMask & (uint32_t(1) << tri.layer)))
                continue;
            for (int twin = 0; twin < ((tri.flags & TRI_TWIN) ? 2 : 1); twin++) {
                // This leaves only the twin loop, but the counts do not shrink, so every later
                // triangle stops here too. The last triangle to fit may lack its twin.
                if (int(s.triangles.size()) > LOD_BUILD_MAX_TRIANGLES ||
                    int(s.vertices.size()) > LOD_BUILD_MAX_VERTICES)
                    break;
                AddBuildTriangle(s, model, tri, twin, xScale, yzScale);
            }
        }
        // Must run before the next group clears the cache, which is the only way to find the
        // chains' first vertices.
        FinishGroupNormals(s, model.points.size());
    }
    if (s.vertices.empty() || s.triangles.empty())
        return;
    // Surfaces projected along x whose u range lies on one side of 0 map twin points mirrored.
    for (ModelSurface& surface : model.surfaces) {
        const int pr = surface.projection;
        const bool alongX = pr == 1 || pr == 2 || pr == 5 || pr == 6;
        // Ranges such as 0 to 2 or -3 to -1 qualify, while -1 to 2 does not. SurfaceTexCoords
        // reads the mark during the batch pass, and it is cleared right afterwards.
        const bool oneSide =
            surface.uStart == 0 || surface.uEnd == 0 || (surface.uStart < 0) == (surface.uEnd < 0);
        surface.mark = alongX && oneSide ? 1 : 0;
    }
    BatchPass(model, s, result);
    for (ModelSurface& surface : model.surfaces)
        surface.mark = 0;
}

}  // namespace

int (*ObjectModelBinder)(ObjectModel&, int, int, int, uint32_t) = nullptr;

void SurfaceTexCoords(const FxVector& p, const ModelSurface& s, const ModelMaterial& material,
                      float* u, float* v)
{
    // Working in 64 bits lets -2^31 be negated without overflow. An unlisted projection leaves
    // both coordinates at 0.
    int64_t a = 0, b = 0;
    switch (s.projection) {
    case 1: a = -int64_t(p.x), b = p.z; break;
    case 2: a = p.x, b = p.z; break;
    case 3: a = p.y, b = p.z; break;
    case 4: a = -int64_t(p.y), b = p.z; break;
    case 5: a = p.x, b = p.y; break;
    case 6: a = -int64_t(p.x), b = p.y; break;
    default: break;
    }
    const int64_t c = (int64_t(s.uStart) + s.uEnd) >> 1;
    // With a range of 0 to 2 m the centre is 1 m, so a twin point at -0.5 m is mapped as if at 0.5
    // m.
    if (s.mark && ((a < 0 && c > 0) || (a > 0 && c < 0)))
        a = -a;
    if (s.rotation != 0) {
        const int32_t cosR = DegreeCosSin[uint8_t(s.rotation)][0];
        const int32_t sinR = DegreeCosSin[uint8_t(s.rotation)][1];
        const int64_t e = (int64_t(s.vStart) + s.vEnd) >> 1;
        // The rotation turns about the centre of both ranges, and the 16.16 cosine and sine are
        // divided out again.
        const int64_t da = a - c, db = b - e;
        a = c + (da * cosR - db * sinR) / 65536;
        b = e + (da * sinR + db * cosR) / 65536;
    }
    const float uScale = float(material.uScale) / 64.0f, vScale = float(material.vScale) / 64.0f;
    const float uOffset = float(material.uOffset) / 64.0f,
                vOffset = float(material.vOffset) / 64.0f;
    // A range without width gives 0 instead of a division by zero. For a range of 0 to 65536,
    // position 16384 with scale 128 and offset 16 gives 0.25 * 2 + 0.25 = 0.75 in u. In v the same
    // figures give 0.25, because v is flipped.
    const int64_t uw = int64_t(s.uEnd) - s.uStart, vw = int64_t(s.vEnd) - s.vStart;
    const float u0 = uw == 0 ? 0.0f : float(double(a - s.uStart) / double(uw)) * uScale + uOffset;
    const float v0 =
        vw == 0 ? 0.0f : 1.0f - (float(double(b - s.vStart) / double(vw)) * vScale + vOffset);
    // Each row maps the unit square onto itself: the first four are quarter turns, the last four
    // include a mirroring. Row 1 sends (u, v) to (v, 1 - u).
    static constexpr float kOrient[8][6] = {
        {1, 0, 0, 1, 0, 0},  {0, 1, -1, 0, 0, 1}, {-1, 0, 0, -1, 1, 1}, {0, -1, 1, 0, 1, 0},
        {-1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0},  {1, 0, 0, -1, 0, 1},  {0, -1, -1, 0, 1, 1},
    };
    const float* o = kOrient[material.orientation & 7];
    *u = o[0] * u0 + o[1] * v0 + o[4];
    *v = o[2] * u0 + o[3] * v0 + o[5];
}

// The two meshes must be different objects, since inserting into the parent would invalidate
// iterators into the child.
void MergeLitMesh(LitMesh& parent, const LitMesh& child)
{
    size_t cv = 0, ct = 0;
    for (const LitGroup& g : child.groups) {
        // Counts that do not fit the child's arrays end the merge here; groups handled before stay
        // merged.
        if (g.vertexCount < 0 || g.triangleCount < 0 ||
            cv + size_t(g.vertexCount) > child.vertices.size() ||
            ct + size_t(g.triangleCount) > child.triangles.size())
            return;
        size_t pv = 0, pt = 0, at = 0;
        // The walk adds up the counts of the groups passed over to find where the matching one
        // starts. Only the material is compared, so a group that grows keeps the parent's flags.
        while (at < parent.groups.size() && parent.groups[at].material != g.material) {
            pv += size_t(std::max(0, parent.groups[at].vertexCount));
            pt += size_t(std::max(0, parent.groups[at].triangleCount));
            at++;
        }
        const auto vFrom = child.vertices.begin() + std::ptrdiff_t(cv);
        const auto tFrom = child.triangles.begin() + std::ptrdiff_t(ct);
        if (at < parent.groups.size()) {
            LitGroup& target = parent.groups[at];
            const size_t vEnd = std::min(parent.vertices.size(), pv + size_t(target.vertexCount));
            const size_t tEnd =
                std::min(parent.triangles.size(), pt + size_t(target.triangleCount));
            parent.vertices.insert(parent.vertices.begin() + std::ptrdiff_t(vEnd), vFrom,
                                   vFrom + g.vertexCount);
            std::vector<LitTriangle> moved(tFrom, tFrom + g.triangleCount);
            // If the parent's group has 4 vertices, the child's triangle (0, 1, 2) becomes (4, 5,
            // 6). This needs the old vertex count, so the counts are raised last.
            for (LitTriangle& t : moved)
                for (int32_t& k : t.v)
                    k += target.vertexCount;
            parent.triangles.insert(parent.triangles.begin() + std::ptrdiff_t(tEnd), moved.begin(),
                                    moved.end());
            target.vertexCount += g.vertexCount;
            target.triangleCount += g.triangleCount;
        } else {
            parent.vertices.insert(parent.vertices.end(), vFrom, vFrom + g.vertexCount);
            parent.triangles.insert(parent.triangles.end(), tFrom, tFrom + g.triangleCount);
            parent.groups.push_back(g);
        }
        cv += size_t(g.vertexCount);
        ct += size_t(g.triangleCount);
    }
}

int ObjectModelBuildLod(ObjectModel& model, LitMesh& mesh, const FxTransform& transform,
                        const FxMatrix& matrix, int lod, int row)
{
    mesh.vertices.clear();
    mesh.triangles.clear();
    mesh.groups.clear();
    if (lod < 0 || lod >= model.lodCount)
        return 0;
    // A row out of range falls back to the nearest one, and a model without rows uses 0.
    row = std::clamp(row, 0, std::max(0, int(model.partRows) - 1));
    const size_t first = size_t(row) * model.partColumns;
    // If the part table is too short for the row, only this model's own triangles are skipped; its
    // sub-objects are still built.
    if (first + model.partColumns <= model.parts.size()) {
        Scratch& scratch = SharedScratch();
        PassResult result;
        BuildLodPass(model, lod, model.parts.empty() ? nullptr : &model.parts[first],
                     model.partColumns, 65536, 65536, ~uint32_t(0), nullptr, scratch, result);
        WriteLitMesh(result, scratch, mesh, transform, matrix);
    }
    for (ObjectModel& sub : model.subObjects) {
        if (ObjectModelBinder)
            ObjectModelBinder(sub, 1, 0, 0, ~uint32_t(0));
        // A sub-object with fewer levels shows its last one: level 3 of a sub-object with two
        // levels becomes 1.
        const int subLod = std::max(0, std::min(lod, int(sub.lodCount) - 1));
        const int subRow = std::min(int(sub.partRows) - 1, row);
        // A twin sub-object goes in mirrored first, then as stored.
        const int copies = (sub.flags & MODEL_TWIN) ? 2 : 1;
        for (int copy = 0; copy < copies; copy++) {
            const bool mirrored = copies == 2 && copy == 0;
            // Mirroring changes the sub-object in place and comes before its placement is read.
            // The second call after the merge must undo it, or the stored copy and later builds
            // would be mirrored.
            if (mirrored)
                ObjectModelMirror(&sub);
            FxMatrix rotation;
            FxHeadingPitchRoll(rotation, sub.heading, sub.angleX, sub.angleY);
            FxTransform placement;
            InitFxTransform(placement, rotation, sub.position);
            FxTransform subTransform;
            FxCombineTransforms(transform, placement, subTransform);
            FxMatrix subMatrix;
            FxMatrixMultiply(matrix, rotation, subMatrix);
            // Each copy needs its own mesh, because the nested build empties the one it is given.
            LitMesh part;
            ObjectModelBuildLod(sub, part, subTransform, subMatrix, subLod, subRow);
            MergeLitMesh(mesh, part);
            if (mirrored)
                ObjectModelMirror(&sub);
        }
    }
    // A flat model (its points' heights within 1/1024 m) is seen at grazing angles: its
    // textures take the sharpest mip bias class.
    if (!model.points.empty()) {
        auto [lo, hi] = std::minmax_element(
            model.points.begin(), model.points.end(),
            [](const ModelPoint& a, const ModelPoint& b) { return a.pos.z < b.pos.z; });
        // The difference is taken in 64 bits, as two 32-bit heights can lie further apart than 32
        // bits hold. The class is set on the texture itself, so it affects other users of that
        // texture too.
        if (int64_t(hi->pos.z) - lo->pos.z <= 64)
            for (const LitGroup& g : mesh.groups)
                if (g.material && !IsNoGraphicsMaterial(g.material) && g.material->texture)
                    g.material->texture->lodClass = 3;
    }
    return int(mesh.groups.size());
}

int32_t ObjectModelInstantiate(ObjectModel& model, SubMeshObject& object,
                               std::vector<ModelPlacement>* placements, int lod, int children,
                               int row, int32_t xScale, int32_t yzScale, uint32_t layerMask,
                               const ModelSkeleton* skeleton)
{
    // The model only borrows this pointer. A twin sub-object is built twice, so it ends up
    // pointing at the copy built last, the unmirrored one.
    model.builtObject = &object;
    object.kind = model.kind;
    object.firstBlendedBatch = 255;
    object.hasAlphaTest = 0;
    FxMatrix rotation;
    FxHeadingPitchRoll(rotation, model.heading, model.angleX, model.angleY);
    InitFxTransform(object.local, rotation, model.position);
    object.vertices.clear();
    object.triangles.clear();
    object.batches.clear();
    // Recorded before the sub-objects are visited, so a parent comes ahead of its children. A
    // mirrored copy records its mirrored position and angles.
    if (placements)
        placements->push_back({model.position.x, model.position.y, model.position.z,
                               int32_t(int16_t(model.angleX)), int32_t(int16_t(model.angleY)),
                               int32_t(int16_t(model.heading))});
    const int lods = std::min(int(model.lodCount), MODEL_MAX_LODS);
    object.lodFar = lod >= 0 && lod < MODEL_MAX_LODS ? model.lodFar[lod] : 0;
    // The band starts where the finer level ends: level 2 runs from lodFar[1] to lodFar[2], and
    // level 0 starts at 0.
    object.lodNear = lod >= 1 && lod <= MODEL_MAX_LODS ? model.lodFar[lod - 1] : 0;
    row = std::clamp(row, 0, std::max(0, int(model.partRows) - 1));
    const size_t first = size_t(row) * model.partColumns;
    if (lod >= 0 && lod < lods && first + model.partColumns <= model.parts.size()) {
        Scratch& scratch = SharedScratch();
        PassResult result;
        BuildLodPass(model, lod, model.parts.empty() ? nullptr : &model.parts[first],
                     model.partColumns, xScale, yzScale, layerMask, skeleton, scratch, result);
        WriteObject(result, scratch, object);
    }
    // Without this flag, children already in the object are left as they are.
    if (children) {
        object.children.clear();
        for (ObjectModel& sub : model.subObjects) {
            const int subLod = std::max(0, std::min(lod, int(sub.lodCount) - 1));
            if (ObjectModelBinder)
                ObjectModelBinder(sub, 0, children == 2 ? 1 : 0, 0, layerMask);
            const int subRow = std::min(int(sub.partRows) - 1, row);
            const int copies = (sub.flags & MODEL_TWIN) ? 2 : 1;
            for (int copy = 0; copy < copies; copy++) {
                const bool mirrored = copies == 2 && copy == 0;
                if (mirrored)
                    ObjectModelMirror(&sub);
                // Each child is allocated separately, so its address, kept in the sub-model, stays
                // valid when the list of children grows.
                auto child = std::make_unique<SubMeshObject>();
                child->Init();
                ObjectModelInstantiate(sub, *child, placements, subLod, children, subRow, xScale,
                                       yzScale, layerMask, skeleton);
                object.children.push_back(std::move(child));
                if (mirrored)
                    ObjectModelMirror(&sub);
            }
        }
    }
    // Taken last, once the vertices and children are in place.
    return object.Bounds();
}
