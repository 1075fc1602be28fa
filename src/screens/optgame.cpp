// The Game tab of the options: replay saving, the restart order, the AI drivers' names and the
// function-key messages, and the interface language with the font of the Asian code pages.
#include "screens/optgame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "race/ainames.h"
#include "screens/menusettings.h"
#include "screens/optdriver.h"
#include "screens/optiontabs.h"
#include "ui/charcache.h"
#include "ui/dialog.h"
#include "ui/filelist.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/screen.h"
#include "ui/uisettings.h"

namespace {

// Runs one options screen out of a single static record. GameOptionsNew resets that record, builds
// the language list and makes the screen active; GameOptionsUpdate then draws the rows on each
// call until the screen is no longer open. Buttons carry a row, list index or address as their
// value, and the callbacks use it to change the shared AI names, font choices and settings
// directly. The write calls for names, function-key messages and configuration are made only in
// the closing branch. The character set of the current language decides whether the font controls
// appear, and it is looked up afresh wherever it is needed.
enum : int { PAGE_AI = 0, PAGE_F = 1, PAGE_CTRL = 2, PAGE_ALT = 3 };
// The function-key pages reuse the label buffers sized by this count, so it must not fall below
// kModifiedFkeys.
constexpr int kRowCount = AI_NAME_COUNT;
constexpr int kPlainFkeys = 8;  // F1..F8, then Ctrl+F1..F12 and Alt+F1..F12
constexpr int kModifiedFkeys = 12;
constexpr float kListRight = 0.95f, kListTop = -0.95f, kListWidth = 0.3f, kListRow = 0.05f;
constexpr char kLeftArrow[] = "\x8B";
constexpr char kRightArrow[] = "\x9B";

struct GameOptionsRecord : Screen {
    int32_t EditPage = PAGE_AI;
    // Buttons and text entries are handed the addresses of these buffers, so the texts live in the
    // record and not on the stack of the drawing function.
    char labels[kRowCount][32] = {};
    char plates[kRowCount][16] = {};
    // Nonzero shows the font faces in place of the languages; DrawList clears it when the language
    // has no Asian character set.
    int32_t FontListMode = 0;
    FileList languages;
};

// GameOptionsNew overwrites this record, so it counts on the closing branch of the update having
// freed the previous language list.
GameOptionsRecord gameTab;

GameOptionsRecord& Tab(Screen* s)
{
    // The cast is unchecked: only screens of this record type may be passed in.
    return *static_cast<GameOptionsRecord*>(s);
}

// The Asian character set of the current language, -1 for the code pages of the bitmap font.
int CurrentCharset()
{
    for (int j = 0; j < CHARSET_COUNT; j++)
        if (kCharsetCodePage[j] == LangCodePage)
            return j;
    return -1;
}

void PlateEntered(Screen* owner, const char* text, int row)
{
    if (row < 0 || row >= kRowCount)
        return;
    GameOptionsRecord& t = Tab(owner);
    // A null text becomes an empty plate, and at most eight characters are kept.
    std::snprintf(t.plates[row], sizeof t.plates[row], "%.8s", text ? text : "");
    // The plate field is zero-filled first, then takes the bytes without a terminator, so a plate
    // that fills the field has no closing zero. Readers must bound it by the field size, as
    // DrawEditPage does.
    std::memset(AiNames[row].Plate, 0, sizeof AiNames[row].Plate);
    std::memcpy(AiNames[row].Plate, t.plates[row],
                std::min(std::strlen(t.plates[row]), sizeof AiNames[row].Plate));
}

int PlateButton(Screen* owner, intptr_t, intptr_t row)
{
    if (row < 0 || row >= kRowCount)
        return 0;
    // The dialog starts from the record's terminated copy of the plate, since the field itself may
    // lack a terminator. The row goes along so that PlateEntered can find the entry again.
    TextEntryDialog(owner, PlateEntered, Msg(M_3a_numplate), int(sizeof AiNames[row].Plate),
                    int(row), Tab(owner).plates[row], 0, ENTRY_SINGLE, nullptr);
    return 0;
}

int BodyButton(Screen*, intptr_t, intptr_t target)
{
    // The value is the address of the Woman byte itself, packed by DrawEditPage, so no index is
    // needed; a null address is ignored.
    if (uint8_t* woman = reinterpret_cast<uint8_t*>(target))
        *woman = *woman ? 0 : 1;
    return 0;
}

int LanguageClicked(Screen* owner, intptr_t, intptr_t index)
{
    SelectListedLanguage(&Tab(owner).languages, int(index));
    return 0;
}

int FontClicked(Screen*, intptr_t, intptr_t index)
{
    const int set = CurrentCharset();
    if (set < 0 || index < 0 || index >= CharsetFaces.count)
        return 0;
    // The name is copied out of the list before RecreateAsianFont enumerates the fonts again, so
    // nothing depends on the list entry after that.
    std::snprintf(FontChoices[set].face, sizeof FontChoices[set].face, "%s",
                  CharsetFaces.entries[index].name);
    RecreateAsianFont(set);
    return 0;
}

int FontModeButton(Screen* owner, intptr_t, intptr_t)
{
    GameOptionsRecord& t = Tab(owner);
    const int set = CurrentCharset();
    // Leaving the font list always works; entering it needs an Asian character set for which
    // EnumCharsetFonts reports fonts.
    if (t.FontListMode)
        t.FontListMode = 0;
    else if (set >= 0)
        t.FontListMode = EnumCharsetFonts(set) ? 1 : 0;
    return 0;
}

int WeightArrow(Screen*, intptr_t, intptr_t value)
{
    const int set = CurrentCharset();
    if (set < 0)
        return 0;
    // The left arrow carries 0 and the right arrow 1, so from weight 400 they lead to 300 and 500.
    FontChoices[set].weight = StepFontWeight(FontChoices[set].weight, value ? 1 : -1);
    RecreateAsianFont(set);
    return 0;
}

void DrawEditPage(GameOptionsRecord& t, float y)
{
    const RowLayout& l = *CurrentRowLayout;
    const float h = l.rowHeight;
    const float labelX2 = l.labelX2 - 0.2f;
    if (t.EditPage == PAGE_AI) {
        for (int i = 0; i < kRowCount; i++, y += h) {
            AiNameRecord& ai = AiNames[i];
            std::snprintf(t.labels[i], sizeof t.labels[i], Msg(M_3a_aidrvnum), i + 1);
            // The name is edited in place, with one byte held back for the terminator. The end of
            // the value column is split off for the plate (0.15 wide) and the man/woman button
            // (0.1 wide).
            TextEntryAt(&t, t.labels[i], l.labelX1, labelX2, l.valueX2 - 0.25f, y, ai.Name,
                        int(sizeof ai.Name) - 1);
            std::snprintf(t.plates[i], sizeof t.plates[i], "%.*s", int(sizeof ai.Plate), ai.Plate);
            AddButtonLatin(&t, l.valueX2 - 0.25f, y, l.valueX2 - 0.1f, y + h, i,
                           PtrWord(t.plates[i]), PtrWord(ai.Plate), 0, BT_PUSH, &UiTextString,
                           PlateButton);
            AddButton(&t, l.valueX2 - 0.1f, y, l.valueX2, y + h, PtrWord(&ai.Woman),
                      PtrWord(Msg(ai.Woman ? M_3a_smallwmn : M_3a_smallman)), 0, 0, BT_PUSH_VALUE,
                      &UiTextUnselected, BodyButton);
        }
        return;
    }
    // The three pages share one flat message array: F keys at 0..7, Ctrl at 8..19, Alt at 20..31.
    // Alt+F3 has i = 2 and so edits entry 22.
    const int first = t.EditPage == PAGE_F      ? 0
                      : t.EditPage == PAGE_CTRL ? kPlainFkeys
                                                : kPlainFkeys + kModifiedFkeys;
    const int count = t.EditPage == PAGE_F ? kPlainFkeys : kModifiedFkeys;
    const MessageId format = t.EditPage == PAGE_F      ? M_3a_f_keynum
                             : t.EditPage == PAGE_CTRL ? M_3a_kactrlfx
                                                       : M_3a_kaaltefx;
    for (int i = 0; i < count; i++, y += h) {
        std::snprintf(t.labels[i], sizeof t.labels[i], Msg(format), i + 1);
        TextEntryAt(&t, t.labels[i], l.labelX1, labelX2, l.valueX2, y, FkeyMessages[first + i],
                    FKEY_BYTES - 1);
    }
}

void DrawList(GameOptionsRecord& t)
{
    const int set = CurrentCharset();
    // This must come before the loop, which indexes FontChoices by the set while font faces are
    // listed.
    if (t.FontListMode && set < 0)
        t.FontListMode = 0;
    const int n = t.FontListMode ? CharsetFaces.count : t.languages.count;
    const float s = LanguageListScale(n);
    // Height and width shrink by the same factor while the right edge stays put: 76 entries give
    // 0.5, so cells are 0.025 high and 0.15 wide.
    const float h = kListRow * s, x1 = kListRight - kListWidth * s;
    for (int i = 0; i < n; i++) {
        const float y = kListTop + h * float(i);
        if (!t.FontListMode) {
            LanguageCell(&t, &t.languages, i, x1, kListRight, y, h, LanguageClicked);
            continue;
        }
        const char* face = CharsetFaces.entries[i].name;
        const bool current = !std::strcmp(face, FontChoices[set].face);
        AddButtonLatin(&t, x1, y, kListRight, y + h, i, PtrWord(face), 0, 0, BT_PUSH,
                       current ? &UiTextSelected : &UiTextUnselected, FontClicked);
    }
    // Everything below indexes FontChoices by the set, so it is reached only with a valid one.
    if (set < 0)
        return;
    // The font rows one row below the list.
    float y = kListTop + h * float(n) + kListRow;
    const float mid = kListRight - kListWidth * 0.5f, left = kListRight - kListWidth;
    // The first row names the list that is not showing: the language while fonts are listed, the
    // chosen face while languages are. Clicking its value swaps the two.
    const bool fonts = t.FontListMode;
    AddButton(nullptr, left, y, mid, y + kListRow, 0,
              PtrWord(Msg(fonts ? M_3g_lang_cln : M_3g_font_cln)), 0, 0, BT_ROW_LABEL,
              &UiTextUnselected, nullptr);
    const char* value =
        fonts ? (LanguageName[0] ? LanguageName : "English") : FontChoices[set].face;
    AddButtonLatin(&t, mid, y, kListRight, y + kListRow, 0, PtrWord(value), 0, 0, BT_PUSH_VALUE,
                   &UiTextSelected, FontModeButton);
    y += kListRow;
    AddButton(nullptr, left, y, mid, y + kListRow, 0, PtrWord(Msg(M_3g_wght_cln)), 0, 0,
              BT_ROW_LABEL, &UiTextUnselected, nullptr);
    AddButtonLatin(&t, mid, y, mid + 0.04f, y + kListRow, 0, PtrWord(kLeftArrow), 0, 0, BT_PUSH,
                   &UiBigText, WeightArrow);
    AddButton(nullptr, mid + 0.04f, y, kListRight - 0.04f, y + kListRow, FontChoices[set].weight,
              PtrWord("%d"), 0, 0, BT_INT_FORMAT, &UiTextUnselected, nullptr);
    AddButtonLatin(&t, kListRight - 0.04f, y, kListRight, y + kListRow, 1, PtrWord(kRightArrow), 0,
                   0, BT_PUSH, &UiBigText, WeightArrow);
}

Screen* GameOptionsUpdate(Screen* self)
{
    GameOptionsRecord& t = Tab(self);
    // Edits went into the shared data as they were made, so closing only has to write them out and
    // free the lists. The record is static and is not deleted.
    if (!t.open) {
        FreeFontList();
        WriteAiNames();
        WriteFkeys();
        if (MenuSettings.SaveConfig)
            MenuSettings.SaveConfig();
        FileListFree(&t.languages);
        return nullptr;
    }
    ScreenRunChild(self);
    // While a child screen keeps this one busy, no rows are added.
    if (ScreenIsBusy(self))
        return self;
    ScreenTitle(Msg(M_3a_tit_game), 6, 0);
    const RowLayout& l = *CurrentRowLayout;
    const float h = l.rowHeight;
    float y = -0.75f;
    // The row gets the address of the first text and a count, so the three message ids must stay
    // consecutive. The same holds for the four restart orders and the four page names below.
    CycleRow(self, Msg(M_3a_sprsvopt), y, &Cfg.sprAutoSave, 3, &MessageSlots[M_3a_asavnono],
             nullptr, nullptr);
    y += h;
    CycleRow(self, Msg(M_3a_mprsvopt), y, &Cfg.mprAutoSave, 3, &MessageSlots[M_3a_asavnono],
             nullptr, nullptr);
    y += h;
    CycleRow(self, Msg(M_3a_nonqracr), y, &Cfg.raceStart, 4, &MessageSlots[M_3a_rs_fixed], nullptr,
             nullptr);
    y += 2.0f * h;
    AddButton(nullptr, l.labelX1, y, l.labelX2, y + h, 0, PtrWord(Msg(M_3a_changbtn)), 0, 0,
              BT_ROW_LABEL, &UiTextUnselected, nullptr);
    const float mid = (l.valueX1 + l.valueX2) * 0.5f;
    const char* const* pages = &MessageSlots[M_3a_ogm_ainm];
    for (int page = PAGE_AI; page <= PAGE_ALT; page++) {
        // The pages form a grid of two columns: the remainder picks the column and the quotient
        // the row, so page 3 lands at the right of the second row.
        const float x1 = page % 2 ? mid : l.valueX1, x2 = page % 2 ? l.valueX2 : mid;
        const float top = y + h * float(page / 2);
        AddButton(self, x1, top, x2, top + h, PtrWord(&t.EditPage), PtrWord(&pages[page]), page, 0,
                  BT_CHOICE, t.EditPage == page ? &UiTextSelected : &UiTextUnselected, ChoiceSet);
    }
    y += 3.0f * h;
    DrawEditPage(t, y);
    DrawList(t);
    return self;
}

}  // namespace

