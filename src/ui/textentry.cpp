/*
 * Holds the text line being edited as a row of cells (character, code page, colour) and rebuilds
 * the coded text from it. TextEntryStart sets the line up; typed, pasted and hotkey characters
 * then meet in InsertCharCp, where Compose encodes the row and an insertion that makes the line
 * too long is undone. Code that changes cells or the cursor directly has to run Compose
 * afterwards, since coded, cursorOffset and roomLeft are derived from them. The input method's
 * unfinished text is kept apart from the cells in the same TextEntry state, from where ui/text.cpp
 * draws it at the cursor.
 */
#include "ui/textentry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/strings.h"
#include "platform/window/window.h"
#include "race/ainames.h"
#include "sound/sound.h"
#include "ui/dialog.h"
#include "ui/font.h"
#include "ui/interface.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/uisettings.h"

TextEntryState TextEntry;
// Counted from 1, with 0 for none; TextEntryHotkeyLine takes the value and clears it.
int DialogFkeySlot = 0;
int TextEntryInvalidKeys = 0;

namespace {

constexpr int kSampleInvalidKey = 3;
// Longest coded command line (a line starting with '/' other than "/me ").
constexpr int kCommandBytes = 63;
// Characters taken from the clipboard at most.
constexpr int kPasteChars = TEXT_ENTRY_MAX - 1;
// Characters that file names cannot hold, and the letters that stand for them after ^.
constexpr char kFileUnsafe[] = "*:\\<?>/\"|";
// Parallel to kFileUnsafe, and in step with the tables in MapCodeLetter: if the orders differed, a
// name would read back with other characters.
constexpr char kFileEscapes[] = "acdlqrstv";
// The font's native-script sign: the input method's label while it converts.
constexpr char kNativeSign[] = "\x95";

void InvalidKey()
{
    TextEntryInvalidKeys++;
    PlayUiSample(kSampleInvalidKey);
}

// The row ends at the first cell whose ch is 0, so the cells behind the last character must be
// kept cleared, as LayoutCells and DeleteCell do.
int CellCount(const TextCell* cells)
{
    int n = 0;
    while (n < TEXT_ENTRY_MAX && cells[n].ch)
        n++;
    return n;
}

int CellCount()
{
    return CellCount(TextEntry.cells);
}

// Whether two code pages show the cell's character with the same glyph, so that no code-page
// switch is needed for it.
bool SameGlyph(int a, int b, const TextCell& cell)
{
    if (a < 0 || b < 0 || a >= int(FontTables.size()) || b >= int(FontTables.size()))
        return false;
    const FontMapEntry& x = FontTables[size_t(a)].Entry(cell.ch);
    const FontMapEntry& y = FontTables[size_t(b)].Entry(cell.ch);
    return x.slot == y.slot && x.accent == y.accent && x.flags == y.flags;
}

// Cells of a coded text into out (TEXT_ENTRY_MAX cells), at most maxCells; page the code page
// the text starts in.
int LayoutCells(const char* text, int size, int page, TextCell* out, int maxCells)
{
    const int defaultPage = std::clamp(page, 0, FONT_CODE_PAGES - 1);
    page = defaultPage;
    // Colour 8 stands for the drawing call's own colour, 0 to 7 for the colour bits.
    int colour = 8, n = 0;
    for (int i = 0; i < size && text[i] && n < maxCells;) {
        auto b = uint8_t(text[i]);
        bool escaped = false;
        if (b == '^') {
            const auto next = uint8_t(i + 1 < size ? text[i + 1] : 0);
            if (next == 0) {
                i++;  // a caret at the very end is a character
            } else if (next >= '0' && next <= '7') {
                colour = next - '0';
                i += 2;
                continue;
            } else if (next == '8' || next == '9' || next == ':') {
                colour = 8;
                // ^8 goes back to the page the text started in, ^: to page 0, and ^9 leaves the
                // page as it is.
                page = next == '8' ? defaultPage : next == ':' ? 0 : page;
                i += 2;
                continue;
            } else {
                int letterPage = -1;
                const int mapped = MapCodeLetter(next, &letterPage);
                i += 2;
                if (letterPage >= 0) {
                    page = letterPage;
                    continue;
                }
                // Marked as escaped so that a byte with a lead byte's value does not swallow the
                // character after it.
                b = uint8_t(mapped);
                escaped = true;
            }
        } else {
            i++;
        }
        if (b < 32)
            continue;
        TextCell cell{b, uint8_t(page), uint8_t(colour), 0};
        // i has already moved past the lead byte, so text[i] is the trail. If that is below 32 the
        // lead byte is dropped and the other byte is read again on the next turn.
        if (!escaped && CodePageLeadByte(page, b)) {
            const auto trail = uint8_t(i < size ? text[i] : 0);
            if (trail < 32)
                continue;  // a lead byte without its trail byte
            cell.trail = trail;
            i++;
        }
        out[n++] = cell;
    }
    // Clears the rest of the row, so out must hold TEXT_ENTRY_MAX cells whatever maxCells is. The
    // callers pass at most TEXT_ENTRY_MAX - 1, which leaves a zero cell as the end.
    std::fill(out + n, out + TEXT_ENTRY_MAX, TextCell{});
    return n;
}

// The coded text of the cells into TextEntry.coded; returns its length, or maxChars when
// cells were left over (the line is full). Sets the cursor offset and the room left.
int Compose()
{
    // Codes are written just where page or colour changes: A in colour 1, a blank, and B in colour
    // 8 become "^1A ^9B", seven bytes for three cells.
    TextEntryState& t = TextEntry;
    const int limit = std::max(t.maxChars - 1, 0);
    const int count = CellCount();
    // Up to seven bytes a cell: page code, colour code, an escaped character, a trail byte.
    char out[TEXT_ENTRY_MAX * 8];
    int length = 0, fitted = 0, page = 0, colourWritten = 8;
    int cursorOffset = -1;
    bool full = false;
    for (int i = 0; i < count; i++) {
        if (length >= limit) {
            full = true;
            break;
        }
        const TextCell& c = t.cells[i];
        // When both pages show the same glyph the code is saved and page stays as it was, so later
        // cells are compared with the page really in force.
        if (c.codePage != page && !SameGlyph(page, c.codePage, c)) {
            out[length++] = '^';
            out[length++] = kCodePageLetters[c.codePage];
            page = c.codePage;
        }
        // A blank shows no colour, so the change is put off until a character needs it.
        if (c.ch != ' ' && c.colour != colourWritten) {
            out[length++] = '^';
            out[length++] = c.colour >= 8 ? '9' : char('0' + c.colour);
            colourWritten = c.colour;
        }
        // c.ch is tested because strchr would find the string's terminator for 0. Pairs are left
        // alone, as their lead byte is no character of its own.
        const char* unsafe = t.charset == CHARSET_FILE && !c.trail && c.ch
                                 ? std::strchr(kFileUnsafe, c.ch)
                                 : nullptr;
        if (c.ch == '^' || unsafe)
            out[length++] = '^';
        // Taken after the codes and the caret, so the offset names the character's own byte, which
        // NextItem in ui/text.cpp gives as the item's index.
        if (i == t.cursor)
            cursorOffset = length;
        out[length++] = unsafe ? kFileEscapes[unsafe - kFileUnsafe] : char(c.ch);
        if (c.trail)
            out[length++] = char(c.trail);
        // A cell that crosses the limit is left out whole: with limit 10 and 9 bytes written, a
        // cell needing "^1X" reaches 12 and fitted stays 9.
        if (length > limit) {
            full = true;
            break;
        }
        fitted = length;
    }
    std::memcpy(t.coded, out, size_t(fitted));
    std::memset(t.coded + fitted, 0, sizeof t.coded - size_t(fitted));
    // A cursor behind the last cell matched no i above and stands at the end of the text.
    t.cursorOffset = cursorOffset < 0 || cursorOffset > fitted ? fitted : cursorOffset;
    const int result = full ? t.maxChars : length;
    t.roomLeft = std::max(limit - result, 0);
    return result;
}

// Whether an entry is open; brings a size, prefix or cursor that its owner set out of range back
// into the row.
bool EntryReady()
{
    TextEntryState& t = TextEntry;
    t.maxChars = std::min(t.maxChars, TEXT_ENTRY_MAX);
    if (t.maxChars < 2)
        return false;
    const int count = CellCount();
    // The prefix is settled first because it is the cursor's lower bound.
    t.prefix = std::clamp(t.prefix, 0, count);
    t.cursor = std::clamp(t.cursor, t.prefix, count);
    return true;
}

// The coded bytes a line may take: 63 for a command line when the entry allows 64 or more.
int LengthLimit()
{
    // Reads coded, so Compose must have run for the line in question. The limit can drop as the
    // text changes: in a long entry, a / put before 70 plain bytes makes 71 against 63, and
    // InsertCharCp refuses it.
    const TextEntryState& t = TextEntry;
    const char* s = t.coded;
    const bool action = (s[1] == 'm' || s[1] == 'M') && (s[2] == 'e' || s[2] == 'E') && s[3] == ' ';
    if (s[0] == '/' && !action && t.maxChars - 1 >= kCommandBytes + 1)
        return kCommandBytes;
    return t.maxChars - 1;
}

// Closes the gap and clears the last cell; an index outside the row does nothing. A cursor behind
// the cell moves back with its character. The caller has to run Compose.
void DeleteCell(int index)
{
    TextEntryState& t = TextEntry;
    const int count = CellCount();
    if (index < 0 || index >= count)
        return;
    std::memmove(t.cells + index, t.cells + index + 1,
                 sizeof(TextCell) * size_t(count - index - 1));
    t.cells[count - 1] = TextCell{};
    if (t.cursor > index)
        t.cursor--;
}

bool BlankAt(int index)
{
    return TextEntry.cells[index].ch == ' ';
}

// Up and Down: the lines of the message list, newest first.
void Recall(bool older)
{
    TextEntryState& t = TextEntry;
    // Zeroed because the whole buffer is copied to coded below, where bytes the recall did not
    // write must read as the end.
    char line[TEXT_ENTRY_MAX] = {};
    int page = 0;
    const int size = std::clamp(t.maxChars, 1, TEXT_ENTRY_MAX);
    int sequence = -1;
    if (older) {
        sequence = RecallOlderMessage(line, t.historyIndex, size, &page);
        if (sequence < 0 || sequence == t.historyIndex)
            return;
    } else {
        // A negative index means that no line is recalled at present, so there is nothing newer to
        // go to.
        if (t.historyIndex < 0)
            return;
        sequence = RecallNewerMessage(line, t.historyIndex, size, &page);
    }
    t.historyIndex = sequence;
    std::memcpy(t.coded, line, sizeof t.coded);
    t.coded[TEXT_ENTRY_MAX - 1] = 0;
    TextEntryLayout(page);
}

// The plain characters of the cells as UTF-8 ('?' for one without a Unicode value).
std::string CellsUtf8(const TextCell* cells)
{
    std::string text;
    for (int i = 0, n = CellCount(cells); i < n; i++) {
        const int code = CodePageUnicode(cells[i].codePage, cells[i].ch, cells[i].trail);
        AppendUtf8(text, code < 0 ? '?' : code);
    }
    return text;
}

// Keeps three forms: plain bytes in copyText, cells with page and colour in copyCells, and UTF-8
// on the system clipboard. Paste compares the last with copyCells to tell whether they are still
// current.
void Copy()
{
    TextEntryState& t = TextEntry;
    const int count = CellCount();
    int length = 0;
    for (int i = 0; i < count && length + 2 < TEXT_ENTRY_MAX; i++) {
        t.copyText[length++] = char(t.cells[i].ch);
        if (t.cells[i].trail)
            t.copyText[length++] = char(t.cells[i].trail);
    }
    t.copyText[length] = 0;
    std::copy(t.cells, t.cells + TEXT_ENTRY_MAX, t.copyCells);
    SetClipboardText(CellsUtf8(t.copyCells).c_str());
}

void Paste()
{
    TextEntryState& t = TextEntry;
    const std::string text = GetClipboardText();
    if (text.empty())
        return;
    // The clipboard still matches our own copy, so the cells go in with their pages and colours,
    // which the UTF-8 text does not carry.
    if (CellCount(t.copyCells) && text == CellsUtf8(t.copyCells)) {
        for (int i = 0, n = CellCount(t.copyCells); i < n; i++) {
            const TextCell& c = t.copyCells[i];
            if (!InsertCharCp(c.ch, c.trail, c.codePage, c.colour))
                return;
        }
        return;
    }
    int code = 0;
    // Skipped characters count as taken too, which bounds the work on a long clipboard text.
    for (size_t pos = 0, taken = 0; taken < size_t(kPasteChars); taken++) {
        const int used = DecodeUtf8At(text.c_str() + pos, &code);
        if (used == 0)
            return;
        pos += size_t(used);
        const int page = CodePageHolding(code, KeyboardCodePage);
        uint8_t ch = 0, trail = 0;
        if (page < 0 || !CodePageCharacter(code, page, &ch, &trail))
            continue;  // no font code page has it
        if (!InsertCharCp(ch, trail, page, t.colour))
            return;
    }
}

// Strips the ^ codes of a text into buffer (plain bytes); returns the character count.
int StripCodes(const char* text, char* buffer, int size)
{
    // LayoutCells drops the codes and resolves the escapes. A pair counts as one character but
    // fills two bytes, and a small buffer cuts the bytes, not the returned count.
    TextCell cells[TEXT_ENTRY_MAX];
    const int count = LayoutCells(text ? text : "", int(std::strlen(text ? text : "")), 0, cells,
                                  TEXT_ENTRY_MAX - 1);
    int length = 0;
    for (int i = 0; i < count && length + 2 < size; i++) {
        buffer[length++] = char(cells[i].ch);
        if (cells[i].trail)
            buffer[length++] = char(cells[i].trail);
    }
    buffer[length] = 0;
    return count;
}

// The plain form of the text last given to TextWidthOf, against which TextLayoutEqual compares.
char comparedName[TEXT_ENTRY_MAX * 2];

}  // namespace

