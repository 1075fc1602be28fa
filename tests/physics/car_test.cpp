// The car record, its setup application and the demo touring car on the ground plane: how it
// rests, accelerates, brakes and corners.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "car_helper.h"
#include "physics/carclass.h"
#include "physics/carmass.h"
#include "physics/carsetup.h"
#include "physics/carstate.h"
#include "physics/carstep.h"

namespace {

constexpr float kG = 9.81f;

TEST(Car, NewCarDefaults)
{
    auto car = std::make_unique<Car>();
    EXPECT_EQ(car->Mass, 1200.0f);
    EXPECT_EQ(car->Gear, GEAR_NEUTRAL);
    EXPECT_EQ(car->CarInputs[CAR_INPUT_STEER], 32768);
    EXPECT_EQ(car->CarInputs[CAR_INPUT_HGATE], 255);
    EXPECT_EQ(car->DriveLayout, 3) << "all wheels until the definition says otherwise";
    EXPECT_EQ(car->PhysObjType(), 1);
    EXPECT_TRUE(car->Collides && car->Awake);
}

TEST(CarUpdateMass, EmptyTankLeavesTheDryCentresAndFuelMovesThemToTheTank)
{
    CarRun run;
    Car& car = run.car;
    car.Fuel = 0.0f;
    CarUpdateMass(car);
    EXPECT_EQ(car.Mass, car.DryMass);
    EXPECT_NEAR(car.CentreOfMass.y, car.DryCentre.y, 1e-6f);
    EXPECT_NEAR(car.SprungCentre.z, car.SprungDryCentre.z, 1e-6f);

    car.Fuel = 50.0f;  // 37 kg at the tank behind the rear axle
    CarUpdateMass(car);
    EXPECT_NEAR(car.Mass, car.DryMass + 37.0f, 1e-3f);
    float expectY = (car.DryMass * car.DryCentre.y + 37.0f * car.TankPos.y) / car.Mass;
    EXPECT_NEAR(car.CentreOfMass.y, expectY, 1e-5f);
    // The inverse really inverts the inertia about the new centre.
    Matrix3 product;
    MatrixMultiply(car.Inertia, car.InvInertia, product);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f);
    }
}

TEST(ApplyCarSetup, GearWordsNeverRiseAndMapOntoHalfToSevenAndAHalf)
{
    EXPECT_EQ(GearRatioFromWord(0), 0.5f);
    EXPECT_EQ(GearRatioFromWord(65535), 7.5f);
    CarRun run;
    Car& car = run.car;
    car.Setup.gears[0] = 40000;
    car.Setup.gears[1] = 30000;
    car.Setup.gears[2] = 35000;  // above the second: taken down to it
    car.Setup.gears[3] = 0;
    ApplyCarSetup(car, true);
    EXPECT_EQ(car.Setup.gears[2], 30000);
    EXPECT_EQ(car.GearRatios[4], car.GearRatios[3]);
    EXPECT_EQ(car.GearRatios[5], 0.5f);
    EXPECT_EQ(car.Setup.gears[4], 0) << "every later word follows the lowest before it";
}

TEST(ApplyCarHandicaps, AddedMassIsCappedByTheEmptyMass)
{
    // A cap of 10 x round(0.02 x empty mass), at most 200 kg.
    const struct {
        float emptyMass;
        uint8_t added;
        uint8_t expected;
    } cases[] = {{1200.0f, 200, 200}, {600.0f, 200, 120}, {600.0f, 80, 80}};
    for (const auto& c : cases) {
        CarRun run;
        Car& car = run.car;
        car.EmptyMass = c.emptyMass;
        car.Setup.addedMass = c.added;
        float before = car.DryMass;
        ApplyCarHandicaps(car);
        EXPECT_EQ(car.Setup.addedMass, c.expected) << "empty mass " << c.emptyMass;
        EXPECT_NEAR(car.DryMass, before + c.expected, 1e-2f) << "the ballast is added";
    }
}

