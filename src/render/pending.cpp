// Stand-ins for services of the renderer that is not built yet. Each does the least that
// lets its callers run, as if nothing were drawn; the issues that build the renderer
// replace this file.
#include "render/cardraw.h"

void CarNearClear(Car*) {}
void CarNearAdd(Car*, WorldEntity*) {}
