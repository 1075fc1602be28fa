/*
 * Draws object trees directly or turns them into render models. A direct draw combines the
 * caller's view with the object's placement, carries the vertices into view space in fixed point,
 * lights them on the processor and passes floats to the 3D batch. Merge instead copies the
 * untransformed geometry into a model, which CachedBuild keeps for later frames. A batch stores
 * only its counts, so the walks over the batches keep running offsets into the vertex and triangle
 * arrays. The scratch arrays are shared between objects, which is why children are drawn before
 * their parent fills them.
 */
#include "render/submesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log.h"
#include "model/objectmodel.h"
#include "render/batch3d.h"
#include "render/colour.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/rendermodel.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

Material* ObjectPlainCarMaterial = nullptr;

namespace {

// Per vertex of the object being drawn: its number in the open batch (-1 none yet) and its
// view-space position. Shared by every draw on the main thread.
struct ScratchVertex {
    int32_t index;
    FxVector view;
};
// Runs parallel to the vertices of the object being drawn; PlaceVertices resizes and refills it
// for each object.
std::vector<ScratchVertex> Scratch;
std::vector<FxTransform> BoneScratch;

int MergedNumber = 0;

// Turns 16.16 into float: 98304 becomes 1.5.
constexpr float FX_TO_FLOAT = 1.0f / 65536.0f;

bool Drawable(const Material* material)
{
    return !IsNoGraphicsMaterial(material);
}

// A vertex without a part counts as white. withSelfLit decides whether bit 0 of the part's flags,
// the self-lit mark, gets into the record or is dropped.
ColourRecord PartColour(const ModelPart* part, bool withSelfLit)
{
    if (!part)
        return ColourRecord{255, 255, 255, 0};
    return ColourRecord{part->colour[0], part->colour[1], part->colour[2],
                        uint8_t(withSelfLit ? (part->flags & 1) : 0)};
}

// The batch ranges within the arrays; false when the counts run past them (the draw stops).
bool BatchRange(const SubMeshObject& o, size_t k, size_t firstVertex, size_t firstTriangle)
{
    const ObjectBatch& b = o.batches[k];
    // Negative counts are ruled out before the casts: as a size_t, -1 added to a firstVertex of 10
    // would wrap round to 9 and pass the size test.
    return b.vertexCount >= 0 && b.triangleCount >= 0 &&
           firstVertex + size_t(b.vertexCount) <= o.vertices.size() &&
           firstTriangle + size_t(b.triangleCount) <= o.triangles.size();
}

// Vertex numbers count over the whole object: with firstVertex 100 and vertexCount 20, the numbers
// 100 to 119 pass and 120 fails. The draws index Scratch or subtract firstVertex without a further
// test, so they depend on this check.
bool TriangleInBatch(const ObjectTriangle& t, size_t firstVertex, int32_t vertexCount)
{
    for (uint16_t v : t.v)
        if (v < firstVertex || v >= firstVertex + size_t(vertexCount))
            return false;
    return true;
}

// The batches of slot 8 and the tree draw: vertices added on first use within a flush, a
// flush every 5120 triangles. depth is added to every view-space z.
void DrawBatches(SubMeshObject& o, const FxMatrix& rotation, float depth, int plainCarTextures)
{
    size_t firstVertex = 0, firstTriangle = 0;
    for (size_t k = 0; k < o.batches.size(); k++) {
        if (!BatchRange(o, k, firstVertex, firstTriangle))
            break;
        const ObjectBatch& b = o.batches[k];
        // Blending stays on for all the batches after this one, so the opaque batches have to come
        // first in the array.
        if (k == o.firstBlendedBatch)
            SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
        Material* material = b.material;
        if (plainCarTextures && (b.flags & OBJECT_BATCH_CAR_OWN) && ObjectPlainCarMaterial)
            material = ObjectPlainCarMaterial;
        if (Drawable(material) && b.triangleCount > 0) {
            BeginBatch3D(material, 0, 0);
            int inFlush = 0;
            for (int32_t t = 0; t < b.triangleCount; t++) {
                const ObjectTriangle& tri = o.triangles[firstTriangle + size_t(t)];
                if (!TriangleInBatch(tri, firstVertex, b.vertexCount))
                    continue;
                int idx[3];
                for (int c = 0; c < 3; c++) {
                    ScratchVertex& s = Scratch[tri.v[c]];
                    if (s.index < 0) {
                        const ObjectVertex& v = o.vertices[tri.v[c]];
                        FxVector n;
                        FxMatrixApply(rotation, v.normal, n);
                        // The shift leaves the darkening class, 0 to 3, from the top two bits: a
                        // cls of 0xC1 gives 3.
                        const uint32_t colour =
                            LightColourBytes(n, PartColour(v.part, true), v.cls >> 6);
                        s.index = AddVertex3D(
                            float(s.view.x) * FX_TO_FLOAT, float(s.view.y) * FX_TO_FLOAT,
                            float(s.view.z) * FX_TO_FLOAT + depth, v.u, v.v, colour);
                    }
                    // A corner shared with an earlier triangle reuses the number it got there, so
                    // it is lit and added only once per flush.
                    idx[c] = s.index;
                }
                AddTriangle3D(idx[0], idx[1], idx[2]);
                if (++inFlush == OBJECT_DRAW_FLUSH_TRIANGLES) {
                    // 5120 triangles make 15360 indices, which stays under the pool's 16384. The
                    // vertex numbers handed out so far belong to the flushed batch, so they go
                    // back to -1 and the next triangle that needs such a vertex adds it again.
                    FlushBatch3D();
                    for (int32_t i = 0; i < b.vertexCount; i++)
                        Scratch[firstVertex + size_t(i)].index = -1;
                    BeginBatch3D(material, 0, 0);
                    inFlush = 0;
                }
            }
            FlushBatch3D();
        }
        // Moves on even when the batch was not drawn, because the next batch's data starts behind
        // it.
        firstVertex += size_t(b.vertexCount);
        firstTriangle += size_t(b.triangleCount);
    }
    // 255 stands for no blended batch.
    if (o.firstBlendedBatch != 255)
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
}

// The caller must have set o.world and, when it passes bones, have run CombineBones for the same
// ones. The pointer itself only tells whether to look in BoneScratch; a vertex whose bone is past
// the count falls back to the object's own placement.
void PlaceVertices(SubMeshObject& o, const FxTransform* bones, int boneCount)
{
    Scratch.resize(o.vertices.size());
    for (size_t i = 0; i < o.vertices.size(); i++) {
        const ObjectVertex& v = o.vertices[i];
        const FxTransform& t = bones && v.bone < boneCount ? BoneScratch[v.bone] : o.world;
        Scratch[i].index = -1;
        FxTransformPoint(t, v.position, Scratch[i].view);
    }
}

// Each bone is combined with the view directly, so the object's local placement plays no part for
// vertices that follow a bone. A negative count gives an empty array.
void CombineBones(const FxTransform& view, const FxTransform* bones, int boneCount)
{
    BoneScratch.resize(size_t(std::max(0, boneCount)));
    for (int i = 0; i < boneCount; i++)
        FxCombineTransforms(view, bones[i], BoneScratch[size_t(i)]);
}

// A vertex's position and normal as floats (metres, unit length) and its texture place; the
// colour is the caller's.
ModelVertex ModelVertexOf(const ObjectVertex& v)
{
    ModelVertex mv{};
    mv.x = float(v.position.x) * FX_TO_FLOAT;
    mv.y = float(v.position.y) * FX_TO_FLOAT;
    mv.z = float(v.position.z) * FX_TO_FLOAT;
    mv.nx = float(v.normal.x) * FX_TO_FLOAT;
    mv.ny = float(v.normal.y) * FX_TO_FLOAT;
    mv.nz = float(v.normal.z) * FX_TO_FLOAT;
    mv.u = v.u;
    mv.v = v.v;
    return mv;
}

}  // namespace

