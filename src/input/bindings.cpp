// Key, button and axis bindings and the per-poll control values.
#include "input/bindings.h"

#include <cstdio>
#include <cstring>

#include "core/strings.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "ui/language.h"

// Holds the tables that tie control and axis functions to keys, buttons and axes, and turns raw
// controller state into the values in ControlValues. The default setter and the assign functions
// fill the tables, and PollControls reads them once per step after the controllers have been
// polled. IsControlPressed is separate from that path: it looks up the button bytes and the key
// hook at the moment it is called. Keyboard state and options come in through InputHooks, and an
// empty hook counts as nothing held or a setting of 0.
KeyBinding KeyBindings[CONTROL_FUNCTIONS];
AxisBinding AxisBindings[AXIS_FUNCTIONS];
char ControlsPath[128] = "";
InputHookTable InputHooks;

AxisInputs ControlValues = {};
float WheelTurn = 270.0f;
int PedalAxesMode = PEDALS_COMBINED;
int ClutchMode = 1;
int HandbrakeMode = 1;

namespace {

constexpr int kMessageKeys = 24;  // Ctrl+F1..F12 and Alt+F1..F12
constexpr int kKeyF1 = 0x70;      // the window's key code of F1

// The last seen byte of each message-key binding's button, to tell a new press.
uint8_t messageKeyState[kMessageKeys];

struct DefaultKey {
    int function;
    int key;
};
const DefaultKey kDefaultKeys[] = {
    {CONTROL_STEER_LEFT, 'J'},
    {CONTROL_STEER_RIGHT, 'K'},
    {CONTROL_THROTTLE, KEYCODE_MOUSE_LEFT},
    {CONTROL_BRAKE, KEYCODE_MOUSE_RIGHT},
    {CONTROL_SHIFT_UP, 'S'},
    {CONTROL_SHIFT_DOWN, 'X'},
    {CONTROL_CLUTCH, 'C'},
    {CONTROL_HANDBRAKE, 'Q'},
    {CONTROL_LEFT_VIEW, 'W'},
    {CONTROL_RIGHT_VIEW, 'E'},
    {CONTROL_REAR_VIEW, 'R'},
    {CONTROL_HORN, 'B'},
    {CONTROL_FLASH, 'G'},
    {CONTROL_RESET, KEYCODE_SPACE},
    {CONTROL_PIT_SPEED, 'L'},
    {CONTROL_TC_DISABLE, 'O'},
    {CONTROL_IGNITION, 'I'},
    {CONTROL_ZOOM_IN, '5'},
    {CONTROL_ZOOM_OUT, '6'},
};

int KeyHeld(int code)
{
    if (code < 0 || code >= KEYCODE_COUNT || !InputHooks.keyHeld)
        return 0;
    return InputHooks.keyHeld(code);
}

// The range test also covers the unbound value -1, so callers may pass a binding's button
// unchecked.
int ButtonHeld(int button)
{
    return button >= 0 && button < BUTTON_BYTES && ButtonBytes[button] != 0;
}

// A bound axis as -1..1 (an unbound one gives 0).
float Centred(const AxisBinding& b)
{
    // Only AXIS_NONE counts as unbound. The mouse axes are negative numbers too, so a test for
    // below zero would lose them.
    if (b.axis == AXIS_NONE)
        return 0.0f;
    const float v = AxisValue(b.axis);
    return b.invert ? -v : v;
}

// A bound axis as 0..1.
float Unit(const AxisBinding& b)
{
    // Leaving before the inversion matters: an unbound axis with invert set would otherwise read
    // as fully pressed. The default handbrake is such a case, with invert 1 and no axis.
    if (b.axis == AXIS_NONE)
        return 0.0f;
    const float v = AxisValue01(b.axis);
    // Inversion mirrors around one half here, so 0.2 becomes 0.8, where Centred changes the sign
    // instead.
    return b.invert ? 1.0f - v : v;
}

// Buttons bound to the message keys press Ctrl or Alt with F1..F12 once per press.
void MessageKeyButtons()
{
    for (int i = 0; i < kMessageKeys; i++) {
        const int button = KeyBindings[CONTROL_CTRL_F1 + i].button;
        // An unchanged byte means no new event, so a held button does not repeat its key.
        if (button < 0 || button >= BUTTON_BYTES || ButtonBytes[button] == messageKeyState[i])
            continue;
        // Releases are stored too, otherwise the next press would look unchanged and be dropped.
        messageKeyState[i] = ButtonBytes[button];
        if (messageKeyState[i] && InputHooks.injectKeyPress) {
            const int alt = i >= 12 ? 1 : 0;
            // The first twelve entries use Ctrl, the rest Alt. For i = 14, alt is 1 and 14 % 12 =
            // 2, which gives 0x72, so the button sends Alt+F3.
            InputHooks.injectKeyPress(alt ? 0 : 1, 0, alt, kKeyF1 + i % 12);
        }
    }
}

// The function's entry takes the value; every other entry holding it is cleared to none.
template <typename Entry, int N>
void AssignUnique(Entry (&table)[N], int16_t Entry::*field, int function, int value, int none)
{
    // An unknown function leaves the whole table alone, so no other function loses its binding to
    // a bad call.
    if (function < 0 || function >= N)
        return;
    for (int i = 0; i < N; i++) {
        // Assigning none clears just this function, because the branch below skips that value.
        // Assigning 'S' to the horn, in contrast, takes it away from shift up.
        if (i == function)
            table[i].*field = int16_t(value);
        else if (value != none && table[i].*field == value)
            table[i].*field = int16_t(none);
    }
}

}  // namespace

