// The options screen and its tabs. Each tab is a screen of its own that the options shell
// shows as its child; the first-start sequence opens the Driver and Controls tabs on their own.
// Every constructor makes its screen active and returns it for the caller to attach.
#pragma once

struct Screen;
struct UiColour;

// Tab 1..9: Audio, Screen, Graphics, View, Display, Driver, Controls, Game, Misc.
Screen* AudioOptionsNew(Screen* parent);
Screen* ScreenOptionsNew(Screen* parent, int flag);
Screen* GraphicsOptionsNew(Screen* parent, int flag);
Screen* ViewOptionsNew(Screen* parent);
Screen* DisplayOptionsNew(Screen* parent);
// firstStart 1 for the first page of the first-start sequence (no keys, the configuration is
// not saved on close).
Screen* DriverOptionsNew(Screen* parent, int firstStart);
// firstStart 1 for the first-start sequence.
Screen* ControlsOptionsNew(Screen* parent, int firstStart);
Screen* GameOptionsNew(Screen* parent);
Screen* MiscOptionsNew(Screen* parent);
// The interface colours screen, opened by the Display tab.
Screen* InterfaceColoursNew(Screen* parent);

// The colour record option panels and value texts are drawn with: the first panel colour
// while the menus lie over the race view without a background picture, else the second.
const UiColour* PanelStyle();