void ClearRecord16(ObjectBatch& batch)
{
    batch = ObjectBatch{};
}

// A linear search that keeps the order of first appearance, so an index already returned stays
// valid as the list grows. Merge takes this order as the order of its model parts.
int AddUniqueInt(std::vector<uintptr_t>& list, uintptr_t v)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == v)
            return int(i);
    list.push_back(v);
    return int(list.size()) - 1;
}

int NextMergedObjectNumber()
{
    return MergedNumber;
}

void ResetMergedObjectNumber()
{
    MergedNumber = 0;
}

// Drops the merged pointer without deleting the model, so a model still owned has to be freed or
// handed over first.
void ResetRenderBlock(ObjectHead& o)
{
    o.local = IdentityFxTransform;
    o.world = o.local;
    o.lodNear = o.lodFar = o.radius = 0;
    o.kind = 0;
    o.firstBlendedBatch = 255;
    o.hasAlphaTest = 0;
    o.children.clear();
    o.merged = nullptr;
}

// Deletes the merged model with the object, unless ForgetMerged has given it away.
ObjectHead::~ObjectHead()
{
    DeleteRenderModel(&merged);
}

void ObjectHead::Init()
{
    ResetRenderBlock(*this);
}

void ObjectHead::Free()
{
    DeleteRenderModel(&merged);
}

