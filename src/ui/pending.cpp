// Stand-ins for services of the interface toolkit that is not built yet. Each does the least
// that lets its callers run; the issue that builds the toolkit replaces this file.
#include <cstdio>

#include "ui/dialog.h"

void ShowDialogMessagePair(Screen*, const char* a, const char* b)
{
    std::fprintf(stderr, "%s %s\n", a ? a : "", b ? b : "");
}
