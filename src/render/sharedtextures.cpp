#include "render/sharedtextures.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/messages.h"
#include "core/strings.h"
#include "model/objectmodel.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "race/joinrecord.h"
#include "race/racerecord.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/pictures.h"
#include "render/sky.h"
#include "render/textures.h"
#include "render/worldmaterials.h"

namespace {

// The shared records live in the texture cache and the material set, which a track change
// or an options change empties; they are found there by name, and made again when missing,
// so nothing here can point at a freed record.
const char* const kPlainNames[3] = {"PLAIN~B", "PLAIN~G", "PLAIN~W"};
const uint8_t kPlainValues[3] = {0, 128, 255};
constexpr int kPlainSide = 16;

TextureRecord* PlainTexture(int kind)
{
    if (kind < 0 || kind > 2 || !Device)
        return nullptr;
    if (TextureRecord* t = FindTexture(kPlainNames[kind]))
        if (t->texture)
            return t;
    // A picture in memory of one grey value, loaded as the raw picture it stands for.
    std::vector<uint8_t> image(size_t(kPlainSide) * kPlainSide * 4, kPlainValues[kind]);
    const PictureLoadSettings saved = PictureLoad;
    PictureLoad.memoryPicture = image.data();
    PictureLoad.memoryPictureSide = kPlainSide;
    PictureLoad.maxTextureSize = kPlainSide;
    PictureLoad.compressedLoad = 0;
    char path[32];
    std::snprintf(path, sizeof path, "%s.raw", kPlainNames[kind]);
    TextureRecord* t = nullptr;
    const int result = LoadTextureImage(kPlainNames[kind], path, &t, 0, 0);
    PictureLoad = saved;
    if (result != 0 || !t || !t->texture) {
        LogPrintf("Failed to create : %s", kPlainNames[kind]);
        return nullptr;
    }
    return t;
}

// A render target's record, found by name or made.
TextureRecord* TargetTexture(const char* name, int side, uint32_t format)
{
    if (!Device)
        return nullptr;
    if (TextureRecord* t = FindTexture(name))
        if (t->texture)
            return t;
    TextureRecord* t = nullptr;
    if (NewTexture(name, side, side, format, &t, 1, 0, 1, 0) != 0 || !t) {
        LogPrintf("Failed to create : %s", name);
        return nullptr;
    }
    return t;
}

Material* TargetMaterial(const char* name, int side, uint32_t format)
{
    TextureRecord* t = TargetTexture(name, side, format);
    return t ? CreateMaterial(t, 0, 0, 1, 0, nullptr) : nullptr;
}

Material* skyMaterials[SHARED_SKY_MATERIALS];
int skyMaterialCount = 0;

bool IsClockName(const char* name)
{
    static const char* const kClocks[] = {"s_clock",    "s_clock_white", "s_clock_formula",
                                          "s_clock_f1", "s_clock_f3",    "s_clock_vma"};
    for (const char* c : kClocks)
        if (EqualNoCase(name, c))
            return true;
    return false;
}

// The services of the model material lookup.
Material* WhitePlain()
{
    return SharedPlainMaterial(PLAIN_WHITE);
}

Material* WorldSky()
{
    return SkyMaterialVariant(0);
}

Material* PlateMaterial(int page, int alphaTest)
{
    return PlatePageMaterial(page, alphaTest);
}

Material* NamedWithoutPlates(const char* name)
{
    return NamedTexture(name, 0);
}

void AddSky(Material* material)
{
    SharedTextureAdd(material);
}

void ModelTextureError(const char* name)
{
    ReportTextureError(nullptr, name);
}

bool SkinListed(const char* name, const ::SkinInUse* list, int count)
{
    for (int i = 0; i < count; i++)
        if (EqualNoCase(list[i].Name, name))
            return true;
    return false;
}

// Skin textures (an id and a device texture) in purge order: the unused ones oldest first,
// then those a player's car or helmet shows.
std::vector<SkinListEntry> ListSkinTextures()
{
    ::SkinInUse inUse[SKIN_LIST_SIZE];
    const int inUseCount = CurrentRace ? SkinsInUse(*CurrentRace, inUse) : 0;
    std::vector<SkinListEntry> out;
    for (TextureRecord* t : CachedTextures()) {
        if (!t->id || !t->texture)
            continue;
        const uint16_t key = SkinListed(t->name, inUse, inUseCount) ? SKIN_IN_USE : t->id;
        // Equal keys keep their order of arrival.
        auto at = std::upper_bound(out.begin(), out.end(), key,
                                   [](uint16_t k, const SkinListEntry& e) { return k < e.key; });
        if (out.size() >= size_t(SKIN_LIMIT_MAX)) {
            AddMessage("Too many skins in use", MSG_COLOUR_ERROR);
            break;
        }
        out.insert(at, SkinListEntry{t->name, key});
    }
    return out;
}

bool ModelNamedTexture(const char* name)
{
    return NamedTextureKnown(name);
}

}  // namespace

