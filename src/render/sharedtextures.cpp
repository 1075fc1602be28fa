#include "render/sharedtextures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "model/objectmodel.h"
#include "platform/gfx/device.h"
#include "platform/gfx/format.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/helmets.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/pictures.h"
#include "render/skins.h"
#include "render/sky.h"
#include "render/softfill.h"
#include "render/textures.h"
#include "render/view.h"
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

bool ModelNamedTexture(const char* name)
{
    return NamedTextureKnown(name);
}

// Page p's plate texture, or its alpha-tested twin.
void PlatePageName(char* out, size_t size, int page, int alphaTest)
{
    std::snprintf(out, size, alphaTest ? "PLATE~%dATEST" : "PLATE~%d", page);
}

struct PlateSlot {
    int32_t references = 0;
    char text[PLATE_TEXT_SIZE] = {};
};
PlateSlot plateSlots[PLATE_SLOTS];
uint8_t pageRebuild[PLATE_PAGES];

void ClearPlates()
{
    std::fill(std::begin(plateSlots), std::end(plateSlots), PlateSlot{});
    std::fill(std::begin(pageRebuild), std::end(pageRebuild), uint8_t(0));
}

// Creates a texture from an RGBA picture in memory under the load name "<name>.raw" (whose
// suffix decides the alpha kind), at most maxSide on a side. The record, or none (logged).
TextureRecord* TextureFromImage(const char* name, const uint8_t* rgba, int side, int maxSide)
{
    const PictureLoadSettings saved = PictureLoad;
    PictureLoad.memoryPicture = rgba;
    PictureLoad.memoryPictureSide = side;
    PictureLoad.maxPictureSize = 0;
    if (PictureLoad.maxTextureSize > maxSide)
        PictureLoad.maxTextureSize = maxSide;
    char path[40];
    std::snprintf(path, sizeof path, "%s.raw", name);
    TextureRecord* t = nullptr;
    const int result = LoadTextureImage(name, path, &t, 0, 0);
    PictureLoad = saved;
    if (result != 0 || !t || !t->texture) {
        LogPrintf("Failed to create : %s", name);
        return nullptr;
    }
    return t;
}

// A page is made as two 16 x 16 placeholders the first time one of its plates is given out:
// a blank white plate, and an alpha-tested twin that shows nothing, until its texts are drawn.
void EnsurePlatePage(int page)
{
    if (!Device || page < 0 || page >= PLATE_PAGES)
        return;
    constexpr int kSide = 16;
    for (int alphaTest = 0; alphaTest < 2; alphaTest++) {
        char name[24];
        PlatePageName(name, sizeof name, page, alphaTest);
        TextureRecord* t = FindTexture(name);
        if (!t || !t->texture) {
            std::vector<uint8_t> image(size_t(kSide) * kSide * 4, 255);
            if (alphaTest)
                for (size_t i = 3; i < image.size(); i += 4)
                    image[i] = 0;
            t = TextureFromImage(name, image.data(), kSide, kSide);
        }
        if (t)
            PlatePageMaterial(page, alphaTest);
    }
}

// The colour of an in-text colour code's bits (1 red, 2 green, 4 blue) in 5-6-5.
uint16_t PlateCodeColour(int bits)
{
    return uint16_t(((bits & 1) ? 0xF800 : 0) | ((bits & 2) ? 0x07E0 : 0) |
                    ((bits & 4) ? 0x001F : 0));
}

// The character an escape letter stands for, 0 when the letter is none.
uint8_t PlateEscape(uint8_t letter)
{
    static const char kLetters[] = "acdlqrstv";
    static const char kChars[] = "*:\\<?>/\"|";
    const char* at = std::strchr(kLetters, letter);
    return at && letter ? uint8_t(kChars[at - kLetters]) : uint8_t(0);
}

