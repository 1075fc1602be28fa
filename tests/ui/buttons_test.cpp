// The button table and its mouse handling: synthetic press and release events through
// ButtonsUpdate on an 800 x 600 window, value drags, steppers, the wheel and typed entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/session.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// Drives the button table the way a user would: each test adds buttons, sends synthetic presses,
// moves and releases, and then looks at the edited value and at the calls gathered in one global
// log. The fixture clears that log, the messages, the dialogs and the click state around each
// test. Buttons keep the address of the value they edit, so the value has to outlive its button or
// the table has to be reset first. ButtonsReset also starts a new frame, which matters because one
// frame accepts a single click.
struct ClickLog {
    std::vector<std::pair<intptr_t, intptr_t>> calls;
};
ClickLog buttonClicks;

int RecordClick(Screen*, intptr_t a, intptr_t b)
{
    buttonClicks.calls.push_back({a, b});
    return 0;
}

class ButtonTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        buttonClicks.calls.clear();
        ClearMessages();
        DialogsReset();
        owner_ = Screen();
    }
    void TearDown() override
    {
        DialogsReset();
        // A drag left unfinished by a test points at a local variable of that test, so it is
        // dropped before the next one starts.
        ValueDrag = ValueDragState{};
        ButtonsReset();
        GraphicsWanted = 0;
    }

    // One mouse event at (x, y): moves the pointer there first.
    int Event(float x, float y, int down, int up, int held = 0, int wheel = 0)
    {
        return SyntheticMouseEvent(&owner_, x, y, down, up, held, wheel);
    }
    // A left (code 1) or right (2) click: press and release at the same place.
    void Click(float x, float y, int code = 1)
    {
        // The low two bits of the code are the mouse buttons and the higher ones are modifiers.
        // Only the button bits are passed on as held and as released: code 6, Ctrl and right,
        // would be released as 2.
        Event(x, y, code, 0, code & 3);
        Event(x, y, 0, code & 3, 0);
    }
    // A push button (type 0) 0.2 wide and 0.1 high at (x, y), passing value.
    void Push(float x, float y, intptr_t value, Screen* owner)
    {
        AddButton(owner, x, y, x + 0.2f, y + 0.1f, value, PtrWord("push"), 0, 0, BT_PUSH, nullptr,
                  RecordClick);
    }
    std::string LastMessage()
    {
        // Gives an empty string both when there is no message and when the text is null, so a test
        // can compare against "" for no message.
        int n = MessageLineCount();
        const char* t = n > 0 ? MessageLineText(n - 1) : nullptr;
        return t ? t : "";
    }

    Screen owner_;
};

TEST_F(ButtonTable, ClickOnTheSecondOfThreeRunsItsAction)
{
    Push(-0.5f, 0.0f, 10, &owner_);
    Push(-0.2f, 0.0f, 20, &owner_);
    Push(0.1f, 0.0f, 30, &owner_);
    // x = -0.1 lies in the second button, which spans -0.2 to 0. Press and release each return 1
    // as handled, but the action waits for the release and is then given the code of the press.
    EXPECT_EQ(Event(-0.1f, 0.05f, 1, 0, 1), 1);
    EXPECT_TRUE(buttonClicks.calls.empty()) << "the press alone does nothing";
    EXPECT_EQ(Event(-0.1f, 0.05f, 0, 1), 1);
    ASSERT_EQ(buttonClicks.calls.size(), 1u);
    EXPECT_EQ(buttonClicks.calls[0].first, 1) << "the press code";
    EXPECT_EQ(buttonClicks.calls[0].second, 20);
    // One click per frame: a second click waits for the next ButtonsReset.
    Click(0.2f, 0.05f);
    EXPECT_EQ(buttonClicks.calls.size(), 1u);
}

TEST_F(ButtonTable, The1025thButtonIsIgnored)
{
    // 1024 buttons in a column of thin rows, then one more at the right.
    for (int i = 0; i < BUTTON_MAX; i++) {
        // Rows are 0.001 high and 0.0015 apart, so a gap lies between neighbours and a click
        // cannot meet two of them. The last one starts at -1 + 1023 * 0.0015, and lastY aims at
        // its middle.
        float y = -1.0f + float(i) * 0.0015f;
        AddButton(&owner_, -1.0f, y, -0.5f, y + 0.001f, i, 0, 0, 0, BT_PUSH, nullptr, RecordClick);
    }
    AddButton(&owner_, 0.5f, 0.5f, 0.9f, 0.9f, 9999, 0, 0, 0, BT_PUSH, nullptr, RecordClick);
    EXPECT_EQ(ButtonCount, BUTTON_MAX);
    // This click meets no button and so does not use up the frame's one click; the next one still
    // counts.
    Click(0.7f, 0.7f);
    EXPECT_TRUE(buttonClicks.calls.empty());
    const float lastY = -1.0f + 1023.0f * 0.0015f + 0.0005f;
    Click(-0.7f, lastY);
    ASSERT_EQ(buttonClicks.calls.size(), 1u);
    EXPECT_EQ(buttonClicks.calls[0].second, 1023);
}

