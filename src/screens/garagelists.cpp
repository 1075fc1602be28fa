// The garage's lists of setups and colours: the car's built-in entries and the personal files
// "data\setups\<code>_<name>.set" and "data\colours\<code>_<name>.col", picking, creating,
// renaming, deleting and undoing, and the automatic save of a changed personal file before
// anything else is picked.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/settings.h"
#include "core/strings.h"
#include "physics/car.h"
#include "platform/os/folders.h"
#include "render/carpieces.h"
#include "render/colour.h"
#include "render/skins.h"
#include "render/wheeldraw.h"
#include "render/wireshapes.h"
#include "screens/carinfo.h"
#include "screens/garage.h"
#include "ui/buttons.h"
#include "ui/dialog.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/uisettings.h"

namespace {

// Rows of the setups list, and of the colours panel (swatch rows included).
constexpr int kSetupRows = 20;
// Counts the header row, the swatch rows and the personal rows together, so more built-in schemes
// leave fewer rows for the personal list.
constexpr int kColourPanelRows = 15;
constexpr float kRowHeight = 0.05f;
// Listed names drop the car code and its underscore.
constexpr int kCodePrefix = 4;
// The colours of new colours made from a skin: grey (160, 160, 160).
constexpr uint8_t kNewColourGrey = 160;
// The setup pages: "Colours" and "Brakes" (see carinfo.h).
constexpr int kColoursPage = 1;
constexpr int kBrakesPage = 2;

// The cast is unchecked, so the callbacks in this file must be registered with a garage screen as
// owner.
GarageScreen& Self(Screen* s)
{
    return *static_cast<GarageScreen*>(s);
}

// Index -1 marks a personal file. An unbound index pointer counts as built-in, so the callers need
// no null test of their own.
bool PersonalSetup()
{
    return SetupChoice.index && *SetupChoice.index == -1;
}

bool PersonalColours()
{
    return ColoursChoice.index && *ColoursChoice.index == -1;
}

const char* ChoiceName(const CarFileChoice& c)
{
    return c.name ? c.name : "";
}

// Sets whichever parts of the choice are bound and skips the others. A null name is stored as an
// empty one. Built-in choices pass "", so that no old file name stays beside an index of 0 or
// more.
void SetChoice(CarFileChoice& c, int index, const char* name)
{
    if (c.index)
        *c.index = index;
    if (c.name && c.nameSize > 0)
        CopyTextField(c.name, name ? name : "", c.nameSize);
}

// An empty result means refused, and the callers test for that before touching a file. Code and
// name are pasted straight into the path, so both must be plain file names. Code "ABC" and name
// "red" give data\colours\ABC_red.col.
std::string ColourFilePath(const char* code, const char* name)
{
    if (!IsPlainFileName(code) || !IsPlainFileName(name))
        return {};
    return std::string("data\\colours\\") + code + "_" + name + ".col";
}

std::string SetupPath(const char* code, const char* name)
{
    // On failure whatever is in path is dropped, so that the callers can rely on the same rule as
    // for colours: empty means no usable path.
    std::string path;
    if (!SetupFilePath(code, name, path))
        return {};
    return path;
}

void ListFiles(FileList& list, const char* folder, const char* code, const char* extension,
               int byName)
{
    char pattern[96];
    std::snprintf(pattern, sizeof pattern, "data\\%s\\%s_*.%s", folder, code, extension);
    FileListBuild(&list, pattern, byName ? FILE_ORDER_NAME : FILE_ORDER_DATE, FILE_NAME_MAX,
                  nullptr, 0, nullptr, 0);
    // The choice, the row comparison and the path functions work with names without the car code,
    // so it is cut off here once. For "ABC_race" the length is 8 and the move takes 8 - 4 + 1 = 5
    // bytes, "race" with its terminator. Source and target overlap, hence memmove.
    for (int i = 0; i < list.count; ++i) {
        char* name = list.entries[i].name;
        const size_t n = std::strlen(name);
        if (n >= size_t(kCodePrefix))
            std::memmove(name, name + kCodePrefix, n - kCodePrefix + 1);
    }
}

// The name checks shared by new and rename: a refusal shown, or the target path.
std::string CheckNewName(GarageScreen& g, const char* name, bool setup)
{
    // Without a loaded car there is no code to build a path from. The caller gets the same empty
    // result as for a refusal, but no message is shown.
    if (!g.carCode[0])
        return {};
    if (!name || !name[0]) {
        ShowDialogMessage(&g, Msg(setup ? M_3a_setnonam : M_3a_colnonam));
        return {};
    }
    const std::string path = setup ? SetupPath(g.carCode, name) : ColourFilePath(g.carCode, name);
    // A name that is not allowed in a path and one that is too long share one message. 15
    // characters pass, 16 are refused, because the terminator needs the last place.
    if (path.empty() || std::strlen(name) >= size_t(GARAGE_NAME_SIZE)) {
        ShowDialogMessage(&g, Msg(M_3a_namelong));
        return {};
    }
    // A name already in use is refused, so that new and rename cannot write over another personal
    // file.
    if (FileExists(path.c_str())) {
        ShowDialogMessage(&g, MessageByCode(34));
        return {};
    }
    return path;
}

// Null when no car is shown or no drawing data is found for it, so each caller tests the result.
CarDrawData* GarageDraw()
{
    return GarageCar ? FindCarDrawData(*GarageCar) : nullptr;
}

// The value tells GarageKey which list and which order was clicked: the setups list passes 6 and
// so uses 6 and 7, the colours list passes 8 and uses 8 and 9. The first of each pair is by name,
// the second by date.
int OrderButton(Screen* owner, float y, int byName, int valueName)
{
    AddButton(owner, -0.3f, y, -0.2f, y + 0.045f, valueName, PtrWord(Msg(M_3a_namesort)), 0, 0,
              BT_PUSH, byName ? &UiTextSelected : &UiTextUnselected, GarageKey);
    AddButton(owner, -0.2f, y, -0.1f, y + 0.045f, valueName + 1, PtrWord(Msg(M_3a_datesort)), 0, 0,
              BT_PUSH, byName ? &UiTextUnselected : &UiTextSelected, GarageKey);
    return 0;
}

// Draws one or two rows below a list. The first holds a wide "new" button, which splits into "new"
// and "undo" while there are unsaved changes. The second, with delete and rename, appears just for
// a personal choice, since built-in entries have no file. The "new" button sends value 1, which
// SkinFileButton reads as a request for new colours.
void EditButtons(GarageScreen& g, float y, int changed, bool personal, ButtonCallback makeNew,
                 ButtonCallback undo, ButtonCallback remove, ButtonCallback rename,
                 const char* newText, float x1, float x2)
{
    // With the setups list's edges 0.45 and 0.95 the two halves meet at 0.70.
    const float mid = (x1 + x2) * 0.5f;
    if (changed) {
        AddButton(&g, x1, y, mid, y + 0.045f, 1, PtrWord(Msg(M_3a_new_butt)), 0, 0, BT_PUSH,
                  &UiTextUnselected, makeNew);
        AddButton(&g, mid, y, x2, y + 0.045f, 0, PtrWord(Msg(M_3a_undo_btn)), 0, 0, BT_PUSH,
                  &UiTextUnselected, undo);
    } else {
        AddButton(&g, x1, y, x2, y + 0.045f, 1, PtrWord(newText), 0, 0, BT_PUSH, &UiTextUnselected,
                  makeNew);
    }
    if (!personal)
        return;
    y += kRowHeight;
    AddButton(&g, x1, y, mid, y + 0.045f, 0, PtrWord(Msg(M_3a_del_butt)), 0, 0, BT_PUSH,
              &UiTextUnselected, remove);
    AddButton(&g, mid, y, x2, y + 0.045f, 0, PtrWord(Msg(M_3g_rename_b)), 0, 0, BT_PUSH,
              &UiTextUnselected, rename);
}

// A negative count is a mark set just before this call: it means that the skin of the current
// personal colours is to be changed, so the answer goes to SkinChosen. Zero means new colours, and
// NewColoursFromSkin takes the answer. The mark is reset to 0 at once, as the count otherwise
// tells of skins waiting for conversion.
void OpenSkinDialog(GarageScreen& g)
{
    char dds[64], jpg[64];
    std::snprintf(dds, sizeof dds, "data\\skins_dds\\%s_*.dds", g.carCode);
    std::snprintf(jpg, sizeof jpg, "data\\skins\\%s_*.jpg", g.carCode);
    FileSelectCallback done = g.skinConvertCount < 0 ? SkinChosen : NewColoursFromSkin;
    g.skinConvertCount = 0;
    FileDialogOpen(&g, done, Msg(M_3a_sel_skin), Cfg.localSkinsDds ? dds : jpg, 20, nullptr,
                   FILE_ORDER_NAME, Cfg.localSkinsDds ? nullptr : dds);
}

// Which dialog opens after the conversion: 1 new colours, 0 change the skin.
int skinDialogNew = 1;

}  // namespace

