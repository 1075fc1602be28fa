/*
 * Sends each key press in the race through a chain of handlers in which the first taker ends the
 * search. A pending vote action or a running replay seek holds keys back first; then come the
 * direct keys, the replay keys, the driver's own bindings and the race table, and a key nobody
 * takes plays a sample. Handlers either change display state and settings at once, queue a packet
 * for the game stream, or leave a request in screen.Player for the control step. Mouse clicks
 * follow a similar order of precedence, and the save functions are called back from the name
 * dialogs.
 */
#include "racescreen/racekeys.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "extif/udpfeeds.h"
#include "extif/zorud.h"
#include "hud/editor.h"
#include "hud/hud.h"
#include "hud/incar.h"
#include "hud/replaybar.h"
#include "input/bindings.h"
#include "net/session.h"
#include "net/sessionutil.h"
#include "physics/car.h"
#include "physics/carsetup.h"
#include "platform/window/window.h"
#include "race/lesson.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/cameras.h"
#include "racescreen/playercontrols.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/scenedraw.h"
#include "render/cardraw.h"
#include "replay/recording.h"
#include "replay/sprrecord.h"
#include "replay/sprsession.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "ui/buttons.h"
#include "ui/chat.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/screen.h"

RaceKeyHookTable RaceKeyHooks;