// A child reaches as far as its origin's distance plus its own radius: an origin 3 m away and a
// radius of 2 m need 5 m here. The radius already held is the lower limit, which is how
// SubMeshObject::Bounds brings in its own vertices. The children's Bounds are not called, so their
// radii must be up to date.
int32_t ObjectHead::Bounds()
{
    for (const auto& child : children)
        if (child)
            radius = int32_t(std::min<int64_t>(
                INT32_MAX,
                std::max<int64_t>(radius, IntLength3(child->local.origin.x, child->local.origin.y,
                                                     child->local.origin.z) +
                                              child->radius)));
    return radius;
}

// Deletes nothing: the new owner has to. The next CachedBuild then merges afresh.
void ObjectHead::ForgetMerged()
{
    merged = nullptr;
}

// An object type that does not override these draws nothing, and its children are not visited
// either.
void ObjectHead::Draw(int, const FxTransform&, void*) {}
void ObjectHead::DrawBones(const FxTransform&, const FxTransform*, int) {}
void ObjectHead::DrawTree(int, const FxTransform&, const FxTransform*, int, int) {}

SubMeshObject::~SubMeshObject() = default;

void SubMeshObject::Init()
{
    ResetRenderBlock(*this);
    vertices.clear();
    triangles.clear();
    batches.clear();
}

void SubMeshObject::Free()
{
    ownParts.clear();
    triangles.clear();
    vertices.clear();
    batches.clear();
    // The base frees the merged model, which this override would otherwise leave behind.
    ObjectHead::Free();
}

int32_t SubMeshObject::Bounds()
{
    double largest = 0.0;
    // Compares squared distances, so that one square root at the end is enough.
    for (const ObjectVertex& v : vertices) {
        const double x = v.position.x * double(FX_TO_FLOAT), y = v.position.y * double(FX_TO_FLOAT),
                     z = v.position.z * double(FX_TO_FLOAT);
        largest = std::max(largest, x * x + y * y + z * z);
    }
    // Back to 16.16 with rounding and a cap: a farthest vertex at (3, 4, 0) metres gives 5 m,
    // stored as 327680. An object without vertices gets 0 before its children are counted.
    radius = int32_t(std::min<int64_t>(std::llround(std::sqrt(largest) * 65536.0), INT32_MAX));
    // In an empty array lo and hi would both be end(), which must not be read.
    if (!vertices.empty()) {
        auto [lo, hi] = std::minmax_element(vertices.begin(), vertices.end(),
                                            [](const ObjectVertex& a, const ObjectVertex& b) {
                                                return a.position.z < b.position.z;
                                            });
        // Flat objects are seen at grazing angles: their textures take the sharpest class.
        if (int64_t(hi->position.z) - lo->position.z <= 64)
            for (const ObjectBatch& b : batches)
                if (b.material && Drawable(b.material) && b.material->texture)
                    b.material->texture->lodClass = 3;
    }
    return ObjectHead::Bounds();
}

