// Stand-ins for services of the race session that is not built yet. Each does the least that
// lets its callers run; the issue that builds the race session replaces this file.
#include "race/session.h"

int GameMode = GAME_MODE_NONE;