// Draws one plate text into row `row` (0..3) of the current 512 x 512 soft surface: black on
// the white ground unless a colour code says otherwise, centred, squeezed to 1.9 units when
// wider, with the in-text codes of the interface's texts.
void DrawPlateText(const char* plate, int row)
{
    const SharedFontServices& f = SharedFont;
    if (!f.glyphOf || !f.glyphAdvance || !f.textWidth || !f.fillGlyph)
        return;
    char text[PLATE_TEXT_SIZE + 1] = {};
    std::memcpy(text, plate, PLATE_TEXT_SIZE);
    // The glyph cell is 116 pixels high in a row of 128 (the surface's half is 256 pixels).
    const float scale = 116.0f / 256.0f;
    float width = f.textWidth(text, scale);
    float cellWidth = scale;
    if (width > PLATE_TEXT_MAX_WIDTH) {
        cellWidth = scale * PLATE_TEXT_MAX_WIDTH / width;
        width = PLATE_TEXT_MAX_WIDTH;
    }
    float x = -width / 2.0f;
    const float y = -0.93f + 0.5f * float(row);
    uint16_t colour = 0;
    for (int i = 0; i < PLATE_TEXT_SIZE && text[i]; i++) {
        uint8_t c = uint8_t(text[i]);
        if (c == '^' && text[i + 1]) {
            const uint8_t code = uint8_t(text[++i]);
            if (code >= '0' && code <= '7') {
                colour = PlateCodeColour(code - '0');
                continue;
            }
            if (code == '9') {
                colour = 0;
                continue;
            }
            // The plates draw in the default code page: a page choice changes nothing.
            if (code == '8' || code == ':' || std::strchr("LETBJCGHSK", code))
                continue;
            const uint8_t escaped = PlateEscape(code);
            c = escaped ? escaped : code;
        }
        int accent = 0;
        int slot = f.glyphOf(c, &accent);
        if (slot < 0) {
            // A double-byte character: the replacement glyph, its trail byte skipped.
            slot = 95;
            accent = 0;
            if (text[i + 1])
                i++;
        }
        f.fillGlyph(slot, x, y, cellWidth, scale, colour);
        if (accent)
            f.fillGlyph(accent, x, y - 0.15f * scale, cellWidth, scale, colour);
        x += (f.glyphAdvance(slot) + 0.65f) * cellWidth / 7.0f;
    }
}

// 5-6-5 to 8 bits a channel.
uint8_t Expand5(int v)
{
    return uint8_t((v << 3) | (v >> 2));
}
uint8_t Expand6(int v)
{
    return uint8_t((v << 2) | (v >> 4));
}

// Makes page p's two textures from the soft surface's 512 x 512 picture.
void MakePlatePageTextures(int page, const uint16_t* bits)
{
    constexpr int kSide = PLATE_PAGE_SIDE;
    std::vector<uint8_t> image(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < size_t(kSide) * kSide; i++) {
        const uint16_t v = bits[i];
        image[i * 4 + 0] = Expand5(v >> 11);
        image[i * 4 + 1] = Expand6((v >> 5) & 0x3F);
        image[i * 4 + 2] = Expand5(v & 0x1F);
        image[i * 4 + 3] = 255;
    }
    // The page textures are small: a plate is drawn a few centimetres across.
    char name[24];
    PlatePageName(name, sizeof name, page, 0);
    TextureFromImage(name, image.data(), kSide, 128);
    // The alpha-tested page: white, opaque where the text is dark.
    for (size_t i = 0; i < size_t(kSide) * kSide; i++) {
        const uint8_t red = image[i * 4];
        image[i * 4 + 0] = image[i * 4 + 1] = image[i * 4 + 2] = 255;
        image[i * 4 + 3] = uint8_t(255 - red);
    }
    PlatePageName(name, sizeof name, page, 1);
    TextureFromImage(name, image.data(), kSide, 128);
    PlatePageMaterial(page, 0);
    PlatePageMaterial(page, 1);
}

// The soft surfaces begun and not yet ended, each with the target it replaced.

// The fixed pictures, with the largest picture each accepts (0 no limit) and whether it is
// loaded at full quality whatever the texture quality setting.
struct SharedPictureEntry {
    const char* name;
    int maxPicture;
    int fullQuality;
};
const SharedPictureEntry kSharedPictures[SHARED_PICTURE_COUNT] = {
    {"LEAF0ATEST", 0, 0},       {"LEAF1ATEST", 0, 0},    {"LEAF2ATEST", 0, 0},
    {"LEAF3ATEST", 0, 0},       {"RACELINEALPHA", 0, 0}, {"DISCSOLIDALP24", 256, 0},
    {"DISCDRILLALP24", 256, 0}, {"TYRE", 512, 0},        {"LOGOALPHA", 512, 0},
    {"DUSTALPHA", 0, 0},        {"NDLCTRALPHA", 0, 0},   {"LIGHTALPHA", 0, 0},
    {"STARTALPHA", 0, 0},       {"ZYNFLAGSALPHA", 0, 1}, {"BUTTALPHA", 0, 0},
    {"SMLBALPHA", 0, 0},
};

