// The batch pools and the frame start on the GL device (Mesa's software renderer under the
// offscreen video driver): where a full-screen 2D quad lands, a 3D batch through the pools,
// and a screenshot of a cleared frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "glscene.h"
#include "platform/gfx/device.h"
#include "platform/gfx/gl_device.h"
#include "platform/os/files.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/statecache.h"

namespace {

using GlRenderer = GlScene;

// The quad is given in -1..1 coordinates, which the 0, 0, 1, 1 mapping spreads over the whole 800
// by 600 target. Each pixel is compared, so a gap along the diagonal shared by the two triangles
// or a lost edge row would be counted.
TEST_F(GlRenderer, FullScreenQuadCoversEveryPixelOfTheTarget)
{
    BeginFrame();
    SetScreenMapping(0, 0, 1, 1);
    BeginBatch2D(nullptr);
    int a = AddVertex2D(-1, -1, 0, 0, 0xFF20C040u);
    int b = AddVertex2D(1, -1, 1, 0, 0xFF20C040u);
    int c = AddVertex2D(1, 1, 1, 1, 0xFF20C040u);
    int d = AddVertex2D(-1, 1, 0, 1, 0xFF20C040u);
    AddQuad2D(a, b, c, d);
    FlushBatch2D();
    EndFrameScene();
    std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), 800u * 600u);
    size_t wrong = 0;
    for (uint32_t p : px)
        if (p != 0xFF20C040u)
            wrong++;
    EXPECT_EQ(wrong, 0u) << "first pixel 0x" << std::hex << px[0] << ", last 0x" << px.back();

    // A half-size quad from the centre: pixels (400, 300)..(799, 599) and nothing left of it.
    SceneBegunThisFrame = 0;
    BeginFrame();
    BeginBatch2D(nullptr);
    a = AddVertex2D(0, 0, 0, 0, 0xFFFFFFFFu);
    b = AddVertex2D(1, 0, 0, 0, 0xFFFFFFFFu);
    c = AddVertex2D(1, 1, 0, 0, 0xFFFFFFFFu);
    d = AddVertex2D(0, 1, 0, 0, 0xFFFFFFFFu);
    AddQuad2D(a, b, c, d);
    // There is no FlushBatch2D here: ending the scene draws a pool that still holds triangles, so
    // this half covers that path too.
    EndFrameScene();
    px = BackBufferPixels();
    ASSERT_EQ(px.size(), 800u * 600u);
    // Pixels are indexed as y * 800 + x. A coordinate of 0 maps to (0 + 1) * 400 = 400 across and
    // (0 + 1) * 300 = 300 down.
    EXPECT_EQ(px[300 * 800 + 400], 0xFFFFFFFFu);
    EXPECT_EQ(px[599 * 800 + 799], 0xFFFFFFFFu);
    // The neighbours one pixel left and one row up must be opaque black, which catches an edge
    // that is off by one and the first frame's colour surviving the new frame start.
    EXPECT_EQ(px[300 * 800 + 399], 0xFF000000u);
    EXPECT_EQ(px[299 * 800 + 400], 0xFF000000u);
}

TEST_F(GlRenderer, ThreeDBatchDrawsThroughTheCurrentTransforms)
{
    BeginFrame();
    // With depth testing and culling off, neither old depth values nor the quad's winding can hide
    // it.
    SetRenderStateCached(D3DRS_ZENABLE, 0);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    // With identity transforms the positions are clip space: the whole target.
    BeginBatch3D(nullptr, 4, 2);
    int a = AddVertex3D(-1, -1, 0.5f, 0, 0, 0xFFFF0000u);
    int b = AddVertex3D(1, -1, 0.5f, 0, 0, 0xFFFF0000u);
    int c = AddVertex3D(1, 1, 0.5f, 0, 0, 0xFFFF0000u);
    int d = AddVertex3D(-1, 1, 0.5f, 0, 0, 0xFFFF0000u);
    AddQuad3D(a, b, c, d);
    FlushBatch3D();
    EndFrameScene();
    std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), 800u * 600u);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[300 * 800 + 400], 0xFFFF0000u);
    EXPECT_EQ(px[599 * 800 + 799], 0xFFFF0000u);
}

TEST_F(GlRenderer, ScreenshotHoldsTheClearColour)
{
    ScopedWorkDir work;
    BeginFrame();
    ClearTarget(0xFF102030u, D3DCLEAR_TARGET);
    EndFrameScene();
    int counter = 1;
    ASSERT_EQ(SaveScreenshot(&counter), D3D_OK);
    std::FILE* f = std::fopen("data/shots/zyn_00000001.bmp", "rb");
    ASSERT_NE(f, nullptr);
    // 4 MiB is ample: 800 * 600 pixels of 4 bytes take 1,920,000 bytes plus headers. The resize
    // then cuts the vector to the bytes actually read.
    std::vector<uint8_t> d(4 << 20);
    d.resize(std::fread(d.data(), 1, d.size(), f));
    std::fclose(f);
    // A 14-byte file header and a 40-byte info header make 54, so the fixed header offsets read
    // below are in range.
    ASSERT_GT(d.size(), 54u);
    const uint32_t offset = uint32_t(d[10] | d[11] << 8 | d[12] << 16);
    const int bytes = (d[28] | d[29] << 8) / 8;
    const int width = int(d[18] | d[19] << 8), height = int(d[22] | d[23] << 8);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ASSERT_GE(bytes, 3);
    // BMP rows are padded to a multiple of 4 bytes; 800 pixels of 3 bytes give 2400, which needs
    // no padding.
    const size_t pitch = (size_t(width) * size_t(bytes) + 3) & ~size_t(3);
    ASSERT_GE(d.size(), offset + pitch * size_t(height));
    size_t wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // BMP stores blue first, so 0x102030 reads as 30, 20, 10. The rows' bottom-up order
            // does not matter for a single colour.
            const uint8_t* p = &d[offset + size_t(y) * pitch + size_t(x) * size_t(bytes)];
            if (p[0] != 0x30 || p[1] != 0x20 || p[2] != 0x10)
                wrong++;
        }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
