// Smooth view motion and the editor's camera controls on a view record of their own: the glide
// lands exactly, the eye the controls start from, keyboard moves and climbs, mouse look, zoom
// along the view axis, and ground picking with its refusals.
#include "render/viewmotion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/fixed.h"
#include "render/view.h"

namespace {

constexpr int32_t kOne = 65536;  // one metre, or a unit vector's length, in 16.16

int pausedAnswer = 0;
int PausedForTest()
{
    return pausedAnswer;
}

// An 800-pixel-wide view of a 600-pixel-high buffer, 2 m wide at 1 m.
class EditorCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTrigTables();
        savedView = CurrentView;
        const int32_t eye[3] = {0, 0, 10 * kOne}, back[3] = {0, kOne, 0};
        const float sun[3] = {0, 0, 1};
        InitViewRecord(view, eye, back, 2.0f, sun);
        view.heading = 0;
        view.pitch = 0;
        view.roll = 0;
        UpdateViewMatrix();
        EditorViewConfig = EditorViewSettings{};
        EditorViewConfig.viewWidth = 2.0f;
        EditorView = EditorViewState{};
        EditorViewHooks = EditorViewHookTable{};
        pausedAnswer = 0;
        ViewLeftPixel = 0;
        ViewRightPixel = 800;
        ResetViewMotion();
    }
    void TearDown() override
    {
        CurrentView = savedView;
        EditorViewConfig = EditorViewSettings{};
        EditorView = EditorViewState{};
        EditorViewHooks = EditorViewHookTable{};
    }
    // Heading 0 looks along -y; a positive pitch looks down (back = (0, cos, sin)).
    void LookDown(float degrees)
    {
        view.pitch = int16_t(std::lround(degrees * 65536.0 / 360.0));
        UpdateViewMatrix();
        ResetViewMotion();
    }

    ViewRecord view{};
    ViewRecord* savedView = nullptr;
};

TEST_F(EditorCamera, GlideLandsExactlyAfterItsTimeAndStartsWhereTheViewStood)
{
    EditorViewConfig.softTime = 0.3f;
    const int32_t startEye[3] = {view.eye[0], view.eye[1], view.eye[2]};
    // The wanted place: 100 m along x, 33 m up, turned a quarter and looking down. (One step
    // short of its time the glide would stand 2/65536 m short of both.)
    view.eye[0] = 100 * kOne;
    view.eye[2] = 33 * kOne;
    view.heading = 16384;
    view.pitch = -4096;
    StartViewMotion();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(view.eye[i], startEye[i]) << "the view starts where it stood, axis " << i;
    FxVector target;
    GetEyePosition(target, nullptr);
    EXPECT_EQ(target.x, 100 * kOne) << "the controls work from the target";

    for (int step = 0; step < 15; step++)
        StepViewMotion(0.01f);
    StoreViewFromFloat();
    EXPECT_GT(view.eye[0], startEye[0]);
    EXPECT_LT(view.eye[0], 100 * kOne);
    float rate[3];
    GetEyeMotionRate(rate);
    EXPECT_GT(rate[0], 100.0f) << "m/s halfway";

    for (int step = 15; step < 30; step++)
        StepViewMotion(0.01f);
    StoreViewFromFloat();
    EXPECT_EQ(view.eye[0], 100 * kOne);
    EXPECT_EQ(view.eye[1], 0);
    EXPECT_EQ(view.eye[2], 33 * kOne);
    FxVector back = {0, 0, 0};
    FxMatrix m;
    FxHeadingPitch(m, 16384, -4096);
    FxMatrixApply(m, FxVector{0, kOne, 0}, back);
    FxNormalise(back);
    EXPECT_EQ(view.back[0], back.x);
    EXPECT_EQ(view.back[1], back.y);
    EXPECT_EQ(view.back[2], back.z);
    GetEyeMotionRate(rate);
    EXPECT_EQ(rate[0], 0.0f);
}

TEST_F(EditorCamera, EyeIsTheTargetButInTheTopViewAndWhilePaused)
{
    view.eye[0] = 30 * kOne;
    StartViewMotion();  // the view back at x = 0, heading for 30 m
    FxVector eye;
    GetEyePosition(eye, nullptr);
    EXPECT_EQ(eye.x, 30 * kOne);
    EditorViewHooks.replayPaused = PausedForTest;
    pausedAnswer = 1;
    GetEyePosition(eye, nullptr);
    EXPECT_EQ(eye.x, 0) << "paused: the view's own";
    pausedAnswer = 0;
    EditorView.viewMode = EDITOR_VIEW_TOP;
    FxVector back;
    GetEyePosition(eye, &back);
    EXPECT_EQ(eye.x, 0) << "top view: the view's own";
    EXPECT_EQ(back.y, view.back[1]);
}

