// The start-up screen: the first screen after the program's initialisation. It loads the chosen
// track's world over frames, converts old skins when the settings ask for it, starts the sound,
// and hands over to the first-start sequence or the entry screen. It also draws the title logo
// the other menus show.
#pragma once

#include <cstdint>

#include "core/motion.h"
#include "ui/screen.h"

// Game time (ms) the logo stays without the skip flag before the start-up screen moves on.
inline constexpr int32_t INTRO_LOGO_MS = 13999;

struct IntroScreenRecord : Screen {
    int32_t SkinsToConvert = 0;
    int32_t SkinNumber = 0;  // 1-based number of the skin being converted
    int32_t Timer = 0;       // ms of game time in the state
    int32_t State = 0;       // 0 start, 2 world loading, 3 skins, 4 logo, 5 leaving, 7 closing
    int32_t Skip = 0;
    // A replay handed over (or a start mode other than normal) is kept for the entry screen,
    // and no track is loaded here.
    int32_t KeepReplay = 0;
    MotionProfile Brightness = {};  // the logo's brightness 0..1
    int32_t SavedBackgroundSuppressed = 0;
};
extern IntroScreenRecord IntroScreen;

// What the start-up screen asks of the program's shell; filled at start-up. Empty entries: no
// world is loaded, the pointer stays where it is.
struct IntroHookTable {
    // Starts loading the venue's world over frames; 1 when loading has begun.
    int (*startWorldLoad)(const char* trackName, int config, int reversed,
                          int lightScheme) = nullptr;
    // Centres the pointer when the program runs full screen.
    void (*placeCursor)() = nullptr;
};
extern IntroHookTable IntroHooks;

// Creates the start-up screen and returns it as the first current screen.
Screen* IntroOpen();
Screen* IntroStep(Screen* self);
void IntroKey(Screen* self, int code);
// The per-frame drawing: the logo and the conversion or loading line.
void SkinConvertDraw(IntroScreenRecord& s);

// The title logo (while loaded): layout 0 centred, 1 at the top of the screen, 2 small above a
// dark band; extra 3 adds the program's web address under it. colour is 0xAARRGGBB.
void DrawTitleLogo(uint32_t colour, int layout, int extra);
// The program's name and version, centred at the top of the screen.
void VersionLine(uint32_t colour);
