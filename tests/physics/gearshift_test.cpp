// Gear changes: which gear the shift buttons ask for by gearbox kind, the button edges and the
// H-shifter, the automatic gearbox's requests and waits, and how each gearbox kind engages a
// requested gear (through neutral, with the shift aids, waiting on the clutch).
#include "physics/gearshift.h"

#include <gtest/gtest.h>

#include "physics/car.h"
#include "physics/drivetrain.h"
#include "zyndata/democar.h"

namespace {

// A car in gear 4 of a seven-position box (top gear 6), rested long enough for the buttons.
void Prepare(Car& car, int kind)
{
    car.GearboxKind = kind;
    car.GearCount = 7;
    car.Gear = car.GearShown = 4;
    car.StopCheckCount = 100;
    car.CarInputs[CAR_INPUT_HGATE] = 255;
}

TEST(ButtonGear, ByGearboxKind)
{
    struct Case {
        int kind, gear, dir;
        float speed;
        int want;
    } cases[] = {
        // Ordinary boxes: one step, never below reverse nor above the top gear.
        {3, 4, -1, 0.0f, 3},
        {3, GEAR_NEUTRAL, -1, 0.0f, GEAR_REVERSE},
        {3, GEAR_REVERSE, -1, 0.0f, GEAR_REVERSE},
        {1, 4, 1, 0.0f, 5},
        {1, 6, 1, 0.0f, 6},
        {5, GEAR_REVERSE, 1, 0.0f, GEAR_NEUTRAL},
        // Motorbike: neutral sits between first and second.
        {2, GEAR_REVERSE, -1, 0.0f, GEAR_NEUTRAL},
        {2, GEAR_NEUTRAL, -1, 0.0f, 2},
        {2, 2, -1, 0.0f, 2},
        {2, 4, -1, 0.0f, 3},
        {2, GEAR_REVERSE, 1, 0.0f, GEAR_NEUTRAL},
        {2, GEAR_NEUTRAL, 1, 0.0f, GEAR_NEUTRAL},
        {2, 2, 1, 1.9f, GEAR_NEUTRAL},
        {2, 2, 1, 2.0f, 3},
        {2, 5, 1, 0.0f, 6},
        {2, 6, 1, 30.0f, 6},
    };
    for (const Case& c : cases) {
        Car car;
        Prepare(car, c.kind);
        car.Speed = c.speed;
        EXPECT_EQ(ButtonGear(car, c.gear, c.dir), c.want)
            << "kind " << c.kind << " gear " << c.gear << " dir " << c.dir << " at " << c.speed;
    }
}

// Buttons on a paddle-shift box whose clutch carries no torque: each press engages at once.
TEST(GearButtons, EdgesNotHoldsAndBothButtonsKeepTheGear)
{
    Car car;
    Prepare(car, 5);
    car.Engine.ClutchMaxTorque = 500.0f;
    struct Step {
        uint16_t up, down;
        int gear;
    } steps[] = {
        {1, 0, 5}, {1, 0, 5}, {1, 0, 5},  // held: no repeat
        {0, 0, 5}, {1, 0, 6}, {0, 0, 6},  // released and pressed again
        {0, 1, 5}, {1, 1, 6},             // up pressed while down is held: up counts
        {0, 0, 6}, {1, 1, 6},             // both pressed together: nothing
        {0, 0, 6}, {0, 1, 5},
    };
    int i = 0;
    for (const Step& s : steps) {
        car.CarInputs[CAR_INPUT_SHIFT_UP] = s.up;
        car.CarInputs[CAR_INPUT_SHIFT_DOWN] = s.down;
        GearButtons(&car);
        EXPECT_EQ(car.Gear, s.gear) << "step " << i;
        EXPECT_EQ(car.GearShown, s.gear) << "step " << i;
        ++i;
    }
    // The up press before the double press set the automatic gearbox's long wait, the last
    // down press the short one.
    EXPECT_EQ(car.ShiftTimer, SHIFT_WAIT_DOWN);
}

TEST(GearButtons, HShifterGateAndWhatIsIgnored)
{
    Car car;
    Prepare(car, 3);
    car.Engine.ClutchMaxTorque = 500.0f;
    car.CarInputs[CAR_INPUT_HGATE] = 2;
    GearButtons(&car);
    EXPECT_EQ(car.Gear, 2) << "the gate position is taken as it is";
    car.CarInputs[CAR_INPUT_HGATE] = 7;
    GearButtons(&car);
    EXPECT_EQ(car.Gear, 2) << "a position beyond the top gear asks for nothing";
    car.CarInputs[CAR_INPUT_HGATE] = 200;
    GearButtons(&car);
    EXPECT_EQ(car.Gear, 2);
    EXPECT_EQ(car.GearRequest, 255);

    Car fresh;
    Prepare(fresh, 3);
    fresh.StopCheckCount = 99;
    fresh.CarInputs[CAR_INPUT_SHIFT_UP] = 1;
    GearButtons(&fresh);
    EXPECT_EQ(fresh.Gear, 4) << "no buttons before the rest check has run 100 steps";
    EXPECT_EQ(fresh.ShiftButtons, 0);
}

TEST(ChangeGear, EngagementByGearboxKind)
{
    struct Case {
        const char* what;
        int kind, want;
        uint16_t upHeld;
        float pedal, clutchTorque;
        uint32_t cut, blip, autoClutch;
        int gear;  // after one call
        uint8_t revCut;
        float throttleCut, ignitionCut, blipTimer, pedalAfter;
    } cases[] = {
        {"H, no button: up through neutral with the rev-match cut", 1, 5, 0, 0.0f, 0.0f, 1, 1, 0,
         GEAR_NEUTRAL, 1, 0.0f, 0.0f, 0.0f, 0.0f},
        {"H, no button: down to a forward gear blips", 1, 3, 0, 0.0f, 0.0f, 1, 1, 0, GEAR_NEUTRAL,
         0, 0.0f, 0.0f, 0.2f, 0.0f},
        {"H, no button, no aids", 1, 5, 0, 0.0f, 0.0f, 0, 0, 0, GEAR_NEUTRAL, 0, 0.0f, 0.0f, 0.0f,
         0.0f},
        {"H, button held, clutch up: waits", 1, 5, 1, 0.5f, 0.0f, 0, 0, 0, 4, 0, 0.0f, 0.0f, 0.0f,
         0.5f},
        {"H, button held, clutch down: engages", 1, 5, 1, 0.95f, 0.0f, 0, 0, 0, 5, 0, 0.0f, 0.0f,
         0.0f, 0.95f},
        {"H, button held, automatic clutch", 1, 5, 1, 0.0f, 0.0f, 0, 0, 1, 5, 0, 0.0f, 0.0f, 0.0f,
         1.0f},
        {"sequential up with the cut aid", 3, 5, 1, 0.0f, 100.0f, 1, 0, 0, 5, 0, 0.2f, 0.0f, 0.0f,
         0.0f},
        {"sequential up under load waits", 3, 5, 1, 0.0f, 160.0f, 1, 0, 0, 4, 0, 0.2f, 0.0f, 0.0f,
         0.0f},
        {"sequential, negative torque counts too", 3, 5, 1, 0.0f, -160.0f, 1, 0, 0, 4, 0, 0.2f,
         0.0f, 0.0f, 0.0f},
        {"ignition-cut box up without the cut aid", 4, 5, 1, 0.0f, 0.0f, 0, 0, 0, 5, 0, 0.0f, 0.2f,
         0.0f, 0.0f},
        {"sequential up without aids", 3, 5, 1, 0.0f, 0.0f, 0, 0, 0, 5, 0, 0.0f, 0.0f, 0.0f, 0.0f},
        {"paddle down blips", 5, 3, 1, 0.0f, 0.0f, 1, 1, 0, 3, 0, 0.0f, 0.0f, 0.2f, 0.0f},
        {"paddle down to neutral does not blip", 5, GEAR_NEUTRAL, 1, 0.0f, 0.0f, 1, 1, 0,
         GEAR_NEUTRAL, 0, 0.0f, 0.0f, 0.0f, 0.0f},
        {"sequential with the automatic clutch leaves the pedal", 3, 5, 1, 0.0f, 0.0f, 0, 0, 1, 5,
         0, 0.0f, 0.0f, 0.0f, 0.0f},
        {"paddle with the automatic clutch opens it", 5, 5, 1, 0.0f, 0.0f, 0, 0, 1, 5, 0, 0.0f,
         0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Car car;
        Prepare(car, c.kind);
        car.CarInputs[CAR_INPUT_SHIFT_UP] = c.upHeld;
        car.Engine.ClutchPedal = c.pedal;
        car.Engine.ClutchTorque = c.clutchTorque;
        car.Engine.ClutchMaxTorque = 500.0f;  // 0.3 of it: 150 N m
        car.Engine.EngineSpeed = 400.0f;
        car.ShiftCut = c.cut;
        car.ShiftBlip = c.blip;
        car.AutoClutch = c.autoClutch;
        car.GearRequest = uint8_t(c.want);
        ChangeGear(&car);
        EXPECT_EQ(car.Gear, c.gear) << c.what;
        EXPECT_EQ(car.RevMatchCut, c.revCut) << c.what;
        EXPECT_FLOAT_EQ(car.ThrottleCutTimer, c.throttleCut) << c.what;
        EXPECT_FLOAT_EQ(car.IgnitionCutTimer, c.ignitionCut) << c.what;
        EXPECT_FLOAT_EQ(car.BlipTimer, c.blipTimer) << c.what;
        EXPECT_FLOAT_EQ(car.Engine.ClutchPedal, c.pedalAfter) << c.what;
        EXPECT_EQ(car.GearRequest, car.Gear == c.want ? 255 : c.want) << c.what;
    }
}

// Out of neutral the demo car engages when the engine already turns at the speed the new gear
// gives it (within 2%), when the clutch is down or when the engine stands; else it waits.
TEST(ChangeGear, LeavingNeutral)
{
    Car car;
    ASSERT_TRUE(BuildDemoCar(car));
    const int third = 4;
    float driven = 0.0f;
    int n = 0;
    for (int i = 0; i < car.WheelCount; ++i) {
        if (car.Wheels[i].Driven) {
            car.Wheels[i].AngVel = 40.0f;
            driven += 40.0f;
            ++n;
        }
    }
    ASSERT_GT(n, 0);
    const float match = driven / float(n) * car.GearRatios[third] * car.FinalDrive;
    struct Case {
        float engine, pedal;
        bool engages;
    } cases[] = {
        {match * 1.015f, 0.0f, true}, {match * 0.985f, 0.0f, true}, {match * 1.03f, 0.0f, false},
        {match * 0.5f, 0.95f, true},  {0.5f, 0.0f, true},           {match * 0.5f, 0.85f, false},
    };
    for (const Case& c : cases) {
        car.Gear = GEAR_NEUTRAL;
        car.AutoClutch = 0;
        car.Engine.EngineSpeed = c.engine;
        car.Engine.ClutchPedal = c.pedal;
        car.GearRequest = uint8_t(third);
        ChangeGear(&car);
        EXPECT_EQ(car.Gear, c.engages ? third : GEAR_NEUTRAL)
            << "engine " << c.engine << " (match " << match << ") pedal " << c.pedal;
    }
    // The automatic clutch opens the clutch when leaving neutral, so the gear goes in.
    car.Gear = GEAR_NEUTRAL;
    car.AutoClutch = 1;
    car.Engine.EngineSpeed = match * 0.5f;
    car.Engine.ClutchPedal = 0.0f;
    car.GearRequest = uint8_t(third);
    ChangeGear(&car);
    EXPECT_EQ(car.Gear, third);
    EXPECT_FLOAT_EQ(car.ClutchHoldTimer, car.ClutchHoldTime);
}

// The automatic gearbox asks the shift decision only once its wait is over, and asks for the
// gear next to the current one with the wait of that direction.
TEST(AutoShift, RequestsAndWaits)
{
    Car car;
    ASSERT_TRUE(BuildDemoCar(car));
    car.GearboxKind = 5;  // engages as soon as the clutch carries little torque
    car.AutoGears = 8;
    car.StopCheckCount = 100;
    car.Gear = car.GearShown = 3;
    car.Engine.ClutchPedal = 0.0f;
    car.Engine.ClutchTorque = 0.0f;
    car.Engine.EngineSpeed = car.Engine.RevLimit;
    for (int i = 0; i < car.WheelCount; ++i) {
        car.Wheels[i].InContact = 1;  // driving on the ground without wheelspin
        car.Wheels[i].CombinedSlip = 0.0f;
    }
    ASSERT_EQ(CarShiftDecision(car, car.Engine.RevLimit), SHIFT_UP);

    car.ShiftTimer = 3;
    GearButtons(&car);
    GearButtons(&car);
    EXPECT_EQ(car.Gear, 3) << "still waiting";
    EXPECT_EQ(car.ShiftTimer, 1);
    GearButtons(&car);
    EXPECT_EQ(car.Gear, 4);
    EXPECT_EQ(car.ShiftTimer, SHIFT_WAIT_UP);

    // Lugging in a high gear with the throttle open: one down, the short wait.
    car.ShiftTimer = 0;
    car.Engine.EngineSpeed = car.Engine.IdleSpeed * 0.5f;
    car.Engine.Throttle = 1.0f;
    car.Speed = 0.0f;
    AutoShiftStep(&car);
    EXPECT_EQ(car.GearRequest, 3);
    EXPECT_EQ(car.ShiftTimer, SHIFT_WAIT_DOWN);

    // Without the automatic gearbox the timer stays and nothing is asked.
    car.GearRequest = 255;
    car.AutoGears = 0;
    car.ShiftTimer = 5;
    car.Engine.EngineSpeed = car.Engine.RevLimit;
    GearButtons(&car);
    EXPECT_EQ(car.Gear, 4);
    EXPECT_EQ(car.ShiftTimer, 5);
}

}  // namespace
