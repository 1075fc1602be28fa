// Control activity against the last position record sent: the change score and the resend
// interval it shortens, and the condition report a puncture during the step brings forward.
#include <gtest/gtest.h>

#include "core/byteorder.h"
#include "core/session.h"
#include "physics/car.h"
#include "physics/condition.h"
#include "physics/wheel.h"
#include "pitscene.h"
#include "race/pitlane.h"

namespace {

TEST(ChangeScore, ShortensTheResendIntervalUntilTheRecordIsDue)
{
    Car car;
    PutLe16(car.SentState + 4, 32768);  // steering centred in the last record
    car.SentState[6] = 100;             // throttle high byte
    car.SentState[7] = 0;               // brake high byte
    car.ResendInterval = 32768;
    struct Step {
        uint16_t steer, throttle, brake;
        int score, interval;
    } steps[] = {
        {32768, 100 << 8, 0, 0, 32768},        // as sent: nothing
        {32768 + 80, 100 << 8, 0, 10, 32758},  // steering / 8
        {32768, 110 << 8, 0, 30, 32728},       // twice the throttle change; the sum grows
        {32768, 90 << 8, 0, 50, 32678},        // a change either way counts
        {32768, 100 << 8, 5 << 8, 60, 32618},  // brake twice too
        {32768, 255 << 8, 0, 370, 32248},
        {0, 0, 255 << 8, 5176, 27072},
        {0, 0, 255 << 8, 9982, 17090},
        {0, 0, 255 << 8, 14788, 2302},
        {0, 0, 255 << 8, 0, 0},  // ran out: both cleared
        {0, 0, 255 << 8, 0, 0},  // due stays due
    };
    int i = 0;
    for (const Step& s : steps) {
        car.CarInputs[CAR_INPUT_STEER] = s.steer;
        car.CarInputs[CAR_INPUT_THROTTLE] = s.throttle;
        car.CarInputs[CAR_INPUT_BRAKE] = s.brake;
        CarChangeScore(&car);
        EXPECT_EQ(car.ChangeScore, s.score) << "step " << i;
        EXPECT_EQ(car.ResendInterval, s.interval) << "step " << i;
        ++i;
    }
}

class PunctureReport : public PitScene {
protected:
    void SetUp() override
    {
        PitScene::SetUp();
        MpModeOn = 1;
        ASSERT_TRUE(CarAllocWheels(car, 4));
        car.StepCount = 5;  // not the car's periodic report step
    }
    void TearDown() override
    {
        MpModeOn = 0;
        PitScene::TearDown();
    }
    // One step as the car step runs it: the score before the dynamics, the punctures counted
    // after them, then the periodic checks.
    void StepWith(int before, int after)
    {
        for (int i = 0; i < 4; ++i)
            car.Wheels[i].Punctured = i < before ? 1 : 0;
        CarChangeScore(&car);
        car.PuncturedWheels = uint8_t(after);
        CarPeriodicRaceChecks(&car, player);
    }
};

TEST_F(PunctureReport, APunctureDuringTheStepSendsTheCondition)
{
    struct Case {
        int before, after;
        bool report;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 1, false}, {1, 2, true}, {2, 2, false}};
    for (const Case& c : cases) {
        Queued().clear();
        StepWith(c.before, c.after);
        EXPECT_EQ(Of(PKT_CAR_CONDITION).size(), c.report ? 1u : 0u)
            << c.before << " -> " << c.after;
    }
    // Without the count taken before the dynamics (no score this step) nothing is compared.
    Queued().clear();
    car.PuncturedWheels = 3;
    CarPeriodicRaceChecks(&car, player);
    EXPECT_TRUE(Of(PKT_CAR_CONDITION).empty());
}

}  // namespace
