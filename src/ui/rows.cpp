// Option rows and the standard buttons: each function adds this frame's buttons of one row or
// button through the button table; the click functions change the row's target.
#include "ui/rows.h"

#include "ui/buttons.h"
#include "ui/helppage.h"
#include "ui/language.h"
#include "ui/messagedraw.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

// Label x1, x2, value x1, x2, help x1, x2, row height.
const RowLayout RowLayouts[ROW_LAYOUTS] = {
    {-0.95f, -0.3f, 0.0f, 0.1f, 0.1f, 0.2f, 0.06f},
    {0.35f, 0.9f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {0.2f, 0.9f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {-0.95f, -0.35f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {0.65f, 0.95f, 0.0f, 0.1f, 0.1f, 0.2f, 0.1f},
    {-0.75f, -0.25f, -0.25f, 0.25f, 0.3f, 0.35f, 0.06f},
    {-0.65f, -0.25f, -0.25f, 0.15f, 0.2f, 0.25f, 0.05f},
    {-1.0f, -0.65f, -0.65f, -0.3f, -0.3f, -0.2f, 0.05f},
    {0.2f, 0.6f, 0.6f, 1.0f, -0.2f, -0.1f, 0.05f},
    {-0.85f, -0.5f, -0.5f, -0.15f, 0.25f, 0.35f, 0.05f},
    {0.15f, 0.5f, 0.5f, 0.85f, 0.9f, 1.0f, 0.05f},
    {0.0f, 0.85f, 0.0f, 0.1f, 0.1f, 0.2f, 0.06f},
    {-0.95f, -0.65f, -0.65f, -0.25f, 0.0f, 0.0f, 0.05f},
    {-0.2f, 0.1f, 0.1f, 0.5f, 0.0f, 0.0f, 0.05f},
};
// Shared by the row functions below, which take their columns and row height from it without a
// null check, so it must always point at a table entry. ScreenTitle sets it; a screen that adds
// rows before its title gets the columns of whatever layout was chosen last.
const RowLayout* CurrentRowLayout = &RowLayouts[0];

namespace {

// Text colours of the R, G and B bars of the colour editor.
UiColour spinRed = {230, 110, 90, 0};
UiColour spinGreen = {100, 220, 60, 0};
UiColour spinBlue = {120, 150, 220, 0};

// The font's arrow characters in code page 0.
constexpr char kLeftArrow[] = "\x8B";
constexpr char kRightArrow[] = "\x9B";

// The top of the title bar's area; the message list starts below it.
constexpr float kTitleBottom = -0.85f;

// The word carries the address, not the characters. HelpOpen casts such a word back to a const
// char* at click time, so a label or key given to a row must still exist then; a local buffer of
// the calling function would not.
ButtonWord Text(const char* text)
{
    return PtrWord(text);
}

// Interface y grows downwards: the title bar runs from -1.0 to -0.85. A row at y 0.2 in the first
// layout (height 0.06) therefore ends at 0.26.
float RowBottom(float y)
{
    return y + CurrentRowLayout->rowHeight;
}

// Adds the label with neither owner nor callback, so a click on it runs none of the row's
// functions.
void RowLabel(const char* label, float y)
{
    const RowLayout& l = *CurrentRowLayout;
    AddButton(nullptr, l.labelX1, y, l.labelX2, RowBottom(y), 0, Text(label), 0, 0, BT_ROW_LABEL,
              &UiTextUnselected, nullptr);
}

// The label travels in the button's first word and the help key in its third, because a click
// function receives the owner, then the third word, then the first. HelpOpen depends on that
// order. A null key adds no button; the last two layouts have a help column of zero width, so rows
// on them have no room for one.
void RowHelp(Screen* owner, const char* label, float y, const char* helpKey)
{
    if (!helpKey)
        return;
    const RowLayout& l = *CurrentRowLayout;
    AddButton(owner, l.helpX1, y, l.helpX2, RowBottom(y), Text(label), 0, Text(helpKey), 0, BT_HELP,
              &UiTextUnselected, HelpOpen);
}

// Label, a one-button control over the value column, help.
void ValueColumnRow(Screen* owner, const char* label, float y, ButtonWord value, ButtonWord text,
                    ButtonWord value2, ButtonWord value3, int type, const UiColour* colour,
                    RowCallback callback, const char* helpKey)
{
    const RowLayout& l = *CurrentRowLayout;
    RowLabel(label, y);
    // value is normally the address of the row's target and value2 the number its click function
    // needs (a count or a mask). value3 carries the caller's changed callback; the click functions
    // in this file never call it themselves.
    AddButton(owner, l.valueX1, y, l.valueX2, RowBottom(y), value, text, value2, value3, type,
              colour, callback);
    RowHelp(owner, label, y, helpKey);
}

// Builds a slider row from four buttons: a label that prints the value through format, a minus
// end, a plus end and the track between them. In a value column from -0.25 to 0.25 the ends take
// -0.25 to -0.22 and 0.22 to 0.25, and the track the rest.
void Slider(Screen* owner, const char* format, float y, float* target, float minimum, float maximum,
            RowCallback changed, int labelType, int trackType)
{
    const RowLayout& l = *CurrentRowLayout;
    // Trimming 0.005 from both edges leaves a gap of 0.01 between sliders on neighbouring rows.
    const float top = y + 0.005f, bottom = RowBottom(y) - 0.005f;
    // The label gets a copy of the number, not its address, so it shows the value as it was when
    // this frame's buttons were added. It comes before the null check so that a row without a
    // target still shows its label, with 0.
    AddButton(owner, l.labelX1, top, l.labelX2, bottom, FloatWord(target ? *target : 0.0f),
              Text(format), 0, 0, labelType, &UiTextUnselected, nullptr);
    if (!target)
        return;
    const ButtonWord step = FloatWord(FormatStep(format, trackType));
    // Each end gets only the limit it can run into: minimum here, maximum for the plus end. The
    // track needs both.
    AddButton(owner, l.valueX1, top, l.valueX1 + 0.03f, bottom, PtrWord(target), 0, step,
              FloatWord(minimum), BT_FLOAT_MINUS, &UiBigText, changed);
    AddButton(owner, l.valueX2 - 0.03f, top, l.valueX2, bottom, PtrWord(target), 0, step,
              FloatWord(maximum), BT_FLOAT_PLUS, &UiBigText, changed);
    AddButton(owner, l.valueX1 + 0.03f, top, l.valueX2 - 0.03f, bottom, PtrWord(target),
              FloatWord(minimum), FloatWord(maximum), Text(format), trackType, &UiBigText, changed);
}

// Goes through AddButtonLatin because the arrow bytes lie above 0x7F and stand for other
// characters in other code pages.
void Arrow(Screen* owner, float x1, float y1, float x2, float y2, intptr_t value, const char* arrow,
           const UiColour* colour, RowCallback callback)
{
    AddButtonLatin(owner, x1, y1, x2, y2, value, Text(arrow), 0, 0, BT_PUSH, colour, callback);
}

}  // namespace

// Call this before the screen's rows, in every frame: it picks the layout they read, and
// MessageListTop returns to the screen top at the start of each frame, which would put the
// messages over the title.
void ScreenTitle(const char* title, int layout, int latin)
{
    // An unknown layout keeps the rows on the first one rather than reading past the table.
    CurrentRowLayout = &RowLayouts[layout >= 0 && layout < ROW_LAYOUTS ? layout : 0];
    MessageListTop = kTitleBottom;
    if (latin)
        AddButtonLatin(nullptr, -1.0f, -1.0f, 1.0f, kTitleBottom, 0, Text(title), 0, 0, BT_TITLE,
                       &UiTitleGrey, nullptr);
    else
        AddButton(nullptr, -1.0f, -1.0f, 1.0f, kTitleBottom, 0, Text(title), 0, 0, BT_TITLE,
                  &UiTitleGrey, nullptr);
}

// A wider variant of BackButton (0.35 instead of 0.25) with the caller's colour. The callback gets
// value as its last argument; a null text falls back to the current language's message.
void BackButtonStyled(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                      const UiColour* colour)
{
    AddButton(owner, -1.0f, 0.85f, -0.65f, 1.0f, value, Text(text ? text : Msg(M_3a_backbutt)), 0,
              0, BT_COLOURED, colour, callback);
    // Set by the functions that fill the bottom left corner, this one and BackButton; the
    // right-hand buttons leave it alone.
    BottomCornerUse = 1;
}

void BackButton(Screen* owner, intptr_t value, RowCallback callback, const char* text)
{
    AddButton(owner, -1.0f, 0.85f, -0.75f, 1.0f, value, Text(text ? text : Msg(M_3a_backbutt)), 0,
              0, BT_COLOURED, &UiButtonRed, callback);
    BottomCornerUse = 1;
}

// Being a BackButton with another text, this sits in the bottom left corner and is red, so a
// screen cannot show both.
void OkButton(Screen* owner, intptr_t value, RowCallback callback)
{
    BackButton(owner, value, callback, Msg(M_3a_capitlok));
}

void RightButton(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                 float extraWidth)
{
    AddButton(owner, 0.75f - extraWidth, 0.85f, 1.0f, 1.0f, value,
              Text(text ? text : Msg(M_3a_capitlgo)), 0, 0, BT_COLOURED, &UiButtonGreen, callback);
}

// Overlaps the place of RightButton, so a screen uses one or the other. Unlike there, a null text
// has no replacement here.
void CornerButton(Screen* owner, intptr_t value, RowCallback callback, const char* text,
                  const UiColour* style)
{
    AddButton(owner, 0.7f, 0.85f, 0.95f, 0.95f, value, Text(text), 0, 0, BT_PUSH_VALUE, style,
              callback);
}

// Both arrows share one callback, which tells them apart by its last argument: 0 for left, 1 for
// right.
void ArrowPair(Screen* owner, RowCallback callback)
{
    AddButtonLatin(owner, -0.15f, 0.85f, 0.0f, 0.95f, 0, Text(kLeftArrow), 0, 0, BT_PUSH_VALUE,
                   &UiTextUnselected, callback);
    AddButtonLatin(owner, 0.0f, 0.85f, 0.15f, 0.95f, 1, Text(kRightArrow), 0, 0, BT_PUSH_VALUE,
                   &UiTextUnselected, callback);
}

void LeftLabel(Screen* owner, const char* text, float y, intptr_t value, RowCallback callback,
               const UiColour* style)
{
    const RowLayout& l = *CurrentRowLayout;
    AddButton(owner, l.labelX1, y, l.labelX2, RowBottom(y), value, Text(text), 0, 0, BT_TAB, style,
              callback);
}

// The note lies over the right 0.15 of the button, so a long text can run underneath it. A null
// note leaves just the button.
void LeftLabelNote(Screen* owner, const char* text, const char* note, float y, intptr_t value,
                   RowCallback callback)
{
    const RowLayout& l = *CurrentRowLayout;
    AddButton(owner, l.labelX1, y, l.labelX2, RowBottom(y), value, Text(text), 0, 0, BT_PUSH_NOTE,
              &UiBigText, callback);
    if (!note)
        return;
    // A sixth of the height above and below leaves the note about two thirds of the row: with
    // height 0.06 the inset is 0.01 and the note 0.04 tall.
    const float inset = 0.167f * l.rowHeight;
    // value2 -1: no cursor in the note.
    AddButton(nullptr, l.labelX2 - 0.15f, y + inset, l.labelX2, RowBottom(y) - inset, 0, Text(note),
              -1, 0, BT_NOTE, &UiTextUnselected, nullptr);
}

void LeftButton(Screen* owner, const char* text, float y, intptr_t value, RowCallback callback)
{
    const RowLayout& l = *CurrentRowLayout;
    AddButton(owner, l.labelX1, y, l.labelX2, RowBottom(y), value, Text(text), 0, 0, BT_PUSH_VALUE,
              &UiBigText, callback);
}

void CycleRow(Screen* owner, const char* label, float y, int* target, int count,
              const char* const* texts, RowCallback changed, const char* helpKey)
{
    // The button gets the address of the whole text array along with that of the index, whereas
    // CycleRowByte has to pass the slot of one text. The count comes back to CycleNext as its
    // second argument.
    ValueColumnRow(owner, label, y, PtrWord(target), PtrWord(texts), count, CallbackWord(changed),
                   BT_CYCLE, &UiTextUnselected, CycleNext, helpKey);
}

void CycleRowByte(Screen* owner, const char* label, float y, uint8_t* target, int count,
                  const char* const* texts, RowCallback changed, const char* helpKey)
{
    // A choice button shows the text slot it points at, so the current text is chosen here;
    // a value outside the texts shows none.
    static const char* const kNoText[1] = {""};
    // A byte cannot be negative, so the upper bound is enough. With three texts, 0 to 2 are known
    // and a stored 3 shows the empty text until a click brings it back into range.
    const bool known = target && texts && *target < count;
    // What is passed is the address of a slot, not the text in it, so the texts array must outlive
    // this call; kNoText is static for the same reason.
    ValueColumnRow(owner, label, y, PtrWord(target), PtrWord(known ? &texts[*target] : kNoText),
                   count, CallbackWord(changed), BT_CHOICE, &UiTextUnselected, CycleNextByte,
                   helpKey);
}

// Shows a fixed text in the unavailable colour. The value has no callback, but the help button
// still works.
void TextRow(Screen* owner, const char* label, float y, const char* text, const char* helpKey)
{
    const RowLayout& l = *CurrentRowLayout;
    RowLabel(label, y);
    AddButton(nullptr, l.valueX1, y, l.valueX2, RowBottom(y), 0, Text(text), 0, 0, BT_PUSH,
              &UiTextUnavailable, nullptr);
    RowHelp(owner, label, y, helpKey);
}

// Splits the value column into count equal cells, one per choice, and marks the one equal to
// *target. A null target or texts, or a count of 0, leaves only the label and the help button.
void ChoiceRow(Screen* owner, const char* label, float y, int* target, int count,
               const char* const* texts, RowCallback changed, const char* helpKey, int kind)
{
    const RowLayout& l = *CurrentRowLayout;
    RowLabel(label, y);
    // The test avoids a division by zero. A column 0.5 wide with four choices gives cells of
    // 0.125.
    const float width = count > 0 ? (l.valueX2 - l.valueX1) / float(count) : 0.0f;
    for (int i = 0; i < count && target && texts; i++) {
        // choice is both the number stored and the index of the text; only the place on screen is
        // reversed. With three choices, CHOICE_REVERSED puts 2, 1, 0 from left to right.
        const int choice = kind == CHOICE_REVERSED ? count - 1 - i : i;
        const bool current = *target == choice;
        const float x1 = l.valueX1 + width * float(i);
        // The last cell takes the column's exact edge, so rounding in the multiplication leaves no
        // sliver.
        const float x2 = i == count - 1 ? l.valueX2 : l.valueX1 + width * float(i + 1);
        const RowCallback click = current && kind == CHOICE_CLEARS ? ChoiceClear : ChoiceSet;
        // Clicking the choice already in force changes nothing, so changed is left out unless the
        // kind is CHOICE_NOTIFIES. This also holds for CHOICE_CLEARS: the click that clears the
        // choice carries no changed callback.
        const RowCallback after = current && kind != CHOICE_NOTIFIES ? nullptr : changed;
        AddButton(owner, x1, y, x2, RowBottom(y), PtrWord(target), PtrWord(&texts[choice]), choice,
                  CallbackWord(after), BT_CHOICE, current ? &UiTextSelected : &UiTextUnselected,
                  click);
    }
    RowHelp(owner, label, y, helpKey);
}

// The row stands for the bits of mask within *flags; several rows can share one flags word, each
// with its own mask. It has no help button.
void FlagRow(Screen* owner, const char* label, float y, int* flags, int mask,
             const char* const* texts, RowCallback changed)
{
    ValueColumnRow(owner, label, y, PtrWord(flags), PtrWord(texts), mask, CallbackWord(changed),
                   BT_FLAG, &UiTextUnselected, FlagToggle, nullptr);
}

void TextEntryRow(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                  const char* helpKey, int type)
{
    const RowLayout& l = *CurrentRowLayout;
    // Any other type becomes the ordinary entry, so a wrong number cannot turn the row into some
    // other kind of button.
    if (type != BT_ENTRY_HIDDEN && type != BT_ENTRY_SINGLE)
        type = BT_ENTRY;
    RowLabel(label, y);
    // The button's words: the buffer (edited and shown), its length, the dialog's title.
    AddButtonLatin(owner, l.valueX1, y, l.valueX2, RowBottom(y), PtrWord(buffer), PtrWord(buffer),
                   maxLength, PtrWord(label), type, &UiTextString, nullptr);
    RowHelp(owner, label, y, helpKey);
}

void TextEntryRowPlain(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                       const char* helpKey)
{
    TextEntryRow(owner, label, y, buffer, maxLength, helpKey, BT_ENTRY);
}

void TextEntryRowKind9(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                       const char* helpKey)
{
    TextEntryRow(owner, label, y, buffer, maxLength, helpKey, BT_ENTRY_HIDDEN);
}

void TextEntryRowKind10(Screen* owner, const char* label, float y, char* buffer, int maxLength,
                        const char* helpKey)
{
    TextEntryRow(owner, label, y, buffer, maxLength, helpKey, BT_ENTRY_SINGLE);
}

// For entries outside the layout's columns: the label runs from x1 to x2 and the entry from x2 to
// x3. Only the row height still comes from the current layout.
void TextEntryAt(Screen* owner, const char* label, float x1, float x2, float x3, float y,
                 char* buffer, int maxLength)
{
    AddButton(nullptr, x1, y, x2, RowBottom(y), 0, Text(label), 0, 0, BT_ROW_LABEL,
              &UiTextUnselected, nullptr);
    AddButtonLatin(owner, x2, y, x3, RowBottom(y), PtrWord(buffer), PtrWord(buffer), maxLength,
                   PtrWord(label), BT_ENTRY, &UiTextString, nullptr);
}

// The left arrow sends leftValue and the right one leftValue + 1, so rows that share a callback
// need values two apart, such as 4 and 6. The callback has to change the number itself, since
// shownValue is only a copy.
void ArrowValueRow(Screen* owner, const char* label, const char* format, float y,
                   intptr_t leftValue, int shownValue, RowCallback callback, const char* helpKey)
{
    const RowLayout& l = *CurrentRowLayout;
    // Without a callback the row is for reading only: the arrows lose their owner and the whole
    // control takes the unavailable colour.
    Screen* arrowOwner = callback ? owner : nullptr;
    const UiColour* colour = callback ? &UiTextUnselected : &UiTextUnavailable;
    RowLabel(label, y);
    Arrow(arrowOwner, l.valueX1, y, l.valueX1 + 0.1f, RowBottom(y), leftValue, kLeftArrow, colour,
          callback);
    // The arrows take 0.1 at each side, so this row needs a layout whose value column is wider
    // than 0.2.
    AddButton(nullptr, l.valueX1 + 0.1f, y, l.valueX2 - 0.1f, RowBottom(y), shownValue,
              Text(format), 0, 0, BT_INT_FORMAT, colour, nullptr);
    Arrow(arrowOwner, l.valueX2 - 0.1f, y, l.valueX2, RowBottom(y), leftValue + 1, kRightArrow,
          colour, callback);
    RowHelp(owner, label, y, helpKey);
}

// The caller picks valueText to match the current state; the row keeps no state and hands value to
// the callback on a click. A null callback greys the value.
void OnOffRow(Screen* owner, const char* label, float y, const char* valueText, intptr_t value,
              RowCallback callback, const char* helpKey)
{
    const RowLayout& l = *CurrentRowLayout;
    // A float label with no number in its text shows the text as it stands.
    AddButton(nullptr, l.labelX1, y, l.labelX2, RowBottom(y), FloatWord(0.0f), Text(label), 0, 0,
              BT_FLOAT_LEFT, &UiTextUnselected, nullptr);
    AddButton(callback ? owner : nullptr, l.valueX1, y, l.valueX2, RowBottom(y), value,
              Text(valueText), 0, 0, BT_PUSH_VALUE, callback ? &UiBigText : &UiTextUnavailable,
              callback);
    RowHelp(owner, label, y, helpKey);
}

void SliderRow(Screen* owner, const char* format, float y, float* target, float minimum,
               float maximum, RowCallback changed)
{
    Slider(owner, format, y, target, minimum, maximum, changed, BT_FLOAT_LEFT, BT_SLIDER);
}

void AngleSliderRow(Screen* owner, const char* format, float y, float* target, float minimum,
                    float maximum, RowCallback changed)
{
    Slider(owner, format, y, target, minimum, maximum, changed, BT_ANGLE, BT_SLIDER_ANGLE);
}

// Edits a colour in place: the left half is a swatch, the right half three stacked bars for bytes
// 0, 1 and 2. The pointer is also passed on as a UiColour, so it should address a whole one and
// not three loose bytes. A null colour adds nothing.
void SpinControl(Screen* owner, const char* label, float x1, float y1, float x2, float y2,
                 uint8_t* colour, int minimum, int maximum, RowCallback changed)
{
    if (!colour)
        return;
    const float middle = (x1 + x2) * 0.5f, third = (y2 - y1) / 3.0f;
    // The swatch edits the colour's bytes through its colour pointer (copy and paste).
    AddButton(owner, x1, y1, middle, y2, 0, Text(label), 0, 0, BT_SWATCH,
              reinterpret_cast<const UiColour*>(colour), changed);
    const UiColour* bars[3] = {&spinRed, &spinGreen, &spinBlue};
    for (int i = 0; i < 3; i++) {
        const float top = y1 + third * float(i);
        const float bottom = i == 2 ? y2 : y1 + third * float(i + 1);
        AddButton(owner, middle, top, x2, bottom, PtrWord(colour + i), minimum, maximum, 0,
                  BT_BYTE_BAR, bars[i], changed);
    }
}

// The control is two rows tall, so the next row must start two row heights further down. With
// height 0.06 it covers 0.12, which gives each bar 0.04.
void ValueRow(Screen* owner, const char* label, float y, uint8_t* colour, int minimum, int maximum,
              RowCallback changed)
{
    const RowLayout& l = *CurrentRowLayout;
    RowLabel(label, y);
    SpinControl(owner, nullptr, l.valueX1, y, l.valueX2, y + 2.0f * l.rowHeight, colour, minimum,
                maximum, changed);
}

// Lays out the bar by its length: arrows and thumb when there is room, two arrows when short, a
// single down arrow when shorter still. The scroll area is added in each case.
void ScrollBar(Screen* owner, float listX1, float x1, float y1, float x2, float y2,
               int32_t* position, int visible, int total)
{
    if (!position)
        return;
    // shownEnd is one past the last visible entry: position 5 with 10 visible gives 15. It can
    // exceed total when the list is shorter than its window.
    const ButtonWord shownFirst = *position, shownEnd = ButtonWord(*position) + visible;
    // The arrows go through AddButtonCp10, the other parts through AddButton. Only the scroll area
    // starts at listX1, so it covers the list as well as the bar.
    auto part = [&](float top, float bottom, int type, Screen* partOwner) {
        if (type == BT_SCROLL_UP || type == BT_SCROLL_DOWN)
            AddButtonCp10(partOwner, x1, top, x2, bottom, PtrWord(position), shownFirst, shownEnd,
                          total, type, &UiTextUnselected, nullptr);
        else
            AddButton(partOwner, type == BT_SCROLL_AREA ? listX1 : x1, top, x2, bottom,
                      PtrWord(position), shownFirst, shownEnd, total, type, &UiTextUnselected,
                      nullptr);
    };
    const float length = y2 - y1;
    // Two arrows of 0.04 leave the thumb at least 0.041 here. Below that the arrows share the
    // length: a bar of 0.1 gets two halves of 0.05.
    if (length >= 0.121f) {
        part(y1, y1 + 0.04f, BT_SCROLL_UP, owner);
        part(y1 + 0.04f, y2 - 0.04f, BT_SCROLL_THUMB, nullptr);
        part(y2 - 0.04f, y2, BT_SCROLL_DOWN, owner);
    } else if (length >= 0.081f) {
        const float half = y1 + length * 0.5f;
        part(y1, half, BT_SCROLL_UP, owner);
        part(half, y2, BT_SCROLL_DOWN, owner);
    } else {
        part(y1, y2, BT_SCROLL_DOWN, owner);
    }
    part(y1, y2, BT_SCROLL_AREA, owner);
}

// Steps the target and wraps after the last choice: with count 3, 2 becomes 0, and a stray -5
// gives -4 % 3 = -1 and so 2. A count of 0 or less is turned away, as the remainder would divide
// by zero.
int CycleNext(Screen*, intptr_t count, intptr_t target)
{
    int* value = reinterpret_cast<int*>(target);
    if (!value || count <= 0)
        return 0;
    // Wide, so that no stored value overflows; a negative one comes back into the cycle.
    const int64_t n = count, next = (int64_t(*value) + 1) % n;
    *value = int(next < 0 ? next + n : next);
    return 0;
}

// The sum is made in 64 bits before the remainder, so 255 does not wrap early. A byte holds 256
// choices at most: with a larger count, 255 goes to 256 and is stored as 0.
int CycleNextByte(Screen*, intptr_t count, intptr_t target)
{
    uint8_t* value = reinterpret_cast<uint8_t*>(target);
    if (!value || count <= 0)
        return 0;
    *value = uint8_t((int64_t(*value) + 1) % count);
    return 0;
}

// Flips each bit of the mask on its own: flags 5 with mask 4 gives 1, and 5 again on the next
// click. With a mask of several bits, mixed bits stay mixed: 2 with mask 6 gives 4.
int FlagToggle(Screen*, intptr_t mask, intptr_t target)
{
    if (int* value = reinterpret_cast<int*>(target))
        *value ^= int(mask);
    return 0;
}

int ChoiceSet(Screen*, intptr_t choice, intptr_t target)
{
    if (int* value = reinterpret_cast<int*>(target))
        *value = int(choice);
    return 0;
}

// -1 equals no choice number, so ChoiceRow then marks no cell as selected.
int ChoiceClear(Screen*, intptr_t, intptr_t target)
{
    if (int* value = reinterpret_cast<int*>(target))
        *value = -1;
    return 0;
}

// The arguments are the words RowHelp stored: the key from the third, the label from the first. A
// null one becomes an empty string before the help screen is opened.
int HelpOpen(Screen* owner, intptr_t helpKey, intptr_t label)
{
    const char* key = reinterpret_cast<const char*>(helpKey);
    const char* title = reinterpret_cast<const char*>(label);
    Screen* help = HelpScreenOpen(owner, title ? title : "", key ? key : "", HELP_BUTTONS_OK);
    // Ties the help screen to the screen it was opened from; without an owner it is opened
    // unattached.
    if (owner)
        ScreenSetChild(owner, help);
    return 0;
}
