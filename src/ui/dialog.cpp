// The shared dialogs: the message and question dialog, the text-entry dialog with its file
// list and character map, the list-choice dialog, and the chat line opener.
#include "ui/dialog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"
#include "platform/window/window.h"
#include "sound/sound.h"
#include "ui/buttons.h"
#include "ui/chat.h"
#include "ui/commands.h"
#include "ui/font.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/rows.h"
#include "ui/text.h"
#include "ui/textentry.h"
#include "ui/uisettings.h"

// Runs three shared dialog screens, each the child of an owner screen, with an update function
// that adds its buttons anew on each run and a key handler. Openers fill the screen's fields and
// call DialogBegin; a click or key then closes through DialogEnd before the caller's callback
// runs, so the callback finds the owner free for another dialog. The entry dialog adds a state
// machine over the shared TextEntry text, in which EntryAccept and EntryCancel move between
// editing, renaming, questions and notices. Saved global flags nest, so stacked dialogs must close
// newest first.
MessageDialogScreen TheMessageDialog;
ChoiceDialogScreen TheChoiceDialog;
EntryDialogScreen TheEntryDialog;
// The pointer in this table may be null, so both users test it before reading or writing through
// it.
DialogServiceTable DialogServices;

namespace {

constexpr int SAMPLE_INVALID_KEY = 3;
constexpr int DIALOG_LAYER = 2;  // message lines beneath the dialog's buttons

// The 128-character rule: a longer or missing text becomes the empty text.
void CopyDialogText(char* out, const char* text)
{
    // The test includes the terminating zero: a text of DIALOG_TEXT_SIZE - 1 characters still
    // fits, one more blanks the whole text instead of cutting it.
    if (!text || std::strlen(text) >= size_t(DIALOG_TEXT_SIZE))
        text = "";
    std::snprintf(out, DIALOG_TEXT_SIZE, "%s", text);
}

// Opening and closing any of the dialogs: the message-list layering and the entry flag are
// saved and restored (a dialog may open over another, so both go back to what they were).
void DialogBegin(Screen* dialog, Screen* owner, Screen* (*update)(Screen*),
                 void (*onKey)(Screen*, int), int keyDownCodes, int* savedLayer,
                 int* savedEntryOpen)
{
    *savedLayer = DialogOpen;
    DialogOpen = DIALOG_LAYER;
    // The entry dialog passes null here and closes with 0, so it leaves the flag cleared instead
    // of restoring it.
    if (savedEntryOpen)
        *savedEntryOpen = TextEntryOpen;
    TextEntryOpen = 1;
    ScreenInit(dialog, owner, update, onKey, ScreenDefaultMouse, nullptr, keyDownCodes);
    SetActiveScreen(dialog);
    ScreenSetChild(owner, dialog);
}

// Undoes DialogBegin with the values it saved. The owner is made active again last, after the
// dialog is marked closed and unlinked.
void DialogEnd(Screen* dialog, int savedLayer, int savedEntryOpen)
{
    DialogOpen = savedLayer;
    TextEntryOpen = savedEntryOpen;
    Screen* owner = dialog->parent;
    dialog->open = 0;
    // The link is cleared only while it still points at this dialog, so a different child of the
    // owner is left alone.
    if (owner && owner->child == dialog)
        owner->child = nullptr;
    SetActiveScreen(owner);
}

// The panel behind a dialog: a plain box that lets clicks through.
void AddPanel(float y2)
{
    AddButton(nullptr, -0.42f, -0.47f, 0.42f, y2, 0, 0, 0, 0, BT_PUSH, nullptr, nullptr);
}

void AddLabel(Screen* owner, float x1, float y1, float x2, float y2, const char* text,
              const UiColour* colour, int latin)
{
    if (latin)
        AddButtonLatin(owner, x1, y1, x2, y2, 0, PtrWord(text), 0, 0, BT_LABEL, colour, nullptr);
    else
        AddButton(owner, x1, y1, x2, y2, 0, PtrWord(text), 0, 0, BT_LABEL, colour, nullptr);
}

// A coloured answer button: the click passes (owner, 0, id).
void AddAnswerAt(Screen* owner, float x1, float y1, float x2, float y2, int id, const char* text,
                 const UiColour* colour, ButtonCallback callback)
{
    AddButton(owner, x1, y1, x2, y2, id, PtrWord(text), 0, 0, BT_COLOURED, colour, callback);
}
void AddAnswer(Screen* owner, float x1, float x2, int id, const char* text, const UiColour* colour,
               ButtonCallback callback)
{
    AddAnswerAt(owner, x1, -0.29f, x2, -0.21f, id, text, colour, callback);
}

// ---- message dialog ----

void MessageAnswer(MessageDialogScreen* d, int positive)
{
    // The dialog closes before the callback runs, because MessageDialogOpen refuses an owner that
    // still has a child and a dialog that is still open. This lets one question lead straight to
    // the next.
    Screen* owner = d->parent;
    DialogEnd(d, d->savedLayer, d->savedEntryOpen);
    if (positive && d->callback)
        d->callback(owner, d->valueA, d->valueB);
}

// Id 0 is the Yes or OK of a question; id 1 is its No or Cancel, and also the lone OK of a plain
// message. Without a callback no click counts as positive.
int MessageButton(Screen* self, intptr_t, intptr_t id)
{
    auto* d = static_cast<MessageDialogScreen*>(self);
    if (d->open)
        MessageAnswer(d, d->callback && id == 0);
    return 0;
}

void MessageKey(Screen* self, int code)
{
    auto* d = static_cast<MessageDialogScreen*>(self);
    if (!d->open)
        return;
    if (d->callback) {
        // In a question a key other than Return or Y counts as No, so a stray key closes the
        // dialog without running the callback.
        MessageAnswer(d, code == KEY_RETURN || code == 'Y');
        return;
    }
    if (code == KEY_RETURN || code == KEY_ESCAPE || code == KEY_SPACE)
        MessageAnswer(d, 0);
}

Screen* MessageUpdate(Screen* self)
{
    auto* d = static_cast<MessageDialogScreen*>(self);
    if (!d->open)
        return nullptr;
    ScreenRunChild(d);
    // Quitting waits until the child is gone, so stacked dialogs close from the top down and each
    // restores its saved flags in turn. The question is then answered with No.
    if (QuitRequested && !d->child) {
        MessageAnswer(d, 0);
        return nullptr;
    }
    if (ScreenIsBusy(d))
        return d;
    AddPanel(-0.19f);
    AddLabel(d, -0.42f, -0.45f, 0.42f, -0.37f, d->text, &UiTitleGrey, 0);
    // An empty second line gets no label. The style also decides its drawing:
    // QUESTION_YES_NO_LATIN sends it through AddButtonLatin, while the first line goes through
    // AddButton whatever the style.
    if (d->text2[0])
        AddLabel(d, -0.42f, -0.37f, 0.42f, -0.29f, d->text2, &UiTextUnselected,
                 d->style == QUESTION_YES_NO_LATIN);
    if (d->callback) {
        const int okCancel = d->style == QUESTION_OK_CANCEL;
        AddAnswer(d, -0.35f, -0.15f, 1, Msg(okCancel ? M_3a_cancelbt : M_3a_small_no), &UiButtonRed,
                  MessageButton);
        AddAnswer(d, 0.15f, 0.35f, 0, Msg(okCancel ? M_3a_capitlok : M_3a_smallyes), &UiButtonGreen,
                  MessageButton);
    } else {
        AddAnswer(d, -0.13f, 0.13f, 1, Msg(M_3a_capitlok), &UiButtonGreen, MessageButton);
    }
    return d;
}

// ---- choice dialog ----

void ChoiceClose(ChoiceDialogScreen* d)
{
    DialogEnd(d, d->savedLayer, d->savedEntryOpen);
}

// Closes first and then reports the row, so the callback may open another dialog on the same
// owner. The index is checked against count because it is later used by callbacks as a position in
// the caller's list.
int ChoiceRow(Screen* self, intptr_t, intptr_t index)
{
    auto* d = static_cast<ChoiceDialogScreen*>(self);
    if (!d->open || index < 0 || index >= d->count)
        return 0;
    Screen* owner = d->parent;
    ChoiceClose(d);
    if (d->callback)
        d->callback(owner, d->userValue, int(index));
    return 0;
}

int ChoiceCancel(Screen* self, intptr_t, intptr_t)
{
    auto* d = static_cast<ChoiceDialogScreen*>(self);
    if (d->open)
        ChoiceClose(d);
    return 0;
}

// The key code is ignored: each key that arrives here cancels, and rows can be chosen by click
// alone.
void ChoiceKey(Screen* self, int)
{
    ChoiceCancel(self, 0, 0);
}

Screen* ChoiceUpdate(Screen* self)
{
    auto* d = static_cast<ChoiceDialogScreen*>(self);
    if (!d->open)
        return nullptr;
    ScreenRunChild(d);
    if (QuitRequested && !d->child) {
        ChoiceClose(d);
        return nullptr;
    }
    if (ScreenIsBusy(d))
        return d;
    // The panel grows by one row height per item and ends 0.04 below the Cancel button. With 5
    // items the rows run from -0.35 to -0.05, Cancel from -0.03 to 0.03, and the panel ends at
    // 0.07.
    AddPanel(-0.47f + 0.24f + 0.06f * float(d->count));
    AddLabel(d, -0.42f, -0.45f, 0.42f, -0.37f, d->title, &UiTitleGrey, 0);
    float y = -0.35f;
    for (int i = 0; i < d->count; i++, y += 0.06f)
        AddButton(d, -0.35f, y, 0.35f, y + 0.06f, i, PtrWord(d->items[i]), 0, 0, BT_PUSH,
                  i == d->current ? &UiTextSelected : &UiTextUnselected, ChoiceRow);
    AddAnswerAt(d, -0.13f, y + 0.02f, 0.13f, y + 0.08f, 0, Msg(M_3a_cancelbt), &UiButtonRed,
                ChoiceCancel);
    return d;
}

// ---- entry dialog ----

EntryDialogScreen& entry = TheEntryDialog;

// Decides which characters the text entry takes for a kind. Kinds not named here are the file
// kinds and get the file-name set.
int CharsetOfKind(int kind)
{
    switch (kind) {
    case ENTRY_TEXT: return CHARSET_ANY;
    case ENTRY_MASKED:
    case ENTRY_SINGLE: return CHARSET_SINGLE;
    default: return CHARSET_FILE;
    }
}

// Relies on the order of the ENTRY_ constants, with the file kinds side by side and ENTRY_SAVE
// last; a new kind must be placed with that in mind. DateKind leans on the same order.
bool ListKind(int kind)
{
    return kind >= ENTRY_FILE && kind <= ENTRY_SAVE;
}
bool DateKind(int kind)
{
    return kind >= ENTRY_LOAD;
}
bool HasList()
{
    return entry.pattern[0] && ListKind(entry.kind);
}

// A pattern names its file by one "%s" and has no other '%'.
bool PatternUsable(const char* pattern)
{
    // Only the first %s is accepted as the placeholder. "maps/%s.x" passes, while "%s/%s" and
    // "50%/%s" fail because each holds a second percent sign.
    const char* at = std::strstr(pattern, "%s");
    if (!at)
        return false;
    for (const char* p = pattern; *p; p++)
        if (*p == '%' && p != at)
            return false;
    return true;
}

// The pattern with the name in place of its %s.
std::string PatternPath(const char* name)
{
    // The name is put in as plain text, not through a format call, so a percent sign typed by the
    // user has no special effect. With "maps/%s.x" the name "old" gives "maps/old.x".
    std::string path(entry.pattern);
    const size_t at = path.find("%s");
    if (at != std::string::npos)
        path.replace(at, 2, name);
    return path;
}

// Renaming and deleting act only on a plain name inside the pattern's folder.
bool PlainName(const char* name)
{
    return IsPlainFileName(name);
}

int CodedLength()
{
    return int(std::strlen(TextEntry.coded));
}

// Brings the first name that begins with the typed text into view. It applies to the name order
// alone, and to lists longer than the visible rows; with no match the list stays where it was.
void ScrollToText()
{
    FileList& list = entry.list;
    if (entry.order != FILE_ORDER_NAME || list.count <= ENTRY_LIST_ROWS)
        return;
    const int i = FileListFindPrefix(&list, TextEntry.coded);
    if (i < 0)
        return;
    // Seven rows are kept above the match where possible: a match at 20 gives a first row of 13, a
    // match at 3 gives 0. The next line stops the list from scrolling past its last full page.
    const int first = i - 7 > 0 ? i - 7 : 0;
    list.firstVisible = first < list.count - ENTRY_LIST_ROWS ? first : list.count - ENTRY_LIST_ROWS;
}

// Rebuilds the file list from the pattern, the protected prefix and the sort order. TextEntryStart
// must have run before, since maxChars is read from TextEntry, and entry.state must already be
// set, since an empty load list replaces it with ES_NO_FILES.
void EntryReload()
{
    FileListFree(&entry.list);
    if (!HasList())
        return;
    // The star follows the prefix, so only names that start with it are listed. Prefix "ab" in the
    // pattern "maps/%s.x" searches for "maps/ab*.x"; the length limit keeps the read inside the
    // array.
    std::string withStar(entry.prefix, strnlen(entry.prefix, sizeof entry.prefix));
    withStar += '*';
    FileListBuild(&entry.list, PatternPath(withStar.c_str()).c_str(), entry.order,
                  TextEntry.maxChars, nullptr, 0, nullptr, 0);
    // The star also matches nothing at all, so a file named exactly like the prefix could be
    // listed; it is taken out again.
    if (entry.prefix[0])
        FileListRemove(&entry.list, entry.prefix);
    if (entry.kind == ENTRY_LOAD && entry.list.count == 0)
        entry.state = ES_NO_FILES;
    ScrollToText();
}

// Index of the listed name equal to the entered text; -1 none.
int MatchingRow()
{
    // The comparison ignores case, so "OLD" typed by hand selects the row "old" and makes Rename
    // and Delete available for it.
    for (int i = 0; i < entry.list.count; i++)
        if (EqualNoCase(entry.list.entries[i].name, TextEntry.coded))
            return i;
    return -1;
}

bool FileOfTextExists()
{
    return IsRegularFile(PatternPath(TextEntry.coded).c_str());
}

// Replaces the text but keeps the length limit, prefix and character set with which the dialog was
// opened.
void SetEntryText(const char* text)
{
    TextEntryStart(TextEntry.maxChars, text, entry.prefixLen, CharsetOfKind(entry.kind));
}

// Releases what the entry holds and then the screen itself. The 0 stands in for a saved entry
// flag, because the opener gave DialogBegin no place to save one. No callback runs here;
// EntryAccept calls it afterwards.
void EntryClose()
{
    FileListFree(&entry.list);
    ImeEntryEnd();
    DialogFkeySlot = 0;
    DialogEnd(&entry, entry.savedLayer, 0);
}

// Handles OK, Yes and Return for each state. Notices go back to where they came from, renames and
// deletes are carried out and return to editing, and an edit is checked before it is delivered.
// Saving over an existing file takes two passes: the first turns ES_EDIT into ES_OVERWRITE, the
// second skips the checks because the state is no longer ES_EDIT, and so reaches the callback.
void EntryAccept()
{
    switch (entry.state) {
    case ES_EXISTS: entry.state = ES_RENAME; return;
    case ES_NOT_FOUND:
    case ES_NO_NAME: entry.state = ES_EDIT; return;
    // With nothing to load, the acknowledgement closes the dialog and the callback is not called.
    case ES_NO_FILES: EntryClose(); return;
    default: break;
    }
    // Trimming comes before the name is checked, compared or delivered, so each step below sees
    // the same text.
    TextEntryTrim();
    const char* text = TextEntry.coded;
    switch (entry.state) {
    case ES_RENAME:
        // Both names are checked because both become part of a path. On failure the state stays
        // ES_RENAME, so the user can correct the name after the message.
        if (!PlainName(text) || !PlainName(entry.oldName)) {
            ShowDialogMessage(&entry, Msg(M_3a_invalchr));
            return;
        }
        // This test also catches an unchanged name, whose own file exists. Acknowledging the
        // notice returns to ES_RENAME with the typed text kept.
        if (PathExists(PatternPath(text).c_str())) {
            entry.state = ES_EXISTS;
            return;
        }
        RenameFile(PatternPath(entry.oldName).c_str(), PatternPath(text).c_str());
        // The state is set before the reload, not after, since EntryReload may change it to
        // ES_NO_FILES. The delete branch needs the same order, as it can remove the last file of a
        // load list.
        entry.state = ES_EDIT;
        EntryReload();
        return;
    case ES_DELETE:
        if (!PlainName(text)) {
            entry.state = ES_EDIT;
            ShowDialogMessage(&entry, Msg(M_3a_invalchr));
            return;
        }
        DeleteFile(PatternPath(text).c_str());
        entry.state = ES_EDIT;
        EntryReload();
        return;
    default: break;
    }
    if (entry.pattern[0] && entry.state == ES_EDIT) {
        if (entry.kind == ENTRY_SAVE) {
            // A negative prefix counts as 0 here. With a prefix of 3, a text of 3 characters is
            // still no name and gives ES_NO_NAME; with 0, only an empty text does.
            const int prefix = TextEntry.prefix > 0 ? TextEntry.prefix : 0;
            if (CodedLength() <= prefix) {
                entry.state = ES_NO_NAME;
                return;
            }
            if (FileOfTextExists()) {
                entry.state = ES_OVERWRITE;
                return;
            }
        } else if (entry.kind == ENTRY_LOAD && !FileOfTextExists()) {
            entry.state = ES_NOT_FOUND;
            return;
        }
    }
    // The text outlives the close: the callback may start another entry.
    char result[TEXT_ENTRY_MAX];
    // The callback receives a pointer to this local copy, which ends with the call, so a callback
    // that needs the text later must copy it.
    std::snprintf(result, sizeof result, "%s", text);
    Screen* owner = entry.parent;
    EntryCallback callback = entry.callback;
    const int userValue = entry.userValue;
    // Closing has to come before the callback, because TextEntryDialog refuses to open while
    // entry.open is set or the owner has a child.
    EntryClose();
    if (callback)
        callback(owner, result, userValue);
}

// Steps back one level: from a question or a rename to editing, and otherwise out of the dialog
// without a callback.
void EntryCancel()
{
    switch (entry.state) {
    case ES_RENAME:
        // The text was overtyped with the new name, so the name saved when the rename began is put
        // back.
        SetEntryText(entry.oldName);
        entry.state = ES_EDIT;
        return;
    case ES_DELETE:
    case ES_OVERWRITE: entry.state = ES_EDIT; return;
    default: EntryClose(); return;
    }
}

// The buttons of the entry dialog. The ids of the layout overlap (the answer's id is the
// opener's value + 1, which may equal a colour's or an order's id), so each group has its own
// click function.
int EntryAnswerClick(Screen*, intptr_t, intptr_t id)
{
    if (!entry.open)
        return 0;
    if (id == 0)
        EntryCancel();
    else
        EntryAccept();
    return 0;
}

int EntryColourClick(Screen*, intptr_t, intptr_t id)
{
    if (id >= 0 && id <= 8)
        TextEntry.colour = uint8_t(id);
    return 0;
}

// Id 10 is the date button and id 9 the name button of DrawFileList. The order is applied while
// the list is built, so a change needs a full reload.
int EntryOrderClick(Screen*, intptr_t, intptr_t id)
{
    entry.order = id == 10 ? FILE_ORDER_DATE : FILE_ORDER_NAME;
    EntryReload();
    return 0;
}

int EntryRenameDeleteClick(Screen*, intptr_t, intptr_t id)
{
    // Trimmed first so that oldName holds the same form of the name that EntryAccept will use.
    // Delete saves no name, since the text cannot be edited while its question is shown.
    TextEntryTrim();
    if (id == 11) {
        std::snprintf(entry.oldName, sizeof entry.oldName, "%s", TextEntry.coded);
        entry.state = ES_RENAME;
    } else {
        entry.state = ES_DELETE;
    }
    return 0;
}

int CodePageCount()
{
    // At least one page is reported, which keeps the highest index in CodePageChosen at 0 or
    // above.
    const int n = FontCodePagesInUse();
    return n > 0 ? n : 1;
}

const char* CodePageName(int index)
{
    if (index < 0 || index >= FONT_CODE_PAGES)
        index = 0;
    // The page names must stand in the message table one after another in code page order,
    // starting at M_3h_cp_latin.
    return Msg(MessageId(M_3h_cp_latin + index));
}

// The choice list offers FONT_CODE_PAGES names, which may be more than are in use, so the row is
// limited to the last page in use. With 5 pages in use, row 8 selects page 4.
void CodePageChosen(Screen*, int, int index)
{
    const int last = CodePageCount() - 1;
    KeyboardCodePage = index < 0 ? 0 : index > last ? last : index;
}

// The code pages for which DrawEntryTools adds the input method button.
bool AsianCodePage(int cp)
{
    return cp == 4 || cp == 7 || cp == 8 || cp == 9;
}

int EntryToolClick(Screen*, intptr_t, intptr_t id)
{
    switch (id) {
    case -1: {
        // Static because ChoiceDialog keeps the pointer to this array and reads it on each update,
        // long after this function has returned.
        static const char* names[FONT_CODE_PAGES];
        for (int i = 0; i < FONT_CODE_PAGES; i++)
            names[i] = CodePageName(i);
        ChoiceDialog(&entry, CodePageChosen, Msg(M_3g_seldefcp), names, FONT_CODE_PAGES, 0,
                     KeyboardCodePage);
        return 0;
    }
    case -2:
        entry.charMap = !entry.charMap;
        // The chosen lead byte is dropped with each toggle, so the map reopens without its second
        // grid.
        entry.leadByte = 0;
        return 0;
    case -3:
        // An active input method can be switched off in any kind of entry, but switching it on is
        // refused with a sound for masked and single-byte entries.
        if (ImeActive())
            SetIMMStatus(0);
        else if (entry.kind == ENTRY_MASKED || entry.kind == ENTRY_SINGLE)
            PlayUiSample(SAMPLE_INVALID_KEY);
        else
            SetIMMStatus(1);
        return 0;
    default: return 0;
    }
}

// The first click on a row copies its name into the text; a click on the row whose name is already
// entered accepts it, so clicking twice chooses a file.
int EntryRowClick(Screen*, intptr_t, intptr_t index)
{
    if (index < 0 || index >= entry.list.count)
        return 0;
    const char* name = entry.list.entries[index].name;
    if (EqualNoCase(name, TextEntry.coded)) {
        EntryAccept();
    } else {
        char copy[FILE_NAME_MAX];
        std::snprintf(copy, sizeof copy, "%s", name);
        SetEntryText(copy);
    }
    return 0;
}

// Gives null when the current code page has no table, in which case the callers neither draw nor
// insert a character.
const FontTable* EntryFontTable()
{
    if (KeyboardCodePage < 0 || KeyboardCodePage >= int(FontTables.size()))
        return nullptr;
    return &FontTables[size_t(KeyboardCodePage)];
}

int CharCellClick(Screen*, intptr_t, intptr_t value)
{
    const FontTable* table = EntryFontTable();
    if (!table)
        return 0;
    // A cell of the second grid carries lead and trail byte in one value: 0xA440 splits into 0xA4
    // and 0x40. A cell of the first grid is below 256, so its lead is 0.
    const int lead = int(value >> 8), ch = int(value & 0xFF);
    if (lead) {
        InsertCharCp(lead, ch, KeyboardCodePage, TextEntry.colour);
    } else if (table->Entry(uint8_t(ch)).flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE)) {
        // Clicking a lead byte inserts nothing yet. It opens that byte's second grid, and clicking
        // the same one again closes it.
        entry.leadByte = entry.leadByte == ch ? 0 : uint8_t(ch);
    } else {
        InsertCharCp(ch, 0, KeyboardCodePage, TextEntry.colour);
    }
    ScrollToText();
    return 0;
}