TEST_F(EditorCamera, ArrowKeysMoveAlongTheLookAndCtrlClimbsInTheTopView)
{
    // Heading 0 looks along -y, so its right is -x. One second at 5 m/s.
    FreeCameraKeys keys;
    keys.frameMs = 1000;
    keys.up = 1;
    MoveFreeCamera(5 * kOne, keys);
    EXPECT_EQ(view.eye[0], 0);
    EXPECT_NEAR(view.eye[1], -5 * kOne, 2);
    EXPECT_EQ(view.eye[2], 10 * kOne);
    ResetViewMotion();
    keys = FreeCameraKeys{};
    keys.frameMs = 1000;
    keys.right = 1;
    MoveFreeCamera(5 * kOne, keys);
    EXPECT_NEAR(view.eye[0], -5 * kOne, 2);
    ResetViewMotion();
    const int32_t x = view.eye[0];
    keys.left = 1;  // right and left cancel
    MoveFreeCamera(5 * kOne, keys);
    EXPECT_EQ(view.eye[0], x);

    // In the top view 10 m up moves 20 times faster; with Ctrl the keys only climb.
    EditorView.viewMode = EDITOR_VIEW_TOP;
    view.eye[0] = view.eye[1] = 0;
    keys = FreeCameraKeys{};
    keys.frameMs = 100;
    keys.up = 1;
    MoveFreeCamera(5 * kOne, keys);
    EXPECT_NEAR(view.eye[1], -10 * kOne, 20);
    view.eye[1] = 0;
    keys.ctrl = 1;
    keys.frameMs = 10;
    for (int frame = 0; frame < 100; frame++)
        MoveFreeCamera(5 * kOne, keys);
    EXPECT_NEAR(view.eye[2], 40 * kOne, 64) << "four times higher after a second";
    EXPECT_EQ(view.eye[0], 0);
    EXPECT_EQ(view.eye[1], 0);
    keys.up = 0;
    keys.down = 1;
    for (int frame = 0; frame < 50; frame++)
        MoveFreeCamera(5 * kOne, keys);
    EXPECT_NEAR(view.eye[2], 20 * kOne, 64) << "half as high after half a second";

    // Ctrl outside the top view moves nothing.
    EditorView.viewMode = EDITOR_VIEW_GROUND;
    ResetViewMotion();
    const int32_t z = view.eye[2];
    MoveFreeCamera(5 * kOne, keys);
    EXPECT_EQ(view.eye[2], z);
}

