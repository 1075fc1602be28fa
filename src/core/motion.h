// Motion profile: moves one float value to a target in a given time so that it arrives with a
// given rate of change and no acceleration, starting from its current value and rate. The
// path is the quartic in time whose coefficients MotionProfileStart solves. Times in seconds;
// rates in value units per second.
#pragma once

// 44 bytes: eleven floats in this order.
struct MotionProfile {
    float value;       // current value x
    float target;      // x1
    float rate;        // current rate of change
    float spareRate;   // kept for the users' own use; 0 after init and at the end of a move
    float elapsed;     // time since the start
    float duration;    // T
    float startValue;  // x0
    float startRate;   // v0
    float a;           // acceleration at the start
    float j;           // jerk
    float s;           // snap
};
static_assert(sizeof(MotionProfile) == 44, "MotionProfile is eleven floats");

void MotionProfileClear(MotionProfile& p);
void MotionProfileInit(MotionProfile& p, float value, float rate);
// Begins a move from the current value and rate to target, arriving with targetRate after
// duration seconds. A duration of 0 or less makes the next step land on the target.
void MotionProfileStart(MotionProfile& p, float target, float targetRate, float duration);
// Advances dt seconds. At or past the end: value = target, rate = 0 (even when the target
// rate was not 0), elapsed = duration.
void MotionProfileStep(MotionProfile& p, float dt);
