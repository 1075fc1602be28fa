// The entry screen and the loading sequence of replays.
#include "screens/entry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/gametime.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/strings.h"
#include "core/tracktable.h"
#include "extif/zorud.h"
#include "net/bundle.h"
#include "net/connections.h"
#include "net/connrecord.h"
#include "net/hostsetup.h"
#include "platform/window/window.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racekeys.h"
#include "racescreen/racescreen.h"
#include "replay/sprsession.h"
#include "screens/credits.h"
#include "screens/intro.h"
#include "screens/menus.h"
#include "screens/menusettings.h"
#include "screens/options.h"
#include "screens/optiontabs.h"
#include "screens/racemenus.h"
#include "screens/racesetup.h"
#include "screens/trackchoice.h"
#include "screens/trackscreen.h"
#include "sound/jukebox.h"
#include "track/world.h"
#include "track/worldload.h"
#include "track/worldmesh.h"
#include "ui/buttons.h"
#include "ui/commands.h"
#include "ui/dialog.h"
#include "ui/rows.h"
#include "ui/text.h"
#include "ui/uisettings.h"

// Runs the main menu as a screen that stays in place while other screens open as its children.
// Each frame EntryScreenUpdate runs the child first, then, with no child and no race screen,
// settles quit and restart requests, advances a replay's loading by one step and draws either the
// loading text or the menu. The last loading step enters the race screen, whose frames are then
// driven from the same update until it is gone. State is shared through one static record and
// through globals such as SessionEnded, StartMode, CurrentRace and TrackWorld. When the screen
// closes, the update returns what follows it: the credits or nothing.
EntryScreenRecord* EntryScreenPtr = nullptr;
EntryHookTable EntryHooks;

