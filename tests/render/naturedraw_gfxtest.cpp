// Trees, cloth flags and the sky picture on the software GL renderer: a tree and a flag change
// the pixels where they stand and nowhere else, a tree drawn twice from a resting sway sphere
// gives the same image and a different one once the wind has bent the sphere, and the light
// scheme's sky picture colours the dome (with "Sky Res " 1) while a name that is no plain
// picture name binds nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "common/testfiles.h"
#include "core/fixed.h"
#include "glscene.h"
#include "render/naturedraw.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "track/flag.h"
#include "track/meshentity.h"
#include "track/services.h"
#include "track/tree.h"
#include "track/trees.h"

namespace {

class NaturePixels : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        BuildTrigTables();
        SkyReset();
        SkyResolution = 1;
        InstallWorldDrawServices();
        BuildSwaySphere();
        WindFrame = WindDrawFrame();
    }
    void TearDown() override
    {
        UnbindSkyMaterials();
        SkyReset();
        SkyResolution = 2;
        TreeRender = TreeRenderTable{};
        FlagRender = FlagRenderTable{};
        GlScene::TearDown();
    }

    // The view from 2 m above the origin looking along +y, the sky behind, then the entities.
    std::vector<uint32_t> DrawFrame(std::initializer_list<WorldEntity*> entities,
                                    Material* sky = nullptr)
    {
        const int32_t eye[3] = {0, 0, 2 * 65536}, back[3] = {0, -65536, 0};
        const float sun[3] = {0.3f, -0.5f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, kWidth, kHeight, 0.0f, 0.0f, 2.0f, 1.0f);
        SceneBegunThisFrame = 0;
        EXPECT_EQ(DrawSkyBackground(sky, 0.0f, 4096.0f, 2048.0f, kClear, 0xFF8090A0u, 1), 1);
        DrawSkyModels();
        SwaySphereViewReady = 0;
        for (WorldEntity* e : entities)
            e->Draw();
        EndFrameScene();
        return BackBufferPixels();
    }

    static uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        return px[size_t(y) * kWidth + size_t(x)];
    }
    // Pixels that differ between two frames inside the column range [x0, x1).
    static int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0,
                       int x1)
    {
        int n = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = x0; x < x1; x++)
                n += At(a, x, y) != At(b, x, y);
        return n;
    }

    static constexpr uint32_t kClear = 0xFF204010u;
};

TreeEntity* MakeTree(float xMetres, float yMetres)
{
    TreeEntity* tree = TreeEntityNew(FxFromFloat(xMetres), FxFromFloat(yMetres));
    tree->Seed = 17;
    tree->TipCount = 16;
    tree->TrunkLength = 2.0f;
    tree->TrunkRadius = 0.3f;
    tree->LeafWidth = 1.5f;
    tree->LeafHeight = 1.5f;
    tree->ComputeBounds();
    return tree;
}

TEST_F(NaturePixels, TreeAndFlagDrawWhereTheyStandAndTheTreeWavesInTheWind)
{
    TreeEntity* tree = MakeTree(-3.0f, 14.0f);
    ClothFlag* flag = ClothFlagNew(FxFromFloat(3.0f), FxFromFloat(12.0f));
    flag->TopHeight = 3.0f;
    flag->ComputeBounds();

    const std::vector<uint32_t> empty = DrawFrame({});
    NatureDraws = NatureDrawCounts();
    const std::vector<uint32_t> resting = DrawFrame({tree, flag});
    // The trunk and branches, then the leaves; one cloth.
    EXPECT_EQ(NatureDraws.treeBatches, 2);
    EXPECT_EQ(NatureDraws.clothMeshes, 1);
    // The tree stands left of the view's middle, the flag right of it; the outer columns
    // show only the sky and the clear colour.
    EXPECT_GT(Changed(empty, resting, 0, kWidth / 2), 500);
    EXPECT_GT(Changed(empty, resting, kWidth / 2, kWidth), 200);
    EXPECT_EQ(Changed(empty, resting, 0, 40), 0);
    EXPECT_EQ(Changed(empty, resting, kWidth - 40, kWidth), 0);

    // The flag alone keeps the tree's half untouched.
    const std::vector<uint32_t> flagOnly = DrawFrame({flag});
    EXPECT_EQ(Changed(empty, flagOnly, 0, kWidth / 2 - 60), 0);

    // A resting sphere gives the same tree every time; wind bends it.
    const std::vector<uint32_t> treeAtRest = DrawFrame({tree});
    EXPECT_TRUE(treeAtRest == DrawFrame({tree}));
    for (int i = 0; i < 100; i++)
        SwaySphereStep(12.0f, 4.0f);
    const std::vector<uint32_t> swayed = DrawFrame({tree});
    EXPECT_GT(Changed(treeAtRest, swayed, 0, kWidth / 2), 50);

    // Hidden trees draw nothing.
    WindFrame.HideTrees = 1;
    EXPECT_TRUE(DrawFrame({tree}) == empty);

    delete tree;
    delete flag;
}

TEST_F(NaturePixels, SkyPictureOfTheSchemeColoursTheDome)
{
    ScopedWorkDir work;
    mkdir("data", 0755);
    mkdir("data/pic", 0755);
    std::vector<uint8_t> raw(size_t(64) * 64 * 3);
    for (size_t i = 0; i < raw.size(); i += 3) {
        raw[i] = 30;
        raw[i + 1] = 60;
        raw[i + 2] = 200;
    }
    WriteFileBytes("data/pic/TX_SKY1.raw", raw);

    uint8_t average[4] = {1, 2, 3, 4};
    const struct {
        const char* name;
    } refused[] = {{"../data/pic/TX_SKY1"}, {""}, {"TX_SKY9"}, {"TX_SKY1.raw"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BindSkyMaterials(c.name, average), 0);
        EXPECT_EQ(SkyMaterialVariant(0), nullptr);
    }
    EXPECT_EQ(average[0], 1);

    const int before = SkyBuildCount();
    ASSERT_EQ(BindSkyMaterials("TX_SKY1", average), 1);
    EXPECT_EQ(average[0], 30);
    EXPECT_EQ(average[1], 60);
    EXPECT_EQ(average[2], 200);
    EXPECT_EQ(average[3], 0);
    Material* dome = SkyMaterialVariant(0);
    ASSERT_NE(dome, nullptr);
    EXPECT_NE(SkyMaterialVariant(1), nullptr);

    const std::vector<uint32_t> px = DrawFrame({}, dome);
    EXPECT_EQ(SkyBuildCount(), before + 1);
    const uint32_t top = At(px, kWidth / 2, 10);
    const int r = (top >> 16) & 0xFF, g = (top >> 8) & 0xFF, b = top & 0xFF;
    EXPECT_GT(b, 120) << std::hex << top;
    EXPECT_LT(r, 80) << std::hex << top;
    EXPECT_LT(g, 110) << std::hex << top;
    EXPECT_EQ(At(px, kWidth / 2, kHeight - 10), kClear);

    // Binding the same picture again keeps the built sky; another scheme forgets it.
    EXPECT_EQ(BindSkyMaterials("TX_SKY1", average), 1);
    EXPECT_NE(SkyDomeModel, nullptr);
    EXPECT_EQ(BindSkyMaterials("TX_SKY2", average), 0);
    EXPECT_EQ(SkyDomeModel, nullptr);
}

}  // namespace
