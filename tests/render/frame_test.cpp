// The frame's scene on the null device: one opening and clear per frame, closing before the
// present, and nothing drawn while the device is lost or missing.
#include "render/frame.h"

#include <gtest/gtest.h>

#include "platform/gfx/device.h"
#include "platform/gfx/null_device.h"
#include "render/device.h"

namespace {

class FrameScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShutdownGraphics();
        SceneBegunThisFrame = 0;
        ASSERT_EQ(InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), 0, 0), 0);
        DeviceWanted = DeviceRequest{320, 240, 1, 0};
        ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 0);
        null = AsNullDevice(Device);
        ASSERT_NE(null, nullptr);
        null->ClearCalls();
    }
    void TearDown() override
    {
        ShutdownGraphics();
        SceneBegunThisFrame = 0;
    }
    std::vector<uint8_t> CallKinds() const
    {
        std::vector<uint8_t> kinds;
        for (const NullCallRecord& r : null->Calls())
            kinds.push_back(r.call);
        return kinds;
    }
    NullGfxDevice* null = nullptr;
};

TEST_F(FrameScene, OneOpeningAndClearPerFrameThenEndAndPresent)
{
    BeginFrame();
    BeginFrame();
    ClearScreen();
    PresentFrame();
    std::vector<uint8_t> expected = {NULLCALL_BEGINSCENE, NULLCALL_CLEAR, NULLCALL_ENDSCENE,
                                     NULLCALL_PRESENT};
    EXPECT_EQ(CallKinds(), expected);
    EXPECT_EQ(null->Calls()[1].a, uint32_t(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));

    // The next frame opens again once the frame loop clears the flag.
    null->ClearCalls();
    SceneBegunThisFrame = 0;
    ClearScreen();
    PresentFrame();
    EXPECT_EQ(CallKinds(), expected);
}

TEST_F(FrameScene, SceneWithoutClearAndNoSecondEnd)
{
    BeginFrameScene();
    EXPECT_EQ(SceneBegunThisFrame, 1);
    BeginFrameScene();
    EndFrameScene();
    EndFrameScene();
    PresentFrame();
    std::vector<uint8_t> expected = {NULLCALL_BEGINSCENE, NULLCALL_ENDSCENE, NULLCALL_PRESENT};
    EXPECT_EQ(CallKinds(), expected);
}

TEST_F(FrameScene, LostDeviceOpensNoScene)
{
    null->SetLost(true);
    BeginFrame();
    EXPECT_EQ(SceneBegunThisFrame, 1);
    EXPECT_EQ(null->CountCalls(NULLCALL_BEGINSCENE), 0u);
    EXPECT_EQ(null->CountCalls(NULLCALL_CLEAR), 0u);
    PresentFrame();
    EXPECT_EQ(null->CountCalls(NULLCALL_ENDSCENE), 0u);
}

TEST_F(FrameScene, ShutdownForgetsTheOpenScene)
{
    BeginFrame();
    ShutdownGraphics();
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), 0, 0), 0);
    ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 0);
    null = AsNullDevice(Device);
    null->ClearCalls();
    SceneBegunThisFrame = 0;
    BeginFrame();
    EXPECT_EQ(null->CountCalls(NULLCALL_BEGINSCENE), 1u) << "a new device opens its own scene";

    // Without a device the frame calls do nothing.
    ShutdownGraphics();
    SceneBegunThisFrame = 0;
    BeginFrame();
    BeginFrameScene();
    PresentFrame();
    EXPECT_EQ(Device, nullptr);
}

}  // namespace
