// The Screen tab's mode list, as its tests and the tab read it.
#pragma once

#include <cstdint>

struct DisplayModeRecord;
struct Screen;

// Lines of the mode list shown at once.
constexpr int SCREEN_OPTION_LINES = 25;

// A mode's colour depth by its format code (32, 16 or 0) and the format's name (null: unknown).
struct ModeFormatInfo {
    int depth;
    const char* name;
    // Listed unless hidden or left out by the "SMOW_MODES " filter (1 16-bit, 2 32-bit, 3 all).
    bool listed(const DisplayModeRecord& mode, int filter) const;
};
ModeFormatInfo ModeFormatOf(uint32_t format);

// Of a Screen tab: recounts its lines (and whether refresh rates group them), scrolls to the
// top; writes a mode's text (64 bytes) and answers whether it is listed, 0 and nothing written
// for an index outside the list.
void ModeCount(Screen* screen);
int ModeText(Screen* screen, char* out, int index, int withRefresh);
int ScreenOptionsLineCount(Screen* screen);
int ScreenOptionsHasRefreshVariants(Screen* screen);
int32_t* ScreenOptionsScroll(Screen* screen);
