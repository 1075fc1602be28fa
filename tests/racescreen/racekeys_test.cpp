// The race screen's keys: the direct and race key tables, the gates before them, the commands
// that reach the race under the options screen, and the mouse.
#include "racescreen/racekeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "hud/hud.h"
#include "input/bindings.h"
#include "physics/car.h"
#include "platform/window/window.h"
#include "race/packettypes.h"
#include "racescreen/cameras.h"
#include "racescreen/playercontrols.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"
#include "render/cardraw.h"
#include "replay/recording.h"
#include "replay/sprrecord.h"
#include "screens/options.h"
#include "screens/racemenus.h"
#include "sessionscene.h"
#include "sound/sound.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// Fixture for the key tests: a session with a local human in slot 0 and a local AI in slot 1, each
// given one of the fixture's own cars. A test sends keys to the race screen through Press, or
// through RaceScreenCommand for the path under the options screen, and then reads the globals and
// record fields the keys change. Many of those globals outlive a test, so SetUp and TearDown put
// them back to known values.
class RaceKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = std::make_unique<SessionState>();
        for (int i = 0; i < 2; ++i) {
            PlayerSlot& slot = state->AddPlayer(0, i == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI);
            slot.Car = &cars[i];
        }
        RaceScreenRec& s = Race();
        s.OwnCar = s.ViewedCar = &cars[0];
        // Dialogs opened by a key hang below this screen, so a test finds them in root.child.
        s.ParentScreen = &root;
        GameMode = GAME_MODE_LIVE;
        // Mode 3 is a cockpit view, which Shift+M needs; the gate tests also compare with 3 to
        // show that a key did nothing.
        ViewMode = 3;
        ShowConnPanel = 1;
        HudListPanel = 0;
        RaceSettings = RaceScreenSettings{};
        SceneSettings = SceneDrawSettings{};
        RaceScreenHooks.settingsChanged = [] { ++settingsKept; };
        settingsKept = 0;
        SetDefaultKeys();
        // The whole hook table is kept before one entry is replaced, so TearDown can restore it in
        // one assignment.
        keepPlayerHooks = PlayerControlHooks;
        // The settings are copied out on each call, so a test can change the control set between
        // two key presses by assigning to controlSettings.
        PlayerControlHooks.settings = [](PlayerControlSettings& out) { out = controlSettings; };
        controlSettings = PlayerControlSettings{};
        // The invalid-key sample shows as a voice queued on the running car stream.
        SoundState = 1;
        CarStreamRunning = 1;
        UiVoiceCount = 0;
    }
    void TearDown() override
    {
        ShiftState = 0;
        ReplayPaused = ReplaySeeking = 0;
        PendingVoteAction = 0;
        MprPlaybackOn = 0;
        SprRecording = 0;
        OptionsTabShown = 0;
        RaceKeyHooks.optionsTab = nullptr;
        MessageDisplay = 0;
        DrawCarsAsExternal = 0;
        ShowRacingLine = 0;
        RaceHostFlags = 0;
        SoundState = 0;
        CarStreamRunning = 0;
        UiVoiceCount = 0;
        RaceScreenHooks.settingsChanged = nullptr;
        PlayerControlHooks = keepPlayerHooks;
        SetDefaultKeys();
        // The cars are the test's: the release of the slots must not free them.
        for (int i = 0; i < 2; ++i)
            state->race->Slots[i].Car = nullptr;
        state.reset();
    }

    RaceScreenRec& Race() { return *state->screen; }
    // Shift is held for this one key only; a later key without the argument is a plain one.
    void Press(int code, int shift = 0)
    {
        ShiftState = shift;
        RaceScreenKey(Race(), code);
        ShiftState = 0;
    }
    // True when exactly one voice is queued and it is sample 3. Press does not clear the count, so
    // the answer covers every key since the count was last zeroed; a test that has already seen a
    // refusal must zero UiVoiceCount before it asks again.
    static bool Refused() { return UiVoiceCount == 1 && UiVoices[0].wave == &Samples[3]; }
    static std::vector<Packet> RaceActions() { return SessionState::Queued(PKT_RACE_ACTION); }

    std::unique_ptr<SessionState> state;
    Car cars[2];
    Screen root;
    PlayerControlHookTable keepPlayerHooks;
    // This and controlSettings are static because the hook lambdas capture nothing and so cannot
    // reach the fixture object.
    inline static int settingsKept = 0;
    inline static PlayerControlSettings controlSettings;
};

