// Key, button and axis bindings, the per-poll control values and the controls files.
//
// 53 control functions take a controller button (an index into ButtonBytes, hat directions
// included) and a keyboard key; 11 axis functions take an axis record or the mouse. One key,
// button or axis drives at most one function. The bindings of the only attached controller
// (or of "DEFAULT") live in data\misc\<controller>.con.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int CONTROL_FUNCTIONS = 53;
inline constexpr int AXIS_FUNCTIONS = 11;
inline constexpr int CONTROLS_VERSION = 2;

// Control functions; 29..40 are Ctrl+F1..F12 and 41..52 Alt+F1..F12 (message keys).
enum : int {
    CONTROL_STEER_LEFT = 0,
    CONTROL_STEER_RIGHT = 1,
    CONTROL_STEER_FAST = 2,
    CONTROL_STEER_SLOW = 3,
    CONTROL_THROTTLE = 4,
    CONTROL_BRAKE = 5,
    CONTROL_SHIFT_UP = 6,
    CONTROL_SHIFT_DOWN = 7,
    CONTROL_CLUTCH = 8,
    CONTROL_HANDBRAKE = 9,
    CONTROL_LEFT_VIEW = 10,
    CONTROL_RIGHT_VIEW = 11,
    CONTROL_REAR_VIEW = 12,
    CONTROL_HORN = 13,
    CONTROL_FLASH = 14,
    CONTROL_RESET = 15,
    CONTROL_PIT_SPEED = 16,
    CONTROL_TC_DISABLE = 17,
    CONTROL_IGNITION = 18,
    CONTROL_ZOOM_IN = 19,
    CONTROL_ZOOM_OUT = 20,
    CONTROL_REVERSE = 21,
    CONTROL_GEAR_1 = 22,  // .. CONTROL_GEAR_1 + 6 for gear_7
    CONTROL_CTRL_F1 = 29,
    CONTROL_ALT_F1 = 41,
};

// Axis functions.
enum : int {
    AXIS_STEER = 0,
    AXIS_COMBINED = 1,  // throttle and brake on one axis
    AXIS_THROTTLE = 2,
    AXIS_BRAKE = 3,
    AXIS_LOOK_HEADING = 4,
    AXIS_LOOK_PITCH = 5,
    AXIS_LOOK_ROLL = 6,
    AXIS_CLUTCH = 7,
    AXIS_HANDBRAKE = 8,
    AXIS_SHIFT_X = 9,
    AXIS_SHIFT_Y = 10,
};

// Axis numbers besides the axis records.
enum : int { AXIS_NONE = -1, AXIS_MOUSE_Y = -2, AXIS_MOUSE_X = -3 };

// Program key codes beyond the characters: mouse buttons and wheel, arrows and page keys.
enum : int {
    KEYCODE_MOUSE_LEFT = 1,
    KEYCODE_MOUSE_RIGHT = 2,
    KEYCODE_MOUSE_MIDDLE = 3,
    KEYCODE_WHEEL_UP = 4,
    KEYCODE_WHEEL_DOWN = 5,
    KEYCODE_SPACE = 32,
    KEYCODE_UP = 256,
    KEYCODE_DOWN = 257,
    KEYCODE_RIGHT = 258,
    KEYCODE_LEFT = 259,
    KEYCODE_PAGE_UP = 260,
    KEYCODE_PAGE_DOWN = 261,
    KEYCODE_COUNT = 262,
};

struct KeyBinding {
    int16_t button;  // ButtonBytes index, -1 none
    int16_t key;     // program key code, -1 none
};

struct AxisBinding {
    int16_t axis;    // axis record, or AXIS_NONE, AXIS_MOUSE_Y, AXIS_MOUSE_X
    int16_t invert;  // 0 or 1
};

extern KeyBinding KeyBindings[CONTROL_FUNCTIONS];
extern AxisBinding AxisBindings[AXIS_FUNCTIONS];
// The controls file of the current controller, set by LoadControls ("" none).
extern char ControlsPath[128];

// What the bindings read of the window and the options above this layer, filled by the
// program at start-up. An empty entry reads as nothing held, no key press and option 0.
struct InputHookTable {
    // Non-zero while the program key code is held.
    int (*keyHeld)(int code) = nullptr;
    // Runs the key-down and key-up handling of a key with these modifiers.
    void (*injectKeyPress)(int ctrl, int shift, int alt, int key) = nullptr;
    // The "Combined Non Linear " setting, 0..1.
    float (*combinedNonLinear)() = nullptr;
    // The player's gear-change option; 3 sets up the force-feedback shifter.
    int (*gearChangeMode)() = nullptr;
};
extern InputHookTable InputHooks;

// All bindings to none, then the default keys and axes (axis inverts kept).
void SetDefaultKeys();
// The function takes the key, button or axis; any other function holding it loses it.
void AssignKey(int function, int key);
void AssignButton(int function, int button);
void AssignAxis(int function, int axis);
void SetAxisInvert(int function, int invert);

// Once per step: polls the controllers, turns message-key buttons into Ctrl or Alt function
// keys and fills ControlValues (input/controls.h). 0 when the input is not live.
int PollControls();
// 1 while the function's button is down, or, with keys, its key.
int IsControlPressed(int function, int withKeys = 1);
// Sets the remembered states of the message-key buttons (0x80 after a button capture, so that
// a button still held is not a new press).
void ResetMessageKeyStates(uint8_t value);
// The axis bound to an axis function as -1..1 (Centred) or 0..1 (Unit), its inversion
// applied; 0 while none is bound.
float AxisFunctionCentred(int function);
float AxisFunctionUnit(int function);
// The throttle and brake curve of "Combined Non Linear ".
void ApplyInputCurves();

// The controls file name of the attached controllers: "DEFAULT" unless exactly one is
// attached. size: of out.
void ControllerFileName(char* out, int size);
// Reads the controls file of the attached controllers (defaults for a single controller when
// it is missing or refused); SaveControls writes it back.
void LoadControls();
void SaveControls();
// After the controllers restarted: when they now use another controls file, saves the old
// one and loads the new one over the default bindings.
void SwitchControlsFile();
// A whole controls file image read over the current bindings (the reader LoadControls uses):
// 1 taken, 0 refused with nothing changed.
int ReadControlsImage(const uint8_t* data, size_t size);

// The shown name of a key code ("%c" for characters); out holds at least 32 bytes.
void KeyCodeName(int code, char* out);
// A typed key name ("F1".."F12", "up", "enter" ...) as its key code, 0 when unknown.
int KeyNameCode(const char* name);