// Loads a named picture from data\pic with the given limits (a record with its device
// texture already is kept); reports a failure. The record or none.
TextureRecord* LoadPictureReported(const char* name, int maxPicture, int fullQuality)
{
    TextureRecord* t = FindTexture(name);
    if (!t || !t->texture) {
        const PictureLoadSettings saved = PictureLoad;
        PictureLoad.maxPictureSize = maxPicture;
        if (fullQuality)
            PictureLoad.halfTextureSize = 0;
        t = nullptr;
        LoadNamedTexture(name, &t, 0);
        PictureLoad = saved;
    }
    if (!t || !t->texture || t == DefaultTexture) {
        ReportTextureError(nullptr, name);
        return nullptr;
    }
    return t;
}

void LoadSharedPicture(int picture)
{
    const SharedPictureEntry& e = kSharedPictures[picture];
    if (TextureRecord* t = LoadPictureReported(e.name, e.maxPicture, e.fullQuality))
        CreateMaterial(t, 0, 0, 1, 0, nullptr);
}

// Deletes a cached texture with every material of it (never the default texture).
void DeleteTextureAndMaterials(TextureRecord* t)
{
    if (!t || t == DefaultTexture || FindTexture(t->name) != t)
        return;
    while (DeleteMaterialsOfTexture(t)) {
    }
    DeleteTexture(t);
}

constexpr const char* kLogoName = "BrevantoALP24";

// The menu background: its name ("" none) and the texture name made from it.
char backgroundName[BACKGROUND_NAME_MAX + 1];

void BackgroundTextureName(char* out, size_t size, const char* name)
{
    std::snprintf(out, size, "bkg_%s.jpg", name);
}

void FreeBackground()
{
    if (backgroundName[0]) {
        char texture[TEXTURE_NAME_MAX + 1];
        BackgroundTextureName(texture, sizeof texture, backgroundName);
        DeleteTextureAndMaterials(FindTexture(texture));
    }
    backgroundName[0] = 0;
}

// Loads the background picture of the current name when its file exists, at full quality
// and with one level (it is drawn at the screen's size); 0, or the loader's error (reported).
int PictureLoadBackground()
{
    if (!backgroundName[0] || !Device)
        return 0;
    char texture[TEXTURE_NAME_MAX + 1];
    BackgroundTextureName(texture, sizeof texture, backgroundName);
    char path[TEXTURE_PATH_MAX + 1];
    std::snprintf(path, sizeof path, "data\\pic\\%s", texture);
    if (!PictureFileExists(path))
        return 0;
    TextureRecord* t = FindTexture(texture);
    int result = 0;
    if (!t || !t->texture) {
        const PictureLoadSettings saved = PictureLoad;
        PictureLoad.halfTextureSize = 0;
        PictureLoad.mipLevels = 1;
        result = LoadTextureImage(texture, path, &t, 0, 0);
        PictureLoad = saved;
    }
    if (result != 0 || !t || !t->texture) {
        ReportTextureError(nullptr, texture);
        return result != 0 ? result : -1;
    }
    CreateMaterial(t, 0, 0, 1, 0, nullptr);
    return 0;
}

// The mirror and clocks targets to opaque black.
void ClearRenderTargets()
{
    if (!Device || SceneOpen())
        return;
    for (const char* name : {"MIRROR~T", "CLOCKS~T"}) {
        TextureRecord* t = FindTexture(name);
        if (t && t->texture && SetTextureTarget(t, 0)) {
            ClearTarget(0xFF000000u, D3DCLEAR_TARGET);
            RestoreBackBuffer();
        }
    }
}

}  // namespace

Material* SharedPlainMaterial(int kind)
{
    TextureRecord* t = PlainTexture(kind);
    return t ? CreateMaterial(t, 0, 0, 1, 0, nullptr) : nullptr;
}