namespace {

// Static storage: EntryMenuNew resets it for each new menu, and nothing may delete it.
EntryScreenRecord entryScreen;

// The menu's rows, top to bottom.
struct EntryMenuRow {
    // A string literal, because DrawMenu passes its address on to the button.
    const char* label;
    int value;
};
constexpr EntryMenuRow kMenu[] = {
    {"Training", MENU_TRAINING},  {"Multiplayer", MENU_MULTI}, {"Single player", MENU_SINGLE},
    {"Hot lapping", MENU_HOTLAP}, {"Replays", MENU_REPLAYS},   {"Options", MENU_OPTIONS},
};
constexpr float kRowHeight = 0.1f;
constexpr float kMenuX1 = -0.3f, kMenuX2 = 0.3f;
// The venue whose hot-lapping world is loaded apart from its ordinary one.
constexpr int kHotLapVenue = 3;
constexpr int kLatin = 0;
constexpr float kLineHeight = 0.06f;

// Valid only for the entry screen itself, so callers of EntryStartLoading must pass that screen
// too.
EntryScreenRecord& Record(Screen* self)
{
    return *static_cast<EntryScreenRecord*>(self);
}

// A world that exists may still be loading, so both conditions are needed.
bool WorldReady()
{
    return TrackWorld && !WorldLoading();
}

// The race setup needs a loaded world. Without one the track screen comes first, and the flag
// makes RestartStates continue to the setup once that screen has closed.
void OpenSetupOrTrack(EntryScreenRecord& s)
{
    if (WorldReady()) {
        ScreenSetChild(&s, RaceSetupNew(&s));
    } else {
        TrackScreenNew(&s, 0);
        s.TrackScreenOpened = 1;
    }
}

// Kind 2 stands for a multiplayer replay and any other kind for a single-player one; an empty name
// is ignored.
void ReplayChosen(Screen* owner, const char* name, int kind)
{
    if (!owner || !name || !name[0])
        return;
    EntryStartLoading(owner, name, kind == 2 ? 1 : 0);
}

void ReplayFromList(Screen* owner, const char* name, int)
{
    ReplayChosen(owner, name, 1);
}

void DrawMenu(EntryScreenRecord& s)
{
    // Six rows of 0.1 with five gaps of 0.025 are 0.725 high, so starting at -0.3625 centres the
    // menu on y = 0. Another row needs a new start value.
    float y = -3.0f * kRowHeight - 0.0625f;
    for (const EntryMenuRow& row : kMenu) {
        AddButton(&s, kMenuX1, y, kMenuX2, y + kRowHeight, row.value, PtrWord(row.label), 0, 0,
                  BT_TAB, &UiBigText, EntryScreenClick);
        y += kRowHeight + 0.025f;
    }
}

// Leaves at once, whereas the keys in EntryScreenKey ask first.
int ExitClick(Screen* owner, intptr_t, intptr_t)
{
    ScreenClose(owner);
    return 0;
}

void ExitAnswered(Screen* owner, int, int)
{
    ScreenClose(owner);
}

// Going back to idle brings the menu back in the same frame, since the update chooses what to draw
// after the loading step. An empty message fails silently.
void FailLoad(EntryScreenRecord& s, const std::string& message)
{
    if (!message.empty())
        AddMessage(message.c_str(), MSG_COLOUR_ERROR);
    s.LoadStep = ENTRY_LOAD_IDLE;
}

// The replay opens and its session is rebuilt in a new race record, which the race screen
// owns once it is entered.
void OpenReplay(EntryScreenRecord& s)
{
    // Refused before a race record is made, so there is nothing to release.
    if (s.ReplayKind == 1) {
        FailLoad(s, "Multiplayer replays : not available in this version");
        return;
    }
    RaceRecord* race = new RaceRecord();
    RaceRecordInit(*race, 0);
    CurrentRace = race;
    std::string message;
    if (SprOpenPlayback(s.ReplayName, *race, true, &message) != 0) {
        // The players are released while the record still exists, and CurrentRace is cleared
        // before the delete so that it never points to freed memory.
        RacePlayersRelease(*race);
        CurrentRace = nullptr;
        delete race;
        FailLoad(s, message);
        return;
    }
    // The world step is skipped when no world is loading after the replay has opened.
    s.LoadStep = WorldLoading() ? ENTRY_LOAD_WORLD : ENTRY_LOAD_LENGTH;
}

// Makes at most one step a frame, and the loading text is drawn after it. With no world to load
// and a known length the steps are begin, open, length and enter, so the race screen is entered in
// the fourth frame.
void StepLoading(EntryScreenRecord& s)
{
    switch (s.LoadStep) {
    case ENTRY_LOAD_BEGIN: s.LoadStep = ENTRY_LOAD_OPEN; break;
    case ENTRY_LOAD_OPEN: OpenReplay(s); break;
    case ENTRY_LOAD_WORLD:
        // A nonzero result ends the wait. A missing world ends it too, or the sequence would stay
        // here for ever.
        if (!TrackWorld || WorldLoadStep(*TrackWorld))
            s.LoadStep = ENTRY_LOAD_LENGTH;
        break;
    case ENTRY_LOAD_SKINS: s.LoadStep = ENTRY_LOAD_LENGTH; break;
    case ENTRY_LOAD_LENGTH:
        // A recording that never finished has no length in its header: it is counted (the
        // player counts it when it opens), and the line says so for a frame.
        s.LoadStep = SprPlayer.Header.FrameCount < 1 ? ENTRY_LOAD_COUNT : ENTRY_LOAD_ENTER;
        break;
    case ENTRY_LOAD_COUNT: s.LoadStep = ENTRY_LOAD_ENTER; break;
    case ENTRY_LOAD_ENTER:
        // Idle is set before the race screen is entered, so the menu is ready when the replay
        // ends.
        s.LoadStep = ENTRY_LOAD_IDLE;
        SessionStartMs = GameTimeMs;
        GameMode = GAME_MODE_REPLAY;
        // A session with qualifying minutes counts as qualifying; with none, or without a race
        // record, it is a race.
        SessionKind = CurrentRace && CurrentRace->QualMinutes ? SESSION_QUALIFY : SESSION_RACE;
        LogPrintf("Replay : %s, %d steps", s.ReplayName, SprPlayerLength);
        EnterRaceScreen(&s, RACE_ENTRY_REPLAY, 0);
        // From here EntryScreenUpdate drives the race screen, beginning later in this same frame.
        s.RaceRunning = 1;
        break;
    default: break;
    }
}

void DrawLoading(const EntryScreenRecord& s)
{
    DrawTitleLogo(0xFFFFFFFFu, 2, 0);
    const char* text = "Loading";
    if (s.LoadStep == ENTRY_LOAD_WORLD && TrackWorld)
        text = TrackWorld->ProgressText;
    else if (s.LoadStep == ENTRY_LOAD_COUNT)
        text = "Calculating replay length";
    // The width is measured for each text, so the line stays centred as the progress text changes.
    const float w = TextWidth(text, kLineHeight * 0.5f, kLatin);
    DrawString(text, -0.5f * w, 0.1f, kLineHeight * 0.5f, kLineHeight, 0, PackUiColour(UiBigText),
               PackUiColour(UiBigText), -1, kLatin);
}

// The quit and restart states with no child and no race: 1 when this frame stops here.
int RestartStates(EntryScreenRecord& s, int childClosed)
{
    // The checks below work on this copy, so one state can turn into another within the same
    // frame.
    int a = SessionEnded;
    // A pending quit overrides the session's own state. With a nonzero QuitCode the request is
    // used up here and the program goes on; with zero it becomes a quit.
    if (QuitRequested) {
        if (QuitCode) {
            QuitRequested = 0;
            QuitCode = 0;
            a = SESSION_END_NONE;
        } else {
            a = SESSION_END_QUIT;
        }
    }
    if (childClosed) {
        if (s.OptionsOpened) {
            // The local name may have changed in the options, so it is set again.
            s.OptionsOpened = 0;
            MpSetLocalName();
        }
        if (s.TrackScreenOpened) {
            s.TrackScreenOpened = 0;
            // The second half of OpenSetupOrTrack. If the track screen closed without a ready
            // world, the hot-lapping choice is dropped and the menu returns.
            if (WorldReady()) {
                ScreenSetChild(&s, RaceSetupNew(&s));
                return 1;
            }
            HotLapping = 0;
        }
    }
    // Removing the connections leads straight into the restart state below, without waiting for
    // another frame.
    if (a == SESSION_END_REMOVE) {
        RemoveAllConns();
        a = SESSION_END_RESTART;
    }
    if (a == SESSION_END_RESTART) {
        AddMessage("Host will restart in 3 seconds", MSG_COLOUR_NORMAL);
        // The waiting state is stored so that later frames go to the timer and do not repeat the
        // message or move the restart time.
        SessionEnded = SESSION_END_WAITING;
        s.RestartTime = GameTimeMs + HOST_RESTART_MS;
        return 1;
    }
    if (a == SESSION_END_WAITING) {
        // The signed difference still works when the 32-bit clock wraps: with a restart time of
        // 2000 and a clock of 4294966296 it is -3000, so the wait goes on.
        if (int32_t(GameTimeMs - s.RestartTime) < 0)
            return 1;
        // The start mode is set before the multiplayer screen is created, as at a start of the
        // program that hosts.
        StartMode = START_HOST;
        SessionEnded = SESSION_END_NONE;
        MultiScreenNew(&s);
        return 1;
    }
    // A dedicated host without graphics has no use for the menu: any end state that is left closes
    // the screen, and otherwise the frame stops here.
    if (!GraphicsWanted && DedicatedLevel >= 2) {
        if (a != SESSION_END_NONE)
            ScreenClose(&s);
        return 1;
    }
    if (a == SESSION_END_QUIT) {
        // A quit asked from anywhere ends the program without the credits.
        SessionEnded = SESSION_END_QUIT;
        ScreenClose(&s);
        return 1;
    }
    // An ordinary end of a session needs nothing more, so its state is cleared and the menu goes
    // on.
    SessionEnded = SESSION_END_NONE;
    if (ReplayLoadKind && StartMode == START_NORMAL) {
        EntryStartLoading(&s, ReplayLoadName, ReplayLoadKind == 2 ? 1 : 0);
        // Cleared so that the requested replay starts once and not again each time the menu
        // returns.
        ReplayLoadKind = 0;
    }
    return 0;
}

// Clears the global pointer first, so that nothing finds the closed screen through it while the
// world is freed. The result takes the screen's place; null means that no screen follows.
Screen* EntryClosed()
{
    EntryScreenPtr = nullptr;
    if (EntryHooks.freeWorld)
        EntryHooks.freeWorld();
    if (!GraphicsWanted || SessionEnded == SESSION_END_QUIT)
        return nullptr;
    // A quit that reached the menus ends the program after the credits.
    return OpenCredits(nullptr);
}

}  // namespace

