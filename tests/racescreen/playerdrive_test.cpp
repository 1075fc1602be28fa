// A person drives the demo car on a real venue: a hot-lap session entered as the program
// enters it, frames driven by the game time, the own car worked only through the keyboard
// (held keys behind the default bindings) or a fake force-feedback wheel. Each test prints
// what the car did phase by phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "core/gametime.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/forcefeedback.h"
#include "physics/car.h"
#include "physics/tyre.h"
#include "platform/joystick/joystick.h"
#include "racescreen/playercontrols.h"
#include "racescreen/replaycontrol.h"
#include "racescreen/sessionscene.h"

namespace {

std::set<int> driveKeysHeld;
PlayerControlSettings driveSettings;
// The own car's throttle word as each step of a frame begins (the word the step before it
// wrote).
std::vector<int> throttleBeforeStep;

constexpr float kPi = 3.14159265f;

// Where the car is and how it faces: metres, radians (0 along +y, growing to the left) and
// m/s along its forward axis.
struct CarPose {
    float x, y, heading, speed;
};

CarPose PoseOf(const Car& car)
{
    const float fx = car.Orient.m[0][1], fy = car.Orient.m[1][1];
    return {float(car.Pos.x) / 65536.0f, float(car.Pos.y) / 65536.0f, std::atan2(-fx, fy),
            car.Vel.x * fx + car.Vel.y * fy + car.Vel.z * car.Orient.m[2][1]};
}

// b - a wrapped into -pi..pi.
float TurnBetween(float a, float b)
{
    float d = b - a;
    while (d > kPi)
        d -= 2.0f * kPi;
    while (d < -kPi)
        d += 2.0f * kPi;
    return d;
}

void PrintPose(const char* phase, const CarPose& p, int gear)
{
    std::printf("| %-22s | %9.2f | %9.2f | %8.3f | %7.2f | %4d |\n", phase, p.x, p.y, p.heading,
                p.speed, gear);
}

void PrintPoseHeader(const char* title)
{
    std::printf("%s\n| %-22s | %9s | %9s | %8s | %7s | %4s |\n", title, "phase", "x m", "y m",
                "head rad", "v m/s", "gear");
}

class PlayerDrive : public VenueSession {
public:
    RaceScreenRec* screen = nullptr;
    Car* car = nullptr;
    int wheel = -1;  // the fake wheel's instance

    void SetUp() override
    {
        VenueSession::SetUp();
        // What the program builds at start-up: the tyres' grip curves.
        BuildResponseCurves();
        driveKeysHeld.clear();
        throttleBeforeStep.clear();
        driveSettings = PlayerControlSettings{};
        std::filesystem::create_directories("data/misc");
        ReleaseControllers();
        JoyFakeReset();
        ControllerBackend = JOY_FAKE;
        ResetAxes(0);
        AxesCalibrated = 0;
        PedalAxesMode = PEDALS_COMBINED;
        ClutchMode = HandbrakeMode = 1;
        ForceFeedbackOn = 1;
        FfSteerDevice = FfShiftDevice = 0;
        FfWatchdogMs = 0;
        ControlValues = AxisInputs{};
        SetDefaultKeys();
        InputHooks = InputHookTable{};
        InputHooks.keyHeld = [](int code) { return driveKeysHeld.count(code) ? 1 : 0; };
        PlayerControlHooks = PlayerControlHookTable{};
        PlayerControlHooks.settings = [](PlayerControlSettings& s) { s = driveSettings; };
    }
    void TearDown() override
    {
        if (RaceScreen == screen && screen) {
            RaceScreenReady();
            RaceScreenFrame(screen);
        }
        ResetClearModes();
        ReplayPaused = 0;
        RaceSettings = RaceScreenSettings{};
        RaceScreenHooks.driversStep = nullptr;
        PlayerControlHooks = PlayerControlHookTable{};
        InputHooks = InputHookTable{};
        ReleaseControllers();
        JoyFakeReset();
        ControllerBackend = JOY_SDL;
        ControlValues = AxisInputs{};
        FrameGameMs = FrameRealMs = 0;
        VenueSession::TearDown();
    }