void SetDefaultKeys()
{
    for (KeyBinding& k : KeyBindings)
        k = KeyBinding{-1, -1};
    for (const DefaultKey& d : kDefaultKeys)
        KeyBindings[d.function].key = int16_t(d.key);
    // Only the axis number is reset, so the inverts of steering, the look axes and the combined
    // axis survive. Throttle, brake, clutch and handbrake get theirs set below.
    for (AxisBinding& a : AxisBindings)
        a.axis = AXIS_NONE;
    AxisBindings[AXIS_STEER].axis = 0;
    AxisBindings[AXIS_COMBINED].axis = 1;
    // Written directly rather than through AssignAxis, because the combined function already holds
    // axis 1 and would lose it. PedalAxesMode decides which of the two is read.
    AxisBindings[AXIS_THROTTLE] = AxisBinding{1, 1};
    AxisBindings[AXIS_BRAKE] = AxisBinding{2, 1};
    AxisBindings[AXIS_CLUTCH] = AxisBinding{4, 1};
    AxisBindings[AXIS_HANDBRAKE].invert = 1;
}

void AssignKey(int function, int key)
{
    AssignUnique(KeyBindings, &KeyBinding::key, function, key, -1);
}

void AssignButton(int function, int button)
{
    AssignUnique(KeyBindings, &KeyBinding::button, function, button, -1);
}

void AssignAxis(int function, int axis)
{
    AssignUnique(AxisBindings, &AxisBinding::axis, function, axis, AXIS_NONE);
}

void SetAxisInvert(int function, int invert)
{
    if (function >= 0 && function < AXIS_FUNCTIONS)
        AxisBindings[function].invert = invert ? 1 : 0;
}

int PollControls()
{
    // Both tests are needed: with no devices PollControllers returns 1 even when the controllers
    // are off. With no devices but the state set up, polling goes on, so mouse axes still work.
    if (!PollControllers() || ControllerState == CONTROLLERS_OFF)
        return 0;
    // Runs after the poll because it compares the fresh button bytes.
    MessageKeyButtons();

    AxisInputs& v = ControlValues;
    v.steer = Centred(AxisBindings[AXIS_STEER]);
    v.lookHeading = Centred(AxisBindings[AXIS_LOOK_HEADING]);
    v.lookPitch = Centred(AxisBindings[AXIS_LOOK_PITCH]);
    v.lookRoll = Centred(AxisBindings[AXIS_LOOK_ROLL]);
    v.clutch = Unit(AxisBindings[AXIS_CLUTCH]);
    v.handbrake = Unit(AxisBindings[AXIS_HANDBRAKE]);

    if (PedalAxesMode == PEDALS_COMBINED) {
        const AxisBinding& b = AxisBindings[AXIS_COMBINED];
        if (b.axis == AXIS_NONE) {
            v.throttle = v.brake = 0.0f;
            return 1;
        }
        // Pushing the axis below centre is throttle, above it brake.
        const float c = Centred(b);
        // One axis cannot press both pedals: c = -0.4 gives throttle 0.4 and brake 0, and c = 0.4
        // gives the reverse.
        v.throttle = c < 0.0f ? -c : 0.0f;
        v.brake = c < 0.0f ? 0.0f : c;
    } else if (PedalAxesMode == PEDALS_SEPARATE) {
        v.throttle = Unit(AxisBindings[AXIS_THROTTLE]);
        v.brake = Unit(AxisBindings[AXIS_BRAKE]);
    } else {
        // Throttle and brake keep their values in any other mode. Going on to the curves would
        // bend the same values again on every poll.
        return 1;
    }
    ApplyInputCurves();
    return 1;
}

