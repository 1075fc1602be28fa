// The player's control filters: a frame's change of an analogue axis spread over its steps,
// keyboard steering rates and its output slew, the assistance against slides, the pedals'
// dead zone and key ramps, shift debouncing, edge-triggered buttons and the horn's packets.
#include "racescreen/playercontrols.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/gametime.h"
#include "input/bindings.h"
#include "input/controls.h"
#include "physics/car.h"
#include "physics/carstep.h"
#include "racescreen/racescreen.h"

namespace {

std::set<int> heldKeys;
PlayerControlSettings testSettings;
std::vector<std::vector<uint8_t>> sentPackets;
int liveMp = 0;

// The own car with a 30 degree lock, straight, standing; keys held as the test says.
class PlayerControls : public ::testing::Test {
protected:
    RaceScreenRec screen;
    Car car;

    void SetUp() override
    {
        heldKeys.clear();
        sentPackets.clear();
        liveMp = 0;
        testSettings = PlayerControlSettings{};
        SetDefaultKeys();
        InputHooks.keyHeld = [](int code) { return heldKeys.count(code) ? 1 : 0; };
        PlayerControlHooks.settings = [](PlayerControlSettings& s) { s = testSettings; };
        PlayerControlHooks.liveMultiplayer = [] { return liveMp; };
        PlayerControlHooks.queuePacket = [](const uint8_t* b, int n) {
            sentPackets.emplace_back(b, b + n);
        };
        car.Setup.steerLock = 30;
        car.CarInputs[CAR_INPUT_STEER] = 32768;
        screen.OwnCar = &car;
        screen.ViewedCar = &car;
        RaceScreen = &screen;
        ControlValues = AxisInputs{};
        FrameGameMs = 10;
    }
    void TearDown() override
    {
        RaceScreen = nullptr;
        InputHooks = InputHookTable{};
        PlayerControlHooks = PlayerControlHookTable{};
        ControlValues = AxisInputs{};
        FrameGameMs = 0;
    }
    // One step as the car step would take it: the steer angle asked follows the word.
    void Step(int remaining = 1)
    {
        ReadPlayerControls(screen, remaining);
        car.SteerTarget = SteerAngleFromInput(car, car.CarInputs[CAR_INPUT_STEER]);
    }
};

}  // namespace

// A wheel jumps from the centre to full right within a frame of three steps: the change is
// spread, 43690, 54612, 65535.
TEST_F(PlayerControls, AxisChangeIsSpreadOverTheFramesSteps)
{
    testSettings.ControlType = 1;
    ControlValues.steer = 1.0f;
    const int expected[3] = {43690, 54612, 65535};
    for (int k = 0; k < 3; k++) {
        Step(3 - k);
        EXPECT_EQ(car.CarInputs[CAR_INPUT_STEER], expected[k]) << "step " << k;
    }
}

// Keyboard steering: the wanted angle grows by rate x 0.01 per step, the angle sent by at most
// 0.016 rad; the fast and slow keys scale the rate; letting go returns at the return rate.
TEST_F(PlayerControls, KeyboardSteeringRatesAndSlew)
{
    testSettings.SteerKb = 1;
    testSettings.KbSteerRate = 2.0f;
    testSettings.KbReturnRate = 1.0f;
    heldKeys = {'J'};
    float lastAngle = 0.0f;
    for (int k = 1; k <= 10; k++) {
        Step();
        EXPECT_NEAR(screen.Player.KbSteer, 0.02f * float(k), 1e-5f) << "step " << k;
        EXPECT_LE(car.SteerTarget - lastAngle, 0.016f + 1e-4f) << "step " << k;
        EXPECT_GT(car.SteerTarget, lastAngle) << "left steers to a positive angle";
        lastAngle = car.SteerTarget;
    }
    struct Case {
        int key;  // none: 0
        float rate;
    } cases[] = {{0, 1.0f}, {'K', 2.0f}};
    for (const Case& c : cases) {
        heldKeys.clear();
        if (c.key)
            heldKeys.insert(c.key);
        const float before = screen.Player.KbSteer;
        Step();
        EXPECT_NEAR(before - screen.Player.KbSteer, c.rate * 0.01f, 1e-5f) << c.key;
    }
}

// The assistance: a car sliding to the right (its rear out to the left) with the left key
// held steers further into the slide than the plain keyboard; below 1 m/s there is none.
TEST_F(PlayerControls, AssistanceCountersASlide)
{
    testSettings.SteerKb = 2;
    testSettings.KbSteerRate = 100.0f;  // the target at once
    heldKeys = {'J'};
    car.Vel = {0.0f, 20.0f, 0.0f};  // straight ahead: no slip
    Step();
    const float straight = screen.Player.KbSteer;
    car.Vel = {-5.0f, 20.0f, 0.0f};  // moving forward and to the left
    screen.Player.KbSteer = 0.0f;
    Step();
    EXPECT_NE(screen.Player.KbSteer, straight);

    car.Vel = {0.0f, 0.5f, 0.0f};
    screen.Player.KbSteer = 0.0f;
    Step();
    EXPECT_NEAR(screen.Player.KbSteer, 30.0f * 3.14159265f / 180.0f, 1e-4f) << "full lock";
}