void GarageSetupList(GarageScreen& g)
{
    if (!g.carCode[0])
        return;
    // Bits 0x02 and 0x10 choose name order for setups and colours. The row functions test the same
    // bits to highlight the active order button, so both places must change together.
    ListFiles(g.setups, "setups", g.carCode, "set", Cfg.editorOptions & 0x02);
    ListFiles(g.colours, "colours", g.carCode, "col", Cfg.editorOptions & 0x10);
}

// Loads the chosen setup into the garage copy and the car. It replaces unsaved edits, so a caller
// that wants to keep them must run SavePendingSetup first.
void ApplySetupChoice(GarageScreen& g)
{
    // Name and kind are kept from before the load, because a personal file that cannot be read can
    // turn the choice into a built-in one. The message must still name the file that failed.
    const std::string name = ChoiceName(SetupChoice);
    const bool wasPersonal = PersonalSetup();
    if (LoadCarSetup(g.setup, g.carCode) != 0 && wasPersonal)
        AddMessage((std::string("Could not load setup : ") + name).c_str(), MSG_COLOUR_ERROR);
    Car* car = GarageCar;
    if (!car)
        return;
    // Tested again after the load instead of using wasPersonal, so that a choice that fell back
    // takes the built-in branch.
    if (PersonalSetup()) {
        car->SetupIndex = -1;
        car->Setup = g.setup;
    } else {
        const int count = int(car->Setups.size());
        int index = SetupChoice.index ? *SetupChoice.index : 0;
        // Brings a stored index into the range of this car. With 3 setups, index 7 becomes 2. With
        // none, count - 1 is -1 and the next test makes it 0, while the car keeps the setup it
        // has. The result is written back to the choice, so that configuration and car agree.
        if (index > count - 1)
            index = count - 1;
        if (index < 0)
            index = 0;
        SetChoice(SetupChoice, index, "");
        car->SetupIndex = index;
        if (count > 0)
            car->Setup = car->Setups[size_t(index)].setup;
        // The garage copy follows the car here, so that in both branches it holds the chosen setup
        // before ApplyGarageSetup puts it into the car.
        g.setup = car->Setup;
    }
    GarageReloadSkin(g);
    ApplyGarageSetup(g);
}

