// World materials: what a surface is made of, what it looks like, and the table of them that a
// world file carries.
//
// Colours are 4 bytes R, G, B and a flag byte. Column edges are 16.16 metres. Binding a
// material to a texture goes through MaterialRender, a table of functions the renderer fills
// at start-up; while it is empty (no graphics) materials get no render material.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataFile;
struct Material;

inline constexpr int MATERIAL_KINDS = 17;  // physics surface kinds; Kind indexes them
inline constexpr int MATERIAL_FENCE_KIND = 9;
inline constexpr uint8_t PALETTE_EMPTY = 255;  // a cell index that adds no colour

// Flags bits.
inline constexpr uint16_t MAT_TOUCH_LEVEL2 = 0x01;  // contacts count as touching at level 2
inline constexpr uint16_t MAT_COLOURED = 0x02;      // the colour grid has a coloured cell
inline constexpr uint16_t MAT_USED = 0x04;          // used by the current world's geometry
inline constexpr uint16_t MAT_KEPT = 0x08;          // read and kept

// DrawFlags bits.
inline constexpr uint8_t MAT_DRAW_BLEND = 0x01;
inline constexpr uint8_t MAT_DRAW_ALPHA_TEST = 0x02;
inline constexpr uint8_t MAT_DRAW_SKY = 0x04;

struct WorldMaterial {
    uint16_t Flags = 0;
    uint8_t Format = 0;     // compact records: 1 = the extra parameters are present
    uint8_t DrawFlags = 0;  // set by PrepareMaterial
    char Name[16] = {};
    char Texture[16] = {};  // empty: untextured
    uint8_t AvgColour[4] = {};
    uint8_t Tint[4] = {};
    uint8_t Shade[4] = {};  // Tint x AvgColour / 256
    uint8_t Extra[4] = {};  // u scale, v scale, u offset, v offset of the mapping, 1/64
    uint8_t Rows = 0;
    uint8_t Spare1 = 0;
    uint8_t PaletteCount = 0;
    uint8_t Columns = 0;
    uint8_t Kind = 0;              // physics surface kind of every contact on this material
    uint8_t Spare2 = 0;            // row of the texture orientation table
    int32_t Value = 0;             // bump mode, amplitude, scale shift; also the bump blend key
    int32_t ExtraInt[2] = {0, 0};  // compact format 1 extras, kept
    float ExtraFloat[3] = {0.0f, 2.0f, 2.0f};
    std::vector<uint32_t> Palette = {};     // R | G << 8 | B << 16 | flag << 24
    std::vector<int32_t> ColumnEdges = {};  // right edge of each column
    std::vector<uint32_t> Cells = {};       // Rows x Columns, row after row
    Material* RenderMaterial = nullptr;
};

struct MaterialTable {
    int32_t Count = 0;
    std::vector<WorldMaterial> Materials;
    // Set by the loader before reading: cells hold four palette indices (the world flags
    // lacked bit 3).
    uint8_t FourIndexCells = 0;
};

// What the renderer offers for binding materials. Any null entry acts as no graphics.
struct MaterialRenderTable {
    Material* (*DefaultMaterial)() = nullptr;  // the plain white material
    void (*DefaultColour)(uint8_t rgba[4]) = nullptr;
    Material* (*SkyMaterial)(int environment) =
        nullptr;  // 0 second sky, 1 environment; may be null
    Material* (*MissingMaterial)() = nullptr;
    // Looks up or loads the texture with the kind's texture parameters and reports a load
    // failure itself; never null (the missing-texture material on failure).
    Material* (*GetMaterial)(const char* texture, int kind) = nullptr;
};
extern MaterialRenderTable MaterialRender;

// Venue whose advertisement boards SubstituteAdTexture replaces; the world loader copies the
// world's two-letter venue code here.
extern char AdVenueCode[4];

// The loaded world's table (the loader points it at its own), null while none is loaded.
extern MaterialTable* WorldMaterials;

void MaterialTableInit(MaterialTable& table);
void MaterialTableFree(MaterialTable& table);

// Reads the table (count, format selector, records) at the file's position. Every count is
// checked against its field and the data left, every palette index against the palette and
// every Kind against the surface kinds; on any failure the table is left empty and *error
// holds the reason.
bool ReadMaterialTable(MaterialTable& table, DataFile& file, int version,
                       std::string* error = nullptr);

// The fence rule of full-format records: a name beginning "fence" in any case, or exactly
// "BIN_L_A", gives the fence surface kind.
void ApplyMaterialNameRules(WorldMaterial& material);

// Replaces, in place, an advertisement texture name by the current venue's picture name
// (at most 11 characters, so any 16-byte name field holds it); other names stay.
void SubstituteAdTexture(char* name);
// The same for a named venue.
void SubstituteAdTextureFor(const char* venue, char* name);

// Clears the used mark of every material.
void ClearUsedMaterials(MaterialTable& table);
// Sets the used mark of one material; an index outside the table is ignored.
void MarkMaterialUsed(MaterialTable& table, int index);

void ComputeMaterialColours(MaterialTable& table);
void ApplyMaterialTint(WorldMaterial& material);
void PrepareMaterial(WorldMaterial& material);
void PrepareAllMaterials(MaterialTable& table);
