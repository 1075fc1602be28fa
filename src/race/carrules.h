// Small race rules of a car that the path progress, the pit lane and the displays ask: the
// idle guard of a car left standing, whether a timed line was crossed lately, and whether the
// car has wings.
#pragma once

struct Car;

// Steps without driver activity after which a car below idle speed is shut down (40 s).
inline constexpr int IDLE_GUARD_STEPS = 4000;
// Steps after a split or lap time during which it counts as recent (12 s).
inline constexpr int EVENT_RECENT_STEPS = 1200;

// A car left alone for more than 4000 steps with its engine below idle: a running engine is
// switched off (not for class 10), and in neutral or with the clutch pedal above 0.9 the
// handbrake is set.
void EngineIdleGuard(Car* car);
// The last split or lap time of the car was taken within the last 1200 steps (within the
// first 1200 steps of a lap: the car has done a lap).
int CarEventRecent(const Car* car);
// 1 when neither wing (aero element 0 or 1) is fitted.
int CarWheelFlagCheck(const Car* car);
