// Projected shadows. Each frame up to 32 casters are filled (by the car shadow code); each
// caster's silhouette, seen from its light, is drawn into a tile of one render-target texture
// (the atlas), the atlas is blurred by halving it, every tile is copied into a small texture
// of its own, and while the world and car models are drawn the lighting of each receiving
// section is multiplied by the tiles of the casters that fall on it. A caster can instead
// project a fixed texture (a light cone).
//
// World units are metres, z up; matrices are float 4x4 in the row-vector order of render/view.h.
#pragma once

#include <cstdint>

struct Material;
struct RenderModel;
struct TextureRecord;

constexpr int SHADOW_CASTERS = 32;
constexpr int SHADOW_CASTER_PARTS = 8;
constexpr int SHADOW_NO_CASTER = 32;  // a caster number meaning none

// Error codes: the step that failed. Once set, no shadows are drawn until the shadow textures
// are freed (device reset, mode change), which clears it.
enum {
    SHADOW_ERROR_ATLAS = 1,         // the atlas could not be made
    SHADOW_ERROR_ATLAS_TARGET = 2,  // the atlas cannot be drawn into
    SHADOW_ERROR_BLUR = 3,          // a blur atlas could not be made
    SHADOW_ERROR_BLUR_TARGET = 4,   // a blur atlas cannot be drawn into
    SHADOW_ERROR_TILE = 5,          // a tile texture could not be made
};

struct ShadowCaster {
    uint8_t projected = 0;  // 0: drawn from its parts; else the cone texture is projected
    uint8_t small = 0;      // asks for a smaller tile
    uint8_t partCount = 0;  // at most SHADOW_CASTER_PARTS
    uint8_t detailed = 0;   // fit the tile to every vertex of the parts, not their boxes
    float light[3] = {};    // light position, metres
    float groundZ = 0.0f;   // height of the receiving plane, metres
    uint8_t colour[3] = {};
    // Horizontal direction that turns the tile; normalised in place when fitted, (0, 1) when
    // its squared length is at most 0.0001.
    float direction[2] = {0.0f, 1.0f};
    RenderModel* parts[SHADOW_CASTER_PARTS] = {};
    int32_t sections[SHADOW_CASTER_PARTS] = {};
    float coneMatrix[16] = {};  // the cone's placement in the world
    TextureRecord* coneTexture = nullptr;
    // Radians between the cone's edge and the plane across its axis (the cone opens
    // pi/2 minus this to each side of its axis, which is the placement's z axis).
    float coneAngle = 0.0f;
    float projector[16] = {};          // world to tile clip space
    float texMatrix[16] = {};          // world to tile texture coordinates
    TextureRecord* texture = nullptr;  // what receivers bind: the tile or the cone texture
};

extern ShadowCaster ShadowCasters[SHADOW_CASTERS];
// Casters whose textures are valid this frame (0..32).
extern int RenderedCasters;
extern int ShadowErrorCode;

// What the shadow code reads from render models and how it draws them; the render-model code
// fills it at start-up. With an entry empty a caster part has no placement or bounds and
// draws nothing.
struct ShadowModelTable {
    // The world transform current at the model's last draw.
    const float* (*Matrix)(const RenderModel* model) = nullptr;
    // The model's 8 box corners (x, y, z each), or with detailed the positions of its first
    // part's vertices; returns the number of points, 0 without bounds.
    int (*Points)(const RenderModel* model, int detailed, const float** points) = nullptr;
    // Draws the section in every mesh part of the model with the vertex program and material
    // already bound (no binding, no shadows).
    void (*DrawSection)(RenderModel* model, int section) = nullptr;
};
extern ShadowModelTable ShadowModels;

// Appends a part; a ninth is ignored.
void AddShadowPart(ShadowCaster& caster, RenderModel* model, int section);

// Renders the first count casters (at most 32) into their tiles. unit: 64 for the detailed
// shadows of the race view, else 32; the atlas is 16 x unit texels square. Sets
// ShadowErrorCode and leaves RenderedCasters 0 on failure.
void RenderShadowTextures(int count, int unit);
// The atlas render target of a side of 128, 256, 512 or 1024, made on first use; none for
// other sides or when it cannot be made.
TextureRecord* ShadowAtlasTexture(int size);

// A tile of the atlas: pixel rectangle, the slot in its grid and the grid's width in tiles.
struct ShadowTile {
    int x = 0, y = 0, size = 0;
    int slot = 0, perRow = 0;
};
// Tiles are laid out in an atlas 4 x unit wide, in rows of 4 full tiles (side unit), 8 half
// or 16 quarter tiles: full tiles fill the top half, half tiles start at the middle, quarter
// tiles take the last two quarter rows. big: the shadows are detailed (unit 64 and up).
ShadowTile AllocShadowTile(int small, int unit, int big);
void ResetShadowTiles();

// Fits the caster's projector and texture matrix to its parts seen from the light, for a tile
// of 4 x quarterTile texels with a border of 4 texels. False, changing nothing, without parts,
// with the light at or below the receiving plane, or for a tile too small for the border.
bool FitShadowProjector(ShadowCaster& caster, int quarterTile);
// A cone caster: projector and texture matrix from the cone, texture the cone texture. False,
// with no texture, for an angle outside (0, pi/2) or a cone placement that cannot be inverted.
bool SetupShadowProjector(ShadowCaster& caster);
// Draws the caster's parts in its colour through its projector into the current target.
void DrawShadowCasters(const ShadowCaster& caster);
// Binds caster c's texture to stage 0 or 1 with its texture matrix (times the world transform)
// in the stage's vertex-program registers, clamped outside the tile (white border where the
// device has border addressing).
void BindShadowStage(int stage, int c);

// A receiving model as the shadowed draw sees it, filled by the render-model code for one draw
// of its shadow-marked sections; the callbacks get `model` back.
struct ShadowReceiver {
    void* model = nullptr;
    int partCount = 0;
    int sectionCount = 0;
    int low = 0, high = -1;                    // the shadow-marked range
    const uint32_t* marked = nullptr;          // bit s of word s / 32: s is shadow-marked
    const uint32_t* sectionShadows = nullptr;  // per section: bit c when caster c falls on it
    const Material* (*partMaterial)(void* model, int part) = nullptr;
    // The part's section state: [s] the shadow bits still to draw, [sectionCount + s] the
    // extra-pass flag.
    int32_t* (*partState)(void* model, int part) = nullptr;
    // Draws section s of the part; with bind, binds the material and sets the section up with
    // shadows a and b (SHADOW_NO_CASTER: none) of c, returning the shadow stages it bound
    // (0..2) and restoring the stages afterwards; without, draws with what is bound.
    int (*drawSection)(void* model, int part, int s, int bind, int a, int b, int c) = nullptr;
    // The material's own pass over a section (kind 1: its lighting, added).
    void (*extraPass)(void* model, int part, int s, int kind) = nullptr;
};
// The shadowed draw of the marked sections: each section with up to two of its allowed
// casters on the texture stages, the rest (and casters beyond casterLimit) as multiplying
// extra passes, then an additive pass where the material needs its lighting again. Returns
// whether anything was drawn; the caller clears its marks.
bool DrawShadowedSections(const ShadowReceiver& receiver, int casterLimit);
