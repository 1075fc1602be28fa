// The Controls tab of the options (also a page of the first-start sequence): the control type,
// the steering, pedal and force-feedback options, and the binding of keys, controller buttons
// and axes by pressing them. ControlsOptionsNew (screens/optiontabs.h) opens it.
#pragma once

#include <cstdint>

#include "hud/inputdisplay.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "ui/screen.h"

// Binding pages.
enum : int {
    CONTROLS_PAGE_BUTTONS_1 = 0,
    CONTROLS_PAGE_BUTTONS_2 = 1,
    CONTROLS_PAGE_CTRL = 2,
    CONTROLS_PAGE_ALT = 3,
    CONTROLS_PAGE_AXES = 4,
    CONTROLS_PAGE_SHIFTER = 5,
    CONTROLS_PAGES = 6,
};

struct ControlsOptionsScreen : Screen {
    SteerDialState Dial{};  // radians; the full scale is 45 degrees
    // The function waiting for a controller button, a keyboard key or an axis; -1 none.
    int32_t ButtonCapture = -1;
    int32_t KeyCapture = -1;
    int32_t AxisCapture = -1;
    uint8_t ButtonSnapshot[BUTTON_BYTES] = {};
    int32_t ControlsChanged = 0;  // announced to the session when the tab closes
    int32_t FirstStartMode = 0;
    int32_t Page = 0;
    uint8_t KeySnapshot[KEYCODE_COUNT] = {};
    char Prompt[160] = {};
    char KeyNames[CONTROL_FUNCTIONS][32] = {};     // the bound key's name
    char ButtonNames[CONTROL_FUNCTIONS][16] = {};  // "button %d" or "[none]"
    char FkeyLabels[24][16] = {};                  // "CTRL + F%d", "ALT + F%d"
    char PressedNumbers[8][8] = {};                // controller buttons down now
    char AxisTexts[AXIS_FUNCTIONS][16] = {};
    char ControllerLine[64] = {};
    char MouseFactorTexts[2][16] = {};
    char AxisNumbers[AXIS_RECORDS][8] = {};
};
extern ControlsOptionsScreen ControlsOptions;

Screen* ControlsOptionsUpdate(Screen* self);
void ControlsKeys(Screen* self, int code);
int ControlsMouse(Screen* self, const MouseState& mouse);

// Whether a binding page is offered with the current control type and gear shift mode.
bool ControlsPageShown(int page);
// Starts a key capture (snapshot of the key states) or a button capture (snapshot of the
// controller bytes) for a control function.
void ControlsStartKeyCapture(ControlsOptionsScreen& s, int function);
void ControlsStartButtonCapture(ControlsOptionsScreen& s, int function);