float LanguageListScale(int count)
{
    return count > 38 ? 38.0f / float(count) : 1.0f;
}

int StepFontWeight(int weight, int direction)
{
    // A direction of zero counts as down. The limits are applied after the step, so 900 stays 900
    // going up, and a weight of 0 becomes 100 either way.
    const int w = weight + (direction > 0 ? 100 : -100);
    return w < 100 ? 100 : w > 900 ? 900 : w;
}

void RecreateAsianFont(int set)
{
    // The range test comes first because the enumeration needs a valid set. Without fonts the
    // function returns before the cache is touched, so the present characters remain usable.
    if (set < 0 || set >= CHARSET_COUNT || !EnumCharsetFonts(set))
        return;
    // Cached characters come from the previous font, so they are dropped before the new one is
    // created.
    FreeCharCacheImages();
    ClearCharCache();
    CreateCharsetFont(set);
}

Screen* GameOptionsNew(Screen* parent)
{
    GameOptionsRecord& t = gameTab;
    t = GameOptionsRecord();
    // The list is initialised after the reset, which would wipe it, and before BuildLanguageList
    // fills it.
    FileListInit(&t.languages);
    ScreenInit(&t, parent, GameOptionsUpdate, ScreenDefaultKeys, ScreenDefaultMouse, nullptr, 1);
    BuildLanguageList(&t.languages);
    SetActiveScreen(&t);
    return &t;
}