TEST_F(RaceKeysTest, ViewKeys_ChangeViewModeAndViewedCar)
{
    // V steps forward through modes 0 to 4 and wraps from 4 to 0, Shift+V steps back and wraps
    // from 0 to 4, and F1 goes straight to 3.
    struct Case {
        int code, shift, fromMode, wantMode;
    } cases[] = {
        {'V', 0, 3, 4},
        {'V', 0, 4, 0},
        {'V', 1, 0, 4},
        {EDIT_F1, 0, 0, 3},
    };
    for (const Case& c : cases) {
        ViewMode = c.fromMode;
        Press(c.code, c.shift);
        EXPECT_EQ(ViewMode, c.wantMode) << c.code << " shift " << c.shift << " from " << c.fromMode;
    }
    Press(KEY_TAB);
    EXPECT_EQ(Race().ViewedCar, &cars[1]);
    Press(KEY_TAB, 1);
    EXPECT_EQ(Race().ViewedCar, &cars[0]);
    // The view is moved off the human's car by hand so that Home has something to change.
    Race().ViewedCar = &cars[1];
    Press(EDIT_HOME);
    EXPECT_EQ(Race().ViewedCar, &cars[0]) << "Home views the first local player's car";
    EXPECT_FALSE(Refused());
}

TEST_F(RaceKeysTest, ForceStrength_StepsByFiveWithinZeroTo200AndIsKept)
{
    // The step is clamped, not refused: 198 + 5 = 203 becomes 200 and 3 - 5 = -2 becomes 0. All
    // values are small whole numbers, which a float holds exactly, so plain equality is enough.
    struct Case {
        float from;
        int code;
        float want;
    } cases[] = {
        {198, KEY_PERIOD, 200}, {200, KEY_PERIOD, 200}, {3, KEY_COMMA, 0},
        {0, KEY_COMMA, 0},      {50, KEY_COMMA, 45},    {50, KEY_PERIOD, 55},
    };
    for (const Case& c : cases) {
        RaceSettings.FfStrength = c.from;
        settingsKept = 0;
        Press(c.code);
        EXPECT_EQ(RaceSettings.FfStrength, c.want) << c.from << " key " << c.code;
        // This holds at the limits too: a press at 200 or 0 changes nothing but still calls the
        // hook once.
        EXPECT_EQ(settingsKept, 1) << "the shell keeps the new strength for cfg.txt";
    }
}

TEST_F(RaceKeysTest, SettingKeys_MirrorMouseNamesAndPanels)
{
    // Shift+M cycles the mirror in the cockpit views only.
    SceneSettings.MirrorInternal = 3;
    Press('M', 1);
    // 3 is the last mirror setting, so the step wraps to 0.
    EXPECT_EQ(SceneSettings.MirrorInternal, 0);
    ViewMode = 1;
    Press('M', 1);
    EXPECT_EQ(SceneSettings.MirrorInternal, 0) << "not in an outside view";
    EXPECT_TRUE(Refused());

    Press('Z', 1);
    EXPECT_EQ(RaceSettings.ShowMouse, 1);
    // Two calls for three presses: the mirror step and the mouse switch, with none for the refused
    // Shift+M.
    EXPECT_EQ(settingsKept, 2);

    // N with the connection panel off only turns it on.
    ShowConnPanel = 0;
    // Starting at 2 tells the two paths apart: an ordinary step would give 0, while turning the
    // panel on sets 1. With the panel on, N then steps 1 to 2 and 2 to 0.
    RaceSettings.ShowNames = 2;
    Press('N');
    EXPECT_EQ(ShowConnPanel, 1);
    EXPECT_EQ(RaceSettings.ShowNames, 1);
    Press('N');
    EXPECT_EQ(RaceSettings.ShowNames, 2);
    Press('N');
    EXPECT_EQ(RaceSettings.ShowNames, 0);

    // Shift+A shows list panel 2, a second press hides it; Esc hides a list panel.
    Press('A', 1);
    EXPECT_EQ(HudListPanel, 2);
    Press('A', 1);
    EXPECT_EQ(HudListPanel, 0);
    Press('L', 1);
    EXPECT_EQ(HudListPanel, 1);
    Press(KEY_ESCAPE);
    EXPECT_EQ(HudListPanel, 0);

    // Shift+F steps the connection panel down; from 0 it comes back at 1.
    ShowConnPanel = 1;
    MessageDisplay = -1;
    Press('F', 1);
    EXPECT_EQ(ShowConnPanel, 0);
    EXPECT_EQ(MessageDisplay, 0) << "the message list shows again";
    Press('F', 1);
    EXPECT_EQ(ShowConnPanel, 1);

    Press('F');
    EXPECT_EQ(DrawCarsAsExternal, 1);
    // With this flag set, F can still switch the outside drawing off, from 1 to 0.
    RaceHostFlags = 0x100;
    Press('F');
    EXPECT_EQ(DrawCarsAsExternal, 0);
    Press('4');
    EXPECT_EQ(ShowRacingLine, 0) << "refused while the host forces the cockpit view";
    RaceHostFlags = 0;
    // The numpad digit does the same as the digit key, and works once the flag is cleared.
    Press(KEY_NUMPAD0 + 4);
    EXPECT_EQ(ShowRacingLine, 1);
}

