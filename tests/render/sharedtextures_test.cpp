// The shared textures on the null device: the plain textures and the materials made from
// them, the special names, the list of sky-reflecting materials, the skin list in purge
// order, texture errors in the message list, and the world's environment materials bound
// by name and found again only while their texture is loaded.
#include "render/sharedtextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "model/objectmodel.h"
#include "nulldevice.h"
#include "render/materials.h"
#include "render/modeltextures.h"
#include "render/pictures.h"
#include "render/textures.h"
#include "render/worldmaterials.h"

namespace {

class SharedTextures : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        ClearMessages();
        ASSERT_EQ(LoadSharedTextures(), 1);
    }
    void TearDown() override
    {
        ModelBinding = ModelBindingServices{};
        ModelNamedTextureKnown = nullptr;
        UnbindEnvironmentMaterials();
        PictureLoad = PictureLoadSettings{};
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

}  // namespace
