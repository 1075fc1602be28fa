// Options tab 2, Screen: the full-screen modes of the adapter in use filtered by colour depth
// (a click asks the frame loop to switch), the SHIFT + F9..F12 mode keys, and the wide screen
// and mouse clip bits of "Screen Flags ". The switch itself is the frame loop's.
#include <array>
#include <cstdio>
#include <vector>

#include "core/settings.h"
#include "platform/gfx/format.h"
#include "render/device.h"
#include "screens/options.h"
#include "screens/optiontabs.h"
#include "screens/optscreen.h"
#include "track/world.h"
#include "track/worldload.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

namespace {

// Shows the adapter's display modes as lines, one for each run of listed modes that differ only in
// refresh rate, and turns clicks into requests. ModeCount finds the number of lines and whether
// refresh buttons are needed; DrawModeList then walks the modes by the same grouping, so the two
// must stay in step. A mode button carries its mode index plus 1, and ModeClick merely writes the
// index to the hook that the frame loop reads. The mode keys store the mode in use in
// DisplayModePreset after a question.
constexpr int kTextSize = 64;
constexpr int kModeKeys = 4;
constexpr int kWideScreenBit = 4;
// Separate bits, so the choice made for the window and the one for full screen are kept side by
// side.
constexpr int kClipWindowBit = 0x100, kClipScreenBit = 0x200;
// The mode list's columns; the refresh buttons of a line share the rest of the value column.
constexpr float kListX1 = -0.65f, kListX2 = -0.35f, kScrollWidth = 0.025f;
constexpr float kKeysX1 = 0.3f, kKeyButtonX2 = 0.42f, kKeysX2 = 0.95f;
constexpr float kListBottom = 0.75f;

// Holds the text buffers that the buttons point to. It is created with new and freed by
// OptionsTabFrame, which deletes it as this type, so the vector is released too.
struct ScreenOptionsScreen : Screen {
    int32_t scroll = 0;  // first listed line shown
    int modeCount = 0;
    int RefreshVariants = 0;  // some listed modes differ only in refresh rate
    int lineCount = 0;
    // Points at an element of Adapters and is valid only while that stays in place; null when
    // AdapterIndex is out of range.
    AdapterRecord* adapter = nullptr;
    char lines[SCREEN_OPTION_LINES][kTextSize] = {};
    char keyTexts[kModeKeys][kTextSize] = {};
    char refreshFormat[16] = {};
    char filter16[16] = {}, filter32[16] = {};
    const char* noYes[2] = {};
    // "%d" of each mode's refresh rate, for the refresh buttons.
    std::vector<std::array<char, 8>> refreshTexts;
};

ScreenOptionsScreen& Rec(Screen* s)
{
    return *static_cast<ScreenOptionsScreen*>(s);
}

const DisplayModeRecord* ModeAt(const ScreenOptionsScreen& s, int index)
{
    // Takes any index, including the -1 of ModeInUse and a preset's stored index, and gives null
    // for one that names no mode. The list's own size is checked too, since modeCount dates from
    // the opening of the tab.
    if (!s.adapter || index < 0 || index >= s.modeCount || index >= int(s.adapter->modes.size()))
        return nullptr;
    return &s.adapter->modes[size_t(index)];
}

// The full-screen mode in use, -1 in a window or without one.
int ModeInUse()
{
    if (Windowed || !OptionsHooks.fullScreenModeIndex)
        return -1;
    return *OptionsHooks.fullScreenModeIndex;
}

// Compares the depth and not the format, so A8R8G8B8 and X8R8G8B8 modes of one size fall into one
// line.
bool SameForm(const DisplayModeRecord& a, const DisplayModeRecord& b)
{
    return a.width == b.width && a.height == b.height &&
           ModeFormatOf(a.format).depth == ModeFormatOf(b.format).depth;
}

int ModeClick(Screen*, intptr_t, intptr_t value)
{
    // 0 in a window, else the mode in use + 1: the line of the mode in use does nothing.
    const int current = ModeInUse() + 1;
    if (value == current || !OptionsHooks.fullScreenModeRequest)
        return 0;
    // No mode switch is requested while a track is still loading; the click is dropped, not kept
    // for later.
    if (TrackWorld && WorldIsLoading(*TrackWorld))
        return 0;
    *OptionsHooks.fullScreenModeRequest = int(value) - 1;
    return 0;
}

int FilterClick(Screen* owner, intptr_t, intptr_t filter)
{
    Cfg.smowModes = int(filter);
    // The filter decides which modes count, so lines, refresh variants and scroll position are
    // worked out again.
    ModeCount(owner);
    return 0;
}

int ClipChanged(Screen*, intptr_t, intptr_t)
{
    if (OptionsHooks.applyCursorClip)
        OptionsHooks.applyCursorClip();
    return 0;
}

void AssignModeKey(Screen* owner, int key, int)
{
    // Looks the mode up again when the question is answered. If the game is in a window by then,
    // the index is -1, ModeAt gives null and the key keeps its old mode.
    const int index = ModeInUse();
    const DisplayModeRecord* m = ModeAt(Rec(owner), index);
    if (!m || key < 0 || key >= kModeKeys)
        return;
    DisplayModeInfo& p = DisplayModePreset[key];
    p.is16Bit = m->is16Bit;
    p.refresh = m->refresh;
    p.width = m->width;
    p.height = m->height;
    p.modeIndex = index;
}

int ModeKeyClick(Screen* owner, intptr_t, intptr_t key)
{
    // The SHIFT + F4 button has the value -1: it explains the key and assigns nothing.
    if (key < 0) {
        ShowDialogMessage(owner, Msg(M_3a_shf4togg));
        return 0;
    }
    if (key >= kModeKeys)
        return 0;
    // In a window there is no full-screen mode to store, so the click does nothing.
    const int current = ModeInUse();
    if (current < 0)
        return 0;
    if (DisplayModePreset[key].modeIndex == current) {
        // Keys 0..3 stand for F9..F12, so key 2 gives 11 in the text.
        ShowDialogPrintf(owner, Msg(M_3a_shxalrdy), 9 + int(key));
        return 0;
    }
    char mode[kTextSize] = {};
    ModeText(owner, mode, current, 1);
    char question[DIALOG_TEXT_SIZE];
    // The translated text is the format here: it must take the key number first and the mode text
    // second.
    std::snprintf(question, sizeof question, Msg(M_3a_assxmodx), 9 + int(key), mode);
    QuestionDialog(owner, AssignModeKey, question, nullptr, int(key), 0, QUESTION_YES_NO);
    return 0;
}

const UiColour* ModeColour(int index)
{
    return index == ModeInUse() ? &UiTextSelected : &UiTextUnselected;
}

void DrawModeList(ScreenOptionsScreen& s)
{
    const RowLayout& l = *CurrentRowLayout;
    const float row = l.rowHeight;
    // The list is anchored at its bottom edge, so a larger row height moves the top up and not the
    // end down. The filter buttons sit one and a half rows higher.
    const float top = kListBottom - float(SCREEN_OPTION_LINES) * row;
    const bool scrolled = s.lineCount > SCREEN_OPTION_LINES;

    const float fy = top - 1.5f * row;
    const char* filterTexts[3] = {s.filter16, s.filter32, Msg(M_3a_smallall)};
    for (int f = 0; f < 3; f++) {
        const float x1 = kListX1 + 0.1f * float(f);
        AddButton(&s, x1, fy, x1 + 0.1f, fy + row, f + 1, PtrWord(filterTexts[f]), 0, 0,
                  BT_PUSH_VALUE, f + 1 == Cfg.smowModes ? &UiTextSelected : &UiTextUnselected,
                  FilterClick);
    }
    const float refreshX2 = l.valueX2 - (scrolled ? kScrollWidth : 0.0f);
    if (s.RefreshVariants)
        OptionsLabel(kListX2, fy, l.valueX2, Msg(M_3h_refre_hz));

    int line = 0, drawn = 0;
    for (int i = 0; i < s.modeCount && drawn < SCREEN_OPTION_LINES;) {
        const DisplayModeRecord* m = ModeAt(s, i);
        if (!m || !ModeFormatOf(m->format).listed(*m, Cfg.smowModes)) {
            i++;
            continue;
        }
        // The group of listed modes that differ only in refresh rate.
        int last = i, members = 1;
        // Extends the group over the following modes. Unlisted ones in between are passed over,
        // and the first listed mode of another size or depth ends it, so equal modes must be
        // neighbours in the adapter's list to share a line.
        if (s.RefreshVariants) {
            for (int j = i + 1; j < s.modeCount; j++) {
                const DisplayModeRecord* n = ModeAt(s, j);
                if (!n || !ModeFormatOf(n->format).listed(*n, Cfg.smowModes))
                    continue;
                if (!SameForm(*m, *n))
                    break;
                last = j;
                members++;
            }
        }
        // Counts groups, not modes: with a scroll of 3 the first three groups are passed without
        // drawing.
        if (line++ >= s.scroll) {
            const float y = top + float(drawn) * row;
            char* text = s.lines[drawn++];
            ModeText(&s, text, i, 0);
            // The line's main button stands for the first mode of the group and is highlighted for
            // that one alone; the other refresh rates have their own buttons.
            AddButton(&s, kListX1, y, kListX2, y + row, i + 1, PtrWord(text), 0, 0, BT_PUSH_VALUE,
                      ModeColour(i), ModeClick);
            if (s.RefreshVariants) {
                // The members share the width evenly: four rates get a quarter each, and a scroll
                // bar takes its part off beforehand.
                const float w = (refreshX2 - kListX2) / float(members);
                int k = 0;
                for (int j = i; j <= last; j++) {
                    const DisplayModeRecord* n = ModeAt(s, j);
                    if (!n || !ModeFormatOf(n->format).listed(*n, Cfg.smowModes) ||
                        size_t(j) >= s.refreshTexts.size())
                        continue;
                    char* rate = s.refreshTexts[size_t(j)].data();
                    std::snprintf(rate, 8, "%d", n->refresh);
                    const float x1 = kListX2 + w * float(k++);
                    AddButton(&s, x1, y, x1 + w, y + row, j + 1, PtrWord(rate), 0, 0, BT_PUSH_VALUE,
                              ModeColour(j), ModeClick);
                }
            }
        }
        // Goes on behind the whole group, otherwise its other refresh rates would appear again as
        // lines.
        i = last + 1;
    }
    if (scrolled) {
        // With refresh buttons the bar stands at the end of the value column, without them
        // directly beside the list.
        const float right = s.RefreshVariants ? l.valueX2 : kListX2 + kScrollWidth;
        ScrollBar(&s, kListX1, right - kScrollWidth, top, right, kListBottom, &s.scroll,
                  SCREEN_OPTION_LINES, s.lineCount);
    }
}

void DrawModeKeys(ScreenOptionsScreen& s)
{
    const float row = CurrentRowLayout->rowHeight;
    float y = -0.75f;
    OptionsLabel(kKeysX1, y, kKeysX2, Msg(M_3a_keyshpls));
    y += row;
    AddButton(&s, kKeysX1, y, kKeyButtonX2, y + row, -1, PtrWord(Msg(M_3a_keytxtf4)), 0, 0,
              BT_PUSH_VALUE, &UiTextUnselected, ModeKeyClick);
    OptionsLabel(kKeyButtonX2, y, kKeysX2, Msg(M_3a_windoful));
    const MessageId keys[kModeKeys] = {M_3a_resky_f9, M_3a_reskyf10, M_3a_reskyf11, M_3a_reskyf12};
    const int current = ModeInUse();
    for (int k = 0; k < kModeKeys; k++) {
        y += row;
        const DisplayModeInfo& p = DisplayModePreset[k];
        // The first test matters in a window, where current is -1 and would match a key whose
        // index is -1.
        const bool holds = current >= 0 && p.modeIndex == current;
        AddButton(&s, kKeysX1, y, kKeyButtonX2, y + row, k, PtrWord(Msg(keys[k])), 0, 0,
                  BT_PUSH_VALUE, holds ? &UiTextSelected : &UiTextUnselected, ModeKeyClick);
        // ModeText writes nothing for a missing mode; emptying the buffer first keeps an earlier
        // text from staying on show.
        s.keyTexts[k][0] = 0;
        ModeText(&s, s.keyTexts[k], p.modeIndex, 1);
        OptionsLabel(kKeyButtonX2, y, kKeysX2, s.keyTexts[k]);
    }
}

Screen* ScreenOptionsUpdate(Screen* self)
{
    ScreenOptionsScreen& s = Rec(self);
    bool draw = false;
    // A closed tab has been deleted when this returns, so with draw false s must not be used, and
    // next, which may be null, is the result.
    Screen* next = OptionsTabFrame(s, &draw);
    if (!draw)
        return next;
    ScreenTitle(Msg(M_3a_tit_scrn), 6, 0);
    const float row = CurrentRowLayout->rowHeight;
    s.noYes[0] = Msg(M_3a_smlnobrk);
    s.noYes[1] = Msg(M_3a_smlysbrk);
    FlagRow(&s, Msg(M_3a_widescrn), -0.75f, &InterfaceFlags, kWideScreenBit, s.noYes, nullptr);
    // One row serves two bits: the window mode picks both the label and the bit it changes.
    FlagRow(&s, Msg(Windowed ? M_3a_clipwndo : M_3a_clipflsc), -0.75f + row, &InterfaceFlags,
            Windowed ? kClipWindowBit : kClipScreenBit, s.noYes, ClipChanged);
    DrawModeList(s);
    DrawModeKeys(s);
    return self;
}

}  // namespace

