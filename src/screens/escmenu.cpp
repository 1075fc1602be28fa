// The escape menu over the race.
#include "screens/escmenu.h"

#include <cstdio>

#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "platform/window/window.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "screens/menusettings.h"
#include "screens/options.h"
#include "track/layout.h"
#include "ui/buttons.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

EscMenuScreen EscMenu;
EscMenuHookTable EscMenuHooks;

namespace {

// The interface's drawing order while a menu is open over the race: its buttons over the
// message lines, as for a dialog (which uses the next layer up).
constexpr int kMenuLayer = 1;
constexpr float kFirstRowY = -0.75f;
constexpr float kRowStep = 0.125f;
constexpr int kTitleLayout = 3;
// Byte 1 of the race action that starts or restarts the session.
constexpr uint8_t kActionStart = 1;

EscMenuScreen& Record(Screen* self)
{
    return *static_cast<EscMenuScreen*>(self);
}

void CallHook(void (*hook)())
{
    if (hook)
        hook();
}

int GuestIsConnecting()
{
    return EscMenuHooks.guestConnecting && EscMenuHooks.guestConnecting() ? 1 : 0;
}

// Offline this machine hosts its own session; a multiplayer replay plays here alone, with
// nobody to vote with or leave.
bool Hosting()
{
    return !MpModeOn || IsHost || MprPlaybackOn;
}

bool ReplayMode(const EscMenuScreen& m)
{
    return m.mode == ESC_MODE_SPR_LOADED || m.mode == ESC_MODE_MPR_LOADED;
}

bool ReplayItemShown()
{
    return !MpModeOn || MprPlaybackOn;
}

bool QualifyingSet()
{
    return CurrentRace && CurrentRace->QualMinutes != 0;
}

bool CarSelected()
{
    return MenuSettings.SelectedCar && MenuSettings.SelectedCar[0];
}

// ---- carrying the action out ----

// Starting, ending and qualifying are the session's: this machine must host it or drive in it.
bool MayVote()
{
    if (Hosting() || (CurrentRace && LocalPlayerInRace(*CurrentRace)))
        return true;
    AddMessage(Msg(M_3a_novtnolo), MSG_COLOUR_NORMAL);
    return false;
}

void TestDrive()
{
    if (!CurrentRace || !AnyLocalPlayer(*CurrentRace)) {
        AddMessage(Msg(M_3a_notdnord), MSG_COLOUR_NORMAL);
        return;
    }
    CallHook(EscMenuHooks.testDrive);
    const uint8_t packet[4] = {PKT_RACE_ACTION, kActionStart, 0, 0};
    RaceQueuePacket(packet, 4);
}

void Execute(EscMenuScreen& m, Screen* parent)
{
    switch (m.action) {
    case ESC_OPTIONS:
        if (parent)
            ScreenSetChild(parent, OptionsScreenNew(parent, 0));
        break;
    case ESC_PITS: CallHook(EscMenuHooks.enterPits); break;
    case ESC_REPLAY:
        if (ReplayItemShown())
            CallHook(EscMenuHooks.replayRestart);
        break;
    case ESC_START:
        if (!MayVote())
            break;
        if (m.mode == ESC_MODE_SPR_LOADED)
            TestDrive();
        else if (m.mode != ESC_MODE_MPR_LOADED)
            CallHook(EscMenuHooks.startRace);
        break;
    case ESC_END:
        if (MayVote())
            CallHook(EscMenuHooks.endRace);
        break;
    case ESC_LEAVE: CallHook(EscMenuHooks.leaveHost); break;
    case ESC_SPECTATE: CallHook(EscMenuHooks.spectate); break;
    case ESC_JOIN: CallHook(EscMenuHooks.joinRace); break;
    case ESC_LAP_DATA: CallHook(EscMenuHooks.lapDataName); break;
    case ESC_QUALIFY:
        if (MayVote())
            CallHook(EscMenuHooks.qualify);
        break;
    default: break;
    }
}

// ---- drawing ----

const char* Title(int mode)
{
    switch (mode) {
    case ESC_MODE_LIVE: return Msg(M_3a_esc_menu);
    case ESC_MODE_WATCHING: return Msg(M_3a_repmenig);
    default: return Msg(M_3a_repmenld);
    }
}

// The label of the inactive button that shows a chosen action waiting for a guest.
const char* WaitingLabel(int action)
{
    switch (action) {
    case ESC_PITS: return Msg(M_3h_pits_btn);
    case ESC_START: return Msg(M_3h_rest_btn);
    case ESC_END: return Msg(M_3g_endr_btn);
    case ESC_LEAVE: return Msg(M_3a_leavebtn);
    case ESC_SPECTATE: return Msg(M_3g_spec_btn);
    case ESC_JOIN: return Msg(M_3g_join_btn);
    case ESC_QUALIFY: return Msg(M_3h_qual_btn);
    default: return Msg(M_3a_capitlok);
    }
}

// Rows from the top, one kRowStep apart.
struct ItemColumn {
    EscMenuScreen& menu;
    float y = kFirstRowY;