float AxisFunctionCentred(int function)
{
    return function >= 0 && function < AXIS_FUNCTIONS ? Centred(AxisBindings[function]) : 0.0f;
}

float AxisFunctionUnit(int function)
{
    return function >= 0 && function < AXIS_FUNCTIONS ? Unit(AxisBindings[function]) : 0.0f;
}

void ApplyInputCurves()
{
    // Works in place on ControlValues, so it must run once per fresh reading. With k = 0.5 a pedal
    // at 0.5 becomes 0.0625 + 0.25 = 0.3125, while 0 and 1 stay where they are.
    const float k = InputHooks.combinedNonLinear ? InputHooks.combinedNonLinear() : 0.0f;
    if (k == 0.0f)
        return;
    // A cubic blend that softens the pedal near rest while keeping both ends.
    const float t = ControlValues.throttle, b = ControlValues.brake;
    ControlValues.throttle = t * t * t * k + t * (1.0f - k);
    ControlValues.brake = b * b * b * k + b * (1.0f - k);
}

int IsControlPressed(int function, int withKeys)
{
    if (function < 0 || function >= CONTROL_FUNCTIONS)
        return 0;
    const KeyBinding& k = KeyBindings[function];
    if (ButtonHeld(k.button))
        return 1;
    // The key counts only when the caller allows keys; a bound button counts either way.
    return withKeys && k.key >= 0 && KeyHeld(k.key) ? 1 : 0;
}

void KeyCodeName(int code, char* out)
{
    struct Named {
        int code;
        MessageId text;
    };
    static const Named kNames[] = {
        {-1, M_3a_oht_none},
        {0, M_3a_ass_zero},
        {KEYCODE_MOUSE_LEFT, M_3a_ass_mlft},
        {KEYCODE_MOUSE_RIGHT, M_3a_ass_mrgt},
        {KEYCODE_MOUSE_MIDDLE, M_3a_ass_mmid},
        {KEYCODE_WHEEL_UP, M_3a_ass_whup},
        {KEYCODE_WHEEL_DOWN, M_3a_ass_whdn},
        {KEYCODE_SPACE, M_3a_ass_spac},
        {KEYCODE_UP, M_3a_ass_upar},
        {KEYCODE_DOWN, M_3a_ass_dnar},
        {KEYCODE_RIGHT, M_3a_ass_rtar},
        {KEYCODE_LEFT, M_3a_ass_ltar},
        {KEYCODE_PAGE_UP, M_3a_ass_pgup},
        {KEYCODE_PAGE_DOWN, M_3a_ass_pgdn},
    };
    // Searched before the character rule, so that space and the codes above 255 get a name instead
    // of a number.
    for (const Named& n : kNames) {
        if (n.code == code) {
            std::snprintf(out, 32, "%s", Msg(n.text));
            return;
        }
    }
    // Other codes are characters; one outside them shows as its number.
    if (code > 32 && code < 256 && code != 127)
        std::snprintf(out, 32, "%c", code);
    else
        std::snprintf(out, 32, "[%d]", code);
}

int KeyNameCode(const char* name)
{
    if (!name)
        return 0;
    struct Named {
        const char* name;
        int code;
    };
    // These are window key codes, not the program codes stored in a KeyBinding: "up" gives 0x26
    // here, while KEYCODE_UP is 256.
    static const Named kNames[] = {
        {"up", 0x26},   {"down", 0x28},  {"right", 0x27}, {"left", 0x25}, {"less", 0xBC},
        {"more", 0xBE}, {"space", 0x20}, {"enter", 0x0D}, {"esc", 0x1B},  {"tab", 0x09},
    };
    for (const Named& n : kNames)
        if (EqualNoCase(name, n.name))
            return n.code;
    // Accepts one or two digits and nothing after them. "F12" gives n = 1, then 12, and returns
    // 0x7B; "F13" parses but fails the range test and ends as 0.
    if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9') {
        int n = name[1] - '0';
        if (name[2] >= '0' && name[2] <= '9' && !name[3])
            n = n * 10 + (name[2] - '0');
        else if (name[2])
            return 0;
        if (n >= 1 && n <= 12)
            return kKeyF1 + n - 1;
    }
    return 0;
}

void ResetMessageKeyStates(uint8_t value)
{
    // An entry whose button is up simply drops to 0 at the next poll, since only a change to a
    // non-zero byte sends a key.
    std::memset(messageKeyState, value, sizeof messageKeyState);
}
