// World light maps and the texture preload of the world.
#pragma once

void BuildFlatLightMap();
void FreeWorldLightMaps();
// Restarts the world's texture preload (after a display-mode change).
void RestartPreload();