namespace {

void OpenEscMenu(Screen* parent, int mode)
{
    if (RaceKeyHooks.escMenu)
        RaceKeyHooks.escMenu(parent, mode);
}

void OpenOptions(Screen* parent, int controlsEntry)
{
    // A parent that already has a child keeps it, so a second press cannot stack another options
    // screen on the first.
    if (RaceKeyHooks.optionsScreen && parent && !parent->child)
        ScreenSetChild(parent, RaceKeyHooks.optionsScreen(parent, controlsEntry));
}

constexpr int kInvalidKeySample = 3;
// "Shift+F1" to "Shift+F3" as the window delivers them.
constexpr int kShiftF1 = EDIT_F1;
constexpr int kShiftF2 = EDIT_F1 + 1;
constexpr int kShiftF3 = EDIT_F1 + 2;
// Driving functions below this binding index make a key a driving key.
constexpr int kDrivingFunctionsEnd = CONTROL_REVERSE;
constexpr float kFfStep = 5.0f;
constexpr float kFfMax = 200.0f;
constexpr int kWatchCursorMs = 1500;
constexpr int kReplayNameChars = 32;

bool LiveMultiplayer()
{
    // Not the opposite of Offline: while a multiplayer replay plays, both are false, so callers
    // must handle that third case themselves.
    return MpModeOn && !MprPlaybackOn;
}

bool Offline()
{
    return !MpModeOn && !MprPlaybackOn;
}

bool InLesson()
{
    return LessonState != 0;
}

// Host flag 0x100: the cockpit view only.
bool HostForbidsCustomViews()
{
    return ViewModeForbidden(4);
}

// The code or its number-pad twin.
bool IsKey(int code, int key)
{
    // For '4' this accepts both '4' and KEY_NUMPAD0 + 4. Keys other than digits have no twin here.
    if (key >= '0' && key <= '9')
        return code == key || code == KEY_NUMPAD0 + (key - '0');
    return code == key;
}

// A label and its text: "%s %s" for a label that ends in its colon, else the language's
// "%s : %s".
void TimedLabel(const char* label, const char* text)
{
    char line[160];
    const size_t n = std::strlen(label);
    // The n > 0 test keeps an empty label from being read one character before its start.
    std::snprintf(line, sizeof line, n > 0 && label[n - 1] == ':' ? "%s %s" : Msg(M_3h_s_coln_s),
                  label, text);
    ShowTimedMessage(line, MSG_COLOUR_NORMAL);
}

// The shell keeps what the keys change for cfg.txt.
void KeepSettings()
{
    if (RaceScreenHooks.settingsChanged)
        RaceScreenHooks.settingsChanged();
}

void ShowMessageList()
{
    // Only a hidden list, marked by a negative value, is changed; a list already showing keeps its
    // value.
    if (MessageDisplay < 0)
        MessageDisplay = 0;
}

void OpenChat(RaceScreenRec& screen, const char* initial)
{
    OpenChatEntry(screen.ParentScreen, initial);
    screen.KeepControlsUnderChild = 1;
}

Car* FirstLocalCar()
{
    if (!CurrentRace)
        return nullptr;
    const int i = FirstLocalSlotIndex(*CurrentRace);
    // Callers get null when there is no race, no local slot or no car in it.
    return i >= 0 && i < MAX_PLAYERS ? CurrentRace->Slots[i].Car : nullptr;
}

// Shift+A and Shift+L: the list panel shown, or hidden again when it already shows.
void ListPanelKey(int panel)
{
    if (HudListPanel == panel && ShowConnPanel == 1) {
        HudListPanel = 0;
        return;
    }
    ShowConnPanel = 1;
    HudListPanel = panel;
}

void NamesKey()
{
    // The first press may only bring the names back: it closes a list panel or opens the
    // connection panel with ShowNames at 1. Only when that panel already shows does the key cycle,
    // 0, 1, 2 and back to 0, or just 0 and 1 with DedicatedLevel set.
    if (HudListPanel != 0) {
        HudListPanel = 0;
        RaceSettings.ShowNames = 1;
    } else if (ShowConnPanel != 1) {
        ShowConnPanel = 1;
        RaceSettings.ShowNames = 1;
    } else {
        RaceSettings.ShowNames = (RaceSettings.ShowNames + 1) % (DedicatedLevel ? 2 : 3);
    }
    KeepSettings();
    static const MessageId kTexts[3] = {M_3a_namesoff, M_3a_connlist, M_3a_namesovr};
    const int n = RaceSettings.ShowNames;
    // ShowNames is a stored setting, so a value outside the table falls back to the first text.
    ShowTimedMessage(Msg(kTexts[n >= 0 && n < 3 ? n : 0]), MSG_COLOUR_NORMAL);
}

void ConnPanelKey(RaceScreenRec& screen)
{
    // Counts down to 0 and then wraps, to 2 when watching and to 1 when driving. A watcher thus
    // sees 2, 1, 0, 2 and a driver 1, 0, 1.
    if (ShowConnPanel)
        --ShowConnPanel;
    else
        ShowConnPanel = screen.WatchOnly ? 2 : 1;
    // Below 2 a watcher's cursor gets another 1500 ms before its timer runs out.
    if (screen.WatchOnly && ShowConnPanel < 2)
        screen.CursorMoveMs = kWatchCursorMs;
    if (ShowConnPanel == 0)
        ShowMessageList();
    // Messages are cleared before the list is shown, so the panel at 2 starts with an empty list.
    if (ShowConnPanel == 2) {
        ClearMessages();
        ShowMessageList();
    }
}

// The custom view's own mirror mode is not kept apart yet: view 4 cycles the cockpit's.
void MirrorKey()
{
    // The mask wraps 3 to 0 and also keeps the value a valid index for the four texts.
    SceneSettings.MirrorInternal = (SceneSettings.MirrorInternal + 1) & 3;
    KeepSettings();
    static const MessageId kTexts[4] = {M_3a_smalloff, M_3a_smalreal, M_3a_smalvrtl, M_3a_smallall};
    TimedLabel(Msg(M_3a_mirrinfo), Msg(kTexts[SceneSettings.MirrorInternal]));
}

void RacingLineKey()
{
    // Switching off is always possible. Switching on can be refused by the host's view rule or by
    // hot lap mode, and the message then names which one.
    if (ShowRacingLine) {
        ShowRacingLine = 0;
        return;
    }
    if (HostForbidsCustomViews())
        TimedLabel(Msg(M_3h_fcockpit), Msg(M_3h_noraceln));
    else if (CurrentRace && CurrentRace->HotLapMode)
        TimedLabel(Msg(M_3a_hlselect), Msg(M_3h_noraceln));
    else
        ShowRacingLine = 1;
}

// Shift+F2 and Shift+F3: the replay speed; offline the change goes through the game stream so
// that a recording replays it.
void ReplaySpeedKey(int action)
{
    // A multiplayer replay changes speed directly. In a live session neither branch applies, so
    // the key is taken without effect.
    if (MprPlaybackOn) {
        if (action == ACTION_REPLAY_SLOWER)
            ReplaySlower();
        else
            ReplayFaster();
    } else if (Offline()) {
        const uint8_t packet[4] = {PKT_RACE_ACTION, uint8_t(action), 0, 0};
        RaceQueuePacket(packet, 4);
    }
}

// The direct key table: true when the key was taken. An entry whose condition fails leaves
// the key to the later steps.
bool DirectKey(RaceScreenRec& screen, int code)
{
    const bool shift = ShiftState != 0;
    switch (code) {
    case 'H':
        if (shift)
            return false;
        // Toggles between hidden (-1) and 0. Shift+H was passed on above because the race table
        // uses it for the horn type.
        MessageDisplay = MessageDisplay < 0 ? 0 : -1;
        return true;
    case 'B':
        if (!shift)
            return false;
        ZoRudLocalButtonsKey();
        return true;
    case 'I':
        if (!shift)
            return false;
        ZoRudHostButtonsKey();
        return true;
    case 'M':
        if (!shift || (ViewMode != 3 && ViewMode != 4))
            return false;
        MirrorKey();
        return true;
    case 'J':
        // Offered only while no local player is in the race.
        if (!shift || (CurrentRace && LocalPlayerInRace(*CurrentRace)))
            return false;
        RaceScreenVoteKey(1, 1);
        return true;
    case KEY_TAB: CycleViewedCar(screen, shift); return true;
    case 'F':
        if (shift) {
            ConnPanelKey(screen);
        } else {
            DrawCarsAsExternal = !DrawCarsAsExternal;
            // The host's rule is applied after the toggle, so where custom views are forbidden the
            // value always ends at 0.
            if (HostForbidsCustomViews())
                DrawCarsAsExternal = 0;
        }
        return true;
    case 'A':
    case 'L':
        if (!shift || DedicatedLevel)
            return false;
        ListPanelKey(code == 'A' ? 2 : 1);
        return true;
    case 'C':
        if (!shift)
            return false;
        if (RaceKeyHooks.restartControllers)
            RaceKeyHooks.restartControllers();
        ShowTimedMessage(Msg(M_3a_reinicnt), MSG_COLOUR_NORMAL);
        return true;
    case 'K':
        if (!shift)
            return false;
        MusicStop(1);
        return true;
    case KEY_ESCAPE:
        // Escape is taken here only to close an open list panel. Otherwise it goes on, and the
        // replay keys or EscapeKey decide what it does.
        if (HudListPanel == 0)
            return false;
        HudListPanel = 0;
        return true;
    case 'N':
        if (!shift)
            NamesKey();
        else if (RaceKeyHooks.soundToggle)
            RaceKeyHooks.soundToggle();
        return true;
    default: break;
    }
    // Digits are tested outside the switches because each one has two key codes.
    if (IsKey(code, '4')) {
        RacingLineKey();
        return true;
    }
    if (IsKey(code, '1')) {
        if (InLesson())
            return false;
        // In a live session one player cannot restart alone, so the key becomes a vote; otherwise
        // it restarts the replay.
        if (LiveMultiplayer())
            SendVote();
        else
            ReplayRestart(screen);
        return true;
    }
    switch (code) {
    case EDIT_HOME:
        if (!CurrentRace)
            return false;
        ViewCarChecked(FirstLocalCar());
        return true;
    case EDIT_PAGEUP:
        if (!CurrentRace)
            return false;
        // The test keeps the offset from going below 0.
        if (CurrentRace->ResultsScroll >= 4)
            CurrentRace->ResultsScroll -= 4;
        return true;
    case EDIT_PAGEDOWN:
        if (!CurrentRace)
            return false;
        // Starting from a multiple of four, the last step is from 16 to 20, and further presses
        // are taken without moving.
        if (CurrentRace->ResultsScroll < 20)
            CurrentRace->ResultsScroll += 4;
        return true;
    case 'P':
        if (shift) {
            if (InLesson() || screen.WatchOnly || screen.EditorOpen)
                return false;
            RaceScreenVoteKey(2, 1);
            return true;
        }
        // A live session cannot be paused from here, so plain P stays untaken and may still be a
        // driving key.
        if (LiveMultiplayer())
            return false;
        ReplayPauseToggle();
        return true;
    case 'S':
        if (!shift || InLesson() || screen.WatchOnly)
            return false;
        RaceScreenVoteKey(3, 1);
        return true;
    case 'V': ViewModeNext(screen, shift); return true;
    case kShiftF1: DefaultViewMode(); return true;
    case kShiftF2: ReplaySpeedKey(ACTION_REPLAY_SLOWER); return true;
    case kShiftF3: ReplaySpeedKey(ACTION_REPLAY_FASTER); return true;
    case 'Z':
        if (!shift)
            return false;
        RaceSettings.ShowMouse = !RaceSettings.ShowMouse;
        KeepSettings();
        ShowTimedMessage(Msg(RaceSettings.ShowMouse ? M_3h_showmous : M_3h_hidemous),
                         MSG_COLOUR_NORMAL);
        return true;
    case 'U':
        if (!shift || screen.IsIntroReplay || InLesson())
            return false;
        OpenLayoutEditor();
        return true;
    case 'W':
        if (!shift)
            return false;
        if (RaceKeyHooks.soundReinit)
            RaceKeyHooks.soundReinit();
        return true;
    default: return false;
    }
}

// Steps 4 to 6: the intro replay, watching and an entry-screen replay. True when the key
// ends there.
bool ReplayKeys(RaceScreenRec& screen, int code)
{
    // During the intro every key that gets this far is swallowed, and just Escape and Space end
    // it.
    if (screen.IsIntroReplay) {
        if (code == KEY_ESCAPE || code == KEY_SPACE)
            RaceScreenReady();
        return true;
    }
    if (screen.WatchOnly) {
        if (code == KEY_SPACE) {
            ReplayPauseToggle();
            return true;
        }
        // Works only while paused: with StepCount 5000, comma seeks to 4999 and Shift+comma to
        // 4900. While the replay runs, the same keys can fall through to the race table, where
        // they change the force strength.
        if (ReplayPaused && CurrentRace && (code == KEY_COMMA || code == KEY_PERIOD)) {
            const int32_t by = ShiftState ? 100 : 1;
            ReplaySeek(CurrentRace->StepCount + (code == KEY_COMMA ? -by : by), 1);
            return true;
        }
    }
    if (!screen.IsEntryReplay)
        return false;
    if (code == KEY_ESCAPE)
        OpenEscMenu(screen.ParentScreen, MprPlaybackOn ? 3 : 2);
    else if (code == 'O' && ShiftState)
        OpenOptions(screen.ParentScreen, 0);
    else if (code == 'T')
        OpenChat(screen, nullptr);
    else if (code == 'X' && ShiftState)
        RaceScreenReady();
    else if (code == KEY_SLASH || code == KEY_DIVIDE)
        OpenChat(screen, "/");
    // Keys not listed are swallowed too, so an entry-screen replay does not reach the race table
    // or its invalid-key sample.
    return true;
}

// Keys that drive the car in the current control set are the driver's, not the race's,
// unless Shift is held. Keyboard steering binds the steering keys themselves; mouse steering
// leaves them, and controllers take the pedals (and without the H-shifter the gears) as axes.
bool DrivingKey(int code)
{
    // The settings of this moment: the options screen may have changed them since the step.
    PlayerControlSettings s;
    if (PlayerControlHooks.settings)
        PlayerControlHooks.settings(s);
    // Bindings below this index are not compared. The mouse starts at 4, either keyboard mode at
    // 0, and controllers at 6, or at 4 with GearShiftMode 2.
    int first = 4;
    if (s.ControlType == 0)
        first = s.SteerKb != 0 ? 0 : 4;
    else
        first = s.GearShiftMode != 2 ? 6 : 4;
    // The end is exclusive, so CONTROL_REVERSE and later bindings do not make a key a driving key.
    for (int i = first; i < kDrivingFunctionsEnd; ++i)
        if (KeyBindings[i].key == code)
            return true;
    return false;
}

void SaveReplayKey(RaceScreenRec& screen)
{
    // Both live sessions and multiplayer replays take this branch and need a running MPR
    // recording; the single-player checks below do not apply to them.
    if (MpModeOn || MprPlaybackOn) {
        if (!MprRecording) {
            AddMessage(Msg(M_3a_replnotr), MSG_COLOUR_ERROR);
            return;
        }
        // Nothing is stopped here. The recording is finished in SaveMprReplayAs, once a name has
        // been entered.
        TextEntryDialog(screen.ParentScreen, SaveMprReplayAs, Msg(M_3a_namemprs), kReplayNameChars,
                        0, MprRecordingName(), 0, ENTRY_SAVE, "data\\mpr\\%s.mpr");
        return;
    }
    if (InLesson())
        return;
    if (!SprRecording) {
        AddMessage(Msg(M_3a_replnotr), MSG_COLOUR_ERROR);
        return;
    }
    // A shorter recording is not worth a replay: the key does nothing.
    if (screen.ScreenSteps < SPR_SAVE_MIN_STEPS)
        return;
    TextEntryDialog(screen.ParentScreen, SaveSprReplayAs, Msg(M_3a_namesprs), kReplayNameChars, 0,
                    SprPlayerName, 0, ENTRY_SAVE, "data\\spr\\%s.spr");
}

void GearShiftKey()
{
    const int wheel = RaceSettings.ControlType == 1;
    // The hook changes the setting and returns the new value. A negative result, or no hook, means
    // there is nothing to show, and the car flags stay as they are.
    const int value = RaceKeyHooks.gearShiftKey ? RaceKeyHooks.gearShiftKey(wheel) : -1;
    if (value < 0)
        return;
    char line[96];
    if (wheel) {
        static const MessageId kModes[3] = {M_3a_shftauto, M_3a_shftsequ, M_3a_shftshft};
        // With controllers the value picks one of three modes, and a value of 3 or more shows the
        // first. Without them it is just on or off.
        std::snprintf(line, sizeof line, Msg(M_3g_shgsmode), Msg(kModes[value < 3 ? value : 0]));
    } else {
        std::snprintf(line, sizeof line, Msg(M_3a_shgautos),
                      Msg(value ? M_3a_on_buttn : M_3a_off_butt));
    }
    // Runs after the hook, so the flags are set with the new gear setting already in place.
    SetCarTypeFlags();
    ShowTimedMessage(line, MSG_COLOUR_NORMAL);
}

void ForceStrengthKey(float change)
{
    // The sum is clamped to 0..200: 198 plus 5 gives 200, and 3 minus 5 gives 0.
    float f = RaceSettings.FfStrength + change;
    RaceSettings.FfStrength = f < 0.0f ? 0.0f : f > kFfMax ? kFfMax : f;
    KeepSettings();
    ShowForceStrength();
}

void EscapeKey(RaceScreenRec& screen)
{
    // A waiting auto-join is cancelled before anything else, so opening the menu then takes a
    // second press.
    if (AutoJoinRace) {
        AutoJoinRace = 0;
        AddMessage(Msg(M_3a_cancaujo), MSG_COLOUR_NORMAL);
    } else if (MpModeOn && IsHost) {
        // A vote that already has a result is cancelled through the game stream, one still running
        // by CancelVote. The host reaches the menu only when neither is there.
        if (VoteResult) {
            const uint8_t packet[4] = {PKT_RACE_ACTION, ACTION_VOTE_CANCELLED, 0, 0};
            RaceQueuePacket(packet, 4);
        } else if (VoteRunning()) {
            CancelVote();
        } else {
            OpenEscMenu(screen.ParentScreen, 0);
        }
    } else if (InLesson()) {
        // In a lesson Escape restarts the session and opens no menu.
        SessionRestart(screen);
    } else {
        OpenEscMenu(screen.ParentScreen, screen.WatchOnly ? 1 : 0);
    }
}

// Enter and the arrows: the open in-car panel's keys, and on the cars without a dashboard of
// their own the live settings whenever a dashboard or RorEvuze shows them.
void PanelKey(RaceScreenRec& screen, int code)
{
    // Must not be null, since the class test below reads it. RaceTableKey calls this only with an
    // own car that is also the viewed one.
    Car* car = screen.OwnCar;
    if (InCarPanel == 4)
        PitInstructionsKey(car, code);
    else if (InCarPanel == 3)
        LiveSettingKey(car, code);
    else if ((car->ClassIndex == 4 || car->ClassIndex == 10) &&
             (NeedDashTexture() || RorEvuzeConnected()))
        LiveSettingKey(car, code);
}

// The race key table: false for a key in no entry or whose condition fails.
bool RaceTableKey(RaceScreenRec& screen, int code)
{
    const bool shift = ShiftState != 0;
    Car* own = screen.OwnCar;
    switch (code) {
    case KEY_ESCAPE: EscapeKey(screen); return true;
    case KEY_RETURN:
    case EDIT_UP:
    case EDIT_DOWN:
    case EDIT_RIGHT:
    case EDIT_LEFT:
        // The panel belongs to the own car, so these keys are refused while another car is viewed
        // or a replay is watched.
        if (!own || screen.ViewedCar != own || screen.WatchOnly)
            return false;
        PanelKey(screen, code);
        return true;
    case KEY_MINUS:
    case KEY_SUBTRACT: {
        // ChatRateOk sounds the refusal itself.
        if (!ChatRateOk())
            return true;
        const int m = shift ? 2 : 1;
        // The same key again switches the filter off, the other variant switches over. With
        // MessageFilter at 2, Shift+minus sends 0 and plain minus sends 1.
        const uint8_t packet[4] = {PKT_MSG_FILTER, uint8_t(MessageFilter == m ? 0 : m), 0, 0};
        RaceQueuePacket(packet, 4);
        // The bundle is sent straight after queuing, so the filter change does not wait for a
        // later send.
        RaceSendBundle(1);
        return true;
    }
    case 'O':
        if (!shift || InLesson())
            return false;
        OpenOptions(screen.ParentScreen, 0);
        return true;
    case 'G':
        if (!shift || screen.WatchOnly || InLesson())
            return false;
        GearShiftKey();
        return true;
    case KEY_COMMA: ForceStrengthKey(-kFfStep); return true;
    case KEY_PERIOD: ForceStrengthKey(kFfStep); return true;
    case 'T':
        if (InLesson() || GameMode != GAME_MODE_LIVE)
            return false;
        OpenChat(screen, nullptr);
        return true;
    case KEY_SLASH:
    case KEY_DIVIDE:
        if (InLesson())
            return false;
        OpenChat(screen, "/");
        return true;
    case 'H': {
        // Plain H was the direct table's.
        int32_t& horn = screen.Player.HornType;
        horn = (horn + 1) % 5;
        char line[64];
        // The type runs 0..4 but is shown as 1..5, so after type 5 the message says 1 again.
        std::snprintf(line, sizeof line, Msg(M_3a_hrntypev), int(horn + 1));
        ShowTimedMessage(line, MSG_COLOUR_NORMAL);
        return true;
    }
    case 'R':
    case 'Q':
    case 'X':
        if (!shift)
            return false;
        RestartKeyAction(screen, code == 'R' ? 4 : code == 'Q' ? 5 : 6);
        return true;
    default: break;
    }
    if (IsKey(code, '2')) {
        SaveReplayKey(screen);
        return true;
    }
    // Pairs each digit with its light request. Request 0 is not a light but marks the hazard key,
    // which has a field of its own.
    static const struct {
        int key;
        uint8_t request;
    } kLights[] = {{'3', 0}, {'7', 2}, {'8', 3}, {'9', 4}, {'0', 1}};
    for (const auto& l : kLights) {
        if (!IsKey(code, l.key))
            continue;
        // A car without indicators leaves the key untaken, so the player hears the invalid-key
        // sample.
        if (!own || !CarHasIndicators(*own))
            return false;
        // Read and cleared by the player controls at the next step.
        if (l.request == 0)
            screen.Player.HazardRequest = 1;
        else
            screen.Player.LightRequest = l.request;
        return true;
    }
    return false;
}

}  // namespace

