/*
 * Checks the control bindings on the fake joystick layer: defaults and reassignment, polling into
 * ControlValues and injected key presses, controller file names, and the controls file in good,
 * old and damaged forms. The state under test is global, so the fixture resets it and installs
 * hooks that read heldKeys and append to presses. Tests with a device attach it to the fake, run
 * InitControllers, then change the fake's state and poll before looking at results.
 */
#include "input/bindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/datafile.h"
#include "input/fakecontrollers.h"
#include "platform/joystick/joystick.h"

namespace {

// Indexed by key code, nonzero while held. The keyHeld hook captures nothing and reads this
// directly; it outlives a test, so SetUp clears it.
uint8_t heldKeys[KEYCODE_COUNT];

struct Press {
    int ctrl, shift, alt, key;
};
std::vector<Press> presses;

class Bindings : public FakeControllers {
protected:
    // The base SetUp has to run first: it replaces InputHooks with an empty table, which would
    // wipe hooks installed before it.
    void SetUp() override
    {
        FakeControllers::SetUp();
        std::memset(heldKeys, 0, sizeof heldKeys);
        presses.clear();
        InputHooks.keyHeld = [](int code) { return int(heldKeys[code]); };
        InputHooks.injectKeyPress = [](int c, int s, int a, int k) {
            presses.push_back(Press{c, s, a, k});
        };
    }
};

// A game pad with four axes, set up and with every axis moved over its whole range.
int AttachCalibratedPad()
{
    // With limits of -1000 and 1000 on each axis, raw values map simply: raw -400 reads -0.4
    // centred and (-400 + 1000) / 2000 = 0.3 as 0..1. The axes are left resting at 1000, not at
    // zero.
    JoyFakeSpec pad;
    pad.axes = 4;
    pad.buttons = 16;
    const int id = JoyFakeAttach(pad);
    EXPECT_EQ(InitControllers(), 0);
    for (int v : {-1000, 1000}) {
        for (int a = 0; a < 4; a++)
            JoyFakeSetAxis(id, a, v);
        // Limits are learned from polled values, so the poll belongs inside the outer loop; after
        // it, the -1000 position would already be overwritten.
        PollControllers();
    }
    return id;
}

// The controls file of version 0, 1 or 2 with the given key entries (button = 100 + entry,
// key = 'A' + entry % 26) and the standard axis entries.
void WriteControlsFile(const char* path, int version, int keyEntries, float wheelTurn = 540.0f)
{
    // Field order and widths must match what LoadControls reads. Only the wheel turn depends on
    // the version; without it the later fields sit four bytes earlier. A key entry is a button
    // word then a key word, an axis entry an axis word then an invert word.
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, path, "ZYNCON", version));
    if (version >= 1)
        WriteFloat(f, wheelTurn);
    WriteInt(f, PEDALS_SEPARATE);
    WriteInt(f, 0);
    WriteInt(f, 0);
    WriteByte(f, 5);
    WriteByte(f, 190);
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteInt(f, 1);
    WriteInt(f, 2);
    WriteInt(f, 3);
    WriteInt(f, 0);
    WriteInt(f, keyEntries);
    for (int e = 0; e < keyEntries; e++) {
        // The button number carries the entry's index, so tests can see which slot an entry landed
        // in: entry 18 shows up as button 118.
        WriteWord(f, 100 + e);
        WriteWord(f, 'A' + e % 26);
    }
    WriteInt(f, AXIS_FUNCTIONS);
    for (int a = 0; a < AXIS_FUNCTIONS; a++) {
        WriteWord(f, a == AXIS_STEER ? AXIS_MOUSE_X : AXIS_NONE);
        WriteWord(f, a == AXIS_STEER ? 1 : 0);
    }
    ASSERT_TRUE(CloseDataFile(f));
}

}  // namespace