// A format not named here gets depth 0 and no name. Its modes can still be listed, and ModeText
// then uses the text for an unknown type.
ModeFormatInfo ModeFormatOf(uint32_t format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8: return {32, "A888"};
    case D3DFMT_X8R8G8B8: return {32, "X888"};
    case D3DFMT_R5G6B5: return {16, "565"};
    case D3DFMT_X1R5G5B5: return {16, "X555"};
    default: return {0, nullptr};
    }
}

bool ModeFormatInfo::listed(const DisplayModeRecord& mode, int filter) const
{
    // Filter 1 hides 32-bit modes and filter 2 hides 16-bit ones; any other value hides neither.
    // Depth 0 passes every filter.
    return mode.reserved == 0 && !(depth == 32 && filter == 1) && !(depth == 16 && filter == 2);
}

void ModeCount(Screen* screen)
{
    ScreenOptionsScreen& s = Rec(screen);
    // A position kept from a longer list could lie past the end of the new one and leave the list
    // blank.
    s.scroll = 0;
    s.RefreshVariants = 0;
    s.lineCount = 0;
    const DisplayModeRecord* previous = nullptr;
    for (int i = 0; i < s.modeCount; i++) {
        const DisplayModeRecord* m = ModeAt(s, i);
        if (!m || !ModeFormatOf(m->format).listed(*m, Cfg.smowModes))
            continue;
        // Compares with the last listed mode. 800 x 600 at 60 and 75 followed by 1024 x 768 at 60
        // gives two lines and sets RefreshVariants.
        if (previous && SameForm(*previous, *m))
            s.RefreshVariants = 1;
        else
            s.lineCount++;
        previous = m;
    }
}

