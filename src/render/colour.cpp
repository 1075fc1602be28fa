// Packing 0xAARRGGBB colours into the pixel formats of the back buffer: the top bits of each
// channel are kept, alpha is dropped by the 16-bit formats.
#include "render/colour.h"

uint32_t PackColourAlpha(uint32_t argb)
{
    return argb;
}

uint32_t PackRgb565(uint32_t argb)
{
    return ((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F);
}

uint32_t PackRgb555(uint32_t argb)
{
    return ((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x03E0) | ((argb >> 3) & 0x001F);
}

PixelWriter CurrentPixelWriter = PackColourAlpha;
int PixelBits = 32;
PixelWriter ColourPacker = PackColourAlpha;
