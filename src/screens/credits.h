// The credits: the last screen of the program. The table of credit lines scrolls up over the
// "credits" background under the title logo while the music goes on; a key or a click ends it,
// and with it the program.
#pragma once

#include <cstdint>

#include "ui/screen.h"

// Lines of the credits table; the table repeats after the last one.
constexpr int CREDITS_LINES = 55;
// Rows drawn at once, 0.05 interface units apart.
constexpr int CREDITS_ROWS = 22;
// Cells of a line: heading, name, licence, address.
constexpr int CREDITS_CELLS = 4;

struct CreditsLine {
    const char* cells[CREDITS_CELLS];  // "" for an empty cell
};
extern const CreditsLine CreditsLines[CREDITS_LINES];

struct CreditsScreenRecord : Screen {
    float ScrollPos = 0.0f;     // the table line at the top row, in lines (fraction included)
    int32_t ScrollRestart = 0;  // set at creation: the next frame starts the text below
};
extern CreditsScreenRecord CreditsScreen;

// Opens the credits over parent's place and makes them active; GameMode becomes 0 until they
// end. The caller returns the screen in its own place.
Screen* OpenCredits(Screen* parent);

// The table line that row (0..CREDITS_ROWS - 1) shows at a scroll position; -1 for none.
int CreditsRowLine(float scrollPos, int row);
// Opacity 0..255 at the top and bottom edge of a row's text: the two top rows fade out and the
// two bottom rows fade in as the fraction f (0..1) of the scroll position grows.
void CreditsRowOpacity(int row, float f, uint32_t* top, uint32_t* bottom);
