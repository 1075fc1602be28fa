// The car class table: what each class of car allows of its engine and gearbox, the
// coefficients from which the engine model derives friction, inertia and torque, the idle
// speed, the pit refuelling rate and a few flags.
//
// The table is constant. Car definitions store the class index, so the order of the rows is
// part of their format. It lives with the physics because the engine set-up, the setup
// application and the mass model are its first readers; the pit lane, the car sound and the
// garage read it through the car's class index as well.
#pragma once

#include <cstdint>

struct CarClass {
    const char* name;
    float wheelMassShare;      // fraction of the engine mass placed at each wheel (unsprung)
    int32_t driveOverride;     // 4 keeps the definition's drive mask; else it replaces it
    uint8_t kart;              // solid rear axle: locked, no toe or camber to set
    uint8_t frontBrakes;       // 0: no front brakes, the brake balance is not adjustable
    uint8_t minGearPositions;  // gear positions count reverse and neutral: 3 = one forward gear
    uint8_t maxGearPositions;
    uint8_t twoStroke;  // the engine fires every revolution
    uint8_t spareFlag;  // set for bike, kart and fsae rows; not the solid axle (kart)
    uint8_t minCylinders;
    uint8_t maxCylinders;
    float minDisplacement;  // cc
    float maxDisplacement;  // cc
    float speedFactor;      // characteristic speed S = 4654 / cbrt(cc per cylinder) x this
    float frictionCoef;     // friction k = this x D x D / N  (N m s^2 / rad^2)
    float inertiaCoef;      // inertia = this x cbrt(D / N)^2 x D  (kg m^2)
    float torquePerCc;      // peak torque = this x D  (N m)
    float turboLag;         // default turbo inertia factor
    float refuelRate;       // litres per second in the pits
    float tankSizeFactor;
    float idleSpeed;  // rad/s
};

constexpr int CAR_CLASS_COUNT = 12;

extern const CarClass CarClassTable[CAR_CLASS_COUNT];

// The row of a class index; an index outside 0..11 gives null (car definitions with such an
// index are refused when read, so only a caller's bug can reach that).
const CarClass* CarClassByIndex(int index);
