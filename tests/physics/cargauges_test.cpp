// The blink counter, and the speedometer, odometer and rev counter of a car with four wheels
// (rear axle driven unless a case says otherwise).
#include "physics/cargauges.h"

#include <gtest/gtest.h>

#include "physics/car.h"

namespace {

TEST(StepFlashTimer, IndicatorsAndTheClassTenLimiterCycle)
{
    struct Case {
        int indicator, classIndex, limiterKmh;
        int32_t before, after;
    } cases[] = {
        {0, 1, 0, 40, 40},      // nothing on: the counter stays
        {1, 1, 0, 0, 10},       // indicators: 10 a step
        {3, 1, 0, 980, 990},    //
        {2, 1, 0, 990, 0},      // 990 wraps to 0: a cycle of 100 steps
        {0, 1, 80, 40, 40},     // a limiter blinks only on class 10
        {0, 10, 0, 40, 40},     // class 10 without the limiter on
        {0, 10, 80, 280, 290},  //
        {0, 10, 80, 290, 0},    // the limiter's cycle wraps at 290
        {1, 10, 80, 0, 20},     // both: 10 each
        {1, 10, 80, 280, 0},    // 290 after the indicators, then the limiter wraps it
    };
    for (const Case& c : cases) {
        Car car;
        car.IndicatorMode = uint8_t(c.indicator);
        car.ClassIndex = c.classIndex;
        car.PitLimiterKmh = uint8_t(c.limiterKmh);
        car.BlinkCounter = c.before;
        StepFlashTimer(&car);
        EXPECT_EQ(car.BlinkCounter, c.after)
            << "indicator " << c.indicator << " class " << c.classIndex << " limiter "
            << c.limiterKmh << " from " << c.before;
    }
}

TEST(RevCounterValue, TwoAtIdleThenFivePerMaxPowerSpeed)
{
    struct Case {
        float w, idle, maxPower, value;
    } cases[] = {
        {0.0f, 100.0f, 600.0f, 0.0f},
        {50.0f, 100.0f, 600.0f, 1.0f},
        {100.0f, 100.0f, 600.0f, 2.0f},
        {400.0f, 100.0f, 600.0f, 4.5f},
        {700.0f, 100.0f, 600.0f, 7.0f},
        // No engine curve: nothing shown rather than NaN.
        {0.0f, 0.0f, 0.0f, 0.0f},
        {300.0f, 100.0f, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RevCounterValue(c.w, c.idle, c.maxPower), c.value)
            << c.w << " rad/s, idle " << c.idle << ", max power at " << c.maxPower;
}

// Four wheels of radius 0.3 m: rear pair (axle 0) then front pair (axle 1).
struct WheelCar {
    Car car;
    WheelCar(float rear, float front, bool rearDriven, bool frontDriven)
    {
        EXPECT_TRUE(CarAllocWheels(car, 4));
        for (int i = 0; i < 4; ++i) {
            WheelState& w = car.Wheels[i];
            w.AxleIndex = i < 2 ? 0 : 1;
            w.WheelRadius = 0.3f;
            w.AngVel = i < 2 ? rear : front;
            w.Driven = i < 2 ? rearDriven : frontDriven;
        }
        car.Engine.IdleSpeed = 100.0f;
        car.Engine.MaxPowerSpeed = 600.0f;
    }
};

TEST(AccumulateWheelWork, OdometerAndSpeedometerFollowTheWheelsTheCarReads)
{
    struct Case {
        const char* what;
        float rear, front;
        bool rearDriven, frontDriven, frontSpeedo;
        float v;  // m/s the gauges read
    } cases[] = {
        {"driven rear", 10.0f, 99.0f, true, false, false, 3.0f},
        {"reversing reads forwards", -10.0f, 0.0f, true, false, false, 3.0f},
        {"all wheels driven: the mean", 10.0f, 20.0f, true, true, false, 4.5f},
        {"nothing driven", 10.0f, 10.0f, false, false, false, 0.0f},
        {"front-wheel speedometer", 50.0f, 20.0f, true, false, true, 6.0f},
        {"front wheel rolling back", 50.0f, -20.0f, true, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        WheelCar wc(c.rear, c.front, c.rearDriven, c.frontDriven);
        if (c.frontSpeedo)
            wc.car.CarFlags |= 0x4000;
        wc.car.Odometer = 7;
        AccumulateWheelWork(&wc.car, 0.01f);
        // round(v x 0.01 x 65536) on top of what was there.
        const uint64_t step = uint64_t(c.v * 0.01f * 65536.0f + 0.5f);
        EXPECT_EQ(wc.car.Odometer, 7 + step) << c.what;
        EXPECT_FLOAT_EQ(wc.car.ShownSpeed, 0.05f * c.v) << c.what;
        for (int i = 1; i < 100; ++i)
            AccumulateWheelWork(&wc.car, 0.01f);
        EXPECT_EQ(wc.car.Odometer, 7 + 100 * step) << c.what;
        EXPECT_NEAR(wc.car.ShownSpeed, c.v * (1.0f - 0.00592f), 0.001f) << c.what;  // 1 - 0.95^100
    }
    // A car with the flag and no front wheel reads 0.
    Car bare;
    bare.CarFlags = 0x4000;
    AccumulateWheelWork(&bare, 0.01f);
    EXPECT_EQ(bare.Odometer, 0u);
}

TEST(AccumulateWheelWork, RevCounterReadsTheEngine)
{
    WheelCar wc(0.0f, 0.0f, true, false);
    wc.car.Engine.EngineSpeed = 400.0f;
    AccumulateWheelWork(&wc.car, 0.01f);
    EXPECT_FLOAT_EQ(wc.car.RevCounter, 4.5f);
    wc.car.Engine.EngineSpeed = 50.0f;
    AccumulateWheelWork(&wc.car, 0.01f);
    EXPECT_FLOAT_EQ(wc.car.RevCounter, 1.0f);
}

}  // namespace
