// A generated venue's trees in the wind, drawn frame after frame on the software GL renderer
// as the race scene and the venue view draw them: the same frame times give the same image,
// other frame times another one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/naturedraw.h"
#include "render/worlddraw.h"
#include "track/entity.h"
#include "track/trees.h"
#include "track/world.h"
#include "track/worldload.h"
#include "venuescene.h"

namespace {

class SceneWindPixels : public VenueScene {
protected:
    void TearDown() override
    {
        BuildSwaySphere();
        WindFrame = WindDrawFrame();
        VenueScene::TearDown();
    }

    // The view after `frames` frames of 40 ms from a sphere at rest.
    std::vector<uint32_t> AfterFrames(const VenueCamera& camera, int frames)
    {
        BuildSwaySphere();
        for (int i = 0; i < frames; i++) {
            SceneWindInput wind;
            wind.frameGameMs = 40;
            wind.stepLow = uint8_t(4 * i);
            UpdateSceneWind(wind);
        }
        return Draw(camera);
    }
};

int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += a[i] != b[i];
    return n;
}

TEST_F(SceneWindPixels, TreesWaveFromFrameToFrameAndTheSameTimesGiveTheSameImage)
{
    ASSERT_TRUE(Load(0)) << world.LoadError;
    const WorldEntity* tree = nullptr;
    for (int i = 0; i < world.EntityCount && i < MAX_WORLD_ENTITIES && !tree; i++)
        if (world.Entities[i] && world.Entities[i]->TypeId() == ENT_TREE)
            tree = world.Entities[i];
    ASSERT_NE(tree, nullptr) << "the venue has no trees";
    SetWind(world, 8.0f, 1.0f);
    world.WindX = 6.0f;
    world.WindY = -5.0f;

    // Level with the tree's middle, far enough back to see it whole.
    VenueCamera camera;
    const int32_t back = FxWrapAdd(FxWrapAdd(tree->Radius, tree->Radius), FxFromFloat(4.0f));
    camera.eye = {tree->Centre.x, FxWrapSub(tree->Centre.y, back), tree->Centre.z};
    camera.back = {0, -65536, 0};

    const std::vector<uint32_t> early = AfterFrames(camera, 10);
    ASSERT_EQ(early.size(), size_t(kWidth) * kHeight);
    EXPECT_TRUE(early == AfterFrames(camera, 10));
    const std::vector<uint32_t> later = AfterFrames(camera, 30);
    EXPECT_GT(Changed(early, later), 100);
    EXPECT_TRUE(later == AfterFrames(camera, 30));

    // A frozen frame (a paused replay) or hidden trees leave the sphere where it was.
    const SwayPoint before = SwaySphere[5][7];
    for (int hidden = 0; hidden < 2; hidden++) {
        SceneWindInput wind;
        wind.frameGameMs = 40;
        wind.frozen = !hidden;
        wind.hideTrees = hidden;
        UpdateSceneWind(wind);
        const SwayPoint& now = SwaySphere[5][7];
        EXPECT_EQ(now.CurDir.x, before.CurDir.x) << "hidden " << hidden;
        EXPECT_EQ(now.CurDir.y, before.CurDir.y) << "hidden " << hidden;
        EXPECT_EQ(now.CurDir.z, before.CurDir.z) << "hidden " << hidden;
    }
    EXPECT_EQ(WindFrame.HideTrees, 1);
}

}  // namespace
