// The swept-shape mesh builder: the track world's curve surfaces and round objects hand it one
// ring of points after another; it stitches consecutive rings into bands of quads, splits them
// into triangles by the materials' patterns, gives every vertex texture coordinates and a
// normal, groups the triangles by material and writes a lit mesh or an object.
//
// Units: positions 16.16 metres; normals 16.16; texture spans and offsets 1/64.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fixed.h"
#include "render/colour.h"

struct Material;
struct LitMesh;
struct LitVertexRecord;
struct SubMeshObject;

// The builder's stores; a ring or triangle that would go past them is refused with a log line.
constexpr int MESH_BUILDER_MAX_VERTICES = 4096;
constexpr int MESH_BUILDER_MAX_TRIANGLES = 4096;
constexpr int MESH_BUILDER_MAX_SEGMENTS = 64;
constexpr int MESH_BUILDER_MAX_SLOTS = 64;
constexpr int32_t PATTERN_EMPTY = 255;  // a pattern entry that adds nothing

// What the builder reads of a world material; the track world fills these from its records.
struct BuilderMaterial {
    uint8_t flags0 = 0;   // bit 1 plain quad when not in material mode; bit 3 batch flag bit 1
    uint8_t mapping = 0;  // 1: planar projection from above
    uint8_t flags1 = 0;   // bit 2 batch flag bit 0
    char texture[16] = {};
    ColourRecord plainColour{255, 255, 255, 0};
    uint8_t uSpan = 64, vSpan = 64, uOffset = 0, vOffset = 0;  // 1/64
    int patternRows = 1;
    int alongRepeats = 1;
    int subdivisions = 1;
    uint8_t orientation = 0;  // 0..7
    int32_t planarX = 0, planarY = 0;
    float planarAngle = 0.0f;  // radians
    float planarSizeU = 1.0f, planarSizeV = 1.0f;
    std::vector<int32_t> fractions;     // subdivisions - 1 entries, 16.16
    std::vector<ColourRecord> colours;  // r, g, b, flags: bit 0 self-lit, bit 2 normals up
    std::vector<int32_t> patterns;      // per row: one entry a subdivision, or four
    Material* material = nullptr;       // the bound material
    int textureWidth = 0;               // of the bound texture, 0 none
    int textureLevels = 0;
};

struct BuilderSegment {
    uint16_t material = 0;        // index into the materials
    uint8_t lengthRule = 0;       // 0 none, 1 anchored at the start, 2 at the end
    uint16_t along = 0;           // starting value of the along-counter
    uint8_t first = 0, last = 0;  // end points in the ring
};

struct MeshBuilderInput {
    int mode = 0;  // 0 a full build; otherwise no default slot and no length rules
    std::vector<BuilderSegment> segments;
    const std::vector<BuilderMaterial>* materials = nullptr;
    bool materialMode = false;
    bool perTrianglePatterns = false;  // four entries a subdivision
    int ringCount = 0;                 // rings in all, the first included
    float repeatScale = 1.0f;
    std::vector<float> referenceLengths;  // per segment, metres
    Material* defaultMaterial = nullptr;  // the white plain material of mode 0
    // When set (round objects), each segment is drawn with the plain prelit material this
    // gives for its world material's texture name instead of the bound material; segments
    // whose names give one material share its slot.
    Material* (*plainMaterial)(const char* texture) = nullptr;
    // Baked light values (R, G, B, flag bit 0 adds the sun), one per vertex variant in the
    // order they were made, then one per split midpoint; past its end, or without a list,
    // vertices are lit from the view.
    const std::vector<ColourRecord>* lights = nullptr;
};

// One triangle of the build refined at a corner: the midpoints of the two edges meeting there
// become vertices (shared with the triangle across each edge), the triangle keeps the corner's
// small triangle and the rest of it is two triangles appended to its group.
struct MeshSplit {
    uint16_t triangle;  // in the order the triangles were added
    uint16_t corner;    // 1, 2 or 3
};

struct BuilderSlot {
    uint8_t flags = 0;
    Material* material = nullptr;
};

class MeshBuilder {
public:
    // Stores the inputs and adds the first ring. False (nothing built) for a section the
    // builder cannot take: no or too many segments, a point or material outside its list.
    bool Run(const MeshBuilderInput& input, const std::vector<FxVector>& ring,
             const std::vector<FxVector>* normals);
    // The next ring and the band to it; null points close the shape onto the first ring.
    // False when the ring was refused (the stores would overflow).
    bool Emit(const std::vector<FxVector>* ring, const std::vector<FxVector>* normals);
    // One triangle of vertices a, b, c; false when degenerate or refused.
    bool AddTriangle(int a, int b, int c, const ColourRecord& colour, int segment);
    // Splits naming a triangle or corner that does not exist are left out.
    void BuildLitMesh(LitMesh& mesh, const std::vector<MeshSplit>* splits = nullptr) const;
    void BuildObject(SubMeshObject& object) const;

    int VertexCount() const { return int(vertices_.size()); }
    int TriangleCount() const { return int(triangles_.size()); }
    int SlotCount() const { return int(slots_.size()); }
    float VertexV(int i) const { return vertices_[size_t(i)].v; }
    float VertexU(int i) const { return vertices_[size_t(i)].u; }
    const FxVector& VertexPosition(int i) const { return vertices_[size_t(i)].position; }
    // Rows of vertices the segment's last ring made (1, or 2 at a tile boundary).
    int LastRingRows(int segment) const { return state_[size_t(segment)].rows; }

private:
    struct Vertex {
        FxVector position, normal;
        float u, v;
        int firstVariant;
    };
    struct VariantRecord {
        int segment;
        ColourRecord colour;
        FxVector normal;
        int next;
    };
    struct Triangle {
        int variant[3];
        int slot;
    };
    struct SegmentState {
        int slot = 0;
        int along = 0;
        int ringNumber = 0;
        int prevFirst = 0, curFirst = 0, curNext = 0;
        int rows = 1;
        int perRow = 2;
        int firstRingFirst = 0;
        float uStart = 0.0f, uSpan = 1.0f;
    };

    const BuilderMaterial& MaterialOf(int segment) const;
    int RowVertices(int segment) const;
    int RowsFor(int segment) const;
    int Repeats(const BuilderMaterial& m) const;
    int BandTriangles(int segment) const;
    void Fill(const std::vector<FxVector>& ring, const std::vector<FxVector>* normals);
    void CloseRing();
    void AddRow(int segment, const FxVector& a, const FxVector& b, const FxVector& na,
                const FxVector& nb, float v);
    void Band(int segment);
    void NextRing();
    void Split(const std::vector<MeshSplit>& splits, size_t slot, const std::vector<int>& placed,
               LitMesh& mesh, size_t firstVertex, size_t firstTriangle, size_t& midpoints) const;
    void Light(LitVertexRecord& vertex, const ColourRecord& colour, const FxVector& normal,
               size_t light) const;
    int Variant(int vertex, int segment, const ColourRecord& colour, const FxVector& faceNormal);

    MeshBuilderInput in_;
    std::vector<SegmentState> state_;
    std::vector<BuilderSlot> slots_;
    std::vector<Vertex> vertices_;
    std::vector<VariantRecord> variants_;
    std::vector<Triangle> triangles_;
    int ring_ = 0;
};