// Pins the defaults, then the rule that assigning a key, button or axis takes it away from the
// other functions that hold it.
TEST_F(Bindings, DefaultsAndAssignmentsMoveTheirValue)
{
    EXPECT_EQ(KeyBindings[CONTROL_STEER_LEFT].key, 'J');
    EXPECT_EQ(KeyBindings[CONTROL_THROTTLE].key, KEYCODE_MOUSE_LEFT);
    EXPECT_EQ(KeyBindings[CONTROL_RESET].key, KEYCODE_SPACE);
    EXPECT_EQ(KeyBindings[CONTROL_ZOOM_OUT].key, '6');
    EXPECT_EQ(KeyBindings[CONTROL_REVERSE].key, -1);
    for (const KeyBinding& k : KeyBindings)
        EXPECT_EQ(k.button, -1);
    EXPECT_EQ(AxisBindings[AXIS_THROTTLE].axis, 1);
    EXPECT_EQ(AxisBindings[AXIS_THROTTLE].invert, 1);
    EXPECT_EQ(AxisBindings[AXIS_CLUTCH].axis, 4);
    EXPECT_EQ(AxisBindings[AXIS_HANDBRAKE].axis, AXIS_NONE);
    EXPECT_EQ(AxisBindings[AXIS_HANDBRAKE].invert, 1);

    AssignKey(CONTROL_HORN, 'Q');
    EXPECT_EQ(KeyBindings[CONTROL_HORN].key, 'Q');
    EXPECT_EQ(KeyBindings[CONTROL_HANDBRAKE].key, -1);
    AssignButton(CONTROL_GEAR_1, 7);
    AssignButton(CONTROL_REVERSE, 7);
    EXPECT_EQ(KeyBindings[CONTROL_GEAR_1].button, -1);
    EXPECT_EQ(KeyBindings[CONTROL_REVERSE].button, 7);
    // Throttle and combined share axis 1 by default: binding it to steer frees both.
    AssignAxis(AXIS_STEER, 1);
    EXPECT_EQ(AxisBindings[AXIS_COMBINED].axis, AXIS_NONE);
    EXPECT_EQ(AxisBindings[AXIS_THROTTLE].axis, AXIS_NONE);
    EXPECT_EQ(AxisBindings[AXIS_THROTTLE].invert, 1);
    // Unbinding leaves the others alone.
    AssignKey(CONTROL_HORN, -1);
    EXPECT_EQ(KeyBindings[CONTROL_STEER_LEFT].key, 'J');
}

TEST_F(Bindings, KeyAndButtonPressTheirFunction)
{
    const int id = AttachCalibratedPad();
    AssignButton(CONTROL_SHIFT_UP, 5);
    heldKeys['J'] = 1;
    heldKeys[KEYCODE_LEFT] = 1;
    // KEYCODE_LEFT is already marked held, so steer right reads as pressed once bound, with no
    // poll in between.
    AssignKey(CONTROL_STEER_RIGHT, KEYCODE_LEFT);
    EXPECT_EQ(IsControlPressed(CONTROL_STEER_LEFT), 1);
    EXPECT_EQ(IsControlPressed(CONTROL_STEER_LEFT, 0), 0);
    EXPECT_EQ(IsControlPressed(CONTROL_STEER_RIGHT), 1);
    EXPECT_EQ(IsControlPressed(CONTROL_SHIFT_UP), 0);
    JoyFakeSetButton(id, 5, 1);
    PollControls();
    EXPECT_EQ(IsControlPressed(CONTROL_SHIFT_UP, 0), 1);
    EXPECT_EQ(IsControlPressed(-1), 0);
    EXPECT_EQ(IsControlPressed(CONTROL_FUNCTIONS), 0);
}

// A bound button injects its key when it goes down, not on each poll while held. Button 3 goes
// down twice and button 4 once, which makes three presses.
TEST_F(Bindings, MessageKeyButtonsPressOncePerPush)
{
    const int id = AttachCalibratedPad();
    // The offsets count from F1, key 0x70: +2 gives 0x72 and +11 gives 0x7B.
    AssignButton(CONTROL_CTRL_F1 + 2, 3);
    AssignButton(CONTROL_ALT_F1 + 11, 4);
    JoyFakeSetButton(id, 3, 1);
    for (int step = 0; step < 5; step++)
        PollControls();
    JoyFakeSetButton(id, 3, 0);
    // This poll has to see the button up, or the second push would look like the first one still
    // held.
    PollControls();
    JoyFakeSetButton(id, 3, 1);
    JoyFakeSetButton(id, 4, 1);
    PollControls();
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[0].ctrl, 1);
    EXPECT_EQ(presses[0].alt, 0);
    EXPECT_EQ(presses[0].key, 0x72);  // F3
    EXPECT_EQ(presses[1].key, 0x72);
    EXPECT_EQ(presses[2].ctrl, 0);
    EXPECT_EQ(presses[2].alt, 1);
    EXPECT_EQ(presses[2].key, 0x7B);  // F12
}

