// The escape menu over an owner screen: the items it offers in each mode and role with their
// shortcut notes, the shortcut keys and what they swallow, actions that wait for a connecting
// guest, the refusals of votes and test drives, and the race screen's Esc opening it over the
// race and "end race" leading back to the race's own screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/packetcapture.h"
#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "hud/hud.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/session.h"
#include "net/sessionutil.h"
#include "platform/window/window.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racekeys.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "racescreen/replaycontrol.h"
#include "render/frame.h"
#include "screens/escmenu.h"
#include "screens/menusettings.h"
#include "track/layout.h"
#include "ui/buttons.h"
#include "ui/clickfixture.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// The hooks the menu called, in order, by name.
std::vector<std::string>& EscCalls()
{
    // Function-local so the captureless lambdas in the hook table can reach it. The list outlives
    // a test, so SetUp clears it, and tests clear it again after Open when they want to see just
    // the action.
    static std::vector<std::string> calls;
    return calls;
}

// What the guestConnecting hook answers. It sits at namespace scope because the hooks are lambdas
// without captures, and tests change it between frames to hold a choice back or let it go.
int escGuestConnecting = 0;
// What the raceTimeText hook gives back whatever text it is passed; null stands for no countdown
// running.
const char* escCountdown = nullptr;
// Backing store for MenuSettings.SelectedCar. An empty string means no car selected, which decides
// whether the countdown may take Join's place.
char escSelectedCar[32] = {};

// Action hooks append a name, while guestConnecting and raceTimeText answer a question and leave
// no trace. The expected lists in the tests therefore show actions and the HUD closing, however
// often the menu asks the other two.
void EscRecordHooks()
{
    EscMenuHooks.enterPits = [] { EscCalls().push_back("pits"); };
    EscMenuHooks.spectate = [] { EscCalls().push_back("spectate"); };
    EscMenuHooks.joinRace = [] { EscCalls().push_back("join"); };
    EscMenuHooks.startRace = [] { EscCalls().push_back("start"); };
    EscMenuHooks.endRace = [] { EscCalls().push_back("end"); };
    EscMenuHooks.qualify = [] { EscCalls().push_back("qualify"); };
    EscMenuHooks.leaveHost = [] { EscCalls().push_back("leave"); };
    EscMenuHooks.replayRestart = [] { EscCalls().push_back("replay"); };
    EscMenuHooks.lapDataName = [] { EscCalls().push_back("lapdata"); };
    EscMenuHooks.testDrive = [] { EscCalls().push_back("testdrive"); };
    EscMenuHooks.guestConnecting = [] { return escGuestConnecting; };
    EscMenuHooks.raceTimeText = [](const char*) { return escCountdown; };
    // Runs on opening, so a menu that was opened and chose nothing leaves exactly one "hud" in the
    // list.
    EscMenuHooks.closeHudPanels = [] { EscCalls().push_back("hud"); };
}

// Who this machine is in the session.
enum EscRole { ESC_OFFLINE, ESC_HOST, ESC_GUEST, ESC_MPR };

// Turns a role into the four session globals together, so that no flag survives from the case
// before. ESC_MPR counts as multiplayer too: MpModeOn and MprPlaybackOn are 1, IsHost is 0 and
// LocalConnIndex is 0.
void EscSetRole(int role)
{
    MpModeOn = role != ESC_OFFLINE;
    IsHost = role == ESC_HOST;
    MprPlaybackOn = role == ESC_MPR;
    // A guest sits on connection 1 because the tests give connection 0 to the host. Players added
    // with AddPlayer(LocalConnIndex, ...) need the role set first.
    LocalConnIndex = role == ESC_GUEST ? 1 : 0;
}

// A button without text reads as an empty string, so the callers can compare and append without a
// null check.
std::string EscText(const Button& b)
{
    return b.text ? reinterpret_cast<const char*>(b.text) : "";
}

}  // namespace

