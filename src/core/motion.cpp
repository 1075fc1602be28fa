#include "core/motion.h"

void MotionProfileClear(MotionProfile& p)
{
    p = {};
}

void MotionProfileInit(MotionProfile& p, float value, float rate)
{
    p = {};
    p.value = value;
    p.target = value;
    p.startValue = value;
    p.rate = rate;
}

void MotionProfileStart(MotionProfile& p, float target, float targetRate, float duration)
{
    p.startValue = p.value;
    p.startRate = p.rate;
    p.target = target;
    p.duration = duration;
    p.elapsed = 0.0f;
    if (!(duration > 0.0f)) {
        // The first step lands on the target and never reads the coefficients; keep them finite
        // instead of dividing by zero.
        p.a = p.j = p.s = 0.0f;
        return;
    }
    // With D the distance beyond what the start rate alone covers and dv the rate change, the
    // quartic x0 + v0 t + a t^2/2 + j t^3/6 + s t^4/24 meets x1, the target rate and zero
    // acceleration at t = T.
    float t = duration;
    float t2 = t * t;
    float t3 = t2 * t;
    float t4 = t3 * t;
    float d = target - p.startValue - p.startRate * t;
    float dv = targetRate - p.startRate;
    p.a = 12.0f * d / t2 - 6.0f * dv / t;
    p.j = 30.0f * dv / t2 - 48.0f * d / t3;
    p.s = 72.0f * d / t4 - 48.0f * dv / t3;
}

void MotionProfileStep(MotionProfile& p, float dt)
{
    p.elapsed += dt;
    if (p.elapsed >= p.duration) {
        p.value = p.target;
        p.rate = 0.0f;
        p.spareRate = 0.0f;
        p.elapsed = p.duration;
        return;
    }
    float t = p.elapsed;
    float t2 = t * t;
    float t3 = t2 * t;
    float t4 = t3 * t;
    p.rate = p.startRate + p.a * t + p.j * t2 / 2.0f + p.s * t3 / 6.0f;
    p.value = p.startValue + p.startRate * t + p.a * t2 / 2.0f + p.j * t3 / 6.0f + p.s * t4 / 24.0f;
}