// Lays out the characters 32 to 255 in 16 columns, and below them the trail bytes of the chosen
// lead byte. Both grids must fit the heights in EntryPanelBottom: 14 rows end at 0.44 within 0.46,
// and 12 trail rows end at 0.99 within 1.0.
void DrawCharacterMap()
{
    const FontTable* table = EntryFontTable();
    if (!table)
        return;
    for (int ch = 32; ch < 256; ch++) {
        // Character 65 is cell 33, which is column 1 of row 2, at x -0.30625 and y -0.10.
        const int cell = ch - 32;
        const float x = -0.35f + 0.04375f * float(cell % 16),
                    y = -0.19f + 0.045f * float(cell / 16);
        const FontMapEntry& e = table->Entry(uint8_t(ch));
        const bool lead = e.flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE);
        if (lead)
            AddButton(&entry, x, y, x + 0.04375f, y + 0.045f, ch, 0, ch, e.flags, BT_CHAR_CELL,
                      ch == entry.leadByte ? &UiTextSelected : &UiTextUnselected, CharCellClick);
        else if (ch != 95 && e.slot != 0)
            AddButton(&entry, x, y, x + 0.04375f, y + 0.045f, ch, e.slot, e.accent, 0, BT_CHAR_CELL,
                      &UiTextUnselected, CharCellClick);
    }
    if (!entry.leadByte)
        return;
    const FontMapEntry& e = table->Entry(entry.leadByte);
    // For a lead byte with a page, slot is an index into DbPages. A lead byte without one, or with
    // a page that is not loaded, shows no second grid.
    if (!(e.flags & FONTMAP_LEAD_PAGE) || e.slot >= DbPages.size())
        return;
    const DbPage& page = DbPages[e.slot];
    // The page's entries begin at trail byte 64, hence the shift by 64 for both the entry and the
    // cell. Entries with no unit leave a gap in the grid.
    for (int trail = 64; trail < 256; trail++) {
        if (!page.entries[trail - 64].unit)
            continue;
        const int cell = trail - 64;
        const float x = -0.35f + 0.04375f * float(cell % 16), y = 0.45f + 0.045f * float(cell / 16);
        AddButton(&entry, x, y, x + 0.04375f, y + 0.045f, entry.leadByte << 8 | trail,
                  entry.leadByte, trail, 128, BT_CHAR_CELL, &UiTextUnselected, CharCellClick);
    }
}

