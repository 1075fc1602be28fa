// Stand-ins for services of the track world that are not built yet. Each does the least that
// lets its callers run; the issues that build them replace this file.
#include "track/layout.h"
#include "track/services.h"

int AutocrossActive = 0;
