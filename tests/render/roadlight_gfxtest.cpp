// The track surface modulated by the path's light map on the software GL renderer: a venue
// drawn from its first start position with a neutral light image, a dark one and one that is
// dark right of the eye. The road darkens where its map does and stays elsewhere, with the
// surfaces merged into the world's models and with each surface drawn as its own mesh.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/tracktable.h"
#include "render/lightmaps.h"
#include "render/roadlight.h"
#include "render/worlddraw.h"
#include "track/path.h"
#include "track/pathlight.h"
#include "track/world.h"
#include "track/worldmesh.h"
#include "venuescene.h"

namespace {

class RoadLightPixels : public VenueScene {
protected:
    // The lit path's image of the selected scheme, every cell grey 128 (no change) except the
    // columns from `darkFrom` on, which take `dark`; the maps are built again from it.
    void PaintLightImage(int darkFrom, uint8_t dark)
    {
        Path* p = world.LitPath;
        ASSERT_NE(p, nullptr);
        ASSERT_LT(world.LightScheme, p->LightMapCount);
        PathLightMap& map = p->LightMaps[world.LightScheme];
        ASSERT_GT(map.W, 1);
        ASSERT_GT(map.H, 0);
        for (int r = 0; r < map.H; r++)
            for (int c = 0; c < map.W; c++) {
                const uint32_t g = c >= darkFrom ? dark : 128u;
                map.Colours[size_t(r) * size_t(map.W) + size_t(c)] = g | g << 8 | g << 16;
            }
        BuildWorldLightMaps(world);
        ASSERT_NE(RoadLightList(), nullptr);
    }
};

int Brightness(uint32_t p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
}

// Summed brightness of a patch of road pixels low on the screen, centred at x.
int RoadPatch(const std::vector<uint32_t>& px, int x, int width, int height)
{
    int sum = 0;
    for (int y = height - 30; y < height - 10; y += 2)
        for (int dx = -6; dx <= 6; dx += 2)
            sum += Brightness(px[size_t(y) * size_t(width) + size_t(x + dx)]);
    return sum;
}

TEST_F(RoadLightPixels, DarkSideOfTheLightMapDarkensTheRoadOnThatSide)
{
    for (int rebuild : {1, 0}) {
        SCOPED_TRACE(rebuild ? "merged world models" : "own surface meshes");
        WorldFree(world);
        WorldInit(world);
        ASSERT_TRUE(Load(0, rebuild)) << world.LoadError;
        EXPECT_EQ(world.MeshCount > 0, rebuild == 1);
        const int w = world.LitPath->LightMaps[world.LightScheme].W;
        VenueCamera camera;
        ASSERT_TRUE(StartPositionCamera(0, camera));
        // The column under the eye: the road right of it goes dark.
        PathLightPosition eye;
        ASSERT_TRUE(PathLightPlace(*world.LitPath, camera.eye, nullptr, &eye));
        const int darkFrom = int(eye.Across * float(w - 1)) + 2;
        ASSERT_LT(darkFrom, w);

        RoadLightOn = 0;
        const std::vector<uint32_t> unlit = Draw(camera);
        RoadLightOn = 1;
        PaintLightImage(w, 0);  // no dark column: all neutral
        const std::vector<uint32_t> neutral = Draw(camera);
        PaintLightImage(darkFrom, 40);
        const std::vector<uint32_t> side = Draw(camera);
        PaintLightImage(0, 40);
        const std::vector<uint32_t> dark = Draw(camera);

        const int left = kWidth / 8, right = kWidth - kWidth / 8;
        for (int x : {left, kWidth / 2, right})
            ASSERT_TRUE(RoadLike(At(unlit, x, kHeight - 20))) << "x " << x;
        for (int x : {left, kWidth / 2, right}) {
            const int a = RoadPatch(unlit, x, kWidth, kHeight);
            // Grey 128 multiplies by one: the road is as the scheme lights it.
            EXPECT_NEAR(RoadPatch(neutral, x, kWidth, kHeight), a, a / 12) << "x " << x;
            // Grey 40 leaves about a third of the light.
            EXPECT_LT(RoadPatch(dark, x, kWidth, kHeight) * 2, a) << "x " << x;
        }
        // The dark side: the road right of the eye darkens, the road left of it stays.
        const int rightBefore = RoadPatch(neutral, right, kWidth, kHeight);
        const int rightAfter = RoadPatch(side, right, kWidth, kHeight);
        EXPECT_LT(rightAfter * 2, rightBefore)
            << "before " << rightBefore << " after " << rightAfter;
        const int leftBefore = RoadPatch(neutral, left, kWidth, kHeight);
        EXPECT_NEAR(RoadPatch(side, left, kWidth, kHeight), leftBefore, leftBefore / 12);
    }
}

// The generated venues carry a light image of their own, so the road is drawn with it.
TEST_F(RoadLightPixels, GeneratedVenueHasALightImage)
{
    ASSERT_TRUE(Load(0, 1)) << world.LoadError;
    ASSERT_NE(world.LitPath, nullptr);
    ASSERT_EQ(world.LitPath->LightMapCount, world.LightSchemeCount);
    const PathLightMap& map = world.LitPath->LightMaps[world.LightScheme];
    EXPECT_GT(map.W, 1);
    EXPECT_EQ(map.H % world.LitPath->NodeCount, 0);
    BuildWorldLightMaps(world);
    const LightMapList* list = RoadLightList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width, map.W);
    EXPECT_EQ(list->ringRows, map.H);
}

}  // namespace