// Needs a buffer of kTextSize bytes. The text is written for modes the filter hides too, and the
// result tells whether the mode is listed; 0 with the buffer untouched means there is no such
// mode.
int ModeText(Screen* screen, char* out, int index, int withRefresh)
{
    const ScreenOptionsScreen& s = Rec(screen);
    const DisplayModeRecord* m = ModeAt(s, index);
    if (!m)
        return 0;
    const ModeFormatInfo f = ModeFormatOf(m->format);
    const char* bit = Msg(M_3h_mode_bit);
    // While Ctrl is held the format's name is shown, such as X888. Otherwise the refresh rate is
    // added only if asked for, not 0, and some listed modes differ in it.
    if (CtrlState)
        std::snprintf(out, kTextSize, "%d x %d (%d %s - %s)", m->width, m->height, f.depth, bit,
                      f.name ? f.name : Msg(M_3a_unkntype));
    else if (s.RefreshVariants && withRefresh && m->refresh != 0)
        std::snprintf(out, kTextSize, "%d x %d (%d %s %d %s)", m->width, m->height, f.depth, bit,
                      m->refresh, Msg(M_3h_refre_hz));
    else
        std::snprintf(out, kTextSize, "%d x %d (%d %s)", m->width, m->height, f.depth, bit);
    return f.listed(*m, Cfg.smowModes) ? 1 : 0;
}

