// A renderer on the null device for the texture, material and view tests: the device of an
// 800 x 600 request, an empty texture cache and material set, freed again afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/gfx/null_device.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/textures.h"

class NullRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShutdownGraphics();
        ASSERT_EQ(InitGraphicsOn(CreateNullSystem(DefaultNullConfig()), 0, 0), 0);
        DeviceWanted = DeviceRequest{800, 600, 1, 0};
        ASSERT_EQ(CreateGraphicsDevice(nullptr, 0, 0), 0);
        PictureLoad = PictureLoadSettings{};
        TextureSourceMode = TEXSRC_PICTURES;
        InitTextures();
        ClearMaterials(1);
    }
    void TearDown() override
    {
        ClearMaterials(0);
        FreeAllTextures(0);
        ShutdownGraphics();
    }
    static NullGfxDevice* Null() { return AsNullDevice(Device); }
};
