// The renderer on the GL device (Mesa's software renderer under the offscreen video driver):
// an 800 x 600 windowed device with its default states and pools, the texture cache and
// material set holding only their defaults, the back buffer read back as 0xFFRRGGBB, and all
// of it torn down afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_device.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/textures.h"

#include "common/testfiles.h"
#include "nulldevice.h"

class GlScene : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    void SetUp() override
    {
        ShutdownGraphics();
        std::string message;
        gl = CreateGlDevice(kWidth, kHeight, &message);
        ASSERT_NE(gl, nullptr) << message;
        // The renderer makes its own device on the helper's hidden window.
        gl->device.reset();
        ASSERT_EQ(InitGraphicsOn(std::move(gl->system), -1, 0), 0);
        DeviceWanted = DeviceRequest{kWidth, kHeight, 1, 0};
        ASSERT_EQ(CreateGraphicsDevice(gl->window, 0, -1), 0);
        ASSERT_EQ(DeviceSurfaceWidth, kWidth);
        SceneBegunThisFrame = 0;
        DrawingSuspended = 0;
        StartTextureScene();
    }
    void TearDown() override
    {
        EndTextureScene();
        ShutdownGraphics();
    }

    static std::vector<uint32_t> BackBufferPixels()
    {
        std::vector<uint32_t> out;
        GfxSurface* s = nullptr;
        if (Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s) != D3D_OK)
            return out;
        GfxLockedRect lr = {};
        if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            out.resize(size_t(kWidth) * kHeight);
            for (int y = 0; y < kHeight; y++) {
                const uint8_t* row =
                    static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
                for (int x = 0; x < kWidth; x++) {
                    uint32_t p;
                    std::memcpy(&p, row + size_t(x) * 4, 4);
                    out[size_t(y) * kWidth + size_t(x)] = p | 0xFF000000u;
                }
            }
            s->UnlockRect();
        }
        s->Release();
        return out;
    }

    std::unique_ptr<GlOffscreenDevice> gl;
};

// Writes data/pic/<name>.raw in the current folder (a test's ScopedWorkDir), an 8 x 8 picture
// whose left half is white and right half blue so that the direction of u shows, and loads it
// as a material (prelit); none when it does not load.
inline Material* HalfBluePicture(const char* name)
{
    std::filesystem::create_directories("data/pic");
    std::vector<uint8_t> raw(8 * 8 * 3);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint8_t* p = &raw[size_t(y * 8 + x) * 3];
            p[0] = x < 4 ? 255 : 0;
            p[1] = x < 4 ? 255 : 0;
            p[2] = 255;
        }
    WriteFileBytes(std::string("data/pic/") + name + ".raw", raw);
    Material* material = GetMaterial(name, 0, 0, 0, 0, 1, nullptr);
    return material && material->texture != DefaultTexture ? material : nullptr;
}
