// A renderer on the null device for the tests of tests/render: the graphics system, a
// 800 x 600 windowed device with its default states and pools, torn down afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/gfx/device.h"
#include "platform/gfx/null_device.h"
#include "render/device.h"

class NullRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShutdownGraphics();
        ASSERT_EQ(InitGraphicsOn(CreateNullSystem(Config()), -1, 0), 0);
        DeviceWanted = DeviceRequest{800, 600, 1, 0};
        ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, -1), 0);
        null = AsNullDevice(Device);
        ASSERT_NE(null, nullptr);
        null->ClearCalls();
    }
    void TearDown() override { ShutdownGraphics(); }
    virtual NullSystemConfig Config() { return DefaultNullConfig(); }

    NullGfxDevice* null = nullptr;
};