// Fixture with the real menu under a plain owner screen and recording hooks below it. A test opens
// the menu, sends keys or clicks to it, and runs frames through the owner; what came of it is read
// from the button table, the hook list and the message lines.
class EscMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetClickState();
        NoDrawFrame = 0;
        DialogOpen = TextEntryOpen = 0;
        ShiftState = 0;
        ClearMessages();
        DialogsReset();
        EscCalls().clear();
        escGuestConnecting = 0;
        escCountdown = nullptr;
        escSelectedCar[0] = 0;
        // The menu settings hold a pointer to the buffer, so a test changes the selected car by
        // writing to escSelectedCar. TearDown takes the pointer away again.
        MenuSettings.SelectedCar = escSelectedCar;
        MenuSettings.SelectedCarSize = int(sizeof escSelectedCar);
        EscRecordHooks();
        // Lets the race screen's own Esc handling open this menu, which the tests that go through
        // RaceScreenKey depend on.
        RaceKeyHooks.escMenu = EscMenuNew;
        EscSetRole(ESC_OFFLINE);
        AutocrossActive = 0;
        // Exactly eight characters, padded with a blank and copied without the terminator.
        // AddPlayer writes the same eight for a driver whose plate matches the profile.
        std::memcpy(LocalPlayer.plate, "ZYN 001 ", 8);
        RaceRecordInit(*race, 0);
        CurrentRace = race.get();
        GameMode = GAME_MODE_LIVE;
        // RunChildFrame passes the owner's frame on to its child, which is how the menu gets its
        // frames once it is attached.
        ScreenInit(&owner, nullptr, RunChildFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner);
    }
    void TearDown() override
    {
        DialogsReset();
        ButtonsReset();
        SetActiveScreen(nullptr);
        // A fresh table drops the recording lambdas, so later tests in the same program do not
        // call into this one's list.
        EscMenuHooks = EscMenuHookTable{};
        RaceKeyHooks.escMenu = nullptr;
        MenuSettings.SelectedCar = nullptr;
        MenuSettings.SelectedCarSize = 0;
        // Also clears MprPlaybackOn, which a test may have set directly without going through a
        // role.
        EscSetRole(ESC_OFFLINE);
        AutocrossActive = 0;
        CurrentRace = nullptr;
        GameMode = GAME_MODE_NONE;
        ShiftState = 0;
        DialogOpen = 0;
        GraphicsWanted = 0;
    }

    // A slot of the race: its connection and type, with the profile's plate or another.
    void AddPlayer(int conn, int type, bool profilePlate = true)
    {
        // PlayerCount is the index of the next free slot here and goes up only when the id is
        // given out below. The first player after RaceRecordInit gets slot 0 and id 1.
        PlayerSlot& slot = race->Slots[race->PlayerCount];
        // Starts from a default slot, so the fields not set here hold nothing from an earlier
        // case.
        slot = PlayerSlot{};
        slot.Join.Conn = uint8_t(conn);
        slot.Join.Type = uint8_t(type);
        slot.Join.PlayerId = uint8_t(++race->PlayerCount);
        // Both plates are eight characters long. The second differs from LocalPlayer.plate, which
        // stands for a profile changed after joining and takes the Pits item away.
        std::memcpy(slot.Join.Plate, profilePlate ? "ZYN 001 " : "OTHER   ", 8);
    }

    // A failed assertion here leaves this helper but not the calling test, which carries on with
    // its next statement.
    void Open(int mode)
    {
        EscMenuNew(&owner, mode);
        ASSERT_EQ(owner.child, &EscMenu);
        ASSERT_EQ(ActiveScreen, &EscMenu);
    }
    void Frame()
    {
        // The table is emptied first and filled again by the update, so Items, Title and Find
        // describe the latest frame. Do not keep a Button pointer from Find across a call to this.
        ButtonsReset();
        owner.update(&owner);
    }
    // The key goes to whichever screen has the input, so the same call serves the menu, the
    // options screen and whatever else took over. Shift is released afterwards so that it does not
    // leak into the next key.
    static void Key(int code, int shift = 0)
    {
        ShiftState = shift;
        ActiveScreen->onKey(ActiveScreen, code);
        ShiftState = 0;
    }
    // This frame's items as "text[note]" joined by "|", then "/" and the bottom-left button.
    static std::string Items()
    {
        // Relies on table order: a note must follow its row directly for its brackets to land
        // behind the right text. A row without a note, such as "Output lap data", gets no
        // brackets, and a menu without rows gives "/end race".
        std::string out;
        std::string bottom;
        for (int i = 0; i < ButtonCount; i++) {
            const Button& b = Buttons[i];
            if (b.type == BT_PUSH_NOTE) {
                out += (out.empty() ? "" : "|") + EscText(b);
                // A row without a callback is shown but cannot be chosen, as with the countdown
                // "Join (9)".
                if (!b.callback)
                    out += "(inactive)";
            } else if (b.type == BT_NOTE) {
                out += "[" + EscText(b) + "]";
            } else if (b.type == BT_COLOURED && b.x1 < -0.9f) {
                // The x limit picks the button at the left edge from among the coloured ones.
                bottom = EscText(b);
            }
        }
        return out + "/" + bottom;
    }
    // The rows stand from y -0.75 down, 0.125 apart.
    static bool RowsInPlace()
    {
        // Counts note rows only. The increment sits behind the type test in the condition, so
        // other buttons in between do not shift the expected place; the third row, with row at 2,
        // must stand at -0.5.
        int row = 0;
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_PUSH_NOTE &&
                std::fabs(Buttons[i].y1 - (-0.75f + 0.125f * float(row++))) > 1e-4f)
                return false;
        // A table without rows fails, so an empty menu cannot pass as well placed.
        return row > 0;
    }
    static std::string Title()
    {
        for (int i = 0; i < ButtonCount; i++)
            if (Buttons[i].type == BT_TITLE)
                return EscText(Buttons[i]);
        return "";
    }
    static const Button* Find(const char* text)
    {
        // Searches from the end, so of several buttons with the same text the last one added is
        // found.
        for (int i = ButtonCount - 1; i >= 0; i--)
            if (EscText(Buttons[i]) == text)
                return &Buttons[i];
        return nullptr;
    }
    void Click(const char* text)
    {
        // Builds the table for the present state before looking the text up. The click itself is
        // followed by no frame, so a caller can check what it did at once and must run the frames
        // that carry the action out.
        Frame();
        const Button* b = Find(text);
        ASSERT_NE(b, nullptr) << "no button \"" << text << "\" in " << Items();
        ClickTableButton(ActiveScreen, int(b - Buttons));
    }
    // A guest driving in the race picks an item while another guest connects.
    void ChooseWhileAGuestConnects(const char* item)
    {
        // The role comes first, then a local driver on connection 1, which is LocalConnIndex for a
        // guest. Without that driver a vote would be refused and the wait could not be seen.
        EscSetRole(ESC_GUEST);
        AddPlayer(1, PLAYER_LOCAL_HUMAN);
        escGuestConnecting = 1;
        Open(0);
        Click(item);
    }
    static std::string LastMessage()
    {
        // Gives an empty string when there are no lines, so after ClearMessages an empty result
        // means the action said nothing.
        const int n = MessageLineCount();
        return n > 0 ? MessageLineText(n - 1) : "";
    }

    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Screen owner;
};