// The counterpart of ApplySetupChoice, but the target is the car's drawing data instead of the
// car. Without drawing data the record is still loaded and the result still reports a failed load.
int ApplyColourChoice(GarageScreen& g)
{
    const std::string name = ChoiceName(ColoursChoice);
    const bool wasPersonal = PersonalColours();
    const int failed = LoadCarColours(g.colourRecord, g.carCode);
    if (failed && wasPersonal)
        AddMessage((std::string("Could not load colours : ") + name).c_str(), MSG_COLOUR_ERROR);
    if (CarDrawData* draw = GarageDraw()) {
        if (PersonalColours()) {
            draw->colourIndex = -1;
            draw->colour = g.colourRecord;
        } else {
            // The same limits as for setups: with 6 schemes, index 9 becomes 5, and with none it
            // becomes 0 and the present colour stays.
            const int count = int(draw->colours.size());
            int index = ColoursChoice.index ? *ColoursChoice.index : 0;
            if (index > count - 1)
                index = count - 1;
            if (index < 0)
                index = 0;
            SetChoice(ColoursChoice, index, "");
            draw->colourIndex = index;
            if (count > 0)
                draw->colour = draw->colours[size_t(index)];
            g.colourRecord = draw->colour;
        }
    }
    // The new colours must be in the drawing data before this call, since the next draw builds the
    // skin from them.
    GarageReloadSkin(g);
    return failed;
}

