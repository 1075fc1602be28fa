// Message dialogs, the text-entry dialog and the chat line of the interface screens.
#pragma once

struct Screen;

// Shows the text in the screen's message dialog; without a usable screen the text goes to
// the message list in the error colour.
void ShowDialogMessage(Screen* screen, const char* text);
// Shows the two texts joined by a blank ("%s %s") in the screen's message dialog.
void ShowDialogMessagePair(Screen* screen, const char* a, const char* b);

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
// The answer of the text-entry dialog: the owner, the confirmed text and the opener's value.
using EntryCallback = void (*)(Screen* owner, const char* text, int userValue);
// Opens the text-entry dialog over the owner (nothing while the owner has a child or without
// graphics). Returns the dialog, or the owner when nothing opened.
Screen* TextEntryDialog(Screen* owner, EntryCallback callback, const char* title, int maxChars,
                        int userValue, const char* initialText, int prefixLen, int kind,
                        const char* pattern);
// Opens the chat and command line over the owner; an initial text ("/") is kept as a prefix.
void OpenChatEntry(Screen* owner, const char* initialText);

// 1 for the codes a text entry takes as characters: 32..126 and 128..255.
inline int IsPrintable(int code)
{
    return (code >= 32 && code <= 126) || (code >= 128 && code <= 255);
}
