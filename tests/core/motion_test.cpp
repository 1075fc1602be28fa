/*
 * Checks a motion profile that carries a value and its rate to a target in a given time. Init sets
 * the resting state, Start works out the coefficients a, j and s for the move, and each Step
 * advances the elapsed time and updates value and rate. The tests follow that order on plain
 * structs, with no shared state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/motion.h"

TEST(MotionProfile_ReachesTargetWithTargetRate, WorkedExample)
{
    MotionProfile p;
    MotionProfileInit(p, 0.0f, 0.0f);
    MotionProfileStart(p, 10.0f, 0.0f, 2.0f);
    // These fit a t^2/2 + j t^3/6 + s t^4/24 from rest: 15 - 10 + 1.875 = 6.875 at t = 1, and 60 -
    // 80 + 30 = 10 at t = 2.
    EXPECT_EQ(p.a, 30.0f);
    EXPECT_EQ(p.j, -60.0f);
    EXPECT_EQ(p.s, 45.0f);
    MotionProfileStep(p, 1.0f);
    EXPECT_EQ(p.value, 6.875f);
    EXPECT_EQ(p.rate, 7.5f);
    MotionProfileStep(p, 1.0f);
    EXPECT_EQ(p.value, 10.0f);
    EXPECT_EQ(p.rate, 0.0f);
    EXPECT_EQ(p.elapsed, 2.0f);
}

TEST(MotionProfile_StepPastTheEndLandsOnTarget, Table)
{
    struct Case {
        float start, startRate, target, targetRate, duration, dt;
    } cases[] = {
        {0.0f, 0.0f, 3.3f, 0.0f, 0.5f, 0.2f},
        {-7.0f, 4.0f, 1.0e3f, 50.0f, 1.3f, 0.7f},
        {5.0f, -2.0f, 5.0f, 0.0f, 0.01f, 1.0f},
    };
    for (const Case& c : cases) {
        MotionProfile p;
        MotionProfileInit(p, c.start, c.startRate);
        p.spareRate = 9.0f;
        MotionProfileStart(p, c.target, c.targetRate, c.duration);
        // Ten steps overrun each duration, so elapsed has to stop at the duration exactly.
        for (int i = 0; i < 10; ++i)
            MotionProfileStep(p, c.dt);
        EXPECT_EQ(p.value, c.target) << "to " << c.target;
        EXPECT_EQ(p.rate, 0.0f) << "the rate is 0 at the end even for target rate " << c.targetRate;
        EXPECT_EQ(p.spareRate, 0.0f);
        EXPECT_EQ(p.elapsed, c.duration);
    }
}

// Just before the end the value and rate approach the target and the target rate; just after
// the start they continue from the start value and rate.
TEST(MotionProfile_IsSmoothAtBothEnds, MovingStart)
{
    MotionProfile p;
    MotionProfileInit(p, 5.0f, 2.0f);
    MotionProfileStart(p, -3.0f, 1.5f, 1.0f);
    MotionProfileStep(p, 0.001f);
    EXPECT_NEAR(p.value, 5.002f, 1e-4f);
    EXPECT_NEAR(p.rate, 2.0f, 0.2f);
    // At 0.999 the value is still about 1.5 * 0.001 short of the target, hence the wider
    // tolerance.
    MotionProfileStep(p, 0.998f);
    EXPECT_NEAR(p.value, -3.0f, 3e-3f);
    EXPECT_NEAR(p.rate, 1.5f, 1e-2f);
}

TEST(MotionProfile_ZeroDurationLandsOnFirstStep, Table)
{
    for (float dt : {0.0f, 0.01f}) {
        MotionProfile p;
        MotionProfileInit(p, 1.0f, 3.0f);
        MotionProfileStart(p, 4.0f, 2.0f, 0.0f);
        // Dividing by a zero duration would leave infinities or NaN here.
        EXPECT_TRUE(std::isfinite(p.a) && std::isfinite(p.j) && std::isfinite(p.s));
        MotionProfileStep(p, dt);
        EXPECT_EQ(p.value, 4.0f) << "dt " << dt;
        EXPECT_EQ(p.rate, 0.0f) << "dt " << dt;
    }
}

TEST(MotionProfile_InitAndClear, Fields)
{
    MotionProfile p;
    MotionProfileInit(p, 2.5f, -1.0f);
    EXPECT_EQ(p.value, 2.5f);
    // Target equals value, so a new profile has nowhere to go.
    EXPECT_EQ(p.target, 2.5f);
    EXPECT_EQ(p.startValue, 2.5f);
    EXPECT_EQ(p.rate, -1.0f);
    EXPECT_EQ(p.startRate, 0.0f);
    EXPECT_EQ(p.duration, 0.0f);
    MotionProfileClear(p);
    const float* f = &p.value;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(f[i], 0.0f) << "field " << i;
}