TEST_F(ButtonTable, OverlapsAndPassiveButtons)
{
    struct Case {
        const char* what;
        bool topOwned;
        intptr_t expected;  // value the click reaches, 0 none
    } cases[] = {
        {"later owned button wins", true, 2},
        {"ownerless button lets the click through", false, 1},
    };
    for (const Case& c : cases) {
        ButtonsReset();
        buttonClicks.calls.clear();
        Push(0.0f, 0.0f, 1, &owner_);
        Push(0.05f, 0.02f, 2, c.topOwned ? &owner_ : nullptr);
        // The point lies in both rectangles, 0 to 0.2 and 0.05 to 0.25 across, so the outcome
        // depends on the order of adding and on the owner alone.
        Click(0.1f, 0.05f);
        ASSERT_EQ(buttonClicks.calls.size(), 1u) << c.what;
        EXPECT_EQ(buttonClicks.calls[0].second, c.expected) << c.what;
    }
}

TEST_F(ButtonTable, PressOnOneReleaseOnAnotherClicksNeither)
{
    Push(-0.5f, 0.0f, 1, &owner_);
    Push(0.0f, 0.0f, 2, &owner_);
    Event(-0.4f, 0.05f, 1, 0, 1);
    Event(0.1f, 0.05f, 0, 1);
    EXPECT_TRUE(buttonClicks.calls.empty());
    EXPECT_EQ(ButtonPress.code, 0) << "the release forgets the press";
    // A release alone does nothing either.
    Event(-0.4f, 0.05f, 0, 1);
    EXPECT_TRUE(buttonClicks.calls.empty());
}

// A float slider over -0.5..0.5 (400 pixels) for the range 0..10.
struct SliderFixture {
    float value = 5.0f;
    void Add(Screen* owner, const char* format)
    {
        // The value goes in as an address, so a drag writes straight into this object. The limits
        // and the format are packed into plain words as well.
        AddButton(owner, -0.5f, 0.0f, 0.5f, 0.1f, PtrWord(&value), FloatWord(0.0f),
                  FloatWord(10.0f), PtrWord(format), BT_SLIDER, nullptr, RecordClick);
    }
};

TEST_F(ButtonTable, SliderDragThenCancelRestoresTheStartValue)
{
    SliderFixture s;
    s.Add(&owner_, "%.1f");
    EXPECT_EQ(Event(0.0f, 0.05f, 1, 0, 1), 1);
    EXPECT_EQ(ValueDrag.kind, DRAG_FLOAT);
    // 10 pixels right: 10 / 400 of the range, snapped to 0.1.
    EXPECT_EQ(Event(0.025f, 0.05f, 0, 0, 1), DRAG_FLOAT);
    EXPECT_FLOAT_EQ(s.value, 5.2f);
    ASSERT_EQ(buttonClicks.calls.size(), 1u);
    EXPECT_EQ(CancelValueDrag(), 1);
    // Compared exactly, without a tolerance: the start value has to be kept and put back, not
    // worked out again from the pointer's way.
    EXPECT_EQ(s.value, 5.0f) << "exactly the start value";
    EXPECT_EQ(buttonClicks.calls.size(), 2u) << "the callback hears of the restore";
    EXPECT_EQ(ValueDrag.kind, DRAG_NONE);
    EXPECT_EQ(CancelValueDrag(), 0);

    // A right press during a drag cancels it too; a release keeps the dragged value.
    Event(0.0f, 0.05f, 1, 0, 1);
    Event(0.1f, 0.05f, 0, 0, 1);
    EXPECT_EQ(Event(0.1f, 0.05f, 2, 0, 1 | 2), 1);
    EXPECT_EQ(s.value, 5.0f);
    Event(0.0f, 0.05f, 1, 0, 1);
    Event(0.1f, 0.05f, 0, 0, 1);
    EXPECT_EQ(Event(0.1f, 0.05f, 0, 1, 0), 0);
    EXPECT_FLOAT_EQ(s.value, 6.0f);
    EXPECT_EQ(ValueDrag.kind, DRAG_NONE);
}

