// The local player's controls turned into the own car's control words each step: keyboard
// pedals and steering rate-limited, the keyboard steering assistance against slides, the
// analogue axes smoothed, reduced with speed and spread over a frame's steps, gear shifts held
// for the debounce time, buttons edge-triggered, the H-shifter and the head direction.
#pragma once

#include <cstdint>

struct Car;
struct RaceScreenRec;

// The filter state of the own car's controls, kept in the race screen.
struct PlayerControlState {
    float KbSteer = 0.0f;            // keyboard steering angle S, rad
    float Pedals[4] = {};            // throttle, brake, clutch, handbrake filters, 0..1
    float SmoothSteer = 0.0f;        // the smoothed analogue steering value, -1..1
    int32_t ShiftCountdown[2] = {};  // ms the shift-up and shift-down inputs stay on
    uint8_t WasPressed[4] = {};      // reset, pit limiter, traction control, ignition
    uint8_t HazardRequest = 0;       // set by the race keys, sent for one step
    uint8_t LightRequest = 0;        // 1..4, the same
    int32_t HornType = 0;            // 0..4, cycled by the race keys
    int32_t LastHorn = 0, LastFlash = 0;
};

// The cfg.txt settings the filters read; the shell fills them (PlayerControlHooks.settings).
struct PlayerControlSettings {
    int ControlType = 0;  // 0 mouse or keyboard, 1 controllers
    int SteerKb = 0;      // with ControlType 0: 0 mouse, 1 keyboard, 2 assisted keyboard
    float SteerSmooth = 0.0f;
    float SpeedReductionWm = 0.0f, HalfReduceSpeedWm = 10.0f;  // wheel and mouse, m/s
    float SpeedReductionKb = 0.0f, HalfReduceSpeedKb = 10.0f;  // keyboard, m/s
    float MouseNonLinear = 0.0f;
    float SteerLookReduce = 0.0f;
    float TurnCompensation = 0.0f;
    float KbSteerRate = 0.4f, KbReturnRate = 0.2f;  // rad/s
    float KbFastMul = 2.0f, KbSlowMul = 0.5f, KbLimitMul = 0.8f;
    float ThrBrkRate = 6.0f;  // per second
    int Debounce = 0;         // ms
    int GearShiftMode = 0;    // 2: the H-shifter
};
struct PlayerControlHookTable {
    void (*settings)(PlayerControlSettings& out) = nullptr;  // none: the defaults above
    // A live multiplayer session (not a replay): horn and flash changes are sent at once.
    int (*liveMultiplayer)() = nullptr;
    void (*queuePacket)(const uint8_t* bytes, int length) = nullptr;
    // Non-zero while Shift is held.
    int (*shiftHeld)() = nullptr;
};
extern PlayerControlHookTable PlayerControlHooks;

// remaining: the steps due in this frame including this one.
void ReadPlayerControls(RaceScreenRec& screen, int remaining);

// The filters one by one (previous: the input's value in the last step).
int SteerAxis(RaceScreenRec& screen, int remaining, int previous);
int PedalAxis(RaceScreenRec& screen, int pedal, int remaining, int previous);
int HornPressed(const RaceScreenRec& screen);
int FlashPressed(const RaceScreenRec& screen);
int ShifterGear(const RaceScreenRec& screen);
int HeadDirection(const RaceScreenRec& screen);
// k x^3 + (1 - k) x.
float NonLinear(float x, float k);
// The settings of the moment (the hook's, or the defaults).
const PlayerControlSettings& PlayerSettings();