    // A force-feedback wheel with a steering axis and the combined pedal axis, started as the
    // program starts controllers and calibrated by sweeping its axes end to end.
    void AttachWheel()
    {
        JoyFakeSpec spec;
        spec.name = "FF wheel";
        spec.type = JOY_TYPE_WHEEL;
        spec.axes = 3;
        spec.forceAxes = 1;
        wheel = JoyFakeAttach(spec);
        ASSERT_EQ(InitControllers(), 0);
        ASSERT_EQ(InitForceFeedback(), 0);
        ASSERT_NE(FfSteer.effect, nullptr);
        for (int v : {-1000, 1000, 0}) {
            for (int a = 0; a < 3; a++)
                JoyFakeSetAxis(wheel, a, v);
            PollControllers();
        }
    }

    // Hot laps with the one local human: no laps to race, so the start delay is the shortest
    // (3 s), and the car starts on the road before the last timing line instead of in its pit
    // place. Runs until the start lights have gone green.
    void StartHotLaps(int controlType)
    {
        driveSettings.ControlType = controlType;
        driveSettings.SteerKb = controlType == 0 ? 1 : 0;
        RaceSettings.ControlType = controlType;
        AddDriver();
        state->race->LapsCode = 0;
        state->race->HotLapMode = 1;
        screen = EnterLiveSession();
        ASSERT_NE(screen, nullptr);
        car = screen->OwnCar;
        ASSERT_NE(car, nullptr) << "the human's car is the own car";
        ASSERT_EQ(screen->AiDrivesOwnCar, 0);
        GameTimeMs = SessionStartMs;
        for (int ms = 0; ms < 6000 && world.StartLightState != 4; ms += 20)
            Frame(20);
        ASSERT_EQ(world.StartLightState, 4) << "green";
        ASSERT_EQ(screen->ScreenBlanked, 0) << "the controls are read once the scene shows";
    }

    // One frame of ms of game and real time.
    void Frame(int ms)
    {
        GameTimeMs += uint32_t(ms);
        FrameGameMs = FrameRealMs = ms;
        RaceScreenFrame(screen);
        ASSERT_EQ(RaceScreen, screen);
    }
    // 20 ms frames (two steps each) for ms of game time.
    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 20)
            Frame(20);
    }
    // Into first and away as a driver of a manual gearbox does it: clutch in, a tap of
    // shift-up, the throttle (press) for a third of a second, clutch out (the key's clutch
    // comes back over a sixth of a second). The car takes no shift before its first second on
    // the ground.
    template <typename Press>
    void PullAway(Press press)
    {
        for (int t = 0; t < 2000 && car->StopCheckCount < 100; t += 20)
            Frame(20);
        const int clutch = KeyBindings[CONTROL_CLUTCH].key;
        const int shift = KeyBindings[CONTROL_SHIFT_UP].key;
        driveKeysHeld.insert(clutch);
        Frame(20);
        const bool shifting = car->Gear == GEAR_NEUTRAL && !car->AutoGears;
        if (shifting) {
            driveKeysHeld.insert(shift);
            Frame(20);
            driveKeysHeld.erase(shift);
        }
        press();
        Run(300);
        if (shifting) {
            ASSERT_EQ(car->Gear, GEAR_NEUTRAL + 1) << "first gear";
        }
        driveKeysHeld.erase(clutch);
    }
    // Presses (through press) just before a frame of 50 ms (five steps) and returns the frame
    // (1 the next one) and its step (1..5) whose control reading first gives the car a
    // throttle word; 0 and -1 when three frames pass without one.
    struct FirstStep {
        int frame, step;
    };
    template <typename Press>
    FirstStep FirstThrottleStep(Press press)
    {
        RaceScreenHooks.driversStep = [](RaceScreenRec& s) {
            throttleBeforeStep.push_back(s.OwnCar->CarInputs[CAR_INPUT_THROTTLE]);
        };
        Run(100);
        EXPECT_EQ(car->CarInputs[CAR_INPUT_THROTTLE], 0) << "nothing pressed yet";
        press();
        // Each step's word shows up as the next step begins, the last one after the frame.
        for (int frame = 1; frame <= 3; ++frame) {
            throttleBeforeStep.clear();
            Frame(50);
            throttleBeforeStep.push_back(car->CarInputs[CAR_INPUT_THROTTLE]);
            for (size_t k = 1; k < throttleBeforeStep.size(); ++k)
                if (throttleBeforeStep[k] != 0) {
                    std::printf("the car's throttle word first moves in frame %d, step %d of %d\n",
                                frame, int(k), int(throttleBeforeStep.size()) - 1);
                    return {frame, int(k)};
                }
        }
        return {0, -1};
    }
};

