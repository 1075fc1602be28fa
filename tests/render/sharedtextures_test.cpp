// The shared textures on the null device: the plain textures and the materials made from
// them, the special names, the list of sky-reflecting materials, the skin list in purge
// order, texture errors in the message list, and the world's environment materials bound
// by name and found again only while their texture is loaded.
#include "render/sharedtextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../common/testfiles.h"
#include "core/messages.h"
#include "core/session.h"
#include "model/objectmodel.h"
#include "nulldevice.h"
#include "platform/gfx/format.h"
#include "platform/image/jpeg.h"
#include "race/session.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/pictures.h"
#include "render/softfill.h"
#include "render/textures.h"
#include "render/worldmaterials.h"
#include "zyndata/interface_pictures.h"

namespace {

class SharedTextures : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        // No data folder here: the fixed pictures are reported missing, and forgotten.
        ClearNumberPlates();
        ASSERT_EQ(LoadSharedTextures(), 1);
        ClearMessages();
    }
    void TearDown() override
    {
        ModelBinding = ModelBindingServices{};
        ModelNamedTextureKnown = nullptr;
        UnbindEnvironmentMaterials();
        PictureLoad = PictureLoadSettings{};
        SharedFont = SharedFontServices{};
        ClosingScreensWantedHook = nullptr;
        QuitRequested = 0;
        GameMode = GAME_MODE_NONE;
        GraphicsWanted = 1;
        PictureSelect(nullptr);
        LogoFree();
        NullScene::TearDown();
    }
};

TEST_F(SharedTextures, PlainTexturesAndTheirMaterials)
{
    const char* names[3] = {"PLAIN~B", "PLAIN~G", "PLAIN~W"};
    for (int kind = 0; kind < 3; kind++) {
        TextureRecord* t = FindTexture(names[kind]);
        ASSERT_NE(t, nullptr) << names[kind];
        EXPECT_NE(t->texture, nullptr) << names[kind];
        EXPECT_EQ(t->width, 16) << names[kind];
        Material* m = SharedPlainMaterial(kind);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->texture, t);
        EXPECT_EQ(SharedPlainMaterial(kind), m) << "the same material again";
    }
    Material* env = SharedEnvironmentMaterial();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->texture, nullptr);
    EXPECT_EQ(env->secondTexture, FindTexture("PLAIN~B"));
    EXPECT_EQ(env->reflective, 1);
    Material* alpha = SharedWhiteAlphaMaterial();
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->skinned, 1);
    // A track change empties the cache and the set: the shared records come back, never stale.
    ClearMaterials(1);
    FreeAllTextures(1);
    EXPECT_EQ(FindTexture("PLAIN~W"), nullptr);
    Material* white = SharedPlainMaterial(PLAIN_WHITE);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->texture, FindTexture("PLAIN~W"));
}