TEST(ApplyCarSetup, FourWheelDriveWithoutFrontWheelsDrivesTheRearAlone)
{
    CarRun run;
    Car& car = run.car;
    car.DriveLayout = 3;
    for (int i = 0; i < 4; ++i)
        car.Wheels[i].BasePos.y = -1.3f;  // no front axle
    ApplyCarSetup(car, false);
    EXPECT_EQ(car.DriveLayout, 1);
    EXPECT_EQ(car.AxleSplit[0], 1.0f);
    EXPECT_EQ(car.AxleSplit[1], 1.0f);
}

// Only the kart classes have a solid rear axle: locked, straight and upright whatever the
// setup asks; the others keep the setup's rear differential, toe and camber. The drive
// efficiency of 0.9 belongs to the solid axle and to the bike class.
TEST(ApplyCarSetup, OnlyKartClassesGetTheSolidRearAxle)
{
    CarRun run;
    Car& car = run.car;
    const CarSetup start = car.Setup;
    for (int cls = 0; cls < CAR_CLASS_COUNT; ++cls) {
        car.ClassIndex = cls;
        car.Setup = start;
        AxleSetup& rear = car.Setup.axles[0];
        rear.diffType = 2;
        rear.toe = 12;
        rear.camberLeft = 40;
        rear.camberRight = 50;
        ApplyCarSetup(car, false);
        const bool kart = cls >= 6 && cls <= 9;
        EXPECT_EQ(car.FixedRearAxle, kart ? 1 : 0) << "class " << cls;
        EXPECT_EQ(rear.diffType, kart ? 1 : 2) << "class " << cls;
        EXPECT_EQ(rear.toe, kart ? 9 : 12) << "class " << cls;
        EXPECT_EQ(rear.camberLeft, kart ? 45 : 40) << "class " << cls;
        EXPECT_EQ(rear.camberRight, kart ? 45 : 50) << "class " << cls;
        float efficiency = kart || cls == 0 ? 0.9f : car.DriveLayout == 3 ? 0.8f : 0.85f;
        EXPECT_EQ(car.DriveEfficiency, efficiency) << "class " << cls;
    }
}

// A mirrored driving position puts the engine, the seats and the people in them where a car
// built with those positions on the other side would have them.
TEST(BuildCarMass, MirroredDrivingMovesEngineSeatsAndOccupantsAcross)
{
    CarRun run;
    Car& car = run.car;
    car.CarFlags |= CARF_PASSENGER_SEAT;
    car.Setup.passengers = 0x01;
    car.HasDriver = 1;
    car.SeatPos.x = 0.4f;
    car.EnginePos.x = 0.12f;
    car.MirroredDriving = 1;
    BuildCarMass(car, 1);
    BuildCarMass(car, 2);
    const CarMassProps mirrored = car.BuiltWhole;

    car.MirroredDriving = 0;
    car.SeatPos.x = -0.4f;
    car.EnginePos.x = -0.12f;
    BuildCarMass(car, 1);
    BuildCarMass(car, 2);
    const CarMassProps built = car.BuiltWhole;
    EXPECT_FLOAT_EQ(mirrored.Mass, built.Mass);
    EXPECT_NEAR(mirrored.Centre.x, built.Centre.x, 1e-6f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mirrored.Inertia.m[r][c], built.Inertia.m[r][c], 1e-3f) << r << c;
}

TEST(ApplyCarSetup, ALockedSetupIsNotClampedAndKeepStateKeepsTheMassModel)
{
    CarRun run;
    Car& car = run.car;
    car.LockedSetup = 1;
    car.Setup.axles[0].rideHeight = 0.5f;  // far outside its range
    float mass = car.BuiltWhole.Mass;
    car.PartLinks[0].Strength = 35.0f;
    ApplyCarSetup(car, true);
    EXPECT_EQ(car.Setup.axles[0].rideHeight, 0.5f);
    EXPECT_EQ(car.BuiltWhole.Mass, mass);
    car.LockedSetup = -1;
    ApplyCarSetup(car, false);
    EXPECT_NEAR(car.Setup.axles[0].rideHeight, 0.08f, 1e-6f);
    EXPECT_GT(car.BuiltWhole.Mass, mass) << "the heavier sills count once the model is rebuilt";
}

