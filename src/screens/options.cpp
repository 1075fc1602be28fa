// The options shell: one tab screen at a time as its child, the tab column, the step arrows
// and OK. The tabs save the configuration themselves when they are freed.
#include "screens/options.h"

#include "core/session.h"
#include "race/session.h"
#include "render/frame.h"
#include "render/skins.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

// Changes option tabs in two steps through PendingTab. A button callback closes the current child
// and notes the wanted number; the next OptionsUpdate runs the closed child a last time, finds it
// gone and creates the new tab. No child and no pending number means the options are to end, so OK
// needs no path of its own. OptionsTab is the remembered choice in the configuration and follows
// the tab opened, while OptionsTabShown falls back to 0 when the shell is freed.
int OptionsTabShown = 0;
OptionsHookTable OptionsHooks;

namespace {

const MessageId kTabLabels[OPTIONS_TABS] = {M_3a_sel_audi, M_3a_sel_scrn, M_3a_sel_grfx,
                                            M_3a_sel_view, M_3a_sel_disp, M_3a_sel_plyr,
                                            M_3a_sel_cont, M_3a_sel_game, M_3a_sel_misc};

// The tab column in interface units: buttons 0.1 high, one every 0.125 from the top.
constexpr float kColumnX1 = -0.95f, kColumnX2 = -0.7f;
constexpr float kColumnTop = -0.75f, kTabPitch = 0.125f, kTabHeight = 0.1f;
constexpr float kArrowX1 = -0.95f, kArrowX2 = -0.85f;
// Symbol-page glyphs of the step arrows.
constexpr char kNextGlyph[] = "\xBA";
constexpr char kPreviousGlyph[] = "\xB9";
// The screens are drawn over the race view without a background picture.
constexpr int kClearOverRace = 2;

OptionsScreenRec& Shell(Screen* s)
{
    return *static_cast<OptionsScreenRec*>(s);
}

// Both skipping in OptionsStepTab and the gapless column rely on this one test, so a further tab
// to hide belongs here.
bool TabLeftOut(int tab)
{
    return OptionsReplayRestricted() && (tab == OPTIONS_TAB_DRIVER || tab == OPTIONS_TAB_CONTROLS);
}

Screen* CreateTab(OptionsScreenRec& s, int tab)
{
    switch (tab) {
    case 1: return AudioOptionsNew(&s);
    case 2: return ScreenOptionsNew(&s, 0);
    case 3: return GraphicsOptionsNew(&s, 0);
    case 4: return ViewOptionsNew(&s);
    case 5: return DisplayOptionsNew(&s);
    case 6: return DriverOptionsNew(&s, 0);
    case 7: return ControlsOptionsNew(&s, s.ControlsEntry);
    case 8: return GameOptionsNew(&s);
    case 9: return MiscOptionsNew(&s);
    default: return nullptr;
    }
}

void OptionsOpenTab(OptionsScreenRec& s)
{
    const int tab = s.PendingTab;
    // Cleared before the range check: a number outside 1..9 then opens nothing, and the next
    // update finds neither child nor pending tab and closes the shell.
    s.PendingTab = 0;
    if (tab < 1 || tab > OPTIONS_TABS)
        return;
    OptionsTab = tab;
    OptionsTabShown = tab;
    if (Screen* page = CreateTab(s, tab))
        ScreenSetChild(&s, page);
}

void AddTabColumn(OptionsScreenRec& s)
{
    // Counts the buttons placed, not the tab numbers, so hidden tabs leave no gap: Game (8) stands
    // in row 7 at 0.125, but in row 5 at -0.125 during a replay.
    int row = 0;
    for (int tab = 1; tab <= OPTIONS_TABS; tab++) {
        if (TabLeftOut(tab))
            continue;
        const float y = kColumnTop + float(row++) * kTabPitch;
        AddButton(&s, kColumnX1, y, kColumnX2, y + kTabHeight, tab,
                  PtrWord(Msg(kTabLabels[tab - 1])), 0, 0, BT_PUSH_VALUE,
                  tab == OptionsTab ? &UiTextSelected : &UiBigText, OptionsSelectTab);
    }
    AddButtonCp10(&s, kArrowX1, 0.65f, kArrowX2, 0.75f, 1, PtrWord(kNextGlyph), 0, 0, BT_PUSH_VALUE,
                  &UiBigText, OptionsStepTab);
    AddButtonCp10(&s, kArrowX1, 0.525f, kArrowX2, 0.625f, 0, PtrWord(kPreviousGlyph), 0, 0,
                  BT_PUSH_VALUE, &UiBigText, OptionsStepTab);
    OkButton(&s, 0, OptionsSelectTab);
}

Screen* OptionsUpdate(Screen* self)
{
    OptionsScreenRec& s = Shell(self);
    // ScreenClose marks the shell closed in one update; it is freed in the next, and nothing may
    // touch s after the delete.
    if (!s.open) {
        OptionsTabShown = 0;
        DialogOpen = 0;
        delete &s;
        return nullptr;
    }
    ScreenRunChild(self);
    if (!s.child) {
        if (s.PendingTab == 0) {
            ScreenClose(self);
            return self;
        }
        OptionsOpenTab(s);
        // Runs the new tab at once, so that it draws in the same frame in which the old one went.
        ScreenRunChild(self);
        if (!s.child)
            return self;
    }
    // A dialog, file list or help page of the tab owns the screen; a skin conversion draws
    // its own progress.
    if (NoDrawFrame || s.child->child || SkinConvertCurrentName()[0])
        return self;
    AddTabColumn(s);
    return self;
}

}  // namespace