    void Item(const char* text, const char* note, int action)
    {
        LeftLabelNote(&menu, text, note, y, action, EscMenuChoose);
        y += kRowStep;
    }
    void Shortcut(const char* text, char letter, int action)
    {
        Item(text, ShortcutNote(menu, letter), action);
    }
    // A row that cannot be chosen now.
    void Inactive(const char* text)
    {
        const RowLayout& l = *CurrentRowLayout;
        AddButton(nullptr, l.labelX1, y, l.labelX2, y + l.rowHeight, 0, PtrWord(text), 0, 0,
                  BT_PUSH_NOTE, &UiTextUnavailable, nullptr);
        y += kRowStep;
    }
};

void DrawLiveDriverItems(ItemColumn& c)
{
    const RaceRecord& race = *CurrentRace;
    const int first = FirstLocalSlotIndex(race);
    if (first >= 0) {
        if (!PlateDiffers(race.Slots[first].Join.Plate, LocalPlayer.plate))
            c.Shortcut(Msg(M_3a_sel_pits), 'P', ESC_PITS);
        c.Shortcut(Msg(M_3a_sel_spec), 'S', ESC_SPECTATE);
        return;
    }
    c.Shortcut(Msg(M_3a_garagbtn), 'P', ESC_PITS);
    const char* countdown = CarSelected() && EscMenuHooks.raceTimeText
                                ? EscMenuHooks.raceTimeText(Msg(M_3a_sel_join))
                                : nullptr;
    if (countdown)
        c.Inactive(countdown);
    else
        c.Shortcut(Msg(M_3a_sel_join), 'J', ESC_JOIN);
}

void DrawItems(EscMenuScreen& m)
{
    ItemColumn c{m};
    c.Shortcut(Msg(M_3a_opselect), 'O', ESC_OPTIONS);
    if (m.mode == ESC_MODE_LIVE)
        DrawLiveDriverItems(c);
    if (ReplayItemShown())
        c.Item(Msg(M_3a_sel_repl), "1", ESC_REPLAY);
    if (m.mode == ESC_MODE_WATCHING || m.mode == ESC_MODE_SPR_LOADED)
        c.Item(Msg(M_3a_sel_outp), nullptr, ESC_LAP_DATA);
    const char* restart = AutocrossActive ? Msg(M_3a_sel_rstr) : nullptr;
    if (Hosting()) {
        if (m.mode == ESC_MODE_SPR_LOADED) {
            c.Item(Msg(M_3a_test_drv), nullptr, ESC_START);
        } else if (m.mode != ESC_MODE_MPR_LOADED) {
            c.Shortcut(restart ? restart : Msg(M_3a_startrac), 'R', ESC_START);
            if (QualifyingSet())
                c.Shortcut(Msg(M_3a_hqualify), 'Q', ESC_QUALIFY);
        }
        c.Item(Msg(M_3a_resumegm), "ESC", ESC_RESUME);
        BackButton(&m, ESC_END, EscMenuChoose, Msg(M_3g_endr_btn));
        return;
    }
    c.Shortcut(restart ? restart : Msg(M_3a_vote_str), 'R', ESC_START);
    c.Shortcut(Msg(M_3a_vote_end), 'X', ESC_END);
    if (QualifyingSet())
        c.Shortcut(Msg(M_3a_vote_qua), 'Q', ESC_QUALIFY);
    c.Item(Msg(M_3a_resumegm), "ESC", ESC_RESUME);
    BackButton(&m, ESC_LEAVE, EscMenuChoose, Msg(M_3a_leavebtn));
}

Screen* EscMenuUpdate(Screen* self)
{
    EscMenuScreen& m = Record(self);
    // The session went back to the setup screen under the menu.
    if (GameMode == GAME_MODE_NONE && !self->child) {
        m.action = ESC_RESUME;
        if (self->open)
            ScreenClose(self);
    }
    if (!self->open) {
        DialogOpen = 0;
        // The menu is gone from here on (its record waits for the next EscMenuNew), so that a
        // screen the action opens over the race (the options, a dialog) takes its place as the
        // child, and runs from this frame.
        Screen* parent = self->parent;
        if (parent && parent->child == self)
            parent->child = nullptr;
        Execute(m, parent);
        Screen* next = parent ? parent->child : nullptr;
        return next && next->update ? next->update(next) : nullptr;
    }
    ScreenRunChild(self);
    if (!CurrentRace || ScreenIsBusy(self))
        return self;
    m.noteCount = 0;
    ScreenTitle(Title(m.mode), kTitleLayout, 0);
    if (m.action != ESC_RESUME) {
        // Chosen while a guest connects: the choice shows, inactive, until the join settles.
        BackButtonStyled(self, 0, nullptr, WaitingLabel(m.action), &UiTextUnavailable);
        if (!GuestIsConnecting() || MprPlaybackOn)
            ScreenClose(self);
        return self;
    }
    DrawItems(m);
    return self;
}

// When a shortcut key acts.
enum KeyCondition { KEY_ALWAYS, KEY_LIVE, KEY_NOT_REPLAY, KEY_REPLAY_ITEM };

struct ShortcutKey {
    int code;
    bool shift;
    KeyCondition condition;
    int action;
};

const ShortcutKey kShortcutKeys[] = {
    {'1', false, KEY_REPLAY_ITEM, ESC_REPLAY}, {'J', true, KEY_LIVE, ESC_JOIN},
    {'O', true, KEY_ALWAYS, ESC_OPTIONS},      {'P', true, KEY_LIVE, ESC_PITS},
    {'Q', true, KEY_NOT_REPLAY, ESC_QUALIFY},  {'R', true, KEY_NOT_REPLAY, ESC_START},
    {'S', true, KEY_LIVE, ESC_SPECTATE},       {'X', true, KEY_ALWAYS, ESC_END},
};

bool ConditionHolds(const EscMenuScreen& m, KeyCondition condition)
{
    switch (condition) {
    case KEY_LIVE: return m.mode == ESC_MODE_LIVE;
    case KEY_NOT_REPLAY: return !ReplayMode(m);
    case KEY_REPLAY_ITEM: return ReplayItemShown();
    default: return true;
    }
}

// A shortcut key chooses its action when Shift is as it needs and its condition holds, else it
// does nothing at all (so Q and X never close the menu here); other keys are every screen's.
void EscMenuKey(Screen* self, int code)
{
    EscMenuScreen& m = Record(self);
    if (m.action != ESC_RESUME)
        return;
    for (const ShortcutKey& k : kShortcutKeys) {
        if (k.code != code)
            continue;
        if ((!k.shift || ShiftState) && ConditionHolds(m, k.condition))
            EscMenuChoose(self, 0, k.action);
        return;
    }
    ScreenDefaultKeys(self, code);
}

int EscMenuMouse(Screen* self, const MouseState& mouse)
{
    if (Record(self).action != ESC_RESUME)
        return 0;
    return ButtonsUpdate(self, mouse);
}

}  // namespace