// The eight text colours (bit 0 red, bit 1 green, bit 2 blue) and the default.
const UiColour kTextColours[9] = {{0, 0, 0, 0},     {255, 0, 0, 0},     {0, 255, 0, 0},
                                  {255, 255, 0, 0}, {0, 0, 255, 0},     {255, 0, 255, 0},
                                  {0, 255, 255, 0}, {255, 255, 255, 0}, {200, 200, 200, 0}};

// Shows one page of the input method's candidates to the right of the panel, numbered from 1 on
// each page, with the position in the whole list below.
void DrawCandidates()
{
    const ImeCandidates& c = TextEntry.candidates;
    const int count = c.count < IME_CANDIDATES_MAX ? c.count : IME_CANDIDATES_MAX;
    if (count <= 0)
        return;
    const int pageSize = c.pageSize > 0 ? c.pageSize : count;
    // Integer division finds the start of the page holding the selection: selection 12 with 9 to a
    // page gives 9, so the selected row is numbered 4.
    const int first = c.selection / pageSize * pageSize;
    const int cp = KeyboardCodePage;
    float widest = 0.1f;
    for (int i = first; i < count && i < first + pageSize; i++) {
        const float w = TextWidth(c.text[i], 0.03f, cp);
        widest = w > widest ? w : widest;
    }
    // One static buffer per candidate, so the number texts stay in place after this function
    // returns and do not overwrite each other.
    static char numbers[IME_CANDIDATES_MAX][12];
    float y = -0.47f;
    for (int i = first; i < count && i < first + pageSize; i++, y += 0.06f) {
        std::snprintf(numbers[i], sizeof numbers[i], "%d", i - first + 1);
        const UiColour* colour = i == c.selection ? &UiTextSelected : &UiTextUnselected;
        AddLabel(&entry, 0.42f, y, 0.47f, y + 0.06f, numbers[i], colour, 0);
        AddButton(&entry, 0.47f, y, 0.47f + widest, y + 0.06f, 0, PtrWord(c.text[i]), 0, 0,
                  BT_LABEL, colour, nullptr);
        // This writes to the last entry of Buttons and so must directly follow the AddButton call
        // it belongs to.
        Buttons[ButtonCount - 1].codePage = uint8_t(cp);
    }
    std::snprintf(entry.counterText, sizeof entry.counterText, "%d / %d", c.selection + 1, count);
    AddLabel(&entry, 0.47f, y, 0.47f + widest, y + 0.06f, entry.counterText, &UiTextUnselected, 0);
}