TEST_F(RaceKeysTest, PauseKey_RefusedLiveOnlineButPausesOfflineAndMultiplayerReplays)
{
    MpModeOn = 1;
    Press('P');
    EXPECT_EQ(ReplayPaused, 0);
    EXPECT_TRUE(Refused());

    // The refusal above is still counted; without this the check below would see the old voice.
    UiVoiceCount = 0;
    MprPlaybackOn = 1;
    Press('P');
    EXPECT_EQ(ReplayPaused, 1);
    EXPECT_FALSE(Refused());

    MpModeOn = 0;
    MprPlaybackOn = 0;
    // The pause from the replay step is still on, so this press switches it off.
    Press('P');
    EXPECT_EQ(ReplayPaused, 0);
}

TEST_F(RaceKeysTest, ReplaySpeedKeys_QueueActionsOfflineOnly)
{
    Press(EDIT_F1 + 1);
    Press(EDIT_F1 + 2);
    // Each key queues one packet with its action number in the second byte. Comparing the whole
    // list also checks the order and that no other race action was queued.
    const std::vector<Packet> want = {{PKT_RACE_ACTION, 5, 0, 0}, {PKT_RACE_ACTION, 6, 0, 0}};
    EXPECT_EQ(RaceActions(), want);
    // The two offline packets are dropped so the last check sees only what the online press adds.
    PacketCapture::Queued().clear();
    MpModeOn = 1;
    Press(EDIT_F1 + 1);
    EXPECT_TRUE(RaceActions().empty()) << "a live session's speed is not the player's";
}

TEST_F(RaceKeysTest, DrivingKeys_IgnoredWithoutShift)
{
    // With this control set steering comes from the keyboard, so the key bound to steer left
    // belongs to the driver.
    controlSettings.ControlType = 0;
    controlSettings.SteerKb = 1;
    AssignKey(CONTROL_STEER_LEFT, 'A');
    Press('A');
    EXPECT_EQ(HudListPanel, 0);
    EXPECT_FALSE(Refused()) << "a steering key is the driver's: no sound";
    Press('A', 1);
    EXPECT_EQ(HudListPanel, 2);

    // A key bound to a function the control set does not drive with is the race's.
    controlSettings.ControlType = 1;
    AssignKey(CONTROL_THROTTLE, 'H');
    Press('H', 1);
    EXPECT_EQ(Race().Player.HornType, 1);
}

TEST_F(RaceKeysTest, LightAndHornKeys_SetThePlayerControlRequests)
{
    struct Case {
        int code;
        uint8_t hazard, light;
    } cases[] = {
        {'3', 1, 0}, {KEY_NUMPAD0 + 3, 1, 0}, {'7', 0, 2},
        {'8', 0, 3}, {KEY_NUMPAD0 + 9, 0, 4}, {'0', 0, 1},
    };
    for (const Case& c : cases) {
        // Requests stay set after a key, so both are cleared before each case.
        Race().Player.HazardRequest = Race().Player.LightRequest = 0;
        Press(c.code);
        EXPECT_EQ(Race().Player.HazardRequest, c.hazard) << c.code;
        EXPECT_EQ(Race().Player.LightRequest, c.light) << c.code;
    }
    // Cars without indicators refuse them.
    cars[0].ClassIndex = 4;
    Race().Player.LightRequest = 0;
    Press('7');
    EXPECT_EQ(Race().Player.LightRequest, 0);
    EXPECT_TRUE(Refused());

    std::vector<int> horns;
    for (int i = 0; i < 6; ++i) {
        Press('H', 1);
        horns.push_back(Race().Player.HornType);
    }
    // Five horn types, 0 to 4: the fifth press wraps to 0 and the sixth gives 1 again.
    EXPECT_EQ(horns, (std::vector<int>{1, 2, 3, 4, 0, 1}));
}

TEST_F(RaceKeysTest, SaveReplayKey_OfflineNeedsARecordingOfMoreThan500Steps)
{
    SprRecording = 0;
    Press('2');
    EXPECT_EQ(SessionState::LastMessage(), "Replay was not being recorded");

    ClearMessages();
    SprRecording = 1;
    // The limit itself is still too short; 501 is the first length that opens the dialog.
    Race().ScreenSteps = 500;
    Press('2');
    EXPECT_EQ(SessionState::LastMessage(), "") << "too short: no dialog, no message";
    EXPECT_EQ(root.child, nullptr);
    EXPECT_FALSE(Refused());

    Race().ScreenSteps = 501;
    Press('2');
    EXPECT_EQ(root.child, &TheEntryDialog) << "the name dialog opens over the race";
    EXPECT_STREQ(TheEntryDialog.title, "Name of SPR replay to SAVE");
    // The dialog is a global object, so it is closed and unhooked from root before the fixture's
    // screen goes away.
    DialogsReset();
    root.child = nullptr;
}