// Collects the distinct drawable materials first, because the model's parts have to be allocated
// before any geometry can go into them.
void SubMeshObject::Merge()
{
    std::vector<uintptr_t> materials;
    for (const ObjectBatch& b : batches) {
        if (!b.material || !Drawable(b.material))
            continue;
        AddUniqueInt(materials, reinterpret_cast<uintptr_t>(b.material));
        // The 65th distinct material ends the merge before a number is taken and before the old
        // model is deleted, so both stay as they were.
        if (int(materials.size()) > OBJECT_MERGE_MAX_MATERIALS) {
            LogPrintf("Object merge refused: more than %d materials", OBJECT_MERGE_MAX_MATERIALS);
            return;
        }
    }
    // Holds "SUB", the longest int at 11 characters and the terminator, 15 bytes in all.
    char name[16];
    std::snprintf(name, sizeof name, "SUB%d", MergedNumber++);
    DeleteRenderModel(&merged);
    merged = GetRenderModel(name);
    AllocModelParts(merged, int(materials.size()), 1);
    // The materials must be in place before ObjectBuildModel runs, since it finds the part for a
    // batch by its material.
    for (size_t j = 0; j < materials.size(); j++)
        SetModelPartMaterial(merged, int(j), reinterpret_cast<Material*>(materials[j]),
                             MODEL_FORMAT_FROM_MATERIAL);
    ObjectBuildModel(*this, merged, 2);
    FinishRenderModel(merged, 0);
}

void ObjectBuildModel(const SubMeshObject& o, RenderModel* model, int which)
{
    if (!model)
        return;
    NewModelSection(model);
    size_t firstVertex = 0, firstTriangle = 0;
    for (size_t k = 0; k < o.batches.size(); k++) {
        if (!BatchRange(o, k, firstVertex, firstTriangle))
            break;
        const ObjectBatch& b = o.batches[k];
        // f and ft keep this batch's start while the running offsets already move on, so that the
        // continues below cannot shift the batches that follow.
        const size_t f = firstVertex;
        firstVertex += size_t(b.vertexCount);
        const size_t ft = firstTriangle;
        firstTriangle += size_t(b.triangleCount);
        const bool blended = (b.flags & OBJECT_BATCH_BLENDED) != 0;
        // With which 0 a blended batch is skipped, with 1 an opaque one; 2 passes both.
        if ((which == 0 || which == 1) && (which == 1) != blended)
            continue;
        RenderPart* part = FindModelPart(model, b.material);
        if (!part || !b.material)
            continue;
        // Batches sharing a material go into the same part, so this batch's vertices may start
        // behind earlier ones. With base 40 and f 100, vertex 103 of the object becomes 43 in the
        // part.
        int base = 0;
        ModelPartCounts(part, nullptr, &base);
        ReserveModelPart(part, b.triangleCount, b.vertexCount);
        for (int32_t i = 0; i < b.vertexCount; i++) {
            const ObjectVertex& v = o.vertices[f + size_t(i)];
            ModelVertex mv = ModelVertexOf(v);
            const ColourRecord c = PartColour(v.part, true);
            // Each darkening step halves the colour, so class 2 turns 200 into 50; a self-lit part
            // keeps its full colour. No light direction enters here, unlike in the direct draws.
            const int shift = (c.flags & 1) ? 0 : (v.cls >> 6);
            mv.colour = PackColour(c.r >> shift, c.g >> shift, c.b >> shift);
            AddModelVertex(part, mv);
        }
        // A triangle naming a vertex outside its batch would reach another batch's vertices.
        for (int32_t t = 0; t < b.triangleCount; t++) {
            const ObjectTriangle& tri = o.triangles[ft + size_t(t)];
            if (!TriangleInBatch(tri, f, b.vertexCount))
                continue;
            AddModelTriangle(part, base + int(tri.v[0] - f), base + int(tri.v[1] - f),
                             base + int(tri.v[2] - f));
        }
    }
    CommitModelSection(model);
}

