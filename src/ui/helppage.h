// Help pages and text blocks. A text block holds up to 20 lines read from a text file with
// word wrapping to a width, drawn as label buttons. Help pages live in the language folder:
// "data\language\help_<language>.txt" and the English "data\language\help.txt" hold many
// pages, each after a line "\<page key>" and ending at the next line that begins with a
// backslash. A page the user's language lacks is taken from its partner language's file and
// then from the English one.
#pragma once

#include <cstdint>
#include <cstdio>

struct Screen;
struct UiColour;

inline constexpr int TEXT_BLOCK_LINES = 20;
inline constexpr int TEXT_BLOCK_LINE_SIZE = 128;  // 127 characters and the terminator

struct TextBlock {
    int32_t latin = 0;  // 1: the lines are shown in code page L as stored; 0: in the language's
    char lines[TEXT_BLOCK_LINES][TEXT_BLOCK_LINE_SIZE] = {};
};

// All lines empty, the code-page flag set.
void TextBlockInit(TextBlock* block, int latin);
// Reads lines from the file's current position up to a line that begins with a backslash or
// the end of the file; more than 20 lines are dropped. A first character '@' makes the first
// line a comment; empty lines before the text are skipped. firstLine (may be null) fills line
// 0. Lines wrap at 127 characters or when, measured at 0.85 x size, they reach width: at the
// last blank, ')' or '-' of the line's last quarter, else the word is cut (never inside a
// double-byte character). Returns the line count.
int TextBlockRead(TextBlock* block, FILE* f, const char* firstLine, float size, float width);
// Clears the non-empty lines at index n and beyond; returns the non-empty lines below n.
int TextBlockLimit(TextBlock* block, int n);
// Index + 1 of the last non-empty line (empty lines inside the text count); 0 when empty.
int TextBlockLineCount(const TextBlock& block);
// Adds a label button (type 13) from x1 to x2 for each non-empty line, from y down in steps
// of step (empty lines take their step too). Returns the line count.
int TextBlockDraw(const TextBlock& block, float x1, float x2, float y, float step,
                  const UiColour* colour);

// Moves the file to just after "\<key>" (the first such place: a key that begins another
// key finds whichever comes first). An empty key matches at the first backslash. False when
// the file ends first.
bool HelpFindPage(FILE* f, const char* key);

// The page that explains the help screen itself.
inline constexpr char HELP_PAGE_HELP[] = "help_help";

// Button styles of the help screen.
enum : int {
    HELP_BUTTONS_OK = 0,         // an OK button
    HELP_BUTTONS_NONE = 1,       // no buttons and no keys
    HELP_BUTTONS_CANCEL_OK = 2,  // a cancel button that closes and an OK button
};

// 0 when a help screen opens, 1 once its OK is pressed (pages the user has to accept).
extern int HelpAccepted;

// Opens the help screen over owner as the active screen with the page's text from the help
// files (an empty page when no file holds it), titled with title (127 characters at most).
// Returns the screen for the owner to take as its child.
Screen* HelpScreenOpen(Screen* owner, const char* title, const char* pageKey, int buttonStyle);
// The help screen's text, for tests.
const TextBlock& HelpScreenText();
