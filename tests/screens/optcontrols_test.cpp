// The Controls tab driven by synthetic frames, key states and clicks: binding keys, controller
// buttons and axes by pressing them, the reserved keys, unbinding with DEL, the pages offered
// by control type and gear shift mode, the force-feedback device row, and what closing saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/profile.h"
#include "core/session.h"
#include "core/settings.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/forcefeedback.h"
#include "net/bundle.h"
#include "net/sessionutil.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "race/ainames.h"
#include "race/racerecord.h"
#include "screens/menusettings.h"
#include "screens/optcontrols.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"

namespace {

// Drives the Controls tab frame by frame with made-up input and checks the bindings, pages,
// dialogs, saves and network bundle that result. Held keys come from an array behind
// InputHooks.keyHeld, controller presses are written into ButtonBytes, and clicks go by index into
// the table the last Frame() built. A capture runs in a fixed order: a click starts it, then a
// frame with new input, a clicked axis, or a key passed to ControlsKeys ends it and returns the
// capture field to -1. The tab is one global object, ControlsOptions, so the tests read its fields
// directly, and SetUp must reset the globals before opening it.
uint8_t controlsHeldKeys[KEYCODE_COUNT];
int controlsConfigSaves = 0;

// Holds a copy of the last bundle sent. A length of 0 means that nothing has gone out since the
// test cleared it.
uint8_t controlsSentFrame[BUNDLE_FRAME_BYTES];
int controlsSentLength = 0;

int ControlsFakeKeyHeld(int code)
{
    // A code outside the array counts as not held, so the tab may ask about any number.
    return code >= 0 && code < KEYCODE_COUNT ? controlsHeldKeys[code] : 0;
}

}  // namespace

class ControlsTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogsReset();
        std::memset(controlsHeldKeys, 0, sizeof controlsHeldKeys);
        InputHooks.keyHeld = ControlsFakeKeyHeld;
        // The tests build on the default bindings, for example the horn on 'B', so changes left by
        // an earlier test must go first.
        SetDefaultKeys();
        std::memset(ButtonBytes, 0, sizeof ButtonBytes);
        ButtonBytesUsed = 0;
        ControllerDeviceCount = 0;
        AxisRecordCount = 0;
        ForceFeedbackOn = 0;
        Cfg.controlType = 0;
        Cfg.steerKb = 1;
        Player.gearShiftMode = 1;
        ASSERT_TRUE(MakeFolder("data"));
        ASSERT_TRUE(MakeFolder("data/misc"));
        std::snprintf(ControlsPath, sizeof ControlsPath, "data\\misc\\octab.con");
        // Removed before each test, so that finding the file after a close proves that this close
        // wrote it.
        std::remove("data/misc/octab.con");
        controlsConfigSaves = 0;
        // A lambda without captures fits the plain function pointer, which is why the counter
        // lives at file level.
        MenuSettings.SaveConfig = [] { controlsConfigSaves++; };
        Open(0);
    }
    void TearDown() override
    {
        DialogsReset();
        // The hook reads this file's key array, so it is taken out before other tests draw frames.
        InputHooks.keyHeld = nullptr;
        MenuSettings.SaveConfig = nullptr;
        ControlsPath[0] = 0;
        ControllerDeviceCount = 0;
        ButtonBytesUsed = 0;
        AxisRecordCount = 0;
        Cfg.controlType = 0;
        ButtonsReset();
        SetActiveScreen(nullptr);
        GraphicsWanted = 0;
    }

    // Can be called again within a test: the owner starts blank each time, while the tab is the
    // same ControlsOptions object. RunChildFrame as the owner's update is what makes Frame() reach
    // the tab.
    void Open(int firstStart)
    {
        owner_ = Screen();
        ScreenInit(&owner_, nullptr, RunChildFrame, nullptr, nullptr, nullptr, 1);
        ASSERT_EQ(ScreenSetChild(&owner_, ControlsOptionsNew(&owner_, firstStart)),
                  &ControlsOptions);
    }
    void Frame()
    {
        // The table is emptied before drawing, otherwise the searches could return buttons of an
        // earlier frame.
        ButtonsReset();
        owner_.update(&owner_);
    }
    // The button of this frame whose text is exactly this pointer (the tab's own buffers).
    static int FindText(const void* text)
    {
        // Searches from the end, so when two buttons share a text the one added later is found.
        for (int i = ButtonCount - 1; i >= 0; i--)
            if (Buttons[i].text == PtrWord(text))
                return i;
        return -1;
    }
    // The button of this frame showing the text (of the kinds whose text word is a string).
    static int FindString(const char* text)
    {
        for (int i = ButtonCount - 1; i >= 0; i--) {
            const Button& b = Buttons[i];
            // Only these kinds may go to strcmp. In others the text word can be something else, as
            // in BT_CHOICE, where it points to the slot that holds the string's address.
            const bool plain = b.type == BT_PUSH || b.type == BT_PUSH_VALUE || b.type == BT_LABEL ||
                               b.type == BT_LABEL_RIGHT || b.type == BT_ROW_LABEL ||
                               b.type == BT_FLOAT_LEFT;
            if (plain && b.text && !std::strcmp(reinterpret_cast<const char*>(b.text), text))
                return i;
        }
        return -1;
    }
    void Click(int i)
    {
        // Stops a failed search, -1, from being used as an index. The assertion leaves only this
        // helper; the calling test runs on.
        ASSERT_GE(i, 0);
        ClickTableButton(ActiveScreen, i);
    }
    // Starts a key capture for the function by clicking its key button on the given page.
    void StartKeyCapture(int page, int function)
    {
        // Sets the page directly instead of clicking its button, so the frame that follows is
        // needed to lay out that page's rows.
        ControlsOptions.Page = page;
        Frame();
        // Looks for the buffer's address, not its contents, because two functions can show the
        // same key text, such as two without a key.
        Click(FindText(ControlsOptions.KeyNames[function]));
        ASSERT_EQ(ControlsOptions.KeyCapture, function);
    }
    int PageButtonCount()
    {
        // Counts the captions found in the current frame, so the result lies between 0 and 6.
        int n = 0;
        for (const char* t : {"Buttons 1", "Buttons 2", "CTRL +", "ALT +", "Axes / FF", "Shifter"})
            n += FindString(t) >= 0 ? 1 : 0;
        return n;
    }

    Screen owner_;
};

