/*
 * Reaches through SDL to the window's X11 handles and asks the X server directly where the window
 * lies.
 */
#include "platform/window/serverpos.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

bool ServerClientPosition(SDL_Window* window, int* x, int* y)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window)
        return false;
    SDL_SysWMinfo info;
    // SDL reads this version before filling info, and the query fails without it.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    ::Window child = 0;
    // Maps the window's own (0, 0) to root coordinates.
    return XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, x,
                                 y, &child) != 0;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}
