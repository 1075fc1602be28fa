// Level-of-detail instances of mesh entities, and the lit mesh: a world object whose vertex
// colours are lit once on the processor (ambient between ground and sky by how far the normal
// points up, plus the sun) and which goes through the immediate 3D batch every frame.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fixed.h"
#include "render/batch.h"

struct Material;
struct ColourRecord;

// What a mesh entity holds for its current level of detail. The entity replaces it when the
// viewing distance (16.16 m) leaves [nearDistance, farDistance]; farDistance -1 is no limit.
struct MeshInstance {
    virtual ~MeshInstance() = default;
    virtual int TypeId() const = 0;
    // Frees what the instance holds; the distances go back to 0 and -1.
    virtual void Release() = 0;
    virtual void Draw(int arg) = 0;

    int32_t nearDistance = 0;
    int32_t farDistance = -1;
};

enum : int {
    MESH_INSTANCE_FAR = 0,
    MESH_INSTANCE_LIT = 2,
};

// Stands for an object too far away to draw: nearer than nearDistance it is replaced.
struct FarPlaceholder : MeshInstance {
    int TypeId() const override { return MESH_INSTANCE_FAR; }
    void Release() override;
    void Draw(int) override {}
};

struct LitVertexRecord {
    int32_t position[3];  // 16.16 world metres
    float normal[3];
    uint32_t litColour;      // ambient and sun, 0xAARRGGBB
    uint32_t ambientColour;  // ambient only
    float u, v;
    // The second coordinate set: the vertex's place on the path's light maps (fractions of
    // the ring and of the road's width, track/pathlight.h); negative when the vertex is not
    // part of the light-mapped track surface.
    float lightAlong = -1.0f, lightAcross = -1.0f;
};

// Vertex numbers within the triangle's group.
struct LitTriangle {
    int32_t v[3];
};

constexpr uint8_t LIT_GROUP_REFLECTIVE = 1;
// A group goes into one batch: at most the batch's vertices.
constexpr int LIT_GROUP_MAX_VERTICES = BATCH_MAX_VERTICES;
// Triangles of a group drawn per flush (the batch's indices / 3).
constexpr int LIT_BATCH_TRIANGLES = BATCH_MAX_INDICES / 3;

// One material's run: its vertices and triangles follow those of the groups before it.
struct LitGroup {
    uint8_t flags = 0;
    Material* material = nullptr;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
};

struct LitMesh : MeshInstance {
    int TypeId() const override { return MESH_INSTANCE_LIT; }
    void Release() override;
    // Every group through the immediate 3D batch, position / 65536 in the current transforms.
    // A group past the arrays, above LIT_GROUP_MAX_VERTICES vertices or with the no-graphics
    // marker material is not drawn (logged once); a triangle naming a vertex outside its
    // group is skipped.
    void Draw(int arg) override;

    std::vector<LitVertexRecord> vertices;
    std::vector<LitTriangle> triangles;
    std::vector<LitGroup> groups;
    bool refusalLogged = false;
};

void SetLitTriangle(LitTriangle& triangle, int a, int b, int c);
// Lights one vertex from the current view: material bytes R, G, B and flags (bit 0 unlit), a
// 16.16 unit normal in world space, and an extra right shift the builder chooses (0..16).
void LightVertices(LitVertexRecord& vertex, const ColourRecord& material, const FxVector& normal,
                   int shift);
// Lights one vertex from a baked light value instead of the view's ambient: light R, G, B
// take the ambient's place, and flag bit 0 of the light adds the view's sun term from the
// normal. An unlit material keeps its own colour.
void LightVertexGiven(LitVertexRecord& vertex, const ColourRecord& material, const FxVector& normal,
                      const ColourRecord& light);
// Texture coordinates of a reflective vertex: the eye's ray mirrored in the normal, its
// horizontal part turned by the sun heading into 0..1.
void ReflectionTexCoords(const LitVertexRecord& vertex, float* u, float* v);

// Fills the mesh entities' table (track/meshentity.h) with the instance services: the far
// placeholder, drawing, freeing and the distance band. Called once at start-up with graphics.
void InstallMeshInstanceServices();
