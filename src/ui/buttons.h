// The per-frame button table of the interface. Every clickable and most displayed elements are
// buttons: the table is emptied at the start of each frame, refilled by the screens while they
// run, drawn by the interface pass and tested by the mouse events that end the frame. Later
// buttons lie on top of earlier ones.
//
// A button's four words hold, by type, an integer, a float's bits, a text, or a pointer to the
// value the button controls, so they are pointer-sized; callbacks get pointer-sized arguments
// for the same reason (a cycling option passes the address of its index).
#pragma once

#include <bit>
#include <cstdint>

struct Screen;
struct MouseState;
struct UiColour;

using ButtonWord = intptr_t;
// Called on a click with (owner, a, b) as the type says; the result is not used.
using ButtonCallback = int (*)(Screen* owner, intptr_t a, intptr_t b);

inline ButtonWord FloatWord(float f)
{
    return ButtonWord(std::bit_cast<uint32_t>(f));
}
inline float WordFloat(ButtonWord w)
{
    return std::bit_cast<float>(uint32_t(uint64_t(w)));
}
inline ButtonWord PtrWord(const void* p)
{
    return reinterpret_cast<ButtonWord>(p);
}
inline ButtonWord CallbackWord(ButtonCallback f)
{
    return reinterpret_cast<ButtonWord>(f);
}

// Button types.
enum : uint8_t {
    BT_PUSH = 0,
    BT_PUSH_LARGE = 1,
    BT_COLOUR_BOX = 2,
    BT_COLOURED = 3,
    BT_PUSH_VALUE = 4,
    BT_PUSH_NOTE = 5,
    BT_TAB = 6,
    BT_TITLE = 7,
    BT_ENTRY = 8,
    BT_ENTRY_HIDDEN = 9,
    BT_ENTRY_SINGLE = 10,
    BT_TEXT_CURSOR = 11,
    BT_NOTE = 12,
    BT_LABEL = 13,
    BT_ROW_LABEL = 14,
    BT_LABEL_RIGHT = 15,
    BT_BOXED_LEFT = 16,
    BT_BOXED_CENTRE = 17,
    BT_BOXED_RIGHT = 18,
    BT_FLOAT_RIGHT = 19,
    BT_FLOAT_LEFT = 20,
    BT_FLOAT_MILLI = 21,
    BT_ANGLE = 22,
    BT_HIDDEN_CURSOR = 23,
    BT_CYCLE = 24,
    BT_FLAG = 25,
    BT_CHOICE = 26,
    BT_HELP = 27,
    BT_SLIDER = 28,
    BT_SLIDER_MILLI = 29,
    BT_SLIDER_ANGLE = 30,
    BT_BYTE_BAR = 31,
    BT_BYTE_SLIDER = 32,
    BT_SHORT_VALUE = 33,
    BT_SCROLL_THUMB = 34,
    BT_BYTE_PLUS = 35,
    BT_BYTE_MINUS = 36,
    BT_SHORT_PLUS = 37,
    BT_SHORT_MINUS = 38,
    BT_FLOAT_PLUS = 39,
    BT_FLOAT_MINUS = 40,
    BT_SCROLL_UP = 41,
    BT_SCROLL_DOWN = 42,
    BT_SCROLL_AREA = 43,
    BT_INT_FORMAT = 44,
    BT_FLOAT_FORMAT = 45,
    BT_RECT = 46,
    BT_SWATCH = 47,
    BT_INT_LABEL = 48,
    BT_LAP_LABEL = 49,
    BT_LAP_BUTTON = 50,
    BT_STACKED = 51,
    BT_FLAG_ROW = 52,
    BT_CLICK_AREA = 53,
    BT_CHAR_CELL = 54,
    BT_FLAG_ICON = 55,
};

struct Button {
    float x1, y1, x2, y2;  // interface units; a point on an edge is inside
    ButtonWord value;
    ButtonWord text;
    ButtonWord value2, value3;
    uint8_t type;
    uint8_t valueKind;  // type 33: 0 the u16 is the number, else 0..65534 maps onto the range
    uint8_t rangeLo, rangeHi;  // type 32: the byte range
    uint8_t codePage;          // of text: the language's, 0 (Latin 1) or 10
    const UiColour* colour;    // text colour (the box's for types 2, 3, 47); null is white
    Screen* owner;             // null: the generic click types let clicks through
    ButtonCallback callback;
};

