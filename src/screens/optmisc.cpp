// The Misc tab: frame timing and other options that fit nowhere else, the skin download
// choices (high resolution only after its help page is accepted) and the skins list.
#include "screens/optmisc.h"

#include <cstdio>
#include <cstring>

#include "core/cartable.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/settings.h"
#include "net/skins.h"
#include "physics/carfile.h"
#include "physics/settings.h"
#include "race/racerecord.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "render/device.h"
#include "render/skins.h"
#include "screens/menusettings.h"
#include "screens/optiontabs.h"
#include "ui/buttons.h"
#include "ui/helppage.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

// Draws the Misc rows straight onto the fields of Cfg, with callbacks for the values that need
// more than being stored. A skin download value of 2 goes a longer way: it opens a help page,
// waits in SkinHelpPending and is passed to SkinConfig once MiscOptionsUpdate sees the page gone
// and accepted; otherwise both values return to the ones last applied. The screen is this one
// static record, reset by MiscOptionsNew at every opening, so closing it saves the configuration
// but deletes nothing.
MiscOptionsScreen MiscOptions;

namespace {

// Frame times in ms, from the fewest frames per second to the most.
constexpr int kFrameTimes[] = {100, 83, 67, 55, 50, 40, 33, 30, 28, 25, 22, 20};
// FrameTimeStep relies on the table falling from 100 to 20: a higher index is a shorter frame and
// more frames per second.
constexpr int kFrameTimeCount = int(sizeof kFrameTimes / sizeof kFrameTimes[0]);
constexpr float kRow = 0.05f;

// "Editor Options " bits of this tab.
enum : int {
    EDOPT_NO_TRACK_AT_START = 0x10,
    EDOPT_CLOCK_12_HOUR = 0x80,
    EDOPT_TIME_NOT_FPS = 0x100,
    EDOPT_SHIFT_F_FLAGS = 0x8000,
};

enum : int { SKIN_HELP_NONE = 0, SKIN_HELP_CARS = 1, SKIN_HELP_HELMETS = 2 };

// Arrow values: the left arrow of each stepped row, the right one is that plus 1.
enum : int { STEP_FRAME_TIME = 0, STEP_MIN_SLEEP = 2, STEP_DEBOUNCE = 4 };

MiscOptionsScreen& Rec(Screen* self)
{
    return *static_cast<MiscOptionsScreen*>(self);
}

// Gives -1 for a time that is not in the table, such as one of the 1 ms steps below 20;
// FrameTimeStep handles that case itself.
int FrameTimeIndex(int v)
{
    for (int i = 0; i < kFrameTimeCount; i++)
        if (kFrameTimes[i] == v)
            return i;
    return -1;
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int StepValue(Screen*, intptr_t, intptr_t value)
{
    // The lowest bit is the direction and the rest names the row, so STEP_ values must stay even:
    // 5 is STEP_DEBOUNCE with up set and adds 10 ms, 4 takes 10 off.
    const int up = int(value & 1);
    switch (value & ~intptr_t(1)) {
    case STEP_FRAME_TIME: FrameTimeStep(up); break;
    case STEP_MIN_SLEEP: Cfg.minSleep = Clamp(Cfg.minSleep + (up ? 1 : -1), 1, 20); break;
    case STEP_DEBOUNCE: Cfg.debounce = Clamp(Cfg.debounce + (up ? 10 : -10), 20, 250); break;
    default: break;
    }
    return 0;
}

int VerticalSyncChanged(Screen*, intptr_t, intptr_t)
{
    // Direct3D takes the presentation interval when a device is created or reset, so the changed
    // setting needs a reset to take hold.
    ResetDevice();
    return 0;
}

int UpdatePathChanged(Screen*, intptr_t, intptr_t)
{
    // The race code has its own copy of the setting. With a race loaded, the path learning of its
    // cars is set again as well, so the change does not wait for the next race.
    RaceOptions.UpdatePath = Cfg.updatePath;
    if (!CurrentRace)
        return 0;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; i++)
        SetCarPathLearning(i);
    return 0;
}

// Queues the downloads of skins that the session's players use and that are not here, for
// car skins or for helmets, into the folder of the chosen resolution.
void QueueMissingSkins(int helmets, int value)
{
    // Value 0 means downloads are off. Outside a multiplayer session, or on a dedicated host,
    // nothing is queued.
    if (!value || !CurrentRace || !MpModeOn || DedicatedLevel || SkinConfig.downloadsOff)
        return;
    const char* folder = value == 2 ? "skins_y" : "skins_x";
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; i++) {
        const PlayerSlot& slot = CurrentRace->Slots[i];
        // Helmets share the one code HEL in place of a car code. CarCodeByName can give null,
        // which the test below skips along with empty, DEFAULT and already present skins.
        const char* code = helmets ? "HEL" : CarCodeByName(slot.Look.CarName);
        const char* name = helmets ? slot.Join.HelmetName : slot.Look.Colour.skin;
        if (!code || !name[0] || !std::strcmp(name, "DEFAULT") || !SkinNamePlain(name) ||
            CarSkinExists(code, name))
            continue;
        char stem[SKIN_STEM_SIZE];
        // A slot whose code and name cannot be joined into the stem buffer is passed over, and the
        // loop goes on with the next player.
        if (!JoinNames(stem, sizeof stem, code, name))
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "data\\%s\\%s.dds", folder, stem);
        // A file time of 0 counts as no such file. The folder depends on the resolution, so a skin
        // held in skins_x does not stop a download into skins_y.
        if (!FileTimeMinutes(path))
            SkinQueueAdd(code, name, helmets ? 1 : 0, value == 2 ? 1 : 0);
    }
}

