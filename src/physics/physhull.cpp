/*
 * Strips a model down to vertices and planes and turns its last level of detail into the contact
 * points and triangles of a physics object. BuildPhysicsHull fills a temporary mesh through
 * MeshObjectBuild, tests it against the limits, and only then replaces what the object holds.
 * Mirror twins become real vertices and planes on the way. HullBounds works apart from this,
 * straight from the model and over every level and layer.
 */
#include "physics/physhull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/objectmodel.h"
#include "physics/physobj.h"
#include "physics/vec3.h"

namespace {

// The mirror image of a 16.16 x across the centre line; the file's most negative value has
// no positive twin and mirrors to the largest one.
int32_t MirrorX(int32_t x)
{
    return x == INT32_MIN ? INT32_MAX : -x;
}

}  // namespace

FxVector PlaneNormal(const FxVector& a, const FxVector& b, const FxVector& c)
{
    Vec3 e1 = FxDiffMetres(b, a);
    Vec3 e2 = FxDiffMetres(c, a);
    Vec3 n = Vec3Cross(e1, e2);
    float len = Vec3Length(n);
    // Dividing by a length near zero would blow rounding noise up into a false direction. Edges of
    // 1 m along x and y give (0, 0, 65536).
    if (len > 1e-6f)
        n = Vec3Scale(n, 65536.0f / len);
    return {RoundToInt(n.x), RoundToInt(n.y), RoundToInt(n.z)};
}

void MeshObjectBuild(const ObjectModel& model, MeshObject& mesh, int lod, int row,
                     uint32_t layerMask)
{
    mesh.vertices.clear();
    mesh.triangles.clear();
    if (lod < 0 || lod >= model.lodCount)
        return;
    // The layer is tested before the shift, since shifting a 32-bit value by 32 or more is
    // undefined.
    auto wanted = [&](const ModelTriangle& t) {
        return t.lod == lod && t.layer < 32 && ((layerMask >> t.layer) & 1u);
    };

    const size_t pointCount = model.points.size();
    std::vector<int32_t> vertexOf(pointCount, -1);  // first vertex of a used point
    size_t triangleCount = 0;
    for (const ModelTriangle& t : model.triangles) {
        if (!wanted(t))
            continue;
        triangleCount += (t.flags & TRI_TWIN) ? 2 : 1;
        // 0 only marks the point as used; the next loop puts the real index in its place.
        for (uint16_t r : t.ref)
            vertexOf[r & REF_INDEX_MASK] = 0;
    }
    for (size_t i = 0; i < pointCount; i++) {
        if (vertexOf[i] < 0)
            continue;
        const ModelPoint& p = model.points[i];
        // The twin, if any, comes directly after its point, so its index is one higher. With
        // points 0 and 2 of three used and only 0 twinned, vertexOf becomes 0, -1, 2.
        vertexOf[i] = static_cast<int32_t>(mesh.vertices.size());
        mesh.vertices.push_back({p.bone, p.pos});
        if (PointHasTwin(p))
            mesh.vertices.push_back({p.bone, {MirrorX(p.pos.x), p.pos.y, p.pos.z}});
    }

    auto pointVertex = [&](uint16_t ref, bool alwaysTwin) {
        const int index = ref & REF_INDEX_MASK;
        // An ordinary triangle picks the twin by the flag bit in its reference, the mirrored copy
        // takes it wherever one exists, and a point without a twin serves both.
        const bool twin = PointHasTwin(model.points[index]) && (alwaysTwin || (ref & REF_TWIN));
        return vertexOf[index] + (twin ? 1 : 0);
    };
    const ModelPart* rowParts = nullptr;
    if (row >= 0 && row < model.partRows)
        rowParts = model.parts.data() + size_t(row) * model.partColumns;

    mesh.triangles.reserve(triangleCount);
    auto addPlane = [&](const ModelTriangle& t, int32_t a, int32_t b, int32_t c) {
        MeshPlane plane;
        plane.normal =
            PlaneNormal(mesh.vertices[a].pos, mesh.vertices[b].pos, mesh.vertices[c].pos);
        plane.layer = t.layer;
        // Points into the model's own table, so the model must outlive the mesh.
        plane.part = (rowParts && t.part < model.partColumns) ? rowParts + t.part : nullptr;
        plane.vertex[0] = a;
        plane.vertex[1] = b;
        plane.vertex[2] = c;
        mesh.triangles.push_back(plane);
    };
    // Must accept the same triangles as the counting pass, or a corner could come out as -1.
    for (const ModelTriangle& t : model.triangles) {
        if (!wanted(t))
            continue;
        addPlane(t, pointVertex(t.ref[0], false), pointVertex(t.ref[1], false),
                 pointVertex(t.ref[2], false));
        // The mirrored copy runs the other way round, so it faces outward too.
        if (t.flags & TRI_TWIN)
            addPlane(t, pointVertex(t.ref[2], true), pointVertex(t.ref[1], true),
                     pointVertex(t.ref[0], true));
    }
}

