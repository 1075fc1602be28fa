// Option rows and the standard buttons that menus, setup screens and dialogs are built from:
// a title line, the bottom buttons (back, OK, GO) and rows that put a label, a value control
// and a help button into the three columns of the current row layout.
#pragma once

#include <cstdint>

struct Screen;
struct UiColour;

// Columns of one kind of option screen, in interface units.
struct RowLayout {
    float labelX1, labelX2, valueX1, valueX2, helpX1, helpX2, rowHeight;
};
constexpr int ROW_LAYOUTS = 14;
extern const RowLayout RowLayouts[ROW_LAYOUTS];
// The layout ScreenTitle selected last (layout 0 at start).
extern const RowLayout* CurrentRowLayout;

// Selects layout n, moves the message list below the title and adds the title line.
void ScreenTitle(const char* title, int layout, int latin);

// Bottom and corner buttons. A null text takes the translatable default ("back", "GO").
using RowCallback = int (*)(Screen* owner, intptr_t a, intptr_t b);
void BackButton(Screen* owner, intptr_t value, RowCallback callback, const char* text);
void OkButton(Screen* owner, intptr_t value, RowCallback callback);
void BackButtonStyled(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                      const UiColour* colour);
void RightButton(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                 float extraWidth);

// A scroll bar over a list from listX1 (the mouse wheel scrolls anywhere over it) with its
// arrows and thumb area in x1..x2; position is the first visible row.
void ScrollBar(Screen* owner, float listX1, float x1, float y1, float x2, float y2,
               int32_t* position, int visible, int total);

// ---- The rest of the building functions ----
//
// Every row takes its top y and spans y..y + the current layout's row height: a label
// (type 14, "Text Unselected ") in the label column, its control in the value column, and,
// when a help key is given, a help button in the help column that opens that help page. A
// row's changed function (may be null) hears (owner, 0, 0) after a change.

// (0.7, 0.85)..(0.95, 0.95), type 4, in the style's colour.
void CornerButton(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                  const UiColour* style);
// Left (value 0) and right (value 1) arrow buttons side by side at the bottom centre.
void ArrowPair(Screen* owner, RowCallback callback);
// A clickable label in the label column (type 6) in the style's colour.
void LeftLabel(Screen* owner, const char* text, float y, intptr_t value, RowCallback callback,
               const UiColour* style);
// A type-5 label button, with the note (when given) as a text at the column's right end.
void LeftLabelNote(Screen* owner, const char* text, const char* note, float y, intptr_t value,
                   RowCallback callback);
// A type-4 button in the label column.
void LeftButton(Screen* owner, const char* text, float y, intptr_t value, RowCallback callback);

// The text of *target (0..count - 1) from texts; a click moves to the next one, round.
void CycleRow(Screen* owner, const char* label, float y, int* target, int count,
              const char* const* texts, RowCallback changed, const char* helpKey);
// CycleRow over a byte value (the driver profile's options).
void CycleRowByte(Screen* owner, const char* label, float y, uint8_t* target, int count,
                  const char* const* texts, RowCallback changed, const char* helpKey);
// A value that cannot be changed.
void TextRow(Screen* owner, const char* label, float y, const char* text, const char* helpKey);
// How ChoiceRow orders and treats its buttons.
enum : int {
    CHOICE_PLAIN = 0,     // button i stands for choice i
    CHOICE_REVERSED = 1,  // the first button for choice count - 1
    CHOICE_CLEARS = 2,    // a click on the current choice sets -1
    CHOICE_NOTIFIES = 3,  // a click on the current choice calls changed as well
};
// count buttons side by side, one per choice (texts[choice]); the current one is drawn in
// "Text Selected ". A click sets *target to the button's choice.
void ChoiceRow(Screen* owner, const char* label, float y, int* target, int count,
               const char* const* texts, RowCallback changed, const char* helpKey, int kind);
// texts[0] while the mask bits of *flags are clear, texts[1] while any is set; a click
// toggles them.
void FlagRow(Screen* owner, const char* label, float y, int* flags, int mask,
             const char* const* texts, RowCallback changed);
// A text-entry field (type 8 plain, 9 masked, 10 single word) editing buffer, which holds
// maxLength characters and a terminator; the label is the entry dialog's title.
void TextEntryRow(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                  const char* helpKey, int type);
void TextEntryRowPlain(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                       const char* helpKey);
void TextEntryRowKind9(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                       const char* helpKey);
void TextEntryRowKind10(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                        const char* helpKey);
// A label from x1 to x2 and a plain text-entry field from x2 to x3.
void TextEntryAt(Screen* owner, const char* label, float x1, float x2, float x3, float y,
                 char* buffer, int maxLength);
// Arrows around a number: the left one clicks with leftValue, the right one with
// leftValue + 1; shownValue goes through format. Without a callback nothing is clickable.
void ArrowValueRow(Screen* owner, const char* label, const char* format, float y,
                   intptr_t leftValue, int shownValue, RowCallback callback, const char* helpKey);
// A value button showing valueText; without a callback it cannot be clicked. The label is
// drawn as a number label, through printf: a per cent sign in it is written "%%".
void OnOffRow(Screen* owner, const char* label, float y, const char* valueText, intptr_t value,
              RowCallback callback, const char* helpKey);
// A slider over *target in minimum..maximum with minus and plus steppers; the label column
// shows format filled with the value, and the format's precision sets the step.
void SliderRow(Screen* owner, const char* format, float y, float* target, float minimum,
               float maximum, RowCallback changed);
// SliderRow for an angle kept in radians and shown in degrees.
void AngleSliderRow(Screen* owner, const char* format, float y, float* target, float minimum,
                    float maximum, RowCallback changed);
// A colour editor over the three bytes at colour: a swatch (marked when a label is given) in
// the left half and R, G, B bars in minimum..maximum in the right half.
void SpinControl(Screen* owner, const char* label, float x1, float y1, float x2, float y2,
                 uint8_t* colour, int minimum, int maximum, RowCallback changed);
// A label and a SpinControl over the value column, two rows high.
void ValueRow(Screen* owner, const char* label, float y, uint8_t* colour, int minimum, int maximum,
              RowCallback changed);

// Click functions of the rows, called by the button table with (owner, a, b) as the button
// type passes them.
int CycleNext(Screen* owner, intptr_t count, intptr_t target);   // *target = (+1) mod count
int FlagToggle(Screen* owner, intptr_t mask, intptr_t target);   // *target ^= mask
int ChoiceSet(Screen* owner, intptr_t choice, intptr_t target);  // *target = choice
int ChoiceClear(Screen* owner, intptr_t any, intptr_t target);   // *target = -1
// CycleNext for a byte target.
int CycleNextByte(Screen* owner, intptr_t count, intptr_t target);
// Opens the help page of helpKey, titled with label, as the owner's child.
int HelpOpen(Screen* owner, intptr_t helpKey, intptr_t label);
