// World light maps and the texture preload of the world.
#pragma once

// An 8 x 8 light map of one colour: the sun channels halved (graphics only).
void BuildFlatLightMap();
void FreeWorldLightMaps();
// Restarts the world's texture preload (after a display-mode change).
void RestartPreload();