// One pixel is 10 / 400 = 0.025 of the range. Three pixels from 5 give 5.075, which "%.1f" rounds
// to 5.1 and "%.2f" to 5.08, while "%g" leaves it alone. A move of 400 pixels would give 15 and
// stops at the limit of 10.
TEST_F(ButtonTable, SliderStepsFollowTheFormat)
{
    struct Case {
        const char* format;
        int pixels;
        float expected;
    } cases[] = {
        {"%.1f", 10, 5.2f},   {"%.1f", 3, 5.1f},    {"%.1f", -7, 4.8f}, {"%.1f", 400, 10.0f},
        {"%.2f", 3, 5.08f},   {"%f", 10, 5.25f},    {"%g", 3, 5.075f},  {"%.0f", 21, 6.0f},
        {"x %.1f", 10, 5.2f}, {"%.1f", -401, 0.0f},
    };
    for (const Case& c : cases) {
        // The table is emptied and the drag forgotten before a new slider is made, since both
        // refer to the value of the previous round.
        ButtonsReset();
        ValueDrag = ValueDragState{};
        SliderFixture s;
        s.Add(&owner_, c.format);
        Event(0.0f, 0.05f, 1, 0, 1);
        Event(float(c.pixels) / 400.0f, 0.05f, 0, 0, 1);
        Event(float(c.pixels) / 400.0f, 0.05f, 0, 1, 0);
        EXPECT_NEAR(s.value, c.expected, 1e-5f) << c.format << " " << c.pixels << " px";
    }
}