// The three phases of a drive as a person works them (throttle, steer, brake: what turns
// each on), each printed as a row of the table. The controls reach the car: it moves forward
// along its heading, its front wheels turn the way asked (side: +1 left, -1 right) and its
// brakes close; and the car behaves as a car on the road does: it reaches a speed, its heading
// turns with its wheels, and it stops on them.
template <typename Throttle, typename Steer, typename Brake>
void DriveThreePhases(PlayerDrive& t, Car& car, const char* title, int side, Throttle throttle,
                      Steer steer, Brake brake)
{
    PrintPoseHeader(title);
    const CarPose start = PoseOf(car);
    PrintPose("start", start, car.Gear);

    ASSERT_NO_FATAL_FAILURE(t.PullAway(throttle));
    t.Run(1200);
    const CarPose driven = PoseOf(car);
    PrintPose("throttle 1.5 s", driven, car.Gear);
    const float dx = driven.x - start.x, dy = driven.y - start.y;
    const float along = dx * -std::sin(start.heading) + dy * std::cos(start.heading);
    const float across = dx * std::cos(start.heading) + dy * std::sin(start.heading);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_THROTTLE], 65535);
    EXPECT_GT(driven.speed, 5.0f) << "the throttle drives the car";
    EXPECT_GT(along, 1.5f) << "forward along its heading";
    EXPECT_LT(std::fabs(across), 0.1f * along) << "and not sideways";

    steer();
    t.Run(600);
    const CarPose turned = PoseOf(car);
    PrintPose(side > 0 ? "+ steer left 0.6 s" : "+ steer right 0.6 s", turned, car.Gear);
    EXPECT_GT(car.SteerAngle * float(side), 0.05f) << "the front wheels turn, positive left";
    EXPECT_GT(TurnBetween(driven.heading, turned.heading) * float(side), 0.02f)
        << "and the heading follows them";

    brake();
    float slowest = std::fabs(turned.speed);
    for (int ms = 0; ms < 2000 && slowest > 0.05f; ms += 20) {
        t.Frame(20);
        slowest = std::min(slowest, std::fabs(PoseOf(car).speed));
    }
    PrintPose("brake", PoseOf(car), car.Gear);
    EXPECT_EQ(car.CarInputs[CAR_INPUT_BRAKE], 65535);
    EXPECT_GT(car.Brake, 0.99f) << "the brakes close";
    EXPECT_LT(slowest, 0.05f) << "the brake stops the car";
    EXPECT_GT(car.Orient.m[2][2], 0.9f) << "on its wheels";
}

void KeyboardDrive(PlayerDrive& t, Car& car)
{
    DriveThreePhases(
        t, car, "Keyboard (default keys, keyboard steering)", 1,
        [] { driveKeysHeld.insert(KeyBindings[CONTROL_THROTTLE].key); },
        [] { driveKeysHeld.insert(KeyBindings[CONTROL_STEER_LEFT].key); },
        [] {
            driveKeysHeld.clear();
            driveKeysHeld.insert(KeyBindings[CONTROL_BRAKE].key);
        });
}

// The default keys: the throttle key drives, the steer-left key turns the wheels left, the
// brake key brakes.
TEST_F(PlayerDrive, KeyboardDrivesSteersLeftAndBrakes)
{
    StartHotLaps(0);
    KeyboardDrive(*this, *car);
}

