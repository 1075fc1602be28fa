// The options screen: a shell that shows one option tab at a time as its child, with the
// column of tab buttons, the two step arrows and OK beside it.
#pragma once

#include <cstdint>

#include "core/settings.h"
#include "ui/screen.h"

struct OptionsScreenRec : Screen {
    int ControlsEntry = 0;  // handed to the Controls tab as its first-start mode
    int PendingTab = 0;     // 1..9: the tab to create at the next update; 0 none
};

// Tabs 1..9: Audio, Screen, Graphics, View, Display, Driver, Controls, Game, Misc.
constexpr int OPTIONS_TABS = 9;
constexpr int OPTIONS_TAB_DRIVER = 6;
constexpr int OPTIONS_TAB_CONTROLS = 7;

// The tab the options open on ("Options " in cfg.txt, 1..9); every tab created updates it.
inline int& OptionsTab = Cfg.options;
// The tab open now; 0 while the options are closed.
extern int OptionsTabShown;

// Opens the shell over parent, made active; the caller attaches it as the child.
Screen* OptionsScreenNew(Screen* parent, int controlsEntry);
// 1 while a replay plays: the Driver and Controls tabs are left out.
int OptionsReplayRestricted();
// Button callbacks (owner, unused, value): a tab number (0 closes the options) and a step
// direction (1 next, 0 previous).
int OptionsSelectTab(Screen* shell, intptr_t unused, intptr_t tab);
int OptionsStepTab(Screen* shell, intptr_t unused, intptr_t direction);

// Every tab's frame begins so: a closed tab saves the whole configuration and is freed (the
// result, null, is what the tab's update returns); otherwise its child runs, and *draw says
// whether the tab adds its rows this frame.
void OptionsTabSave();
template <class Tab>
Screen* OptionsTabFrame(Tab& tab, bool* draw)
{
    *draw = false;
    if (!tab.open) {
        OptionsTabSave();
        delete &tab;
        return nullptr;
    }
    ScreenRunChild(&tab);
    *draw = !ScreenIsBusy(&tab);
    return &tab;
}
// A plain label of the current row height from x1 to x2.
void OptionsLabel(float x1, float y, float x2, const char* text);

// What the tabs need of the program's shell (display modes, device reloads); filled at
// start-up, an empty entry does nothing (a pointer reads as -1 or 0).
struct OptionsHookTable {
    // Rebuilds the shared textures, screen sizes and the loaded world's render data.
    void (*reloadGraphicsForWorld)() = nullptr;
    // Reads the device capabilities and lowers the settings the card cannot honour.
    int (*reportGraphicsCaps)() = nullptr;
    // Clips the mouse to the window or the screen, or frees it, by "Screen Flags ".
    void (*applyCursorClip)() = nullptr;
    // The full-screen mode in use (-1 none) and the frame loop's mode request (-1 none).
    const int* fullScreenModeIndex = nullptr;
    int* fullScreenModeRequest = nullptr;
    // The race's scene takes its level-of-detail, tree, flag and shadow settings again (it
    // copies them when a race starts).
    void (*sceneSettingsChanged)() = nullptr;
    // The card's maximum anisotropy and whether it takes full-size (compressed) textures.
    const int* maxAnisotropy = nullptr;
    const int* fullSizeTextures = nullptr;
};
extern OptionsHookTable OptionsHooks;