// A new car (helmets 0) or helmet skin download value takes effect: the waiting downloads of
// that kind are dropped and the players' missing skins queued at the new resolution.
void ApplySkinChoice(MiscOptionsScreen& s, int helmets)
{
    // Records the value as applied: this is what a later refused help page goes back to.
    const int value = helmets ? Cfg.helmetSkins : Cfg.autoGetSkins;
    (helmets ? s.HelmetSkinsBefore : s.CarSkinsBefore) = value;
    SkinConfig.autoGet = Cfg.autoGetSkins;
    SkinConfig.helmetDownloads = Cfg.helmetSkins;
    // Dropping comes before queueing; the other way round, the entries just added would be dropped
    // too.
    SkinQueueDropWaiting(helmets);
    QueueMissingSkins(helmets, value);
}

void SkinChoiceChanged(MiscOptionsScreen& s, int helmets)
{
    const int value = helmets ? Cfg.helmetSkins : Cfg.autoGetSkins;
    // Cfg already holds 2 here, while SkinConfig keeps the old value until the page is accepted.
    // Values 0 and 1 skip the page and apply at once.
    if (value == 2 && s.SkinHelpPending == SKIN_HELP_NONE) {
        s.SkinHelpPending = helmets ? SKIN_HELP_HELMETS : SKIN_HELP_CARS;
        ScreenSetChild(&s,
                       HelpScreenOpen(&s, Msg(M_3g_highresd), "skin_info", HELP_BUTTONS_CANCEL_OK));
        return;
    }
    ApplySkinChoice(s, helmets);
}

int CarSkinsChanged(Screen* owner, intptr_t, intptr_t)
{
    SkinChoiceChanged(Rec(owner), 0);
    return 0;
}

int HelmetSkinsChanged(Screen* owner, intptr_t, intptr_t)
{
    SkinChoiceChanged(Rec(owner), 1);
    return 0;
}

// The help page has closed: an accepted page applies the choice that waited, any other close
// puts both download values back.
void SkinHelpEnded(MiscOptionsScreen& s)
{
    if (HelpAccepted) {
        ApplySkinChoice(s, s.SkinHelpPending == SKIN_HELP_HELMETS ? 1 : 0);
    } else {
        // Restoring both is harmless for the kind that was not changed, since its Before value
        // equals its present one.
        Cfg.autoGetSkins = s.CarSkinsBefore;
        Cfg.helmetSkins = s.HelmetSkinsBefore;
    }
    // Cleared last, because the accepted branch still needs it to tell cars from helmets.
    s.SkinHelpPending = SKIN_HELP_NONE;
}

