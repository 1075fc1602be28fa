/*
 * Draws the default human figures on the GL device and judges them by the pixels read back. The
 * fixture writes the default human data into the data folder, loads it as the global model, and
 * frees it before the device goes. DrawFigureFrom sets up a view, draws one part-table entry with
 * a given set of bones over black and returns the picture. One test compares a seated driver at
 * two steering keys, the other measures the outline of a standing figure at rest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glscene.h"
#include "platform/os/folders.h"
#include "render/animfile.h"
#include "render/batch.h"
#include "render/entitydraw.h"
#include "render/humans.h"
#include "render/submesh.h"
#include "render/view.h"
#include "zyndata/hmn_file.h"

namespace {

class HumansScene : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        ASSERT_TRUE(MakeFolder("data"));
        std::string error;
        ASSERT_TRUE(WriteDefaultHumans("data", &error)) << error;
        ASSERT_EQ(HumanModelLoad(), 1);
    }
    void TearDown() override
    {
        // The model is freed while the graphics are still up; the base TearDown shuts them down.
        HumanModelFree();
        ResetViewTransform();
        ResetWorldTransform();
        GlScene::TearDown();
    }

    // Draws the figure of part-table entry `entry` with the bones, from an eye at `eye`
    // (metres) looking back along `back`, over black.
    static std::vector<uint32_t> DrawFigureFrom(int entry, const std::vector<FxTransform>& bones,
                                                const float eye[3], const float back[3])
    {
        const int32_t e[3] = {FxFromFloat(eye[0]), FxFromFloat(eye[1]), FxFromFloat(eye[2])};
        const int32_t b[3] = {FxFromFloat(back[0]), FxFromFloat(back[1]), FxFromFloat(back[2])};
        const float sun[3] = {0.3f, -0.4f, 1.0f};
        InitViewRecord(e, b, 1.2f, sun);
        SetViewColours(0xFF606060u, 0xFFC0C0C0u);
        BuildViewMatrix();
        SetViewProjection(0, 0, DeviceSurfaceWidth, DeviceSurfaceHeight, 0.0f, 0.0f, 1.2f, 1.0f);
        // Clearing the flag lets a test draw several pictures in a row, each with its own scene
        // and clear.
        SceneBegunThisFrame = 0;
        BeginFrameScene();
        ClearTarget(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        ResetWorldTransform();
        FxMatrix identity = IdentityKey().m;
        Humans.entries[size_t(entry)].lods[0]->DrawBones(ViewPlacement(identity, {0, 0, 0}),
                                                         bones.data(), int(bones.size()));
        EndFrameScene();
        std::vector<uint32_t> px = BackBufferPixels();
        return px;
    }
};

// Pixels whose red channel leads the others clearly (the suit), and the rows they span.
struct RedSpan {
    int count = 0, top = -1, bottom = -1;
};
// Pixels run row by row from the top, so the first match gives the top row and the last match the
// bottom one. At width 800, pixel 1700 is in row 2.
RedSpan RedPixels(const std::vector<uint32_t>& px, int width)
{
    RedSpan s;
    for (size_t i = 0; i < px.size(); ++i) {
        const int r = int((px[i] >> 16) & 0xFF), g = int((px[i] >> 8) & 0xFF),
                  b = int(px[i] & 0xFF);
        // Grey such as (96, 96, 96) fails the ratio test, while (200, 60, 50) passes; the floor of
        // 60 drops near-black pixels, where ratios mean little.
        if (r > 60 && r > 2 * g && r > 2 * b) {
            const int y = int(i) / width;
            ++s.count;
            if (s.top < 0)
                s.top = y;
            s.bottom = y;
        }
    }
    return s;
}

TEST_F(HumansScene, SeatedDriverInRedSuitHoldsTheWheel)
{
    AnimChannel steer;
    ASSERT_EQ(AnimLoad(steer, nullptr, "data\\move\\steer_driver.ban", 31), 1);
    // Nine keys put the straight-ahead pose at index 4 and a full lock at index 0, the two drawn
    // below.
    ASSERT_EQ(steer.frames.size(), 9u);
    // From the right front, a little above: the driver in the seat.
    const float eye[3] = {1.6f, 1.8f, 1.0f};
    const float back[3] = {0.62f, 0.7f, 0.35f};
    const std::vector<uint32_t> straight = DrawFigureFrom(0, steer.frames[4].keys, eye, back);
    const RedSpan s = RedPixels(straight, kWidth);
    EXPECT_GT(s.count, 3000);
    // Turned to full lock the arms move: the picture changes.
    const std::vector<uint32_t> turned = DrawFigureFrom(0, steer.frames[0].keys, eye, back);
    int differ = 0;
    for (size_t i = 0; i < turned.size(); ++i)
        differ += turned[i] != straight[i];
    EXPECT_GT(differ, 200);
}

TEST_F(HumansScene, StandingFigureIsUpright)
{
    const int entry = FindHumanPartFlagged();
    ASSERT_GE(entry, 0);
    const BodySkeleton& sk = *Humans.skeletons[size_t(Humans.entries[size_t(entry)].body)];
    std::vector<FxTransform> bones(size_t(sk.set.Count));
    // No animation is involved: the bones are the skeleton's own rest pose, one for each of its
    // boxes.
    SkeletonCapture(sk, bones.data());
    // From 4 m in front at chest height: the figure stands taller than it is wide.
    const float eye[3] = {0.0f, 4.0f, 1.0f};
    const float back[3] = {0.0f, 1.0f, 0.0f};
    const std::vector<uint32_t> px = DrawFigureFrom(entry, bones, eye, back);
    // The limits start inverted, so the first figure pixel sets all four.
    int top = kHeight, bottom = -1, left = kWidth, right = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((px[size_t(y * kWidth + x)] & 0xFFFFFF) != 0) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    // An empty picture has to stop here: its inverted limits would give -601 > -1602 below and
    // pass as upright.
    ASSERT_GE(bottom, 0);
    EXPECT_GT(bottom - top, 2 * (right - left));
}

}  // namespace
