// Ending the program or the session from anywhere.
#pragma once

// Asks the program to quit, once (a multiplayer host first closes its connections). Code 0
// also stops ZoRud and sound at once; a non-zero code is kept for the screens (1: back to
// the entry screen). Defined with the main window (app/window.cpp).
void RequestQuit(int code);