int EscMenuChoose(Screen* menu, intptr_t, intptr_t action)
{
    EscMenuScreen& m = Record(menu);
    m.action = int32_t(action);
    // Resuming, the options, the replay restart and the lap data name touch nothing that a
    // joining guest must see in step; the rest wait for the join to settle.
    const bool atOnce = action == ESC_RESUME || action == ESC_OPTIONS || action == ESC_REPLAY ||
                        action == ESC_LAP_DATA;
    if (atOnce || !GuestIsConnecting())
        ScreenClose(menu);
    return 0;
}

const char* ShortcutNote(EscMenuScreen& menu, char letter)
{
    if (menu.noteCount < 0 || menu.noteCount >= ESC_MENU_NOTES)
        return menu.notes[0];
    char* note = menu.notes[menu.noteCount++];
    std::snprintf(note, ESC_MENU_NOTE_SIZE, "%s %c", Msg(M_3a_shftplus), letter);
    return note;
}

void EscMenuNew(Screen* parent, int mode)
{
    if (!parent || parent->child)
        return;
    EscMenuScreen& m = EscMenu;
    m = EscMenuScreen();
    m.mode = mode;
    ScreenInit(&m, parent, EscMenuUpdate, EscMenuKey, EscMenuMouse, nullptr, 1);
    CallHook(EscMenuHooks.closeHudPanels);
    DialogOpen = kMenuLayer;
    ScreenSetChild(parent, &m);
    SetActiveScreen(&m);
}
