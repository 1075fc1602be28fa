// Stand-ins for services of the application frame that are not built yet. Each does the
// least that lets its callers run; the issue that builds the frame loop replaces this file.
#include "app/quit.h"

void RequestQuit(int) {}
