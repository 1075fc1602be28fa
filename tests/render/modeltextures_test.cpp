// Binding model materials on the null device: the skin purge's counts and messages, the
// special names of each mode, car-like "ATEST" textures made matt, a skin looked up again
// refreshing its age, and the marker without graphics.
#include "render/modeltextures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/log.h"
#include "model/objectmodel.h"
#include "nulldevice.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/textures.h"

namespace {

std::vector<SkinListEntry> Listed;
// Returns a copy, so a purge works from a snapshot and Listed still names every skin when the test
// cleans up afterwards.
std::vector<SkinListEntry> ListSkins()
{
    return Listed;
}

// Told apart by address only; their contents play no part in the checks.
Material SkyMaterial, EnvironmentMaterial;
Material* WorldSky()
{
    return &SkyMaterial;
}
Material* WorldEnvironment()
{
    return &EnvironmentMaterial;
}

// Puts the test's own list, sky and environment into the binding services, and takes them out
// again in teardown together with the texture source mode, so that nothing leaks into later tests.
class ModelTextures : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        ModelBinding = ModelBindingServices{};
        ModelBinding.listSkins = ListSkins;
        ModelBinding.worldSky = WorldSky;
        ModelBinding.worldEnvironment = WorldEnvironment;
        Listed.clear();
        ModelFindOnly = 0;
        ModelMaterialMissing = 0;
    }
    void TearDown() override
    {
        ModelBinding = ModelBindingServices{};
        TextureSourceMode = TEXSRC_PICTURES;
        NullScene::TearDown();
    }

    static std::string LogText() { return ReadWholeFile(LogPath()); }

    // n skins "skin<i>" in the cache, each with two materials, listed oldest first.
    static void LoadSkins(int n)
    {
        for (int i = 0; i < n; i++) {
            const std::string name = "skin" + std::to_string(i);
            TextureRecord* t = nullptr;
            ASSERT_EQ(NewTexture(name.c_str(), 0, 0, 0, &t, 0, 1, 1, 0), 0);
            CreateMaterial(t, 0, 1, 0, 0, nullptr);
            CreateMaterial(t, 1, 1, 0, 0, nullptr);
            // The key is the skin's age: skin0 gets 1, the lowest, and is the first to go.
            Listed.push_back({name, uint16_t(i + 1)});
        }
    }
};

TEST_F(ModelTextures, ThePurgeMakesRoomForOneMoreSkin)
{
    struct Case {
        int players, listed;
        int inUse;  // entry marked in use, -1 none
        int removed;
        const char* logged;  // null: nothing logged
    };
    // With two players a purge leaves 11 skins, so the new one makes 12: 11 listed need no purge,
    // 12 lose one and 14 lose three. An entry in use is passed over and no younger one takes its
    // place, so three wanted gives two removed. The newline in the singular message keeps it from
    // matching "skins".
    const Case cases[] = {
        {2, 11, -1, 0, nullptr},
        {2, 12, -1, 1, "Must purge 1 skin\n"},
        {2, 14, -1, 3, "Must purge 3 skins"},
        {32, 68, -1, 1, "Must purge 1 skin\n"},
        {2, 14, 1, 2, "Must purge 3 skins"},
        {0, 8, -1, 1, "Must purge 1 skin\n"},
    };
    for (const Case& c : cases) {
        Listed.clear();
        LoadSkins(c.listed);
        if (c.inUse >= 0)
            Listed[size_t(c.inUse)].key = SKIN_IN_USE;
        // The log keeps growing over the cases. Remembering its length lets each case look only at
        // the text it added.
        const size_t logBefore = LogText().size();
        const int materialsBefore = MaterialCount();
        const int texturesBefore = TextureCount();
        EXPECT_EQ(PurgeSkins(c.players), c.removed) << c.players << " " << c.listed;
        const std::string added = LogText().substr(logBefore);
        if (c.logged) {
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
            if (c.removed > 0) {
                EXPECT_NE(added.find("Deleted 2 materials for skin"), std::string::npos);
            }
        } else {
            EXPECT_EQ(added.find("Must purge"), std::string::npos);
        }
        // LoadSkins gives each skin two materials, and both have to go along with the one texture.
        EXPECT_EQ(MaterialCount(), materialsBefore - 2 * c.removed);
        EXPECT_EQ(TextureCount(), texturesBefore - c.removed);
        if (c.inUse >= 0) {
            EXPECT_NE(FindTexture(Listed[size_t(c.inUse)].name.c_str()), nullptr);
        }
        // Empty the cache for the next case.
        for (const SkinListEntry& e : Listed)
            if (TextureRecord* t = FindTexture(e.name.c_str())) {
                // Each call deletes one material, and the loop runs until none uses the texture,
                // so that no material is left pointing at it when it is deleted.
                while (DeleteMaterialsOfTexture(t)) {
                }
                DeleteTexture(t);
            }
    }
}

TEST_F(ModelTextures, AListedSkinMissingFromTheCacheIsReportedAndSkipped)
{
    LoadSkins(12);
    // Entry 0 is the oldest and the one chosen when 12 skins must become 11. Its name is not in
    // the cache, so nothing is deleted, and the result counts real removals only.
    Listed[0].name = "gone";
    EXPECT_EQ(PurgeSkins(2), 0);
}

