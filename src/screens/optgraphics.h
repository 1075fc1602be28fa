// What the Graphics tab reads of the device, as its tests check it.
#pragma once

#include <cstdint>

// The bit depth of a depth-buffer format (32, 24, 16, 15; 0 for any other).
int DepthBitsOf(uint32_t depthFormat);
// Buttons of the texture filtering row after "none", by the card's maximum anisotropy.
int MipFilterButtons(int maxAnisotropy);