Screen* EntryMenuNew(Screen* parent)
{
    EntryScreenRecord& s = entryScreen;
    s = EntryScreenRecord();
    ScreenInit(&s, parent, EntryScreenUpdate, EntryScreenKey, EntryScreenMouse, "entry", 1);
    EntryScreenPtr = &s;
    LogText("entry screen");
    if (EntryHooks.windowIfInactive)
        EntryHooks.windowIfInactive();
    if (!LocalPlayer.name[0])
        std::snprintf(LocalPlayer.name, sizeof LocalPlayer.name, "%s", "unnamed");
    // Twenty set bits: all twenty cars are allowed.
    SetHostCarsAndFlags(0xFFFFFu, 0);
    SetActiveScreen(&s);
    // Other start modes skip the menu: a replay check starts loading at once, and hosting or
    // joining opens the multiplayer screen. The record was reset above, so EntryStartLoading finds
    // it idle.
    if (StartMode == START_REPLAY_CHECK)
        EntryStartLoading(&s, ReplayLoadName, 0);
    else if (StartMode == START_HOST || StartMode == START_JOIN)
        MultiScreenNew(&s);
    RunScript("autoexec");
    return &s;
}

Screen* EntryScreenUpdate(Screen* self)
{
    EntryScreenRecord& s = Record(self);
    // While the start mode stays at joining, the multiplayer screen is opened again whenever no
    // child is left, so the menu does not appear.
    if (StartMode == START_JOIN && !s.child)
        MultiScreenNew(&s);
    int childRan = 0;
    // During a replay the children run further down, after the race screen's frame, so that they
    // are drawn over it.
    if (!s.RaceRunning && s.child) {
        ScreenRunChild(&s);
        childRan = 1;
    }
    if (s.open && !s.child && !RaceScreen) {
        // Only reached without a child, so a child that ran in this frame has just closed; that is
        // what childRan tells RestartStates. The open flag is tested as well because a close can
        // also come with a result of 0.
        if (RestartStates(s, childRan) || !s.open) {
            MusicTick(0);
            return s.open ? self : EntryClosed();
        }
        StepLoading(s);
        // Tested again because the loading step may just have entered the race screen. A frame
        // that draws nothing still advances the loading.
        if (!s.child && !RaceScreen && !NoDrawFrame) {
            if (s.LoadStep != ENTRY_LOAD_IDLE) {
                DrawLoading(s);
            } else {
                DrawTitleLogo(0xFFFFFFFFu, 2, 0);
                DrawMenu(s);
                DriverPanel(&s, 0.4f, 0.8f, 0);
                BackButton(&s, 0, ExitClick, "exit");
            }
        }
    }
    MusicTick(0);
    if (s.RaceRunning) {
        // The race screen can be entered while a world is still loading, so loading goes on beside
        // it.
        if (TrackWorld && WorldLoading())
            WorldLoadStep(*TrackWorld);
        // RaceScreen is tested anew before each use because the frame or a child can end it.
        if (RaceScreen)
            RaceScreenFrame(RaceScreen);
        // The menus the replay opens over itself are this screen's children.
        if (RaceScreen)
            ScreenRunChild(&s);
        if (!RaceScreen) {
            // What the replay added to the world is removed, so that it does not stay for the next
            // use of the track.
            if (TrackWorld)
                RemoveAddedObjects(*TrackWorld);
            s.RaceRunning = 0;
            MpSetLocalName();
        }
    }
    return s.open ? self : EntryClosed();
}

