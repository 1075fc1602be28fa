// The first-start sequence and its tips page.
#include "screens/firststart.h"

#include <cstdio>

#include "core/messages.h"
#include "core/session.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "platform/window/window.h"
#include "screens/credits.h"
#include "screens/entry.h"
#include "screens/garage.h"
#include "screens/optiontabs.h"
#include "sound/jukebox.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/buttons.h"
#include "ui/helppage.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

// Runs the first-start pages one after another as the child of a single sequence record.
// FirstStartNew resets that record and opens the driver page; from then on FirstStartStep, called
// each frame, runs the page and draws the step buttons with it. A button only closes the page and
// leaves a request in StepDelta, and the next FirstStartStep turns the request into a new page,
// the entry screen or the credits. The tips page at the end is a small screen of its own with a
// static record.
FirstStartScreenRecord FirstStartScreen;
FirstStartHookTable FirstStartHooks;
TipsScreenRecord TipsScreen;

namespace {

enum : int {
    STEP_DRIVER = 0,
    STEP_AGREEMENT = 1,
    STEP_GARAGE = 2,
    STEP_CONTROLS = 3,
    STEP_TIPS = 4,
    STEP_FINISHED = 5,
    STEP_LEFT = -1,
};

constexpr int kTipCount = 5;
// The tips panel and its lines, in interface units.
constexpr float kPanelX1 = -0.87f, kPanelY1 = -0.75f, kPanelX2 = 0.87f, kPanelY2 = -0.25f;
constexpr float kTipX1 = -0.85f, kTipX2 = 0.85f, kFirstTipY = -0.73f;
constexpr float kTipHeight = 0.06f, kTipPitch = 0.1f;
// The message list's normal line colour (MSG_COLOUR_NORMAL).
const UiColour kTipColour = {200, 200, 200, 0};

FirstStartScreenRecord& Record(Screen* self)
{
    return *static_cast<FirstStartScreenRecord*>(self);
}

// The driver page has no case because FirstStartNew opens it and no step leads back to it. Each
// page gets the sequence as its parent.
Screen* PageOf(FirstStartScreenRecord& s, int step)
{
    switch (step) {
    case STEP_AGREEMENT:
        return HelpScreenOpen(&s, Msg(M_3a_agre_zyn), HELP_PAGE_AGREEMENT, HELP_BUTTONS_NONE);
    case STEP_GARAGE: return GarageNew(&s, 1);
    case STEP_CONTROLS: return ControlsOptionsNew(&s, 1);
    case STEP_TIPS: return TipsPageNew(&s);
    default: return nullptr;
    }
}

// Closes the page and runs it once so that it frees itself (and saves or announces its own
// changes); the next frame moves to the step asked for.
int StepButton(Screen* owner, intptr_t, intptr_t value)
{
    // A page that has opened a screen of its own blocks stepping, so that screen is not closed
    // along with the page beneath it.
    FirstStartScreenRecord& s = Record(owner);
    Screen* page = s.child;
    if (!page || page->child)
        return 0;
    // The right button sends 1 and the back button 0, which becomes -1 here.
    s.StepDelta = value == 1 ? 1 : -1;
    ScreenClose(page);
    ScreenRunChild(&s);
    return 0;
}

// Finishing: the entry screen takes the sequence's place and everything chosen is written.
Screen* Finish(FirstStartScreenRecord& s)
{
    // The entry screen is opened under the sequence's parent, not under the sequence, because
    // FirstStartStep returns it in place of the sequence.
    Screen* entry = EntryMenuNew(s.parent);
    if (FirstStartHooks.saveConfig)
        FirstStartHooks.saveConfig();
    SaveControls();
    SaveCalibration();
    return entry;
}

// Leaving before the agreement is accepted ends the program through the credits.
Screen* Leave(FirstStartScreenRecord& s)
{
    // The track world is released before the credits open, and only if one is loaded.
    if (TrackWorld)
        WorldFree(*TrackWorld);
    return OpenCredits(s.parent);
}

void AddStepButtons(FirstStartScreenRecord& s)
{
    // On the first two pages going back means leaving, so the button there reads as an exit.
    const bool early = s.Step == STEP_DRIVER || s.Step == STEP_AGREEMENT;
    BackButton(&s, 0, StepButton, Msg(early ? M_3a_exit_btn : M_3a_backbutt));
    const char* next = s.Step == STEP_AGREEMENT ? Msg(M_3g_agre_btn)
                       : s.Step == STEP_TIPS    ? Msg(M_3a_capitlgo)
                                                : Msg(M_3a_next_btn);
    RightButton(&s, 1, StepButton, next, 0.0f);
}

void TipsKeys(Screen*, int) {}

}  // namespace