void RaceScreenKey(RaceScreenRec& screen, int code)
{
    // While a vote action is pending, every key is dropped without a sound.
    if (PendingVoteAction)
        return;
    // During a seek just Escape and X are heard, and both abort it.
    if (ReplaySeeking) {
        if (code == KEY_ESCAPE || code == 'X')
            EndReplaySeek(screen, SEEK_ABORTED);
        return;
    }
    // This runs before the driving test, so a key that a direct entry takes keeps its race
    // function even when it is also bound to driving.
    if (DirectKey(screen, code))
        return;
    if (ReplayKeys(screen, code))
        return;
    // Returning here also avoids the invalid-key sample, which would otherwise sound on every
    // press of a bound pedal or gear key.
    if (!ShiftState && DrivingKey(code))
        return;
    if (!RaceTableKey(screen, code))
        PlayUiSample(kInvalidKeySample);
}

void RaceScreenCommand(int code)
{
    // Without the optionsTab hook, or with it returning 0, no command gets through. The vote and
    // seek states are refused here too, so Escape-like handling in RaceScreenKey is not involved.
    if (!RaceScreen || (!RaceKeyHooks.optionsTab || RaceKeyHooks.optionsTab() == 0) ||
        PendingVoteAction || ReplaySeeking || RaceScreen->EditorOpen || EditorIsOpen())
        return;
    bool passes = false;
    // Only keys that change the view or the replay pass. M needs Shift, as the mirror key does,
    // and P must come without it, because Shift+P would cast a vote.
    switch (code) {
    case KEY_TAB:
    case 'F':
    case 'N':
    case 'V':
    case EDIT_HOME:
    case kShiftF1:
    case kShiftF2:
    case kShiftF3: passes = true; break;
    case 'M': passes = ShiftState != 0; break;
    case 'P': passes = ShiftState == 0; break;
    default: break;
    }
    if (passes)
        RaceScreenKey(*RaceScreen, code);
}

