// Colour packing into the back buffer's pixel format, and the text colours.
#pragma once

#include <cstdint>

// Packs a 0xAARRGGBB colour into a pixel of the back-buffer format.
using PixelWriter = uint32_t (*)(uint32_t argb);

uint32_t PackColourAlpha(uint32_t argb);
uint32_t PackRgb565(uint32_t argb);
uint32_t PackRgb555(uint32_t argb);

extern PixelWriter CurrentPixelWriter;
extern int PixelBits;
extern PixelWriter ColourPacker;  // the general colour packer of the drawing code

// Fills the table of 24 text colours.
void InitTextColours();