TEST_F(Bindings, AxesGiveTheControlValues)
{
    const int id = AttachCalibratedPad();
    float curve = 0.0f;
    // The hook lambda captures nothing, so it reaches the local curve through this pointer. A
    // static initialiser would run only once; the separate assignment follows the current curve
    // when the test is repeated.
    static float* curveValue;
    curveValue = &curve;
    InputHooks.combinedNonLinear = [] { return *curveValue; };
    // The default clutch axis is 4, which this pad lacks: its axes are 0 to 3.
    AssignAxis(AXIS_CLUTCH, 3);
    AssignAxis(AXIS_LOOK_HEADING, 2);
    struct Case {
        int mode;
        float combined;  // axis 1 as -1..1
        float nonLinear;
        float throttle, brake;
    };
    // In combined mode a negative axis is throttle and a positive one is brake. The third row
    // matches a blend of linear and cubic: 0.5 * 0.4 + 0.5 * 0.4^3 = 0.2 + 0.032 = 0.232. In the
    // separate row, 0.4 becomes (0.4 + 1) / 2 = 0.7, which the throttle's invert flag turns into
    // 0.3.
    const Case cases[] = {
        {PEDALS_COMBINED, -0.4f, 0.0f, 0.4f, 0.0f},
        {PEDALS_COMBINED, 0.4f, 0.0f, 0.0f, 0.4f},
        {PEDALS_COMBINED, -0.4f, 0.5f, 0.232f, 0.0f},
        {PEDALS_SEPARATE, 0.4f, 0.0f, 0.3f, 0.0f},  // axis 1 inverted 0..1: 0.3; axis 2 at 1
    };
    for (const Case& c : cases) {
        PedalAxesMode = c.mode;
        curve = c.nonLinear;
        JoyFakeSetAxis(id, 1, int(c.combined * 1000.0f));
        JoyFakeSetAxis(id, 2, 1000);
        EXPECT_EQ(PollControls(), 1);
        EXPECT_NEAR(ControlValues.throttle, c.throttle, 1e-5f) << c.mode << " " << c.combined;
        EXPECT_NEAR(ControlValues.brake, c.brake, 1e-5f) << c.mode << " " << c.combined;
    }
    // A clutch axis at 0.3 with invert gives 0.7; the steer axis follows axis 0.
    JoyFakeSetAxis(id, 3, -400);
    JoyFakeSetAxis(id, 0, 500);
    PollControls();
    EXPECT_NEAR(ControlValues.clutch, 0.7f, 1e-5f);
    EXPECT_NEAR(ControlValues.steer, 0.5f, 1e-5f);
    EXPECT_NEAR(ControlValues.lookHeading, 1.0f, 1e-5f);
    // The handbrake has no axis but its invert flag is 1; an unbound axis still gives 0, not an
    // inverted 1.
    EXPECT_EQ(ControlValues.handbrake, 0.0f);

    // Combined with no axis: no pedals; buttons mode leaves them alone.
    AssignAxis(AXIS_COMBINED, AXIS_NONE);
    PedalAxesMode = PEDALS_COMBINED;
    EXPECT_EQ(PollControls(), 1);
    EXPECT_EQ(ControlValues.throttle, 0.0f);
    ControlValues.brake = 0.9f;
    PedalAxesMode = PEDALS_BUTTONS;
    EXPECT_EQ(PollControls(), 1);
    EXPECT_EQ(ControlValues.brake, 0.9f);

    // Released controllers give no values.
    ReleaseControllers();
    EXPECT_EQ(PollControls(), 0);
}

