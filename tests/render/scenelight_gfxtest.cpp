// The light scheme in the race view on the software GL renderer: with the haze option the
// scenery fades into the scheme's fog colour, and the scheme's sun heading decides which side
// of a box is lit (and stays in the view that each frame makes anew).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/detmath.h"
#include "render/colour.h"
#include "render/device.h"
#include "render/litmesh.h"
#include "render/materials.h"
#include "render/shaders.h"
#include "render/sky.h"
#include "render/view.h"
#include "render/worlddraw.h"
#include "render/worldreload.h"
#include "track/services.h"
#include "track/world.h"
#include "track/worldload.h"
#include "venuescene.h"

namespace {

class SceneLight : public VenueScene {
protected:
    void TearDown() override
    {
        GraphicsState.fogOn = 0;
        FogEnabled = 0;
        FogMode = 0;
        DeleteAllVertexShaders();
        VenueScene::TearDown();
    }
    LightScheme& Scheme() { return world.LightSchemes[world.LightScheme]; }
};

// Choosing another light scheme of the loaded world frees every render table and rebuilds
// the world's graphics: the merged meshes come back, lit by the new scheme, with a new sky.
TEST_F(SceneLight, ASchemeChangeRebuildsTheWorldsGraphics)
{
    WorldRaceHooks.FreeRenderTables = FreeWorldRenderTables;
    WorldRaceHooks.ReloadGraphicsForWorld = ReloadWorldRenderData;
    ASSERT_TRUE(Load(1, 1)) << world.LoadError;
    ASSERT_GE(world.LightSchemeCount, 2);
    const int meshes = world.MeshCount;
    ASSERT_GT(meshes, 0);
    VenueCamera camera;
    ASSERT_TRUE(StartPositionCamera(0, camera));
    const std::vector<uint32_t> day = Draw(camera);
    const int skies = SkyBuildCount();

    SelectLightScheme(world, 1);
    WorldRaceHooks.FreeRenderTables = nullptr;
    WorldRaceHooks.ReloadGraphicsForWorld = nullptr;
    EXPECT_EQ(world.LightScheme, 1);
    EXPECT_EQ(world.LoaderState, 0);
    EXPECT_EQ(world.MeshCount, meshes);
    const std::vector<uint32_t> evening = Draw(camera);
    EXPECT_EQ(SkyBuildCount(), skies + 1);
    ASSERT_EQ(day.size(), evening.size());
    int changed = 0;
    for (size_t i = 0; i < day.size(); i++)
        changed += day[i] != evening[i];
    EXPECT_GT(changed, kWidth * kHeight / 4);
}

int Distance(uint32_t p, uint32_t q)
{
    int d = 0;
    for (int shift : {16, 8, 0})
        d += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
    return d;
}

// The haze option's fog: a short fog distance in mid grey turns the far scenery grey; the sky
// (drawn before the world) keeps its colours.
TEST_F(SceneLight, WithHazeTheFarSceneryIsGreyer)
{
    // Kestle Park (TB), merged as the program builds it.
    ASSERT_TRUE(Load(1, 1)) << world.LoadError;
    ASSERT_GT(world.MeshCount, 0);
    LightScheme& s = Scheme();
    s.FogEnd = 60.0f;
    for (int c = 0; c < 3; c++)
        s.FogColour[c] = 0x80;
    VenueCamera camera;
    ASSERT_TRUE(StartPositionCamera(0, camera));

    const std::vector<uint32_t> clear = Draw(camera);
    // As the device is made with the option on: fog mode 1 and the programs with fog.
    GraphicsState.fogOn = 1;
    FogMode = 1;
    DeleteAllVertexShaders();
    const std::vector<uint32_t> hazy = Draw(camera);
    ASSERT_EQ(clear.size(), hazy.size());
    const uint32_t grey = 0xFF808080u;
    int changed = 0, greyer = 0;
    for (size_t i = 0; i < clear.size(); i++) {
        if (clear[i] == hazy[i])
            continue;
        ++changed;
        if (Distance(hazy[i], grey) < Distance(clear[i], grey))
            ++greyer;
    }
    EXPECT_GT(changed, kWidth * kHeight / 20);
    EXPECT_GT(greyer, changed * 9 / 10) << "greyer " << greyer << " of " << changed;
    // The top row is sky.
    for (int x : {10, kWidth / 2, kWidth - 10})
        EXPECT_EQ(At(clear, x, 0), At(hazy, x, 0)) << x;
    // Off after the world, so nothing drawn later is fogged.
    EXPECT_EQ(FogEnabled, 0);
}

// A box turned 45 degrees in front of the eye shows two vertical faces; the scheme's sun, low
// in the west (heading 90 degrees) or in the east (270), lights the face turned towards it.
TEST_F(SceneLight, TheSchemesSunHeadingLightsTheSideOfABoxFacingIt)
{
    ASSERT_TRUE(Load(1)) << world.LoadError;
    VenueCamera camera;
    camera.eye = {0, 0, FxFromFloat(1.0f)};
    camera.back = {0, -65536, 0};
    camera.fovWidth = 2.0f;
    // Front corner 5 m ahead, the side corners 2 m left and right and 7 m ahead; faces 2 m high.
    const float front[2] = {0.0f, 5.0f}, left[2] = {-2.0f, 7.0f}, right[2] = {2.0f, 7.0f};
    struct Face {
        const float* a;
        const float* b;
        float nx, ny;
    };
    const float r = float(M_SQRT1_2);
    const Face faces[2] = {{left, front, -r, -r}, {front, right, r, -r}};

    for (float degrees : {90.0f, 270.0f}) {
        LightScheme& s = Scheme();
        s.SunHeading = float(degrees * M_PI / 180.0);
        s.SunElevation = float(10.0 * M_PI / 180.0);
        s.LightScale = 0.8f;
        ApplyLightScheme(0);
        ASSERT_EQ(BeginVenueView(camera), 1);
        // The frame's view keeps the scheme's sun: its heading turns reflections and the sky
        // height factor scales them.
        float hs, hc;
        DetSinCos(s.SunHeading, hs, hc);
        EXPECT_FLOAT_EQ(CurrentView->sunSin, hs) << degrees;
        EXPECT_FLOAT_EQ(CurrentView->sunCos, hc) << degrees;
        EXPECT_FLOAT_EQ(CurrentView->reflectionScale, 1.0f / 0.8f) << degrees;

        LitMesh box;
        const ColourRecord grey = {200, 200, 200, 0};
        for (const Face& f : faces) {
            const FxVector n = {FxFromFloat(f.nx), FxFromFloat(f.ny), 0};
            for (const float* corner : {f.a, f.b})
                for (float z : {0.0f, 2.0f}) {
                    LitVertexRecord v = {};
                    v.position[0] = FxFromFloat(corner[0]);
                    v.position[1] = FxFromFloat(corner[1]);
                    v.position[2] = FxFromFloat(z);
                    v.normal[0] = f.nx;
                    v.normal[1] = f.ny;
                    LightVertices(v, grey, n, 0);
                    box.vertices.push_back(v);
                }
            // Both windings, so the faces show whichever way the batch culls.
            for (const LitTriangle& t : {LitTriangle{{0, 1, 2}}, LitTriangle{{2, 1, 3}},
                                         LitTriangle{{0, 2, 1}}, LitTriangle{{2, 3, 1}}})
                box.triangles.push_back(t);
            LitGroup g;
            g.material = DefaultMaterial;
            g.vertexCount = 4;
            g.triangleCount = 4;
            box.groups.push_back(g);
        }
        box.Draw(0);
        EndFrameScene();
        const std::vector<uint32_t> px = BackBufferPixels();
        SceneBegunThisFrame = 0;

        uint32_t shade[2];
        for (int i = 0; i < 2; i++) {
            const Face& f = faces[i];
            const FxVector middle = {FxFromFloat((f.a[0] + f.b[0]) / 2),
                                     FxFromFloat((f.a[1] + f.b[1]) / 2), FxFromFloat(1.0f)};
            float x = 0, y = 0;
            ASSERT_EQ(ProjectToScreen(middle, &x, &y), 1) << i;
            shade[i] = At(px, int((x + 1) * 0.5f * kWidth), int((y + 1) * 0.5f * kHeight));
        }
        const int lit = degrees < 180.0f ? 0 : 1;
        EXPECT_GT(shade[lit] & 0xFF, (shade[1 - lit] & 0xFF) + 24)
            << degrees << std::hex << " lit face " << shade[lit] << ", other " << shade[1 - lit];
    }
}

}  // namespace
