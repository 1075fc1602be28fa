// Stand-ins for the race screen's services that are not built yet: replay control and
// lessons. Each does the least that lets a session run.
#include "racescreen/racescreen.h"

void LessonRestart() {}
