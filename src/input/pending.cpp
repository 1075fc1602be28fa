// Stand-ins for services of the input subsystem that is not built yet. Each does the least
// that lets its callers run; the issue that builds input replaces this file.
#include "input/headtrack.h"

int HeadTrackRunning = 0;

void TrackIrStart() {}
void TrackIrStop() {}