// Pedals: the analogue dead zone and scale, and the keys' ramps (clutch at once).
TEST_F(PlayerControls, PedalAxesAndKeys)
{
    testSettings.ControlType = 1;
    const int clutchMode = ClutchMode;
    ClutchMode = 0;  // on an axis
    struct Axis {
        float throttle, clutch;
        int throttleWord, clutchWord;
    } axes[] = {{0.04f, 0.0f, 0, 0}, {0.95f, 0.65f, 65535, 65535}, {0.5f, 0.35f, 32767, 32767}};
    for (const Axis& a : axes) {
        ControlValues.throttle = a.throttle;
        ControlValues.clutch = a.clutch;
        car.CarInputs[CAR_INPUT_THROTTLE] = uint16_t(a.throttleWord);
        car.CarInputs[CAR_INPUT_CLUTCH] = uint16_t(a.clutchWord);
        Step();
        EXPECT_NEAR(car.CarInputs[CAR_INPUT_THROTTLE], a.throttleWord, 1) << a.throttle;
        EXPECT_NEAR(car.CarInputs[CAR_INPUT_CLUTCH], a.clutchWord, 1) << a.clutch;
    }
    ClutchMode = clutchMode;

    testSettings.ControlType = 0;
    testSettings.ThrBrkRate = 6.0f;
    heldKeys = {KEYCODE_MOUSE_LEFT, 'C'};
    screen.Player = PlayerControlState{};
    const int throttle[3] = {3932, 7864, 11796};  // 0.06 a step
    for (int k = 0; k < 3; k++) {
        Step();
        EXPECT_EQ(car.CarInputs[CAR_INPUT_THROTTLE], throttle[k]);
        EXPECT_EQ(car.CarInputs[CAR_INPUT_CLUTCH], 65535);
    }
    heldKeys.clear();
    Step();
    EXPECT_EQ(car.CarInputs[CAR_INPUT_THROTTLE], 7864);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_CLUTCH], 61603);  // released at the ramp rate
}

// A shift key tapped for one frame keeps the shift input on while the debounce time runs
// down; the reset, limiter, traction and ignition buttons act on the step of a new press.
TEST_F(PlayerControls, ShiftsAreHeldAndButtonsAreEdges)
{
    testSettings.Debounce = 30;
    heldKeys = {'S', 'I'};
    Step();
    EXPECT_EQ(car.CarInputs[CAR_INPUT_SHIFT_UP], 1);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_IGNITION], 1);
    heldKeys = {'I'};
    Step();
    EXPECT_EQ(car.CarInputs[CAR_INPUT_SHIFT_UP], 1);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_IGNITION], 0) << "still held: no new press";
    Step();
    EXPECT_EQ(car.CarInputs[CAR_INPUT_SHIFT_UP], 0);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_SHIFT_DOWN], 0);
}

// In a live multiplayer session the horn is sent once when pressed and once when let go, not
// every step; offline nothing is sent.
TEST_F(PlayerControls, HornPacketsOnChangeOnly)
{
    screen.Player.HornType = 2;
    heldKeys = {'B'};
    Step();
    EXPECT_EQ(car.CarInputs[CAR_INPUT_HORN], 3);
    EXPECT_TRUE(sentPackets.empty());

    liveMp = 1;
    screen.Player = PlayerControlState{};
    screen.Player.HornType = 2;
    for (int k = 0; k < 5; k++)
        Step();
    heldKeys.clear();
    for (int k = 0; k < 5; k++)
        Step();
    ASSERT_EQ(sentPackets.size(), 2u);
    EXPECT_EQ(sentPackets[0], (std::vector<uint8_t>{30, 3, 0, 0}));
    EXPECT_EQ(sentPackets[1], (std::vector<uint8_t>{30, 0, 0, 0}));
    EXPECT_EQ(screen.UrgentControls[0], 1);
}

TEST(PlayerControlFilters, NonLinearAndHeadDirection)
{
    EXPECT_FLOAT_EQ(NonLinear(0.5f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(NonLinear(0.5f, 1.0f), 0.125f);
    EXPECT_FLOAT_EQ(NonLinear(-1.0f, 0.7f), -1.0f);

    RaceScreenRec screen;
    Car car;
    screen.OwnCar = screen.ViewedCar = &car;
    RaceSettings.SteerLook = 1;
    struct Case {
        float look;
        int direction;
    } cases[] = {{0.0f, 0}, {0.39f, 0}, {0.6f, 4}, {1.3f, 5}, {-0.6f, 6}, {-1.3f, 7}};
    for (const Case& c : cases) {
        screen.LookAngle = c.look;
        EXPECT_EQ(HeadDirection(screen), c.direction) << c.look;
    }
    Car other;
    screen.ViewedCar = &other;
    EXPECT_EQ(HeadDirection(screen), 0) << "another car viewed";
    RaceSettings = RaceScreenSettings{};
}