TEST_F(EditorCamera, RightButtonTurnsTheViewWithinItsPitchLimits)
{
    const struct {
        const char* what;
        int mode, flags, ctrl, left;
        int16_t pitch;
        int dx, dy;
        int16_t heading, pitchAfter;
    } rows[] = {
        {"turn and look down", EDITOR_VIEW_GROUND, 0, 0, 0, 100, 10, -50, 360, 1000},
        {"ground view stops at the horizon", EDITOR_VIEW_GROUND, 0, 0, 0, 100, 0, 20, 0, 0},
        {"other views look up", EDITOR_VIEW_TOP, 0, 0, 0, 100, 0, 20, 0, -260},
        {"up to the limit", EDITOR_VIEW_TOP, 0, 0, 0, 15000, 0, -100, 0, 15474},
        {"down to the limit", EDITOR_VIEW_TOP, 0, 0, 0, -15000, 0, 100, 0, -15474},
        {"heading wraps", EDITOR_VIEW_GROUND, 0, 0, 0, 0, 1000, 0, -29536, 0},
        {"inverted", EDITOR_VIEW_GROUND, 0x10, 0, 0, 1000, 10, 50, -360, 1900},
        {"nothing with Ctrl", EDITOR_VIEW_GROUND, 0, 1, 0, 1000, 10, -50, 0, 1000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EditorView.viewMode = r.mode;
        EditorViewConfig.interfaceFlags = r.flags;
        view.heading = 0;
        view.pitch = r.pitch;
        EditorMouse m;
        m.right = 1;
        m.ctrl = r.ctrl;
        m.dx = r.dx;
        m.dy = r.dy;
        EditorMouseView(m);
        EXPECT_EQ(view.heading, r.heading);
        EXPECT_EQ(view.pitch, r.pitchAfter);
    }
}

TEST_F(EditorCamera, WheelAndDragZoomAlongTheViewAxisInTheTopView)
{
    EditorView.viewMode = EDITOR_VIEW_TOP;
    // Looking down at 60 degrees from 40 m up: the point on the ground along the view axis.
    const struct {
        const char* what;
        int wheel, right, dy;
        double factor;
    } rows[] = {
        {"wheel away: 5.9 % closer", 1, 0, 0, 61680.0 / 65536.0},
        {"wheel towards: 6.25 % farther", 2, 0, 0, 1.0625},
        {"both buttons dragged down 60 of 600 pixels", 0, 1, 60, 1.3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        view.pitch = int16_t(60 * 65536 / 360);
        view.eye[0] = 5 * kOne;
        view.eye[1] = 0;
        view.eye[2] = 40 * kOne;
        UpdateViewMatrix();
        const double d = double(view.eye[2]) / view.back[2];
        const double ground[2] = {view.eye[0] - view.back[0] * d, view.eye[1] - view.back[1] * d};
        EditorMouse m;
        m.wheel = r.wheel;
        m.right = r.right;
        m.left = r.right;  // a lone right button turns the view instead
        m.dy = r.dy;
        m.bufferHeight = 600;
        EditorMouseView(m);
        const double after = double(view.eye[2]) / view.back[2];
        EXPECT_NEAR(after / d, r.factor, 1e-5);
        EXPECT_NEAR(view.eye[0] - view.back[0] * after, ground[0], 2.0);
        EXPECT_NEAR(view.eye[1] - view.back[1] * after, ground[1], 2.0);
    }

    // A view looking almost level has no axis to zoom along; outside the top view the wheel
    // does nothing and keeps the editor's drag.
    view.back[0] = 0;
    view.back[1] = kOne;
    view.back[2] = 512;
    const int32_t z = view.eye[2];
    EditorMouse wheel;
    wheel.wheel = 1;
    EditorMouseView(wheel);
    EXPECT_EQ(view.eye[2], z);
    EditorView.viewMode = EDITOR_VIEW_GROUND;
    EditorView.dragState = 7;
    view.back[2] = kOne;
    EditorMouseView(wheel);
    EXPECT_EQ(view.eye[2], z);
    EXPECT_EQ(EditorView.dragState, 7);
    EditorMouseView(EditorMouse{});
    EXPECT_EQ(EditorView.dragState, EDITOR_DRAG_NONE) << "no button: the drag ends";
}

TEST_F(EditorCamera, PickingFindsTheGroundUnderThePointerAndRefusesRaysThatDoNotFall)
{
    LookDown(30.0f);
    // The centre of the view looks along the axis: 20 m to the ground from 10 m up (the pitch
    // is 30 degrees to within 1/65536 of a turn).
    FxVector p;
    ASSERT_EQ(PickGroundPoint(p, 400, 300, 600), 1);
    EXPECT_NEAR(p.x, 0, 4);
    EXPECT_NEAR(double(p.y) / kOne, -10.0 * std::sqrt(3.0), 5e-3);
    EXPECT_EQ(p.z, 0);
    // On a plane 2 m up the same ray meets it 16 m out.
    ASSERT_EQ(PickGroundPointAt(p, 2 * kOne, 400, 300, 600), 1);
    EXPECT_NEAR(double(p.y) / kOne, -8.0 * std::sqrt(3.0), 5e-3);
    EXPECT_EQ(p.z, 2 * kOne);
    EXPECT_EQ(EditorView.pickHeight, 0) << "cleared after the call";
    // A pointer to the right picks to the right of the look (-x).
    ASSERT_EQ(PickGroundPoint(p, 600, 300, 600), 1);
    EXPECT_LT(p.x, -kOne);

    // The top row looks 37 degrees up from a view 30 degrees down: above the horizon.
    EXPECT_EQ(PickGroundPoint(p, 400, 0, 600), 0);
    // Outside the view's columns.
    EXPECT_EQ(PickGroundPoint(p, -1, 300, 600), 0);
    EXPECT_EQ(PickGroundPoint(p, 801, 300, 600), 0);
    EXPECT_EQ(PickGroundPoint(p, 800, 300, 600), 1) << "the right column itself";

    // The centre ray must fall faster than 0.02: 0.57 degrees down is too flat, 1.43 is not.
    LookDown(0.57f);
    EXPECT_EQ(PickGroundPoint(p, 400, 300, 600), 0);
    LookDown(1.43f);
    EXPECT_EQ(PickGroundPoint(p, 400, 300, 600), 1);
}

TEST_F(EditorCamera, LeftDragKeepsTheGroundPointUnderThePointer)
{
    EditorView.viewMode = EDITOR_VIEW_TOP;
    LookDown(45.0f);
    FxVector before;
    ASSERT_EQ(PickGroundPoint(before, 380, 290, 600), 1);
    EditorMouse m;
    m.left = 1;
    m.x = 420;
    m.y = 330;
    m.dx = 40;
    m.dy = 40;
    m.bufferHeight = 600;
    EditorMouseView(m);
    FxVector after;
    ASSERT_EQ(PickGroundPoint(after, 420, 330, 600), 1);
    EXPECT_NEAR(after.x, before.x, 2);
    EXPECT_NEAR(after.y, before.y, 2);

    // Another drag of the editor holds the view; a failed first pick ends the drag.
    const int32_t x = view.eye[0];
    EditorView.dragState = 5;
    EditorMouseView(m);
    EXPECT_EQ(view.eye[0], x);
    EditorView.dragState = EDITOR_DRAG_VIEW;
    m.x = 900;
    m.dx = 0;  // both picks right of the view
    EditorMouseView(m);
    EXPECT_EQ(view.eye[0], x);
    EXPECT_EQ(EditorView.dragState, EDITOR_DRAG_NONE);
}

}  // namespace