// Writes the edited copy to the file of the current choice. The path comes from that choice, so
// this must run before the choice is changed, or the edits would go into the file of the newly
// picked setup.
void SavePendingSetup(GarageScreen& g)
{
    if (!PersonalSetup() || !g.setupChanged || !g.carCode[0])
        return;
    const std::string path = SetupPath(g.carCode, ChoiceName(SetupChoice));
    std::string error;
    if (path.empty() || !SetupSave(g.setup, path.c_str(), &error)) {
        // A refused path leaves error empty, so a fixed text takes its place.
        AddMessage(error.empty() ? "Could not save setup" : error.c_str(), MSG_COLOUR_ERROR);
        return;
    }
    AddMessage(Msg(M_3a_savedset), MSG_COLOUR_NORMAL);
    // Cleared after a successful write. On failure the flag stays set here, and it is up to the
    // caller whether to drop the edits.
    g.setupChanged = 0;
}

// As for setups, this must run while ColoursChoice still names the file that the edits belong to.
void SavePendingColours(GarageScreen& g)
{
    if (!PersonalColours() || !g.coloursChanged || !g.carCode[0])
        return;
    const std::string path = ColourFilePath(g.carCode, ChoiceName(ColoursChoice));
    if (path.empty() || !SaveCarColours(g.colourRecord, path.c_str())) {
        AddMessage("Could not save colours", MSG_COLOUR_ERROR);
        return;
    }
    AddMessage(Msg(M_3a_savedcol), MSG_COLOUR_NORMAL);
    g.coloursChanged = 0;
}

void SetColourName(const char* name)
{
    SetChoice(ColoursChoice, -1, name);
    // The profile's entry for the selected car keeps the same pair as the choice: -1 with a name
    // for a personal file, an index with an empty name for a built-in scheme. Setups have no such
    // entry.
    if (PlayerCarEntry* entry = SelectedPlayerCarEntry()) {
        entry->value = -1;
        CopyTextField(entry->skin, name ? name : "", int(sizeof entry->skin));
    }
}

void SetupIsDefault(GarageScreen& g)
{
    // A child screen is already open over the garage, so no second message is put on top of it.
    if (g.child)
        return;
    ShowDialogMessage(&g, g.setups.count > 0
                              ? TranslateText("Can't change [default] - select a personal setup")
                              : Msg(M_3a_selplset));
}

void ColoursAreDefault(GarageScreen& g)
{
    if (g.child)
        return;
    ShowDialogMessage(&g, g.colours.count > 0
                              ? TranslateText("Can't change [default] - select personal colours")
                              : Msg(M_3a_selplcol));
}

// Built-in and personal setups form one scrolled list. Row numbers below builtin index the car's
// own setups, and the rest index the file list after builtin is subtracted: with 3 built-in
// setups, row 5 is personal file 2.
void GarageSetupRows(GarageScreen& g)
{
    const float x1 = 0.45f, x2 = 0.95f;
    float y = -0.85f;
    AddButton(&g, x1, y, x2, y + 0.045f, 0, PtrWord(Msg(M_3a_sets_hdr)), 0, 0, BT_LABEL,
              &UiTitleGrey, nullptr);
    if (g.setups.count >= 2)
        OrderButton(&g, y, Cfg.editorOptions & 0x02, 6);
    y += kRowHeight;
    const int builtin = GarageCar ? int(GarageCar->Setups.size()) : 0;
    const int total = builtin + g.setups.count;
    const bool scroll = total > kSetupRows;
    const float rowX2 = scroll ? x2 - 0.025f : x2;
    if (scroll) {
        ScrollBar(&g, x1, rowX2, y, x2, y + kSetupRows * kRowHeight, &g.setupsFirstRow, kSetupRows,
                  total);
    }
    // Keeps the last page full when the list has become shorter. With 28 entries the highest first
    // row is 8. With 20 or fewer the limit is zero or negative, and the list starts at 0.
    if (g.setupsFirstRow > total - kSetupRows)
        g.setupsFirstRow = total > kSetupRows ? total - kSetupRows : 0;
    // A personal choice is -1, which matches no built-in row. The personal rows are compared by
    // name instead, without regard to case.
    const int choice = SetupChoice.index ? *SetupChoice.index : 0;
    for (int row = g.setupsFirstRow; row < total && row < g.setupsFirstRow + kSetupRows; ++row) {
        if (row < builtin) {
            AddButtonLatin(&g, x1, y, rowX2, y + 0.045f, row,
                           PtrWord(GarageCar->Setups[size_t(row)].name), 0, 0, BT_PUSH,
                           row == choice ? &UiTextSelected : &UiTextUnselected, PickBuiltinSetup);
        } else {
            const char* name = g.setups.entries[row - builtin].name;
            const bool on = PersonalSetup() && EqualNoCase(name, ChoiceName(SetupChoice));
            AddButtonLatin(&g, x1, y, rowX2, y + 0.045f, row - builtin, PtrWord(name), 0, 0,
                           BT_PUSH, on ? &UiTextSelected : &UiTextUnselected, PickPersonalSetup);
        }
        y += kRowHeight;
    }
    // The first-start sequence can pick from the list but gets no buttons that create, change or
    // remove files.
    if (g.firstStart)
        return;
    EditButtons(g, y + 0.025f, g.setupChanged, PersonalSetup(), NewSetupButton, UndoSetup,
                DeleteSetup, RenameSetup, Msg(M_3a_new_setb), x1, x2);
}

