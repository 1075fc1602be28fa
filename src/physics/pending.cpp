// Stand-ins for services of the vehicle physics that are not built yet. Each does the least
// that lets its callers run; the car issue replaces this file.
#include "physics/car.h"

void CarParkedStep(Car*) {}

#include "physics/sparks.h"

void SparksClear() {}
