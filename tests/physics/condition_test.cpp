// The car condition packet, impacts and dents.
#include <gtest/gtest.h>

#include <cstring>

#include "car_helper.h"
#include "physics/carcontact.h"
#include "physics/carstate.h"
#include "physics/condition.h"

namespace {

// Damage, wear and heat on the first car, the packet applied to a remote copy, and the
// copy's packet equal to the original byte for byte.
TEST(CarCondition, RoundTripsThroughARemoteCopy)
{
    CarRun a;
    a.car.Engine.Health = 0.6f;
    a.car.Engine.ClutchWear = 0.2f;
    a.car.Fuel = 20.0f;
    WheelState& w = a.car.Wheels[1];
    // State 2 goes with a part that is bent by the amount stored beside it, and state 3 with a
    // broken one. Both kinds are used here on suspension, arm and steering so that each has to
    // survive the trip.
    w.SuspState = 2;
    w.SuspBend = 0.004f;
    w.Arm1State = 3;
    w.Arm1Bend = 0.333f * a.car.AxleDefs[0].ArmLength1;
    w.SteerState = 2;
    w.ToeBend = -0.1f;
    w.Punctured = 1;
    // These are display codes rather than degrees; 63 is the largest value that fits in six bits.
    w.TempDisplay[0] = 40;
    w.TempDisplay[3] = 12;
    w.TempDisplay[6] = 63;
    w.WearDisplay[2] = 3;
    w.DirtDisplay = 5;
    a.car.Wheels[3].SuspState = 3;
    // The buffer is longer than the packet, so a byte written just past the end shows up as a
    // changed 0xAA.
    uint8_t first[CAR_CONDITION_BYTES + 2];
    first[CAR_CONDITION_BYTES] = first[CAR_CONDITION_BYTES + 1] = 0xAA;  // sentinels
    FillCarCondition(a.car, first, 7);
    EXPECT_EQ(first[CAR_CONDITION_BYTES], 0xAA);
    EXPECT_EQ(first[0], PKT_CAR_CONDITION);
    EXPECT_EQ(first[1], 7);
    // Eight header bytes come first, then twelve bytes per wheel, so this is the first byte of
    // wheel 3.
    EXPECT_EQ(first[8 + 12 * 3], 255) << "a broken suspension";

    CarRun b;
    MakeCarRemote(b.car);
    ASSERT_TRUE(ApplyCarCondition(b.car, first, CAR_CONDITION_BYTES));
    // Health and fuel each travel as a single byte, so they come back only to within one step of
    // 1/255 of their full range.
    EXPECT_NEAR(b.car.Engine.Health, 0.6f, 1.0f / 255.0f);
    EXPECT_NEAR(b.car.Fuel, 20.0f, b.car.FuelCapacity / 255.0f);
    EXPECT_EQ(b.car.Wheels[1].Punctured, 1);
    EXPECT_EQ(b.car.Wheels[1].Arm1State, 3);
    EXPECT_EQ(b.car.Wheels[3].SuspState, 3);
    EXPECT_EQ(b.car.Wheels[3].SpringRate, 0.0f) << "broken: no spring";
    uint8_t second[CAR_CONDITION_BYTES];
    // The second argument ends up in byte 1, so it has to be 7 again for the packets to match.
    FillCarCondition(b.car, second, 7);
    for (int i = 0; i < CAR_CONDITION_BYTES; ++i)
        EXPECT_EQ(second[i], first[i]) << "byte " << i;

    // A repaired original brings the copy's broken suspension back to its setup's spring.
    CarRun c;
    // The undamaged car overwrites the first packet, which is then applied to the copy that still
    // carries the damage.
    FillCarCondition(c.car, first, 7);
    ASSERT_TRUE(ApplyCarCondition(b.car, first, CAR_CONDITION_BYTES));
    EXPECT_EQ(b.car.Wheels[3].SuspState, 0);
    EXPECT_EQ(b.car.Wheels[3].SpringRate, b.car.Setup.axles[1].spring);
}

TEST(CarCondition, TemperatureCodesOneApartAreIgnored)
{
    CarRun run;
    Car& car = run.car;
    MakeCarRemote(car);
    uint8_t packet[CAR_CONDITION_BYTES];
    FillCarCondition(car, packet, 1);
    WheelState& w = car.Wheels[0];
    // The packet is built from the code the car shows now, so the differences of one and two below
    // are exact.
    uint8_t shown = w.TempDisplay[3];
    float air = w.AirHeat;
    // The air code is bits 0-5 of the first word of wheel 0.
    packet[12] = static_cast<uint8_t>((packet[12] & 0xC0) | (shown + 1));
    ApplyCarCondition(car, packet, CAR_CONDITION_BYTES);
    EXPECT_EQ(w.TempDisplay[3], shown);
    EXPECT_EQ(w.AirHeat, air);
    // The upper two bits of the byte belong to another field and are kept. A difference of two is
    // enough for the new code to be taken over.
    packet[12] = static_cast<uint8_t>((packet[12] & 0xC0) | (shown + 2));
    ApplyCarCondition(car, packet, CAR_CONDITION_BYTES);
    EXPECT_EQ(w.TempDisplay[3], shown + 2);
    // Heat divided by mass and by the specific heat of air gives kelvin. Code 0 stands for 293.15
    // K and code 63 for 180 K more, so one code is about 2.86 K.
    EXPECT_NEAR(w.AirHeat / (w.AirMass * 1005.0f), 293.15f + (shown + 2) * 180.0f / 63.0f, 0.01f);
}

TEST(CarCondition, ToeOfMinus127IsBroken)
{
    CarRun run;
    uint8_t packet[CAR_CONDITION_BYTES];
    FillCarCondition(run.car, packet, 1);
    // The toe is a signed byte at offset 3 of the wheel's block. Its extreme value -127 marks
    // broken steering, and the bend then becomes an eighth of pi, or 22.5 degrees.
    packet[8 + 3] = static_cast<uint8_t>(-127);
    ApplyCarCondition(run.car, packet, CAR_CONDITION_BYTES);
    EXPECT_EQ(run.car.Wheels[0].SteerState, 3);
    EXPECT_NEAR(run.car.Wheels[0].ToeBend, -3.14159265f / 8.0f, 1e-6f);
}

TEST(CarCondition, AThreeWheelerLeavesTheLastTwelveBytesZero)
{
    CarRun run;
    run.car.WheelCount = 3;
    uint8_t packet[CAR_CONDITION_BYTES];
    // With the buffer filled beforehand, a zero in the last block proves that it was written and
    // not just left alone.
    std::memset(packet, 0xEE, sizeof packet);
    FillCarCondition(run.car, packet, 1);
    for (int i = 8 + 36; i < CAR_CONDITION_BYTES; ++i)
        EXPECT_EQ(packet[i], 0) << "byte " << i;
    // The third wheel's block starts at 8 + 24 = 32, and its wear is at offset 8 within it.
    EXPECT_NE(packet[8 + 24 + 8], 0) << "the third wheel's wear";
    run.car.WheelCount = 4;
}

TEST(CarCondition, ShortOrForeignPacketsAreRefused)
{
    CarRun run;
    uint8_t packet[CAR_CONDITION_BYTES];
    FillCarCondition(run.car, packet, 1);
    packet[2] = 0;
    EXPECT_FALSE(ApplyCarCondition(run.car, packet, CAR_CONDITION_BYTES - 1));
    // The length is now right, so only the packet type is left as a reason to refuse.
    packet[0] = 3;
    EXPECT_FALSE(ApplyCarCondition(run.car, packet, CAR_CONDITION_BYTES));
    EXPECT_EQ(run.car.Engine.Health, 1.0f);
}

TEST(ImpactDirection, PacksToFiveBitsPerAxis)
{
    const Vec3 cases[] = {
        {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.6f, -0.48f, 0.64f}};
    for (const Vec3& n : cases) {
        Vec3 back = UnpackImpactDirection(PackImpactDirection(n));
        // Five bits give 32 levels across the range from -1 to 1, about 0.065 apart, which the
        // tolerance just covers. Three axes fill 15 bits, and the lowest bit of the result stays
        // 0.
        EXPECT_NEAR(back.x, n.x, 0.07f);
        EXPECT_NEAR(back.y, n.y, 0.07f);
        EXPECT_NEAR(back.z, n.z, 0.07f);
        EXPECT_EQ(PackImpactDirection(n) & 1, 0);
    }
}

// An impact also arrives from peers; one naming a contact point the car does not have dents
// nothing.
TEST(DentCarBody, AnImpactOnAPointBeyondTheHullIsSkipped)
{
    CarRun run;
    Car& car = run.car;
    Vec3 before = car.Points[0].BodyPos;
    // This impact pushes along z and the next one along y. If the bad point number were redirected
    // to point 0, its height would change, which the check on z would show.
    CarAddImpact(car, 200, 255, PackImpactDirection({0.0f, 0.0f, 1.0f}));
    CarAddImpact(car, 0, 51, PackImpactDirection({0.0f, 1.0f, 0.0f}));
    DentCarBody(car);
    // Strength 255 stands for half the wheelbase, so 51 is a fifth of that, or a tenth of the
    // wheelbase.
    float depth = 51.0f / 255.0f * car.Wheelbase * 0.5f;
    EXPECT_NEAR(car.Points[0].BodyPos.y, before.y + depth, 1e-5f);
    EXPECT_EQ(car.Points[0].BodyPos.z, before.z);
    RestoreCarShape(car, true);
    EXPECT_EQ(car.Points[0].BodyPos.y, before.y);
}

// A dent pushing up next to a wheel moves its suspension mount, height included; the
// restored shape has the pivot back where the setup put it.
TEST(DentCarBody, AVerticalDentMovesTheSuspensionPivotHeight)
{
    CarRun run;
    Car& car = run.car;
    WheelState& w = car.Wheels[0];
    const WheelDef& def = CarWheelDef(car, w);
    const float rideHeight = w.BaseHeight;
    // The pivot is derived from the mount, so the geometry has to be worked out before it is read,
    // and again after each change of shape.
    WheelGeometry(w, def);
    const Vec3 pivot = w.PivotPos;
    // The contact point nearest the wheel's mount.
    int nearest = 0;
    float best = 1e9f;
    for (int i = 0; i < car.PointCount; ++i) {
        Vec3 d = Vec3Sub(car.Points[i].BodyPos, Vec3{w.CurBasePos.x, w.CurBasePos.y, w.BaseHeight});
        if (Vec3LengthSq(d) < best) {
            best = Vec3LengthSq(d);
            nearest = i;
        }
    }
    ASSERT_TRUE(CarAddImpact(car, uint8_t(nearest), 255, PackImpactDirection({0.0f, 0.0f, 1.0f})));
    DentCarBody(car);
    const float lift = w.CurBasePos.z - w.BasePos.z;
    // If the dent missed the mount, the comparison below would only find zero equal to zero.
    ASSERT_GT(lift, 0.001f) << "the dent reaches the mount";
    WheelGeometry(w, def);
    EXPECT_NEAR(w.PivotPos.z - pivot.z, lift, 1e-5f);

    RestoreCarShape(car, true);
    // The height must come back exactly, not merely close to it, so that repeated dents and
    // repairs cannot let it drift.
    EXPECT_EQ(w.BaseHeight, rideHeight);
    WheelGeometry(w, def);
    EXPECT_EQ(w.PivotPos.z, pivot.z);
}

// A body contact pressing exactly with the car's weight is no impact; a harder one is.
TEST(CarImpactStep, OnlyForcesAboveTheWeightCount)
{
    for (float extra : {0.0f, 5000.0f}) {
        CarRun run;
        Car& car = run.car;
        ContactPoint& p = car.Points[3];
        p.State = CONTACT_HELD;
        p.Normal = {0.0f, -1.0f, 0.0f};
        // With no extra the force equals the weight exactly, the borderline case that must not
        // count.
        p.Force = Vec3Scale(p.Normal, car.Mass * 9.81f + extra);
        p.PrevDepth = 0.05f;
        CarImpactStep(car, nullptr);
        EXPECT_EQ(car.ImpactCount, extra > 0.0f ? 1 : 0) << "extra " << extra;
        EXPECT_EQ(p.State, 3) << "taken once";
        if (car.ImpactCount) {
            EXPECT_EQ(car.Impacts[0].Point, 3);
            // The depth becomes a strength by the inverse of the dent rule. With a wheelbase of
            // 2.5 m, for example, 0.05 * 255 / 1.25 = 10.2, rounded to 10.
            EXPECT_EQ(car.Impacts[0].Strength, RoundToInt(0.05f * 255.0f / (car.Wheelbase * 0.5f)));
            EXPECT_LT(car.Points[3].BodyPos.y, car.UndamagedPoints[3].y) << "dented inwards";
        }
    }
}

TEST(SetCarFuel, PercentOfTheCapacity)
{
    CarRun run;
    SetCarFuel(run.car, 40);
    // 40 percent giving 22 means a capacity of 55; the 150 percent below is cut to that capacity.
    EXPECT_NEAR(run.car.Fuel, 22.0f, 1e-4f);
    SetCarFuel(run.car, 150);
    EXPECT_EQ(run.car.Fuel, run.car.FuelCapacity);
}

}  // namespace