Screen* FirstStartNew(Screen* parent)
{
    FirstStartScreenRecord& s = FirstStartScreen;
    s = FirstStartScreenRecord();
    ScreenInit(&s, parent, FirstStartStep, FirstStartKeys, ScreenDefaultMouse, nullptr, 1);
    SetActiveScreen(&s);
    ScreenSetChild(&s, DriverOptionsNew(&s, 1));
    return &s;
}

Screen* FirstStartStep(Screen* self)
{
    FirstStartScreenRecord& s = Record(self);
    if (s.StepDelta) {
        // From the tips, 4 + 1 gives STEP_FINISHED. From the garage, 2 - 1 shows the agreement
        // again. From the agreement, 1 - 1 gives 0, which is turned into STEP_LEFT.
        s.Step += s.StepDelta;
        s.StepDelta = 0;
        // Back from the agreement does not return to the driver page: it leaves.
        if (s.Step <= STEP_DRIVER)
            s.Step = STEP_LEFT;
        if (s.Step == STEP_FINISHED)
            return Finish(s);
        if (s.Step == STEP_LEFT)
            return Leave(s);
        ScreenSetChild(&s, PageOf(s, s.Step));
    }
    // A sequence closed by a key ends here, passing through neither Finish nor Leave, so the saves
    // in Finish do not run.
    if (!s.open)
        return nullptr;
    ScreenRunChild(&s);
    // The buttons wait while the page has a child of its own, matching the check in StepButton.
    if (s.child && !NoDrawFrame && !s.child->child)
        AddStepButtons(s);
    // The sequence closes itself for a quit only after its page has gone; the next frame then
    // returns null above.
    if (!s.child && QuitRequested)
        ScreenClose(&s);
    MusicTick(0);
    return self;
}

void FirstStartKeys(Screen* self, int code)
{
    switch (code) {
    case KEY_ESCAPE:
    case 'Q':
    case 'X': ScreenClose(self); return;
    default: return;
    }
}

Screen* TipsPageNew(Screen* parent)
{
    TipsScreenRecord& t = TipsScreen;
    t = TipsScreenRecord();
    ScreenInit(&t, parent, TipsUpdate, TipsKeys, ScreenDefaultMouse, nullptr, 1);
    SetActiveScreen(&t);
    // The translated message is the format and takes the tip count as its one number. A longer
    // translation is cut to fit Title.
    std::snprintf(t.Title, sizeof t.Title, Msg(M_3h_num_tips), kTipCount);
    return &t;
}

Screen* TipsUpdate(Screen* self)
{
    if (!self->open)
        return nullptr;
    if (ScreenIsBusy(self))
        return self;
    static const MessageId kTips[kTipCount] = {M_3h_tip_pesc, M_3h_tip_prst, M_3h_tip_ffwr,
                                               M_3h_tip_rtcg, M_3h_tip_brak};
    ScreenTitle(static_cast<TipsScreenRecord*>(self)->Title, 0, 0);
    AddButton(nullptr, kPanelX1, kPanelY1, kPanelX2, kPanelY2, 0, 0, 0, 0, BT_PUSH_VALUE,
              &UiBigText, nullptr);
    for (int i = 0; i < kTipCount; i++) {
        // The five lines start at -0.73, -0.63, -0.53, -0.43 and -0.33; the last ends at -0.27,
        // just inside the panel's edge at -0.25. A sixth tip would need a taller panel.
        const float y = kFirstTipY + kTipPitch * float(i);
        AddButton(nullptr, kTipX1, y, kTipX2, y + kTipHeight, 0, PtrWord(Msg(kTips[i])), 0, 0,
                  BT_LABEL, &kTipColour, nullptr);
    }
    return self;
}