TEST_F(SharedTextures, SpecialNames)
{
    struct Case {
        const char* name;
        int withPlates;
        const char* target;  // the texture the answer draws, null for none
    } cases[] = {
        {"s_mirr", 0, "MIRROR~T"},      {"S_MIRR", 1, "MIRROR~T"},     {"s_clock", 0, "CLOCKS~T"},
        {"s_clock_vma", 0, "CLOCKS~T"}, {"s_clock_f3", 1, "CLOCKS~T"}, {"s_clocks", 0, nullptr},
        {"s_plate", 0, nullptr},        {"s_plate", 1, nullptr},  // no page yet
        {"s_plate_atest", 0, nullptr},  {"s_sky", 1, nullptr},         {"TYRE", 1, nullptr},
    };
    for (const Case& c : cases) {
        Material* m = NamedTexture(c.name, c.withPlates);
        if (!c.target) {
            EXPECT_EQ(m, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->texture, FindTexture(c.target)) << c.name;
    }
    EXPECT_TRUE(NamedTextureKnown("s_plate"));
    EXPECT_TRUE(NamedTextureKnown("S_CLOCK_WHITE"));
    EXPECT_FALSE(NamedTextureKnown("s_sky"));
    EXPECT_FALSE(NamedTextureKnown(nullptr));
}

TEST_F(SharedTextures, SkyMaterialListHolds24AndForgetsDeletedMaterials)
{
    TextureRecord* t = nullptr;
    ASSERT_EQ(NewTexture("skyish", 0, 0, D3DFMT_R5G6B5, &t, 0, 0, 0, 0), 0);
    std::vector<Material*> made;
    for (int i = 0; i < SHARED_SKY_MATERIALS + 1; i++)
        made.push_back(CreateMaterial(t, i & 1, (i >> 1) & 1, (i >> 2) & 1, (i >> 3) & 1,
                                      i >= 16 ? DefaultTexture : nullptr));
    for (int i = 0; i < SHARED_SKY_MATERIALS; i++)
        EXPECT_EQ(SharedTextureAdd(made[size_t(i)]), i);
    EXPECT_EQ(SharedTextureAdd(made[3]), 3) << "present: its index";
    EXPECT_EQ(SharedTextureAdd(made.back()), 0) << "full";
    EXPECT_EQ(SharedSkyMaterialCount(), SHARED_SKY_MATERIALS);
    // A purge deletes the texture's materials: none may stay listed.
    while (DeleteMaterialsOfTexture(t)) {
    }
    EXPECT_EQ(SharedSkyMaterialCount(), 0);
    DeleteTexture(t);
}

// Refreshing the sky points a held material at another second texture: the object stays (a
// model holds it), the set finds it under its new key, and a key already taken leaves it out
// of the set rather than holding two equal members.
TEST_F(SharedTextures, ASecondTextureChangeKeepsTheMaterial)
{
    TextureRecord* black = FindTexture("PLAIN~B");
    TextureRecord* grey = FindTexture("PLAIN~G");
    TextureRecord* white = FindTexture("PLAIN~W");
    ASSERT_NE(black, nullptr);
    Material* m = CreateMaterial(white, 0, 0, 0, 1, black);
    SetMaterialSecondTexture(m, grey);
    EXPECT_EQ(m->secondTexture, grey);
    EXPECT_EQ(FindMaterial(white, 0, 0, 0, 1, grey), m);
    EXPECT_EQ(FindMaterial(white, 0, 0, 0, 1, black), nullptr);
    Material* taken = CreateMaterial(white, 0, 0, 0, 1, black);
    ASSERT_NE(taken, m);
    SetMaterialSecondTexture(m, black);
    EXPECT_EQ(m->detached, 1);
    EXPECT_EQ(FindMaterial(white, 0, 0, 0, 1, black), taken);
    ReleaseMaterial(m);  // out of the set: its holder deletes it
    RefreshSkyTextures();
    EXPECT_EQ(SharedEnvironmentMaterial()->secondTexture, SkyTexture());
}

TEST_F(SharedTextures, TextureErrorsGoToTheMessageList)
{
    InstallSharedTextureServices();
    ClearMessages();
    Material* m = GetModelMaterial("nosuchpicture", MODEL_BIND_WORLD, 0, 0, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_GE(MessageLineCount(), 1);
    const std::string line = MessageLineText(MessageLineCount() - 1);
    EXPECT_NE(line.find("Can't open : nosuchpicture"), std::string::npos) << line;
    ClearMessages();
    ReportTextureError(SharedPlainMaterial(PLAIN_WHITE), "PLAIN~W");
    EXPECT_EQ(MessageLineCount(), 0) << "a material with its texture is no error";
}

TEST_F(SharedTextures, BindingServicesAreFilled)
{
    InstallSharedTextureServices();
    EXPECT_EQ(GetModelMaterial("", MODEL_BIND_PLAIN, 0, 0, nullptr),
              SharedPlainMaterial(PLAIN_WHITE));
    EXPECT_EQ(GetModelMaterial("", MODEL_BIND_CAR_LIKE, 0, 0, nullptr), SharedWhiteAlphaMaterial());
    Material* env = GetModelMaterial("", MODEL_BIND_CAR_LIKE, 1, 0, nullptr);
    EXPECT_EQ(env, SharedEnvironmentMaterial());
    EXPECT_EQ(SharedSkyMaterial(0), env) << "reflective: entered in the sky list";
    EXPECT_EQ(GetModelMaterial("s_mirr", MODEL_BIND_PLAIN, 0, 0, nullptr), MirrorTargetMaterial());
    ASSERT_NE(ModelNamedTextureKnown, nullptr);
    EXPECT_TRUE(ModelNamedTextureKnown("s_clock_f1"));
    // No sky bound: the black plain texture stands for it.
    EXPECT_EQ(SkyTexture(), FindTexture("PLAIN~B"));
}

// Skins (textures with an id) listed oldest first; other textures are not skins.
TEST_F(SharedTextures, SkinListInAgeOrder)
{
    InstallSharedTextureServices();
    const char* names[3] = {"XRT_b", "XRT_a", "XRT_c"};
    std::vector<uint8_t> image(8 * 8 * 4, 90);
    PictureLoad.memoryPicture = image.data();
    PictureLoad.memoryPictureSide = 8;
    for (const char* n : names) {
        TextureRecord* t = nullptr;
        ASSERT_EQ(LoadTextureImage(n, (std::string(n) + ".raw").c_str(), &t, 0, NextTextureId()), 0)
            << n;
    }
    PictureLoad = PictureLoadSettings{};
    const std::vector<SkinListEntry> list = ModelBinding.listSkins();
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(list[i].name, names[i]) << i;
    EXPECT_LT(list[0].key, list[1].key);
}

TEST_F(SharedTextures, EnvironmentMaterialsFoundByNameWhileLoaded)
{
    EXPECT_EQ(WorldEnvironmentMaterial(), nullptr) << "nothing bound";
    std::vector<uint8_t> image(8 * 8 * 4, 200);
    PictureLoad.memoryPicture = image.data();
    PictureLoad.memoryPictureSide = 8;
    BindEnvironmentMaterial("DAY_E");
    BindReflectionMaterial("DAY_E");
    PictureLoad = PictureLoadSettings{};
    Material* env = WorldEnvironmentMaterial();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->texture, FindTexture("DAY_E"));
    EXPECT_EQ(env->prelit, 1);
    Material* reflection = WorldReflectionMaterial();
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(reflection->texture, env->texture);
    EXPECT_EQ(reflection->reflective, 1);
    // The whole cache freed: no stale material.
    ClearMaterials(1);
    FreeAllTextures(1);
    EXPECT_EQ(WorldEnvironmentMaterial(), nullptr);
    EXPECT_EQ(WorldReflectionMaterial(), nullptr);
    // A name too long for a texture record binds nothing.
    BindEnvironmentMaterial("A_NAME_MUCH_TOO_LONG_FOR_ANY_TEXTURE_E");
    EXPECT_EQ(WorldEnvironmentMaterial(), nullptr);
}

// --- Number plates ---

// Plate slots: one per distinct text, shared by the cars that show it.
TEST_F(SharedTextures, PlateSlotsAreSharedByText)
{
    const int a = NumberPlateGet("ZYN 001");
    const int b = NumberPlateGet("ZYN 001");
    EXPECT_EQ(a, b) << "the same text shares its slot";
    EXPECT_EQ(NumberPlateReferences(a), 2);
    NumberPlateRelease(a);
    EXPECT_EQ(NumberPlateReferences(a), 1) << "the other car still shows it";
    const int c = NumberPlateGet("ZYN 002");
    EXPECT_NE(c, a) << "a held slot is not given to another text";
    NumberPlateRelease(a);
    NumberPlateRelease(a);
    EXPECT_EQ(NumberPlateReferences(a), 0) << "never below 0";
    const int d = NumberPlateGet("ZYN 003");
    EXPECT_EQ(d, a) << "a free slot is given out again";
    // Eight bytes count, the rest is cut; a short text is padded with zeros.
    const int e = NumberPlateGet("ABCDEFGHXX");
    EXPECT_EQ(NumberPlateGet("ABCDEFGH"), e);
    NumberPlateRelease(-1);
    NumberPlateRelease(PLATE_SLOTS);  // out of range: nothing
}

TEST_F(SharedTextures, The33rdPlateSharesSlot0WithAnError)
{
    for (int i = 0; i < PLATE_SLOTS; i++) {
        char text[9];
        std::snprintf(text, sizeof text, "P%02d", i);
        EXPECT_EQ(NumberPlateGet(text), i);
    }
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_EQ(NumberPlatePagesPending(), 0xFF) << "every page waits for its drawing";
    EXPECT_EQ(NumberPlateGet("ONE MORE"), 0);
    EXPECT_EQ(NumberPlateReferences(0), 2);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_NE(std::string(MessageLineText(0)).find("Could not get number plate"),
              std::string::npos);
    // A text already held still finds its own slot.
    EXPECT_EQ(NumberPlateGet("P17"), 17);
}

// A reload of the shared textures in a race keeps the cars' plates: a held slot keeps its
// text, its page is drawn again, and another text does not take it.
TEST_F(SharedTextures, PlatesSurviveAReloadOfTheSharedTextures)
{
    const int held = NumberPlateGet("KEEP 1");
    const int freed = NumberPlateGet("GONE 2");
    NumberPlateRelease(freed);
    NumberPlatesBuild();
    EXPECT_EQ(NumberPlatePagesPending(), 0);
    FreeAllTextures(1);
    ASSERT_EQ(LoadSharedTextures(), 1);
    EXPECT_EQ(NumberPlatePagesPending(), 1 << (held / PLATES_PER_PAGE));
    EXPECT_NE(FindTexture("PLATE~0"), nullptr) << "the page is made again";
    EXPECT_EQ(NumberPlateReferences(held), 1);
    EXPECT_NE(NumberPlateGet("OTHER"), held);
    EXPECT_EQ(NumberPlateGet("KEEP 1"), held);
    NumberPlatesBuild();
    EXPECT_EQ(NumberPlatePagesPending(), 0);
}

TEST_F(SharedTextures, PlateNamesAnsweredOnlyWithPlates)
{
    EXPECT_EQ(NamedTexture("s_plate", 1), nullptr) << "no page yet";
    NumberPlateGet("ZYN 123");
    Material* plate = NamedTexture("s_plate", 1);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->texture, FindTexture("PLATE~0"));
    EXPECT_EQ(plate->secondTexture, SkyTexture()) << "the plate reflects the sky";
    Material* atest = NamedTexture("S_PLATE_ATEST", 1);
    ASSERT_NE(atest, nullptr);
    EXPECT_EQ(atest->texture, FindTexture("PLATE~0ATEST"));
    EXPECT_EQ(atest->texture->alphaRef, 128);
    EXPECT_EQ(NamedTexture("s_plate", 0), nullptr);
    EXPECT_EQ(NamedTexture("s_plate_atest", 0), nullptr);
    EXPECT_EQ(SpecialTexture("s_plate"), plate);
    EXPECT_EQ(PlatePageMaterial(1, 0), nullptr) << "page 1 has no plate yet";
}

