// The control values: what the bound axes give each poll, for the player's car, the cameras
// and the options screen, and the control options stored in the controls file.
#pragma once

// Written by PollControls (input/bindings.h).
struct AxisInputs {
    float steer;                             // -1..1
    float throttle;                          // 0..1
    float brake;                             // 0..1
    float clutch;                            // 0..1
    float handbrake;                         // 0..1
    float lookHeading, lookPitch, lookRoll;  // -1..1
};
extern AxisInputs ControlValues;

// Degrees the controller's wheel turns lock to lock (the typed command keeps 90..900).
extern float WheelTurn;
// "Throttle / brake axes :" 0 combined, 1 separate, 2 buttons.
enum : int { PEDALS_COMBINED = 0, PEDALS_SEPARATE = 1, PEDALS_BUTTONS = 2 };
extern int PedalAxesMode;
// "Clutch :" and "Handbrake :" 0 axis, 1 button.
extern int ClutchMode;
extern int HandbrakeMode;

// The clutch option under the name the player profile reads it by.
inline int& ControlsClutchOption = ClutchMode;