// Each case builds its race from nothing, opens the menu for one frame and compares title, rows,
// notes and the bottom button, then closes it with Esc so that the next case starts from a bare
// owner.
TEST_F(EscMenuTest, ItemsByModeAndRole)
{
    // NONE and REMOTE both mean no local driver; the loop adds one remote driver in every case.
    // LOCAL_OTHER_PLATE is a local driver whose plate no longer matches the profile.
    enum Drivers { NONE, LOCAL, LOCAL_OTHER_PLATE, REMOTE };
    struct Case {
        const char* what;
        int mode;
        int role;
        int drivers;
        int autocross;
        int qualMinutes;
        const char* car;        // the selected car
        const char* countdown;  // what the join countdown gives
        const char* title;
        const char* items;
    };
    // Neighbouring cases isolate a condition: the two hosts without a local driver differ just in
    // the car, and "Join (9)" gives way to a working Join when none is selected. Ten qualifying
    // minutes add Qualify when driving offline but not in a loaded replay, and an autocross route
    // turns the start item into Restart.
    const Case cases[] = {
        {"offline driving", 0, ESC_OFFLINE, LOCAL, 0, 0, "", nullptr, "Escape Menu",
         "Options[SHIFT + O]|Pits[SHIFT + P]|Spectate[SHIFT + S]|Replay[1]|Start race[SHIFT + R]|"
         "Resume[ESC]/end race"},
        {"a plate changed since joining: no pits, qualifying set", 0, ESC_OFFLINE,
         LOCAL_OTHER_PLATE, 0, 10, "", nullptr, "Escape Menu",
         "Options[SHIFT + O]|Spectate[SHIFT + S]|Replay[1]|Start race[SHIFT + R]|"
         "Qualify[SHIFT + Q]|Resume[ESC]/end race"},
        {"offline without a driver", 0, ESC_OFFLINE, NONE, 0, 0, "XF GTI", nullptr, "Escape Menu",
         "Options[SHIFT + O]|Garage[SHIFT + P]|Join[SHIFT + J]|Replay[1]|Start race[SHIFT + R]|"
         "Resume[ESC]/end race"},
        {"host just after the start: the countdown in Join's place", 0, ESC_HOST, REMOTE, 0, 0,
         "XF GTI", "Join (9)", "Escape Menu",
         "Options[SHIFT + O]|Garage[SHIFT + P]|Join (9)(inactive)|Start race[SHIFT + R]|"
         "Resume[ESC]/end race"},
        {"no car selected: no countdown", 0, ESC_HOST, REMOTE, 0, 0, "", "Join (9)", "Escape Menu",
         "Options[SHIFT + O]|Garage[SHIFT + P]|Join[SHIFT + J]|Start race[SHIFT + R]|"
         "Resume[ESC]/end race"},
        {"host on an autocross route", 0, ESC_HOST, LOCAL, 1, 5, "", nullptr, "Escape Menu",
         "Options[SHIFT + O]|Pits[SHIFT + P]|Spectate[SHIFT + S]|Restart[SHIFT + R]|"
         "Qualify[SHIFT + Q]|Resume[ESC]/end race"},
        {"watching", 1, ESC_OFFLINE, LOCAL, 0, 0, "", nullptr, "Replay Menu (in-game)",
         "Options[SHIFT + O]|Replay[1]|Output lap data|Start race[SHIFT + R]|Resume[ESC]/end race"},
        {"loaded single-player replay", 2, ESC_OFFLINE, LOCAL, 0, 10, "", nullptr,
         "Replay Menu (loaded)",
         "Options[SHIFT + O]|Replay[1]|Output lap data|Test drive|Resume[ESC]/end race"},
        {"loaded multiplayer replay", 3, ESC_MPR, REMOTE, 0, 10, "", nullptr,
         "Replay Menu (loaded)", "Options[SHIFT + O]|Replay[1]|Resume[ESC]/end race"},
        {"guest driving", 0, ESC_GUEST, LOCAL, 0, 0, "", nullptr, "Escape Menu",
         "Options[SHIFT + O]|Pits[SHIFT + P]|Spectate[SHIFT + S]|Vote to start race[SHIFT + R]|"
         "Vote to end race[SHIFT + X]|Resume[ESC]/leave"},
        {"guest on an autocross route with qualifying", 0, ESC_GUEST, NONE, 1, 10, "", nullptr,
         "Escape Menu",
         "Options[SHIFT + O]|Garage[SHIFT + P]|Join[SHIFT + J]|Restart[SHIFT + R]|"
         "Vote to end race[SHIFT + X]|Vote to qualify[SHIFT + Q]|Resume[ESC]/leave"},
    };
    for (const Case& c : cases) {
        // Sets the player count back to zero, which AddPlayer needs to fill the slots from the
        // first one again.
        RaceRecordInit(*race, 0);
        EscSetRole(c.role);
        if (c.drivers == LOCAL || c.drivers == LOCAL_OTHER_PLATE)
            AddPlayer(LocalConnIndex, PLAYER_LOCAL_HUMAN, c.drivers == LOCAL);
        // The remote driver gets the connection the local one does not use: 0 when this machine is
        // the guest on 1, otherwise 1.
        AddPlayer(c.role == ESC_GUEST ? 0 : 1, PLAYER_REMOTE_HUMAN);
        AutocrossActive = c.autocross;
        race->QualMinutes = uint8_t(c.qualMinutes);
        std::snprintf(escSelectedCar, sizeof escSelectedCar, "%s", c.car);
        escCountdown = c.countdown;
        EscCalls().clear();
        Open(c.mode);
        Frame();
        EXPECT_EQ(Title(), c.title) << c.what;
        EXPECT_EQ(Items(), c.items) << c.what;
        EXPECT_TRUE(RowsInPlace()) << c.what;
        // Each Shift note holds one plus sign, while "1" and "ESC" hold none, so counting them in
        // the expected text gives the notes the menu must have built. Offline driving has four:
        // Options, Pits, Spectate and Start race.
        EXPECT_EQ(EscMenu.noteCount, int(std::count(c.items, c.items + std::strlen(c.items), '+')))
            << c.what;
        EXPECT_EQ(EscCalls(), std::vector<std::string>{"hud"}) << c.what << ": nothing chosen";
        Key(KEY_ESCAPE);
        Frame();
        // Stops the test here, because a menu left open would ignore the next Open and every later
        // case would fail for the wrong reason.
        ASSERT_EQ(owner.child, nullptr) << c.what;
    }
}