// The step is one unit of the last digit shown, in the unit the value is stored in: 0.01 shown is
// 10 in the thousandths form, and in the angle form it is turned from degrees into radians. 0
// means no snapping, which is the answer without a digit after the point, without a percent sign,
// or when the first conversion is not of this kind.
TEST_F(ButtonTable, FormatStepOfEachSliderType)
{
    struct Case {
        const char* format;
        int type;
        float step;
    } cases[] = {
        {"%.2f", BT_SLIDER, 0.01f},
        {"%.2f", BT_SLIDER_MILLI, 10.0f},
        {"%.2f", BT_SLIDER_ANGLE, 0.01f * 3.14159265f / 180.0f},
        {"%.1f", BT_SLIDER, 0.1f},
        {"%f", BT_SLIDER, 0.0f},
        {"no percent", BT_SLIDER, 0.0f},
        {"%.f", BT_SLIDER, 0.0f},
        {"%d %.3f", BT_SLIDER, 0.0f},
        {nullptr, BT_SLIDER, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FormatStep(c.format, c.type), c.step, 1e-9f) << (c.format ? c.format : "null");
}

TEST_F(ButtonTable, TypedFloatEntry)
{
    SliderFixture s;
    s.Add(&owner_, "%.1f");
    // The right press remembers the slider for the dialog's answer.
    EXPECT_EQ(Event(0.0f, 0.05f, 2, 0, 2), 1);
    // The rows build on each other: a refused or empty entry must leave the value of the row
    // before, hence the repeated 2.5. Both limits are allowed values, and 7.46 is snapped to the
    // one digit of the format.
    struct Case {
        const char* typed;
        float expected;
        const char* message;  // "" none
    } cases[] = {
        {"1,5", 1.5f, ""},
        {"2.5", 2.5f, ""},
        {"", 2.5f, ""},
        {"-1", 2.5f, "New value is too low"},
        {"10.5", 2.5f, "New value is too high"},
        {"7.46", 7.5f, ""},
        {"10", 10.0f, ""},
    };
    for (const Case& c : cases) {
        ClearMessages();
        int calls = int(buttonClicks.calls.size());
        EnterFloatValue(&owner_, c.typed, BT_SLIDER);
        EXPECT_FLOAT_EQ(s.value, c.expected) << "typed \"" << c.typed << "\"";
        EXPECT_EQ(LastMessage(), c.message) << "typed \"" << c.typed << "\"";
        // The callback runs once for an accepted value, and not for a refused or an empty one.
        EXPECT_EQ(int(buttonClicks.calls.size()) - calls, c.message[0] || !c.typed[0] ? 0 : 1)
            << "typed \"" << c.typed << "\"";
    }
}

TEST_F(ButtonTable, TypedByteAndShortEntry)
{
    uint8_t byte = 0;
    // The byte holds 0 to 200 while the user sees 0 to 1, so a typed 0,5 is stored as 0.5 * 200 =
    // 100.
    AddSliderButton(&owner_, -0.5f, 0.0f, 0.5f, 0.1f, &byte, 0.0f, 1.0f, "%.2f", 0, 200, nullptr,
                    RecordClick);
    Event(0.0f, 0.05f, 2, 0, 2);
    ASSERT_EQ(owner_.child, &TheEntryDialog) << "the right press opens the typed entry";
    // While the entry is open over the screen a refusal goes to the message list.
    EnterByteValue(&owner_, "0,5", BT_BYTE_SLIDER);
    EXPECT_EQ(byte, 100);
    EnterByteValue(&owner_, "1.2", BT_BYTE_SLIDER);
    EXPECT_EQ(byte, 100);
    EXPECT_EQ(LastMessage(), "New value is too high");
    // The dialog's answer comes once it has closed: the refusal opens over the screen.
    TheEntryDialog.onKey(&TheEntryDialog, 27);
    EXPECT_EQ(owner_.child, nullptr);
    ClearMessages();
    EnterByteValue(&owner_, "1.2", BT_BYTE_SLIDER);
    EXPECT_EQ(LastMessage(), "");
    ASSERT_EQ(owner_.child, &TheMessageDialog);
    EXPECT_STREQ(TheMessageDialog.text, "New value is too high");
    TheMessageDialog.onKey(&TheMessageDialog, 13);
    EXPECT_EQ(owner_.child, nullptr);

    ButtonsReset();
    uint16_t ratio = 0, plain = 0;
    AddValueButton(&owner_, -0.5f, 0.2f, 0.5f, 0.3f, &ratio, 0.5f, 7.5f, "%.3f", 1, nullptr,
                   RecordClick);
    AddValueButton(&owner_, -0.5f, 0.4f, 0.5f, 0.5f, &plain, 0.0f, 1000.0f, "%.0f", 0, nullptr,
                   RecordClick);
    Event(0.0f, 0.25f, 2, 0, 2);
    EnterShortValue(&owner_, "7.5", BT_SHORT_VALUE);
    // The ratio form spreads 0.5 to 7.5 over 0 to 65534, so the upper limit is stored as 65534.
    EXPECT_EQ(ratio, 65534);
    EnterShortValue(&owner_, "0.4", BT_SHORT_VALUE);
    EXPECT_EQ(ratio, 65534);
    EXPECT_EQ(LastMessage(), "New value is too low");
    // The right press picks the value the next entry goes to, so the second button has to be
    // pressed before its number is entered.
    Event(0.0f, 0.45f, 2, 0, 2);
    EnterShortValue(&owner_, "412.5", BT_SHORT_VALUE);
    EXPECT_EQ(plain, 412) << "nearest, halves to even";
}

// A left click steps by 1 and a right click by 10, stopping at the limit. From 250 a step of 10
// gives 260, which would wrap to 4 in a byte, so the limit has to be applied before the result is
// stored.
TEST_F(ButtonTable, BytePlusMinusStepsAndLimits)
{
    struct Case {
        int type;
        int limit;
        uint8_t start;
        int code;
        uint8_t expected;
    } cases[] = {
        {BT_BYTE_PLUS, 100, 95, 1, 96}, {BT_BYTE_PLUS, 100, 95, 2, 100},
        {BT_BYTE_PLUS, 100, 80, 2, 90}, {BT_BYTE_PLUS, 255, 250, 2, 255},
        {BT_BYTE_MINUS, 10, 15, 2, 10}, {BT_BYTE_MINUS, 0, 5, 2, 0},
        {BT_BYTE_MINUS, 0, 5, 1, 4},
    };
    for (const Case& c : cases) {
        ButtonsReset();
        buttonClicks.calls.clear();
        uint8_t v = c.start;
        AddButton(&owner_, 0.0f, 0.0f, 0.1f, 0.1f, PtrWord(&v), 0, 0, c.limit, c.type, nullptr,
                  RecordClick);
        Click(0.05f, 0.05f, c.code);
        EXPECT_EQ(v, c.expected) << "type " << c.type << " from " << int(c.start) << " code "
                                 << c.code;
        ASSERT_EQ(buttonClicks.calls.size(), 1u);
        EXPECT_EQ(buttonClicks.calls[0], (std::pair<intptr_t, intptr_t>{0, 0}));
    }
}

// The last page starts at 30 - 10 = 20, and wheel code 2 goes one entry towards it while code 1
// goes back. The event returns 1 even if the position is already at its end, so the area takes the
// wheel either way.
TEST_F(ButtonTable, WheelOverAListStopsAtTheLastPage)
{
    struct Case {
        int position;
        int wheel;
        int expected;
    } cases[] = {
        {20, 2, 20},  // 30 entries, 10 visible: 20 is the last page
        {19, 2, 20},
        {20, 1, 19},
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        ButtonsReset();
        int32_t position = c.position;
        AddButton(nullptr, -0.5f, -0.5f, 0.5f, 0.5f, PtrWord(&position), c.position,
                  c.position + 10, 30, BT_SCROLL_AREA, nullptr, nullptr);
        EXPECT_EQ(Event(0.0f, 0.0f, 0, 0, 0, c.wheel), 1);
        EXPECT_EQ(position, c.expected) << "from " << c.position << " wheel " << c.wheel;
    }
    // Outside the list the wheel does nothing.
    ButtonsReset();
    int32_t position = 5;
    AddButton(nullptr, -0.5f, -0.5f, 0.5f, 0.5f, PtrWord(&position), 5, 15, 30, BT_SCROLL_AREA,
              nullptr, nullptr);
    EXPECT_EQ(Event(0.8f, 0.8f, 0, 0, 0, 2), 0);
    EXPECT_EQ(position, 5);
}

// The ratio form of the 16-bit steppers moves the ratio by 0.001 (0.010 on a right click).
TEST_F(ButtonTable, RatioStepperMovesByThousandths)
{
    auto ratioOf = [](uint16_t v) { return 0.5 + double(v) / 65534.0 * 7.0; };
    // lrint rounds to the nearest stored number. A ratio of 1.000 is 0.5 * 65534 / 7 = 4681
    // exactly, while 1.001 falls between two numbers and becomes 4690.
    auto valueOf = [](double r) { return uint16_t(std::lrint((r - 0.5) * 65534.0 / 7.0)); };
    struct Case {
        int type;
        double start;
        int code;
        double expected;
    } cases[] = {
        {BT_SHORT_PLUS, 1.000, 1, 1.001},  {BT_SHORT_PLUS, 1.000, 2, 1.010},
        {BT_SHORT_MINUS, 3.250, 1, 3.249}, {BT_SHORT_MINUS, 3.250, 2, 3.240},
        {BT_SHORT_PLUS, 7.500, 2, 7.500},  {BT_SHORT_MINUS, 0.505, 2, 0.500},
    };
    for (const Case& c : cases) {
        ButtonsReset();
        uint16_t v = valueOf(c.start);
        // The 1 among the words selects the ratio form; the plain form further down passes 0 there
        // and its limit in the next word.
        AddButton(&owner_, 0.0f, 0.0f, 0.1f, 0.1f, PtrWord(&v), 0, 1, 0, c.type, nullptr,
                  RecordClick);
        Click(0.05f, 0.05f, c.code);
        // One stored unit is 7 / 65534, about 0.000107, so the tolerance is just over half a unit.
        // It allows for rounding the result once, but not for the rounding of the start value on
        // top.
        EXPECT_NEAR(ratioOf(v), c.expected, 0.00006) << "from " << c.start << " code " << c.code;
    }
    // The plain form steps the number itself within its limit.
    ButtonsReset();
    uint16_t v = 65530;
    AddButton(&owner_, 0.0f, 0.0f, 0.1f, 0.1f, PtrWord(&v), 0, 0, 65535, BT_SHORT_PLUS, nullptr,
              RecordClick);
    Click(0.05f, 0.05f, 2);
    // 65530 + 10 does not fit in 16 bits and would wrap to 4; the limit has to catch it first.
    EXPECT_EQ(v, 65535);
}

TEST_F(ButtonTable, CopyAndPasteOfValues)
{
    SliderFixture a;
    a.value = 3.14f;
    a.Add(&owner_, "%.1f");
    Event(0.0f, 0.05f, 2 + 4, 0, 2);  // Ctrl+right: copy
    // Starts a new frame and removes the first slider, which shows that the copied value is kept
    // apart from the button it came from.
    ButtonsReset();
    SliderFixture b;
    b.value = 0.0f;
    b.Add(&owner_, "%.1f");
    buttonClicks.calls.clear();
    Event(0.0f, 0.05f, 2 + 8, 0, 2);  // Shift+right: paste, snapped to the format
    EXPECT_FLOAT_EQ(b.value, 3.1f);
    ASSERT_EQ(buttonClicks.calls.size(), 1u);
    // The callback gets the whole code, 2 + 8, with the modifier still in it.
    EXPECT_EQ(buttonClicks.calls[0].first, 10);

    // A byte pasted into a narrower bar is clamped to its range.
    ButtonsReset();
    uint8_t big = 200, small = 0;
    AddButton(&owner_, -0.5f, 0.0f, 0.5f, 0.1f, PtrWord(&big), 0, 255, 0, BT_BYTE_BAR, nullptr,
              RecordClick);
    Event(0.0f, 0.05f, 2 + 4, 0, 2);
    ButtonsReset();
    AddButton(&owner_, -0.5f, 0.0f, 0.5f, 0.1f, PtrWord(&small), 0, 100, 0, BT_BYTE_BAR, nullptr,
              RecordClick);
    Event(0.0f, 0.05f, 2 + 8, 0, 2);
    EXPECT_EQ(small, 100);
}

TEST_F(ButtonTable, ByteDragFollowsThePointerInWholeSteps)
{
    uint8_t v = 100;
    // 400 pixels wide for 0..200: one step per two pixels, truncated.
    AddButton(&owner_, -0.5f, 0.0f, 0.5f, 0.1f, PtrWord(&v), 0, 200, 0, BT_BYTE_BAR, nullptr,
              RecordClick);
    Event(0.0f, 0.05f, 1, 0, 1);
    EXPECT_EQ(ValueDrag.kind, DRAG_BYTE);
    Event(10.0f / 400.0f, 0.05f, 0, 0, 1);
    EXPECT_EQ(v, 105);
    // Each move is measured from the press, not from the last move: 13 pixels are 6.5 steps, cut
    // to 6, and 100 + 6 = 106.
    Event(13.0f / 400.0f, 0.05f, 0, 0, 1);
    EXPECT_EQ(v, 106);
    Event(-300.0f / 400.0f, 0.05f, 0, 0, 1);
    EXPECT_EQ(v, 0) << "clamped to the bar's minimum";
    EXPECT_EQ(CancelValueDrag(), 1);
    // The drag had been clamped at 0, yet the cancel still brings back the value from before the
    // press.
    EXPECT_EQ(v, 100);
}

TEST_F(ButtonTable, NothingWithoutGraphicsOrWhileQuitting)
{
    Push(0.0f, 0.0f, 1, &owner_);
    // Each pass has one reason to ignore the mouse: first graphics are off and nobody is quitting,
    // then graphics are on and a quit is requested.
    for (int quitting = 0; quitting < 2; quitting++) {
        GraphicsWanted = quitting ? 1 : 0;
        QuitRequested = quitting;
        EXPECT_EQ(Event(0.1f, 0.05f, 1, 0, 1), 0);
        EXPECT_EQ(Event(0.1f, 0.05f, 0, 1), 0);
    }
    // TearDown resets GraphicsWanted but not this flag, so it is cleared here for the tests that
    // follow.
    QuitRequested = 0;
    EXPECT_TRUE(buttonClicks.calls.empty());
}

TEST_F(ButtonTable, CyclingOptionCallsBothFunctions)
{
    static int secondCalls = 0;
    // A static keeps its count when the test is repeated in one process, so it is set back on
    // every run.
    secondCalls = 0;
    int index = 1;
    const char* texts[3] = {"a", "b", "c"};
    // Has no captures, so it can be turned into a plain function pointer and packed into a word;
    // this is why the counter is static.
    auto second = [](Screen*, intptr_t, intptr_t) -> int {
        secondCalls++;
        return 0;
    };
    AddButton(&owner_, 0.0f, 0.0f, 0.2f, 0.1f, PtrWord(&index), PtrWord(texts), 3,
              CallbackWord(second), BT_CYCLE, nullptr, RecordClick);
    Click(0.1f, 0.05f);
    ASSERT_EQ(buttonClicks.calls.size(), 1u);
    EXPECT_EQ(buttonClicks.calls[0].first, 3);
    // The address has to come through in full width; a word of 32 bits would cut it on a 64-bit
    // platform.
    EXPECT_EQ(buttonClicks.calls[0].second, PtrWord(&index)) << "the index's address, whole";
    EXPECT_EQ(secondCalls, 1);
}

}  // namespace
