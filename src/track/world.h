// The loaded track world.
#pragma once

// 1 while a world is loading.
int WorldLoading();
// Rebuilds the loaded world's device resources after a display change.
void WorldReloadGraphics();