TEST(CarTyreTypeRange, ByClassOrByTheDefaultSetupsRearTyre)
{
    const struct {
        int classIndex;
        uint8_t defaultRear;
        int first, last;
    } cases[] = {{0, 5, 0, 7}, {1, 5, 4, 7}, {2, 0, 5, 7}, {3, 0, 6, 7}, {5, 0, 1, 3},
                 {4, 0, 0, 2}, {4, 1, 0, 2}, {4, 3, 1, 3}, {6, 6, 1, 3}};
    for (const auto& c : cases) {
        CarRun run;
        run.car.ClassIndex = c.classIndex;
        run.car.Setups[0].setup.axles[0].tyreType = c.defaultRear;
        int first = -1, last = -1;
        CarTyreTypeRange(run.car, first, last);
        EXPECT_EQ(first, c.first) << "class " << c.classIndex << " rear " << int(c.defaultRear);
        EXPECT_EQ(last, c.last) << "class " << c.classIndex << " rear " << int(c.defaultRear);
    }
}

TEST(ApplyCarSetup, BodyFrictionIsSet)
{
    CarRun run;
    EXPECT_EQ(run.car.FrictionScale, CAR_BODY_FRICTION);
    EXPECT_NEAR(run.car.Stiffness / run.car.Damping, 20.0f, 1e-3f) << "300 and 15 times the mass";
}

TEST(CopyAxleSuspension, StrutsKeepTheirSpringsAndRigidWheelsGetNone)
{
    CarRun run;
    Car& car = run.car;
    car.Wheels[0].SuspensionType = 3;
    car.Wheels[1].SuspensionType = 0;
    CopyAxleSuspension(car);
    EXPECT_EQ(car.Wheels[0].SpringRate, car.Setup.axles[0].spring);
    EXPECT_EQ(car.Wheels[1].SpringRate, 0.0f);
    EXPECT_EQ(car.Wheels[1].ReboundDamping, 0.0f);
}

// Dropped from 0.3 m the car comes to rest on its four tyres within 2 s, each spring pressed
// by its share of the sprung weight.
TEST(DemoCar, DroppedItRestsOnFourTyresWithTheSagOfItsWeightShare)
{
    CarRun run;
    Car& car = run.car;
    car.Pos.z += FxFromFloat(0.3f);
    run.Run(200, 0.0f, 0.0f, 0.0f);
    EXPECT_LT(Vec3Length(car.Vel), 0.02f);
    EXPECT_LT(Vec3Length(car.AngVel), 0.02f);
    for (int i = 0; i < car.PointCount; ++i)
        EXPECT_EQ(car.Points[i].Touching, 0) << "body point " << i;

    float sprung = car.Mass;
    for (int i = 0; i < car.WheelCount; ++i)
        sprung -= car.Wheels[i].UnsprungMass;
    for (int i = 0; i < car.WheelCount; ++i) {
        const WheelState& w = car.Wheels[i];
        EXPECT_TRUE(w.InContact) << "wheel " << i;
        float share = w.AxleIndex == 0 ? (car.FrontAxleY - car.SprungCentre.y) / car.Wheelbase
                                       : (car.SprungCentre.y - car.RearAxleY) / car.Wheelbase;
        float expected = sprung * kG * share * 0.5f / w.SpringRate;
        EXPECT_NEAR(w.Compression, expected, expected * 0.1f) << "wheel " << i;
    }
    EXPECT_NEAR(car.Wheels[0].Compression, car.Wheels[1].Compression, 1e-4f)
        << "left and right alike";
}

