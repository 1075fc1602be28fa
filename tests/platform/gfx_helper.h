// Shared helpers of the graphics layer tests: a GL device on a hidden 64 x 64 window kept for
// a whole test suite, pixel read-back, and a few vertex layouts.
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_device.h"

// One device per suite; every test starts from a Reset device (all states at their defaults).
class GlDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static constexpr int kSize = 64;
    static std::unique_ptr<GlOffscreenDevice> gl_;
    GfxDevice* dev = nullptr;
};

// 0xAARRGGBB of a back-buffer pixel (row 0 the top row).
uint32_t ReadBackPixel(GfxDevice* dev, int x, int y);
// All pixels of a surface as 0xAARRGGBB, row after row.
bool ReadSurfacePixels(GfxSurface* surface, std::vector<uint32_t>* pixels, int* width, int* height);

// Pre-transformed vertex (XYZRHW | DIFFUSE | TEX1).
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// World vertex (XYZ | DIFFUSE | TEX1).
struct WorldVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kWorldFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Draws triangles from vertices and 16-bit indices through fresh buffers; `fvf` is an FVF
// code (bound here) or the handle of the program already bound.
void DrawIndexed(GfxDevice* dev, uint32_t fvf, const void* vertices, uint32_t vertexSize,
                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
// A screen-space rectangle x0..x1, y0..y1 in pixels as two triangles, texture 0..1.
void DrawScreenRect(GfxDevice* dev, float x0, float y0, float x1, float y1, float z,
                    uint32_t colour);