// Returns 1 when the click was used and 0 when the caller may still handle it.
int RaceScreenClick(RaceScreenRec& screen, const MouseState& mouse)
{
    if (PendingVoteAction || ReplaySeeking)
        return 0;
    // A drag in progress goes before the buttons, so moving across one of them does not press it.
    if (ReplayBarDragging) {
        ReplayBarSeek(mouse);
        return 1;
    }
    if (screen.ParentScreen && ButtonsUpdate(screen.ParentScreen, mouse))
        return 1;
    // Both buttons at once give 3, which matches neither case below, so the click is left to the
    // caller.
    const int pressed = mouse.buttonDown & 3;
    if (pressed == 1) {
        if (screen.WatchOnly && !screen.IsIntroReplay && !InLesson() && ReplayBarHit(mouse))
            return 1;
        // The click is taken even when no cursor shows; it just sets no pending HUD click then.
        if (screen.CursorShown)
            HudClickPending = 1;
        return 1;
    }
    // The centring applies only while the mouse steers the view and SteerLook is above 1;
    // otherwise the click stays unused.
    if (pressed == 2 && RaceSettings.SteerLook > 1 && screen.MouseLook) {
        if (RaceKeyHooks.centreCursor)
            RaceKeyHooks.centreCursor();
        return 1;
    }
    return 0;
}

