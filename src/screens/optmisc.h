// The Misc tab of the options: frame timing, sound lag, AI and path options, skin downloads,
// multiplayer speed-up, level of detail, a few interface flags and the shadow method, with the
// skin downloads under way (or the skins in memory) listed at the right. MiscOptionsNew
// (screens/optiontabs.h) opens it.
#pragma once

#include <cstdint>

#include "ui/screen.h"

inline constexpr int MISC_SKIN_LIST_MAX = 68;

struct MiscSkinEntry {
    uint16_t TextureId;  // 0xFFFF: a skin a car shows now
    char Name[20];
};

struct MiscOptionsScreen : Screen {
    int32_t SkinHelpPending = 0;  // 0 none, 1 car skins, 2 helmet skins wait for the help page
    // The car and helmet skin download values before the last change.
    int32_t CarSkinsBefore = 0;
    int32_t HelmetSkinsBefore = 0;
    MiscSkinEntry Skins[MISC_SKIN_LIST_MAX] = {};
    char QueueLines[MISC_SKIN_LIST_MAX][24] = {};
};
extern MiscOptionsScreen MiscOptions;

Screen* MiscOptionsUpdate(Screen* self);
// Steps "Min Frame Time " (ms): direction 0 fewer frames per second, 1 more.
void FrameTimeStep(int direction);
