// Screen objects: every menu, dialog, in-race display and the race itself is a screen with
// callbacks that the frame loop and the window's input handling call.
#pragma once

struct MouseState;

struct Screen {
    Screen* parent = nullptr;
    Screen* child = nullptr;
    // Runs the screen for one frame and returns the screen to run next; null ends the
    // program.
    Screen* (*update)(Screen* self) = nullptr;
    // Keys: key-down codes when keyDownCodes is set, typed characters otherwise; every screen
    // also gets the edit codes 256 to 270.
    void (*key)(Screen* self, int code) = nullptr;
    void (*mouse)(Screen* self, const MouseState& mouse) = nullptr;
    // Name of the background picture shown behind the screen; null for none.
    const char* background = nullptr;
    int keyDownCodes = 0;
    void* data = nullptr;
};

// The screen that receives input; written only by SetActiveScreen.
extern Screen* ActiveScreen;
// Makes the screen the receiver of input; selects its background picture when it names one
// and returns that result, else 0.
int SetActiveScreen(Screen* screen);
