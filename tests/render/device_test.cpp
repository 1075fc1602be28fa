// The renderer's device layer on the null system: adapters and modes as listed, the device
// made from the request, mode changes that reset it, and recovery from a lost device.
#include "render/device.h"

#include <gtest/gtest.h>

#include "platform/gfx/device.h"
#include "platform/gfx/null_device.h"
#include "render/frame.h"

namespace {

class DeviceLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShutdownGraphics();
        DeviceWanted = DeviceRequest{};
        DeviceCreated = DeviceRequest{};
        BackBufferFormat = 0;
        NewBackBufferFormat = 0;
        SceneBegunThisFrame = 0;
    }
    void TearDown() override { ShutdownGraphics(); }

    // A second adapter with 16-bit modes and no windowed rendering beside the default one.
    static NullSystemConfig TwoAdapters()
    {
        NullSystemConfig c = DefaultNullConfig();
        NullAdapterConfig second = c.adapters[0];
        second.description = "Second";
        second.caps.Caps2 = 0;
        second.desktop = GfxDisplayMode{800, 600, 75, D3DFMT_R5G6B5};
        second.modes = {{640, 480, 75, D3DFMT_R5G6B5}, {800, 600, 0, D3DFMT_X1R5G5B5}};
        c.adapters.push_back(second);
        return c;
    }
    static NullGfxDevice* Null() { return AsNullDevice(Device); }
};

TEST_F(DeviceLayer, ListsAdaptersAndModes)
{
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(TwoAdapters()), 1, 1), 0);
    ASSERT_NE(GraphicsSystem, nullptr);
    ASSERT_EQ(Adapters.size(), 2u);
    EXPECT_EQ(AdapterIndex, 1);
    EXPECT_EQ(DepthChoiceSettled, 1);
    EXPECT_EQ(OptionalCapKept, 0);

    const AdapterRecord& first = Adapters[0];
    EXPECT_STREQ(first.description, "Null device");
    EXPECT_EQ(first.isPrimary, 1);
    EXPECT_EQ(first.canWindow, 1);
    EXPECT_EQ(first.desktopKnown, 1);
    EXPECT_EQ(first.desktop.width, 1024);
    ASSERT_EQ(first.modes.size(), 3u);
    EXPECT_EQ(first.modes[1].width, 800);
    EXPECT_EQ(first.modes[1].height, 600);
    EXPECT_EQ(first.modes[1].refresh, 60);
    EXPECT_EQ(first.modes[1].is16Bit, 0);

    const AdapterRecord& second = Adapters[1];
    EXPECT_STREQ(second.description, "Second");
    EXPECT_EQ(second.isPrimary, 0);
    EXPECT_EQ(second.canWindow, 0);
    ASSERT_EQ(second.modes.size(), 2u);
    EXPECT_EQ(second.modes[0].format, uint32_t(D3DFMT_R5G6B5));
    EXPECT_EQ(second.modes[0].is16Bit, 1);
    EXPECT_EQ(second.modes[1].is16Bit, 1);
    EXPECT_EQ(second.modes[1].refresh, 0);
}

TEST_F(DeviceLayer, AdapterChoiceOutOfRangeFallsBackAndNoModesIsRefused)
{
    for (int choice : {-1, 2, 99}) {
        ASSERT_EQ(InitGraphicsOn(CreateNullSystem(TwoAdapters()), 0, choice), 0) << choice;
        EXPECT_EQ(AdapterIndex, 0) << choice;
    }

    NullSystemConfig noModes = DefaultNullConfig();
    noModes.adapters[0].modes.clear();
    EXPECT_EQ(InitGraphicsOn(CreateNullSystem(noModes), 0, 0), -2);
    EXPECT_EQ(InitGraphicsOn(CreateNullSystem(NullSystemConfig{}), 0, 0), -2);
    EXPECT_EQ(InitGraphicsOn(nullptr, 0, 0), -1);
}

