// The sky drawn through its render models on the software GL renderer: from an eye looking
// level along the ground, the dome covers the top of the screen and the clear colour stays
// below the horizon; the same view drawn twice gives the same image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/fixed.h"
#include "glscene.h"
#include "render/rendermodel.h"
#include "render/sky.h"
#include "render/view.h"

namespace {

class SkyPixels : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        BuildTrigTables();
        SkyReset();
        SkyResolution = 1;
    }
    void TearDown() override
    {
        SkyReset();
        SkyResolution = 2;
        GlScene::TearDown();
    }

    std::vector<uint32_t> DrawFrame()
    {
        const int32_t eye[3] = {0, 0, 2 * 65536}, back[3] = {0, -65536, 0};
        const float sun[3] = {0.3f, 0.2f, 1.0f};
        InitViewRecord(eye, back, 2.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, kWidth, kHeight, 0.0f, 0.0f, 2.0f, 1.0f);
        SceneBegunThisFrame = 0;
        EXPECT_EQ(DrawSkyBackground(nullptr, 0.0f, 4096.0f, 2048.0f, kClear, 0xFF8090A0u, 1), 1);
        DrawSkyModels();
        EndFrameScene();
        return BackBufferPixels();
    }

    static constexpr uint32_t kClear = 0xFF204010u;
};

TEST_F(SkyPixels, DomeAboveTheHorizonClearColourBelowAndTheSameImageTwice)
{
    const std::vector<uint32_t> first = DrawFrame();
    ASSERT_EQ(first.size(), size_t(kWidth) * kHeight);
    ASSERT_NE(SkyDomeModel, nullptr);
    ASSERT_NE(SkyBandModel, nullptr);
    auto at = [&](const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * kWidth + size_t(x)];
    };
    // The untextured dome is lit by the full default ambient: white.
    const uint32_t top = at(first, kWidth / 2, 10);
    for (int shift : {16, 8, 0})
        EXPECT_GE((top >> shift) & 0xFF, 0xF0u) << std::hex << top;
    EXPECT_EQ(at(first, kWidth / 2, kHeight - 10), kClear);
    EXPECT_EQ(at(first, 20, kHeight - 10), kClear);

    const std::vector<uint32_t> second = DrawFrame();
    EXPECT_TRUE(first == second);
}

}  // namespace