Material* SharedEnvironmentMaterial()
{
    // The sky once a world has bound one, the black plain texture until then.
    TextureRecord* black = PlainTexture(PLAIN_BLACK);
    if (!black)
        return nullptr;
    TextureRecord* sky = SkyTexture();
    return CreateMaterial(nullptr, 0, 0, 0, 1, sky ? sky : black);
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
    // A page exists once a plate of it was given out.
    char name[24];
    PlatePageName(name, sizeof name, page, alphaTest);
    TextureRecord* t = FindTexture(name);
    if (!t || !t->texture)
        return nullptr;
    if (alphaTest)
        return CreateMaterial(t, 0, 0, 1, 0, nullptr);
    return CreateMaterial(t, 0, 1, 0, 0, SkyTexture());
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

void ForgetSharedMaterial(const Material* material)
{
    ForgetSharedSkyMaterial(material);
    if (TitleLogo == material)
        TitleLogo = nullptr;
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
    if (SharedFont.buildFontTextures)
        SharedFont.buildFontTextures();
    // A texture that cannot be made is logged by name; its material stays none and the
    // lookups fall back to the default material.
    for (int kind = PLAIN_BLACK; kind <= PLAIN_WHITE; kind++)
        SharedPlainMaterial(kind);
    SharedEnvironmentMaterial();
    SharedWhiteAlphaMaterial();
    for (int picture = 0; picture < SHARED_PICTURE_COUNT; picture++)
        LoadSharedPicture(picture);
    if (!TitleLogo)
        LogoLoad();
    PictureLoadBackground();
    MirrorTargetMaterial();
    ClocksTargetMaterial();
    ClearRenderTargets();
    // Cars keep their plate slots through a reload of the shared textures (a world or light
    // scheme change in a race): their pages are made and drawn again rather than forgotten,
    // which would hand a held slot to another text.
    for (int s = 0; s < PLATE_SLOTS; s++)
        if (plateSlots[s].references > 0) {
            EnsurePlatePage(s / PLATES_PER_PAGE);
            pageRebuild[s / PLATES_PER_PAGE] = 1;
        }
    return 1;
}

void ClearNumberPlates()
{
    ClearPlates();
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

SharedFontServices SharedFont;
int (*ClosingScreensWantedHook)() = nullptr;
Material* TitleLogo = nullptr;
int BackgroundPictureSuppressed = 0;

const char* SharedPictureName(int picture)
{
    return picture >= 0 && picture < SHARED_PICTURE_COUNT ? kSharedPictures[picture].name : "";
}

Material* SharedPictureMaterial(int picture)
{
    if (picture < 0 || picture >= SHARED_PICTURE_COUNT || !Device)
        return nullptr;
    TextureRecord* t = FindTexture(kSharedPictures[picture].name);
    return t && t->texture ? CreateMaterial(t, 0, 0, 1, 0, nullptr) : nullptr;
}

int NumberPlateGet(const char* plate)
{
    char text[PLATE_TEXT_SIZE] = {};
    if (plate)
        for (int i = 0; i < PLATE_TEXT_SIZE && plate[i]; i++)
            text[i] = plate[i];
    for (int s = 0; s < PLATE_SLOTS; s++)
        if (std::memcmp(plateSlots[s].text, text, PLATE_TEXT_SIZE) == 0) {
            EnsurePlatePage(s / PLATES_PER_PAGE);
            plateSlots[s].references++;
            return s;
        }
    for (int s = 0; s < PLATE_SLOTS; s++)
        if (plateSlots[s].references <= 0) {
            EnsurePlatePage(s / PLATES_PER_PAGE);
            pageRebuild[s / PLATES_PER_PAGE] = 1;
            std::memcpy(plateSlots[s].text, text, PLATE_TEXT_SIZE);
            plateSlots[s].references = 1;
            return s;
        }
    AddMessage("Could not get number plate", MSG_COLOUR_ERROR);
    plateSlots[0].references++;
    return 0;
}

void NumberPlateRelease(int slot)
{
    if (slot >= 0 && slot < PLATE_SLOTS && plateSlots[slot].references > 0)
        plateSlots[slot].references--;
}

int NumberPlateReferences(int slot)
{
    return slot >= 0 && slot < PLATE_SLOTS ? plateSlots[slot].references : 0;
}

int NumberPlatePagesPending()
{
    int bits = 0;
    for (int p = 0; p < PLATE_PAGES; p++)
        if (pageRebuild[p])
            bits |= 1 << p;
    return bits;
}

void NumberPlatesBuild()
{
    if (!Device || !NumberPlatePagesPending())
        return;
    for (int p = 0; p < PLATE_PAGES; p++)
        if (pageRebuild[p])
            for (int alphaTest = 0; alphaTest < 2; alphaTest++) {
                char name[24];
                PlatePageName(name, sizeof name, p, alphaTest);
                if (TextureRecord* t = FindTexture(name)) {
                    UnbindTexture(t);
                    ReleaseTextureSurface(t);
                }
            }
    uint16_t* bits = BeginSoftSurface(PLATE_PAGE_SIDE);
    for (int p = 0; p < PLATE_PAGES; p++) {
        if (!pageRebuild[p])
            continue;
        pageRebuild[p] = 0;
        FillSurface(0xFFFF);
        for (int row = 0; row < PLATES_PER_PAGE; row++)
            DrawPlateText(plateSlots[p * PLATES_PER_PAGE + row].text, row);
        MakePlatePageTextures(p, bits);
    }
    EndSoftSurface();
}

void LogoLoad()
{
    if (TitleLogo || !Device)
        return;
    if (TextureRecord* t = LoadPictureReported(kLogoName, 0, 1))
        TitleLogo = CreateMaterial(t, 0, 0, 1, 0, nullptr);
}

void LogoFree()
{
    Material* logo = TitleLogo;
    TitleLogo = nullptr;
    if (logo)
        DeleteTextureAndMaterials(FindTexture(kLogoName));
}

void FreeTexture(Material** material)
{
    if (!material || !*material)
        return;
    TextureRecord* t = (*material)->texture;
    *material = nullptr;
    DeleteTextureAndMaterials(t);
}

void RefreshSkyTextures()
{
    SharedEnvironmentMaterial();
    TextureRecord* sky = SkyTexture();
    if (!sky)
        return;
    for (int i = 0; i < skyMaterialCount; i++)
        SetMaterialSecondTexture(skyMaterials[i], sky);
    // The helmet keeps its own list: a full shared list leaves its materials out.
    HelmetSkyRefresh();
}

Material* SpecialTexture(const char* name)
{
    if (Material* m = NamedTexture(name, 1))
        return m;
    if (!name || !name[0])
        return DefaultMaterial;
    if (EqualNoCase(name, "s_sky") || EqualNoCase(name, "s_env")) {
        Material* m = EqualNoCase(name, "s_sky") ? WorldSky() : WorldEnvironmentMaterial();
        return m ? m : DefaultMaterial;
    }
    if (TextureRecord* t = LoadPictureReported(name, 0, 1))
        return CreateMaterial(t, 0, 0, 1, 0, nullptr);
    return DefaultMaterial;
}

int PictureSelect(const char* name)
{
    if (name && std::strlen(name) > size_t(BACKGROUND_NAME_MAX))
        return -1;
    if (GameMode != GAME_MODE_NONE || !GraphicsWanted)
        return 0;
    if (!name || !EqualNoCase(name, backgroundName))
        FreeBackground();
    if (!name)
        return 0;
    // Quitting, only the closing screens' background is worth a load.
    if (QuitRequested &&
        !(EqualNoCase(name, "entry") && ClosingScreensWantedHook && ClosingScreensWantedHook()))
        return 0;
    std::snprintf(backgroundName, sizeof backgroundName, "%s", name);
    return PictureLoadBackground();
}

const char* CurrentPictureName()
{
    return backgroundName;
}

Material* BackgroundPictureMaterial()
{
    if (!backgroundName[0] || !Device)
        return nullptr;
    char texture[TEXTURE_NAME_MAX + 1];
    BackgroundTextureName(texture, sizeof texture, backgroundName);
    TextureRecord* t = FindTexture(texture);
    return t && t->texture ? CreateMaterial(t, 0, 0, 1, 0, nullptr) : nullptr;
}

void ClearRenderTextures()
{
    if (!GraphicsWanted || !Device || SceneOpen())
        return;
    ClearRenderTargets();
    // The first of the frames that clear after a reset or a mode change also lets the
    // shadow textures go (they are made again at their next use).
    if (RenderTextureClearCount == 2)
        FreeShadowTextures();
}