void GarageColourRows(GarageScreen& g)
{
    const float x1 = -0.95f, x2 = -0.65f;
    float y = -0.55f;
    AddButton(&g, x1, y, x2, y + 0.045f, 0, PtrWord(Msg(M_3a_cols_hdr)), 0, 0, BT_LABEL,
              &UiTitleGrey, nullptr);
    if (g.colours.count >= 2)
        OrderButton(&g, y, Cfg.editorOptions & 0x10, 8);
    y += kRowHeight;
    CarDrawData* draw = GarageDraw();
    const int schemes = draw ? int(draw->colours.size()) : 0;
    const int choice = ColoursChoice.index ? *ColoursChoice.index : 0;
    // Three schemes to a row, each a narrow select button with a colour box beside it. Scheme 4
    // falls in column 1 of row 1, at x = -0.95 + 0.0667 and one row height down.
    for (int i = 0; i < schemes; ++i) {
        const float x = x1 + float(i % 3) * 0.0667f;
        const float top = y + float(i / 3) * kRowHeight;
        AddButton(&g, x, top, x + 0.02f, top + 0.045f, i, 0, 0, 0, BT_PUSH,
                  i == choice ? &UiTextSelected : &UiTextUnselected, PickBuiltinColours);
        // The scheme's first colour (r, g, b bytes, as a colour record) fills the cell; a
        // colour box takes no paste, so the built-in scheme cannot be changed through it.
        const uint8_t* c = draw->colours[size_t(i)].colours[0];
        AddButton(&g, x + 0.02f, top, x + 0.0667f, top + 0.045f, i, 0, 0, 0, BT_COLOUR_BOX,
                  reinterpret_cast<const UiColour*>(c), PickBuiltinColours);
    }
    // Rounded up, so that a partly filled row counts: 7 schemes take 3 rows.
    const int swatchRows = (schemes + 2) / 3;
    y += float(swatchRows) * kRowHeight;
    // The 1 is the header row. With 3 swatch rows, 15 - 3 - 1 leaves 11 rows for personal files. A
    // car with very many schemes still gets one row.
    int rows = kColourPanelRows - swatchRows - 1;
    if (rows < 1)
        rows = 1;
    int selected = -1;
    for (int i = 0; i < g.colours.count; ++i)
        if (PersonalColours() && EqualNoCase(g.colours.entries[i].name, ChoiceName(ColoursChoice)))
            selected = i;
    // The scroll position lives in the screen, where other handlers reset it to 0. It is lent to
    // the list for drawing and read back afterwards to keep any scrolling.
    g.colours.firstVisible = g.coloursFirstRow;
    y = FileListRows(&g.colours, &g, PickPersonalColours, x1, x2 + 0.25f, x2 + 0.25f, y, kRowHeight,
                     rows, selected);
    g.coloursFirstRow = g.colours.firstVisible;
    if (g.firstStart)
        return;
    EditButtons(g, y + 0.025f, g.coloursChanged, PersonalColours(), SkinFileButton, UndoColours,
                DeleteColours, RenameColours, Msg(M_3a_new_colb), x1, x2 + 0.25f);
}