// Questions and notices take the place of the title. Editing keeps the opener's title, and so does
// ES_NO_FILES, whose message appears in the entry line instead.
const char* EntryTitleLine()
{
    switch (entry.state) {
    case ES_RENAME: return Msg(M_3g_newnamef);
    case ES_DELETE: return Msg(M_3g_deleteex);
    case ES_OVERWRITE: return Msg(M_3a_overwrex);
    case ES_EXISTS: return Msg(M_3g_filealre);
    case ES_NOT_FOUND: return Msg(M_3g_cnotfind);
    case ES_NO_NAME: return Msg(M_3a_nosvnonm);
    default: return entry.title;
    }
}

float EntryPanelBottom()
{
    // States after ES_RENAME are questions and notices, which show neither map nor list. This and
    // the editing tests elsewhere rely on ES_EDIT and ES_RENAME coming first in the enumeration.
    if (entry.state > ES_RENAME)
        return -0.19f;
    if (entry.charMap)
        return entry.leadByte ? 1.0f : 0.46f;
    if (HasList()) {
        const int rows = entry.list.count < ENTRY_LIST_ROWS ? entry.list.count : ENTRY_LIST_ROWS;
        // The heading and margins take 0.1 and each row 0.06. Ten rows starting at -0.11 end at
        // 0.49, with the panel at 0.51.
        return -0.19f + 0.1f + 0.06f * float(rows);
    }
    return -0.19f;
}