int OptionsReplayRestricted()
{
    return MprPlaybackOn || GameMode == GAME_MODE_REPLAY ? 1 : 0;
}

Screen* OptionsScreenNew(Screen* parent, int controlsEntry)
{
    auto* s = new OptionsScreenRec();
    DialogOpen = 1;
    ScreenInit(s, parent, OptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse, "options", 1);
    s->ControlsEntry = controlsEntry;
    // The stored number may be out of range or name a tab hidden during a replay. Falling back to
    // 1 also changes Cfg.options, which OptionsTab refers to.
    if (OptionsTab < 1 || OptionsTab > OPTIONS_TABS || TabLeftOut(OptionsTab))
        OptionsTab = 1;
    OptionsTabShown = OptionsTab;
    // The first update finds no child and opens this tab; left at 0, it would close the shell
    // instead.
    s->PendingTab = OptionsTab;
    SetActiveScreen(s);
    return s;
}

// Value 0 closes the child with nothing pending, which ends the options. OptionsTab stays as it
// was, so they open on the same tab next time.
int OptionsSelectTab(Screen* shell, intptr_t, intptr_t tab)
{
    if (tab == OptionsTab)
        return 0;
    OptionsScreenRec& s = Shell(shell);
    if (s.child)
        ScreenClose(s.child);
    s.PendingTab = int(tab);
    return 0;
}

int OptionsStepTab(Screen* shell, intptr_t, intptr_t direction)
{
    const int tab = OptionsTab;
    if (tab < 1 || tab > OPTIONS_TABS)
        return 0;
    int next;
    if (direction == 1) {
        // Wraps from 9 to 1. During a replay 5 steps to 8 and, backwards, 8 steps to 5; the jumps
        // past Driver and Controls work because 6 and 7 are neighbours.
        next = tab % OPTIONS_TABS + 1;
        if (TabLeftOut(next))
            next = OPTIONS_TAB_CONTROLS + 1;
    } else {
        next = tab == 1 ? OPTIONS_TABS : tab - 1;
        if (TabLeftOut(next))
            next = OPTIONS_TAB_DRIVER - 1;
    }
    return OptionsSelectTab(shell, 0, next);
}

void OptionsTabSave()
{
    if (MenuSettings.SaveConfig)
        MenuSettings.SaveConfig();
}

void OptionsLabel(float x1, float y, float x2, const char* text)
{
    AddButton(nullptr, x1, y, x2, y + CurrentRowLayout->rowHeight, 0, PtrWord(text), 0, 0,
              BT_ROW_LABEL, &UiTextUnselected, nullptr);
}

const UiColour* PanelStyle()
{
    return ClearModeTop() == kClearOverRace ? &UiBigCol : &UiButtonCol;
}