int PickBuiltinSetup(Screen* owner, intptr_t, intptr_t index)
{
    GarageScreen& g = Self(owner);
    SavePendingSetup(g);
    // Needed as well as the save, which returns early for a built-in choice and then leaves the
    // flag as it was.
    g.setupChanged = 0;
    SetChoice(SetupChoice, int(index), "");
    ApplySetupChoice(g);
    return 0;
}

int PickPersonalSetup(Screen* owner, intptr_t, intptr_t row)
{
    GarageScreen& g = Self(owner);
    if (row < 0 || row >= g.setups.count)
        return 0;
    const char* name = g.setups.entries[row].name;
    // Files put into the folder by other means can have longer names. The refusal comes before the
    // save and the choice, so nothing has changed when it is shown.
    if (std::strlen(name) >= size_t(GARAGE_NAME_SIZE)) {
        ShowDialogMessage(&g, Msg(M_3a_namelong));
        return 0;
    }
    SavePendingSetup(g);
    g.setupChanged = 0;
    // The name points into the file list, so the list must not be rebuilt before this copy is
    // made.
    SetChoice(SetupChoice, -1, name);
    ApplySetupChoice(g);
    return 0;
}

int NewSetupButton(Screen* owner, intptr_t, intptr_t)
{
    TextEntryDialog(owner, NewSetupEntered, Msg(M_3a_namenset), GARAGE_NAME_SIZE, 0, "", 0,
                    ENTRY_FILE, nullptr);
    return 0;
}

// The new file is a copy of the setup as it stands in the garage, edits included. The save before
// it also puts those edits into the old personal file, if one was chosen.
void NewSetupEntered(Screen* owner, const char* name, int)
{
    GarageScreen& g = Self(owner);
    const std::string path = CheckNewName(g, name, true);
    if (path.empty())
        return;
    SavePendingSetup(g);
    std::string error;
    if (!SetupSave(g.setup, path.c_str(), &error)) {
        ShowDialogMessage(&g, error.c_str());
        return;
    }
    g.setupChanged = 0;
    SetChoice(SetupChoice, -1, name);
    g.setupsFirstRow = 0;
    // Coming from page 0 or the colours page, the brakes page is opened, so that the new setup can
    // be edited at once. Any other page stays open.
    if (CarInfoPage == kColoursPage || CarInfoPage == 0)
        CarInfoPageSet(kBrakesPage);
    // The choice already names the new file, so this reads back what was just written. Listing
    // again afterwards makes the file appear as a row.
    ApplySetupChoice(g);
    GarageSetupList(g);
}

int RenameSetup(Screen* owner, intptr_t, intptr_t)
{
    if (!PersonalSetup())
        return 0;
    TextEntryDialog(owner, RenameSetupEntered, Msg(M_3g_newnmset), GARAGE_NAME_SIZE, 0,
                    ChoiceName(SetupChoice), 0, ENTRY_FILE, nullptr);
    return 0;
}

void RenameSetupEntered(Screen* owner, const char* name, int)
{
    GarageScreen& g = Self(owner);
    // The answer comes some time after the button was pressed, so the kind of choice is tested
    // again.
    if (!PersonalSetup())
        return;
    const std::string path = CheckNewName(g, name, true);
    if (path.empty())
        return;
    // Pending edits go into the file under its old name first, and the rename then carries them
    // along. The setup itself does not change, so it need not be applied again.
    SavePendingSetup(g);
    const std::string old = SetupPath(g.carCode, ChoiceName(SetupChoice));
    std::string error;
    if (!old.empty() && RenameFile(old.c_str(), path.c_str(), &error))
        SetChoice(SetupChoice, -1, name);
    else
        ShowDialogMessage(&g, error.c_str());
    GarageSetupList(g);
}

int DeleteSetup(Screen* owner, intptr_t, intptr_t)
{
    if (!PersonalSetup())
        return 0;
    QuestionDialog(owner, DeleteSetupAnswered, Msg(M_3a_deletset), ChoiceName(SetupChoice), 0, 0,
                   QUESTION_YES_NO_LATIN);
    return 0;
}