void DrawEntryLine()
{
    const float x1 = -0.42f, y1 = -0.37f, x2 = 0.42f, y2 = -0.29f;
    if (entry.state == ES_NO_FILES) {
        AddLabel(&entry, x1, y1, x2, y2, Msg(M_3g_nofilesl), &UiTextString, 0);
        return;
    }
    const int editing = entry.state <= ES_RENAME;
    // A question or notice still shows the entered name, but the offset of -1 replaces the editing
    // position.
    const int cursor = editing ? TextEntry.cursorOffset : -1;
    const int type = entry.kind == ENTRY_MASKED ? BT_HIDDEN_CURSOR : BT_TEXT_CURSOR;
    AddButton(&entry, x1, y1, x2, y2, 0, PtrWord(TextEntry.coded), cursor, 0, type, &UiTextString,
              nullptr);
}

void DrawFileList()
{
    // Kinds with dates get a wider list with a second column and the date button; the others get
    // one column and can be sorted by name alone.
    const int dated = DateKind(entry.kind);
    const float x1 = dated ? -0.4f : -0.35f, nameX2 = dated ? 0.1f : 0.35f;
    const float dateX2 = dated ? 0.4f : 0.0f;
    AddButton(&entry, x1, -0.19f, nameX2, -0.13f, 9, PtrWord(Msg(M_3a_namesort)), 0, 0, BT_PUSH,
              entry.order == FILE_ORDER_NAME ? &UiTextSelected : &UiTextUnselected,
              EntryOrderClick);
    if (dated)
        AddButton(&entry, nameX2, -0.19f, dateX2, -0.13f, 10, PtrWord(Msg(M_3a_datesort)), 0, 0,
                  BT_PUSH, entry.order == FILE_ORDER_DATE ? &UiTextSelected : &UiTextUnselected,
                  EntryOrderClick);
    FileListRows(&entry.list, &entry, EntryRowClick, x1, nameX2, dateX2, -0.11f, 0.06f,
                 ENTRY_LIST_ROWS, MatchingRow());
}