// Left and right are alike: with straight steering the car keeps its line. Only the
// engine's reaction torque (a lengthwise engine rolls the body against its spin, loading one
// rear tyre a little more) turns it by a few hundredths of a degree over 180 m.
TEST(DemoCar, StraightSteeringDrivesStraight)
{
    for (bool reaction : {false, true}) {
        CarRun run;
        if (!reaction)
            run.car.EngineAxis = {0.0f, 0.0f, 0.0f};
        run.UseAutoGears();
        run.Run(1000, 1.0f, 0.0f, 0.0f);
        EXPECT_GT(run.Y(), 150.0f);
        EXPECT_NEAR(run.X(), 0.0f, reaction ? 0.15f : 0.002f)
            << (reaction ? "with" : "without") << " reaction";
        EXPECT_NEAR(run.Heading(), 0.0f, reaction ? 0.002f : 0.00002f);
    }
}

TEST(DemoCar, FullThrottleWithAutomaticGearsReachesHundredInAPlausibleTime)
{
    CarRun run;
    run.UseAutoGears();
    int steps = run.RunToSpeed(100.0f / 3.6f, 3000, 1.0f, 0.0f);
    float seconds = static_cast<float>(steps) * 0.01f;
    EXPECT_GE(seconds, 6.0f);
    EXPECT_LE(seconds, 15.0f);
    EXPECT_GE(run.car.Gear, 3) << "it changed up on the way";
}

TEST(DemoCar, FullBrakingFromHundredStopsInAPlausibleDistance)
{
    for (bool abs : {false, true}) {
        CarRun run;
        run.UseAutoGears();
        if (abs) {
            run.car.Setup.flags |= SETUP_ABS;
            ApplyCarSetup(run.car, true);
            ASSERT_TRUE(run.car.AbsFitted);
        }
        run.RunToSpeed(100.0f / 3.6f, 3000, 1.0f, 0.0f);
        float start = run.Y();
        int steps = 0;
        while (run.car.Speed > 0.05f && steps < 1000) {
            run.Run(1, 0.0f, 1.0f, 0.0f);
            ++steps;
        }
        float distance = run.Y() - start;
        EXPECT_GE(distance, 35.0f) << (abs ? "with" : "without") << " anti-lock";
        EXPECT_LE(distance, 60.0f) << (abs ? "with" : "without") << " anti-lock";
        EXPECT_NEAR(run.X(), 0.0f, 0.1f);
    }
}

// On a fixed steering input the circle widens as the speed rises: the car understeers, and
// the steer angle beyond what the circle's radius needs grows with the speed.
TEST(DemoCar, SteadyCircleShowsUndersteerGrowingWithSpeed)
{
    const float speeds[3] = {6.0f, 10.0f, 14.0f};
    float radius[3], excess[3];
    for (int k = 0; k < 3; ++k) {
        CarRun run;
        run.UseAutoGears();
        run.RunToSpeed(speeds[k], 2000, 0.6f, 0.0f);
        run.HoldSpeed(speeds[k], 800, 0.3f);
        float yawRate = CarYawRate(run.car);
        ASSERT_GT(yawRate, 0.01f) << "turning left at " << speeds[k] << " m/s";
        EXPECT_NEAR(run.car.Speed, speeds[k], 0.5f);
        radius[k] = run.car.Speed / yawRate;
        excess[k] = run.car.SteerAngle - std::atan(run.car.Wheelbase / radius[k]);
        EXPECT_GT(excess[k], 0.0f) << speeds[k] << " m/s: understeer";
        if (k > 0) {
            EXPECT_GT(radius[k], radius[k - 1]) << speeds[k] << " m/s";
            EXPECT_GT(excess[k], excess[k - 1]) << speeds[k] << " m/s";
        }
    }
}

}  // namespace
