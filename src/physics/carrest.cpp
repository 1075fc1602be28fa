// At-rest detection of a car: a car lying still with its engine off stops moving at all
// every 100 steps, so rounding drift in its contacts cannot creep it along the ground.
#include "physics/carrest.h"

#include "physics/car.h"
#include "physics/physworld.h"

namespace {

// Thresholds of "at rest": m/s, rad/s of the engine, g along each body axis.
constexpr float kRestSpeed = 0.05f;
constexpr float kRestEngineSpeed = 1.0f;
constexpr float kRestAccelG = 0.2f;
// PitState of a car whose pit work is done (it may sleep though still held in its box).
constexpr uint8_t kPitWorkDone = 4;
// Added to the input sum while any shift, horn or flash button is pressed.
constexpr int32_t kButtonWeight = 1024;

bool Below(float v, float limit)
{
    return v < limit && v > -limit;
}

bool AtRest(const Car& car)
{
    if (car.Engine.Ignition || !(car.Speed < kRestSpeed) ||
        !Below(car.Engine.EngineSpeed, kRestEngineSpeed))
        return false;
    if (!Below(car.AccelG.x, kRestAccelG) || !Below(car.AccelG.y, kRestAccelG) ||
        !Below(car.AccelG.z, kRestAccelG))
        return false;
    if (car.PitHold && car.PitState != kPitWorkDone)
        return false;
    return CurrentPhysList && PhysListCanPlace(*CurrentPhysList, &car);
}

}  // namespace

int32_t CarInputSum(const Car* car)
{
    const uint16_t* w = car->CarInputs;
    int32_t sum = int32_t(w[CAR_INPUT_STEER]) + w[CAR_INPUT_THROTTLE] + w[CAR_INPUT_BRAKE] +
                  w[CAR_INPUT_CLUTCH] + w[CAR_INPUT_HANDBRAKE];
    if (w[CAR_INPUT_SHIFT_UP] || w[CAR_INPUT_SHIFT_DOWN] || w[CAR_INPUT_HORN] || w[CAR_INPUT_FLASH])
        sum += kButtonWeight;
    return sum;
}

int CarStoppedTimer(Car* car)
{
    if (!AtRest(*car)) {
        car->RestCount = 0;
        return 0;
    }
    if (++car->RestCount < CAR_REST_STEPS)
        return 0;
    car->RestCount = 0;
    return 1;
}

void ClearCarMotion(Car* car)
{
    const Vec3 zero = {0.0f, 0.0f, 0.0f};
    car->Vel = zero;
    car->AngMom = zero;
    car->AngVel = zero;
    car->Speed = 0.0f;
    car->ForceSum = zero;
    car->TorqueSum = zero;
}