TEST_F(ControlsTabTest, KeyCapture_BindsThePressedKeyAndTakesItFromAnotherFunction)
{
    // The test needs 'B' to be taken already; otherwise the last check would say nothing about
    // taking a key away.
    ASSERT_EQ(KeyBindings[CONTROL_HORN].key, 'B');
    StartKeyCapture(CONTROLS_PAGE_BUTTONS_2, CONTROL_FLASH);
    // A key held before the capture started is not a press.
    Frame();
    EXPECT_EQ(ControlsOptions.KeyCapture, CONTROL_FLASH);
    controlsHeldKeys['B'] = 1;
    Frame();
    EXPECT_EQ(ControlsOptions.KeyCapture, -1);
    EXPECT_EQ(KeyBindings[CONTROL_FLASH].key, 'B');
    EXPECT_EQ(KeyBindings[CONTROL_HORN].key, -1) << "one key drives one function";
}

TEST_F(ControlsTabTest, KeyCapture_IgnoredKeyDoesNotHideTheKeyPressedWithIt)
{
    StartKeyCapture(CONTROLS_PAGE_BUTTONS_2, CONTROL_HORN);
    // Shift stays down for the rest of the test, so the frame that sees 'K' sees both keys. A scan
    // that stopped at the first held key could miss 'K'.
    controlsHeldKeys[KEY_SHIFT] = 1;
    Frame();
    EXPECT_EQ(ControlsOptions.KeyCapture, CONTROL_HORN) << "Shift cannot be bound";
    controlsHeldKeys['K'] = 1;
    Frame();
    EXPECT_EQ(KeyBindings[CONTROL_HORN].key, 'K');
}

TEST_F(ControlsTabTest, KeyCapture_ReservedKeyShowsWhatItDoesAndChangesNothing)
{
    KeyBinding before[CONTROL_FUNCTIONS];
    // Copies the whole table, so the comparison also catches a change to a function other than the
    // horn.
    std::memcpy(before, KeyBindings, sizeof before);
    StartKeyCapture(CONTROLS_PAGE_BUTTONS_2, CONTROL_HORN);
    controlsHeldKeys['T'] = 1;
    Frame();
    EXPECT_EQ(ControlsOptions.KeyCapture, -1);
    EXPECT_EQ(std::memcmp(before, KeyBindings, sizeof before), 0);
    // The dialog opens as a child of the tab, not of the owner, so the tab stays in place below
    // it.
    ASSERT_EQ(ControlsOptions.child, &TheMessageDialog);
    EXPECT_STREQ(TheMessageDialog.text, "T - talk");
}