void Rows(MiscOptionsScreen& s)
{
    // Points into the message table itself, so the No text must be followed directly by Yes. The
    // replay skin and shadow lists below depend on neighbouring messages in the same way, with
    // three and two entries.
    const char* const* noYes = &MessageSlots[M_3a_smlnobrk];
    // Reversed order for the track row: its bit means that no track is loaded at the start, so a
    // set bit has to read No. The texts are fetched again at every draw and so follow the
    // language.
    static const char* kYesNo[2];
    kYesNo[0] = Msg(M_3a_smlysbrk);
    kYesNo[1] = Msg(M_3a_smlnobrk);
    static const char* kUpdatePath[3];
    kUpdatePath[0] = Msg(M_3a_smalloff);
    kUpdatePath[1] = Msg(M_3a_puusrcar);
    kUpdatePath[2] = Msg(M_3a_puallcar);
    static const char* kCarSkins[3] = {"", "512", "1024"};
    static const char* kHelmetSkins[3] = {"", "256", "512"};
    kCarSkins[0] = kHelmetSkins[0] = Msg(M_3a_smalloff);
    const char* const* replaySkins = &MessageSlots[M_3h_smallnev];
    const char* const* shadows = &MessageSlots[M_3h_opt_defa];

    float y = -0.75f;
    // Gives the position of the next row and moves on by one row; a gap is added first and sets
    // groups apart. The first five rows stand at -0.75 to -0.55, and the sixth, with half a row of
    // gap, at -0.475.
    auto next = [&y](float gap = 0.0f) {
        y += gap;
        const float at = y;
        y += kRow;
        return at;
    };
    const float half = kRow * 0.5f;
    CycleRow(&s, Msg(M_3a_flsvsync), next(), &Cfg.verticalSync, 2, noYes, VerticalSyncChanged,
             nullptr);
    CycleRow(&s, Msg(M_3a_limitfps), next(), &Cfg.gameLimitFps, 2, noYes, nullptr, nullptr);
    // Keeps the division below from a zero or negative time. The row shows frames per second, so
    // 33 ms reads 30. With the limit off it gets no callback and the stored time stays put.
    const int frameTime = Cfg.minFrameTime > 0 ? Cfg.minFrameTime : 1;
    ArrowValueRow(&s, Msg(M_3a_maxfrmrt), Msg(M_3g_tx_x_fps), next(), STEP_FRAME_TIME,
                  1000 / frameTime, Cfg.gameLimitFps ? StepValue : nullptr, nullptr);
    ArrowValueRow(&s, Msg(M_3a_minsleep), Msg(M_3g_txt_x_ms), next(), STEP_MIN_SLEEP, Cfg.minSleep,
                  StepValue, nullptr);
    SliderRow(&s, Msg(M_3a_sndlgval), next(), &Cfg.soundDelay, 0.05f, 0.2f, nullptr);
    CycleRow(&s, Msg(M_3a_useplset), next(half), &Cfg.aiUsePlySetup, 2, noYes, nullptr, nullptr);
    CycleRow(&s, Msg(M_3a_useplcol), next(), &Cfg.aiUsePlyColours, 2, noYes, nullptr, nullptr);
    CycleRow(&s, Msg(M_3a_updtpath), next(), &Cfg.updatePath, 3, kUpdatePath, UpdatePathChanged,
             nullptr);
    ArrowValueRow(&s, Msg(M_3g_debounce), Msg(M_3g_txt_x_ms), next(half), STEP_DEBOUNCE,
                  Cfg.debounce, StepValue, nullptr);
    SliderRow(&s, Msg(M_3a_anlgsval), next(), &Cfg.steerSmooth, 0.0f, 0.95f, nullptr);
    CycleRow(&s, Msg(M_3g_car_skin), next(half), &Cfg.autoGetSkins, 3, kCarSkins, CarSkinsChanged,
             nullptr);
    CycleRow(&s, Msg(M_3g_hel_skin), next(), &Cfg.helmetSkins, 3, kHelmetSkins, HelmetSkinsChanged,
             nullptr);
    CycleRow(&s, Msg(M_3h_replaysk), next(), &Cfg.replaySkins, 3, replaySkins, nullptr, nullptr);
    // The draw distance row below depends on this value. While it is hidden next() is not called,
    // so the rows after it move up.
    CycleRow(&s, Msg(M_3a_multispd), next(half), &MpSpeedupOpt, 2, noYes, nullptr, nullptr);
    if (MpSpeedupOpt)
        SliderRow(&s, Msg(M_3g_multidst), next(), &Cfg.mpDrawDist, 80.0f, 240.0f, nullptr);
    SliderRow(&s, Msg(M_3g_dynamlod), next(), &Cfg.dynamicLod, 0.0f, 1.0f, nullptr);
    FlagRow(&s, Msg(M_3g_introopt), next(half), &Cfg.editorOptions, EDOPT_NO_TRACK_AT_START, kYesNo,
            nullptr);
    FlagRow(&s, Msg(M_3g_local_12), next(), &Cfg.editorOptions, EDOPT_CLOCK_12_HOUR, noYes,
            nullptr);
    FlagRow(&s, Msg(M_3g_time_fps), next(), &Cfg.editorOptions, EDOPT_TIME_NOT_FPS, noYes, nullptr);
    FlagRow(&s, Msg(M_3g_shfflags), next(), &Cfg.editorOptions, EDOPT_SHIFT_F_FLAGS, noYes,
            nullptr);
    CycleRow(&s, Msg(M_3h_shadogen), next(half), &Cfg.testShadows, 2, shadows, nullptr,
             "shadow_gen");
}