// A null or empty text, or a size below 2, leaves an empty entry. prefixLen counts cells at the
// start that editing must leave alone, not bytes; a negative value covers the whole initial text,
// so "abc" with -1 gives a prefix of 3.
void TextEntryStart(int maxChars, const char* initialText, int prefixLen, int charset)
{
    TextEntryState& t = TextEntry;
    t.cursor = t.cursorOffset = 0;
    t.maxChars = std::clamp(maxChars, 0, TEXT_ENTRY_MAX);
    t.charset = uint8_t(charset);
    std::fill(t.cells, t.cells + TEXT_ENTRY_MAX, TextCell{});
    std::memset(t.coded, 0, sizeof t.coded);
    t.prefix = 0;
    t.historyIndex = -1;
    t.colour = 8;
    t.pendingLead = 0;
    t.roomLeft = std::max(t.maxChars - 1, 0);
    if (!initialText || !initialText[0] || t.maxChars < 2)
        return;
    std::memcpy(t.coded, initialText, std::min(std::strlen(initialText), size_t(t.maxChars - 1)));
    TextEntryLayout(0);
    const int count = CellCount();
    t.prefix = prefixLen < 0 ? count : std::min(prefixLen, count);
    Compose();
}

// Reads coded into cells, puts the cursor at the end and writes coded back without surplus codes.
// Compose starts from page 0, so a text that began in another page gets that page's code where the
// glyphs differ.
void TextEntryLayout(int defaultCodePage)
{
    TextEntryState& t = TextEntry;
    const int maxCells = std::clamp(t.maxChars - 1, 0, TEXT_ENTRY_MAX - 1);
    t.cursor = LayoutCells(t.coded, TEXT_ENTRY_MAX, defaultCodePage, t.cells, maxCells);
    Compose();
}

