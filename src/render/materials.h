// Render options of materials that the device's capabilities can switch off.
#pragma once

// Materials draw with double-brightness texture blending (needs MODULATE2X).
extern int OverBright;
// Materials may use a second texture in the same pass.
extern int MultiTextureOn;
