// Car checksums, mileage reports and the local/remote switch.
#include <gtest/gtest.h>

#include <cstring>

#include "car_helper.h"
#include "core/checksum.h"
#include "physics/carstate.h"

namespace {

// Each sum is passed by reference and updated in place. All three start from all ones, so the sums
// of two cars can be compared directly.
struct Crcs {
    uint32_t body = 0xFFFFFFFF, wheels = 0xFFFFFFFF, engine = 0xFFFFFFFF;
};

Crcs ChecksumOf(const Car& car)
{
    Crcs c;
    CarPhysicsChecksum(car, c.body, c.wheels, c.engine);
    return c;
}

TEST(CarPhysicsChecksum, EqualCarsAgreeAndOneBitOfEfficiencyShows)
{
    CarRun a, b;
    Crcs ca = ChecksumOf(a.car), cb = ChecksumOf(b.car);
    EXPECT_EQ(ca.body, cb.body);
    EXPECT_EQ(ca.wheels, cb.wheels);
    EXPECT_EQ(ca.engine, cb.engine);

    uint32_t bits;
    // The lowest mantissa bit is flipped through memcpy, the smallest possible change to the
    // float, with no rounding involved.
    std::memcpy(&bits, &b.car.DriveEfficiency, 4);
    bits ^= 1;
    std::memcpy(&b.car.DriveEfficiency, &bits, 4);
    cb = ChecksumOf(b.car);
    EXPECT_NE(ca.body, cb.body);
    EXPECT_EQ(ca.wheels, cb.wheels);
    EXPECT_EQ(ca.engine, cb.engine);

    b.car.AxleDefs[1].TyreType = 4;
    EXPECT_NE(ChecksumOf(b.car).wheels, ca.wheels) << "another grip row";
}

TEST(MileageDistanceField, DistancesTheCountersCannotHoldAreMarked)
{
    // 2047, or 2^11 - 1, is the largest distance passed through. From 2048 up to 65534 the result
    // is the mark 65534, and 65535 keeps its own value.
    EXPECT_EQ(MileageDistanceField(2047), 2047);
    EXPECT_EQ(MileageDistanceField(2048), 65534);
    EXPECT_EQ(MileageDistanceField(65534), 65534);
    EXPECT_EQ(MileageDistanceField(65535), 65535);
    EXPECT_EQ(MileageDistanceField(0), 0);
}

// The remote flag guards both directions: a second switch changes nothing, so the heat areas
// and tread heats are scaled once and the temperatures stay as they were.
TEST(MakeCarRemote, SwitchingTwiceScalesOnce)
{
    CarRun run;
    Car& car = run.car;
    car.Stopped = 1;
    float area = car.AxleDefs[0].SectionArea;
    float heat = car.Wheels[0].TreadSegments[0].BulkHeat[1];
    float temp = WheelSectionTemp(car.Wheels[0], car.AxleDefs[0], 0, 1);
    MakeCarRemote(car);
    MakeCarRemote(car);
    // Multiplying by 16 changes only the exponent, so an exact comparison holds. A second scaling
    // would give 256 times the area.
    EXPECT_EQ(car.AxleDefs[0].SectionArea, area * 16.0f);
    EXPECT_EQ(car.Wheels[0].TreadSegments[0].BulkHeat[1], heat * 16.0f);
    EXPECT_EQ(car.PitState, 4);
    EXPECT_EQ(car.RemoteHold, 1);
    // Heat and area both grew by 16, so the temperature worked out from them must not move.
    EXPECT_NEAR(WheelSectionTemp(car.Wheels[0], car.AxleDefs[0], 0, 1), temp, 1e-3f);
    MakeCarLocal(car);
    MakeCarLocal(car);
    EXPECT_EQ(car.AxleDefs[0].SectionArea, area);
    // Segment 5 is compared with the heat read from segment 0, which relies on the segments
    // starting out equally hot.
    EXPECT_NEAR(car.Wheels[0].TreadSegments[5].BulkHeat[1], heat, heat * 1e-6f);
    EXPECT_EQ(car.PitHold, 1) << "a stopped car is held in its box";
    EXPECT_EQ(car.RemoteHold, 0);
    EXPECT_EQ(car.IsRemote, 0u);
}

}  // namespace