void EntryScreenKey(Screen* self, int code)
{
    EntryScreenRecord& s = Record(self);
    // A running replay takes every key. Otherwise an open child or a loading replay makes the
    // menu's keys do nothing.
    if (RaceScreen) {
        RaceScreenKey(*RaceScreen, code);
        return;
    }
    if (s.child || s.LoadStep != ENTRY_LOAD_IDLE)
        return;
    switch (code) {
    case KEY_ESCAPE:
    case 'Q':
    case 'X': QuestionDialog(self, ExitAnswered, "Exit ZYN?", "", 0, 0, QUESTION_YES_NO); return;
    case 'B':
        if (ShiftState)
            ZoRudLocalButtonsKey();
        return;
    case 'I':
        if (ShiftState)
            ZoRudHostButtonsKey();
        return;
    case 'N':
        if (ShiftState)
            SoundToggle();
        return;
    case 'O':
        if (ShiftState) {
            ScreenSetChild(self, OptionsScreenNew(self, 0));
            // Set only when the options were really attached, since RestartStates acts on it when
            // a child closes.
            s.OptionsOpened = s.child ? 1 : 0;
        }
        return;
    case 'H': ToggleMessageHistory(); return;
    case 'T': OpenChatEntry(self, nullptr); return;
    case KEY_DIVIDE:
    case KEY_SLASH: OpenChatEntry(self, "/"); return;
    default: return;
    }
}

