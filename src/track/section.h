// Cross sections (entity type 8): profiles of points in a vertical plane that curve surfaces
// span between, optionally drawn as flat polygons.
#pragma once

#include <cstdint>

#include "track/entity.h"

struct SectionPoint {
    int32_t PointHeight = 0;   // 16.16 metres
    int32_t Lateral = 0;       // 16.16 metres along the lateral axis
    float SideAngle = 0.0f;    // radians: sideways angle with which a curve leaves the point
    float HeightSlope = 0.0f;  // metres per metre
    uint8_t Group = 0;         // composite source group; 1 snap left, 2 snap right; crease mark
    uint8_t PointSpare[3] = {0, 0, 0};
    uint16_t TexU = 0, TexV = 0;  // 0..65535 = 0.0..1.0
};

struct SectionTriangle {
    uint8_t Corner[3] = {0, 0, 0};
    uint8_t SideMask = 0;  // 64 faces the front, 128 the back
};

enum {
    SECTION_COMPOSITE = 1,
    SECTION_EXTRA_FLOAT = 2,
    SECTION_TEXTURED = 8,
    SECTION_TRANSPARENT = 32,
    SECTION_FRONT = 64,
    SECTION_BACK = 128,
};

// Texture orientation rows m0..m5 (shared with the cloth flags): u = a m0 + b m1 + m4,
// v = a m2 + b m3 + m5.
extern const int8_t TexOrientation[6][6];

// What a textured section needs of its world material.
struct SectionMaterialView {
    char TextureName[17] = {};          // the material's 16-byte name, always terminated
    uint8_t Extra[4] = {64, 64, 0, 0};  // u scale, v scale, u offset, v offset, each / 64
    int Spare2 = 0;                     // row of TexOrientation
};
// Filled from the loaded world's material table; false when no table is loaded or the
// index names no material of it.
bool SectionMaterialFor(int index, SectionMaterialView& out);

class SectionEntity;

// What the renderer offers for drawing flat sections. Null: nothing is drawn.
struct SectionRenderTable {
    // Draws the triangles whose side mask holds side (SECTION_FRONT or SECTION_BACK), lit
    // with that side's horizontal normal.
    void (*DrawFace)(const SectionEntity& section, int side) = nullptr;
};
extern SectionRenderTable SectionRender;

class SectionEntity : public WorldEntity {
public:
    uint8_t SectionFlags = 0;
    uint8_t SectionSpare = 0;
    uint16_t MaterialIndex = 0;
    float Heading = 0.0f;  // radians; lateral axis (cos, sin)
    uint8_t PointCount = 0;
    uint8_t TriangleCount = 0;
    uint8_t SourceGroupA = 0, SourceGroupB = 0;
    uint16_t SourceSectionA = 0, SourceSectionB = 0;
    SectionPoint* Points = nullptr;        // owned
    SectionTriangle* Triangles = nullptr;  // owned, null without triangles
    // A composite's two source sections, resolved by LinkSections; plain sections.
    SectionEntity* SourceA = nullptr;
    SectionEntity* SourceB = nullptr;

    ~SectionEntity() override { FreeModel(); }
    void FreeModel() override;
    // A section with triangles draws the side the camera sees, when it has faces on that side
    // and its sphere is in view.
    void Draw() override;
    void Read(DataFile& file, int version) override;
    void GetPosition(FxVector& position, uint32_t& heading) override;
    void SetPosition(const FxVector& xy, uint32_t heading) override;
    int TypeId() override { return ENT_SECTION; }
    void ComputeBounds() override;
};

// Resolves every composite section's source indexes. Each must name a plain (not composite)
// section; false and *error otherwise.
bool LinkSections(WorldEntity** entities, int count, const char** error);

// Point queries: d = 1 reads the stored order, any other value the reversed one (index i
// stands for PointCount - 1 - i). An index outside the points gives zeros (the position for
// SectionPointWorld).
FxVector SectionPointWorld(const SectionEntity& s, int d, int i);
int32_t SectionPointHeight(const SectionEntity& s, int d, int i);
int32_t SectionPointLateral(const SectionEntity& s, int d, int i);
float SectionPointSlope(const SectionEntity& s, int d, int i);
float SectionPointAngle(const SectionEntity& s, int d, int i);
uint8_t SectionPointGroup(const SectionEntity& s, int d, int i);

// The writer twin of Read (tools and tests): the body after the entity header.
void SectionWriteBody(const SectionEntity& s, DataFile& file);