// The default axes: axis 0 steers, axis 1 is the throttle below centre and the brake above.
TEST_F(PlayerDrive, WheelAxesDriveSteerRightAndBrake)
{
    ASSERT_NO_FATAL_FAILURE(AttachWheel());
    StartHotLaps(1);
    const int id = wheel;
    DriveThreePhases(
        *this, *car, "Wheel (default axes)", -1, [id] { JoyFakeSetAxis(id, 1, -1000); },
        [id] { JoyFakeSetAxis(id, 0, 600); },
        [id] {
            JoyFakeSetAxis(id, 0, 0);
            JoyFakeSetAxis(id, 1, 1000);
        });
}

// Driving with the wheel sends it the steering force while it changes; once live control ends
// (a pause, leaving the session) the next frame's watchdog sets it to zero, and while it stays
// off the zero is sent again each second.
TEST_F(PlayerDrive, WheelForceFollowsTheDriveAndDropsToZeroWhenControlEnds)
{
    ASSERT_NO_FATAL_FAILURE(AttachWheel());
    StartHotLaps(1);
    ASSERT_NO_FATAL_FAILURE(PullAway([this] { JoyFakeSetAxis(wheel, 1, -1000); }));
    JoyFakeSetAxis(wheel, 0, 500);
    int framesWithUpdate = 0, frames = 0, strongest = 0;
    for (int t = 0; t < 3000; t += 20, ++frames) {
        const int before = JoyFakeForceOf(wheel).sets;
        Frame(20);
        const JoyFakeForce now = JoyFakeForceOf(wheel);
        framesWithUpdate += now.sets > before;
        strongest = std::max(strongest, std::abs(now.magnitude));
    }
    std::printf("wheel force: %d of %d frames sent an update, strongest %d of 10000\n",
                framesWithUpdate, frames, strongest);
    EXPECT_GT(framesWithUpdate, 10) << "the force follows the car while it drives";
    EXPECT_GT(strongest, 100) << "a turning car pulls at the wheel";
    ASSERT_NE(JoyFakeForceOf(wheel).magnitude, 0) << "a force is held while driving";

    // Paused: live control is off, the watchdog zeroes the force at the first frame.
    ReplayPauseToggle();
    Frame(20);
    EXPECT_EQ(JoyFakeForceOf(wheel).magnitude, 0) << "the pause drops the force at once";
    const int zeroSets = JoyFakeForceOf(wheel).sets;
    Run(2000);
    EXPECT_EQ(JoyFakeForceOf(wheel).sets - zeroSets, 2) << "zero again each second";
    EXPECT_EQ(JoyFakeForceOf(wheel).magnitude, 0);

    // Driving again until a force is set, then the session ends: leaving zeroes it.
    ReplayPauseToggle();
    for (int t = 0; t < 3000 && JoyFakeForceOf(wheel).magnitude == 0; t += 20)
        Frame(20);
    ASSERT_NE(JoyFakeForceOf(wheel).magnitude, 0);
    RaceScreenReady();
    RaceScreenFrame(screen);
    ASSERT_EQ(RaceScreen, nullptr);
    screen = nullptr;
    EXPECT_EQ(JoyFakeForceOf(wheel).magnitude, 0) << "leaving drops the force";
}

// A control pressed just before a frame reaches the car's input word in that frame's first
// step: the key through the keyboard filter, the pedal axis through the frame's poll.
TEST_F(PlayerDrive, AThrottleKeyPressedBeforeAFrameReachesTheCarInItsFirstStep)
{
    StartHotLaps(0);
    const FirstStep seen =
        FirstThrottleStep([] { driveKeysHeld.insert(KeyBindings[CONTROL_THROTTLE].key); });
    EXPECT_EQ(seen.frame, 1) << "the same frame";
    EXPECT_EQ(seen.step, 1) << "its first step";
}

TEST_F(PlayerDrive, AThrottleAxisMovedBeforeAFrameReachesTheCarInItsFirstStep)
{
    ASSERT_NO_FATAL_FAILURE(AttachWheel());
    StartHotLaps(1);
    const FirstStep seen = FirstThrottleStep([this] { JoyFakeSetAxis(wheel, 1, -1000); });
    EXPECT_EQ(seen.frame, 1) << "the same frame";
    EXPECT_EQ(seen.step, 1) << "its first step";
}

}  // namespace