Material* SharedPlainMaterial(int kind)
{
    TextureRecord* t = PlainTexture(kind);
    return t ? CreateMaterial(t, 0, 0, 1, 0, nullptr) : nullptr;
}

Material* SharedEnvironmentMaterial()
{
    TextureRecord* black = PlainTexture(PLAIN_BLACK);
    return black ? CreateMaterial(nullptr, 0, 0, 0, 1, black) : nullptr;
}

Material* SharedWhiteAlphaMaterial()
{
    TextureRecord* white = PlainTexture(PLAIN_WHITE);
    return white ? CreateMaterial(white, 0, 1, 0, 0, nullptr) : nullptr;
}

Material* MirrorTargetMaterial()
{
    return TargetMaterial("MIRROR~T", 512, BackBufferFormat);
}

Material* ClocksTargetMaterial()
{
    return TargetMaterial("CLOCKS~T", 256, D3DFMT_R5G6B5);
}

Material* PlatePageMaterial(int page, int alphaTest)
{
    if (page < 0 || page >= PLATE_PAGES || !Device)
        return nullptr;
    // A page exists once a plate of it was given out and its textures were drawn.
    char name[24];
    std::snprintf(name, sizeof name, alphaTest ? "PLATE~%dATEST" : "PLATE~%d", page);
    TextureRecord* t = FindTexture(name);
    if (!t)
        return nullptr;
    if (alphaTest)
        return FindMaterial(t, 0, 0, 1, 0, nullptr);
    return FindMaterial(t, 0, 1, 0, 0, SkyTexture());
}

int SharedTextureAdd(Material* material)
{
    for (int i = 0; i < skyMaterialCount; i++)
        if (skyMaterials[i] == material)
            return i;
    if (!material || skyMaterialCount >= SHARED_SKY_MATERIALS)
        return 0;
    skyMaterials[skyMaterialCount] = material;
    return skyMaterialCount++;
}

int SharedSkyMaterialCount()
{
    return skyMaterialCount;
}

Material* SharedSkyMaterial(int index)
{
    return index >= 0 && index < skyMaterialCount ? skyMaterials[index] : nullptr;
}

void ForgetSharedSkyMaterials()
{
    std::fill(std::begin(skyMaterials), std::end(skyMaterials), nullptr);
    skyMaterialCount = 0;
}

void ForgetSharedSkyMaterial(const Material* material)
{
    int kept = 0;
    for (int i = 0; i < skyMaterialCount; i++)
        if (skyMaterials[i] != material)
            skyMaterials[kept++] = skyMaterials[i];
    std::fill(skyMaterials + kept, skyMaterials + skyMaterialCount, nullptr);
    skyMaterialCount = kept;
}

Material* NamedTexture(const char* name, int withPlates)
{
    if (!name)
        return nullptr;
    if (EqualNoCase(name, "s_mirr"))
        return MirrorTargetMaterial();
    if (IsClockName(name))
        return ClocksTargetMaterial();
    if (withPlates && EqualNoCase(name, "s_plate"))
        return PlatePageMaterial(0, 0);
    if (withPlates && EqualNoCase(name, "s_plate_atest"))
        return PlatePageMaterial(0, 1);
    return nullptr;
}

bool NamedTextureKnown(const char* name)
{
    return name && (EqualNoCase(name, "s_mirr") || IsClockName(name) ||
                    EqualNoCase(name, "s_plate") || EqualNoCase(name, "s_plate_atest"));
}

void ReportTextureError(const Material* material, const char* name)
{
    if (material && material->texture && material->texture->texture)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%s : %s", TextureLoadErrorText(-1), name ? name : "");
    AddMessage(text, MSG_COLOUR_ERROR);
}

int LoadSharedTextures()
{
    ForgetSharedSkyMaterials();
    if (!Device)
        return 1;
    // A texture that cannot be made is logged by name; its material stays none and the
    // lookups fall back to the default material.
    for (int kind = PLAIN_BLACK; kind <= PLAIN_WHITE; kind++)
        SharedPlainMaterial(kind);
    SharedEnvironmentMaterial();
    SharedWhiteAlphaMaterial();
    MirrorTargetMaterial();
    ClocksTargetMaterial();
    return 1;
}

void InstallSharedTextureServices()
{
    ModelBinding.whitePlain = WhitePlain;
    ModelBinding.whiteAlpha = SharedWhiteAlphaMaterial;
    ModelBinding.environment = SharedEnvironmentMaterial;
    ModelBinding.worldSky = WorldSky;
    ModelBinding.worldEnvironment = WorldEnvironmentMaterial;
    ModelBinding.plate = PlateMaterial;
    ModelBinding.named = NamedWithoutPlates;
    ModelBinding.addSkyMaterial = AddSky;
    ModelBinding.textureError = ModelTextureError;
    ModelBinding.listSkins = ListSkinTextures;
    ModelNamedTextureKnown = ModelNamedTexture;
}