// Returns 1 when the character was taken, which includes a lead byte left waiting in pendingLead.
// 0 means refused, and callers that insert a series stop there.
int InsertCharCp(int code, int trail, int codePage, int colour)
{
    TextEntryState& t = TextEntry;
    if (!EntryReady() || codePage < 0 || codePage >= FONT_CODE_PAGES)
        return 0;
    const int count = CellCount();
    if (count >= t.maxChars - 1) {
        InvalidKey();
        return 0;
    }
    TextCell cell{0, uint8_t(codePage), uint8_t(colour >= 0 && colour <= 7 ? colour : 8), 0};
    // This call completes a pair begun by an earlier one: 0x41 is accepted as a trail byte, while
    // 0x20 is below 0x40 and drops both bytes.
    if (t.pendingLead) {
        cell.ch = t.pendingLead;
        t.pendingLead = 0;
        if (code < 0x40 || code > 0xFE || code == 0x7F)
            return 0;  // not a trail byte: the lead byte goes too
        cell.trail = uint8_t(code);
    } else {
        if (!IsPrintable(code))
            return 0;
        if (t.charset == CHARSET_FILE && code == '.' && t.cursor == 0)
            return 0;
        cell.ch = uint8_t(code);
        if (CodePageLeadByte(codePage, cell.ch)) {
            if (t.charset == CHARSET_SINGLE) {
                InvalidKey();
                return 0;
            }
            if (trail < 0x40 || trail > 0xFE) {
                t.pendingLead = cell.ch;  // the trail byte comes as the next character
                return 1;
            }
            cell.trail = uint8_t(trail);
        }
    }
    // The coded size depends on the neighbours, so the cell is put in on trial. An X in colour 1
    // between A and B in colour 8 turns "AB" into "A^1X^9B", five bytes more for one cell.
    TextCell saved[TEXT_ENTRY_MAX];
    std::copy(t.cells, t.cells + TEXT_ENTRY_MAX, saved);
    const int savedCursor = t.cursor;
    // The shift stays inside the array: count is below maxChars - 1, and EntryReady holds maxChars
    // to TEXT_ENTRY_MAX.
    std::memmove(t.cells + t.cursor + 1, t.cells + t.cursor,
                 sizeof(TextCell) * size_t(count - t.cursor));
    t.cells[t.cursor++] = cell;
    const int length = Compose();
    if (length < t.maxChars && length <= LengthLimit())
        return 1;
    std::copy(saved, saved + TEXT_ENTRY_MAX, t.cells);
    t.cursor = savedCursor;
    // coded still holds the refused line, so it is encoded again from the restored cells.
    Compose();
    InvalidKey();
    return 0;
}

