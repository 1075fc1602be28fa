// The device started on a real (offscreen) window: creation with the window's size, the
// capability report, frames, and a window resize that the device follows.
#include <gtest/gtest.h>

#include "app/config.h"
#include "app/device.h"
#include "app/frame.h"
#include "app/window.h"
#include "platform/gfx/device.h"
#include "platform/window/window.h"
#include "render/device.h"
#include "render/frame.h"

namespace {

TEST(DeviceOnWindow, StartsFollowsAResizeAndStops)
{
    ConfigDefaults();
    GraphicsWanted = 1;
    Windowed = 1;
    Cfg.window = {10, 10, 330, 250};
    ASSERT_EQ(InitGraphics(1, 0, 0), 0);
    ASSERT_EQ(CreateMainWindow(1, 0), 1);
    ApplyWindowMode(1);
    EXPECT_EQ(ScreenWidth, 320);
    EXPECT_EQ(ScreenHeight, 240);
    ASSERT_EQ(InitDevice(), 1);
    ASSERT_NE(Device, nullptr);
    EXPECT_EQ(DeviceSurfaceWidth, 320);
    EXPECT_EQ(DeviceSurfaceHeight, 240);
    ReportGraphicsCaps();
    EXPECT_GE(MaxTextureSize, 256);
    EXPECT_STRNE(PixelFormatName(), "unknown");

    for (int i = 0; i < 3; i++) {
        SceneBegunThisFrame = 0;
        BeginFrame();
        DeviceEnd();
        PresentFrame();
    }

    PlaceWindow(10, 10, 400, 300, false, true);
    GoResize();
    EXPECT_EQ(ScreenWidth, 400);
    EXPECT_EQ(DeviceSurfaceWidth, 400);
    EXPECT_EQ(DeviceSurfaceHeight, 300);

    DeviceRelease();
    EXPECT_EQ(Device, nullptr);
    DestroyMainWindow();
    WindowShutdown();
}

}  // namespace
