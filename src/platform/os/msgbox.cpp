#include "platform/os/msgbox.h"

#include "platform/window/window.h"

// The window layer's box: standard error always, a modal box as well when there is a display.
void ShowErrorBox(const char* text)
{
    ShowMessageBox(text ? text : "", "", MB_ICON_ERROR, MB_BUTTONS_OK);
}
