// The 3D view on the null device: the view transform, the clip test and screen projection
// tables, the orthographic top view and the mirrored cull mode.
#include "render/statecache.h"
#include "render/view.h"

#include <gtest/gtest.h>

#include "nulldevice.h"
#include "platform/gfx/device.h"

namespace {

constexpr int32_t M = 65536;  // one metre in 16.16

// The fixture looks from the origin along +y, since back points the other way, into an 800 by 600
// picture 1 m wide at 1 m. At any depth the half width is 1/2 and the half height 3/8 of that
// depth; the edge cases in the tables below are worked out from these two ratios.
class View : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        // Cleared before SetViewProjection, which builds an orthographic projection when the scale
        // is set. The view record must also be filled before BuildViewMatrix, which reads the eye
        // from it.
        OrthoViewScale = 0;
        const int32_t eye[3] = {0, 0, 0}, back[3] = {0, -M, 0};
        const float sun[3] = {0.5f, -1.0f, 2.0f};
        InitViewRecord(eye, back, 1.0f, sun);
        BuildViewMatrix();
        SetViewProjection(0, 0, 800, 600, 0, 0, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        // The scale is a global, so a value left by the top view test would carry into later
        // tests.
        OrthoViewScale = 0;
        NullScene::TearDown();
    }
};

TEST_F(View, LooksAlongPlusYWithWorldXToTheRight)
{
    const FxMatrix& r = ViewMatrixFx.rotation;
    // Rows are the view axes in world terms: view x is world x, view y is world z, and view depth
    // is world y.
    const int32_t expect[3][3] = {{M, 0, 0}, {0, 0, M}, {0, M, 0}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(r.m[i][j], expect[i][j]) << i << "," << j;
    EXPECT_EQ(CurrentView->fovWidth, M);
    // The height follows the picture's shape, 600/800 of the width, and pixelScale is 800 pixels
    // over a width of 1.
    EXPECT_EQ(CurrentView->fovHeight, M * 3 / 4);
    EXPECT_EQ(CurrentView->centreX, 400);
    EXPECT_EQ(CurrentView->centreY, 300);
    EXPECT_EQ(CurrentView->pixelScale, 800);
    EXPECT_EQ(CurrentView->upView[1], M) << "world up is view y";

    // The eye moved: the origin term is minus the rotated eye.
    CurrentView->eye[0] = 3 * M;
    // The eye (3, 5, 7) becomes (3, 7, 5) in view axes, because y and z change places, and is then
    // negated.
    CurrentView->eye[1] = 5 * M;
    CurrentView->eye[2] = 7 * M;
    BuildViewMatrix();
    EXPECT_EQ(ViewMatrixFx.origin[0], -3 * M);
    EXPECT_EQ(ViewMatrixFx.origin[1], -7 * M);
    EXPECT_EQ(ViewMatrixFx.origin[2], -5 * M);
}

TEST_F(View, ClipTestTable)
{
    // Points are in view space, with z as depth. A sphere touching the view gives a mask of the
    // planes it crosses: 1 near, 4 left, 8 right, 0x10 top, 0x20 bottom, so 0x3D is all five and 0
    // is wholly inside. At 10 m the edges lie at 5 m and 3.75 m (15 * M / 4).
    struct Case {
        const char* what;
        FxVector p;
        int32_t r;
        int expect;
    } cases[] = {
        {"at the near plane, radius 0", {0, 0, VIEW_NEAR}, 0, 1},
        {"just before the near plane", {0, 0, VIEW_NEAR - 1}, 0, CLIP_OUTSIDE},
        {"wholly inside", {0, 0, 10 * M}, M, 0},
        {"crossing the near plane and every side", {0, 0, M / 2}, M / 2, 0x3D},
        {"crossing only the near plane", {0, 0, M / 4}, M / 16, 1},
        {"large but behind the eye", {0, 0, -10 * M}, 9 * M, CLIP_OUTSIDE},
        {"beyond the far limit", {0, 0, 8200 * M}, 100 * M, CLIP_OUTSIDE},
        {"on the left edge", {-5 * M, 0, 10 * M}, M, 4},
        {"on the right edge", {5 * M, 0, 10 * M}, M, 8},
        {"on the top edge", {0, 15 * M / 4, 10 * M}, M, 0x10},
        {"on the bottom edge", {0, -15 * M / 4, 10 * M}, M, 0x20},
        {"left of the view", {-8 * M, 0, 10 * M}, M, CLIP_OUTSIDE},
        {"above the view", {0, 7 * M, 10 * M}, M, CLIP_OUTSIDE},
        {"corner", {-5 * M, 15 * M / 4, 10 * M}, M, 0x14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipTest(c.p, c.r), c.expect) << c.what;
}

TEST_F(View, ProjectToScreenTable)
{
    // Points here are in world space, and the results run from -1 to 1 with y growing downwards.
    // At 2 m the edges are 1 m to the side and 0.75 m up. The left, right and top edges count as
    // visible, but the bottom edge does not.
    struct Case {
        const char* what;
        FxVector p;
        int visible;
        float x, y;
    } cases[] = {
        {"straight ahead", {0, 2 * M, 0}, 1, 0.0f, 0.0f},
        {"left edge", {-M, 2 * M, 0}, 1, -1.0f, 0.0f},
        {"right edge", {M, 2 * M, 0}, 1, 1.0f, 0.0f},
        {"past the right edge", {M + M / 8, 2 * M, 0}, 0, 0, 0},
        {"top edge", {0, 2 * M, 3 * M / 4}, 1, 0.0f, -1.0f},
        {"bottom edge", {0, 2 * M, -3 * M / 4}, 0, 0, 0},
        {"behind", {0, -2 * M, 0}, 0, 0, 0},
        {"inside the near plane", {0, M / 8, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 9 lies outside the result range, so a visible point whose outputs were not written fails
        // the comparisons.
        float x = 9, y = 9;
        EXPECT_EQ(ProjectToScreen(c.p, &x, &y), c.visible) << c.what;
        if (c.visible) {
            EXPECT_FLOAT_EQ(x, c.x) << c.what;
            EXPECT_FLOAT_EQ(y, c.y) << c.what;
        }
    }
}

TEST_F(View, OrthographicTopViewAndCullMode)
{
    OrthoViewScale = 10 * M;
    // The projection is built again because the one from SetUp was made with the scale at 0.
    SetViewProjection(0, 0, 800, 600, 0, 0, 1.0f, 1.0f);
    const float* p = CurrentProjection();
    EXPECT_FLOAT_EQ(p[10], 1.0f / 1024.0f) << "near 0, far 1024 m";
    EXPECT_FLOAT_EQ(p[14], 0.0f);
    // The effective eye is 128 m behind the eye, along back.
    const float eye[3] = {0, -128, 0};
    float out[4];
    TransformPoint(out, eye, ViewMatrixF);
    EXPECT_NEAR(out[0], 0, 1e-4);
    EXPECT_NEAR(out[1], 0, 1e-4);
    EXPECT_NEAR(out[2], 0, 1e-4);

    uint32_t cull = 0;
    FlipCullMode();
    // The flush comes before each read because the device is asked for the state, not the cache.
    FlushStateCache();
    Device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, uint32_t(D3DCULL_CW));
    FlipCullMode();
    FlushStateCache();
    Device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, uint32_t(D3DCULL_CCW));
    EXPECT_EQ(MirroredDrawing, 1);
}

TEST_F(View, PerspectiveMatchesTheScreen)
{
    // A point on the right edge at 2 m lands at clip x = w.
    const float* p = CurrentProjection();
    // At 2 m the view is 2 m wide, so x = 1 is its right edge.
    const float point[3] = {1.0f, 0.0f, 2.0f};
    float out[4];
    TransformPoint(out, point, p);
    EXPECT_FLOAT_EQ(out[0] / out[3], 1.0f);
    // Element 11 carries the depth into w, which makes the divide by w a perspective divide.
    EXPECT_FLOAT_EQ(p[11], 1.0f);
    float inverse[16], product[16];
    ASSERT_TRUE(Matrix4Invert(inverse, p));
    Matrix4Multiply(product, p, inverse);
    // In a 4 by 4 matrix stored as 16 floats, the diagonal elements are 0, 5, 10 and 15, the
    // multiples of 5.
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5) << i;
}

TEST_F(View, LightTermsFromTheViewColours)
{
    SetViewColours(0x00C8FA10, 0x00FF0040);
    // The first colour's channels are 200, 250 and 16. Scaled by 255/200 they give 255, 318 held
    // to 255, and 20.
    const uint8_t ground[3] = {255, 255, 20};
    // The sky terms are signed differences between the two colours on the same scale: 70, -318 and
    // 61 after truncation.
    const int32_t sky[3] = {(255 - 200) * 255 / 200, (0 - 250) * 255 / 200, (64 - 16) * 255 / 200};
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(ViewGroundTerms[c], ground[c]) << c;
        EXPECT_EQ(ViewSkyTerms[c], sky[c]) << c;
        EXPECT_EQ(CurrentView->sunColourScaled[c], 255) << c;
    }
    SetViewLightColours(0x00102030);
    EXPECT_EQ(CurrentView->sunColourScaled[0], 0x10);
    EXPECT_EQ(CurrentView->sunColourScaled[2], 0x30);
    EXPECT_EQ(CurrentView->skyColourScaled[1], 0);
}

