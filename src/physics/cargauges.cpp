// Blink counter, speedometer, odometer and rev counter of a car.
#include "physics/cargauges.h"

#include "core/fixed.h"
#include "physics/car.h"

namespace {

// Car flag: the speedometer reads the last front wheel instead of the driven wheels.
constexpr uint32_t kFrontWheelSpeedo = 0x4000;
constexpr int kPitLimiterBlinkClass = 10;
// Blink counter units per step, and the values after which it wraps to 0.
constexpr int32_t kBlinkStep = 10;
constexpr int32_t kIndicatorWrap = 990;
constexpr int32_t kLimiterWrap = 290;
// Speedometer smoothing per step.
constexpr float kShownKeep = 0.95f;

int32_t Advance(int32_t counter, int32_t wrap)
{
    return counter >= wrap ? 0 : counter + kBlinkStep;
}

// m/s at the ground of the wheels the speedometer reads.
float SpeedoWheelSpeed(const Car& car)
{
    if (car.CarFlags & kFrontWheelSpeedo) {
        const WheelState* front = nullptr;
        for (int i = 0; i < car.WheelCount; ++i) {
            if (car.Wheels[i].AxleIndex == 1)
                front = &car.Wheels[i];
        }
        if (!front)
            return 0.0f;
        const float v = front->WheelRadius * front->AngVel;
        return v < 0.0f ? 0.0f : v;
    }
    float sum = 0.0f;
    int driven = 0;
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        if (!w.Driven)
            continue;
        sum += w.WheelRadius * w.AngVel;
        ++driven;
    }
    if (driven == 0)
        return 0.0f;
    const float mean = sum / float(driven);
    return mean < 0.0f ? -mean : mean;
}

}  // namespace

void StepFlashTimer(Car* car)
{
    if (car->IndicatorMode)
        car->BlinkCounter = Advance(car->BlinkCounter, kIndicatorWrap);
    if (car->ClassIndex == kPitLimiterBlinkClass && car->PitLimiterKmh)
        car->BlinkCounter = Advance(car->BlinkCounter, kLimiterWrap);
}

float RevCounterValue(float engineSpeed, float idleSpeed, float maxPowerSpeed)
{
    // A car without an engine curve (no idle or power speed) shows nothing rather than NaN.
    if (!(idleSpeed > 0.0f))
        return 0.0f;
    if (engineSpeed <= idleSpeed)
        return 2.0f * engineSpeed / idleSpeed;
    if (!(maxPowerSpeed > 0.0f))
        return 2.0f;
    return 2.0f + 5.0f * (engineSpeed - idleSpeed) / maxPowerSpeed;
}

void AccumulateWheelWork(Car* car, float dt)
{
    const float v = SpeedoWheelSpeed(*car);
    // The odometer counts 1/65536 m; v >= 0, so the step's share is never negative.
    car->Odometer += uint64_t(RoundToInt(v * dt * 65536.0f));
    car->ShownSpeed = kShownKeep * car->ShownSpeed + 0.05f * v;
    const EngineRecord& e = car->Engine;
    car->RevCounter = RevCounterValue(e.EngineSpeed, e.IdleSpeed, e.MaxPowerSpeed);
}