void PollKeysOutsideRace()
{
    // The race screen polls the controllers itself, once a step.
    if (!RaceScreen)
        PollControls();
}

void ShowForceStrength()
{
    char line[64];
    std::snprintf(line, sizeof line, Msg(M_3a_frcvalpc), double(RaceSettings.FfStrength));
    ShowTimedMessage(line, MSG_COLOUR_NORMAL);
}

void SaveMprReplayAs(Screen* owner, const char* name, int)
{
    // The race may have ended while the name was being typed, so the screen and the recording are
    // checked again here.
    if (!RaceScreen)
        return;
    if (!MprRecording) {
        ShowDialogMessage(owner, Msg(M_3a_replnotr));
        return;
    }
    // The typed name becomes a file name in the replay folder.
    if (!name || !IsPlainFileName(name)) {
        ShowDialogMessage(owner, Msg(M_3a_invalchr));
        return;
    }
    // The recording is finished first, so that MprSaveAs works on a completed one.
    MprFinish();
    MprSaveAs(name, 1);
}

void SaveSprReplayAs(Screen*, const char* name, int)
{
    if (!RaceScreen || !CurrentRace)
        return;
    std::string message;
    std::string saved;
    // A name the replay folder cannot take is refused while the recording still runs, so the
    // key can be pressed again.
    if (!name || !SprPath(name, &saved)) {
        AddMessage(Msg(M_3a_invalchr), MSG_COLOUR_ERROR);
        return;
    }
    // From here the recording has ended, whatever happens to the save. Text left in message means
    // that stopping failed, and SprSaveAs is then not called at all.
    SprSessionStopRecording(*CurrentRace, 0, false, &message, nullptr);
    if (!message.empty() || !SprSaveAs(name, true, &message, &saved)) {
        AddMessage(message.c_str(), MSG_COLOUR_ERROR);
        return;
    }
    // On success message holds the text that SprSaveAs wrote.
    AddMessage(message.c_str(), MSG_COLOUR_NORMAL);
    // The name actually saved becomes the suggestion in the next save dialog, cut to the buffer if
    // it is too long.
    std::snprintf(SprPlayerName, sizeof SprPlayerName, "%s", saved.c_str());
    // Reached only after a successful save; after an error the race is left as it was.
    RaceStartFromReplay(*RaceScreen);
}
