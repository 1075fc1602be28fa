// Stand-ins for car mechanics that are not built yet. Each does only the least that lets the
// car step run: no blinking indicators, no passive-car input sum, no rest timer, no odometer.
#include "physics/carstep.h"

void StepFlashTimer(Car*) {}
int32_t CarInputSum(const Car*)
{
    return 0;
}
int CarStoppedTimer(Car*)
{
    return 0;
}
void ClearCarMotion(Car*) {}
void AccumulateWheelWork(Car*, float) {}
