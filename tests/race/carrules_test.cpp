// The idle guard of a car left standing (alone and as the pit lane's step runs it), whether a
// timed line was crossed lately, and whether a car has wings.
#include "race/carrules.h"

#include <gtest/gtest.h>

#include "physics/car.h"
#include "physics/engine.h"
#include "pitscene.h"
#include "race/carrace.h"
#include "race/pitlane.h"

namespace {

// A car idling just below its idle speed, in first gear with the clutch up, last touched at
// step 1000.
void Idling(Car& car)
{
    car.Engine.IdleSpeed = 80.0f;
    car.Engine.EngineSpeed = 79.0f;
    car.Engine.Ignition = 1;
    car.Gear = 2;
    car.Engine.ClutchPedal = 0.0f;
    car.Handbrake = 0.0f;
    car.LastInputStep = 1000;
    car.StepCount = 5001;
}

TEST(EngineIdleGuard, ShutsDownACarLeftAloneForFortySeconds)
{
    struct Case {
        const char* what;
        void (*set)(Car&);
        int ignition;
        float handbrake;
    } cases[] = {
        {"in gear: engine off, no handbrake", [](Car&) {}, 0, 0.0f},
        {"in neutral: handbrake too", [](Car& c) { c.Gear = GEAR_NEUTRAL; }, 0, 1.0f},
        {"clutch down", [](Car& c) { c.Engine.ClutchPedal = 0.95f; }, 0, 1.0f},
        {"clutch at 0.9", [](Car& c) { c.Engine.ClutchPedal = 0.9f; }, 0, 0.0f},
        {"only 4000 steps", [](Car& c) { c.StepCount = 5000; }, 1, 0.0f},
        {"at idle speed", [](Car& c) { c.Engine.EngineSpeed = 80.0f; }, 1, 0.0f},
        {"class 10 keeps its engine",
         [](Car& c) {
             c.ClassIndex = 10;
             c.Gear = GEAR_NEUTRAL;
         },
         1, 1.0f},
        {"engine already off, in neutral",
         [](Car& c) {
             c.Engine.Ignition = 0;
             c.Engine.EngineSpeed = 0.0f;
             c.Gear = GEAR_NEUTRAL;
         },
         0, 1.0f},
    };
    for (const Case& c : cases) {
        Car car;
        Idling(car);
        c.set(car);
        EngineIdleGuard(&car);
        EXPECT_EQ(int(car.Engine.Ignition), c.ignition) << c.what;
        EXPECT_EQ(car.Handbrake, c.handbrake) << c.what;
    }
}

class IdleGuardLane : public PitScene {};

// The pit lane's step runs the guard for a car at rest with no pit stage, away from the lane.
TEST_F(IdleGuardLane, ThePitLaneStepGuardsACarAtRestWithNoStage)
{
    car.Pos = {0, FxFromFloat(120.0f), 0};
    Idling(car);
    car.Stopped = 0;
    UpdatePitLane(&car, player, 0.01f, 0);
    EXPECT_EQ(car.Engine.Ignition, 1u) << "a moving car is not guarded";
    car.Stopped = 1;
    car.PitHold = 3;
    UpdatePitLane(&car, player, 0.01f, 0);
    EXPECT_EQ(car.Engine.Ignition, 1u) << "nor one in a pit stage";
    car.PitHold = 0;
    UpdatePitLane(&car, player, 0.01f, 0);
    EXPECT_EQ(car.Engine.Ignition, 0u);
}

TEST(CarEventRecent, WithinTwelveSecondsOfTheLastLineTime)
{
    struct Case {
        int32_t sinceLap;  // StepCount - LapStartStep
        int32_t lastTime;
        int laps;
        int recent;
    } cases[] = {
        {500, 0, 0, 0},      // early in the first lap: no time yet
        {500, 0, 3, 1},      // early in a later lap: the lap time was just taken
        {1199, 9000, 1, 1},  //
        {1200, 0, 1, 0},     // past 1200: the split must be recent
        {3000, 2000, 0, 1},  // a split 1000 steps ago
        {3000, 1800, 0, 0},  // 1200 steps ago
        {3000, 1801, 0, 1},  //
        {3000, 3000, 0, 0},  // the time is not before now
        {3000, 5000, 2, 0},  // a time of the lap before, longer than this lap so far
    };
    for (const Case& c : cases) {
        Car car;
        car.StepCount = 10000;
        RaceOf(car).LapStartStep = 10000 - c.sinceLap;
        RaceOf(car).LastTime = c.lastTime;
        RaceOf(car).LapsDone = uint16_t(c.laps);
        EXPECT_EQ(CarEventRecent(&car), c.recent)
            << "t " << c.sinceLap << ", last time " << c.lastTime << ", laps " << c.laps;
    }
}

TEST(CarWheelFlagCheck, OnlyACarWithoutWings)
{
    for (int rear = 0; rear < 2; ++rear)
        for (int front = 0; front < 2; ++front) {
            Car car;
            car.Aero[2].Flags = car.Aero[3].Flags = AERO_PRESENT;
            car.Aero[0].Flags = rear ? AERO_PRESENT | AERO_UPFORCE_REAR : AERO_UPFORCE_REAR;
            car.Aero[1].Flags = front ? AERO_PRESENT : 0;
            EXPECT_EQ(CarWheelFlagCheck(&car), !rear && !front) << rear << front;
        }
}

}  // namespace
