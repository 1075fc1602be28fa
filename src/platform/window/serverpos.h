// Where the display server has a window's client area. SDL keeps the position it last asked
// for, which a window manager that frames the window may not have granted.
#pragma once

struct SDL_Window;

// The client area's top left corner in desktop pixels, as the X server has it. False under
// other video drivers (the caller then takes SDL's position).
bool ServerClientPosition(SDL_Window* window, int* x, int* y);