void ObjectBuildModelPlain(const SubMeshObject& o, RenderModel* model)
{
    if (!model)
        return;
    RenderPart* part = FindModelPart(model, DefaultModelMaterial(MODEL_BIND_CAR_LIKE, 0));
    if (!part)
        return;
    // Opened only once the part is known to exist, so that a model without it gets no empty
    // section.
    NewModelSection(model);
    int base = 0;
    ModelPartCounts(part, nullptr, &base);
    ReserveModelPart(part, int(o.triangles.size()), int(o.vertices.size()));
    // The batches are ignored: the whole object goes into one part, in array order, so a vertex
    // number needs only base added.
    for (const ObjectVertex& v : o.vertices) {
        ModelVertex mv = ModelVertexOf(v);
        mv.u = mv.v = 0.0f;
        mv.colour = 0xFFFFFFFFu;
        AddModelVertex(part, mv);
    }
    for (const ObjectTriangle& tri : o.triangles) {
        if (!TriangleInBatch(tri, 0, int32_t(o.vertices.size())))
            continue;
        AddModelTriangle(part, base + tri.v[0], base + tri.v[1], base + tri.v[2]);
    }
    CommitModelSection(model);
}

void SubMeshObject::Draw(int drawChildren, const FxTransform& view, void* passOn)
{
    if (OrthoViewScale != 0) {
        DrawTree(drawChildren, view, nullptr, 0, 0);
        return;
    }
    FxCombineTransforms(view, local, world);
    // The radius from Bounds takes in the children, so an object outside the view can be dropped
    // together with its whole subtree.
    if (ClipTest(world.origin, radius) == CLIP_OUTSIDE)
        return;
    if (drawChildren)
        for (const auto& child : children)
            if (child)
                child->Draw(1, world, passOn);
    PlaceVertices(*this, nullptr, 0);
    // The vertices are already in view space, so the view transform must not be applied to them
    // again; it is put back after the batches for whatever is drawn next.
    ResetViewTransform();
    DrawBatches(*this, world.m, 0.0f, 0);
    SetViewTransform(ViewMatrixF);
}

