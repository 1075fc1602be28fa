// The message list that every subsystem prints to; the user interface shows it.
//
// Declared so far: what the physics step and the application frame print with, and a
// read-back of the latest lines.
#pragma once

// Colours of message lines: a colour digit of the in-text codes.
enum : int { MSG_COLOUR_ERROR = 1, MSG_COLOUR_NORMAL = 7 };

// Adds a line in the colour.
void AddMessage(const char* text, int colour);
// A printf-formatted line with one integer.
void AddMessageInt(const char* format, int value, int colour);
// Prints the text as one line of the message list in the error colour (with the error sound).
void ErrorMessage(const char* text);
// Removes every line of the message list.
void ClearMessages();
// Lines currently in the list, and the text of line index (0 = oldest); null out of range.
int MessageLineCount();
const char* MessageLineText(int index);

// Debug lines are added only while this is on (the "ndebug" option, Shift+F8).
extern int NetworkDebug;