TEST_F(Bindings, ControllerFileNames)
{
    struct Case {
        const char* device;
        const char* file;
    };
    // Spaces, path characters, wildcards and control characters turn into underscores, brackets
    // leave no trace, and a name that is empty or starts with a dot gives DEFAULT. The \x01 escape
    // ends there because O is not a hex digit.
    const Case cases[] = {
        {"Wheel (USB) [v2]", "Wheel_USB_v2"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"..", "DEFAULT"},
        {".hidden", "DEFAULT"},
        {"", "DEFAULT"},
        {"Pad\x01One", "Pad_One"},
    };
    for (const Case& c : cases) {
        ReleaseControllers();
        JoyFakeReset();
        JoyFakeSpec spec;
        spec.name = c.device;
        JoyFakeAttach(spec);
        ASSERT_EQ(InitControllers(), 0);
        char name[72];
        ControllerFileName(name, sizeof name);
        EXPECT_STREQ(name, c.file) << c.device;
    }
    // The pad from the last row is still attached, so there are now two controllers and the name
    // falls back to DEFAULT.
    JoyFakeAttach(JoyFakeSpec{});
    ASSERT_EQ(InitControllers(), 0);
    char name[72];
    ControllerFileName(name, sizeof name);
    EXPECT_STREQ(name, "DEFAULT");
}

TEST_F(Bindings, ControlsFileRoundTrip)
{
    JoyFakeSpec spec;
    spec.name = "My Wheel";
    JoyFakeAttach(spec);
    ASSERT_EQ(InitControllers(), 0);
    LoadControls();
    EXPECT_STREQ(ControlsPath, "data\\misc\\My_Wheel.con");
    WheelTurn = 720.0f;
    PedalAxesMode = PEDALS_BUTTONS;
    ClutchMode = 0;
    MouseSensitivityX = 2.5f;
    RemoveDeadZones = 1;
    FfShiftDevice = 2;
    ForceFeedbackOn = 0;
    AssignButton(CONTROL_IGNITION, 383);
    AssignKey(CONTROL_GEAR_1 + 6, KEYCODE_PAGE_DOWN);
    AssignAxis(AXIS_SHIFT_Y, AXIS_MOUSE_Y);
    SetAxisInvert(AXIS_SHIFT_Y, 1);
    SaveControls();
    ASSERT_TRUE(std::filesystem::exists("data/misc/My_Wheel.con"));
    // The header is six signature bytes and two of version. The 40 bytes are 4 for the wheel turn,
    // 12 for three ints, 4 single bytes, 16 for four ints and 4 for the key count. Then come two
    // 2-byte words per key, the 4-byte axis count and two words per axis.
    EXPECT_EQ(std::filesystem::file_size("data/misc/My_Wheel.con"),
              8u + 40 + 4 * CONTROL_FUNCTIONS + 4 + 4 * AXIS_FUNCTIONS);
    std::vector<KeyBinding> saved(KeyBindings, KeyBindings + CONTROL_FUNCTIONS);
    SetDefaultKeys();
    // Moved off the saved 720, so the value checked after loading can only come from the file.
    WheelTurn = 270.0f;
    PedalAxesMode = ClutchMode = RemoveDeadZones = FfShiftDevice = 0;
    ForceFeedbackOn = 1;
    MouseSensitivityX = 1.0f;
    LoadControls();
    EXPECT_EQ(WheelTurn, 720.0f);
    EXPECT_EQ(PedalAxesMode, PEDALS_BUTTONS);
    EXPECT_EQ(ClutchMode, 0);
    EXPECT_NEAR(MouseSensitivityX, 2.5f, 1e-6f);
    EXPECT_EQ(RemoveDeadZones, 1);
    EXPECT_EQ(FfShiftDevice, 2);
    EXPECT_EQ(ForceFeedbackOn, 0);
    for (int i = 0; i < CONTROL_FUNCTIONS; i++) {
        EXPECT_EQ(KeyBindings[i].button, saved[size_t(i)].button) << i;
        EXPECT_EQ(KeyBindings[i].key, saved[size_t(i)].key) << i;
    }
    EXPECT_EQ(AxisBindings[AXIS_SHIFT_Y].axis, AXIS_MOUSE_Y);
    EXPECT_EQ(AxisBindings[AXIS_SHIFT_Y].invert, 1);
}