TEST_F(ControlsTabTest, KeyCapture_DeleteLeavesTheFunctionWithoutKeyAndEscapeCancels)
{
    StartKeyCapture(CONTROLS_PAGE_BUTTONS_2, CONTROL_HORN);
    // Escape and DEL arrive as key events through ControlsKeys, while keys to be bound are read
    // through the held-key hook during a frame.
    ControlsKeys(&ControlsOptions, KEY_ESCAPE);
    EXPECT_EQ(ControlsOptions.KeyCapture, -1);
    EXPECT_EQ(KeyBindings[CONTROL_HORN].key, 'B') << "cancel keeps the key";

    StartKeyCapture(CONTROLS_PAGE_BUTTONS_2, CONTROL_HORN);
    ControlsKeys(&ControlsOptions, EDIT_DELETE);
    EXPECT_EQ(ControlsOptions.KeyCapture, -1);
    EXPECT_EQ(KeyBindings[CONTROL_HORN].key, -1);
    EXPECT_TRUE(ControlsOptions.open) << "keys during a capture do not close the tab";
}

TEST_F(ControlsTabTest, ButtonCapture_BindsTheFirstChangedControllerByte)
{
    Cfg.controlType = 1;
    ButtonBytesUsed = 64;
    // Button 5 starts out on shift down, so binding it to shift up must also clear it there, as
    // the -1 below checks.
    AssignButton(CONTROL_SHIFT_DOWN, 5);
    Frame();
    Click(FindText(ControlsOptions.ButtonNames[CONTROL_SHIFT_UP]));
    ASSERT_EQ(ControlsOptions.ButtonCapture, CONTROL_SHIFT_UP);
    // A frame without any change must leave the capture waiting.
    Frame();
    EXPECT_EQ(ControlsOptions.ButtonCapture, CONTROL_SHIFT_UP) << "nothing pressed yet";
    // The index of the changed byte is the button number: byte 5 goes from 0 to 0x80 and button 5
    // is bound.
    ButtonBytes[5] = 0x80;
    Frame();
    EXPECT_EQ(ControlsOptions.ButtonCapture, -1);
    EXPECT_EQ(KeyBindings[CONTROL_SHIFT_UP].button, 5);
    EXPECT_EQ(KeyBindings[CONTROL_SHIFT_DOWN].button, -1);
    // The button's row now names it.
    Frame();
    EXPECT_STREQ(ControlsOptions.ButtonNames[CONTROL_SHIFT_UP], "button 5");
}

TEST_F(ControlsTabTest, AxisCapture_ClickedAxisIsAssignedOnlyWhileACaptureWaits)
{
    Cfg.controlType = 1;
    AxisRecordCount = 3;
    for (int i = 0; i < 3; i++)
        AxisRecords[i] = AxisRecord{int16_t(i), 0, -1000, 1000};
    ControlsOptions.Page = CONTROLS_PAGE_AXES;
    Frame();
    // Without a capture the axis buttons take no clicks.
    const int zAxis = FindString("Z axis");
    ASSERT_GE(zAxis, 0);
    EXPECT_EQ(Buttons[zAxis].owner, nullptr);

    Click(FindString("Steer"));
    ASSERT_EQ(ControlsOptions.AxisCapture, AXIS_STEER);
    // Needed between the two clicks: the axis buttons take clicks only in a table drawn while the
    // capture waits.
    Frame();
    Click(FindString("Z axis"));
    EXPECT_EQ(ControlsOptions.AxisCapture, -1);
    EXPECT_EQ(AxisBindings[AXIS_STEER].axis, 2);
    EXPECT_EQ(AxisBindings[AXIS_BRAKE].axis, AXIS_NONE) << "the axis left the brake";

    // DEL during an axis capture unbinds the function.
    Frame();
    Click(FindString("Steer"));
    ControlsKeys(&ControlsOptions, EDIT_DELETE);
    EXPECT_EQ(AxisBindings[AXIS_STEER].axis, AXIS_NONE);
}

TEST_F(ControlsTabTest, Pages_OfferedByControlTypeAndGearShiftMode)
{
    struct Case {
        int controlType, gearShiftMode, pages;
    };
    // Mouse and keyboard get two pages whatever the shift mode. A controller gets five, and mode 2
    // adds the sixth, so all captions in PageButtonCount are found.
    const Case cases[] = {{0, 1, 2}, {0, 2, 2}, {1, 0, 5}, {1, 1, 5}, {1, 2, 6}};
    for (const Case& c : cases) {
        // The tab stays open while the settings change, so this also shows that the page row is
        // worked out anew in each frame.
        Cfg.controlType = c.controlType;
        Player.gearShiftMode = uint8_t(c.gearShiftMode);
        Frame();
        EXPECT_EQ(PageButtonCount(), c.pages)
            << "control type " << c.controlType << ", gear shift mode " << c.gearShiftMode;
    }
}

