// The on-screen message list.
#pragma once

// Adds a line in the error colour and plays the error sample.
void ErrorMessage(const char* text);

// Debug lines are added only while this is on (the "ndebug" option, Shift+F8).
extern int NetworkDebug;