int32_t HullBounds(const ObjectModel& model, FxVector& centre, int32_t& radius)
{
    std::vector<uint8_t> used(model.points.size(), 0);
    for (const ModelTriangle& t : model.triangles)
        for (uint16_t r : t.ref)
            used[r & REF_INDEX_MASK] = 1;
    bool any = false;
    FxVector lo = {0, 0, 0}, hi = {0, 0, 0};
    auto take = [&](int32_t x, int32_t y, int32_t z) {
        if (!any) {
            lo = hi = {x, y, z};
            any = true;
            return;
        }
        lo = {std::min(lo.x, x), std::min(lo.y, y), std::min(lo.z, z)};
        hi = {std::max(hi.x, x), std::max(hi.y, y), std::max(hi.z, z)};
    };
    for (size_t i = 0; i < model.points.size(); i++) {
        if (!used[i])
            continue;
        const ModelPoint& p = model.points[i];
        take(p.pos.x, p.pos.y, p.pos.z);
        if (PointHasTwin(p))
            take(MirrorX(p.pos.x), p.pos.y, p.pos.z);
    }
    if (!any) {
        centre = {0, 0, 0};
        radius = 0;
        return 0;
    }
    auto mid = [](int32_t a, int32_t b) {
        // The 64-bit sum cannot overflow; the shift rounds down, so -3 and 0 give -2.
        return static_cast<int32_t>((static_cast<int64_t>(a) + b) >> 1);
    };
    centre = {mid(lo.x, hi.x), mid(lo.y, hi.y), mid(lo.z, hi.z)};
    radius = static_cast<int32_t>(
        IntLength3(FxWrapSub(hi.x, lo.x), FxWrapSub(hi.y, lo.y), FxWrapSub(hi.z, lo.z)) / 2);
    return radius;
}

const char* BuildPhysicsHull(const ObjectModel& model, PhysObj& object, int32_t scale,
                             uint32_t layerMask)
{
    MeshObject mesh;
    // A model without levels asks for level -1, gets an empty mesh and is refused below.
    MeshObjectBuild(model, mesh, model.lodCount - 1, 0, layerMask);
    if (mesh.vertices.empty())
        return ": No physics - No points in lowest LOD";
    if (mesh.triangles.empty())
        return ": No physics - No triangles in lowest LOD";
    if (mesh.vertices.size() > HULL_MAX_POINTS)
        return ": No physics - More than 24 vertices in lowest LOD";
    if (mesh.triangles.size() > HULL_MAX_TRIANGLES)
        return ": No physics - More than 42 triangles in lowest LOD";

    // This call frees the old hull before it allocates, which is why every limit is tested first.
    if (!PhysObjAllocPoints(object, static_cast<int>(mesh.vertices.size()),
                            static_cast<int>(mesh.triangles.size())))
        return ": No physics - Out of memory";
    for (size_t i = 0; i < mesh.vertices.size(); i++) {
        const FxVector& p = mesh.vertices[i].pos;
        auto scaled = [scale](int32_t v) {
            // A scale of 32768 turns 2 m into 1 m; the product is formed in 64 bits because two
            // 16.16 values can overflow 32.
            return static_cast<float>((static_cast<int64_t>(v) * scale) >> 16) * FX_TO_METRES;
        };
        object.Points[i].BodyPos = {scaled(p.x), scaled(p.y), scaled(p.z)};
    }
    for (size_t i = 0; i < mesh.triangles.size(); i++) {
        const MeshPlane& plane = mesh.triangles[i];
        HullTriangle& tri = object.Triangles[i];
        // One factor for all three axes leaves directions alone, so the normal is not scaled.
        tri.BodyNormal = {plane.normal.x * FX_TO_METRES, plane.normal.y * FX_TO_METRES,
                          plane.normal.z * FX_TO_METRES};
        tri.WorldNormal = MatrixApply(object.Orient, tri.BodyNormal);
        // Corners are pointers into Points, so the two arrays must be replaced together.
        for (int k = 0; k < 3; k++)
            tri.Corners[k] = &object.Points[plane.vertex[k]];
    }
    // Mass, inertia and radius are not updated here; PhysObjFromShape derives them from the new
    // hull.
    return ": OK";
}
