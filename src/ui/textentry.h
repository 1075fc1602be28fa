// The single-line text editor behind every place the user types (the entry dialog, the chat
// and command line), and its input-method support. The line is a row of character cells, each
// with its own code page and colour; the stored and sent form is the coded text with ^ codes.
#pragma once

#include <cstdint>

constexpr int TEXT_ENTRY_MAX = 96;

// What an entry accepts.
enum : uint8_t { CHARSET_ANY = 0, CHARSET_FILE = 1, CHARSET_SINGLE = 2 };

// One typed character: the character (or the lead byte of a double-byte one), its font code
// page, its colour (0..7, 8 the default) and its trail byte (0 for a single byte).
struct TextCell {
    uint8_t ch = 0, codePage = 0, colour = 8, trail = 0;
};

// The input method's candidate list as the entry dialog draws it.
constexpr int IME_CANDIDATES_MAX = 32;
struct ImeCandidates {
    int count = 0, selection = 0, pageSize = 0;
    char text[IME_CANDIDATES_MAX][32] = {};  // in the typing code page
};

struct TextEntryState {
    int maxChars = 0;                 // at most 96; the coded text holds maxChars - 1 bytes
    char coded[TEXT_ENTRY_MAX] = {};  // the result, with ^ codes
    TextCell cells[TEXT_ENTRY_MAX];   // the first cell whose ch is 0 ends the row
    int cursor = 0;                   // cell index
    int prefix = 0;                   // leading cells the user cannot move into or delete
    int cursorOffset = 0;             // byte offset of the cursor in coded
    int roomLeft = 0;                 // maxChars - 1 - coded length; 0 while no entry is open
    int compositionCursor = 0;
    int historyIndex = -1;  // -1: not browsing the message history
    uint8_t charset = CHARSET_ANY;
    uint8_t colour = 8;                          // colour of typed characters
    uint8_t pendingLead = 0;                     // a lead byte waiting for its trail byte
    uint8_t imeOpen = 0;                         // the input method's open state as last read
    uint8_t heldState = 0, rememberedState = 0;  // code page + 1 of an input method to restore
    uint8_t candidatesChanged = 0, conversionChanged = 0, statusChanged = 0, composing = 0;
    char composition[TEXT_ENTRY_MAX] = {};
    uint8_t compositionAttributes[TEXT_ENTRY_MAX] = {};
    ImeCandidates candidates;
    int conversionMode = 0, sentenceMode = 0;
    TextCell copyCells[TEXT_ENTRY_MAX];  // the last copy to the clipboard
    char copyText[TEXT_ENTRY_MAX] = {};
};
extern TextEntryState TextEntry;
// The function-key message (slot + 1) pressed while the entry had the keyboard; 0 none. The
// keyboard handler sets it, the entry dialog takes it.
extern int DialogFkeySlot;

// TextEntryKey takes characters and the edit codes of ui/screen.h (EDIT_UP .. EDIT_PASTE).
// Starts editing: prefixLen -1 protects the whole initial text.
void TextEntryStart(int maxChars, const char* initialText, int prefixLen, int charset);
// One typed character or edit code.
void TextEntryKey(int code);
// Rebuilds the cells from the coded text; the cursor goes to the end.
void TextEntryLayout(int defaultCodePage);
// Removes blanks after the prefix and at the end.
void TextEntryTrim();
// Inserts a pending function-key text; 1 when all of it went in (the dialog accepts the line).
int TextEntryHotkeyLine();
// "InvalidKey" samples the editor has played (a refused key): tests count them.
extern int TextEntryInvalidKeys;
// Insert one character at the cursor; 0 when refused.
int InsertChar(int code);
int InsertCharCp(int code, int trail, int codePage, int colour);
// Colour and label of the entry dialog's input-method button; 1 when the keyboard layout's
// name is to be shown.
struct UiColour;
int TextEntryColours(const UiColour** colour, const char** label);
// 1 when the input method is open for the typing code page.
int ImeActive();
// Character counts of names without their ^ codes, and a colour-blind comparison.
int TextWidthOf(const char* text);
int TextLayoutEqual(const char* text);

// Input-method entry points (window events and the frame loop).
void ImeInit();
void ImeEndComposition();
// Takes the changed composition string (UTF-8) and its cursor position.
void UpdateComposition(const char* text, int cursor);
void RefreshCandidates();
void ImeEntryBegin();
void ImeEntryEnd();
void SetIMMStatus(int open);

// The composition of the input method as text drawing shows it at the entry's cursor: the
// string in the typing code page, one attribute byte per string byte, and its cursor.
constexpr int IME_COMPOSITION_BYTES = 96;
bool ImeComposing();
const char* ImeCompositionText();
const uint8_t* ImeCompositionAttributes();  // IME_COMPOSITION_BYTES bytes
int ImeCompositionCursor();
// Adds the plain interface box behind the shown composition string.
void AddCompositionBackground(float x0, float y0, float x1, float y1);