TEST_F(View, ViewportFromTheScreenRectangle)
{
    // Sizes are fractions of the screen and centres run from -1 to 1. In the third row the centre
    // is pixel 800 and the width 400, so the span 600 to 1000 is cut at 800.
    struct Case {
        float w, h, cx, cy;
        int x0, y0, x1, y1;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, 0.0f, 0, 0, 800, 600},
        {0.5f, 0.5f, 0.5f, -0.5f, 400, 0, 800, 300},
        {0.5f, 0.5f, 1.0f, 1.0f, 600, 450, 800, 600},
        {0.25f, 0.5f, -1.0f, 0.0f, 0, 150, 100, 450},
    };
    for (const Case& c : cases) {
        ViewRectWidth = c.w;
        ViewRectHeight = c.h;
        ViewRectCentreX = c.cx;
        ViewRectCentreY = c.cy;
        // Emptied for each row, so that the count of one below covers this call alone.
        Null()->ClearCalls();
        SetViewportFromRect(1.0f);
        EXPECT_EQ(ViewLeftPixel, c.x0) << c.cx;
        EXPECT_EQ(ViewRightPixel, c.x1) << c.cx;
        EXPECT_EQ(ViewTopRow, c.y0) << c.cy;
        EXPECT_EQ(ViewBottomRow, c.y1) << c.cy;
        ASSERT_EQ(Null()->CountCalls(NULLCALL_SETVIEWPORT), 1u);
        for (const NullCallRecord& r : Null()->Calls())
            if (r.call == NULLCALL_SETVIEWPORT) {
                EXPECT_EQ(r.a, uint32_t(c.x0));
                EXPECT_EQ(r.c, uint32_t(c.x1 - c.x0));
            }
    }
    // The fixture's own SetUp and TearDown do not touch these globals, so the full screen
    // rectangle is put back here.
    ViewRectWidth = ViewRectHeight = 1.0f;
    ViewRectCentreX = ViewRectCentreY = 0.0f;
}

}  // namespace
