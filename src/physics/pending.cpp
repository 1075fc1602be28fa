// Stand-ins for services of vehicle physics that are not built yet. Each does the least that
// lets its callers run; the issue that builds physics replaces this file.
#include "physics/sparks.h"

void SparksClear() {}
