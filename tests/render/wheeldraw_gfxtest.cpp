// The tyre lathe on the GL device: a tyre seen head-on covers the pixel its hub projects to,
// and nothing beside it.
#include <gtest/gtest.h>

#include <vector>

#include "glscene.h"
#include "physics/wheel.h"
#include "render/batch3d.h"
#include "render/frame.h"
#include "render/tyredraw.h"
#include "render/view.h"

namespace {

constexpr int32_t GM = 65536;

class TyrePixels : public GlScene {
protected:
    static uint32_t PixelAt(const std::vector<uint32_t>& px, const FxVector& world)
    {
        float x = 0, y = 0;
        if (ProjectToScreen(world, &x, &y) != 1)
            return 0;
        const int col = int((x + 1) * 0.5f * kWidth), row = int((y + 1) * 0.5f * kHeight);
        if (col < 0 || col >= kWidth || row < 0 || row >= kHeight)
            return 0;
        return px[size_t(row) * kWidth + size_t(col)];
    }
};

TEST_F(TyrePixels, ATyreAppearsWhereItsHubProjects)
{
    OrthoViewScale = 0;
    const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -GM, 0};
    const float sun[3] = {0.0f, -1.0f, 1.0f};
    InitViewRecord(eye, back, 1.0f, sun);
    BuildViewMatrix();
    SetViewProjection(0, 0, kWidth, kHeight, 0, 0, 1.0f, 1.0f);

    WheelDef d;
    WheelDefConstruct(d);
    d.TyreWidth = 0.25f;
    d.AspectRatio = 0.4f;
    d.RimRadius = 0.25f;
    d.RimWidth = 0.25f;
    d.TyreRadius = 0.35f;
    const uint8_t rim[3] = {200, 200, 200};
    TyreShape shape;
    BuildTyreShape(d, 1, rim, shape);
    // 3 m ahead, axle across the view, rolling towards the eye.
    TyreDrawCall c;
    c.axes.m[0][0] = GM;
    c.axes.m[2][1] = GM;
    c.axes.m[1][2] = GM;
    c.position = {0, 0, 3 * GM};
    c.shape = &shape;
    c.segments = 24;

    // flip: the cull mode turned, so only faces wound the other way show.
    auto draw = [&](bool flip) {
        SceneBegunThisFrame = 0;
        BeginFrame();
        ClearTarget(0xFFFFFFFFu, 3);
        if (flip)
            FlipCullMode();
        TyreBatchTotals t;
        CountTyreBatch(c.segments, TYRE_PROFILE_POINTS, 0, t);
        BeginBatch3D2(nullptr, t.verticesC, t.trianglesC);
        TyreDrawResult r;
        EXPECT_TRUE(DrawTyre(c, r));
        ResetViewTransform();
        FlushBatch3D2();
        SetViewTransform(ViewMatrixF);
        if (flip)
            FlipCullMode();
        EndFrameScene();
        return BackBufferPixels();
    };
    const std::vector<uint32_t> px = draw(false);
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    const uint32_t hub = PixelAt(px, FxVector{0, 3 * GM, 0});
    const uint32_t beside = PixelAt(px, FxVector{GM * 6 / 10, 3 * GM, 0});
    EXPECT_NE(hub, 0xFFFFFFFFu) << std::hex << "the tread covers the hub's pixel: " << hub;
    EXPECT_EQ(beside, 0xFFFFFFFFu) << std::hex << "nothing 0.6 m to the side: " << beside;

    // The sun is behind the eye: the near tread, wound to face the eye, is lit; with the cull
    // mode turned the far tread's inside shows instead, in its shade.
    const std::vector<uint32_t> flipped = draw(true);
    const uint32_t far = PixelAt(flipped, FxVector{0, 3 * GM, 0});
    EXPECT_GT(hub & 0xFF, (far & 0xFF) + 8) << std::hex << "near " << hub << ", far " << far;
}

}  // namespace