TEST_F(EscMenuTest, KeysChooseWhenTheirConditionHoldsAndSwallowTheRest)
{
    AddPlayer(0, PLAYER_LOCAL_HUMAN);
    struct Case {
        int mode;
        int role;
        int key;
        int shift;
        const char* call;  // the hook run once the menu has closed; "" none
        bool closes;
    };
    // Keys are tried with their condition met and unmet: Shift+J joins in mode 0, but does nothing
    // in mode 1 or without Shift. Return and Esc close the menu without calling a hook.
    const Case cases[] = {
        {0, ESC_OFFLINE, '1', 0, "replay", true},   {0, ESC_GUEST, '1', 0, "", false},
        {3, ESC_MPR, '1', 0, "replay", true},       {0, ESC_OFFLINE, 'J', 1, "join", true},
        {1, ESC_OFFLINE, 'J', 1, "", false},        {0, ESC_OFFLINE, 'J', 0, "", false},
        {2, ESC_OFFLINE, 'O', 1, "", true},  // the options screen
        {0, ESC_OFFLINE, 'O', 0, "", false},        {0, ESC_OFFLINE, 'P', 1, "pits", true},
        {2, ESC_OFFLINE, 'P', 1, "", false},        {0, ESC_OFFLINE, 'Q', 1, "qualify", true},
        {2, ESC_OFFLINE, 'Q', 1, "", false},        {0, ESC_OFFLINE, 'Q', 0, "", false},
        {1, ESC_OFFLINE, 'R', 1, "start", true},    {3, ESC_MPR, 'R', 1, "", false},
        {0, ESC_OFFLINE, 'S', 1, "spectate", true}, {1, ESC_OFFLINE, 'S', 1, "", false},
        {3, ESC_MPR, 'X', 1, "end", true},          {0, ESC_OFFLINE, 'X', 0, "", false},
        {0, ESC_OFFLINE, KEY_RETURN, 0, "", true},  {0, ESC_OFFLINE, KEY_ESCAPE, 0, "", true},
    };
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + " role " +
                                 std::to_string(c.role) + " key " + std::to_string(c.key) +
                                 (c.shift ? " with shift" : "");
        EscSetRole(c.role);
        Open(c.mode);
        Frame();
        // Drops the "hud" from opening, so the list compared below holds just what the key led to.
        EscCalls().clear();
        Key(c.key, c.shift);
        // Checked before a frame runs: choosing marks the menu closed at once, and the hook
        // follows in a later frame.
        EXPECT_EQ(EscMenu.open == 0, c.closes) << what;
        Frame();
        Frame();
        const std::vector<std::string> expected =
            c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(EscCalls(), expected) << what;
        // Shift+O leaves the options screen over the owner in the menu's place; Esc closes
        // its tab, and the shell follows a frame later.
        const bool options = c.key == 'O' && c.shift && c.closes;
        EXPECT_EQ(owner.child == nullptr, c.closes && !options) << what;
        // Still set in two situations, a key that was swallowed and left the menu open, or the
        // options screen. One Esc and two frames are enough for either.
        if (owner.child) {
            Key(KEY_ESCAPE);
            Frame();
            Frame();
        }
        ASSERT_EQ(owner.child, nullptr) << what;
        EXPECT_EQ(ActiveScreen, &owner) << what;
        // The count must be back at zero, so every layer opened during the case was given back.
        EXPECT_EQ(DialogOpen, 0) << what;
    }
}

