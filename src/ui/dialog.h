// Message dialogs of the interface screens.
#pragma once

struct Screen;

// Shows the two texts joined by a blank ("%s %s") in the screen's message dialog.
void ShowDialogMessagePair(Screen* screen, const char* a, const char* b);