TEST_F(DeviceLayer, CreatesTheDeviceFromTheRequest)
{
    EXPECT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 1) << "no system yet";
    EXPECT_EQ(Device, nullptr);

    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), 0, 0), 0);
    DeviceWanted = DeviceRequest{320, 200, 1, 0};
    ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 0);
    ASSERT_NE(Null(), nullptr);
    EXPECT_EQ(DeviceSurfaceWidth, 320);
    EXPECT_EQ(DeviceSurfaceHeight, 200);
    EXPECT_EQ(BackBufferFormat, uint32_t(D3DFMT_X8R8G8B8)) << "the desktop's format";
    EXPECT_EQ(NewBackBufferFormat, 1);
    EXPECT_EQ(DeviceCreated.width, 320);
    EXPECT_EQ(DeviceCreated.windowed, 1);

    ShutdownGraphics();
    EXPECT_EQ(Device, nullptr);
    EXPECT_EQ(GraphicsSystem, nullptr);
    EXPECT_TRUE(Adapters.empty());
}

TEST_F(DeviceLayer, FullScreenTakesTheModeFormatAndAnEmptySizeBecomesOnePixel)
{
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(TwoAdapters()), 0, 1), 0);
    DeviceWanted = DeviceRequest{0, -5, 0, 0};
    ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, 1), 0);
    EXPECT_EQ(DeviceSurfaceWidth, 1);
    EXPECT_EQ(DeviceSurfaceHeight, 1);
    EXPECT_EQ(BackBufferFormat, uint32_t(D3DFMT_X1R5G5B5));

    // A windowed device on that adapter takes the desktop's format instead.
    NewBackBufferFormat = 0;
    ChangeDisplayMode(640, 480, 1, 1, 0);
    EXPECT_EQ(BackBufferFormat, uint32_t(D3DFMT_R5G6B5));
    EXPECT_EQ(NewBackBufferFormat, 1);
}

TEST_F(DeviceLayer, ModeChangeEndsTheSceneThenResets)
{
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), 0, 0), 0);
    DeviceWanted = DeviceRequest{640, 480, 1, 0};
    ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 0);
    BeginFrame();
    Null()->ClearCalls();

    ChangeDisplayMode(800, 600, 1, 1, 0);
    const std::vector<NullCallRecord>& calls = Null()->Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, NULLCALL_ENDSCENE);
    EXPECT_EQ(calls[1].call, NULLCALL_RESET);
    EXPECT_EQ(DeviceSurfaceWidth, 800);
    EXPECT_EQ(DeviceSurfaceHeight, 600);
    EXPECT_EQ(DeviceCreated.width, 800);

    // No scene open: a reset alone. A failed reset keeps the old surface size.
    Null()->ClearCalls();
    ChangeDisplayMode(1024, 768, 2, 1, 0);
    EXPECT_EQ(Null()->CountCalls(NULLCALL_ENDSCENE), 0u);
    EXPECT_EQ(Null()->CountCalls(NULLCALL_RESET), 1u);
    Null()->SetLost(true);
    ChangeDisplayMode(640, 480, 0, 1, 0);
    EXPECT_EQ(DeviceSurfaceWidth, 1024);
    EXPECT_EQ(DeviceCreated.width, 640);
}

TEST_F(DeviceLayer, LostDeviceWaitsThenResetsWithTheCreatedSize)
{
    EXPECT_EQ(CheckDeviceLost(), 0) << "no device";
    ASSERT_EQ(InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), 0, 0), 0);
    DeviceWanted = DeviceRequest{640, 480, 1, 0};
    ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 0);
    EXPECT_EQ(CheckDeviceLost(), 1);

    Null()->SetLost(true);
    Null()->ClearCalls();
    EXPECT_EQ(CheckDeviceLost(), 0);
    EXPECT_EQ(Null()->CountCalls(NULLCALL_RESET), 0u);

    Null()->SetLost(false);
    EXPECT_EQ(CheckDeviceLost(), 1);
    EXPECT_EQ(Null()->CountCalls(NULLCALL_RESET), 1u);
    EXPECT_EQ(CheckDeviceLost(), 1);
    EXPECT_EQ(Null()->CountCalls(NULLCALL_RESET), 1u);
}

}  // namespace