// A guest votes to end the race while another guest connects: the menu stays with only the
// chosen action, inactive, takes no keys or clicks, and runs the vote once when the join is
// done.
TEST_F(EscMenuTest, AnActionWaitsForAConnectingGuest)
{
    ChooseWhileAGuestConnects("Vote to end race");
    EXPECT_EQ(EscMenu.action, ESC_END);
    // Several frames, because the waiting state has to hold for as long as the guest is connecting
    // and not just in the frame after the click.
    for (int i = 0; i < 3; i++) {
        Frame();
        ASSERT_EQ(owner.child, &EscMenu);
        // Nothing before the slash means no rows. The button reads "end race" although a guest's
        // own bottom button says "leave", since it now shows the chosen action.
        EXPECT_EQ(Items(), "/end race");
        const Button* b = Find("end race");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->callback, nullptr);
        EXPECT_EQ(b->colour, &UiTextUnavailable);
        // Esc would normally close the menu and Shift+X would choose again; here neither may
        // change the pending action.
        Key(KEY_ESCAPE);
        Key('X', 1);
        EXPECT_EQ(EscMenu.action, ESC_END);
    }
    EXPECT_EQ(EscCalls(), std::vector<std::string>{"hud"});
    escGuestConnecting = 0;
    Frame();  // closes
    Frame();  // carries the vote out
    // One frame more than needed, which would bring out a vote that ran twice.
    Frame();
    EXPECT_EQ(EscCalls(), (std::vector<std::string>{"hud", "end"}));
    EXPECT_EQ(owner.child, nullptr);

    // Resuming touches nothing shared: it never waits.
    escGuestConnecting = 1;
    Open(0);
    Click("Resume");
    // Closed straight after the click with the guest still connecting, before any frame has run.
    EXPECT_EQ(EscMenu.open, 0);
}

