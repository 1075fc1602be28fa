// Stand-ins for the race screen's services that are not built yet: replay control and
// lessons. Each does the least that lets a session run.
#include "racescreen/racescreen.h"
#include "racescreen/replaycontrol.h"

void LessonRestart() {}

// Until the replay bar's buttons act, a press does nothing.
int ReplayBarButton(Screen*, intptr_t, intptr_t)
{
    return 0;
}