// The downloads under way, or else the skin textures in memory, down the right edge.
void SkinList(MiscOptionsScreen& s)
{
    SkinQueueView queue[MISC_SKIN_LIST_MAX];
    const int queued = SkinQueueList(queue, MISC_SKIN_LIST_MAX);
    int n = 0;
    const char* title;
    if (queued > 0) {
        title = Msg(M_3g_skin_d_q);
        // Bounded by both the reported count and the array size. A line takes at most 3 + 1 + 15
        // characters and fits its 24 bytes with the ending zero.
        for (; n < queued && n < MISC_SKIN_LIST_MAX; n++)
            std::snprintf(s.QueueLines[n], sizeof s.QueueLines[n], "%.3s_%.15s", queue[n].Code,
                          queue[n].Name);
    } else {
        title = Msg(M_3h_skin_use);
        for (const SkinListEntry& e : ListSkinTextures()) {
            if (n >= MISC_SKIN_LIST_MAX)
                break;
            s.Skins[n].TextureId = e.key;
            std::snprintf(s.Skins[n].Name, sizeof s.Skins[n].Name, "%s", e.name.c_str());
            n++;
        }
    }
    // More than 38 lines shrink to fit the height.
    const float scale = n > 38 ? 38.0f / float(n) : 1.0f;
    // Height and width shrink together: 38 lines of 0.05 fill the 1.9 from -0.95 to 0.95, and 50
    // lines get a scale of 0.76, so 0.038 each and a left edge of 0.722.
    const float h = 0.05f * scale, x1 = 0.95f - 0.3f * scale, top = -0.95f;
    AddButton(nullptr, x1 - 0.5f, top, x1 - 0.01f, top + 0.05f, 0, PtrWord(title), 0, 0,
              BT_LABEL_RIGHT, &UiTitleGrey, nullptr);
    for (int i = 0; i < n; i++) {
        const float y = top + h * float(i);
        // Queued downloads are all highlighted; in the list of loaded skins just those marked
        // 0xFFFF are.
        const bool selected = queued > 0 || s.Skins[i].TextureId == 0xFFFF;
        // The buttons are handed a pointer to the text, which is why the lines are kept in the
        // screen record and not in a local buffer.
        const char* text = queued > 0 ? s.QueueLines[i] : s.Skins[i].Name;
        AddButtonLatin(nullptr, x1, y, 0.95f, y + h, 0, PtrWord(text), 0, 0, BT_LABEL,
                       selected ? &UiTextSelected : &UiTextUnselected, nullptr);
    }
}

}  // namespace

// Works in two ranges: table steps from 20 ms up, single milliseconds below, down to 10. Going
// faster, 33 becomes 30, 22 becomes 20 and then 19; going slower, 19 becomes 20, then 22.
void FrameTimeStep(int direction)
{
    int v = Cfg.minFrameTime;
    const int p = FrameTimeIndex(v);
    if (direction == 0) {
        if (v < 20)
            v = v + 1 > 100 ? 100 : v + 1;
        else
            v = p <= 1 ? kFrameTimes[0] : kFrameTimes[p - 1];
    } else if (v >= 22) {
        // A time missing from the table counts as its first entry: from 45 a faster step gives 83,
        // and a slower one gives 100.
        const int from = p < 0 ? 0 : p;
        v = kFrameTimes[from + 1 < kFrameTimeCount ? from + 1 : kFrameTimeCount - 1];
    } else {
        v = v - 1 < 10 ? 10 : v - 1;
    }
    Cfg.minFrameTime = v;
}

Screen* MiscOptionsNew(Screen* parent)
{
    MiscOptionsScreen& s = MiscOptions;
    // Must come before ScreenInit, as the assignment wipes the Screen part too, along with any
    // pending help page and old list lines.
    s = MiscOptionsScreen();
    ScreenInit(&s, parent, MiscOptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    s.CarSkinsBefore = Cfg.autoGetSkins;
    s.HelmetSkinsBefore = Cfg.helmetSkins;
    SetActiveScreen(&s);
    return &s;
}

Screen* MiscOptionsUpdate(Screen* self)
{
    MiscOptionsScreen& s = Rec(self);
    // Does its own closing instead of using OptionsTabFrame, which would delete the record, and
    // this one is static.
    if (!s.open) {
        if (MenuSettings.SaveConfig)
            MenuSettings.SaveConfig();
        return nullptr;
    }
    if (s.child) {
        // The page can vanish during this call, so the result is dealt with straight after it and
        // the rows drawn below already show the accepted or restored value.
        ScreenRunChild(&s);
        if (!s.child && s.SkinHelpPending != SKIN_HELP_NONE)
            SkinHelpEnded(s);
    }
    if (ScreenIsBusy(&s))
        return self;
    ScreenTitle(Msg(M_3a_tit_misc), 6, 0);
    Rows(s);
    SkinList(s);
    return self;
}
