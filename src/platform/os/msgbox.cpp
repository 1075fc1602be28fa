#include "platform/os/msgbox.h"

#include <cstdio>

// Until the window module offers a real box, the text is written to standard error, which is
// also where a headless run must put it.
void ShowErrorBox(const char* text)
{
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::fflush(stderr);
}