constexpr int BUTTON_MAX = 1024;
extern Button Buttons[BUTTON_MAX];
extern int ButtonCount;
// The back-button flag: a back button is on screen this frame; ButtonsReset clears it.
extern int BottomCornerUse;
// A click was executed this frame: later events wait for the next ButtonsReset.
extern int ButtonsHandled;

// The pending press: the button-down code (0 none) and the pointer where it was accepted.
struct PendingPress {
    int code;
    float x, y;
};
extern PendingPress ButtonPress;

// Kinds of value drag.
enum : int { DRAG_NONE = 0, DRAG_FLOAT = 1, DRAG_BYTE = 2, DRAG_SHORT = 3, DRAG_SCROLL = 4 };
struct ValueDragState {
    int kind;
    Screen* owner;
    ButtonCallback callback;
    int lastX, startX, startY;  // pointer pixels
    float startFloat;
    uint8_t startByte;
    uint16_t startShort;
    int32_t startInt;
    void* target;
    float minimum, maximum;  // float range
    float step;              // from FormatStep; 0 no snapping
    float factor;            // 1.0
    uint8_t rangeLo, rangeHi;
    uint8_t valueKind;
    int intMinimum, intMaximum;
    int span;  // pixels
    int scrollTotal, scrollSpan;
};
extern ValueDragState ValueDrag;

// Copy stores of Ctrl+right click, pasted with Shift+right click.
extern int32_t CopiedInt;
extern float CopiedFloat;
extern uint8_t CopiedColour[4];

// Adders: each appends one button (nothing once the table is full) with the rest zeroed.
void AddButton(Screen* owner, float x1, float y1, float x2, float y2, ButtonWord value,
               ButtonWord text, ButtonWord value2, ButtonWord value3, int type,
               const UiColour* colour, ButtonCallback callback);
void AddButtonLatin(Screen* owner, float x1, float y1, float x2, float y2, ButtonWord value,
                    ButtonWord text, ButtonWord value2, ButtonWord value3, int type,
                    const UiColour* colour, ButtonCallback callback);
void AddButtonCp10(Screen* owner, float x1, float y1, float x2, float y2, ButtonWord value,
                   ButtonWord text, ButtonWord value2, ButtonWord value3, int type,
                   const UiColour* colour, ButtonCallback callback);
// A 16-bit value control (type 33) over *target, shown in minimum..maximum through format.
void AddValueButton(Screen* owner, float x1, float y1, float x2, float y2, uint16_t* target,
                    float minimum, float maximum, const char* format, int valueKind,
                    const UiColour* colour, ButtonCallback callback);
// A byte slider (type 32) over rangeLo..rangeHi, shown as minimum..maximum through format.
void AddSliderButton(Screen* owner, float x1, float y1, float x2, float y2, uint8_t* target,
                     float minimum, float maximum, const char* format, int rangeLo, int rangeHi,
                     const UiColour* colour, ButtonCallback callback);

// Empties the frame's button table; once per frame before the screens run.
void ButtonsReset();
// The mouse handler every screen uses: 1 when the event was used, 0 when not, during a drag
// the drag kind.
int ButtonsUpdate(Screen* screen, const MouseState& mouse);
// Ends a running value drag with the value it started from (the callback hears of it): 1, and
// the key that ended it is dropped; 0 when no drag ran.
int CancelValueDrag();
// With a step set, value to the nearest step; then clamped to minimum..maximum.
float SnapValue(float minimum, float value, float maximum);
// Sets and returns the step of a float control from its format: 0.1 to the power N after
// "%.N", times 1 (type 28), 1000 (29) or pi/180 (30); 0 without such a precision.
float FormatStep(const char* format, int type);

// Results of typed entry, called by the text-entry dialog with the text and the button type.
void EnterFloatValue(Screen* owner, const char* text, int type);
void EnterByteValue(Screen* owner, const char* text, int type);
void EnterShortValue(Screen* owner, const char* text, int type);

// Translatable texts of typed entry.
inline constexpr const char kEnterNewValueFor[] = "Enter new value for %s";
inline constexpr const char kValueTooLow[] = "New value is too low";
inline constexpr const char kValueTooHigh[] = "New value is too high";