void DrawEntryTools()
{
    const int cp = KeyboardCodePage;
    const float y1 = -0.29f, y2 = -0.25f;
    float codePageRight = 0.1f;
    // The input method button takes the strip from 0.07 to 0.1, so the code page button is
    // shortened to end where it begins.
    if (AsianCodePage(cp)) {
        const UiColour* colour = &UiTextUnselected;
        const char* label = "";
        TextEntryColours(&colour, &label);
        AddButton(&entry, 0.07f, y1, 0.1f, y2, -3, PtrWord(label), 0, 0, BT_PUSH, colour,
                  EntryToolClick);
        codePageRight = 0.07f;
    }
    AddButton(&entry, -0.13f, y1, codePageRight, y2, -1, PtrWord(CodePageName(cp)), 0, 0, BT_PUSH,
              &UiTextUnselected, EntryToolClick);
    AddButton(&entry, 0.1f, y1, 0.13f, y2, -2, PtrWord("?"), 0, 0, BT_PUSH,
              entry.charMap ? &UiTextSelected : &UiTextUnselected, EntryToolClick);
    // The Chinese input method's name, while the layout notice lasts.
    if ((cp == CODEPAGE_TRADITIONAL_CHINESE || cp == CODEPAGE_SIMPLIFIED_CHINESE) &&
        KeyboardLayoutName[0] && KeyboardLayoutNameTime > 0)
        AddLabel(&entry, -0.42f, -0.25f, 0.42f, -0.21f, KeyboardLayoutName, &UiTextUnselected, 0);
}

// Runs one frame: pending input and function keys first, then the child dialog, then the buttons
// for the current state. It returns null once the dialog has closed and the screen itself while it
// stays open.
Screen* EntryUpdate(Screen* self)
{
    if (!entry.open)
        return nullptr;
    if (TextEntry.candidatesChanged)
        RefreshCandidates();
    // Written back on each update, which holds the flag at the value it had when the dialog
    // opened.
    if (DialogServices.zoRudButtonsShown)
        *DialogServices.zoRudButtonsShown = entry.zoRudButtons;
    // A function key is left alone while a child dialog is open. When TextEntryHotkeyLine reports
    // a line, it is accepted as if Return had been pressed, which may close the dialog, hence the
    // test that follows.
    if (!entry.child && DialogFkeySlot && TextEntryHotkeyLine()) {
        EntryAccept();
        if (!entry.open)
            return nullptr;
    }
    ScreenRunChild(self);
    if (QuitRequested && !entry.child) {
        EntryClose();
        return nullptr;
    }
    if (ScreenIsBusy(self))
        return self;

    AddPanel(EntryPanelBottom());
    AddLabel(&entry, -0.42f, -0.45f, 0.42f, -0.37f, EntryTitleLine(), &UiTitleGrey, 0);
    DrawEntryLine();
    const int id = entry.userValue + 1;
    switch (entry.state) {
    case ES_DELETE:
    case ES_OVERWRITE:
        AddAnswer(&entry, -0.35f, -0.15f, 0, Msg(M_3a_small_no), &UiButtonRed, EntryAnswerClick);
        AddAnswer(&entry, 0.15f, 0.35f, id, Msg(M_3a_smallyes), &UiButtonGreen, EntryAnswerClick);
        // Questions and notices end here, so their text cannot be changed through the map, the
        // list or the tools while an answer is awaited.
        return self;
    case ES_EDIT:
    case ES_RENAME:
        AddAnswer(&entry, -0.35f, -0.15f, 0, Msg(M_3a_cancelbt), &UiButtonRed, EntryAnswerClick);
        AddAnswer(&entry, 0.15f, 0.35f, id, Msg(M_3a_capitlok), &UiButtonGreen, EntryAnswerClick);
        break;
    default:
        AddAnswer(&entry, -0.13f, 0.13f, 1, Msg(M_3a_capitlok), &UiButtonGreen, EntryAnswerClick);
        return self;
    }
    if (KeyboardLayoutNameTime > 0)
        KeyboardLayoutNameTime -= FrameRealMs;
    // The colour boxes share their strip with the layout notice, so they wait until its time has
    // run out.
    if (CtrlState && KeyboardLayoutNameTime <= 0) {
        for (int i = 0; i <= 8; i++) {
            const float x = -0.1f + 0.0222f * float(i);
            AddButton(&entry, x, -0.24f, x + 0.0222f, -0.21f, i,
                      TextEntry.colour == i ? PtrWord("") : 0, 0, 0, BT_COLOUR_BOX,
                      &kTextColours[i], EntryColourClick);
        }
    }
    if (entry.charMap)
        DrawCharacterMap();
    else if (HasList())
        DrawFileList();
    // Rename and Delete use the same area as the tools and the colour boxes, so they appear only
    // for a listed name, in plain editing and with Ctrl up; otherwise the tools are drawn.
    if (DateKind(entry.kind) && HasList() && MatchingRow() >= 0 && !CtrlState &&
        entry.state == ES_EDIT) {
        AddButton(&entry, -0.13f, -0.29f, 0.13f, -0.25f, 11, PtrWord(Msg(M_3g_rename_b)), 0, 0,
                  BT_PUSH, &UiTextUnselected, EntryRenameDeleteClick);
        AddButton(&entry, -0.13f, -0.25f, 0.13f, -0.21f, 12, PtrWord(Msg(M_3a_del_butt)), 0, 0,
                  BT_PUSH, &UiTextUnselected, EntryRenameDeleteClick);
    } else {
        DrawEntryTools();
    }
    // Added after the other buttons, and only while editing or renaming, since the other states
    // have returned by now.
    DrawCandidates();
    return self;
}