void DeleteSetupAnswered(Screen* owner, int, int)
{
    GarageScreen& g = Self(owner);
    if (!PersonalSetup())
        return;
    const std::string path = SetupPath(g.carCode, ChoiceName(SetupChoice));
    // When the file cannot be deleted, choice and edits stay as they are.
    if (path.empty() || !DeleteFile(path.c_str())) {
        ShowDialogMessage(&g, Msg(M_3a_setnodel));
        return;
    }
    g.setupsFirstRow = 0;
    // The edits belonged to the deleted file. A flag left set would show an undo button beside the
    // built-in setup chosen next.
    g.setupChanged = 0;
    SetChoice(SetupChoice, 0, "");
    ApplySetupChoice(g);
    GarageSetupList(g);
}

// Reads the choice again over the edited copy. There must be no save before it, as that would
// write the edits into the very file that undo reads.
int UndoSetup(Screen* owner, intptr_t, intptr_t)
{
    GarageScreen& g = Self(owner);
    ApplySetupChoice(g);
    g.setupChanged = 0;
    return 0;
}

int PickBuiltinColours(Screen* owner, intptr_t, intptr_t index)
{
    GarageScreen& g = Self(owner);
    SavePendingColours(g);
    g.coloursChanged = 0;
    SetChoice(ColoursChoice, int(index), "");
    // The profile entry takes the index and an empty name, the built-in form of the pair that
    // SetColourName writes.
    if (PlayerCarEntry* entry = SelectedPlayerCarEntry()) {
        entry->value = int32_t(index);
        entry->skin[0] = 0;
    }
    ApplyColourChoice(g);
    return 0;
}

int PickPersonalColours(Screen* owner, intptr_t, intptr_t row)
{
    GarageScreen& g = Self(owner);
    if (row < 0 || row >= g.colours.count)
        return 0;
    const char* name = g.colours.entries[row].name;
    if (std::strlen(name) >= size_t(GARAGE_NAME_SIZE)) {
        ShowDialogMessage(&g, Msg(M_3a_namelong));
        return 0;
    }
    // The name still points into the colours list. GarageLoadColours copies it into the choice and
    // does not rebuild the list before that.
    GarageLoadColours(name);
    return 0;
}

// Shared by the list and the text command, hence the use of the open garage instead of an owner.
// The result 1 says that the garage was open, not that the file could be read.
int GarageLoadColours(const char* name)
{
    if (!GarageScreenPtr || !name)
        return 0;
    GarageScreen& g = *GarageScreenPtr;
    SavePendingColours(g);
    g.coloursChanged = 0;
    SetColourName(name);
    // SetColourName has already stored the name in the profile. If the file cannot be read, the
    // entry is cleared so that it does not keep naming that file.
    if (ApplyColourChoice(g))
        ClearPlayerCarEntry(SelectedPlayerCarEntry());
    return 1;
}

int SkinFileButton(Screen* owner, intptr_t, intptr_t value)
{
    GarageScreen& g = Self(owner);
    if (!g.carCode[0]) {
        ShowDialogMessage(&g, Msg(M_3a_carninvl));
        return 0;
    }
    // Value 0 changes the skin of the current colours and so needs a personal file. Value 1
    // creates a file and is allowed from a built-in scheme too.
    if (value == 0 && !PersonalColours()) {
        ColoursAreDefault(g);
        return 0;
    }
    // Kept apart from skinConvertCount, because that field holds the number of waiting skins
    // during a conversion and cannot carry the request as well.
    skinDialogNew = value ? 1 : 0;
    if (Cfg.localSkinsDds) {
        // A count above 0 puts off the dialog: GarageSkinConvertStep opens it when the last skin
        // is done. With nothing to convert it opens at once below.
        g.skinConvertCount = SkinConvertStart(1);
        if (g.skinConvertCount > 0)
            return 0;
    }
    g.skinConvertCount = skinDialogNew ? 0 : -1;
    OpenSkinDialog(g);
    return 0;
}

void GarageSkinConvertStep(GarageScreen& g)
{
    if (SkinConvertNext(1) > 0)
        return;
    g.skinConvertCount = skinDialogNew ? 0 : -1;
    OpenSkinDialog(g);
}

