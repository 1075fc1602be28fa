// The start-up screen.
#pragma once

#include <cstdint>

struct Screen;

// Creates the start-up screen and returns it as the first current screen.
Screen* IntroOpen();

// The title logo (while loaded): layout 0 centred, 1 at the top of the screen, 2 small above a
// dark band; extra 3 adds the program's web address under it. colour is 0xAARRGGBB.
void DrawTitleLogo(uint32_t colour, int layout, int extra);

// The program's version line, centred at the top of the screen; colour is 0xAARRGGBB.
void VersionLine(uint32_t colour);