// The session going back to the setup screen closes the menu, a waiting choice dropped.
TEST_F(EscMenuTest, TheSessionEndingUnderTheMenuClosesIt)
{
    ChooseWhileAGuestConnects("Spectate");
    ASSERT_EQ(EscMenu.action, ESC_SPECTATE);
    // The guest is still connecting at this point, so it is the change of mode that closes the
    // menu and not the end of the wait.
    GameMode = GAME_MODE_NONE;
    Frame();
    EXPECT_EQ(owner.child, nullptr);
    EXPECT_EQ(ActiveScreen, &owner);
    // No "spectate" in the list: the pending choice must not run against a race that is gone.
    EXPECT_EQ(EscCalls(), std::vector<std::string>{"hud"});
}

TEST_F(EscMenuTest, VotesNeedAHostOrALocalDriverInTheRace)
{
    struct Case {
        int role;
        bool localDriver;
        int action;
        const char* call;
    };
    // A guest needs a local driver for any of the three votes, while a host and an offline player
    // act without one. The guest with a driver shows that it is the driver, not the role alone,
    // that decides.
    const Case cases[] = {
        {ESC_GUEST, false, ESC_START, ""},   {ESC_GUEST, false, ESC_END, ""},
        {ESC_GUEST, false, ESC_QUALIFY, ""}, {ESC_GUEST, true, ESC_START, "start"},
        {ESC_HOST, false, ESC_END, "end"},   {ESC_OFFLINE, false, ESC_QUALIFY, "qualify"},
    };
    for (const Case& c : cases) {
        RaceRecordInit(*race, 0);
        EscSetRole(c.role);
        AddPlayer(c.role == ESC_GUEST ? 0 : 1, PLAYER_REMOTE_HUMAN);
        if (c.localDriver)
            AddPlayer(LocalConnIndex, PLAYER_LOCAL_HUMAN);
        ClearMessages();
        Open(0);
        EscCalls().clear();
        // Chooses directly instead of clicking, so the refusal is tested in the action itself and
        // does not depend on which rows are shown.
        EscMenuChoose(&EscMenu, 1, c.action);
        Frame();
        const std::string what =
            "role " + std::to_string(c.role) + " action " + std::to_string(c.action);
        if (c.call[0]) {
            EXPECT_EQ(EscCalls(), std::vector<std::string>{c.call}) << what;
        } else {
            EXPECT_TRUE(EscCalls().empty()) << what;
            EXPECT_EQ(LastMessage(), "No vote - no local drivers in race") << what;
        }
    }
}

TEST_F(EscMenuTest, TestDriveOfALoadedReplayNeedsARealDriver)
{
    PacketCapture capture;
    struct Case {
        int mode;
        bool localHuman;
        bool drives;
    };
    // The third case has a real driver and still must not drive: a loaded multiplayer replay
    // offers no test drive at all.
    const Case cases[] = {{2, true, true}, {2, false, false}, {3, true, false}};
    for (const Case& c : cases) {
        RaceRecordInit(*race, 0);
        // An AI driver on the local connection is present but does not count as a real driver.
        AddPlayer(0, c.localHuman ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI);
        EscSetRole(c.mode == 3 ? ESC_MPR : ESC_OFFLINE);
        PacketCapture::Queued().clear();
        ClearMessages();
        Open(c.mode);
        EscCalls().clear();
        // In a loaded single-player replay the start action means the test drive, so the expected
        // hook is "testdrive" and not "start".
        EscMenuChoose(&EscMenu, 1, ESC_START);
        Frame();
        const std::string what = "mode " + std::to_string(c.mode) +
                                 (c.localHuman ? " with" : " without") + " a real driver";
        if (c.drives) {
            EXPECT_EQ(EscCalls(), std::vector<std::string>{"testdrive"}) << what;
            ASSERT_EQ(PacketCapture::Queued().size(), 1u) << what;
            // Compares the whole packet byte for byte, so a change to its size or contents shows
            // up here.
            EXPECT_EQ(PacketCapture::Queued()[0], (std::vector<uint8_t>{17, 1, 0, 0})) << what;
            continue;
        }
        EXPECT_TRUE(EscCalls().empty()) << what;
        EXPECT_TRUE(PacketCapture::Queued().empty()) << what;
        // The single-player replay explains its refusal, the multiplayer one stays silent.
        // Messages were cleared above, so the empty string really means none was added.
        const std::string refusal =
            c.mode == 2 ? "Can't test drive - no real driver in replay" : "";
        EXPECT_EQ(LastMessage(), refusal) << what;
    }
}