int InsertChar(int code)
{
    return InsertCharCp(code, 0, KeyboardCodePage, TextEntry.colour);
}

void TextEntryKey(int code)
{
    TextEntryState& t = TextEntry;
    if (!EntryReady())
        return;
    const bool ctrl = CtrlState != 0;
    // Ctrl with 0 to 8 picks the colour of the characters typed from now on. It returns before
    // pendingLead is dropped, so a colour can be chosen between the two bytes of a pair.
    if (ctrl &&
        ((code >= '0' && code <= '8') || (code >= KEY_NUMPAD0 && code <= KEY_NUMPAD0 + 8))) {
        t.colour = uint8_t(code >= KEY_NUMPAD0 ? code - KEY_NUMPAD0 : code - '0');
        return;
    }
    // An editing key comes between the two bytes of a pair, so a waiting lead byte is given up.
    if (code >= EDIT_UP)
        t.pendingLead = 0;
    const int count = CellCount();
    switch (code) {
    case EDIT_UP:
    case EDIT_DOWN:
        // A recalled line replaces the whole row, which would overwrite a prefix.
        if (t.charset == CHARSET_ANY && t.prefix == 0)
            Recall(code == EDIT_UP);
        return;
    case EDIT_LEFT:
        if (t.cursor > t.prefix)
            t.cursor--;
        // With Ctrl the cursor goes on to the start of the word: in "ab cd" from 5 it steps to 4
        // and 3, and stops there because cell 2 is blank.
        while (ctrl && t.cursor > t.prefix && !BlankAt(t.cursor - 1))
            t.cursor--;
        break;
    case EDIT_RIGHT:
        if (t.cursor < count)
            t.cursor++;
        while (ctrl && t.cursor < count && !BlankAt(t.cursor - 1))
            t.cursor++;
        break;
    case EDIT_HOME: t.cursor = std::min(t.prefix, count); break;
    case EDIT_END: t.cursor = count; break;
    case 8:
        if (t.cursor > t.prefix)
            DeleteCell(t.cursor - 1);
        break;
    case 127:  // Ctrl+Backspace: back to the previous blank
        if (t.cursor > t.prefix)
            DeleteCell(t.cursor - 1);
        while (t.cursor > t.prefix && !BlankAt(t.cursor - 1))
            DeleteCell(t.cursor - 1);
        break;
    case EDIT_DELETE:
        if (!ctrl) {
            DeleteCell(t.cursor);
            break;
        }
        // The cursor stays and the cells slide under it, so the count is asked anew on each turn.
        // "ab cd" from 0 loses a, b and the blank, which leaves "cd".
        while (t.cursor < CellCount() && !BlankAt(t.cursor))
            DeleteCell(t.cursor);
        DeleteCell(t.cursor);  // and the blank
        break;
    case EDIT_COPY: Copy(); return;
    case EDIT_PASTE: Paste(); return;
    default:
        if (code >= EDIT_UP)
            return;
        if (code == ' ' && t.cursor == t.prefix)
            return;  // no leading blank
        InsertChar(code);
        return;
    }
    // Moves need this as much as deletions, since cursorOffset follows the cursor.
    Compose();
}