void NewColoursFromSkin(Screen* owner, const char* fileName, int)
{
    GarageScreen& g = Self(owner);
    // At least one character must follow the code and underscore, so the shortest accepted name
    // has 5 characters.
    if (!fileName || std::strlen(fileName) < size_t(kCodePrefix + 1)) {
        ShowDialogMessage(&g, Msg(M_3a_colnonam));
        return;
    }
    SavePendingColours(g);
    char skin[GARAGE_NAME_SIZE];
    // The skin's name without the code also becomes the name of the colours, cut to 15 characters:
    // "ABC_stripes" gives "stripes".
    CopyTextField(skin, fileName + kCodePrefix, int(sizeof skin));
    const std::string path = ColourFilePath(g.carCode, skin);
    if (path.empty()) {
        ShowDialogMessage(&g, Msg(M_3a_colnonam));
        return;
    }
    // The current record is reused with a new skin and four grey colours, so any edits must have
    // been saved before this point.
    CopyTextField(g.colourRecord.skin, skin, int(sizeof g.colourRecord.skin));
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            g.colourRecord.colours[i][k] = kNewColourGrey;
    if (!SaveCarColours(g.colourRecord, path.c_str())) {
        AddMessage("Could not save colours", MSG_COLOUR_ERROR);
        return;
    }
    g.coloursChanged = 0;
    SetColourName(skin);
    g.coloursFirstRow = 0;
    CarInfoPageSet(kColoursPage);
    ApplyColourChoice(g);
    GarageSetupList(g);
}

void SkinChosen(Screen* owner, const char* fileName, int)
{
    GarageScreen& g = Self(owner);
    if (!fileName || std::strlen(fileName) <= size_t(kCodePrefix))
        return;
    CopyTextField(g.colourRecord.skin, fileName + kCodePrefix, int(sizeof g.colourRecord.skin));
    // The drawing data has its own copy of the colours, which must have the new skin before the
    // reload builds from it.
    if (CarDrawData* draw = GarageDraw())
        draw->colour = g.colourRecord;
    g.coloursChanged = 1;
    // Starts the countdown at its last step, so the reload runs when it next reaches 0. A
    // countdown already under way is left alone.
    if (g.skinReload == 0)
        g.skinReload = 1;
}

int UndoColours(Screen* owner, intptr_t, intptr_t)
{
    GarageScreen& g = Self(owner);
    ApplyColourChoice(g);
    g.coloursChanged = 0;
    return 0;
}

int RenameColours(Screen* owner, intptr_t, intptr_t)
{
    if (!PersonalColours())
        return 0;
    TextEntryDialog(owner, RenameColoursEntered, Msg(M_3h_newnmcol), GARAGE_NAME_SIZE, 0,
                    ChoiceName(ColoursChoice), 0, ENTRY_FILE, nullptr);
    return 0;
}

void RenameColoursEntered(Screen* owner, const char* name, int)
{
    GarageScreen& g = Self(owner);
    // The text command can change the colours while the dialog is open, and a file that cannot be
    // read leaves a built-in scheme chosen.
    if (!PersonalColours())
        return;
    const std::string path = CheckNewName(g, name, false);
    if (path.empty())
        return;
    SavePendingColours(g);
    const std::string old = ColourFilePath(g.carCode, ChoiceName(ColoursChoice));
    std::string error;
    // SetColourName is used rather than SetChoice, so that the profile entry follows the new file
    // name too.
    if (!old.empty() && RenameFile(old.c_str(), path.c_str(), &error))
        SetColourName(name);
    else
        ShowDialogMessage(&g, error.c_str());
    GarageSetupList(g);
}

int DeleteColours(Screen* owner, intptr_t, intptr_t)
{
    if (!PersonalColours())
        return 0;
    QuestionDialog(owner, DeleteColoursAnswered, Msg(M_3a_deletcol), ChoiceName(ColoursChoice), 0,
                   0, QUESTION_YES_NO_LATIN);
    return 0;
}

void DeleteColoursAnswered(Screen* owner, int, int)
{
    GarageScreen& g = Self(owner);
    if (!PersonalColours())
        return;
    const std::string path = ColourFilePath(g.carCode, ChoiceName(ColoursChoice));
    if (path.empty() || !DeleteFile(path.c_str())) {
        ShowDialogMessage(&g, Msg(M_3a_colnodel));
        return;
    }
    g.coloursFirstRow = 0;
    g.coloursChanged = 0;
    SetChoice(ColoursChoice, 0, "");
    // The profile entry still names the deleted file, so it is cleared along with the choice.
    ClearPlayerCarEntry(SelectedPlayerCarEntry());
    ApplyColourChoice(g);
    GarageSetupList(g);
}