// At most 16 notes a frame: a 17th gives the first note back unchanged, and each frame starts
// counting again.
TEST_F(EscMenuTest, NeverMoreThanSixteenShortcutNotes)
{
    AddPlayer(0, PLAYER_LOCAL_HUMAN);
    Open(0);
    Frame();
    // Four in this setup, so twelve of the sixteen places are still free for the loop below.
    const int perFrame = EscMenu.noteCount;
    EXPECT_GT(perFrame, 0);
    for (int i = 0; i < 20; i++)
        ShortcutNote(EscMenu, char('A' + i));
    EXPECT_EQ(EscMenu.noteCount, ESC_MENU_NOTES);
    // Asked for after the table is full: the call must hand out the first entry without writing Z
    // into it. That entry belongs to Options, the first row.
    const char* first = ShortcutNote(EscMenu, 'Z');
    EXPECT_EQ(first, EscMenu.notes[0]);
    EXPECT_STREQ(first, "SHIFT + O");
    // The letter that took the last place. With four notes from the frame, A goes to index 4 and
    // index 15 gets 'A' + 16 - 1 - 4, which is L; M and later found no room.
    const std::string last = std::string("SHIFT + ") + char('A' + ESC_MENU_NOTES - 1 - perFrame);
    EXPECT_EQ(EscMenu.notes[ESC_MENU_NOTES - 1], last);
    Frame();
    EXPECT_EQ(EscMenu.noteCount, perFrame);
}

// Opening: no background, the HUD panels closed, the interface in its menu order; an action
// that opens a screen over the race hands the menu's place to it in the same frame.
TEST_F(EscMenuTest, OpeningAndHandingOverToTheActionsScreen)
{
    AddPlayer(0, PLAYER_LOCAL_HUMAN);
    Open(0);
    EXPECT_EQ(EscMenu.backgroundName, nullptr);
    EXPECT_EQ(DialogOpen, 1);
    EXPECT_EQ(EscCalls(), std::vector<std::string>{"hud"});
    EscMenuNew(&owner, 1);
    EXPECT_EQ(EscMenu.mode, 0) << "a second Esc while the menu is open changes nothing";

    // Static so that the hook, a lambda without captures, can reach the owner of this test.
    static Screen* escOwner = nullptr;
    escOwner = &owner;
    EscMenuHooks.replayRestart = [] { ShowDialogMessage(escOwner, "replay dialog"); };
    Key('1');
    Frame();
    EXPECT_EQ(DialogOpen, 2) << "the dialog's own layer";
    ASSERT_NE(owner.child, nullptr);
    // The menu must let go of the owner before the action runs; otherwise the dialog could not
    // take its place as the owner's child within one frame.
    EXPECT_NE(owner.child, &EscMenu);
    EXPECT_EQ(ActiveScreen, owner.child);
    DialogsReset();
}

// The race screen's Esc opens the menu over the screen the race runs under, in the mode of
// what the race shows.
TEST_F(EscMenuTest, TheRaceScreensEscOpensTheMenuInItsMode)
{
    struct Case {
        const char* what;
        int entryReplay;
        int watchOnly;
        int mprPlayback;
        int mode;
    };
    // The three flags build on each other: WatchOnly alone gives the watching mode, IsEntryReplay
    // with it a loaded single-player replay, and MprPlaybackOn on top of both a multiplayer one.
    const Case cases[] = {
        {"live", 0, 0, 0, ESC_MODE_LIVE},
        {"watching", 0, 1, 0, ESC_MODE_WATCHING},
        {"a loaded single-player replay", 1, 1, 0, ESC_MODE_SPR_LOADED},
        {"a loaded multiplayer replay", 1, 1, 1, ESC_MODE_MPR_LOADED},
    };
    for (const Case& c : cases) {
        RaceScreenRec screen;
        // The menu attaches to this screen and not to the race screen's record, which is a local
        // that ends with each pass.
        screen.ParentScreen = &owner;
        screen.Running = 1;
        screen.IsEntryReplay = c.entryReplay;
        screen.WatchOnly = uint8_t(c.watchOnly);
        MprPlaybackOn = c.mprPlayback;
        RaceScreenKey(screen, KEY_ESCAPE);
        ASSERT_EQ(owner.child, &EscMenu) << c.what;
        EXPECT_EQ(EscMenu.mode, c.mode) << c.what;
        // Goes to the menu, now the active screen, and closes it so that the next case can open
        // its own.
        Key(KEY_ESCAPE);
        Frame();
        ASSERT_EQ(owner.child, nullptr) << c.what;
    }
}