void EntryKey(Screen*, int code)
{
    if (!entry.open)
        return;
    if (entry.state == ES_DELETE || entry.state == ES_OVERWRITE) {
        // Letters are raised to capitals so that y and Y both mean Yes; a key other than these and
        // Return counts as No.
        const int upper = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
        if (upper == KEY_RETURN || upper == 'Y')
            EntryAccept();
        else
            EntryCancel();
        return;
    }
    if (entry.state > ES_RENAME) {
        // A notice has a single answer, so Escape and Space acknowledge it as Return does, and
        // other keys are ignored.
        if (code == KEY_RETURN || code == KEY_ESCAPE || code == KEY_SPACE)
            EntryAccept();
        return;
    }
    FileList& list = entry.list;
    switch (code) {
    case KEY_RETURN: EntryAccept(); return;
    case KEY_ESCAPE: EntryCancel(); return;
    case EDIT_PAGEUP:
        // Paging moves by 15 rows and stops at either end: from row 20, two steps up give 5 and
        // then 0. Lists that fit the visible rows do not move.
        if (list.count > ENTRY_LIST_ROWS)
            list.firstVisible = list.firstVisible > 15 ? list.firstVisible - 15 : 0;
        return;
    case EDIT_PAGEDOWN:
        if (list.count > ENTRY_LIST_ROWS) {
            const int last = list.count - ENTRY_LIST_ROWS;
            list.firstVisible = list.firstVisible + 15 < last ? list.firstVisible + 15 : last;
        }
        return;
    case EDIT_COPY:
        // The copy key is dropped in a masked entry, so it cannot take out the hidden text.
        if (entry.kind != ENTRY_MASKED)
            TextEntryKey(code);
        return;
    default:
        TextEntryKey(code);
        ScrollToText();
        return;
    }
}

}  // namespace

// ---- openers ----

void MessageDialogOpen(MessageDialogScreen* dialog, Screen* owner, QuestionCallback callback,
                       const char* text, const char* text2, int valueA, int valueB, int style)
{
    // Without graphics the first text goes to the message list. The callback is not run, so a
    // caller must not count on getting an answer.
    if (!GraphicsWanted) {
        AddMessage(text ? text : "", MSG_COLOUR_ERROR);
        return;
    }
    if (!dialog || !owner || owner->child || dialog->open)
        return;
    // The texts are copied because callers may pass short-lived buffers, as ShowDialogPrintf does
    // with its local array.
    CopyDialogText(dialog->text, text);
    CopyDialogText(dialog->text2, text2);
    dialog->callback = callback;
    dialog->valueA = valueA;
    dialog->valueB = valueB;
    dialog->style = uint8_t(style >= 0 && style <= QUESTION_OK_CANCEL ? style : QUESTION_YES_NO);
    DialogBegin(dialog, owner, MessageUpdate, MessageKey, 1, &dialog->savedLayer,
                &dialog->savedEntryOpen);
}

void QuestionDialog(Screen* owner, QuestionCallback callback, const char* text, const char* text2,
                    int valueA, int valueB, int style)
{
    // Checked here as well, ahead of the graphics test in MessageDialogOpen, so an owner that
    // already has a child gets neither a dialog nor a message line.
    if (owner && owner->child)
        return;
    MessageDialogOpen(&TheMessageDialog, owner, callback, text, text2, valueA, valueB, style);
}

// The message dialog serves when the screen can take it; the message list otherwise.
static bool DialogUsable(Screen* screen)
{
    return screen && !screen->child && GraphicsWanted && !TheMessageDialog.open;
}

void ShowDialogMessage(Screen* screen, const char* text)
{
    if (DialogUsable(screen))
        MessageDialogOpen(&TheMessageDialog, screen, nullptr, text, nullptr, 0, 0, 0);
    else
        AddMessage(text ? text : "", MSG_COLOUR_ERROR);
}

void ShowDialogMessagePair(Screen* screen, const char* a, const char* b)
{
    ShowDialogPrintf(screen, "%s %s", a ? a : "", b ? b : "");
}