void TextEntryTrim()
{
    TextEntryState& t = TextEntry;
    if (!EntryReady())
        return;
    auto trimmedAtPrefix = [&t] {
        const uint8_t c = t.cells[t.prefix].ch;
        return c == ' ' || (t.charset == CHARSET_FILE && c == '.');
    };
    // The count is tested first so that the lambda looks at a real cell. In a file name leading
    // blanks and dots go in whatever mix they come: " .ab " ends as "ab".
    while (t.prefix < CellCount() && trimmedAtPrefix())
        DeleteCell(t.prefix);
    while (CellCount() > t.prefix && BlankAt(CellCount() - 1))
        DeleteCell(CellCount() - 1);
    t.cursor = CellCount();
    Compose();
}

int TextEntryHotkeyLine()
{
    const int slot = DialogFkeySlot - 1;
    // Cleared before the range test, so a request is acted on once at most.
    DialogFkeySlot = 0;
    if (slot < 0 || slot >= FKEY_COUNT)
        return 0;
    TextCell cells[TEXT_ENTRY_MAX];
    const int count = LayoutCells(FkeyMessages[slot], FKEY_BYTES, 0, cells, TEXT_ENTRY_MAX - 1);
    // Goes in at the cursor cell by cell; when one is refused, the part inserted before it stays
    // in the line.
    for (int i = 0; i < count; i++)
        if (!InsertCharCp(cells[i].ch, cells[i].trail, cells[i].codePage, cells[i].colour))
            return 0;
    return 1;
}

