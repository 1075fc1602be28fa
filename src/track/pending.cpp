// Stand-ins for services of the track world that are not built yet. Each does the least that
// lets its callers run; the issues that build them replace this file.
#include "track/path.h"
#include "track/services.h"

// The AI's path knowledge comes with the AI drivers.
void ReadPathKnowledge(Path&) {}