// A font whose every glyph is a solid cell: advance 6.35 + 0.65 spacing makes a pen step of
// exactly one cell, so the lit pixels of a text are as wide as the text.
float BlockAdvance(int)
{
    return 6.35f;
}
int BlockGlyph(uint8_t byte, int* accent)
{
    *accent = 0;
    return byte;
}
float BlockWidth(const char* text, float scale)
{
    int cells = 0;
    for (const char* c = text; *c; c++) {
        if (*c == '^' && c[1])
            c++;
        else
            cells++;
    }
    return float(cells) * scale;
}
void BlockFill(int, float x, float y, float w, float h, uint16_t value)
{
    const float half = float(SoftTarget.width) / 2.0f;
    FillSoftRect(int((x + 1.0f) * half + 0.5f), int((y + 1.0f) * half + 0.5f),
                 int((x + w + 1.0f) * half + 0.5f), int((y + h * 0.8f + 1.0f) * half + 0.5f),
                 value);
}

// The lit (not white) columns of one plate row of a 128 x 128 5-6-5 page: first and last.
void PlateRowSpan(TextureRecord* t, int row, int* first, int* last)
{
    GfxLockedRect l{};
    ASSERT_EQ(t->texture->LockRect(0, &l, nullptr, D3DLOCK_READONLY), D3D_OK);
    *first = 1000;
    *last = -1;
    for (int y = row * 32 + 6; y < row * 32 + 26; y++)
        for (int x = 0; x < 128; x++) {
            uint16_t v = 0;
            std::memcpy(&v, static_cast<const uint8_t*>(l.pBits) + y * l.Pitch + x * 2, 2);
            if (v != 0xFFFF) {
                *first = std::min(*first, x);
                *last = std::max(*last, x);
            }
        }
    t->texture->UnlockRect(0);
}

