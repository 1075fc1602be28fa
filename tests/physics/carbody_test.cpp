#include <gtest/gtest.h>

#include "model/objectmodel.h"
#include "physics/car.h"
#include "physics/carbody.h"
#include "zyndata/vob_bodies.h"
#include "zyndata/vob_file.h"

namespace {

TEST(CarBodySetup, HullAndAeroPartsComeFromTheBody)
{
    ObjectModel body;
    BuildVehicleObject(*VehicleBodyByCode("LY"), body);
    Car car;
    EXPECT_STREQ(CarBodySetup(car, &body), ": OK");
    EXPECT_EQ(car.PointCount, 24);
    ASSERT_NE(car.UndamagedPoints, nullptr);
    EXPECT_EQ(car.UndamagedPoints[5].y, car.Points[5].BodyPos.y);
    int kinds = 0;
    for (int i = 0; i < car.ModelPartCount; i++)
        kinds |= 1 << car.ModelParts[i].Kind;
    EXPECT_EQ(kinds, (1 << 6) | (1 << 7) | (1 << 8) | (1 << 9));

    // A body the hull cannot be made from keeps the old hull: 30 more points in use at the
    // lowest level of detail are more than a hull holds.
    ObjectModel big = body;
    const int lowest = big.lodCount - 1;
    for (int i = 0; i < 30; i++)
        VobAddPoint(big, float(i), 0.5f, 0.5f, false);
    const uint16_t first = uint16_t(big.points.size() - 30);
    for (int i = 0; i < 28; i++)
        VobAddTriangle(big, uint16_t(first + i), uint16_t(first + i + 1), uint16_t(first + i + 2),
                       0, lowest);
    EXPECT_STRNE(CarBodySetup(car, &big), ": OK");
    EXPECT_EQ(car.PointCount, 24);

    EXPECT_STREQ(CarBodySetup(car, nullptr), ": No physics - No model");
    EXPECT_EQ(car.PointCount, 24);
}

// The definition has sixteen options (0..15): any index from 16 up selects the first, so
// the hull never takes the layer of an option the car does not have.
TEST(CarBodySetup, OptionIndexFromSixteenUpBecomesZero)
{
    ObjectModel body;
    BuildVehicleObject(*VehicleBodyByCode("LY"), body);
    const struct {
        int option;
        int kept;
    } cases[] = {{0, 0}, {15, 15}, {16, 0}, {17, 0}, {255, 0}};
    for (const auto& c : cases) {
        Car car;
        car.Setup.optionIndex = uint8_t(c.option);
        EXPECT_STREQ(CarBodySetup(car, &body), ": OK") << c.option;
        EXPECT_EQ(car.Setup.optionIndex, c.kept) << c.option;
        EXPECT_EQ(CarLayerMask(car) & (1u << 17), 0u) << c.option;
    }
}

TEST(CarBodySetup, LayerMaskIsTheBodyAndTheSelectedOption)
{
    Car car;
    const struct {
        int option;
        uint32_t mask;
    } cases[] = {{0, 0x3}, {2, 0x9}, {30, 1u | (1u << 31)}, {40, 1u | (1u << 31)}};
    for (const auto& c : cases) {
        car.Setup.optionIndex = uint8_t(c.option);
        EXPECT_EQ(CarLayerMask(car), c.mask) << c.option;
    }
}

}  // namespace
