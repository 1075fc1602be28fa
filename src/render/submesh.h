// Drawable object trees: one level of detail of an object model as fixed-point vertices with
// normals, texture coordinates and colour parts, triangles in per-material batches, a local
// placement, a bounding radius and a distance band, with children for the model's sub-objects
// (a car body and its pieces, a driver part, a helmet, a placed world object).
//
// Objects are drawn immediately (the processor carries each vertex into view space and lights
// it, then the 3D batch pool B takes it), or merged once into a static render model for
// objects drawn every frame.
//
// Units: positions and radii 16.16 metres; normals 16.16 unit vectors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/fixed.h"
#include "model/objectmodel.h"

struct Material;
struct RenderModel;

struct ObjectVertex {
    uint8_t bone = 0;          // index into the bone transforms of a skeleton draw
    uint8_t normalMarked = 0;  // builders' mark
    uint8_t surface = 0;       // low byte of the part's surface index
    uint8_t cls = 0;           // darkening class in bits 6-7; bit 0 a mirror-twin vertex
    FxVector position{0, 0, 0};
    FxVector normal{0, 0, 0};
    float u = 0.0f, v = 0.0f;
    const ModelPart* part = nullptr;
};

// Vertex numbers count over the whole object, not from the batch's first vertex.
struct ObjectTriangle {
    uint16_t v[3] = {0, 0, 0};
    uint16_t zero = 0;
    const ModelPart* part = nullptr;
};

enum : uint8_t {
    OBJECT_BATCH_ENVIRONMENT = 0x01,
    OBJECT_BATCH_BLENDED = 0x20,
    OBJECT_BATCH_REFLECTIVE = 0x40,
    OBJECT_BATCH_CAR_OWN = 0x80,
};

// A batch's vertices and triangles follow those of the batch before it.
struct ObjectBatch {
    uint8_t flags = 0;
    Material* material = nullptr;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
};

void ClearRecord16(ObjectBatch& batch);

// Triangles of one batch sent between flushes of an immediate draw (the pool holds 16384
// indices, 5461 triangles).
constexpr int OBJECT_DRAW_FLUSH_TRIANGLES = 5120;
// A skeleton draw sends a whole batch at once: larger batches are refused.
constexpr int OBJECT_BONES_MAX_TRIANGLES = 5461;
constexpr int OBJECT_BONES_MAX_VERTICES = 16384;
// Distinct materials one merged render model takes.
constexpr int OBJECT_MERGE_MAX_MATERIALS = 64;
// View-space depth added to every vertex of the orthographic (top view) draw.
constexpr float OBJECT_ORTHO_DEPTH = 1000.0f;

enum : int {
    OBJECT_TYPE_MESH = 0,
    OBJECT_TYPE_SUBMESH = 1,
};

// The head every object shares, and the operations in the order the tree code calls them.
struct ObjectHead {
    virtual ~ObjectHead();
    // Empties the object: identity placement, no band, no children, nothing merged.
    virtual void Init();
    virtual int Type() const = 0;
    virtual int VertexCount() const = 0;
    virtual int TriangleCount() const = 0;
    // Frees the geometry and the merged model; the children stay.
    virtual void Free();
    // The radius about the local origin, children (bounded first) included.
    virtual int32_t Bounds();
    // Hands the merged model to another owner.
    virtual void ForgetMerged();
    virtual void Merge() {}
    virtual void Draw(int drawChildren, const FxTransform& view, void* passOn);
    virtual void DrawBones(const FxTransform& view, const FxTransform* bones, int boneCount);
    virtual void DrawTree(int drawChildren, const FxTransform& view, const FxTransform* bones,
                          int boneCount, int plainCarTextures);

    FxTransform local{};
    FxTransform world{};
    int32_t lodNear = 0, lodFar = 0;
    int32_t radius = 0;
    uint8_t kind = 0;
    uint8_t firstBlendedBatch = 255;
    uint8_t hasAlphaTest = 0;
    std::vector<std::unique_ptr<ObjectHead>> children;
    RenderModel* merged = nullptr;  // owned
};

struct SubMeshObject : ObjectHead {
    ~SubMeshObject() override;
    void Init() override;
    int Type() const override { return OBJECT_TYPE_SUBMESH; }
    int VertexCount() const override { return int(vertices.size()); }
    int TriangleCount() const override { return int(triangles.size()); }
    void Free() override;
    // Also gives a flat object's textures (heights within 1/1024 m) the sharpest mip class.
    int32_t Bounds() override;
    // Builds the render model "SUB%d" (one part per distinct batch material, at most 64;
    // more are refused with a log line and leave nothing merged).
    void Merge() override;
    // Clip-tested, children first, then every batch through pool B; blending from the first
    // blended batch on. In the orthographic view the tree draw instead.
    void Draw(int drawChildren, const FxTransform& view, void* passOn) override;
    // Each vertex carried by its bone; a batch above 5461 triangles or 16384 vertices, or
    // naming a bone past the count, is not drawn (logged).
    void DrawBones(const FxTransform& view, const FxTransform* bones, int boneCount) override;
    // The top view: 1000 m deeper, car-own batches plain white when asked.
    void DrawTree(int drawChildren, const FxTransform& view, const FxTransform* bones,
                  int boneCount, int plainCarTextures) override;

    std::vector<ObjectVertex> vertices;
    std::vector<ObjectTriangle> triangles;
    std::vector<ObjectBatch> batches;
    // Parts the vertices point at when the object was not built from a model (the mesh
    // builder's colour records).
    std::vector<ModelPart> ownParts;
};

// The material the tree draw puts on car-own batches when plain textures are asked for (the
// white plain material); none draws them with their own.
extern Material* ObjectPlainCarMaterial;

void ResetRenderBlock(ObjectHead& object);
// Frees the object's geometry and its whole subtree; the object itself stays.
void FreeObjectTree(ObjectHead& object);
// Removes children without triangles, except markers (kinds 6 to 9) that the car places.
void PruneObjects(ObjectHead& object);
// The merged model, built on first use.
RenderModel* CachedBuild(ObjectHead& object);
// Appends the batches to the model as one new section: which 0 the opaque batches, 1 the
// blended ones, 2 all. Batches whose material has no part in the model are left out.
void ObjectBuildModel(const SubMeshObject& object, RenderModel* model, int which);
// Appends every vertex and triangle, untextured and white, to the model's part that uses the
// white alpha-mode material, as one new section (a car's second level drawn in a model of its
// own). Nothing without such a part; triangles naming a missing vertex are left out.
void ObjectBuildModelPlain(const SubMeshObject& object, RenderModel* model);
// The number the next merged model takes in its name "SUB%d".
int NextMergedObjectNumber();
void ResetMergedObjectNumber();
// The index of v in the list, appended when absent.
int AddUniqueInt(std::vector<uintptr_t>& list, uintptr_t v);