// Gives a character count, not a drawn width, and stores the plain text for TextLayoutEqual, so it
// has to be called before that.
int TextWidthOf(const char* text)
{
    return StripCodes(text, comparedName, TEXT_ENTRY_MAX);
}

// Ignores case, colours and codes. The stored text is not changed, so one name can be compared
// with several others in turn.
int TextLayoutEqual(const char* text)
{
    char other[TEXT_ENTRY_MAX * 2];
    StripCodes(text, other, TEXT_ENTRY_MAX);
    return EqualNoCase(comparedName, other) ? 1 : 0;
}

// ---- The input method ----
//
// SDL runs the system's input method while text input is on: the composition arrives as
// text-editing events (the window layer's WE_TEXT_EDITING, here UpdateComposition), the result
// as typed characters. SDL reports neither an open state, nor conversion modes, nor a candidate
// list: the open state is the one last set here or shown by a composition, the native
// conversion bit follows it, and the candidate list stays empty.

int ImeActive()
{
    // Japanese and Korean need just the open state, the Chinese pages also KeyboardImeLayout.
    // Other pages give 0 even while imeOpen is set.
    const TextEntryState& t = TextEntry;
    switch (KeyboardCodePage) {
    case CODEPAGE_JAPANESE:
    case CODEPAGE_KOREAN: return t.imeOpen;
    case CODEPAGE_TRADITIONAL_CHINESE:
    case CODEPAGE_SIMPLIFIED_CHINESE: return t.imeOpen && KeyboardImeLayout;
    default: return 0;
    }
}

int TextEntryColours(const UiColour** colour, const char** label)
{
    *colour = &UiTextUnselected;
    *label = "E";
    if (ImeActive()) {
        *colour = &UiTextSelected;
        if (TextEntry.conversionMode & 1)
            *label = kNativeSign;
    }
    const bool chinese = KeyboardCodePage == CODEPAGE_TRADITIONAL_CHINESE ||
                         KeyboardCodePage == CODEPAGE_SIMPLIFIED_CHINESE;
    // The result does not depend on the label: it is 1 while a Chinese page has a layout name
    // whose time has not run out.
    return chinese && KeyboardLayoutName[0] && KeyboardLayoutNameTime > 0 ? 1 : 0;
}

namespace {

// The layout may have changed with the input method's modes.
void ReadModes()
{
    TextEntryState& t = TextEntry;
    t.conversionChanged = 0;
    CheckKeyboardLayout(1);
    t.conversionMode = t.imeOpen ? 1 : 0;
    t.sentenceMode = 0;
}

}  // namespace

void ImeEndComposition()
{
    TextEntryState& t = TextEntry;
    t.candidates = ImeCandidates{};
    std::memset(t.composition, 0, sizeof t.composition);
    std::memset(t.compositionAttributes, 0, sizeof t.compositionAttributes);
    t.compositionCursor = 0;
    t.composing = 0;
}