TEST_F(SharedTextures, PlatePagesDrawCentredTextsNarrowedTo1Point9)
{
    SharedFont.glyphOf = BlockGlyph;
    SharedFont.glyphAdvance = BlockAdvance;
    SharedFont.textWidth = BlockWidth;
    SharedFont.fillGlyph = BlockFill;
    struct Case {
        const char* text;
        float width;  // surface units (the page is 2 across)
    } cases[] = {
        {"WWWWWWWW", PLATE_TEXT_MAX_WIDTH},  // 8 cells of 0.45: 3.6 wide, narrowed
        {"AB", 2 * 116.0f / 256.0f},         // fits: as wide as measured
        {"^1ABCDE", PLATE_TEXT_MAX_WIDTH},   // the code is not drawn, 5 cells still too wide
        {"", 0.0f},
    };
    for (const Case& c : cases)
        NumberPlateGet(c.text);
    NumberPlatesBuild();
    EXPECT_EQ(NumberPlatePagesPending(), 0);
    TextureRecord* page = FindTexture("PLATE~0");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->texture, nullptr);
    EXPECT_EQ(page->width, 128) << "pages are kept at 128";
    for (int row = 0; row < 4; row++) {
        int first = 0, last = 0;
        PlateRowSpan(page, row, &first, &last);
        if (cases[row].width == 0.0f) {
            EXPECT_EQ(last, -1) << "an empty plate stays white";
            continue;
        }
        const float lit = float(last - first + 1) / 64.0f;  // 64 texels a unit
        EXPECT_NEAR(lit, cases[row].width, 3.0f / 64.0f) << cases[row].text << " got " << lit;
        EXPECT_NEAR(first, 127 - last, 2) << cases[row].text << " is centred";
    }
    // The alpha-tested twin is opaque exactly where the plate is dark.
    TextureRecord* atest = FindTexture("PLATE~0ATEST");
    ASSERT_NE(atest, nullptr);
    ASSERT_NE(atest->texture, nullptr);
    EXPECT_EQ(atest->format, uint32_t(D3DFMT_A1R5G5B5));
    GfxLockedRect l{};
    ASSERT_EQ(atest->texture->LockRect(0, &l, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto texel = [&](int x, int y) {
        uint16_t v = 0;
        std::memcpy(&v, static_cast<const uint8_t*>(l.pBits) + y * l.Pitch + x * 2, 2);
        return v;
    };
    EXPECT_EQ(texel(64, 16) & 0x8000, 0x8000) << "the text of row 0";
    EXPECT_EQ(texel(64, 112) & 0x8000, 0) << "the empty row 3";
    EXPECT_EQ(texel(1, 16) & 0x8000, 0) << "the margin";
    atest->texture->UnlockRect(0);
    // The colour code made row 2 red.
    GfxLockedRect lp{};
    ASSERT_EQ(page->texture->LockRect(0, &lp, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint16_t red = 0;
    std::memcpy(&red, static_cast<const uint8_t*>(lp.pBits) + 80 * lp.Pitch + 64 * 2, 2);
    page->texture->UnlockRect(0);
    EXPECT_EQ(red, 0xF800) << std::hex << red;
}

TEST_F(SharedTextures, SoftSurfacesNestAndRestoreTheTarget)
{
    const ScreenSurface before = SoftTarget;
    uint16_t* outer = BeginSoftSurface(64);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(SoftTarget.width, 64);
    EXPECT_EQ(SoftTarget.pitch, 128);
    EXPECT_EQ(FillSoftRect(0, 0, 2, 1, 0x1234), 0);
    EXPECT_EQ(outer[1], 0x1234);
    uint16_t* inner = BeginSoftSurface(8);
    EXPECT_EQ(SoftTarget.width, 8);
    EndSoftSurface();
    EXPECT_EQ(SoftTarget.pixels, reinterpret_cast<uint8_t*>(outer));
    (void)inner;
    EndSoftSurface();
    EXPECT_EQ(SoftTarget.pixels, before.pixels);
    EndSoftSurface();  // one too many: nothing
    EXPECT_EQ(SoftTarget.pixels, before.pixels);
}

// --- Menu background ---

class SharedBackgrounds : public SharedTextures {
protected:
    void SetUp() override
    {
        SharedTextures::SetUp();
        mkdir("data", 0755);
        mkdir("data/pic", 0755);
        std::vector<uint8_t> rgba(64 * 32 * 4, 90);
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(EncodeJpeg(rgba.data(), 64, 32, 80, &jpeg));
        WriteFileBytes("data/pic/bkg_entry.jpg", jpeg);
        WriteFileBytes("data/pic/bkg_garage.jpg", jpeg);
        GameMode = GAME_MODE_NONE;
    }
    static const char* Loaded()
    {
        Material* m = BackgroundPictureMaterial();
        return m && m->texture ? m->texture->name : "";
    }
    ScopedWorkDir dir;
};

int QuitWithClosingScreens()
{
    return 1;
}
int QuitWithoutClosingScreens()
{
    return 0;
}

TEST_F(SharedBackgrounds, SameNameKeepsThePictureAnotherFreesItFirst)
{
    EXPECT_EQ(PictureSelect("entry"), 0);
    EXPECT_STREQ(Loaded(), "bkg_entry.jpg");
    TextureRecord* entry = FindTexture("bkg_entry.jpg");
    ASSERT_NE(entry, nullptr);
    GfxTexture* device = entry->texture;
    EXPECT_EQ(PictureSelect("ENTRY"), 0);
    EXPECT_EQ(FindTexture("bkg_entry.jpg"), entry) << "the same record";
    EXPECT_EQ(entry->texture, device) << "not loaded again";
    EXPECT_EQ(PictureSelect("garage"), 0);
    EXPECT_EQ(FindTexture("bkg_entry.jpg"), nullptr) << "the old picture is freed";
    EXPECT_STREQ(Loaded(), "bkg_garage.jpg");
    EXPECT_EQ(PictureSelect("nosuchname"), 0) << "a missing picture is no error";
    EXPECT_EQ(FindTexture("bkg_garage.jpg"), nullptr);
    EXPECT_STREQ(CurrentPictureName(), "nosuchname");
    EXPECT_EQ(BackgroundPictureMaterial(), nullptr);
    EXPECT_EQ(MessageLineCount(), 0);
    EXPECT_EQ(PictureSelect(nullptr), 0);
    EXPECT_STREQ(CurrentPictureName(), "");
    // A name whose texture name would not fit a record is refused and changes nothing.
    EXPECT_EQ(PictureSelect("entry"), 0);
    EXPECT_EQ(PictureSelect(std::string(BACKGROUND_NAME_MAX + 1, 'x').c_str()), -1);
    EXPECT_STREQ(Loaded(), "bkg_entry.jpg");
}

TEST_F(SharedBackgrounds, OnlyInTheMenusWithGraphicsAndWhileQuittingOnlyTheEntry)
{
    struct Case {
        int gameMode, graphics, quitting;
        int (*closing)();
        const char* name;
        const char* loaded;  // the texture afterwards
    } cases[] = {
        {GAME_MODE_NONE, 1, 0, nullptr, "garage", "bkg_garage.jpg"},
        {GAME_MODE_LIVE, 1, 0, nullptr, "garage", ""},
        {GAME_MODE_REPLAY, 1, 0, nullptr, "garage", ""},
        {GAME_MODE_NONE, 0, 0, nullptr, "garage", ""},
        {GAME_MODE_NONE, 1, 1, QuitWithClosingScreens, "garage", ""},
        {GAME_MODE_NONE, 1, 1, QuitWithClosingScreens, "entry", "bkg_entry.jpg"},
        {GAME_MODE_NONE, 1, 1, QuitWithoutClosingScreens, "entry", ""},
        {GAME_MODE_NONE, 1, 2, nullptr, "entry", ""},
    };
    for (const Case& c : cases) {
        GameMode = GAME_MODE_NONE;
        QuitRequested = 0;
        PictureSelect(nullptr);
        GameMode = c.gameMode;
        GraphicsWanted = c.graphics;
        QuitRequested = c.quitting;
        ClosingScreensWantedHook = c.closing;
        PictureSelect(c.name);
        GraphicsWanted = 1;
        EXPECT_STREQ(Loaded(), c.loaded)
            << c.name << " mode " << c.gameMode << " quit " << c.quitting;
    }
}

TEST_F(SharedBackgrounds, TheLogoIsLoadedOnceAndFreedWithItsTexture)
{
    std::vector<uint8_t> alpha(32 * 32, 200);
    WriteFileBytes("data/pic/BrevantoALP24.raw", alpha);
    LogoLoad();
    ASSERT_NE(TitleLogo, nullptr);
    TextureRecord* t = TitleLogo->texture;
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "BrevantoALP24");
    Material* first = TitleLogo;
    LogoLoad();
    EXPECT_EQ(TitleLogo, first) << "loaded once";
    LogoFree();
    EXPECT_EQ(TitleLogo, nullptr);
    EXPECT_EQ(FindTexture("BrevantoALP24"), nullptr);
    // The cache emptied under it (a track change): the logo is forgotten, not left dangling.
    LogoLoad();
    ASSERT_NE(TitleLogo, nullptr);
    ClearMaterials(1);
    EXPECT_EQ(TitleLogo, nullptr);
}

TEST_F(SharedBackgrounds, FreeTextureDeletesTheOwnTextureOnly)
{
    std::vector<uint8_t> rgb(16 * 16 * 3, 70);
    WriteFileBytes("data/pic/mine.raw", rgb);
    Material* m = SpecialTexture("mine");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(FindTexture("mine"), nullptr);
    FreeTexture(&m);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(FindTexture("mine"), nullptr);
    Material* fallback = DefaultMaterial;
    FreeTexture(&fallback);
    EXPECT_NE(DefaultMaterial, nullptr) << "the default material stays";
    EXPECT_NE(DefaultTexture, nullptr);
    FreeTexture(nullptr);
    // Special names: the world's sky and environment, or the default material.
    EXPECT_EQ(SpecialTexture("s_sky"), DefaultMaterial);
    EXPECT_EQ(SpecialTexture("S_ENV"), DefaultMaterial);
    ClearMessages();
    EXPECT_EQ(SpecialTexture("nosuchpicture"), DefaultMaterial);
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_NE(std::string(MessageLineText(0)).find("nosuchpicture"), std::string::npos);
}

// A data folder as the data tool writes it has every shared picture: nothing is reported.
TEST_F(SharedBackgrounds, AFreshDataFolderLoadsEverySharedPicture)
{
    std::string error;
    ASSERT_TRUE(WriteInterfacePictures("data", &error)) << error;
    ClearMessages();
    LogoFree();
    ASSERT_EQ(LoadSharedTextures(), 1);
    for (int i = 0; i < MessageLineCount(); i++)
        ADD_FAILURE() << MessageLineText(i);
    for (int p = 0; p < SHARED_PICTURE_COUNT; p++) {
        Material* m = SharedPictureMaterial(p);
        ASSERT_NE(m, nullptr) << SharedPictureName(p);
        EXPECT_NE(m->texture->texture, nullptr) << SharedPictureName(p);
    }
    ASSERT_NE(TitleLogo, nullptr);
    EXPECT_EQ(FindTexture("BUTTALPHA")->width, 64);
    EXPECT_EQ(FindTexture("ZYNFLAGSALPHA")->width, 256);
    EXPECT_LE(FindTexture("DISCDRILLALP24")->width, 256);
    EXPECT_LE(FindTexture("TYRE")->width, 512);
    for (const std::string& name : BackgroundPictureNames()) {
        EXPECT_EQ(PictureSelect(name.c_str()), 0) << name;
        EXPECT_NE(BackgroundPictureMaterial(), nullptr) << name;
    }
    EXPECT_EQ(MessageLineCount(), 0);
    // A limit broken is reported: a tyre picture of 1024 is too big.
    std::vector<uint8_t> big(size_t(1024) * 1024 * 3, 40);
    WriteFileBytes("data/pic/TYRE.raw", big);
    FreeAllTextures(1);
    ClearMessages();
    LoadSharedTextures();
    ASSERT_EQ(MessageLineCount(), 1);
    EXPECT_NE(std::string(MessageLineText(0)).find("Too big : TYRE"), std::string::npos)
        << MessageLineText(0);
    EXPECT_EQ(SharedPictureMaterial(SHARED_TYRE), nullptr);
}

}  // namespace
