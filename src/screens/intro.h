// The start-up screen.
#pragma once

struct Screen;

// Creates the start-up screen and returns it as the first current screen.
Screen* IntroOpen();