TEST_F(RaceKeysTest, Gates_VotePendingAndSeekTakeEveryKey)
{
    PendingVoteAction = 2;
    Press('V');
    EXPECT_EQ(ViewMode, 3);
    PendingVoteAction = 0;

    ReplaySeeking = 1;
    Press('V');
    Press(KEY_PERIOD);
    EXPECT_EQ(ViewMode, 3);
    // 50 is the value SetUp's fresh settings hold, so the period key changed nothing during the
    // seek.
    EXPECT_EQ(RaceSettings.FfStrength, 50.0f);
    EXPECT_EQ(ReplaySeeking, 1);
    Press('X');
    EXPECT_EQ(ReplaySeeking, 0) << "X aborts the seek";
    EXPECT_FALSE(Refused());
}

TEST_F(RaceKeysTest, WatchOnly_SpaceAndIntroReplay)
{
    Race().WatchOnly = 1;
    Press(KEY_SPACE);
    EXPECT_EQ(ReplayPaused, 1);

    // WatchOnly stays set, yet Space now clears Running: the intro replay's handling takes
    // precedence.
    Race().IsIntroReplay = 1;
    Press('K');
    EXPECT_FALSE(Refused()) << "the intro replay ignores other keys";
    Press(KEY_SPACE);
    EXPECT_EQ(Race().Running, 0) << "Space ends the intro replay";
}

TEST_F(RaceKeysTest, Command_PassesOnlyItsKeysWhileTheOptionsScreenIsOpen)
{
    ViewMode = 3;
    RaceScreenCommand('V');
    EXPECT_EQ(ViewMode, 3) << "nothing without the options screen";

    OptionsTabShown = 2;
    RaceKeyHooks.optionsTab = [] { return OptionsTabShown; };
    struct Case {
        int code, shift;
        bool passes;
    } cases[] = {
        {'V', 0, true},         {'P', 0, true},  {'P', 1, false},        {'M', 0, false},
        {'M', 1, true},         {'N', 0, true},  {KEY_PERIOD, 0, false}, {'2', 0, false},
        {EDIT_F1 + 1, 0, true}, {'T', 0, false},
    };
    // Every value that a key could change is put back first, so a difference afterwards comes from
    // this key alone.
    for (const Case& c : cases) {
        ViewMode = 3;
        ReplayPaused = 0;
        SceneSettings.MirrorInternal = 1;
        // The panel must be on for N to show up here: with it off, N would set the names to 1, the
        // value they already have, and the key would seem blocked.
        ShowConnPanel = 1;
        RaceSettings.ShowNames = 1;
        RaceSettings.FfStrength = 50;
        PacketCapture::Queued().clear();
        ShiftState = c.shift;
        RaceScreenCommand(c.code);
        ShiftState = 0;
        const bool changed = ViewMode != 3 || ReplayPaused || SceneSettings.MirrorInternal != 1 ||
                             RaceSettings.ShowNames != 1 || RaceSettings.FfStrength != 50 ||
                             !PacketCapture::Queued().empty();
        EXPECT_EQ(changed, c.passes) << c.code << " shift " << c.shift;
    }
    // The options tab still counts as open, so only the pending vote can stop V here.
    PendingVoteAction = 1;
    RaceScreenCommand('V');
    EXPECT_EQ(ViewMode, 3);
}

TEST_F(RaceKeysTest, SaveMprReplayAs_NeedsARecordingAndAPlainName)
{
    // Tries one name and returns the message dialog's text, or an empty string if none opened. It
    // resets the dialogs each time, so one answer cannot be read as the next.
    auto answer = [this](const char* name) {
        SaveMprReplayAs(&root, name, 0);
        std::string text = TheMessageDialog.open ? TheMessageDialog.text : "";
        DialogsReset();
        root.child = nullptr;
        return text;
    };
    EXPECT_EQ(answer("final"), "Replay was not being recorded");
    MprRecording = 1;
    for (const char* name : {"../final", "sub/final", ""})
        EXPECT_EQ(answer(name), "Invalid characters") << name;
    // TearDown does not touch this flag, so the test clears it itself.
    MprRecording = 0;
}

TEST_F(RaceKeysTest, SaveSprReplayAs_RefusesABadNameAndKeepsRecording)
{
    SprRecording = 1;
    for (const char* name : {"../final", "sub\\final", ""}) {
        // Without this, the message left by the previous name would satisfy the check for the next
        // one.
        ClearMessages();
        SaveSprReplayAs(&root, name, 0);
        EXPECT_EQ(SessionState::LastMessage(), "Invalid characters") << name;
        EXPECT_EQ(SprRecording, 1) << name;
    }
}

}  // namespace