// A single-player race under its own screen: Esc, "end race", and the race screen's own end
// give the input back to that screen with nothing left open over it.
class EscMenuRace : public EscMenuTest {
protected:
    void SetUp() override
    {
        // The base comes first because it fills the hook tables with recorders, and the real race
        // functions must then replace the ones used here.
        EscMenuTest::SetUp();
        NetInstallRaceHooks();
        RaceScreenInstallHooks();
        // The program's wiring of the two entries this uses.
        EscMenuHooks.endRace = RequestEndRace;
        // Reads the network session's own flag instead of the test variable behind the base
        // fixture's hook.
        EscMenuHooks.guestConnecting = [] { return GuestConnecting; };
        BundleReset();
        GameTimeMs = 0;
        FrameGameMs = FrameRealMs = 0;
        GuestConnecting = 0;
        ConnRecordCount = 1;
        SessionKind = SESSION_RACE;
        AddPlayer(0, PLAYER_LOCAL_HUMAN);
        // Sets the owner up a second time, now with a frame function that also runs the clock and
        // the race. This has to happen before EnterRaceScreen takes the owner as its parent.
        ScreenInit(&owner, nullptr, RaceOwnerFrame, ScreenDefaultKeys, ScreenDefaultMouse, nullptr,
                   1);
        SetActiveScreen(&owner);
        EnterRaceScreen(&owner, RACE_ENTRY_SETUP, 0);
        ASSERT_NE(RaceScreen, nullptr);
    }
    void TearDown() override
    {
        // Still set when a test stopped early. The race screen is then given a frame to leave,
        // before the base TearDown takes the race record and the hooks away.
        if (RaceScreen) {
            RaceScreenReady();
            RaceScreenFrame(RaceScreen);
        }
        RacePackets = RacePacketHooks{};
        ResetClearModes();
        SessionKind = SESSION_NONE;
        GameTimeMs = 0;
        FrameGameMs = FrameRealMs = 0;
        EscMenuTest::TearDown();
    }
    static Screen* RaceOwnerFrame(Screen* self)
    {
        // Time moves by a fixed 20 ms a frame, so a run does not depend on the speed of the
        // machine.
        GameTimeMs += 20;
        FrameGameMs = FrameRealMs = 20;
        // Tested on every frame because the race screen can leave during its own frame, after
        // which the pointer is null. The menu, as child, runs after the race and so lies over it.
        if (RaceScreen)
            RaceScreenFrame(RaceScreen);
        ScreenRunChild(self);
        return self;
    }
};

TEST_F(EscMenuRace, EndRaceLeadsBackToTheRacesScreen)
{
    // Ten frames make 200 ms of game time, letting the session get going before Esc is pressed.
    for (int i = 0; i < 10; i++)
        Frame();
    ASSERT_NE(RaceScreen, nullptr) << "the session runs";
    RaceScreenKey(*RaceScreen, KEY_ESCAPE);
    ASSERT_EQ(owner.child, &EscMenu);
    EXPECT_EQ(EscMenu.mode, ESC_MODE_LIVE);
    Click("end race");
    // Ending takes a number of frames. The loop stops as soon as the race screen is gone, and the
    // limit of 500 frames, ten seconds of game time, turns a race that never ends into a failure
    // instead of a hang.
    for (int i = 0; i < 500 && RaceScreen; i++)
        Frame();
    EXPECT_EQ(RaceScreen, nullptr) << "the race screen has left";
    EXPECT_EQ(owner.child, nullptr);
    EXPECT_EQ(ActiveScreen, &owner);
    EXPECT_EQ(GameMode, GAME_MODE_NONE);
    EXPECT_EQ(DialogOpen, 0);
}
