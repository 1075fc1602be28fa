// The car race hooks: finding a car's player slot in the race record, and the stopped/moving
// hysteresis with its settling calls and the times it records.
#include "race/carhooks.h"

#include <gtest/gtest.h>

#include <memory>

#include "physics/car.h"
#include "race/racerecord.h"

namespace {

class FindPlayer : public ::testing::Test {
protected:
    void SetUp() override { CurrentRace = race.get(); }
    void TearDown() override { CurrentRace = nullptr; }
    std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    Car a, b;
};

TEST_F(FindPlayer, FindsTheFirstSlotInUseThatHoldsTheCar)
{
    race->PlayerCount = 3;
    race->Slots[0].Car = &b;
    race->Slots[1].Car = &a;
    race->Slots[2].Car = &a;
    EXPECT_EQ(CarFindPlayer(&a), &race->Slots[1]);
    EXPECT_EQ(CarFindPlayer(&b), &race->Slots[0]);
    EXPECT_EQ(CarFindPlayer(nullptr), nullptr);
}

TEST_F(FindPlayer, LooksOnlyAtSlotsInUse)
{
    race->PlayerCount = 2;
    race->Slots[2].Car = &a;
    EXPECT_EQ(CarFindPlayer(&a), nullptr);

    // A count beyond the table stops at its end.
    race->PlayerCount = MAX_PLAYERS + 10;
    race->Slots[MAX_PLAYERS - 1].Car = &b;
    EXPECT_EQ(CarFindPlayer(&b), &race->Slots[MAX_PLAYERS - 1]);
    Car absent;
    EXPECT_EQ(CarFindPlayer(&absent), nullptr);
}

TEST_F(FindPlayer, NoRaceRecordFindsNothing)
{
    race->PlayerCount = 1;
    race->Slots[0].Car = &a;
    CurrentRace = nullptr;
    EXPECT_EQ(CarFindPlayer(&a), nullptr);
}

// A car past its settling calls, moving or at rest.
void Settle(Car& car, bool stopped)
{
    car.StopCheckCount = 100;
    car.Stopped = stopped ? 1 : 0;
}

TEST(StopCheck, FirstHundredCallsOnlyCount)
{
    Car car;
    car.Speed = 0.0f;
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(CarStopCheck(&car), 0) << i;
        ASSERT_EQ(car.Stopped, 0) << i;
    }
    EXPECT_EQ(car.StopCheckCount, 100);
    EXPECT_EQ(CarStopCheck(&car), 1);
    EXPECT_EQ(car.Stopped, 1);
    EXPECT_EQ(car.StopCheckCount, 100);
}

TEST(StopCheck, HysteresisBetweenRestAndMoving)
{
    struct Case {
        bool stopped;
        float speed;  // m/s
        int changed;
        int stoppedAfter;
    } cases[] = {
        {false, 0.61f, 0, 0}, {false, 0.6f, 0, 0}, {false, 0.59f, 1, 1}, {false, 0.0f, 1, 1},
        {true, 0.0f, 0, 1},   {true, 0.99f, 0, 1}, {true, 1.0f, 1, 0},   {true, 5.0f, 1, 0},
    };
    for (const Case& c : cases) {
        Car car;
        Settle(car, c.stopped);
        car.Speed = c.speed;
        EXPECT_EQ(CarStopCheck(&car), c.changed) << c.stopped << " at " << c.speed;
        EXPECT_EQ(car.Stopped, c.stoppedAfter) << c.stopped << " at " << c.speed;
    }
}

TEST(StopCheck, ComingToRestRecordsTheStepUnlessHeldInThePits)
{
    Car car;
    Settle(car, false);
    car.StepCount = 1234;
    car.StopStep = 7;
    car.LastInputStep = 8;
    car.RestCount = 50;
    car.Speed = 0.1f;
    ASSERT_EQ(CarStopCheck(&car), 1);
    EXPECT_EQ(car.LastInputStep, 1234);
    EXPECT_EQ(car.StopStep, 1234);
    EXPECT_EQ(car.RestCount, 0);

    Car held;
    Settle(held, false);
    held.PitHold = 1;
    held.StepCount = 1234;
    held.StopStep = 7;
    held.Speed = 0.1f;
    ASSERT_EQ(CarStopCheck(&held), 1);
    EXPECT_EQ(held.LastInputStep, 1234);
    EXPECT_EQ(held.StopStep, 7);

    // Moving off leaves the recorded steps alone.
    held.StepCount = 2000;
    held.Speed = 2.0f;
    ASSERT_EQ(CarStopCheck(&held), 1);
    EXPECT_EQ(held.LastInputStep, 1234);
    EXPECT_EQ(held.StopStep, 7);
}

}  // namespace
