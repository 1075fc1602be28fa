// Texture records and the texture cache: every device texture is a TextureRecord kept by
// name (compared without regard to case), bound to the stages through a per-stage cache with
// a mip level-of-detail bias per texture class, and released and recreated around a reset.
#pragma once

#include <cstdint>
#include <vector>

class GfxTexture;
class GfxSurface;

constexpr int TEXTURE_NAME_MAX = 34;  // characters of a cache key
constexpr int TEXTURE_PATH_MAX = 63;  // characters of sourcePath
constexpr int TEXTURE_STAGES = 8;

enum : uint8_t {
    TEXF_RENDER_TARGET = 1,
    TEXF_RELEASED = 2,  // device texture released for a reset, to be recreated
};

struct TextureRecord {
    GfxTexture* texture = nullptr;  // none for the default texture and while released
    uint32_t format = 0;            // asked for at creation
    int32_t pool = 1;               // D3DPOOL_MANAGED, or D3DPOOL_DEFAULT for render targets
    int32_t width = 0, height = 0;  // level 0
    uint8_t averageColour[4] = {};  // R, G, B of a .raw picture, fourth byte 0
    uint8_t alphaRef = 0;           // 128 for on/off alpha drawn with alpha test, else 0
    uint8_t flags = 0;              // TEXF_
    uint8_t lodClass = 0;           // mip bias class 0..3
    uint16_t id = 0;                // skins: 1..0xFFFE from NextTextureId
    uint8_t levels = 0;
    char sourcePath[TEXTURE_PATH_MAX + 1] = {};
    char name[TEXTURE_NAME_MAX + 1] = {};
};

// Mip bias per class (interface, objects, grass and gravel, road), -6.0..0.0.
extern float TextureLodBias[4];
// Where LoadNamedTexture looks: TEXSRC_.
enum {
    TEXSRC_PICTURES = 0,
    TEXSRC_LOCAL_SKINS = 1,
    TEXSRC_SKINS_STANDARD = 2,
    TEXSRC_SKINS_HIGH = 3,
    TEXSRC_TRAINING = 4,
};
extern int TextureSourceMode;
extern TextureRecord* DefaultTexture;

TextureRecord* FindTexture(const char* name);
// The cached record (its class raised to lodClass) or a new load; the default texture when
// the load fails.
TextureRecord* GetTexture(const char* name, int lodClass);
// 0, or the loader's error with *out the default texture.
int LoadNamedTexture(const char* name, TextureRecord** out, int lodClass);
// Finds the record by name or makes one; with both sides non-zero creates its device texture
// (a render target in the default pool, else managed). 0, or -1 when the name is too long
// for a record or the device texture cannot be made.
int NewTexture(const char* name, int width, int height, uint32_t format, TextureRecord** out,
               int renderTarget, int lodClass, int levels, int id);
// 1..0xFFFE, wrapping.
uint16_t NextTextureId();
void DeleteTexture(TextureRecord* record);
void ReleaseTexture(TextureRecord* record);
void ReleaseTextureSurface(TextureRecord* record);
void UnbindTexture(TextureRecord* record);
void UnbindAllTextures();
void SetStageTexture(int stage, TextureRecord* record);
// SetStageTexture, and on stage 0 the alpha test from the record's alphaRef.
void BindMaterialTexture(TextureRecord* record, int stage);
uint32_t TextureMemory(const TextureRecord* record);
uint64_t TextureMemoryTotal();
int TextureCount();
// The cached records in name order (a copy: the caller may free records while walking it).
std::vector<TextureRecord*> CachedTextures();
// The device texture on a stage as the stage cache knows it.
GfxTexture* StageTexture(int stage);

void InitTextures();
void FreeAllTextures(int recreate);
void ReleaseTexturesForReset();
int RecreateTextures();

// Projected-shadow textures, filled by the shadow code.
constexpr int SHADOW_ATLAS_COUNT = 4;
constexpr int SHADOW_TILE_COUNT = 64;
extern TextureRecord* ShadowAtlasTextures[SHADOW_ATLAS_COUNT];
extern TextureRecord* ShadowTileTextures[SHADOW_TILE_COUNT];
extern int ShadowCasterCount;
extern int ShadowTexturesReady;
void FreeShadowTextures();
TextureRecord* ShadowTileTexture(int caster);

// Two lockable 2 x 2 R5G6B5 render targets for the GPU sync.
extern GfxSurface* BlockSurfaces[2];
void CreateBlockSurfaces();
void FreeBlockSurfaces();

// Creates the plain textures and loads the fixed ones every screen shares; 0 on failure.
int LoadSharedTextures();
// Selects the background picture by name, null releases it; returns the loader's result.
int PictureSelect(const char* name);
// Name of the selected background picture, "" when none.
const char* CurrentPictureName();

// The material of the menus' background picture, none when there is none; screens that
// show their own scene set the suppress flag.
struct Material;
Material* BackgroundPictureMaterial();
// The start screen's title logo, null while not loaded. LogoLoad loads it; LogoFree releases
// it (the race screen does, for the memory a race needs, and loads it again when it leaves).
extern Material* TitleLogo;
void LogoLoad();
void LogoFree();
extern int BackgroundPictureSuppressed;
