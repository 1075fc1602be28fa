// Render models: the device-side form of every static mesh drawn many times (world cells,
// placed objects, car bodies and parts). A model's triangles are grouped into numbered
// sections and split into parts, one per material; each part keeps all its sections in one
// static vertex buffer and one static 16-bit index buffer, in section order. Each frame the
// drawing code marks the sections it wants, then draws the model once: consecutive marked
// sections of a part (empty ones between them included) go to the device as one call.
//
// Beside them: the lighting objects whose vertex-shader constants the models draw with.
#pragma once

#include <cstdint>
#include <vector>

struct Material;
struct TextureRecord;
struct VertexBufferRecord;
struct IndexBufferRecord;

// The layout callers fill: model-space metres, unit normal, texture coordinates, 0xAARRGGBB.
struct ModelVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
    uint32_t colour;
    uint32_t specular;
};

// Index and vertex ranges of one section within its part; empty when firstIndex == endIndex.
struct ModelSection {
    int32_t firstIndex, firstVertex;
    int32_t endIndex, endVertex;
};

// The vertex format asked for that means "the material's own".
constexpr int MODEL_FORMAT_FROM_MATERIAL = 14;
// Indices are 16-bit after rebasing onto the part's buffer.
constexpr int MODEL_PART_MAX_VERTICES = 65536;
// A shadow caster argument meaning none.
constexpr int NO_SHADOW_CASTER = 32;
constexpr int MODEL_NAME_SIZE = 64;

struct RenderPart {
    int stagesUsed = 0;  // shadow stages the last section set-up bound (0..2)
    Material* material = nullptr;
    int vertexCount = 0, indexCount = 0;
    VertexBufferRecord* vertexBuffer = nullptr;
    IndexBufferRecord* indexBuffer = nullptr;
    // Per section the shadow bits still to draw, then per section the extra-pass flag.
    std::vector<int32_t> sectionState;
    int vertexFormat = MODEL_FORMAT_FROM_MATERIAL;
    int sectionCount = 0;
    std::vector<uint32_t> emptyMask;  // bit s: section s has no triangles
    std::vector<ModelSection> sections;
    // While building: everything committed, and the open section (section-relative indices).
    std::vector<ModelVertex> vertices, openVertices;
    std::vector<uint16_t> indices, openIndices;
};

struct RenderModel {
    char name[MODEL_NAME_SIZE] = {};
    int plainLow = 0, plainHigh = 0;  // marked range for plain drawing
    int shadowLow = 0, shadowHigh = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // world at last draw
    std::vector<RenderPart> parts;
    int sectionCount = 0;
    int maskWords = 0;
    int pointCount = 0;
    // Eight box corners (corner k: k & 4 max x, k & 2 max y, k & 1 max z), then the positions
    // of part 0's vertices; only when finished with bounds. The box always holds the origin.
    std::vector<float> bounds;
    uint32_t shadowBitsUsed = 0;
    std::vector<uint32_t> plainMask, shadowMask;
    std::vector<uint32_t> sectionShadows;  // bit c: caster c falls on the section
    bool finished = false;
};

// A model by name: a new empty model, entered in the model set unless a model of that name
// (ignoring case) is already there, in which case its owner must delete it.
RenderModel* GetRenderModel(const char* name);
void AllocModelParts(RenderModel* model, int count, int sectionsHint);
// The no-graphics marker material is refused with a log line (the part then draws nothing).
void SetModelPartMaterial(RenderModel* model, int index, Material* material, int format);
RenderPart* FindModelPart(RenderModel* model, const Material* material);
// Opens a section in every part; its number.
int NewModelSection(RenderModel* model);
void ReserveModelPart(RenderPart* part, int triangles, int vertices);
// The vertex's index within the open section.
int AddModelVertex(RenderPart* part, const ModelVertex& vertex);
void AddModelTriangle(RenderPart* part, int a, int b, int c);
void ModelPartCounts(const RenderPart* part, int* triangles, int* vertices);
// Closes the open section of every part. A section that would take a part past 65536
// vertices, or whose triangles name a vertex it does not have, is stored empty with a log
// line.
void CommitModelSection(RenderModel* model);
// Builds the bounds (when asked), every part's buffers and the marks. Once only.
void FinishRenderModel(RenderModel* model, int withBounds);
// Deletes the model and sets the pointer to null; nothing for null.
void DeleteRenderModel(RenderModel** model);
// Deletes every model in the set (the device is going).
void FreeAllModels();
int ModelSetSize();
RenderModel* FindRenderModel(const char* name);

// Marks a section for the next draw: shadowBits 0 for the plain draw, else the casters on it.
// Numbers outside the model are ignored.
void MarkModelSection(RenderModel* model, int section, uint32_t shadowBits);
void DrawRenderModelPlain(RenderModel* model);
// The shadowed draw of the shadow-marked sections; with no shadow marks it draws nothing and
// keeps the plain marks.
void DrawRenderModel(RenderModel* model, int casterLimit);
// The plain draw plus an additive layer over every skin part; keepBlend leaves the caller's
// blending on.
void DrawModelLayered(RenderModel* model, int keepBlend);
// Draws the part's sections in [low, high] set in mask, one call a run.
void DrawMarkedSections(RenderPart* part, const uint32_t* mask, int low, int high, int bind);
// One section with up to two shadows (caster numbers, NO_SHADOW_CASTER for none); count is
// the number of casters on it.
void DrawMeshSection(RenderPart* part, int section, int bind, int shadowA, int shadowB, int count);
// kind 1: the material alone; 2 and 3: its second texture too (2 with the specular sum).
void DrawSectionExtraPass(RenderPart* part, int section, int kind);
// Stages 0 and 1 back to plain texturing after shadowed or layered drawing.
void ResetShadowStages();

// A source of the constants models draw with: sun colour and direction, ambient mix and
// colour, and for skin materials the texture under them.
class ModelLighting {
public:
    virtual ~ModelLighting() = default;
    virtual void ApplyModelConstants();

    float lightColour[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    float ambientMix[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float ambientColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float lightDirection[3] = {0.0f, 0.0f, 1.0f};
    TextureRecord* skinTexture = nullptr;

protected:
    // The transform and lighting constants, the direction carried into model space by
    // lightMatrix (row-vector, the direction taken as a point).
    void ApplyLightingConstants(const float lightMatrix[16]);
};

extern ModelLighting DefaultModelLighting;
// The lighting object whose constants the current draws use; null for the default.
extern ModelLighting* ModelOwner;
void SetModelOwner(ModelLighting* owner);
void ResetModelConstants();

// Binds caster c's shadow texture to stage 0 or 1 with its projection (the shadow code).
void BindShadowStage(int stage, int caster);

// The marker material object models get without graphics: never a real material.
inline bool IsNoGraphicsMaterial(const Material* material)
{
    return reinterpret_cast<uintptr_t>(material) == ~uintptr_t(0);
}