int EntryScreenMouse(Screen* self, const MouseState& mouse)
{
    if (RaceScreen)
        return RaceScreenClick(*RaceScreen, mouse);
    return ButtonsUpdate(self, mouse);
}

int EntryScreenClick(Screen* owner, intptr_t, intptr_t value)
{
    EntryScreenRecord& s = Record(owner);
    // These limits are set on every menu click, before the choice is carried out, so the screen
    // that opens starts from them.
    if (MenuSettings.MaxConns)
        *MenuSettings.MaxConns = 17;  // 16 guests and the host
    RacePlayerLimit = 12;
    switch (value) {
    case MENU_TRAINING: TrainingScreenOpen(owner); break;
    case MENU_MULTI: MultiScreenNew(owner); break;
    case MENU_SINGLE: OpenSetupOrTrack(s); break;
    case MENU_HOTLAP:
        // Must come before OpenSetupOrTrack, which decides by the world that is loaded; an
        // ordinary world of this venue would otherwise pass as ready.
        if (TrackIndex(TrackMapName) == kHotLapVenue)
            FreeLoadedWorld();
        HotLapping = 1;
        OpenSetupOrTrack(s);
        break;
    case MENU_REPLAYS: OpenReplayScreen(owner, ReplayFromList); break;
    case MENU_OPTIONS:
        ScreenSetChild(owner, OptionsScreenNew(owner, 0));
        s.OptionsOpened = s.child ? 1 : 0;
        break;
    default: break;
    }
    return 0;
}

int EntryScreenFree()
{
    return EntryScreenPtr && !EntryScreenPtr->child &&
                   EntryScreenPtr->LoadStep == ENTRY_LOAD_IDLE && !RaceScreen
               ? 1
               : 0;
}

void EntryOpenRaceSetup()
{
    // Does nothing when the screen is not free, so an open child is never replaced.
    if (EntryScreenFree())
        ScreenSetChild(EntryScreenPtr, RaceSetupNew(EntryScreenPtr));
}

// Only records the request; StepLoading does the work in later updates. A second request during
// loading is ignored, and a name too long for ReplayName is cut. A multiplayer replay is accepted
// here and refused in OpenReplay.
void EntryStartLoading(Screen* screen, const char* name, int multiplayer)
{
    if (!screen || !name || !name[0])
        return;
    EntryScreenRecord& s = Record(screen);
    if (s.LoadStep != ENTRY_LOAD_IDLE)
        return;
    s.ReplayKind = multiplayer ? 1 : 0;
    std::snprintf(s.ReplayName, sizeof s.ReplayName, "%s", name);
    s.LoadStep = ENTRY_LOAD_BEGIN;
}

namespace {

int DriverClick(Screen* owner, intptr_t, intptr_t)
{
    // A click is ignored while the entry screen has a child, so that the options do not replace
    // it.
    if (EntryScreenPtr && EntryScreenPtr->child)
        return 0;
    OptionsTab = OPTIONS_TAB_DRIVER;
    ScreenSetChild(owner, OptionsScreenNew(owner, 0));
    return 0;
}

}  // namespace

void DriverPanel(Screen* owner, float x, float y, int highlighted)
{
    // Static because its address goes to AddButton and must stay valid after this call returns.
    // Every panel shares it.
    static char line[64];
    std::snprintf(line, sizeof line, "%s : %s", "Driver", DisplayText(LocalPlayer.name));
    const UiColour* colour = highlighted ? &UiBigText : &UiTextUnselected;
    // Two buttons make the box: an empty one of 0.55 by 0.16 that takes the click, and a label set
    // 0.02 inside it that has no handler.
    AddButton(owner, x, y, x + 0.55f, y + 0.16f, 0, PtrWord(""), 0, 0, BT_PUSH, colour,
              DriverClick);
    AddButton(nullptr, x + 0.02f, y + 0.02f, x + 0.53f, y + 0.08f, 0, PtrWord(line), -1, 0, BT_NOTE,
              colour, nullptr);
}