TEST_F(ControlsTabTest, Pages_MouseKeyboardReturnsToTheFirstPage)
{
    Cfg.controlType = 1;
    // Starts on a page beyond the first, so the click has to change Page as well as the control
    // type.
    ControlsOptions.Page = CONTROLS_PAGE_AXES;
    Frame();
    Click(FindString("mouse / keyboard"));
    EXPECT_EQ(Cfg.controlType, 0);
    EXPECT_EQ(ControlsOptions.Page, CONTROLS_PAGE_BUTTONS_1);
    EXPECT_EQ(ControlsOptions.ControlsChanged, 1);
    Frame();
    EXPECT_EQ(PageButtonCount(), 2);
}

TEST_F(ControlsTabTest, ForceFeedbackDeviceRow_OnlyWithTwoControllers)
{
    Cfg.controlType = 1;
    ForceFeedbackOn = 1;
    ControlsOptions.Page = CONTROLS_PAGE_AXES;
    for (int count : {1, 2}) {
        ControllerDeviceCount = count;
        Frame();
        EXPECT_EQ(FindString("FF device :") >= 0, count == 2) << count << " controllers";
    }
    // Two controllers again, so that only the force feedback switch can hide the row.
    ControllerDeviceCount = 2;
    ForceFeedbackOn = 0;
    Frame();
    EXPECT_LT(FindString("FF device :"), 0) << "hidden with force feedback off";
}

TEST_F(ControlsTabTest, Close_SavesControlsAndSettingsButNotInFirstStartMode)
{
    ControlsKeys(&ControlsOptions, KEY_ESCAPE);
    // The key only marks the tab as closed; the owner drops its child during the next frame.
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(controlsConfigSaves, 1);
    FILE* f = std::fopen("data/misc/octab.con", "rb");
    EXPECT_NE(f, nullptr) << "the controls file is written";
    if (f)
        std::fclose(f);

    // Opens the tab a second time in first-start mode. The save counter is not reset, so the final
    // 1 means that this close added nothing.
    std::remove("data/misc/octab.con");
    Open(1);
    ControlsKeys(&ControlsOptions, KEY_ESCAPE);
    EXPECT_TRUE(ControlsOptions.open) << "no keys close the first-start page";
    ScreenClose(&ControlsOptions);
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    EXPECT_EQ(controlsConfigSaves, 1);
}

TEST_F(ControlsTabTest, Close_InASessionWaitsForAConnectingGuestThenAnnouncesThePlayer)
{
    RaceRecord race;
    race.PlayerCount = 1;
    race.Slots[0].Join.Type = PLAYER_LOCAL_HUMAN;
    race.Slots[0].Join.PlayerId = 7;
    // CurrentRace now points to a local variable, so it has to be cleared before the test returns.
    CurrentRace = &race;
    MpModeOn = 1;
    BundleReset();
    controlsSentLength = 0;
    // Stands in for the network and keeps the frame for the checks below. The copy relies on a
    // length of at most BUNDLE_FRAME_BYTES.
    SendBundleFrame = [](const uint8_t* frame, int length) {
        controlsSentLength = length;
        std::memcpy(controlsSentFrame, frame, size_t(length));
    };
    Frame();
    // SetUp left the control type at 0, so this click is a real change and sets the flag checked
    // next.
    Click(FindString("wheel / joystick"));
    ASSERT_EQ(ControlsOptions.ControlsChanged, 1);

    GuestConnecting = 1;
    ScreenClose(&ControlsOptions);
    // More than one frame, because the close must keep waiting for as long as the guest is
    // connecting, not just skip one turn.
    Frame();
    Frame();
    EXPECT_EQ(owner_.child, &ControlsOptions) << "the close waits for the guest";
    EXPECT_EQ(controlsSentLength, 0);

    GuestConnecting = 0;
    Frame();
    EXPECT_EQ(owner_.child, nullptr);
    // The bundle holds [68][type 4, 0, 0, 0, join record] with the slot's player id.
    ASSERT_GE(controlsSentLength, BUNDLE_HEAD_BYTES + 1 + 68);
    const uint8_t* packet = controlsSentFrame + BUNDLE_HEAD_BYTES;
    EXPECT_EQ(packet[0], 68);
    EXPECT_EQ(packet[1], 4);
    PlayerJoin join;
    JoinFromBytes(join, packet + 5);
    EXPECT_EQ(join.PlayerId, 7);

    SendBundleFrame = nullptr;
    MpModeOn = 0;
    CurrentRace = nullptr;
    BundleReset();
}
