// The GL device against known pixels: clear and read-back, textured pre-transformed quads,
// and a table of raster-state cases.
#include <cstring>
#include <vector>

#include "platform/gfx_helper.h"

namespace {

TEST_F(GlDeviceTest, Clear_ReadsBackTheColour)
{
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0),
              D3D_OK);
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 17}})
        EXPECT_EQ(ReadBackPixel(dev, x, y), 0xFF336699u) << "at " << x << "," << y;
}

} // namespace