// Files of versions 0 and 1 hold no ignition entry, so loading steps over that slot. Entries 0 to
// 17 keep their index and later ones move up by one: entry 18 (button 118) lands in slot 19, entry
// 51 (button 151) in slot 52.
TEST_F(Bindings, OldControlsFilesSkipTheIgnition)
{
    // Two controllers make the file name DEFAULT, which has to match path below.
    JoyFakeAttach(JoyFakeSpec{});
    JoyFakeAttach(JoyFakeSpec{});
    ASSERT_EQ(InitControllers(), 0);
    const char* path = "data\\misc\\DEFAULT.con";
    AssignKey(CONTROL_IGNITION, 'I');
    WriteControlsFile(path, 1, 52);
    LoadControls();
    EXPECT_EQ(WheelTurn, 540.0f);
    EXPECT_EQ(PedalAxesMode, PEDALS_SEPARATE);
    EXPECT_NEAR(MouseSensitivityX, 1.5f, 1e-6f);
    EXPECT_NEAR(MouseSensitivityY, 20.0f, 1e-5f);
    EXPECT_EQ(KeyBindings[17].button, 117);
    EXPECT_EQ(KeyBindings[CONTROL_IGNITION].key, 'I');
    EXPECT_EQ(KeyBindings[CONTROL_IGNITION].button, -1);
    EXPECT_EQ(KeyBindings[19].button, 118);
    EXPECT_EQ(KeyBindings[52].button, 151);
    EXPECT_EQ(AxisBindings[AXIS_STEER].axis, AXIS_MOUSE_X);

    // Version 0 has no wheel turn; fewer entries leave the rest unbound.
    WheelTurn = 300.0f;
    WriteControlsFile(path, 0, 10);
    LoadControls();
    EXPECT_EQ(WheelTurn, 300.0f);
    EXPECT_EQ(KeyBindings[9].button, 109);
    EXPECT_EQ(KeyBindings[10].button, -1);
    EXPECT_EQ(KeyBindings[10].key, -1);
    EXPECT_EQ(KeyBindings[CONTROL_IGNITION].key, 'I');
}

