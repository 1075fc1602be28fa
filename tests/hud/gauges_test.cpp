// The instruments' values: the warning-light mask, the fuel text, the readouts, the dials'
// needle angles as the HUD gauges set them, and the numbers the screen dashboards show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "hud/dashboard.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "physics/car.h"
#include "ui/screen.h"

namespace {

// Engine speeds are stored in radians per second, so every rpm figure is multiplied by 2π/60; 3000
// rpm becomes about 314.16.
constexpr float kRadPerRpm = 0.10471976f;

// Baseline car shared by the tests below: engine running at 3000 rpm, well under its 6000 rpm
// power peak. Each test gets its own fixture object and changes only the fields it is about.
struct GaugesTest : ::testing::Test {
    Car car;
    int keptNoDraw = 0;
    void SetUp() override
    {
        keptNoDraw = NoDrawFrame;
        NoDrawFrame = 1;  // values only: nothing reaches a device
        MakeGauges();
        // Sets the low eleven light bits, so a light that stays dark is down to the car's state,
        // not to its equipment.
        car.DashLightsAvailable = 0x7FF;
        car.AbsFitted = 1;
        car.Engine.MaxPowerSpeed = 6000.0f * kRadPerRpm;
        car.Engine.MaxTorqueSpeed = 4500.0f * kRadPerRpm;
        car.Engine.EngineSpeed = 3000.0f * kRadPerRpm;
        car.Engine.Ignition = 1;
        // The global points into this fixture, so TearDown must clear it before the car is
        // destroyed.
        HudRace.ownCar = &car;
    }
    void TearDown() override
    {
        NoDrawFrame = keptNoDraw;
        HudRace.ownCar = nullptr;
    }
};

// The light needs both the availability bit and the revs: with the power peak at 6000 rpm it is
// lit at 6500 and dark at 5900.
TEST_F(GaugesTest, DashLights_ShiftLightOnlyWhereTheCarHasIt)
{
    car.CarFlags |= CARF_SHIFT_LIGHT;
    car.Engine.EngineSpeed = 6500.0f * kRadPerRpm;
    EXPECT_EQ(DashLights(car) & DASH_SHIFT, DASH_SHIFT);
    car.DashLightsAvailable &= ~DASH_SHIFT;
    EXPECT_EQ(DashLights(car) & DASH_SHIFT, 0u);
    // Availability is put back first, so the dark light that follows can come only from the lower
    // revs.
    car.DashLightsAvailable |= DASH_SHIFT;
    car.Engine.EngineSpeed = 5900.0f * kRadPerRpm;
    EXPECT_EQ(DashLights(car) & DASH_SHIFT, 0u);
}

// The lit phase covers counters 0 to 490 here and has ended by 500. Mode 1 lights left, 2 right
// and 3 both, each with the shared "either" bit; mode 0 stays dark even at counter 0.
TEST_F(GaugesTest, DashLights_IndicatorsFollowTheBlinkCounter)
{
    const uint32_t all = DASH_LEFT_INDICATOR | DASH_RIGHT_INDICATOR | DASH_EITHER_INDICATOR;
    struct Case {
        int mode, counter;
        uint32_t expected;
    } cases[] = {
        {3, 0, all},
        {3, 490, all},
        {3, 500, 0},
        {1, 0, DASH_LEFT_INDICATOR | DASH_EITHER_INDICATOR},
        {2, 100, DASH_RIGHT_INDICATOR | DASH_EITHER_INDICATOR},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        car.IndicatorMode = uint8_t(c.mode);
        car.BlinkCounter = c.counter;
        EXPECT_EQ(DashLights(car) & all, c.expected)
            << "mode " << c.mode << " counter " << c.counter;
    }
}

TEST_F(GaugesTest, DashLights_LowRevsHandbrakeAndAid)
{
    EXPECT_EQ(DashLights(car) & (DASH_LOW_REVS_1 | DASH_LOW_REVS_2 | DASH_HANDBRAKE | DASH_AID),
              0u);
    car.Engine.EngineSpeed = 1000.0f * kRadPerRpm;  // below a quarter of 6000 rpm
    car.Handbrake = 0.2f;
    car.AbsLevel[2] = 60;
    EXPECT_EQ(DashLights(car) & 0x704u, 0x704u);
    // Stopping the ignition clears the two 0x300 bits although the revs are still at 1000 rpm.
    car.Engine.Ignition = 0;
    EXPECT_EQ(DashLights(car) & 0x300u, 0u);
}

// A full tank reads 99.9, not 100.0. With the capacity flag the litres are right-aligned to end at
// the sixteenth character: "5.0L" starts at index 12, "123.4L" at index 10.
TEST_F(GaugesTest, FuelText_FullTankAndLitresAtTheSixteenthCharacter)
{
    char text[24];
    // Filled with a non-zero character so that the zero checked at the last byte must have been
    // written by FuelText.
    std::memset(text, '#', sizeof text);
    car.FuelCapacity = 60.0f;
    car.Fuel = 60.0f;
    FuelText(car, text, sizeof text);
    EXPECT_STREQ(text, "Fuel 99.9%   ");
    EXPECT_EQ(text[23], 0) << "the buffer is cleared";
    car.CarFlags |= CARF_FUEL_CAPACITY;
    for (float fuel : {5.0f, 45.5f, 123.4f}) {
        car.Fuel = fuel;
        FuelText(car, text, sizeof text);
        char litres[16];
        std::snprintf(litres, sizeof litres, "%.1fL", double(fuel));
        const std::string s = text;
        ASSERT_EQ(s.size(), 16u) << s;
        EXPECT_EQ(s.substr(16 - std::strlen(litres)), litres) << s;
        EXPECT_EQ(s.substr(0, 5), "Fuel ") << s;
    }
}

// The speed is multiplied by the unit factor, then held within 0 to 999: -3 times 3.6 would be
// -10.8 and shows as 0.
TEST_F(GaugesTest, SpeedReadout_ClampsAt999)
{
    char text[16];
    SpeedReadoutText(400.0f / 3.6f, 3.6f, text, sizeof text);
    EXPECT_STREQ(text, "400");
    SpeedReadoutText(1200.0f / 3.6f, 3.6f, text, sizeof text);
    EXPECT_STREQ(text, "999");
    SpeedReadoutText(-3.0f, 3.6f, text, sizeof text);
    EXPECT_STREQ(text, "0");
}

// The dial's value is in thousands of rpm, so 5000 rpm gives 5.0, and the needle stands at the
// start angle plus that value's share of the sweep.
TEST_F(GaugesTest, DrawGauges_RevNeedleFollowsTheEngine)
{
    car.Engine.IdleSpeed = 900.0f * kRadPerRpm;
    car.Engine.RevLimit = 7000.0f * kRadPerRpm;
    car.DashKind = 1;
    for (float rpm : {1000.0f, 5000.0f}) {
        car.Engine.EngineSpeed = rpm * kRadPerRpm;
        DrawGauges(car, 1.0f);
        const Gauge& revs = Gauges[GAUGE_REVS];
        EXPECT_NEAR(revs.value, rpm * 0.001f, 0.01f);
        // The expected angle divides by max, so a zero must end the test here.
        ASSERT_GT(revs.max, 0);
        const float expected = revs.startAngle + revs.sweep * revs.value / float(revs.max);
        EXPECT_FLOAT_EQ(DialNeedleAngle(revs), expected);
    }
    // Higher revs turn the needle further clockwise.
    car.Engine.EngineSpeed = 2000.0f * kRadPerRpm;
    DrawGauges(car, 1.0f);
    const float low = DialNeedleAngle(Gauges[GAUGE_REVS]);
    car.Engine.EngineSpeed = 6000.0f * kRadPerRpm;
    DrawGauges(car, 1.0f);
    // Clockwise means a smaller angle, hence less-than for the higher revs.
    EXPECT_LT(DialNeedleAngle(Gauges[GAUGE_REVS]), low);
}

// The fuel dial reads tenths of a tank: 25 of 50 gives 5.0. For a remote car both needle and value
// drop to 0, though its fuel is unchanged.
TEST_F(GaugesTest, DrawGauges_ReducedDetailFuelDialHasNoNeedle)
{
    car.FuelCapacity = 50.0f;
    car.Fuel = 25.0f;
    DrawGauges(car, 1.0f);
    EXPECT_EQ(Gauges[GAUGE_FUEL].needle, 1);
    EXPECT_FLOAT_EQ(Gauges[GAUGE_FUEL].value, 5.0f);
    car.IsRemote = 1;
    DrawGauges(car, 1.0f);
    EXPECT_EQ(Gauges[GAUGE_FUEL].needle, 0);
    EXPECT_FLOAT_EQ(Gauges[GAUGE_FUEL].value, 0.0f);
}

TEST_F(GaugesTest, DrawGauges_DigitalSpeedForScreenDashes)
{
    car.DashKind = 4;
    EXPECT_EQ(DrawGauges(car, 1.0f), 2);
    car.DashKind = 1;
    EXPECT_EQ(DrawGauges(car, 1.0f), 1);
    // Four bytes copy the terminator too. This short name gets the result 2 even with dash kind 1,
    // which otherwise gives 1.
    std::memcpy(car.ShortName, "VFA", 4);
    EXPECT_EQ(DrawGauges(car, 1.0f), 2);
}

// Covers both sides of the valid range; the values must fit the uint8_t field.
TEST_F(GaugesTest, Dashboard_KindsOutsideOneToSixGiveNothing)
{
    for (int kind : {0, 7, 200}) {
        car.DashKind = uint8_t(kind);
        EXPECT_EQ(DrawDashboard(car, 60.0f), nullptr) << kind;
    }
}

// The first lamp needs more than 7700 rpm and each further 200 rpm adds one, up to eight: 7901 is
// 201 above, so two are lit. The shift bit gives nine whatever the revs.
TEST(DashboardNumbers, SimpleScreenLamps)
{
    struct Case {
        float rpm;
        uint32_t mask;
        int lamps;
    } cases[] = {
        {7700.0f, 0, 0},          {7701.0f, 0, 1}, {7899.0f, 0, 1}, {7901.0f, 0, 2},
        {8101.0f, 0, 3},          {9099.0f, 0, 7}, {9101.0f, 0, 8}, {12000.0f, 0, 8},
        {3000.0f, DASH_SHIFT, 9}, {5000.0f, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimpleDashLamps(c.rpm, c.mask), c.lamps) << c.rpm;
}

// The text keeps three digits before the point by zero padding, and holds at 999.9 above that.
TEST(DashboardNumbers, DigitalScreenSpeed)
{
    struct Case {
        float speed;
        const char* text;
    } cases[] = {{12.3f, "012.3"},
                 {0.0f, "000.0"},
                 {999.8f, "999.8"},
                 {999.9f, "999.9"},
                 {1500.0f, "999.9"}};
    char text[16];
    for (const Case& c : cases) {
        DigitalDashSpeedText(c.speed, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.speed;
    }
}

// Thresholds count back from the shift speed, so the first of five is 7900 - 4 * 200 = 7100. A
// lamp lights only above its threshold: 7100 gives none, 7101 one.
TEST(DashboardNumbers, BarLampRowEndsBelowTheShiftLight)
{
    // Five lamps before 8000 rpm: the last at 7900, the others 200 rpm apart.
    struct Case {
        float rpm;
        int lamps;
    } cases[] = {{7100.0f, 0}, {7101.0f, 1}, {7299.0f, 1}, {7301.0f, 2},
                 {7899.0f, 4}, {7901.0f, 5}, {9000.0f, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(BarDashLamps(c.rpm, 8000.0f, 5), c.lamps) << c.rpm;
}

}  // namespace
