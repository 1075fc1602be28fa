// Message dialogs, the text-entry dialog and the chat line of the interface screens.
//
// Each dialog is one static screen object opened as the child of the screen that asks; it
// draws itself with buttons every frame and answers through a callback of that screen. Every
// opener does nothing over a screen that already has a child.
#pragma once

#include <cstdint>

#include "ui/filelist.h"
#include "ui/screen.h"

// Shows the text in the screen's message dialog; without a usable screen the text goes to
// the message list in the error colour.
void ShowDialogMessage(Screen* screen, const char* text);
// Shows the two texts joined by a blank ("%s %s") in the screen's message dialog.
void ShowDialogMessagePair(Screen* screen, const char* a, const char* b);

// The same with a printf-formatted text (at most 127 characters).
void ShowDialogPrintf(Screen* screen, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// A message dialog of two lines, the second (a name) drawn in code page L; without a usable
// screen both go to the message list in the error colour.
void ShowDialogTwoLines(Screen* screen, const char* text, const char* name);

// Button styles of the message dialog.
enum : int {
    QUESTION_YES_NO = 0,
    QUESTION_YES_NO_LATIN = 1,  // the second text in code page L (names, file names)
    QUESTION_OK_CANCEL = 2,
};
// The positive answer of a question: the owner and the opener's two values.
using QuestionCallback = void (*)(Screen* owner, int valueA, int valueB);
constexpr int DIALOG_TEXT_SIZE = 128;
struct MessageDialogScreen : Screen {
    QuestionCallback callback = nullptr;  // none: a message with one "OK" button
    char text[DIALOG_TEXT_SIZE] = {};
    char text2[DIALOG_TEXT_SIZE] = {};
    int valueA = 0, valueB = 0;
    uint8_t style = QUESTION_YES_NO;
    int savedLayer = 0, savedEntryOpen = 0;
};
extern MessageDialogScreen TheMessageDialog;
// Opens a question over the owner unless it has a child; the callback runs only for "yes"/"OK".
void QuestionDialog(Screen* owner, QuestionCallback callback, const char* text, const char* text2,
                    int valueA, int valueB, int style);
// Builds and opens the message dialog (callback null: a message). Without graphics the first
// text goes to the message list instead.
void MessageDialogOpen(MessageDialogScreen* dialog, Screen* owner, QuestionCallback callback,
                       const char* text, const char* text2, int valueA, int valueB, int style);

// The list-choice dialog: a title and one row per item; a click on a row answers its index.
using ChoiceCallback = void (*)(Screen* owner, int userValue, int index);
constexpr int CHOICE_ITEMS_MAX = 20;  // rows that fit below the title
struct ChoiceDialogScreen : Screen {
    ChoiceCallback callback = nullptr;
    const char* title = nullptr;
    const char* const* items = nullptr;  // the caller's texts, kept while the dialog is open
    int count = 0, userValue = 0, current = 0;
    int savedLayer = 0, savedEntryOpen = 0;
};
extern ChoiceDialogScreen TheChoiceDialog;
void ChoiceDialog(Screen* owner, ChoiceCallback callback, const char* title,
                  const char* const* items, int count, int userValue, int current);

// Kinds of the text-entry dialog.
enum EntryKind : int {
    ENTRY_TEXT = 0,
    ENTRY_FILE = 1,
    ENTRY_MASKED = 2,
    ENTRY_SINGLE = 3,
    ENTRY_LOAD = 4,
    ENTRY_LIST = 5,
    ENTRY_SAVE = 6,
};
// States of the text-entry dialog.
enum EntryState : int {
    ES_EDIT = 0,
    ES_RENAME = 1,
    ES_DELETE = 2,
    ES_OVERWRITE = 3,
    ES_EXISTS = 4,
    ES_NOT_FOUND = 5,
    ES_NO_FILES = 6,
    ES_NO_NAME = 7,
};
// Rows of the entry dialog's file list.
constexpr int ENTRY_LIST_ROWS = 16;
// The answer of the text-entry dialog: the owner, the confirmed text and the opener's value.
using EntryCallback = void (*)(Screen* owner, const char* text, int userValue);
struct EntryDialogScreen : Screen {
    EntryCallback callback = nullptr;
    int userValue = 0;
    int prefixLen = 0;  // as given to the opener
    uint8_t charMap = 0, kind = ENTRY_TEXT, order = 1, state = ES_EDIT, zoRudButtons = 0;
    uint8_t leadByte = 0;  // lead byte whose double-byte page the character map shows; 0 none
    int savedLayer = 0;
    char title[DIALOG_TEXT_SIZE] = {};
    char prefix[8] = {};        // the first prefixLen characters of the initial text (0 < n < 8)
    char oldName[96] = {};      // the file to be renamed
    char counterText[24] = {};  // "%d / %d"
    char pattern[96] = {};      // a path with one %s for the name, e.g. "data\\engine\\%s.eng"
    FileList list;
};
extern EntryDialogScreen TheEntryDialog;
// Services of the layers above the toolkit; empty entries are left alone.
struct DialogServiceTable {
    // The ZoRud button display flag: the entry dialog holds it at its value from the opening.
    uint8_t* zoRudButtonsShown = nullptr;
};
extern DialogServiceTable DialogServices;
// Opens the text-entry dialog over the owner (nothing while the owner has a child or without
// graphics). Returns the dialog, or the owner when nothing opened.
// A pattern is a path with one %s that the name fills ("data\\engine\\%s.eng"); it lists the
// matching files for kinds 1 to 6 and limits maxChars to 64.
Screen* TextEntryDialog(Screen* owner, EntryCallback callback, const char* title, int maxChars,
                        int userValue, const char* initialText, int prefixLen, int kind,
                        const char* pattern);
// Closes every open dialog without an answer (shutdown and tests).
void DialogsReset();

// Opens the chat and command line over the owner; an initial text ("/") is kept as a prefix.
void OpenChatEntry(Screen* owner, const char* initialText);

// 1 for the codes a text entry takes as characters: 32..126 and 128..255.
inline int IsPrintable(int code)
{
    return (code >= 32 && code <= 126) || (code >= 128 && code <= 255);
}
