// The AI's gears. Its requests pass through the race's gear buttons, which act on a press: a
// driver that reverses out of trouble needs two presses the same way (first to neutral, neutral
// to reverse) and two back, and each must reach its gear. It changes up where the next gear
// gives the wheels more power (so more torque at the same road speed), never below the
// engine's peak power, and before the rev limiter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/defaultcar.h"
#include "common/testfiles.h"
#include "common/venuefolder.h"
#include "core/cartable.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "physics/car.h"
#include "physics/carfile.h"
#include "physics/carread.h"
#include "physics/drivetrain.h"
#include "physics/engine.h"
#include "physics/gearshift.h"
#include "physics/physworld.h"
#include "physics/tyre.h"
#include "race/aidriver.h"
#include "race/venueline.h"
#include "track/path.h"
#include "track/world.h"
#include "track/worldload.h"
#include "zyndata/car_file.h"
#include "zyndata/default_cars.h"
#include "zyndata/democar.h"

namespace {

// Engine power at w (rad/s) with full boost, as the shift decision weighs it (W).
float Power(const EngineRecord& e, float w)
{
    const float g = (e.Flags & ENGINE_TURBO) ? e.MaxBoost + 1.0f : 1.0f;
    return (EngineFriction(e, w) + EngineTorque(e, w) * g) * w;
}

// A default car as the program reads it from its definition file.
std::unique_ptr<Car> LoadDefaultCar(const char* code)
{
    return ReadDefaultCar(CarIndexByCode(code));
}

// Cars of every drive and engine character: city car, hot hatch, coupe, GT racer and winged
// single-seater (the AI races these kinds on every venue). In each forward gear below the top,
// with the wheels gripping and the clutch home, the engine speed is swept up to the limiter:
// the first change up comes at or above the peak power, where the next gear gives at least
// the power of this one (or at the limiter), and none comes after the limiter.
TEST(AiGearsChangeUp, AtOrAbovePeakPowerWhereTheNextGearGivesMoreWheelTorque)
{
    const char* codes[] = {"VAA", "VBA", "VDA", "VKA", "VLA"};
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        std::unique_ptr<Car> car = LoadDefaultCar(code);
        ASSERT_NE(car, nullptr);
        const EngineRecord& e = car->Engine;
        ASSERT_GT(e.MaxPowerSpeed, e.IdleSpeed);
        for (int i = 0; i < car->WheelCount; ++i) {
            car->Wheels[i].InContact = 1;
            car->Wheels[i].CombinedSlip = 0.0f;
        }
        car->Engine.ClutchPedal = 0.0f;
        car->Engine.Throttle = 1.0f;
        const int top = car->GearCount - 1;
        ASSERT_GE(top, 3);
        for (int gear = 2; gear < top; ++gear) {
            SCOPED_TRACE(gear);
            car->Gear = car->GearShown = uint8_t(gear);
            float upAt = -1.0f;
            for (float w = e.IdleSpeed; w <= e.RevLimit && upAt < 0.0f; w += 1.0f) {
                if (CarShiftDecision(*car, w) == SHIFT_UP)
                    upAt = w;
            }
            ASSERT_GT(upAt, 0.0f) << "no change up before the limiter " << e.RevLimit;
            EXPECT_GE(upAt, e.MaxPowerSpeed);
            const float next = upAt * car->GearRatios[gear + 1] / car->GearRatios[gear];
            if (upAt <= 0.99f * e.RevLimit) {
                EXPECT_GE(Power(e, next), Power(e, upAt)) << "changed up at " << upAt;
            }
            // One step lower the next gear gives less: the change is not late either.
            const float before = upAt - 1.0f;
            if (before > e.MaxPowerSpeed) {
                EXPECT_LE(Power(e, before * car->GearRatios[gear + 1] / car->GearRatios[gear]),
                          Power(e, before));
            }
        }
    }
}

class AiGears : public VenueFolderTest {};

TEST_F(AiGears, ReverseAndBackTakeTwoPressesEachAndBothAreMade)
{
    static World world;
    static Car car;
    ASSERT_NO_FATAL_FAILURE(LoadKestleParkWithLine(world, car));
    car.AutoClutch = 1;
    car.StopCheckCount = 100;
    PhysList list;
    StartDemoRun(car, list);
    car.AutoGears = 0;
    AiDriver* ai = CreateAiDriver(&car, 4);
    AiDriverReset(*ai, 2);
    auto step = [&] {
        AiDriverUpdate(*ai, AI_STEP, false);
        GearButtons(&car);
        PhysWorldStep(list, 1);
    };
    // Away from the grid and racing in a forward gear.
    for (int i = 0; i < 400; ++i)
        step();
    EXPECT_EQ(ai->Mode, AI_MODE_RACE);
    EXPECT_GE(car.Gear, 2);
    struct Phase {
        const char* what;
        int mode;      // the driver's mode to start from
        int wantGear;  // reached within the steps
    };
    const Phase phases[] = {
        {"into reverse", AI_MODE_RECOVER, GEAR_REVERSE},
        {"back to a forward gear", AI_MODE_RACE, 2},
    };
    for (const Phase& p : phases) {
        if (p.mode == AI_MODE_RECOVER)
            AiToRecover(*ai);
        else
            AiToRace(*ai);
        bool reached = false;
        for (int i = 0; i < 300 && !reached; ++i) {
            // Hold the mode: the recover mode would end itself once turned.
            if (ai->Mode != p.mode)
                AiSetMode(*ai, p.mode);
            step();
            reached = p.wantGear == GEAR_REVERSE ? car.Gear == GEAR_REVERSE : car.Gear >= 2;
        }
        EXPECT_TRUE(reached) << p.what << ": gear " << int(car.Gear);
    }
    DestroyAiDriver(ai);
    PhysListClearCurrent();
    WorldFree(world);
    ClearMessages();
}

// The demo car driven by its AI for 60 s of Kestle Park: every change up it asks for from a
// forward gear comes at or above the engine's peak power, and it gets past second gear.
TEST_F(AiGears, DrivenChangesUpComeAtOrAbovePeakPower)
{
    static World world;
    static Car car;
    ASSERT_NO_FATAL_FAILURE(LoadKestleParkWithLine(world, car));
    car.StopCheckCount = 100;
    PhysList list;
    StartDemoRun(car, list);
    car.AutoGears = 0;
    AiDriver* ai = CreateAiDriver(&car, 4);
    AiDriverReset(*ai, 2);
    std::vector<float> ups;
    int highest = 0;
    for (int i = 0; i < 6000; ++i) {
        const bool held = car.CarInputs[CAR_INPUT_SHIFT_UP] != 0;
        AiDriverUpdate(*ai, AI_STEP, false);
        if (!held && car.CarInputs[CAR_INPUT_SHIFT_UP] && car.Gear >= 2) {
            const float road = CarWheelEngineSpeed(car);
            ups.push_back(car.Engine.EngineSpeed > road ? car.Engine.EngineSpeed : road);
        }
        GearButtons(&car);
        PhysWorldStep(list, 1);
        highest = car.Gear > highest ? car.Gear : highest;
    }
    EXPECT_EQ(ai->Mode, AI_MODE_RACE);
    EXPECT_GE(highest, 4) << "third gear or above";
    ASSERT_FALSE(ups.empty());
    for (float w : ups)
        EXPECT_GE(w, car.Engine.MaxPowerSpeed);
    DestroyAiDriver(ai);
    PhysListClearCurrent();
    WorldFree(world);
    ClearMessages();
}

}  // namespace
