// The race screen's cameras: view modes under the host's restrictions, the outside programs'
// offsets, the trackside zoom, the in-car camera (head tracking, mirror and rear view, the
// acceleration tilt and shifts, the custom view's eye inside or outside the car) and the
// follow cameras.
#include "racescreen/cameras.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/startup.h"
#include "core/gametime.h"
#include "hud/cockpit.h"
#include "input/bindings.h"
#include "input/headtrack.h"
#include "physics/car.h"
#include "platform/headtrack/headtrack.h"
#include "race/carrace.h"
#include "race/progress.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/scenedraw.h"
#include "render/cardraw.h"
#include "ui/screen.h"

namespace {

constexpr float kPiF = 3.14159265f;
CameraSettings cameraTestSettings;
int cameraKeys[512];

// The own car at the origin facing +y, standing level; the camera settings as the test sets.
class RaceCameras : public ::testing::Test {
protected:
    RaceScreenRec screen;
    Car car;

    void SetUp() override
    {
        cameraTestSettings = CameraSettings{};
        cameraTestSettings.TiltDpg = 0.0f;
        CameraHooks.settings = [](CameraSettings& s) { s = cameraTestSettings; };
        for (int& k : cameraKeys)
            k = 0;
        InputHooks.keyHeld = [](int code) {
            return code >= 0 && code < 512 ? cameraKeys[code] : 0;
        };
        CarRaceAttach(&car);
        car.HalfWidth = 0.9f;
        car.MinY = -2.0f;
        car.MaxY = 2.0f;
        car.SeatPos = {-0.35f, -0.2f, 0.6f};
        screen.OwnCar = screen.ViewedCar = &car;
        RaceScreen = &screen;
        CockpitViews = CockpitViewsRecord{};
        RaceHostFlags = 0;
        ViewMode = 3;
        CtrlState = 0;
    }
    void TearDown() override
    {
        CarRaceDetach(&car);
        RaceScreen = nullptr;
        CameraHooks = CameraHookTable{};
        InputHooks = InputHookTable{};
        RaceHostFlags = 0;
        ViewMode = 2;
        CtrlState = 0;
        CockpitViews = CockpitViewsRecord{};
        SceneSettings = SceneDrawSettings{};
    }
    // The eye relative to the car, in metres.
    void EyeOffset(float out[3]) const
    {
        out[0] = float(screen.Camera.Eye.x - car.Pos.x) / 65536.0f;
        out[1] = float(screen.Camera.Eye.y - car.Pos.y) / 65536.0f;
        out[2] = float(screen.Camera.Eye.z - car.Pos.z) / 65536.0f;
    }
    // Where the view looks (its forward axis) in the world.
    void Forward(float out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = float(screen.Camera.Rotation.m[2][i]) / 65536.0f;
    }
};

}  // namespace

TEST_F(RaceCameras, ViewKeyStepsOverTheModesTheHostForbids)
{
    struct Case {
        uint32_t hostFlags;
        int from, backwards, to;
    } cases[] = {
        {0, 3, 0, 4},     {0, 4, 0, 0},     {0, 0, 1, 4},
        {0x100, 3, 0, 1},  // the forced cockpit skips the custom view and the follow camera
        {0x100, 1, 1, 3}, {0x100, 2, 0, 3},
    };
    for (const Case& c : cases) {
        RaceHostFlags = c.hostFlags;
        ViewMode = c.from;
        ViewModeNext(screen, c.backwards);
        EXPECT_EQ(ViewMode, c.to) << c.hostFlags << " from " << c.from << " back " << c.backwards;
    }
}

