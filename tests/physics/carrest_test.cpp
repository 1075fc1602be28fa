// A car at rest: the input sum that tells a driver's touch, the at-rest count and its
// conditions, and the demo car lying still on the ground, whose motion is cleared every 100
// steps until the driver touches a control.
#include "physics/carrest.h"

#include <gtest/gtest.h>

#include <vector>

#include "car_helper.h"
#include "physics/car.h"
#include "physics/engine.h"
#include "physics/physworld.h"
#include "zyndata/democar.h"

namespace {

TEST(CarInputSum, PedalWordsAddAndAnyButtonAddsOnce)
{
    struct Case {
        const char* what;
        int word;
        uint16_t value;
        int32_t sum;  // with the steer word at its centre, 32768
    } cases[] = {
        {"nothing", -1, 0, 32768},
        {"throttle", CAR_INPUT_THROTTLE, 65535, 32768 + 65535},
        {"brake", CAR_INPUT_BRAKE, 1000, 33768},
        {"clutch", CAR_INPUT_CLUTCH, 512, 33280},
        {"handbrake", CAR_INPUT_HANDBRAKE, 7, 32775},
        {"shift up", CAR_INPUT_SHIFT_UP, 1, 32768 + 1024},
        {"shift down", CAR_INPUT_SHIFT_DOWN, 3, 32768 + 1024},
        {"horn", CAR_INPUT_HORN, 2, 32768 + 1024},
        {"flash", CAR_INPUT_FLASH, 1, 32768 + 1024},
        // Request words that are not controls of the car's motion leave the sum alone.
        {"ignition", CAR_INPUT_IGNITION, 1, 32768},
        {"headlights", CAR_INPUT_HEADLIGHTS, 1, 32768},
        {"look", CAR_INPUT_LOOK, 4, 32768},
    };
    for (const Case& c : cases) {
        Car car;
        car.CarInputs[CAR_INPUT_STEER] = 32768;
        if (c.word >= 0)
            car.CarInputs[c.word] = c.value;
        EXPECT_EQ(CarInputSum(&car), c.sum) << c.what;
    }
    Car all;
    all.CarInputs[CAR_INPUT_STEER] = 0;
    for (int w : {CAR_INPUT_SHIFT_UP, CAR_INPUT_SHIFT_DOWN, CAR_INPUT_HORN, CAR_INPUT_FLASH})
        all.CarInputs[w] = 1;
    EXPECT_EQ(CarInputSum(&all), 1024) << "several buttons add 1024 once";
    for (int w : {CAR_INPUT_STEER, CAR_INPUT_THROTTLE, CAR_INPUT_BRAKE, CAR_INPUT_CLUTCH,
                  CAR_INPUT_HANDBRAKE})
        all.CarInputs[w] = 65535;
    EXPECT_EQ(CarInputSum(&all), 5 * 65535 + 1024) << "the full sum does not wrap";
}

// A bare car lying still, alone in the current physics list.
struct StillCar {
    Car car;
    PhysList list;
    StillCar()
    {
        PhysListClearAll(list);
        PhysListSetCurrent(&list);
        PhysListPush(list, &car);
    }
    ~StillCar() { PhysListClearCurrent(); }
    // Steps of the timer; the steps (1-based) at which it answered 1.
    std::vector<int> Count(int steps)
    {
        std::vector<int> at;
        for (int i = 1; i <= steps; ++i)
            if (CarStoppedTimer(&car))
                at.push_back(i);
        return at;
    }
};

TEST(CarStoppedTimer, AnswersOnEveryHundredthStillStep)
{
    StillCar s;
    EXPECT_EQ(s.Count(250), (std::vector<int>{100, 200}));
    EXPECT_EQ(s.car.RestCount, 50);
    // Done pit work lets a car held in its box sleep.
    s.car.PitHold = 5;
    s.car.PitState = 4;
    EXPECT_EQ(s.Count(50), (std::vector<int>{50}));
}

TEST(CarStoppedTimer, AnyConditionMissedStartsTheCountAgain)
{
    struct Case {
        const char* what;
        void (*spoil)(Car&);
    } cases[] = {
        {"engine on", [](Car& c) { c.Engine.Ignition = 1; }},
        {"0.05 m/s", [](Car& c) { c.Speed = 0.05f; }},
        {"engine at 1 rad/s", [](Car& c) { c.Engine.EngineSpeed = 1.0f; }},
        {"engine at -1 rad/s", [](Car& c) { c.Engine.EngineSpeed = -1.0f; }},
        {"0.2 g sideways", [](Car& c) { c.AccelG.x = 0.2f; }},
        {"-0.2 g forward", [](Car& c) { c.AccelG.y = -0.2f; }},
        {"0.25 g up", [](Car& c) { c.AccelG.z = 0.25f; }},
        {"held for pit work",
         [](Car& c) {
             c.PitHold = 1;
             c.PitState = 2;
         }},
    };
    for (const Case& c : cases) {
        StillCar s;
        EXPECT_TRUE(s.Count(60).empty());
        c.spoil(s.car);
        EXPECT_EQ(CarStoppedTimer(&s.car), 0) << c.what;
        EXPECT_EQ(s.car.RestCount, 0) << c.what;
    }
    // Just inside every threshold the car counts as still.
    StillCar inside;
    inside.car.Speed = 0.049f;
    inside.car.Engine.EngineSpeed = 0.99f;
    inside.car.AccelG = {0.19f, -0.19f, 0.19f};
    EXPECT_EQ(inside.Count(100), (std::vector<int>{100}));
}

TEST(CarStoppedTimer, NoPhysicsListOrAnotherAwakeBodyOnTopKeepsTheCarAwake)
{
    Car car;
    PhysListClearCurrent();
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(CarStoppedTimer(&car), 0);
    EXPECT_EQ(car.RestCount, 0);

    CarRun run;  // the demo car on the ground, listed and current
    Car other;
    ASSERT_TRUE(BuildDemoCar(other, 0.0f, 1.0f, 0.0f));
    PhysListPush(run.list, &other);
    run.car.Engine.Ignition = 0;
    run.car.Engine.EngineSpeed = 0.0f;
    run.car.Speed = 0.0f;
    run.car.AccelG = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(CarStoppedTimer(&run.car), 0);
    other.Awake = 0;  // a sleeping body does not keep it awake
    int answers = 0;
    for (int i = 0; i < 100; ++i)
        answers += CarStoppedTimer(&run.car);
    EXPECT_EQ(answers, 1);
    PhysListRemove(run.list, &other);
}

TEST(ClearCarMotion, ZeroesMotionAndForcesOnly)
{
    Car car;
    car.Vel = {1.0f, 2.0f, 3.0f};
    car.AngMom = {4.0f, 5.0f, 6.0f};
    car.AngVel = {0.1f, 0.2f, 0.3f};
    car.Speed = 3.7f;
    car.ForceSum = {10.0f, 20.0f, 30.0f};
    car.TorqueSum = {1.0f, 1.0f, 1.0f};
    car.Pos = {65536, 131072, 0};
    car.AccelG = {0.1f, 0.0f, 0.0f};
    ClearCarMotion(&car);
    for (const Vec3& v : {car.Vel, car.AngMom, car.AngVel, car.ForceSum, car.TorqueSum}) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    EXPECT_EQ(car.Speed, 0.0f);
    EXPECT_EQ(car.Pos.x, 65536);
    EXPECT_EQ(car.AccelG.x, 0.1f);
}

// The demo car with its engine off lies still on the ground: from its first sleep on, its
// motion is cleared (exactly zero) every 100 steps; a touch of the clutch pedal puts the next
// sleep 100 steps after the touch.
TEST(CarRest, AStillCarSleepsEveryHundredStepsAndWakesOnInput)
{
    CarRun run;
    EngineStop(run.car.Engine);
    // Steps of the world step until the step that ended asleep (motion cleared, count 0).
    auto stepsToSleep = [&run](int limit, uint16_t clutch) {
        for (int i = 1; i <= limit; ++i) {
            const int before = run.car.RestCount;
            DemoSetInputs(run.car, 0.0f, 0.0f, 0.0f);
            run.car.CarInputs[CAR_INPUT_CLUTCH] = clutch;
            PhysWorldStep(run.list, 1);
            if (before == CAR_REST_STEPS - 1 && run.car.RestCount == 0 && run.car.Speed == 0.0f &&
                run.car.Vel.x == 0.0f && run.car.Vel.y == 0.0f && run.car.Vel.z == 0.0f)
                return i;
        }
        return -1;
    };
    const int first = stepsToSleep(2000, 0);
    ASSERT_GT(first, 0) << "the car never came to rest";
    EXPECT_GE(first, CAR_REST_STEPS);
    EXPECT_EQ(stepsToSleep(500, 0), CAR_REST_STEPS) << "asleep again 100 steps later";
    // 40 still steps, then the clutch pedal pressed and held: 60 + 100 steps to the next.
    EXPECT_EQ(stepsToSleep(40, 0), -1);
    EXPECT_EQ(stepsToSleep(500, 65535), CAR_REST_STEPS + 1)
        << "the touch restarts the count (it is seen after the step that reads it)";
}

}  // namespace