TEST_F(ModelTextures, SkyAndEnvironmentNamesByMode)
{
    struct Case {
        const char* name;
        int mode;
        Material* want;
        uint8_t environment;
    };
    // The names match in either case and in each of the modes, but the environment byte is set to
    // 1 only in world mode. An empty name gives the default material.
    const Case cases[] = {
        {"s_sky", MODEL_BIND_WORLD, &SkyMaterial, 1},
        {"S_ENV", MODEL_BIND_WORLD, &EnvironmentMaterial, 1},
        {"s_sky", MODEL_BIND_CAR_LIKE, &SkyMaterial, 0},
        {"s_env", MODEL_BIND_PLAIN, &EnvironmentMaterial, 0},
        {"", MODEL_BIND_WORLD, DefaultMaterial, 0},
    };
    for (const Case& c : cases) {
        uint8_t environment = 0;
        EXPECT_EQ(GetModelMaterial(c.name, c.mode, 0, 0, &environment), c.want) << c.name;
        EXPECT_EQ(environment, c.environment) << c.name << " mode " << c.mode;
    }
    // Without a sky service the name falls back to the default material. The null last argument
    // shows that the environment byte is optional.
    ModelBinding.worldSky = nullptr;
    EXPECT_EQ(GetModelMaterial("s_sky", MODEL_BIND_WORLD, 0, 0, nullptr), DefaultMaterial);
}

TEST_F(ModelTextures, ASkinLookedUpAgainIsRefreshedAndPurgesNothing)
{
    // Twelve skins are enough for PurgeSkins(2) to drop one, so a purge started by this lookup
    // would show up as skin0 missing.
    LoadSkins(12);
    TextureSourceMode = TEXSRC_LOCAL_SKINS;
    TextureRecord* t = FindTexture("skin3");
    ASSERT_NE(t, nullptr);
    const uint16_t before = t->id;
    const int textures = TextureCount();
    GetModelMaterial("skin3", MODEL_BIND_CAR_LIKE, 0, 0, nullptr);
    // The texture's id serves as its age, so a changed id on the same record means it was
    // refreshed and not loaded again.
    EXPECT_NE(t->id, before);
    EXPECT_EQ(TextureCount(), textures);
    EXPECT_NE(FindTexture("skin0"), nullptr) << "nothing purged";
}

TEST_F(ModelTextures, PreparingBindsUsedMaterialsAndMakesCarLikeAlphaTestedOnesMatt)
{
    ObjectModel m;
    ObjectModelInit(&m);
    m.partRows = 1;
    m.partColumns = 2;
    m.parts.assign(2, ModelPart{});
    // Part 0 keeps surface 0. Part 1 takes surface 1, whose two materials are then reached only
    // through the triangle on layer 5.
    m.parts[1].surface = 1;
    m.textures.resize(3);
    m.textures[0] = ModelTexture{};
    m.textures[1] = ModelTexture{};
    m.textures[2] = ModelTexture{};
    std::snprintf(m.textures[1].name, sizeof m.textures[1].name, "grillATEST");
    std::snprintf(m.textures[2].name, sizeof m.textures[2].name, "s_sky");
    m.materials.assign(3, ModelMaterial{});
    m.materials[0].texture = 1;
    m.materials[1].texture = 0;
    // Bits set beforehand, to show that preparing replaces the flags of a material it binds and
    // does not add to them.
    m.materials[1].flags = 0xE0;
    m.materials[2].texture = 2;
    ModelSurface s{};
    m.surfaces = {s, s};
    // Surface 0 names material 0 on both sides, so it counts once when bound. Surface 1 uses 1 and
    // its twin 2.
    m.surfaces[0].material = m.surfaces[0].twinMaterial = 0;
    m.surfaces[1].material = 1;
    m.surfaces[1].twinMaterial = 2;
    ModelTriangle t{};
    t.part = 0;
    m.triangles.push_back(t);
    t.part = 1;
    // push_back copied the first triangle, so changing t here leaves that one on layer 0.
    t.layer = 5;
    m.triangles.push_back(t);

    struct Case {
        uint32_t layers;
        int bound;
        uint8_t flags0;
    };
    // Layer 5 off: part 1 is unused, so materials 1 and 2 get nothing.
    const Case cases[] = {{1u, 1, MODEL_MATERIAL_MATT}, {1u | (1u << 5), 3, MODEL_MATERIAL_MATT}};
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectModelPrepare(m, 0, 1, 0, c.layers), c.bound);
        EXPECT_EQ(m.materials[0].flags, c.flags0) << "matt, no shine";
        EXPECT_NE(m.materials[0].bound, nullptr);
        EXPECT_EQ(m.materials[2].bound != nullptr, c.bound == 3);
    }
    // Checked after the loop because only the second case binds material 1.
    EXPECT_EQ(m.materials[1].flags, MODEL_MATERIAL_SHINY) << "run-time bits replaced";
    EXPECT_EQ(m.materials[2].environment, 0) << "car-like s_sky leaves the byte";
    EXPECT_EQ(m.materials[2].bound, &SkyMaterial);
}

TEST(ModelTexturesWithoutGraphics, TheLookupGivesTheMarker)
{
    // A plain TEST without the fixture, so no null device is set up and the lookup runs with
    // Device null. It answers with a marker material, not a null pointer, while SkyTexture does
    // give null.
    ShutdownGraphics();
    ASSERT_EQ(Device, nullptr);
    Material* m = GetModelMaterial("anything", MODEL_BIND_PLAIN, 0, 0, nullptr);
    EXPECT_TRUE(IsNoGraphicsMaterial(m));
    EXPECT_EQ(SkyTexture(), nullptr);
}

}  // namespace
