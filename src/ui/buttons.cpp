// The button table and its mouse handling: clicks, value drags, steppers, the wheel, typed
// value entry and the copy and paste of values.
#include "ui/buttons.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/session.h"
#include "core/strings.h"
#include "sound/sound.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

// Turns mouse events into actions on a flat table of buttons, which the adders fill through Append
// after each ButtonsReset. ButtonsUpdate serves a running drag first, then the wheel, then tests
// presses and releases from the last button added to the first. Ordinary buttons remember the
// press in ButtonPress and run ExecuteClick on release, while value controls act on the press
// itself by starting a drag, opening typed entry, copying or pasting. ValueDrag is shared by drags
// and typed entry: the Enter functions write to whatever target RememberTarget stored last, so it
// has to be filled before the dialog opens.
Button Buttons[BUTTON_MAX];
int ButtonCount = 0;
int BottomCornerUse = 0;
int ButtonsHandled = 0;
PendingPress ButtonPress;
ValueDragState ValueDrag;
int32_t CopiedInt = 0;
float CopiedFloat = 0.0f;
uint8_t CopiedColour[4] = {};

namespace {

constexpr float kPi = 3.14159265358979f;
// The ratio form of the 16-bit steppers: 0..65534 stands for 0.5..7.5.
constexpr float kRatioLow = 0.5f, kRatioHigh = 7.5f;

// The text buffer and its length that a text-entry button's dialog writes back into.
char* entryBuffer = nullptr;
int entryMax = 0;

// Drops the button without notice when the table is full, so a caller that goes on to edit the
// newest entry must test for room first.
void Append(Screen* owner, float x1, float y1, float x2, float y2, ButtonWord value,
            ButtonWord text, ButtonWord value2, ButtonWord value3, int type, int codePage,
            const UiColour* colour, ButtonCallback callback)
{
    if (ButtonCount >= BUTTON_MAX)
        return;
    Button& b = Buttons[ButtonCount++];
    // The slot may still hold a button of an earlier frame. Clearing it also zeroes valueKind,
    // rangeLo and rangeHi, which have no parameter here and are set afterwards by the adders that
    // use them.
    b = Button{};
    b.x1 = x1;
    b.y1 = y1;
    b.x2 = x2;
    b.y2 = y2;
    b.value = value;
    b.text = text;
    b.value2 = value2;
    b.value3 = value3;
    b.type = uint8_t(type);
    b.codePage = uint8_t(codePage);
    b.colour = colour;
    b.owner = owner;
    b.callback = callback;
}

// Neighbours that share an edge both contain a pointer lying on it; the order of the search then
// decides which one gets the event.
bool Inside(const Button& b, float x, float y)
{
    return b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2;
}

// Rounds to the nearest integer, halves to the even neighbour (the default rounding mode).
int Nearest(float v)
{
    return int(std::lrint(v));
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void Call(ButtonCallback callback, Screen* owner, intptr_t a, intptr_t b)
{
    if (callback)
        callback(owner, a, b);
}

// For a word that holds a second callback as a pointer, with 0 meaning none. It learns only the
// owner, since both arguments are 0.
void CallWord(ButtonWord function, Screen* owner)
{
    if (function)
        reinterpret_cast<ButtonCallback>(function)(owner, 0, 0);
}

// Integer range of a 16-bit control.
void ShortRange(const Button& b, int* lo, int* hi)
{
    // With a valueKind the stored number is a position within the range, so the float limits
    // matter only for showing and typing. Without one the limits are themselves the stored
    // numbers.
    if (b.valueKind) {
        *lo = 0;
        *hi = 65534;
    } else {
        *lo = Nearest(WordFloat(b.text));
        *hi = Nearest(WordFloat(b.value2));
    }
}

// Copies what is needed out of the button, because a drag or dialog outlasts the frame and the
// table slot may by then hold another button. The step is not copied: ButtonsUpdate sets it for
// the float sliders.
void RememberTarget(const Button& b)
{
    ValueDrag.owner = b.owner;
    ValueDrag.callback = b.callback;
    ValueDrag.target = reinterpret_cast<void*>(b.value);
    ValueDrag.minimum = WordFloat(b.text);
    ValueDrag.maximum = WordFloat(b.value2);
    ValueDrag.rangeLo = b.rangeLo;
    ValueDrag.rangeHi = b.rangeHi;
    ValueDrag.valueKind = b.valueKind;
}

// Common start of all four drag kinds. The caller must then store the start value that belongs to
// the kind, because UpdateDrag adds the whole movement to it and CancelValueDrag writes it back.
void StartDrag(const Button& b, int kind)
{
    RememberTarget(b);
    ValueDrag.kind = kind;
    ValueDrag.startX = ValueDrag.lastX = MousePixelX;
    ValueDrag.startY = MousePixelY;
    ValueDrag.factor = 1.0f;
    // The track's width in pixels: the interface spans the window's width.
    ValueDrag.span = Nearest((b.x2 - b.x1) * 0.5f * float(ScreenWidth));
    // UpdateDrag divides by the span, so a very narrow track must not give 0. A track 0.5 units
    // wide in a 1920 pixel window spans 0.5 * 0.5 * 1920 = 480 pixels.
    if (ValueDrag.span < 1)
        ValueDrag.span = 1;
}

void StartByteDrag(const Button& b, int lo, int hi)
{
    StartDrag(b, DRAG_BYTE);
    ValueDrag.startByte = *reinterpret_cast<uint8_t*>(b.value);
    ValueDrag.intMinimum = lo;
    ValueDrag.intMaximum = hi;
}

// The typed entry of a value control: the current value through the control's format is the
// dialog's title.
void OpenTypedEntry(const Button& b, EntryCallback result)
{
    // Has to happen before the dialog opens: its result function gets only the owner, the text and
    // the type, and finds the target and limits in ValueDrag.
    RememberTarget(b);
    float minimum = WordFloat(b.text), maximum = WordFloat(b.value2);
    float shown = 0.0f;
    switch (b.type) {
    case BT_SLIDER: shown = *reinterpret_cast<float*>(b.value); break;
    // The stored value is a thousand times the shown one: 2500 shows as 2.5. EnterFloatValue
    // multiplies it back.
    case BT_SLIDER_MILLI: shown = *reinterpret_cast<float*>(b.value) * 0.001f; break;
    // Stored in radians, shown in degrees.
    case BT_SLIDER_ANGLE: shown = *reinterpret_cast<float*>(b.value) * 180.0f / kPi; break;
    case BT_BYTE_SLIDER: {
        int byte = *reinterpret_cast<uint8_t*>(b.value);
        int range = int(b.rangeHi) - int(b.rangeLo);
        // Maps the byte range onto the shown range: byte 70 of 20..120 with limits 0..10 shows 0 +
        // 10 * 50 / 100 = 5. An empty byte range shows the minimum instead of dividing by zero.
        shown = range ? minimum + (maximum - minimum) * float(byte - b.rangeLo) / float(range)
                      : minimum;
        break;
    }
    case BT_SHORT_VALUE: {
        int v = *reinterpret_cast<uint16_t*>(b.value);
        // With limits -10..10 a stored 32767 is half of 65534 and shows as 0.
        shown = b.valueKind ? minimum + (maximum - minimum) * float(v) / 65534.0f : float(v);
        break;
    }
    default: break;
    }
    char number[64];
    // The number is given twice so that a format may show it twice.
    std::snprintf(number, sizeof number, reinterpret_cast<const char*>(b.value3), double(shown),
                  double(shown));
    char title[128];
    std::snprintf(title, sizeof title, kEnterNewValueFor, number);
    // The button type travels through the dialog and returns as the type argument of the result
    // function, where EnterFloatValue needs it to convert the unit.
    TextEntryDialog(b.owner, result, title, 16, b.type, "", 0, ENTRY_TEXT, nullptr);
}

// Runs when the dialog delivers its text, so it finds the destination in entryBuffer and entryMax,
// not in a button. Text longer than entryMax is cut.
void EntryCopyBack(Screen*, const char* text, int)
{
    if (!entryBuffer || !text)
        return;
    // The buffer holds the maximum length and its terminator.
    std::snprintf(entryBuffer, size_t(entryMax) + 1, "%s", text);
}

// Here value is the character buffer, value2 its maximum length without the terminator and value3
// the dialog's title. The buffer needs value2 + 1 bytes and must outlive the dialog.
void OpenEntryForButton(const Button& b, int kind)
{
    entryBuffer = reinterpret_cast<char*>(b.value);
    entryMax = int(b.value2);
    if (!entryBuffer || entryMax < 0)
        return;
    TextEntryDialog(b.owner, EntryCopyBack, reinterpret_cast<const char*>(b.value3), entryMax, 0,
                    entryBuffer, 0, kind, nullptr);
}

// The words text and value2 are the first visible row and the one after the last, and value3 is
// the total.
void ScrollBy(const Button& b, int delta)
{
    int32_t* position = reinterpret_cast<int32_t*>(b.value);
    if (!position)
        return;
    int last = int(b.value3) - (int(b.value2) - int(b.text));  // total - visible
    int p = *position + delta;
    // A step past the end is refused, not clamped. With 100 rows and 20 visible the last position
    // is 80, so one more step down from 80 stays there, and a position already beyond the end is
    // not pulled back.
    if (delta > 0 && p > last)
        p = *position;
    if (p < 0)
        p = 0;
    *position = p;
}

// Steps in thousandths of the ratio, not in stored units, of which one thousandth is about 9.36.
// From 0 the ratio is 0.5, or 500 thousandths; one step gives 0.501, stored as 9. Reading 9 back
// gives 0.50096, which rounds to 501 again, so repeated steps do not drift.
void StepRatio(uint16_t* target, int step)
{
    float r = kRatioLow + float(*target) / 65534.0f * (kRatioHigh - kRatioLow);
    int n = Nearest(r * 999.99994f) + step;
    r = float(n) * 0.001f;
    if (r < kRatioLow)
        r = kRatioLow;
    if (r > kRatioHigh)
        r = kRatioHigh;
    *target = uint16_t(Nearest((r - kRatioLow) * 65534.0f / (kRatioHigh - kRatioLow)));
}

// The code is that of the press, not of the release, so callbacks that receive it can tell which
// button and modifier keys were used.
void ExecuteClick(const Button& b, int code)
{
    // The low two bits name the mouse button: a right click steps by ten, whatever modifier bits
    // are set.
    const int step = (code & 3) == 2 ? 10 : 1;
    switch (b.type) {
    case BT_PUSH:
    case BT_PUSH_LARGE:
    case BT_COLOUR_BOX:
    case BT_BOXED_LEFT:
    case BT_BOXED_CENTRE:
    case BT_BOXED_RIGHT:
    case BT_CHAR_CELL: Call(b.callback, b.owner, code, b.value); return;
    case BT_ENTRY: OpenEntryForButton(b, ENTRY_TEXT); return;
    case BT_ENTRY_HIDDEN: OpenEntryForButton(b, ENTRY_MASKED); return;
    case BT_ENTRY_SINGLE: OpenEntryForButton(b, ENTRY_SINGLE); return;
    case BT_CYCLE:
    case BT_FLAG:
    case BT_CHOICE:
        // The first callback gets value2 and then value, the reverse of the member order. The
        // optional one in value3 runs after it and so sees its effect.
        Call(b.callback, b.owner, b.value2, b.value);
        CallWord(b.value3, b.owner);
        return;
    case BT_BYTE_PLUS:
    case BT_BYTE_MINUS: {
        uint8_t* v = reinterpret_cast<uint8_t*>(b.value);
        int limit = int(b.value3);
        // Computed as an int so that it cannot wrap: 250 plus 10 is 260, which the limit brings
        // back to 255.
        int n = *v + (b.type == BT_BYTE_PLUS ? step : -step);
        // The limit in value3 is the highest value for a plus button and the lowest for a minus
        // button.
        n = b.type == BT_BYTE_PLUS ? (n > limit ? limit : n) : (n < limit ? limit : n);
        *v = uint8_t(Clamp(n, 0, 255));
        Call(b.callback, b.owner, 0, 0);
        return;
    }
    case BT_SHORT_PLUS:
    case BT_SHORT_MINUS: {
        uint16_t* v = reinterpret_cast<uint16_t*>(b.value);
        const int sign = b.type == BT_SHORT_PLUS ? 1 : -1;
        // A nonzero value2 marks the target as a ratio; value3 is then ignored, because StepRatio
        // has its own limits.
        if (b.value2) {
            StepRatio(v, sign * step);
        } else {
            int limit = int(b.value3);
            int n = *v + sign * step;
            n = sign > 0 ? (n > limit ? limit : n) : (n < limit ? limit : n);
            *v = uint16_t(Clamp(n, 0, 65535));
        }
        Call(b.callback, b.owner, 0, 0);
        return;
    }
    case BT_FLOAT_PLUS:
    case BT_FLOAT_MINUS: {
        float* v = reinterpret_cast<float*>(b.value);
        float unit = WordFloat(b.value2), limit = WordFloat(b.value3);
        // A unit of 0 would divide by zero. The value then stays as it is, but the callback is
        // still called.
        if (unit != 0.0f) {
            const int sign = b.type == BT_FLOAT_PLUS ? 1 : -1;
            // Moves along multiples of the unit: 0.27 with unit 0.1 rounds to 3, and one step up
            // gives 0.4, not 0.37.
            float n = float(Nearest(*v / unit) + sign * step) * unit;
            if (sign > 0 && n > limit)
                n = limit;
            if (sign < 0 && n < limit)
                n = limit;
            *v = n;
        }
        Call(b.callback, b.owner, 0, 0);
        return;
    }
    case BT_SCROLL_UP: ScrollBy(b, -1); return;
    case BT_SCROLL_DOWN: ScrollBy(b, 1); return;
    case BT_INT_FORMAT:
    case BT_FLOAT_FORMAT: Call(b.callback, b.owner, code, b.value2); return;
    default:
        // Push buttons with a value, labels, readouts and the help button.
        Call(b.callback, b.owner, b.value2, b.value);
        return;
    }
}

// A drag follows the pointer; only a move changes the value.
void UpdateDrag(const MouseState& mouse)
{
    // Without this test a press held still could already change a float value, since snapping
    // moves a start value that lies between two steps.
    if (mouse.dx == 0 && mouse.dy == 0 && MousePixelX == ValueDrag.lastX)
        return;
    ValueDrag.lastX = MousePixelX;
    // Measured from the press and not from the previous event, so that rounding does not build up
    // during a long drag.
    const int dx = MousePixelX - ValueDrag.startX;
    switch (ValueDrag.kind) {
    case DRAG_FLOAT: {
        float* v = static_cast<float*>(ValueDrag.target);
        float range = ValueDrag.maximum - ValueDrag.minimum;
        // With range 0..10, a span of 200 pixels and a start of 2, moving 50 pixels gives 2 + 10 *
        // 50 / 200 = 4.5 before snapping.
        float n = SnapValue(ValueDrag.minimum,
                            ValueDrag.startFloat +
                                range * ValueDrag.factor * float(dx) / float(ValueDrag.span),
                            ValueDrag.maximum);
        // Movement within one step leaves the value equal, and the callback is then not bothered.
        if (n != *v) {
            *v = n;
            Call(ValueDrag.callback, ValueDrag.owner, 0, 0);
        }
        return;
    }
    case DRAG_BYTE:
    case DRAG_SHORT: {
        int range = ValueDrag.intMaximum - ValueDrag.intMinimum;
        int start = ValueDrag.kind == DRAG_BYTE ? ValueDrag.startByte : ValueDrag.startShort;
        // Whole-number arithmetic that drops the fraction: start 100, range 0..255, span 200 and
        // 10 pixels give 100 + 2550 / 200 = 112.
        int n =
            Clamp(start + dx * range / ValueDrag.span, ValueDrag.intMinimum, ValueDrag.intMaximum);
        if (ValueDrag.kind == DRAG_BYTE) {
            uint8_t* v = static_cast<uint8_t*>(ValueDrag.target);
            if (*v == n)
                return;
            *v = uint8_t(Clamp(n, 0, 255));
        } else {
            uint16_t* v = static_cast<uint16_t*>(ValueDrag.target);
            if (*v == n)
                return;
            *v = uint16_t(Clamp(n, 0, 65535));
        }
        Call(ValueDrag.callback, ValueDrag.owner, 0, 0);
        return;
    }
    case DRAG_SCROLL: {
        int visible = ValueDrag.intMaximum - ValueDrag.intMinimum;
        // Moving by scrollSpan pixels scrolls by one visible page: with 20 rows visible and a span
        // of 100, 50 pixels make 10 rows.
        int delta = (MousePixelY - ValueDrag.startY) * visible / ValueDrag.scrollSpan;
        if (delta) {
            int32_t* v = static_cast<int32_t*>(ValueDrag.target);
            int last = ValueDrag.scrollTotal - visible;
            int p = ValueDrag.startInt + delta;
            if (p > last)
                p = last;
            // Must follow the upper limit: 5 rows with 20 visible make last -15, and this test
            // brings the position back to 0.
            if (p < 0)
                p = 0;
            *v = p;
        }
        return;
    }
    default: return;
    }
}

}  // namespace

// Takes the language's code page as it is now; a later change of language does not alter buttons
// already in the table.
void AddButton(Screen* owner, float x1, float y1, float x2, float y2, ButtonWord value,
               ButtonWord text, ButtonWord value2, ButtonWord value3, int type,
               const UiColour* colour, ButtonCallback callback)
{
    Append(owner, x1, y1, x2, y2, value, text, value2, value3, type, LangCodePage, colour,
           callback);
}

void AddButtonLatin(Screen* owner, float x1, float y1, float x2, float y2, ButtonWord value,
                    ButtonWord text, ButtonWord value2, ButtonWord value3, int type,
                    const UiColour* colour, ButtonCallback callback)
{
    Append(owner, x1, y1, x2, y2, value, text, value2, value3, type, 0, colour, callback);
}

void AddButtonCp10(Screen* owner, float x1, float y1, float x2, float y2, ButtonWord value,
                   ButtonWord text, ButtonWord value2, ButtonWord value3, int type,
                   const UiColour* colour, ButtonCallback callback)
{
    Append(owner, x1, y1, x2, y2, value, text, value2, value3, type, 10, colour, callback);
}

void AddValueButton(Screen* owner, float x1, float y1, float x2, float y2, uint16_t* target,
                    float minimum, float maximum, const char* format, int valueKind,
                    const UiColour* colour, ButtonCallback callback)
{
    // When the table is full Append adds nothing, and the line after it would change the valueKind
    // of an unrelated button.
    if (ButtonCount >= BUTTON_MAX)
        return;
    Append(owner, x1, y1, x2, y2, PtrWord(target), FloatWord(minimum), FloatWord(maximum),
           PtrWord(format), BT_SHORT_VALUE, LangCodePage, colour, callback);
    Buttons[ButtonCount - 1].valueKind = uint8_t(valueKind);
}

void AddSliderButton(Screen* owner, float x1, float y1, float x2, float y2, uint8_t* target,
                     float minimum, float maximum, const char* format, int rangeLo, int rangeHi,
                     const UiColour* colour, ButtonCallback callback)
{
    // Tested here as well as in Append, since the byte range would otherwise land in the last
    // button of a full table.
    if (ButtonCount >= BUTTON_MAX)
        return;
    Append(owner, x1, y1, x2, y2, PtrWord(target), FloatWord(minimum), FloatWord(maximum),
           PtrWord(format), BT_BYTE_SLIDER, LangCodePage, colour, callback);
    // Both limits are cut to a byte, so they must lie in 0..255; 256 would become 0.
    Buttons[ButtonCount - 1].rangeLo = uint8_t(rangeLo);
    Buttons[ButtonCount - 1].rangeHi = uint8_t(rangeHi);
}

// ButtonPress and ValueDrag are left alone on purpose, because a press and its release, or a drag,
// may span several frames.
void ButtonsReset()
{
    ButtonCount = 0;
    ButtonsHandled = 0;
    BottomCornerUse = 0;
}

// The step comes from ValueDrag and not from a parameter, so it must belong to the same control.
// Clamping comes last so that a limit between two steps can be reached: with step 0.1 and maximum
// 0.25, 0.29 snaps to 0.3 and ends at 0.25.
float SnapValue(float minimum, float value, float maximum)
{
    if (ValueDrag.step != 0.0f)
        value = float(Nearest(value / ValueDrag.step)) * ValueDrag.step;
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

// Only returns the step; ButtonsUpdate stores it. "%.2f" gives 0.01, or 10 for a slider in
// thousandths, because the step is in stored units. Only the first percent sign counts, and a
// width before the point, as in "%5.2f", gives 0 and so no snapping.
float FormatStep(const char* format, int type)
{
    if (!format)
        return 0.0f;
    const char* p = std::strchr(format, '%');
    if (!p || p[1] != '.' || p[2] < '0' || p[2] > '9')
        return 0.0f;
    // The nearest float to 10^-N, not a product of rounded tenths.
    float step = float(std::pow(10.0, -double(p[2] - '0')));
    if (type == BT_SLIDER_MILLI)
        step *= 1000.0f;
    else if (type == BT_SLIDER_ANGLE)
        step *= kPi / 180.0f;
    return step;
}

int CancelValueDrag()
{
    if (ValueDrag.kind == DRAG_NONE)
        return 0;
    // The kind tells which start member was filled and how wide the target is, so each case must
    // match the way the drag was started.
    switch (ValueDrag.kind) {
    case DRAG_FLOAT: *static_cast<float*>(ValueDrag.target) = ValueDrag.startFloat; break;
    case DRAG_BYTE: *static_cast<uint8_t*>(ValueDrag.target) = ValueDrag.startByte; break;
    case DRAG_SHORT: *static_cast<uint16_t*>(ValueDrag.target) = ValueDrag.startShort; break;
    case DRAG_SCROLL: *static_cast<int32_t*>(ValueDrag.target) = ValueDrag.startInt; break;
    default: break;
    }
    // Cleared before the callback, so that a callback which cancels again finds no drag and does
    // not recurse.
    ValueDrag.kind = DRAG_NONE;
    Call(ValueDrag.callback, ValueDrag.owner, 0, 0);
    return 1;
}

int ButtonsUpdate(Screen*, const MouseState& mouse)
{
    if (QuitRequested || !GraphicsWanted)
        return 0;
    // Comes before the test for button and wheel events, because a drag is driven by plain
    // movement and goes on even when the pointer has left the control.
    if (ValueDrag.kind != DRAG_NONE) {
        // A right press during a drag takes the change back.
        if (mouse.rightHeld) {
            CancelValueDrag();
            return 1;
        }
        // Letting go keeps the value reached; the callback has already heard of each change.
        if (!mouse.leftHeld) {
            ValueDrag.kind = DRAG_NONE;
            return 0;
        }
        UpdateDrag(mouse);
        return ValueDrag.kind;
    }
    if (!mouse.buttonDown && !mouse.buttonUp && !mouse.wheel)
        return 0;
    // After an executed click the table may no longer match the program's state, so nothing more
    // is taken from it until ButtonsReset. The pending press is dropped too, lest a later release
    // complete it.
    if (ButtonCount == 0 || ButtonsHandled) {
        ButtonPress = PendingPress{};
        return 0;
    }
    const float x = MouseX, y = MouseY;
    if (mouse.wheel) {
        // The wheel goes to the first matching area added, whereas clicks below search from the
        // last.
        for (int i = 0; i < ButtonCount; i++) {
            const Button& b = Buttons[i];
            if (b.type == BT_SCROLL_AREA && Inside(b, x, y)) {
                ScrollBy(b, mouse.wheel == 1 ? -1 : 1);
                return 1;
            }
        }
    }
    if (!mouse.buttonDown && !mouse.buttonUp)
        return 0;
    const int down = mouse.buttonDown;
    // The low two bits are the mouse button, 4 is Ctrl and 8 is Shift: 2 opens typed entry, 6
    // copies, 10 pastes and 14 copies, as Ctrl wins. A left press counts with any modifier. On a
    // release down is 0 and all four flags are false.
    const bool leftPress = (down & 3) == 1;
    const bool rightPress = down == 2;
    const bool copy = (down & 3) == 2 && (down & 4);
    const bool paste = (down & 3) == 2 && !(down & 4) && (down & 8);
    for (int i = ButtonCount - 1; i >= 0; i--) {
        const Button& b = Buttons[i];
        if (!Inside(b, x, y))
            continue;
        switch (b.type) {
        case BT_SLIDER:
        case BT_SLIDER_MILLI:
        case BT_SLIDER_ANGLE: {
            float* v = reinterpret_cast<float*>(b.value);
            // Set before any branch because dragging, pasting and the later typed entry all snap
            // through ValueDrag.step.
            ValueDrag.step = FormatStep(reinterpret_cast<const char*>(b.value3), b.type);
            if (leftPress) {
                StartDrag(b, DRAG_FLOAT);
                ValueDrag.startFloat = *v;
            } else if (rightPress) {
                if (b.value3 && b.owner)
                    OpenTypedEntry(b, EnterFloatValue);
            } else if (copy) {
                CopiedFloat = *v;
            } else if (paste) {
                *v = SnapValue(WordFloat(b.text), CopiedFloat, WordFloat(b.value2));
                // A paste passes 10 where drags and typed entry pass 0, so the callback can tell
                // them apart.
                Call(b.callback, b.owner, 10, 0);
            }
            return 1;
        }
        case BT_BYTE_BAR:
        case BT_BYTE_SLIDER: {
            uint8_t* v = reinterpret_cast<uint8_t*>(b.value);
            // A byte bar has its range as integers in its words; in a byte slider those words hold
            // the shown float limits, so the range lies in rangeLo and rangeHi.
            int lo = b.type == BT_BYTE_BAR ? int(b.text) : b.rangeLo;
            int hi = b.type == BT_BYTE_BAR ? int(b.value2) : b.rangeHi;
            if (leftPress) {
                StartByteDrag(b, lo, hi);
            } else if (rightPress && b.type == BT_BYTE_SLIDER && b.value3) {
                OpenTypedEntry(b, EnterByteValue);
            } else if (copy) {
                // Byte and 16-bit controls share this store, so a paste must clamp: 5000 copied
                // from a 16-bit control becomes 255 in a byte control of 0..255.
                CopiedInt = *v;
            } else if (paste) {
                *v = uint8_t(Clamp(Clamp(CopiedInt, lo, hi), 0, 255));
                Call(b.callback, b.owner, 10, 0);
            }
            // Unlike the float sliders, the search continues with the buttons underneath.
            continue;
        }
        case BT_SHORT_VALUE: {
            uint16_t* v = reinterpret_cast<uint16_t*>(b.value);
            int lo, hi;
            ShortRange(b, &lo, &hi);
            if (leftPress) {
                StartDrag(b, DRAG_SHORT);
                ValueDrag.startShort = *v;
                ValueDrag.intMinimum = lo;
                ValueDrag.intMaximum = hi;
            } else if (rightPress && b.value3) {
                OpenTypedEntry(b, EnterShortValue);
            } else if (copy) {
                CopiedInt = *v;
            } else if (paste) {
                *v = uint16_t(Clamp(Clamp(CopiedInt, lo, hi), 0, 65535));
                Call(b.callback, b.owner, 10, 0);
            }
            continue;
        }
        case BT_SCROLL_THUMB:
            if (leftPress && b.value) {
                StartDrag(b, DRAG_SCROLL);
                ValueDrag.startInt = *reinterpret_cast<int32_t*>(b.value);
                ValueDrag.intMinimum = int(b.text);
                ValueDrag.intMaximum = int(b.value2);
                ValueDrag.scrollTotal = int(b.value3);
                int visible = int(b.value2) - int(b.text);
                // The share of the track's pixel height that the visible rows take: 20 of 100 rows
                // on a track 1 unit high in a 1000 pixel window give 20 * 0.5 / 100 * 1000 = 100
                // pixels. A total of 0 must not be divided by.
                ValueDrag.scrollSpan = b.value3 > 0
                                           ? Nearest(float(visible) * 0.5f / float(b.value3) *
                                                     (b.y2 - b.y1) * float(ScreenHeight))
                                           : 0;
                if (ValueDrag.scrollSpan < 1)
                    ValueDrag.scrollSpan = 1;
            }
            continue;
        case BT_SCROLL_AREA: continue;
        case BT_SWATCH:
            if (b.colour && copy) {
                std::memcpy(CopiedColour, b.colour, 4);
            } else if (b.colour && paste) {
                // Writes through the button's colour pointer, so a swatch that can be pasted into
                // must point at writable colour data.
                std::memcpy(const_cast<UiColour*>(b.colour), CopiedColour, 4);
                Call(b.callback, b.owner, 10, 0);
            }
            continue;
        default: break;
        }
        if (!b.owner)
            continue;
        // A press is only remembered; the action waits for the release, so the user can still move
        // away to abandon it.
        if (down) {
            PlayUiSample(0);
            ButtonPress = PendingPress{down, x, y};
            return 1;
        }
        // Compares positions and not table indices, because the table may have been refilled
        // between press and release. The button under the release must also contain the point of
        // the press.
        if (ButtonPress.code && Inside(b, ButtonPress.x, ButtonPress.y)) {
            // The flag is set and the press cleared before the callback runs, so the click cannot
            // be executed twice if the callback leads to further mouse handling.
            ButtonsHandled = 1;
            const int code = ButtonPress.code;
            ButtonPress = PendingPress{};
            ExecuteClick(b, code);
            return 1;
        }
        // Released over a different button than the one pressed: the click is abandoned.
        ButtonPress = PendingPress{};
        return 1;
    }
    // A release over no accepting button also ends the press, or a later release could complete
    // it.
    if (!down)
        ButtonPress = PendingPress{};
    return 0;
}

// A typed number outside the control's range is refused with a message over its owner.
static bool TypedValueInRange(Screen* owner, float number)
{
    if (number < ValueDrag.minimum) {
        ShowDialogMessage(owner, kValueTooLow);
        return false;
    }
    if (number > ValueDrag.maximum) {
        ShowDialogMessage(owner, kValueTooHigh);
        return false;
    }
    return true;
}

// Converts the typed number to the stored unit before the range check, since the limits are in
// that unit: 2.5 becomes 2500, and 90 degrees about 1.5708. Empty text leaves the value alone and
// calls nothing.
void EnterFloatValue(Screen* owner, const char* text, int type)
{
    if (!text || !text[0] || !ValueDrag.target)
        return;
    float number = ParseFloat(text);
    if (type == BT_SLIDER_MILLI)
        number *= 1000.0f;
    else if (type == BT_SLIDER_ANGLE)
        number *= kPi / 180.0f;
    if (!TypedValueInRange(owner, number))
        return;
    *static_cast<float*>(ValueDrag.target) =
        SnapValue(ValueDrag.minimum, number, ValueDrag.maximum);
    Call(ValueDrag.callback, owner, 0, 0);
}

void EnterByteValue(Screen* owner, const char* text, int)
{
    if (!text || !text[0] || !ValueDrag.target)
        return;
    float number = ParseFloat(text);
    if (!TypedValueInRange(owner, number))
        return;
    float range = ValueDrag.maximum - ValueDrag.minimum;
    // Stays the result when the shown range is empty and cannot be divided by.
    int byte = ValueDrag.rangeLo;
    // The reverse of the mapping in OpenTypedEntry: 5 within 0..10 on bytes 20..120 gives 0.5 *
    // 100 + 20 = 70.
    if (range > 0.0f)
        byte = Nearest((number - ValueDrag.minimum) / range *
                           float(int(ValueDrag.rangeHi) - int(ValueDrag.rangeLo)) +
                       float(ValueDrag.rangeLo));
    *static_cast<uint8_t*>(ValueDrag.target) = uint8_t(Clamp(byte, 0, 255));
    Call(ValueDrag.callback, owner, 0, 0);
}

void EnterShortValue(Screen* owner, const char* text, int)
{
    if (!text || !text[0] || !ValueDrag.target)
        return;
    float number = ParseFloat(text);
    if (!TypedValueInRange(owner, number))
        return;
    float range = ValueDrag.maximum - ValueDrag.minimum;
    int v;
    // As a position, 0 typed into -10..10 is stored as 10 * 65534 / 20 = 32767; otherwise the
    // number itself is rounded and stored.
    if (ValueDrag.valueKind)
        v = range > 0.0f ? Nearest((number - ValueDrag.minimum) * 65534.0f / range) : 0;
    else
        v = Nearest(number);
    *static_cast<uint16_t*>(ValueDrag.target) = uint16_t(Clamp(v, 0, 65535));
    Call(ValueDrag.callback, owner, 0, 0);
}
