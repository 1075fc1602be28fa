/*
 * Answers step-count questions about a car from its own state, with no state of its own.
 */
#include "race/carrules.h"

#include "physics/car.h"
#include "physics/engine.h"
#include "race/carrace.h"

namespace {

// Class whose engine the idle guard leaves running.
constexpr int kIdleGuardExemptClass = 10;
constexpr float kClutchOut = 0.9f;

}  // namespace

void EngineIdleGuard(Car* car)
{
    EngineRecord& e = car->Engine;
    if (car->StepCount - car->LastInputStep <= IDLE_GUARD_STEPS || !(e.EngineSpeed < e.IdleSpeed))
        return;
    if (e.Ignition && car->ClassIndex != kIdleGuardExemptClass)
        EngineStop(e);
    // This also runs when the engine was already off or the class is exempt.
    if (car->Gear == GEAR_NEUTRAL || e.ClutchPedal > kClutchOut)
        car->Handbrake = 1.0f;
}

int CarEventRecent(const Car* car)
{
    const CarRaceState& r = RaceOf(car);
    const int32_t t = car->StepCount - r.LapStartStep;
    if (t < EVENT_RECENT_STEPS)
        return r.LapsDone > 0;
    // With LastTime 3000, a t of 4199 is recent, while 4200 is not, nor is 3000 itself.
    return t > r.LastTime && t - r.LastTime < EVENT_RECENT_STEPS;
}

int CarWheelFlagCheck(const Car* car)
{
    return !(car->Aero[0].Flags & AERO_PRESENT) && !(car->Aero[1].Flags & AERO_PRESENT);
}