void ShowDialogPrintf(Screen* screen, const char* format, ...)
{
    char text[DIALOG_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    // Overlong output is cut to fit the buffer, so it passes the length rule of CopyDialogText,
    // where a longer text given directly to ShowDialogMessage would come out blank.
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    ShowDialogMessage(screen, text);
}

void ShowDialogTwoLines(Screen* screen, const char* text, const char* name)
{
    if (DialogUsable(screen))
        MessageDialogOpen(&TheMessageDialog, screen, nullptr, text, name, 0, 0,
                          QUESTION_YES_NO_LATIN);
    else
        AddMessageName(text ? text : "", name ? name : "", MSG_COLOUR_ERROR);
}

// Title and items are kept as pointers, so the caller must keep them valid until the dialog
// closes. A request that cannot be shown is dropped without a call to the callback, and items
// beyond CHOICE_ITEMS_MAX are cut off.
void ChoiceDialog(Screen* owner, ChoiceCallback callback, const char* title,
                  const char* const* items, int count, int userValue, int current)
{
    if (!owner || owner->child || !GraphicsWanted || TheChoiceDialog.open)
        return;
    if (count < 0 || (count > 0 && !items))
        return;
    ChoiceDialogScreen& d = TheChoiceDialog;
    d.callback = callback;
    d.title = title ? title : "";
    d.items = items;
    d.count = count < CHOICE_ITEMS_MAX ? count : CHOICE_ITEMS_MAX;
    d.userValue = userValue;
    d.current = current;
    DialogBegin(&d, owner, ChoiceUpdate, ChoiceKey, 1, &d.savedLayer, &d.savedEntryOpen);
}

// Returns the entry screen when it opened and the owner when it was refused. An unknown kind
// becomes plain text, and an unusable or overlong pattern is treated as none, which also turns off
// the file checks in EntryAccept.
Screen* TextEntryDialog(Screen* owner, EntryCallback callback, const char* title, int maxChars,
                        int userValue, const char* initialText, int prefixLen, int kind,
                        const char* pattern)
{
    if (!owner || owner->child || !GraphicsWanted || entry.open)
        return owner;
    if (kind < ENTRY_TEXT || kind > ENTRY_SAVE)
        kind = ENTRY_TEXT;
    if (!initialText)
        initialText = "";
    // A pattern fills its %s with the typed name; anything else is no pattern.
    const bool listed =
        pattern && PatternUsable(pattern) && std::strlen(pattern) < sizeof entry.pattern;
    if (listed && maxChars > FILE_NAME_MAX)
        maxChars = FILE_NAME_MAX;
    // The final limit lies between 1 and TEXT_ENTRY_MAX, after a file entry has first been held to
    // FILE_NAME_MAX.
    maxChars = maxChars < 1 ? 1 : maxChars > TEXT_ENTRY_MAX ? TEXT_ENTRY_MAX : maxChars;

    entry.callback = callback;
    CopyDialogText(entry.title, title);
    TextEntryStart(maxChars, initialText, prefixLen, CharsetOfKind(kind));
    entry.prefixLen = prefixLen;
    std::memset(entry.prefix, 0, sizeof entry.prefix);
    // The first prefixLen characters of the initial text become the prefix: 3 with "abcdef" stores
    // "abc". A zero, negative or overlong length leaves it empty, and the list is then not
    // narrowed.
    if (prefixLen > 0 && prefixLen < int(sizeof entry.prefix))
        std::snprintf(entry.prefix, size_t(prefixLen) + 1, "%s", initialText);
    entry.userValue = userValue;
    std::snprintf(entry.pattern, sizeof entry.pattern, "%s", listed ? pattern : "");
    entry.kind = uint8_t(kind);
    entry.list.firstVisible = 0;
    entry.order = FILE_ORDER_DATE;
    entry.state = ES_EDIT;
    entry.oldName[0] = 0;
    entry.leadByte = 0;
    entry.zoRudButtons = DialogServices.zoRudButtonsShown ? *DialogServices.zoRudButtonsShown : 0;
    // A function key pressed under an earlier dialog is not for this entry.
    DialogFkeySlot = 0;
    FileListFree(&entry.list);
    DialogBegin(&entry, owner, EntryUpdate, EntryKey, 0, &entry.savedLayer, nullptr);
    if (listed) {
        // Sorting starts by date, except for a save without a suggested name, which starts by
        // name. The order must be set before the reload that uses it.
        if (kind == ENTRY_SAVE && !initialText[0])
            entry.order = FILE_ORDER_NAME;
        EntryReload();
        // The map takes precedence over the list in EntryUpdate, so it is turned off here to let
        // the files show. Entries without a pattern keep the map as it was last left.
        entry.charMap = 0;
    }
    // Masked and single-byte entries and command lines keep the input method closed; its
    // state is remembered for the next ordinary entry.
    if (kind == ENTRY_MASKED || kind == ENTRY_SINGLE || initialText[0] == '/') {
        if (ImeActive()) {
            // The page is stored one higher than its number, so page 0 is remembered as 1. It must
            // be stored before the input method is closed.
            TextEntry.rememberedState = uint8_t(KeyboardCodePage + 1);
            SetIMMStatus(0);
        }
    } else {
        ImeEntryBegin();
    }
    if (KeyboardCodePage >= CodePageCount())
        KeyboardCodePage = 0;
    return &entry;
}

void OpenChatEntry(Screen* owner, const char* initialText)
{
    if (!ChatRateOk())
        return;
    // The -1 sets no prefix in the dialog, since the prefix copy and the save check both look for
    // a positive length. It is passed on to TextEntryStart.
    const int protect = initialText && initialText[0] ? -1 : 0;
    TextEntryDialog(
        owner, [](Screen*, const char* text, int) { RunCommand(text); }, Msg(M_3a_entermsg),
        TEXT_ENTRY_MAX, 0, initialText, protect, ENTRY_TEXT, nullptr);
}

// Closes the open shared dialogs without running a callback. The order matters for the saved
// layer: if it was 0 before the entry and a choice opened above it, closing the choice restores 2
// and closing the entry restores 0; the reverse would leave 2 behind.
void DialogsReset()
{
    // Newest first: the choice and message dialogs may sit over the entry dialog.
    if (TheChoiceDialog.open)
        ChoiceClose(&TheChoiceDialog);
    if (TheMessageDialog.open)
        DialogEnd(&TheMessageDialog, TheMessageDialog.savedLayer, TheMessageDialog.savedEntryOpen);
    if (entry.open)
        EntryClose();
}