// Draws this object alone, without a clip test and without its children, in the orthographic view
// as well.
void SubMeshObject::DrawBones(const FxTransform& view, const FxTransform* bones, int boneCount)
{
    if (OrthoViewScale != 0) {
        DrawTree(0, view, bones, boneCount, 0);
        return;
    }
    FxCombineTransforms(view, local, world);
    CombineBones(view, bones, boneCount);
    ResetViewTransform();
    size_t firstVertex = 0, firstTriangle = 0;
    for (size_t k = 0; k < batches.size(); k++) {
        if (!BatchRange(*this, k, firstVertex, firstTriangle))
            break;
        const ObjectBatch& b = batches[k];
        const size_t f = firstVertex, ft = firstTriangle;
        firstVertex += size_t(b.vertexCount);
        firstTriangle += size_t(b.triangleCount);
        if (!Drawable(b.material) || b.triangleCount == 0)
            continue;
        if (b.triangleCount > OBJECT_BONES_MAX_TRIANGLES ||
            b.vertexCount > OBJECT_BONES_MAX_VERTICES) {
            LogPrintf("Skeleton draw refused a batch of %d triangles and %d vertices",
                      b.triangleCount, b.vertexCount);
            continue;
        }
        // Every vertex is checked before the batch is opened, so a refusal leaves no half-filled
        // batch, and the loop below can index BoneScratch without a test.
        bool bonesKnown = true;
        for (int32_t i = 0; i < b.vertexCount; i++)
            if (vertices[f + size_t(i)].bone >= boneCount)
                bonesKnown = false;
        if (!bonesKnown) {
            LogPrintf("Skeleton draw refused a batch naming a bone past %d", boneCount);
            continue;
        }
        BeginBatch3D(b.material, 0, 0);
        // All vertices are added in array order, so a vertex's number in the batch is its object
        // number minus f and Scratch is not needed.
        for (int32_t i = 0; i < b.vertexCount; i++) {
            const ObjectVertex& v = vertices[f + size_t(i)];
            const FxTransform& t = BoneScratch[v.bone];
            FxVector p, n;
            FxTransformPoint(t, v.position, p);
            FxMatrixApply(t.m, v.normal, n);
            // Hemisphere and sun only: self-lit parts and darkening play no part here.
            const uint32_t colour = LightColourBytes(n, PartColour(v.part, false), 0);
            AddVertex3D(float(p.x) * FX_TO_FLOAT, float(p.y) * FX_TO_FLOAT,
                        float(p.z) * FX_TO_FLOAT, v.u, v.v, colour);
        }
        for (int32_t i = 0; i < b.triangleCount; i++) {
            const ObjectTriangle& tri = triangles[ft + size_t(i)];
            if (TriangleInBatch(tri, f, b.vertexCount))
                AddTriangle3D(int(tri.v[0] - f), int(tri.v[1] - f), int(tri.v[2] - f));
        }
        FlushBatch3D();
    }
    SetViewTransform(ViewMatrixF);
}

void SubMeshObject::DrawTree(int drawChildren, const FxTransform& view, const FxTransform* bones,
                             int boneCount, int plainCarTextures)
{
    FxCombineTransforms(view, local, world);
    // The bones belong to this object's vertices, so the children are placed by world alone. The
    // request for plain textures is not handed down either.
    if (drawChildren)
        for (const auto& child : children)
            if (child)
                child->DrawTree(1, world, nullptr, 0, 0);
    if (bones && boneCount > 0)
        CombineBones(view, bones, boneCount);
    // Without usable bones the null pointer makes PlaceVertices use world for every vertex.
    PlaceVertices(*this, bones && boneCount > 0 ? bones : nullptr, boneCount);
    ResetViewTransform();
    DrawBatches(*this, world.m, OBJECT_ORTHO_DEPTH, plainCarTextures);
    SetViewTransform(ViewMatrixF);
}

void FreeObjectTree(ObjectHead& object)
{
    object.Free();
    for (auto& child : object.children)
        if (child)
            FreeObjectTree(*child);
    // The list owns the children, so clearing it destroys them and no pointer to one may be used
    // afterwards.
    object.children.clear();
}

void PruneObjects(ObjectHead& object)
{
    auto& c = object.children;
    // Looks at direct children only and drops null entries too. A child that goes takes its whole
    // subtree with it, so a child without triangles of its own must not be relied on to hold
    // others that have some.
    c.erase(std::remove_if(c.begin(), c.end(),
                           [](std::unique_ptr<ObjectHead>& child) {
                               if (!child)
                                   return true;
                               if ((child->kind >= 6 && child->kind <= 9) ||
                                   child->TriangleCount() != 0)
                                   return false;
                               FreeObjectTree(*child);
                               return true;
                           }),
            c.end());
    if (c.empty())
        c.shrink_to_fit();
}

// When Merge builds nothing, as after a refusal, this returns null and the next call tries again.
RenderModel* CachedBuild(ObjectHead& object)
{
    if (!object.merged)
        object.Merge();
    return object.merged;
}