TEST_F(RaceCameras, OffsetsAreClampedAndOnlyTakenInTheInCarViews)
{
    SetCameraOffsets(0.1f, 0.2f, 0.3f, 4.0f, -2.0f, 0.5f, 0.0f);
    float o[6];
    GetCameraOffsets(o);
    EXPECT_FLOAT_EQ(o[3], kPiF);
    EXPECT_FLOAT_EQ(o[4], -kPiF / 2.0f);
    EXPECT_FLOAT_EQ(o[5], 0.5f);
    EXPECT_EQ(CameraOffsetsActive(), 1);

    // The offsets turn the head: the view looks along the heading offset at once.
    SetCameraOffsets(0.0f, 0.0f, 0.0f, kPiF / 2.0f, 0.0f, 0.0f, 0.0f);
    TrackIRCamera(screen, 0, 0, 0.01f);
    float f[3];
    Forward(f);
    EXPECT_NEAR(f[0], -1.0f, 1e-3f) << "a quarter turn to the left";

    SetViewMode(screen, 2);
    EXPECT_EQ(CameraOffsetsActive(), 0) << "a mode change clears them";
    SetCameraOffsets(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(CameraOffsetsActive(), 0) << "ignored outside views 3 and 4";
    GetCameraOffsets(o);
    EXPECT_EQ(o[0], 0.0f);
}

TEST_F(RaceCameras, TrackZoomHeldThreeSecondsStopsAtAThirdOfTheSpan)
{
    SetViewMode(screen, 2);
    cameraTestSettings.CameraDelay = 0.5f;
    screen.Camera.TvEntity = 0;
    screen.Camera.TvEntitySpan = 1.2f;
    CtrlState = 1;
    cameraKeys[KEYCODE_UP] = 1;
    for (int i = 0; i < 300; ++i) {
        screen.Camera.TvEntity = 0;
        TvCameraKeys(screen, 0.01f);
    }
    EXPECT_FLOAT_EQ(screen.Camera.TvZoom, 3.0f);
    cameraKeys[KEYCODE_UP] = 0;
    for (int i = 0; i < 100; ++i)
        TvCameraKeys(screen, 0.01f);
    EXPECT_NEAR(screen.Camera.ViewSpan, 0.4f, 1e-4f) << "a third of the camera's 1.2";

    // Both turn keys at once bring the camera back straight.
    cameraKeys[KEYCODE_LEFT] = 1;
    for (int i = 0; i < 100; ++i)
        TvCameraKeys(screen, 0.01f);
    EXPECT_NEAR(screen.Camera.TvYawOffset, kPiF / 2.0f, 1e-4f) << "limited to a quarter turn";
    cameraKeys[KEYCODE_RIGHT] = 1;
    TvCameraKeys(screen, 0.01f);
    EXPECT_EQ(screen.Camera.TvYawOffset, 0.0f);
}

// The mirror's eye lies on the centre line 0.6 m ahead of the driver's and looks back; the
// rear view's eye is on the centre line; neither moves with acceleration.
TEST_F(RaceCameras, MirrorAndRearViewEyesAndDirections)
{
    car.AccelG = {1.0f, 1.0f, 1.0f};
    cameraTestSettings.Lspg = cameraTestSettings.Fspg = cameraTestSettings.Vspg = 0.1f;
    float e[3], f[3];
    TrackIRCamera(screen, 0, 1, 0.01f);
    EyeOffset(e);
    Forward(f);
    EXPECT_NEAR(e[0], 0.0f, 1e-4f);
    EXPECT_NEAR(e[1], -0.2f + 0.6f, 1e-4f);
    EXPECT_NEAR(e[2], 0.6f, 1e-4f);
    EXPECT_NEAR(f[1], -1.0f, 1e-4f) << "the mirror looks back";

    screen.LookRequest = LOOK_REAR_VIEW;
    TrackIRCamera(screen, 0, 0, 0.01f);
    EyeOffset(e);
    Forward(f);
    EXPECT_NEAR(e[0], 0.0f, 1e-4f);
    EXPECT_NEAR(e[1], -0.2f, 1e-4f);
    EXPECT_NEAR(f[1], -1.0f, 1e-4f);

    screen.LookRequest = LOOK_NONE;
    TrackIRCamera(screen, 0, 0, 0.01f);
    EyeOffset(e);
    const float shift = 0.1f * std::atan(1.0f);
    EXPECT_NEAR(e[0], -0.35f - shift, 1e-4f) << "the driver's eye leans against the g";
    EXPECT_NEAR(e[1], -0.2f - shift, 1e-4f);
    EXPECT_NEAR(e[2], 0.6f - shift, 1e-4f);
}

TEST_F(RaceCameras, TiltFollowsVerticalAccelerationAboveTheThreshold)
{
    car.AccelG = {0.0f, 0.0f, 1.0f};
    float f[3];
    cameraTestSettings.TiltDpg = 0.001f;
    TrackIRCamera(screen, 0, 0, 0.01f);
    Forward(f);
    EXPECT_NEAR(f[2], 0.0f, 1e-4f) << "0.001 degrees per g is no tilt";

    cameraTestSettings.TiltDpg = 3.0f;
    TrackIRCamera(screen, 0, 0, 0.01f);
    Forward(f);
    const float t = 3.0f * kPiF / 180.0f * std::atan(1.0f);
    EXPECT_NEAR(f[2], -std::sin(t), 1e-4f) << "a push upwards tips the view down";
}

TEST_F(RaceCameras, CustomViewEyeOutsideTheBodyDrawsTheCarFromOutside)
{
    SetViewMode(screen, 4);
    CockpitViews.customDraw = 2;
    struct Case {
        float x;
        int inside, kind;
    } cases[] = {{0.0f, 1, 4}, {0.69f, 1, 4}, {0.71f, 0, 3}, {-0.35f - 1.0f, 0, 3}};
    for (const Case& c : cases) {
        CockpitViews.customX = c.x + 0.35f;  // from the seat's x
        TrackIRCamera(screen, 0, 0, 0.01f);
        EXPECT_EQ(screen.Camera.CustomEyeInside, c.inside) << c.x;
        EXPECT_EQ(screen.Camera.CustomDrawKind, c.kind) << c.x;
        EXPECT_EQ(ViewedCarDrawKind(screen, 0), c.kind);
    }
    EXPECT_EQ(ViewedCarDrawKind(screen, 1), CAR_DRAW_NOTHING) << "never in its own mirror";
    CockpitViews.customDraw = 1;
    TrackIRCamera(screen, 0, 0, 0.01f);
    EXPECT_EQ(screen.Camera.CustomDrawKind, 1);
}

TEST_F(RaceCameras, MirrorModeOfTheViews)
{
    struct Case {
        int view, internal, customMirror, customDraw, look, mode;
    } cases[] = {
        {3, 3, 0, 0, LOOK_NONE, 3},
        {3, 3, 0, 0, LOOK_LEFT, 1},  // a held look key keeps the model's mirror only
        {3, 3, 0, 0, LOOK_REAR_VIEW, 0},
        {4, 0, 3, 1, LOOK_NONE, 2},  // no body drawn: no mirror of the model
        {4, 0, 3, 2, LOOK_NONE, 3},
        {0, 3, 3, 2, LOOK_NONE, 0},
    };
    for (const Case& c : cases) {
        ViewMode = c.view;
        SceneSettings.MirrorInternal = c.internal;
        CockpitViews.customMirror = c.customMirror;
        CockpitViews.customDraw = c.customDraw;
        screen.LookRequest = c.look;
        EXPECT_EQ(MirrorModeNow(screen), c.mode) << c.view << " " << c.look;
    }
}

// The follow camera stands "FV Dist " behind the car's camera point and sin("FV Pitch ")
// times that above it, looking at it; the high camera 10 m behind and 60 m above.
TEST_F(RaceCameras, FollowAndHighCamerasStandBehindAndAbove)
{
    cameraTestSettings.FvDist = 6.0f;
    cameraTestSettings.FvPitch = 30.0f;
    cameraTestSettings.FvHeight = 0.5f;
    StepViewProfiles(&car, 0.01f, 0);
    SetViewMode(screen, 0);
    SetupFrameCamera(screen, 0.01f);
    float e[3];
    EyeOffset(e);
    EXPECT_NEAR(e[0], 0.0f, 1e-3f);
    EXPECT_NEAR(e[1], -6.0f, 1e-3f);
    EXPECT_NEAR(e[2], 0.5f + 3.0f, 1e-3f);
    EXPECT_EQ(screen.Camera.HasRotation, 0);
    EXPECT_LT(screen.Camera.Back.y, 0) << "the view looks forward along the car";

    SetViewMode(screen, 1);
    SetupFrameCamera(screen, 0.01f);
    EyeOffset(e);
    EXPECT_NEAR(e[1], -10.0f, 1e-3f);
    EXPECT_NEAR(e[2], 60.5f, 1e-3f);
}

// A pose sent over UDP turns the cockpit view by its yaw; after 30 frames without a new pose
// the view falls back to the look angle; the tracked angles are limited.
TEST_F(RaceCameras, HeadTrackerPoseTurnsTheCockpitView)
{
    ASSERT_TRUE(HeadPoseOpen(0));
    const int port = HeadPosePort();
    HeadPoseClose();
    HeadTrackPort = port;
    std::atomic<bool> stop{false};
    std::thread tracker([&] {
        uint8_t wire[HEAD_POSE_DATAGRAM_BYTES];
        EncodeHeadPose(HeadPose{}, wire);
        while (!stop) {
            HeadPoseSend(port, wire, sizeof wire);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    TrackIrInit();
    stop = true;
    tracker.join();
    ASSERT_EQ(TrackIrState, TRACKIR_RUNNING);
    StartTrackIR();

    auto send = [port](const HeadPose& pose) {
        uint8_t wire[HEAD_POSE_DATAGRAM_BYTES];
        EncodeHeadPose(pose, wire);
        ASSERT_TRUE(HeadPoseSend(port, wire, sizeof wire));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    cameraTestSettings.SteerLook = 0;
    send(HeadPose{0, 0, 0, 30, -170, 100});
    TrackIRCamera(screen, 0, 0, 0.01f);
    float f[3];
    Forward(f);
    EXPECT_NEAR(screen.Camera.HeadYaw, kPiF / 6.0f, 1e-3f);
    EXPECT_NEAR(std::atan2(-f[0], f[1]), kPiF / 6.0f, 2e-3f) << "the view turns 30 degrees left";
    EXPECT_NEAR(screen.Camera.HeadPitch, -0.133f * kPiF, 1e-4f) << "looking down is limited";
    EXPECT_NEAR(screen.Camera.HeadRoll, -0.5f * kPiF, 1e-4f);

    for (int i = 0; i < TRACKIR_STALE_FRAMES; ++i)
        TrackIRCamera(screen, 0, 0, 0.01f);
    EXPECT_EQ(screen.Camera.HeadYaw, screen.LookAngle) << "a stale pose no longer counts";
    Forward(f);
    EXPECT_NEAR(f[1], 1.0f, 1e-3f);

    send(HeadPose{0, 0, 0, -20, 0, 0});
    TrackIRCamera(screen, 0, 0, 0.01f);
    EXPECT_NEAR(screen.Camera.HeadYaw, -kPiF / 9.0f, 1e-3f) << "a new pose counts at once";
    HeadTrackViewLeave();
    TrackIrStop();
    HeadTrackPort = HEAD_TRACK_DEFAULT_PORT;
}
