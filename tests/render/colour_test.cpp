// Packing 0xAARRGGBB colours into 16-bit back-buffer pixels: the top bits of each channel in
// their fields, the low bits and alpha dropped.
#include "render/colour.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourPacking, SixteenBitFields)
{
    struct Case {
        uint32_t argb, rgb565, rgb555;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFF, 0x7FFF}, {0x00000000, 0x0000, 0x0000}, {0x00FF0000, 0xF800, 0x7C00},
        {0x0000FF00, 0x07E0, 0x03E0}, {0x000000FF, 0x001F, 0x001F}, {0xFF000000, 0x0000, 0x0000},
        {0x00070307, 0x0000, 0x0000}, {0x00080408, 0x0821, 0x0401}, {0x00080808, 0x0841, 0x0421},
        {0x12345678, 0x32AF, 0x194F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackRgb565(c.argb), c.rgb565) << std::hex << c.argb;
        EXPECT_EQ(PackRgb555(c.argb), c.rgb555) << std::hex << c.argb;
        EXPECT_EQ(PackColourAlpha(c.argb), c.argb);
    }
}

}  // namespace