// Replaces the composition as a whole; an empty text just ends it. cursor counts characters but
// compositionCursor counts bytes: with two pairs and cursor 1 it becomes 2.
void UpdateComposition(const char* text, int cursor)
{
    TextEntryState& t = TextEntry;
    ImeEndComposition();
    // Without an entry the composition is nobody's.
    if (!text || !text[0] || !TextEntryOpen || t.maxChars < 2)
        return;
    t.imeOpen = 1;
    t.conversionMode |= 1;
    int length = 0, characters = 0, code = 0;
    // -1 marks a cursor not met yet. After the loop it becomes the end of the text, which covers a
    // cursor behind the last character or past the cut.
    t.compositionCursor = -1;
    for (int pos = 0, used = 0; (used = DecodeUtf8At(text + pos, &code)) > 0; pos += used) {
        uint8_t ch = 0, trail = 0;
        if (!TypedCharacter(code, &ch, &trail))
            ch = '?';
        // One byte is kept for the terminating zero, and a pair that does not fit whole ends the
        // copy.
        if (length + (trail ? 2 : 1) > IME_COMPOSITION_BYTES - 1)
            break;
        if (characters++ == cursor)
            t.compositionCursor = length;
        t.composition[length++] = char(ch);
        if (trail)
            t.composition[length++] = char(trail);
    }
    if (t.compositionCursor < 0)
        t.compositionCursor = length;
    t.composing = 1;
    // A warning only: the composition is still shown, and InsertCharCp enforces the limit when
    // characters are inserted.
    if (t.roomLeft < length)
        InvalidKey();
}

void RefreshCandidates()
{
    TextEntryState& t = TextEntry;
    if (t.conversionChanged)
        ReadModes();
    if (t.candidatesChanged) {
        t.candidatesChanged = 0;
        t.candidates = ImeCandidates{};  // SDL gives no candidate list
    }
}

void ImeInit()
{
    TextEntryState& t = TextEntry;
    t.statusChanged = 0;
    // Closing comes before ReadModes, which derives conversionMode from imeOpen.
    if (t.imeOpen && !TextEntryOpen)
        SetIMMStatus(0);  // open while no entry is open
    ImeEndComposition();
    ReadModes();
}

void SetIMMStatus(int open)
{
    TextEntryState& t = TextEntry;
    const uint8_t state = open ? 1 : 0;
    if (state == t.imeOpen)
        return;
    // Closing cancels the running composition before the stored copy is cleared; opening leaves
    // both alone.
    if (!state) {
        CancelComposition();
        ImeEndComposition();
    }
    t.imeOpen = state;
    t.conversionMode = state;
    t.sentenceMode = 0;
}

void ImeEntryBegin()
{
    TextEntryState& t = TextEntry;
    // ImeEntryEnd leaves roomLeft at 0, so the full room is set again here. The input method is
    // reopened if the remembered state belongs to the keyboard's current page.
    if (t.roomLeft == 0)
        t.roomLeft = std::max(t.maxChars - 1, 0);
    if (t.rememberedState == KeyboardCodePage + 1)
        SetIMMStatus(1);
}

void ImeEntryEnd()
{
    TextEntryState& t = TextEntry;
    // The page plus one, so that 0 can mean nothing remembered: page 4 is stored as 5.
    const auto own = uint8_t(KeyboardCodePage + 1);
    t.roomLeft = 0;
    t.rememberedState = 0;
    if (t.imeOpen) {
        t.rememberedState = own;
        SetIMMStatus(0);
    }
    // A held state for this page moves to rememberedState, so the next entry opens the input
    // method even if it was closed in this one.
    if (t.heldState == own) {
        t.rememberedState = t.heldState;
        t.heldState = 0;
    }
    ImeEndComposition();
}

bool ImeComposing()
{
    return TextEntry.composing != 0;
}

// Points into TextEntry, so the text changes with the next UpdateComposition or ImeEndComposition.
const char* ImeCompositionText()
{
    return TextEntry.composition;
}

const uint8_t* ImeCompositionAttributes()
{
    return TextEntry.compositionAttributes;
}

int ImeCompositionCursor()
{
    return TextEntry.compositionCursor;
}

void AddCompositionBackground(float x0, float y0, float x1, float y1)
{
    DrawButtonBox(&UiButtonCol, 0, x0, y0, x1, y1, 2, 0);
}
