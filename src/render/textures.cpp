// The texture cache: records by name, the stage binding cache, reset handling.
#include "render/textures.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/log.h"
#include "core/strings.h"
#include "platform/gfx/d3dx.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "render/batch3d.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/shadows.h"
#include "render/statecache.h"

// Keeps textures as records in a name-keyed map and remembers which device texture sits on each
// stage, so that repeated binds cost no device call. A request goes from GetTexture to FindTexture
// and, on a miss, through LoadNamedTexture, which turns the name into a path for the image loader.
// NewTexture makes a record or refills the existing one in place, so pointers to it stay good.
// Around a device reset, ReleaseTexturesForReset must run first: it flags the records whose
// textures it drops, and RecreateTextures rebuilds those from the size and format they still hold.
float TextureLodBias[4] = {-1.0f, -2.0f, -3.0f, -4.0f};
int TextureSourceMode = TEXSRC_PICTURES;
TextureRecord* DefaultTexture = nullptr;
TextureRecord* ShadowAtlasTextures[SHADOW_ATLAS_COUNT];
TextureRecord* ShadowTileTextures[SHADOW_TILE_COUNT];
int ShadowCasterCount = 0;
int ShadowTexturesReady = 0;
GfxSurface* BlockSurfaces[2];

namespace {

// Orders the map keys without regard to case. "Road" and "ROAD" are neither less than the other,
// so they share one entry.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return CompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};
// The cache owns its records.
std::map<std::string, TextureRecord*, NoCaseLess> cache;
// Plain pointers that own nothing and mirror what the device has on each stage. A SetTexture call
// made past this table would leave it stale, and SetStageTexture would then skip binds that are
// needed.
GfxTexture* stageTextures[TEXTURE_STAGES];
// The last id given out, 0 before the first.
uint16_t textureIdCounter = 0;

// Takes the record's entry out of the map without freeing the record.
void ForgetTexture(TextureRecord* record)
{
    auto it = cache.find(record->name);
    // The pointer is compared too, so a record that shares a name with the cached one cannot push
    // that one out.
    if (it != cache.end() && it->second == record)
        cache.erase(it);
}

void CopyName(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// Casters hold their tile (or cone) texture from one render to the next. Textures freed
// under them leave no caster valid and no caster pointing at a freed record; the next
// RenderShadowTextures gives them their textures again. cones: the cone textures were freed
// too (the whole cache went).
void DropShadowCasterTextures(bool cones)
{
    for (ShadowCaster& c : ShadowCasters) {
        c.texture = nullptr;
        if (cones)
            c.coneTexture = nullptr;
    }
    // With both counts at zero ShadowTileTexture answers null for every index until casters are
    // counted again.
    RenderedCasters = 0;
    ShadowCasterCount = 0;
}

void CreateDefaultTexture()
{
    TextureRecord* t = nullptr;
    // Zero width and height make NewTexture skip the device call, so this works even without a
    // Device.
    NewTexture("", 0, 0, D3DFMT_R5G6B5, &t, 0, 1, 0, 0);
    DefaultTexture = t;
}

}  // namespace

TextureRecord* FindTexture(const char* name)
{
    // The map key is a std::string, which must not be built from a null pointer, hence the
    // substitute.
    auto it = cache.find(name ? name : "");
    return it == cache.end() ? nullptr : it->second;
}

TextureRecord* GetTexture(const char* name, int lodClass)
{
    TextureRecord* t = FindTexture(name);
    if (t) {
        // The class is raised and not lowered, so the highest request wins: a record at class 1
        // goes to 3 when asked for with 3, and stays at 1 when asked for with 0.
        if (t->lodClass < lodClass)
            t->lodClass = uint8_t(lodClass);
        return t;
    }
    LoadNamedTexture(name, &t, lodClass);
    return t;
}

// Builds the file path from TextureSourceMode and hands it to LoadTextureImage. The three skin
// modes draw a fresh id before the load, so a failed load uses one up as well; the training and
// picture modes pass id 0.
int LoadNamedTexture(const char* name, TextureRecord** out, int lodClass)
{
    char path[256] = "";
    int id = 0;
    if (name && name[0]) {
        switch (TextureSourceMode) {
        case TEXSRC_LOCAL_SKINS: {
            char jpg[256];
            std::snprintf(jpg, sizeof jpg, "data\\skins\\%s.jpg", name);
            // The .jpg is taken only when compressed loading is off and the file exists; otherwise
            // the path names the .dds, whether or not that file is there.
            if (!PictureLoad.compressedLoad && PictureFileExists(jpg))
                std::snprintf(path, sizeof path, "%s", jpg);
            else
                std::snprintf(path, sizeof path, "data\\skins_dds\\%s.dds", name);
            id = NextTextureId();
            break;
        }
        case TEXSRC_SKINS_STANDARD:
            std::snprintf(path, sizeof path, "data\\skins_x\\%s.dds", name);
            id = NextTextureId();
            break;
        case TEXSRC_SKINS_HIGH:
            std::snprintf(path, sizeof path, "data\\skins_y\\%s.dds", name);
            id = NextTextureId();
            break;
        case TEXSRC_TRAINING:
            std::snprintf(path, sizeof path, "data\\training\\%s.jpg", name);
            break;
        default:
            // A name with a dot brings its own extension: "sky.jpg" becomes data\pic\sky.jpg,
            // while "sky" becomes data\pic\sky.raw.
            if (std::strchr(name, '.'))
                std::snprintf(path, sizeof path, "data\\pic\\%s", name);
            else
                std::snprintf(path, sizeof path, "data\\pic\\%s.raw", name);
            break;
        }
    }
    int result = LoadTextureImage(name, path, out, lodClass, id);
    if (result != 0)
        *out = DefaultTexture;
    return result;
}

// Looks the name up first and fills that record again if there is one; a new record enters the
// cache only once its device texture exists. When it returns -1, *out is left as it was.
int NewTexture(const char* name, int width, int height, uint32_t format, TextureRecord** out,
               int renderTarget, int lodClass, int levels, int id)
{
    if (!name)
        name = "";
    // A name cut to fit would be the key of another picture.
    if (std::strlen(name) > size_t(TEXTURE_NAME_MAX)) {
        LogPrintf("Texture name too long : %.64s", name);
        return -1;
    }
    TextureRecord* record = FindTexture(name);
    bool made = record == nullptr;
    if (made) {
        record = new TextureRecord;
        CopyName(record->name, sizeof record->name, name);
    } else if (record->texture) {
        // The record stays (materials point at it); only its old device texture goes.
        UnbindTexture(record);
        ReleaseTextureSurface(record);
    }
    GfxTexture* texture = nullptr;
    // A zero side is no error: the record is made or refilled with no device texture.
    if (width != 0 && height != 0) {
        uint32_t usage = renderTarget ? uint32_t(D3DUSAGE_RENDERTARGET) : 0u;
        uint32_t pool = renderTarget ? uint32_t(D3DPOOL_DEFAULT) : uint32_t(D3DPOOL_MANAGED);
        // Having no Device counts as a failed creation, so both cases leave through the same path.
        int32_t hr = Device ? D3DXCreateTexture(Device, uint32_t(width), uint32_t(height),
                                                uint32_t(levels), usage, format, pool, &texture)
                            : int32_t(D3DERR_INVALIDCALL);
        if (hr != D3D_OK) {
            // Only a record made in this call is freed. One that was already cached stays there
            // with no device texture and with its old size and format.
            if (made)
                delete record;
            return -1;
        }
    }
    record->texture = texture;
    record->format = format;
    // The pool is stored because ReleaseTexturesForReset chooses by it: Direct3D restores managed
    // textures after a reset itself, but default-pool ones must be released before it.
    record->pool = renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    record->sourcePath[0] = 0;
    record->width = width;
    record->height = height;
    // Only the render target bit is replaced. TEXF_RELEASED passes through unchanged, so
    // RecreateTextures has to clear it itself.
    record->flags =
        uint8_t((record->flags & ~TEXF_RENDER_TARGET) | (renderTarget ? TEXF_RENDER_TARGET : 0));
    record->lodClass = uint8_t(lodClass < 0 ? 0 : (lodClass > 3 ? 3 : lodClass));
    record->levels = uint8_t(levels);
    record->id = uint16_t(id);
    // The key comes from record->name, the same text ForgetTexture later looks up.
    if (made)
        cache[record->name] = record;
    *out = record;
    return 0;
}

uint16_t NextTextureId()
{
    // After 0xFFFE comes 1, so 0 is not handed out and stays free for textures without a skin id.
    // Ids repeat after 65534 calls.
    textureIdCounter = uint16_t(textureIdCounter >= 0xFFFE ? 1 : textureIdCounter + 1);
    return textureIdCounter;
}

void DeleteTexture(TextureRecord* record)
{
    if (!record)
        return;
    // Unbinding and releasing come before the delete, because both read record->texture.
    ReleaseTexture(record);
    // A record without a device texture is still a cache entry: it must not outlive its free.
    ForgetTexture(record);
    if (record == DefaultTexture)
        DefaultTexture = nullptr;
    delete record;
}

// Gives up the device texture but does not free the record. A record that had a device texture
// also leaves the cache, so the next lookup of its name misses.
void ReleaseTexture(TextureRecord* record)
{
    if (!record)
        return;
    if (record->texture) {
        UnbindTexture(record);
        ForgetTexture(record);
    }
    ReleaseTextureSurface(record);
}

void ReleaseTextureSurface(TextureRecord* record)
{
    if (record && record->texture) {
        // Release returns the references left, so the loop drops them all, including any held
        // elsewhere. The texture must be off the stages before this; the callers here unbind
        // first.
        while (record->texture->Release() > 0) {
        }
        record->texture = nullptr;
    }
}

void UnbindTexture(TextureRecord* record)
{
    GfxTexture* t = record ? record->texture : nullptr;
    // A null record clears every stage; otherwise only the stages that hold this record's texture
    // are cleared.
    for (int s = 0; s < TEXTURE_STAGES; s++)
        if (!record || stageTextures[s] == t) {
            if (Device)
                Device->SetTexture(uint32_t(s), nullptr);
            stageTextures[s] = nullptr;
        }
}

void UnbindAllTextures()
{
    UnbindTexture(nullptr);
    // The material is forgotten along with the textures, since its texture is no longer on the
    // stage.
    BoundMaterial = nullptr;
}

void SetStageTexture(int stage, TextureRecord* record)
{
    if (stage < 0 || stage >= TEXTURE_STAGES)
        return;
    GfxTexture* t = record ? record->texture : nullptr;
    // Compares device textures and not records, so two records without a texture count as the same
    // binding.
    if (stageTextures[stage] == t)
        return;
    if (Device)
        Device->SetTexture(uint32_t(stage), t);
    stageTextures[stage] = t;
    // The mask keeps the index within the four biases; a null record uses class 0.
    int cls = record ? (record->lodClass & 3) : 0;
    if (cls != LodBiasClass) {
        LodBiasClass = cls;
        // The state takes a 32-bit integer, so the float is passed as its raw bits. With the
        // initial table class 2 sends the bits of -3.0.
        SetStageStateCached(uint32_t(stage), D3DTSS_MIPMAPLODBIAS, FloatBits(TextureLodBias[cls]));
    }
}

void BindMaterialTexture(TextureRecord* record, int stage)
{
    SetStageTexture(stage, record);
    // Alpha test is one setting for the whole draw, not one per stage, so stage 0 alone decides
    // it.
    if (stage != 0)
        return;
    if (record && record->alphaRef) {
        SetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
        SetRenderStateCached(D3DRS_ALPHAREF, record->alphaRef);
    } else {
        SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    }
}

GfxTexture* StageTexture(int stage)
{
    return stage >= 0 && stage < TEXTURE_STAGES ? stageTextures[stage] : nullptr;
}

uint32_t TextureMemory(const TextureRecord* record)
{
    if (!record || !record->texture)
        return 0;
    uint32_t total = 0;
    uint32_t n = record->texture->GetLevelCount();
    for (uint32_t l = 0; l < n; l++) {
        GfxSurfaceDesc d{};
        // One level that cannot be described makes the whole answer 0 rather than a partial sum.
        if (record->texture->GetLevelDesc(l, &d) != D3D_OK)
            return 0;
        total += d.Size;
    }
    return total;
}

uint64_t TextureMemoryTotal()
{
    // Summed in 64 bits, because the 32-bit sizes of many textures together can pass 4 GB.
    uint64_t total = 0;
    for (const auto& e : cache)
        total += TextureMemory(e.second);
    return total;
}

int TextureCount()
{
    return int(cache.size());
}

std::vector<TextureRecord*> CachedTextures()
{
    std::vector<TextureRecord*> out;
    out.reserve(cache.size());
    for (const auto& e : cache)
        out.push_back(e.second);
    return out;
}

void InitTextures()
{
    // Only the table is cleared; no device call is made here.
    for (GfxTexture*& t : stageTextures)
        t = nullptr;
    if (!FindTexture(""))
        CreateDefaultTexture();
    CreateBlockSurfaces();
}

void FreeAllTextures(int recreate)
{
    textureIdCounter = 0;
    ShadowTexturesReady = 0;
    // Casters and stages let go of their textures before the records are freed, so neither is left
    // pointing at freed memory.
    DropShadowCasterTextures(true);
    UnbindAllTextures();
    // Each DeleteTexture erases its own entry, so the map shrinks by one a turn. Starting from
    // begin() every time avoids using an iterator that the erase has made invalid.
    while (!cache.empty())
        DeleteTexture(cache.begin()->second);
    DefaultTexture = nullptr;
    // The shadow tables are cleared without deleting, because their records went with the cache;
    // FreeShadowTextures would free them a second time.
    for (TextureRecord*& t : ShadowAtlasTextures)
        t = nullptr;
    for (TextureRecord*& t : ShadowTileTextures)
        t = nullptr;
    if (recreate)
        CreateDefaultTexture();
    FreeBlockSurfaces();
}

void FreeShadowTextures()
{
    ShadowTexturesReady = 0;
    // The cone textures are not among those freed here, so the casters keep them.
    DropShadowCasterTextures(false);
    for (TextureRecord*& t : ShadowAtlasTextures) {
        DeleteTexture(t);
        t = nullptr;
    }
    for (TextureRecord*& t : ShadowTileTextures) {
        DeleteTexture(t);
        t = nullptr;
    }
}

TextureRecord* ShadowTileTexture(int caster)
{
    if (caster < 0 || caster >= ShadowCasterCount || caster >= SHADOW_CASTERS)
        return nullptr;
    // The tile table is kept by tile size, not by caster: the caster holds its own.
    return ShadowCasters[caster].texture;
}

void ReleaseTexturesForReset()
{
    UnbindAllTextures();
    // This erases cache entries, so it has to finish before the walk below. The walk itself only
    // drops device textures and leaves the map's iterators valid.
    FreeShadowTextures();
    for (auto& e : cache) {
        TextureRecord* t = e.second;
        if (t->pool != D3DPOOL_MANAGED) {
            ReleaseTextureSurface(t);
            t->flags |= TEXF_RELEASED;
        }
    }
    FreeBlockSurfaces();
}

// Makes the flagged textures again with their old size, format and levels but not their contents,
// which have to be drawn anew. Stops at the first failure and returns its code.
int RecreateTextures()
{
    // A reset leaves the device with no textures set, so the table is brought in line without
    // calling it.
    for (GfxTexture*& t : stageTextures)
        t = nullptr;
    bool again = true;
    while (again) {
        again = false;
        for (auto& e : cache) {
            TextureRecord* t = e.second;
            if (!(t->flags & TEXF_RELEASED))
                continue;
            // Cleared before the call, since NewTexture keeps this bit and the loop would
            // otherwise find the same record again without end.
            t->flags &= ~TEXF_RELEASED;
            TextureRecord* out = nullptr;
            int result =
                NewTexture(t->name, t->width, t->height, t->format, &out,
                           (t->flags & TEXF_RENDER_TARGET) ? 1 : 0, t->lodClass, t->levels, t->id);
            if (result != 0)
                return result;
            again = true;
            break;
        }
    }
    CreateBlockSurfaces();
    return 0;
}

void CreateBlockSurfaces()
{
    for (int i = 0; i < 2; i++) {
        // Slots already filled are kept, so a later call tries only the empty ones. A failure
        // leaves null in its slot and is logged, not returned.
        if (BlockSurfaces[i])
            continue;
        if (!Device ||
            Device->CreateRenderTarget(2, 2, D3DFMT_R5G6B5, 0, 1, &BlockSurfaces[i]) != D3D_OK) {
            BlockSurfaces[i] = nullptr;
            LogPrintf("Could not create BlockSurf[%d]", i);
        }
    }
}

void FreeBlockSurfaces()
{
    for (GfxSurface*& s : BlockSurfaces)
        if (s) {
            s->Release();
            s = nullptr;
        }
}
