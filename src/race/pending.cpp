// Stand-ins for services of the race session that is not built yet. Each does only the least
// that lets its callers run, as if no session existed; the issues that build the race session
// replace this file. The car race hooks live in race/carhooks, path progress in
// race/followpath.
#include "race/lesson.h"

Car* LessonCar = nullptr;
int LessonState = 0;

void LessonCarCollision() {}
void LessonWrongRoute() {}

#include "race/replaycontrol.h"

int ReplayPlaying = 0;

void ReplayTimeScale() {}