// A missing or refused file gives the wheel's defaults, but only a refused one adds a message.
TEST_F(Bindings, RefusedControlsFilesGiveTheControllerDefaults)
{
    JoyFakeSpec wheel;
    wheel.name = "Rim";
    wheel.type = JOY_TYPE_WHEEL;
    JoyFakeAttach(wheel);
    ASSERT_EQ(InitControllers(), 0);
    // Missing: the wheel's defaults, quietly.
    WheelTurn = 900.0f;
    LoadControls();
    EXPECT_EQ(PedalAxesMode, PEDALS_SEPARATE);
    EXPECT_EQ(WheelTurn, 270.0f);
    EXPECT_EQ(KeyBindings[CONTROL_HANDBRAKE].button, 0);
    EXPECT_EQ(KeyBindings[CONTROL_REVERSE].button, 14);
    EXPECT_EQ(KeyBindings[CONTROL_GEAR_1 + 5].button, 13);
    EXPECT_EQ(CurrentMessageCount, 0);

    const char* path = "data\\misc\\Rim.con";
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> newer = {'Z', 'Y', 'N', 'C', 'O', 'N', 0, 3};
    std::vector<uint8_t> foreign = {'K', 'D', 'C', 'A', 'L', 'I', 0, 2};
    std::vector<uint8_t> truncated = {'Z', 'Y', 'N', 'C', 'O', 'N', 0, 2, 0, 0};
    // A key count far beyond the bytes that follow.
    std::vector<uint8_t> hugeCount = {'Z', 'Y', 'N', 'C', 'O', 'N', 0, 2};
    // Zeros fill the settings before the key count: 4 bytes of wheel turn, then 12 + 4 + 16. The
    // four bytes appended next therefore sit where the count is read.
    hugeCount.resize(8 + 36, 0);
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x0F})
        hugeCount.push_back(b);
    const Bad bad[] = {
        {"newer", newer, "File was created by a later version :"},
        {"foreign", foreign, "File failed header check :"},
        {"truncated", truncated, "File is damaged :"},
        {"huge count", hugeCount, "File is damaged :"},
    };
    for (const Bad& b : bad) {
        EmptyMessageLists();
        // These two differ from the wheel's defaults, so the checks show them being put back. The
        // horn key is the opposite case: 'Z' has to survive the refusal.
        WheelTurn = 555.0f;
        PedalAxesMode = PEDALS_BUTTONS;
        AssignKey(CONTROL_HORN, 'Z');
        FILE* f = std::fopen("data/misc/Rim.con", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.bytes.data(), 1, b.bytes.size(), f);
        std::fclose(f);
        LoadControls();
        // rfind from position 0 can match only at the start, so this tests the message's beginning
        // and leaves the rest open.
        EXPECT_EQ(LastMessage().rfind(b.message, 0), 0u) << b.what << ": " << LastMessage();
        EXPECT_EQ(WheelTurn, 270.0f) << b.what;
        EXPECT_EQ(PedalAxesMode, PEDALS_SEPARATE) << b.what;
        EXPECT_EQ(KeyBindings[CONTROL_HORN].key, 'Z') << b.what;
        EXPECT_STREQ(ControlsPath, path);
    }

    // Values a damaged file cannot mean are kept in range.
    WriteControlsFile(path, 2, CONTROL_FUNCTIONS, std::nanf(""));
    LoadControls();
    EXPECT_EQ(WheelTurn, 90.0f);
}

TEST_F(Bindings, SwitchingControllersSavesTheOldFile)
{
    JoyFakeSpec a;
    a.name = "First";
    const int first = JoyFakeAttach(a);
    ASSERT_EQ(InitControllers(), 0);
    LoadControls();
    AssignKey(CONTROL_HORN, 'H');
    SwitchControlsFile();  // same controller: nothing happens
    EXPECT_FALSE(std::filesystem::exists("data/misc/First.con"));
    // The first pad has to go before the second arrives, since with both attached the file name
    // would be DEFAULT.
    JoyFakeDetach(first);
    JoyFakeSpec b;
    b.name = "Second";
    JoyFakeAttach(b);
    ASSERT_EQ(InitControllers(), 0);
    SwitchControlsFile();
    EXPECT_TRUE(std::filesystem::exists("data/misc/First.con"));
    EXPECT_STREQ(ControlsPath, "data\\misc\\Second.con");
    // Second has no file yet, and 'H' is not carried over to it: the horn is on 'B'.
    EXPECT_EQ(KeyBindings[CONTROL_HORN].key, 'B');
}

TEST_F(Bindings, KeyNames)
{
    struct Case {
        int code;
        const char* name;
    };
    const Case names[] = {{-1, "[none]"}, {0, "[Zero]"}, {1, "Mouse Left"},   {5, "Wheel Down"},
                          {32, "Space"},  {65, "A"},     {259, "Left Arrow"}, {261, "Page Down"}};
    for (const Case& c : names) {
        char text[32];
        KeyCodeName(c.code, text);
        EXPECT_STREQ(text, c.name) << c.code;
    }
    // The reverse lookup gives Windows virtual-key codes, not the binding codes above. Case is
    // ignored, the whole name must match (F1x fails), function keys run from F1 to F12, and 0
    // means no such key.
    const Case typed[] = {{0x0D, "Enter"}, {0x0D, "ENTER"}, {0x70, "F1"},  {0x7B, "f12"},
                          {0, "F13"},      {0, "F0"},       {0x26, "up"},  {0xBC, "Less"},
                          {0, "nothing"},  {0, ""},         {0x09, "tab"}, {0, "F1x"}};
    for (const Case& c : typed)
        EXPECT_EQ(KeyNameCode(c.name), c.code) << c.name;
}
