// The car's contact slots, prepare and rebase: impact list, mileage counters, rebase with a
// pending start request, tyre surfaces, wind and wake.
#include <gtest/gtest.h>

#include <memory>

#include "box_helper.h"
#include "car_helper.h"
#include "physics/carcontact.h"
#include "physics/tyre.h"

namespace {

TEST(CarAddImpact, SeventeenthImpactReplacesOnlyAWeakerOne)
{
    auto car = std::make_unique<Car>();
    for (int i = 0; i < CAR_MAX_IMPACTS; ++i) {
        EXPECT_EQ(CarAddImpact(*car, static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), 0), 1);
    }
    EXPECT_EQ(CarAddImpact(*car, 20, 99, 0), 0) << "weaker than all sixteen";
    EXPECT_EQ(CarAddImpact(*car, 21, 100, 0), 0) << "as strong as the weakest";
    EXPECT_EQ(car->ImpactCount, CAR_MAX_IMPACTS);
    EXPECT_EQ(car->Impacts[0].Strength, 100);

    EXPECT_EQ(CarAddImpact(*car, 22, 200, 0x1234), 1);
    EXPECT_EQ(car->ImpactCount, CAR_MAX_IMPACTS);
    EXPECT_EQ(car->Impacts[0].Strength, 101) << "the weakest left; the rest moved down";
    EXPECT_EQ(car->Impacts[CAR_MAX_IMPACTS - 1].Point, 22);
    EXPECT_EQ(car->Impacts[CAR_MAX_IMPACTS - 1].Direction, 0x1234);
}

TEST(CarRebase, APendingStartRequestKeepsThePositionExactly)
{
    CarRun run;
    Car& car = run.car;
    FxVector before = car.Pos;
    car.StartRequest = 1;
    car.Disp = {1.0f, 2.0f, 0.0f};
    car.PhysObjRebase();
    EXPECT_EQ(car.Pos.x, before.x);
    EXPECT_EQ(car.Pos.y, before.y);
    EXPECT_EQ(car.MileageDist, 0);
}

// 2048 m in one step reach the report threshold: 2048 m leave the counter, which reads 0.
TEST(CarRebase, MileageCountersGiveUpWholeReports)
{
    const struct {
        float metres;
        float litres;
        int32_t distLeft;
        int32_t fuelLeft;
    } cases[] = {
        {2048.0f, 0.0f, 0, 0},
        {100.0f, 0.0f, 100 << 16, 0},
        {10.0f, 2.0f, 0, (200 - 192) << 16},  // the fuel report takes the distance along
    };
    for (const auto& c : cases) {
        CarRun run;
        Car& car = run.car;
        car.Disp = {c.metres, 0.0f, 0.0f};
        car.FuelUsedStep = c.litres;
        car.PhysObjRebase();
        EXPECT_EQ(car.MileageDist, c.distLeft) << c.metres << " m";
        EXPECT_EQ(car.MileageFuel, c.fuelLeft) << c.litres << " l";
        EXPECT_EQ(car.StepDistance16, RoundToInt(c.metres * 65536.0f));
    }
}

// Every float point of the wheels that is measured from the car's position follows it when
// the step's displacement is folded in, so the tyre sees no jump.
TEST(CarRebase, WheelPointsFollowThePosition)
{
    CarRun run;
    Car& car = run.car;
    WheelState& w = car.Wheels[0];
    w.PrevCentre = {1.0f, 2.0f, 3.0f};
    w.TyreSurface.SurfPosB = {1.0f, 1.0f, 0.0f};
    car.Disp = {0.25f, 0.5f, 0.0f};
    car.PhysObjRebase();
    EXPECT_EQ(w.PrevCentre.x, 0.75f);
    EXPECT_EQ(w.PrevCentre.y, 1.5f);
    EXPECT_EQ(w.TyreSurface.SurfPosB.y, 0.5f);
}

TEST(CarUpdateContacts, GroundGivesRoadGripAndAHullWithoutMaterialGivesKind13)
{
    CarRun run;
    run.Run(50, 0.0f, 0.0f, 0.0f);
    Car& car = run.car;
    const WheelDef& def = car.AxleDefs[0];
    EXPECT_EQ(car.Wheels[0].SurfaceKind, 0);
    EXPECT_EQ(car.Wheels[0].TyreSurface.GripB, SurfaceGrip(def.TyreType, 0));

    // The tyre probe hits a box hull: no material there.
    PhysObj box;
    MakeBox(box, 3.0f, 3.0f, 0.5f, 1.0f, {0.0f, 0.0f, -0.45f}, MatrixIdentity());
    WheelState& w = car.Wheels[0];
    w.TyreProbe.HitDepth = 0;
    PhysObjTriangleContact(box, w.TyreProbe);
    ASSERT_GT(w.TyreProbe.HitDepth, 0);
    car.PhysObjUpdateContacts();
    EXPECT_EQ(w.SurfaceKind, SURFACE_NONE);
    EXPECT_EQ(w.TyreSurface.GripB, SurfaceGrip(def.TyreType, SURFACE_NONE));
}

TEST(CarPrepare, WithoutAWorldTheWindIsStillAndTheWakeComesFromTheCarsOwnVelocity)
{
    CarRun run;
    Car& car = run.car;
    car.Vel = {0.0f, 10.0f, 0.0f};
    car.PhysObjPrepare(0.01f);
    EXPECT_EQ(car.WindVelocity.y, 0.0f);
    EXPECT_EQ(car.Aero[3].AirMotion.y, 0.0f);
    EXPECT_EQ(car.WakeVelocity.y, 10.0f);
    EXPECT_EQ(car.WakeDirection.y, -1.0f);
    EXPECT_NEAR(car.WakeLength, 2.4f + car.Radius, 1e-5f);
    EXPECT_EQ(car.WakeBack, -car.Radius);

    car.Vel = {0.0f, 0.0f, 0.0f};
    car.PhysObjPrepare(0.01f);
    EXPECT_EQ(car.WakeLength, 0.0f);
    EXPECT_EQ(car.WakeDirection.y, 0.0f);
}

TEST(CarFuelFill, RefuelsByThePercentageUpToTheCapacity)
{
    auto car = std::make_unique<Car>();
    car->FuelCapacity = 60.0f;
    car->Fuel = 30.0f;
    EXPECT_EQ(CarFuelFill(*car, -1), 60.0f);
    EXPECT_NEAR(CarFuelFill(*car, 25), 45.0f, 1e-4f);
    EXPECT_EQ(CarFuelFill(*car, 80), 60.0f);
}

}  // namespace
