/*
 * Holds the constant limits and engine coefficients of each car class and looks a row up by index.
 * The rows are filled by position, so their values must follow the field order of CarClass; two
 * swapped floats would still compile. New classes belong at the end, with CAR_CLASS_COUNT raised,
 * because stored indices must keep their meaning. The largest gear limit, 9, equals
 * GEAR_RATIO_SLOTS, so a higher one needs a longer ratio array in the car. As an example of the
 * coefficients, 0.19 N m per cc gives a 2400 cc F1 engine a peak torque of 456 N m.
 */
#include "physics/carclass.h"

// Idle speeds are 1, 1.5, 2 and 4 times the 1000 rpm constant 104.71 rad/s, each product
// rounded to single precision.
const CarClass CarClassTable[CAR_CLASS_COUNT] = {
    // name, wheel share, drive, kart, front brakes, gears min/max, two-stroke, spare,
    // cylinders min/max, cc min/max, speed, friction, inertia, torque/cc, turbo lag,
    // refuel, tank factor, idle
    {"bike", 0.15f,   1,    0,          1,     3,      8,    0,    1,    1,      6,
     100.0f, 2000.0f, 1.6f, 1.417e-10f, 8e-7f, 0.143f, 0.2f, 2.0f, 1.0f, 104.71f},
    {"touring car", 0.15f,    4,    0,          1,       3,      8,    0,    0,    1,      12,
     1000.0f,       12000.0f, 1.6f, 1.417e-10f, 1.2e-6f, 0.143f, 0.6f, 2.0f, 1.0f, 104.71f},
    {"saloon", 0.15f,   4,    0,          1,       3,      7,    0,    0,    1,      4,
     1000.0f,  2000.0f, 1.6f, 1.417e-10f, 1.2e-6f, 0.143f, 0.4f, 2.0f, 1.0f, 104.71f},
    {"buggy", 0.15f,   4,    0,          1,       3,      8,    0,    0,    1,      4,
     400.0f,  2000.0f, 1.6f, 1.417e-10f, 1.2e-6f, 0.143f, 0.4f, 2.0f, 1.0f, 104.71f},
    {"formula", 0.1f,    1,      0,          1,     3,     8,    0,    0,    1,      12,
     1000.0f,   3000.0f, 2.225f, 1.209e-10f, 8e-7f, 0.19f, 0.6f, 8.0f, 1.1f, 209.42f},
    {"GT",    0.15f,   4,      0,          1,     3,     8,    0,    0,    1,       12,
     1000.0f, 8000.0f, 2.225f, 1.209e-10f, 8e-7f, 0.19f, 0.6f, 6.0f, 1.1f, 157.065f},
    {"hire kart", 0.0f,   1,    1,          0,     3,    3,    0,    1,    1,      1,
     50.0f,       250.0f, 1.6f, 1.417e-10f, 1e-6f, 0.1f, 0.2f, 2.0f, 1.0f, 104.71f},
    {"100cc kart", 0.0f,   1,    1,          0,     3,     3,    1,    1,    1,       1,
     50.0f,        100.0f, 1.6f, 1.667e-10f, 6e-7f, 0.16f, 0.2f, 2.0f, 1.0f, 157.065f},
    {"125cc kart", 0.0f,   1,    1,          1,     3,     8,    1,    1,    1,       1,
     50.0f,        125.0f, 1.6f, 1.667e-10f, 6e-7f, 0.16f, 0.2f, 2.0f, 1.0f, 157.065f},
    {"250cc kart", 0.0f,   1,    1,          1,     3,     8,    1,    1,    1,       2,
     50.0f,        250.0f, 1.6f, 1.667e-10f, 6e-7f, 0.16f, 0.2f, 2.0f, 1.0f, 157.065f},
    {"F1",    0.1f,    1,      0,        1,     3,     9,    0,     0,    8,      8,
     2000.0f, 2400.0f, 2.225f, 7.5e-11f, 4e-7f, 0.19f, 0.6f, 12.1f, 1.1f, 418.84f},
    {"fsae", 0.15f,   1,    0,          1,     3,      8,    0,    1,    1,      4,
     400.0f, 1000.0f, 1.6f, 1.417e-10f, 8e-7f, 0.143f, 0.2f, 2.0f, 1.0f, 104.71f},
};

// The result points into the constant table, so it stays valid for the whole run and is not to be
// freed. Callers must allow for null.
const CarClass* CarClassByIndex(int index)
{
    if (index < 0 || index >= CAR_CLASS_COUNT)
        return nullptr;
    return &CarClassTable[index];
}