int ScreenOptionsLineCount(Screen* screen)
{
    return Rec(screen).lineCount;
}

int ScreenOptionsHasRefreshVariants(Screen* screen)
{
    return Rec(screen).RefreshVariants;
}

int32_t* ScreenOptionsScroll(Screen* screen)
{
    return &Rec(screen).scroll;
}

Screen* ScreenOptionsNew(Screen* parent, int)
{
    auto* s = new ScreenOptionsScreen();
    ScreenInit(s, parent, ScreenOptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    // Without a valid adapter modeCount stays 0 and the tab opens with an empty list.
    if (AdapterIndex >= 0 && size_t(AdapterIndex) < Adapters.size()) {
        s->adapter = &Adapters[size_t(AdapterIndex)];
        s->modeCount = int(s->adapter->modes.size());
    }
    // One text per mode, as DrawModeList indexes them by mode number; sized here once, so the
    // pointers given to the buttons stay good.
    s->refreshTexts.resize(size_t(s->modeCount));
    ModeCount(s);
    std::snprintf(s->refreshFormat, sizeof s->refreshFormat, "%%d %s", Msg(M_3h_refre_hz));
    std::snprintf(s->filter16, sizeof s->filter16, "%d %s", 16, Msg(M_3h_mode_bit));
    std::snprintf(s->filter32, sizeof s->filter32, "%d %s", 32, Msg(M_3h_mode_bit));
    SetActiveScreen(s);
    return s;
}
