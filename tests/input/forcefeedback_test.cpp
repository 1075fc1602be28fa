/*
 * Checks steering force feedback by reading back what the fake wheel received. InitControllers has
 * to run before InitForceFeedback, after which SetSteerForce sends forces and FfWatchdog takes
 * them away again when updates stop. The watchdog measures time by FrameRealMs, which the tests
 * set by hand.
 */
#include "input/forcefeedback.h"

#include <gtest/gtest.h>

#include "core/gametime.h"
#include "input/fakecontrollers.h"
#include "platform/joystick/joystick.h"

namespace {

class ForceFeedback : public FakeControllers {
protected:
    void TearDown() override
    {
        // The base fixture does not touch the frame time, so it is cleared here to keep it out of
        // the next test.
        FrameRealMs = 0;
        FakeControllers::TearDown();
    }
};

// A force-feedback wheel with forceAxes actuators, attached; returns its instance.
int AttachWheel(int forceAxes, const char* name = "FF wheel")
{
    JoyFakeSpec wheel;
    wheel.name = name;
    wheel.type = JOY_TYPE_WHEEL;
    wheel.axes = 3;
    wheel.forceAxes = forceAxes;
    return JoyFakeAttach(wheel);
}

// The controller restart after the first: controllers, then force feedback.
void Restart()
{
    ASSERT_EQ(InitControllers(), 0);
    ASSERT_EQ(InitForceFeedback(), 0);
}

}  // namespace

TEST_F(ForceFeedback, SteerForceUnitsOnOneAndTwoAxisWheels)
{
    struct Case {
        int axes;
        float force;
        int x, y, magnitude;
    };
    // A force of 1 is 10000 units, and anything beyond ±1 is cut off, so -1.7 becomes 10000 in
    // size. With one axis the sign is in the magnitude; with two, the magnitude stays positive and
    // the sign moves to directionX.
    const Case cases[] = {
        {1, 0.5f, 0, 0, 5000},
        {1, -1.7f, 0, 0, -10000},
        {2, -1.7f, -10000, 0, 10000},
        {2, 0.25f, 2500, 0, 2500},
    };
    for (const Case& c : cases) {
        ReleaseControllers();
        JoyFakeReset();
        const int id = AttachWheel(c.axes);
        Restart();
        ASSERT_NE(FfSteer.effect, nullptr);
        const JoyFakeForce set = JoyFakeForceOf(id);
        EXPECT_EQ(set.autocentre, 0) << "the wheel's own spring is off";
        EXPECT_EQ(set.effectAxes, c.axes);
        EXPECT_EQ(set.starts, 1);
        SetSteerForce(c.force);
        const JoyFakeForce sent = JoyFakeForceOf(id);
        EXPECT_EQ(sent.directionX, c.x) << c.axes << " axes, force " << c.force;
        EXPECT_EQ(sent.directionY, c.y);
        EXPECT_EQ(sent.magnitude, c.magnitude) << c.axes << " axes, force " << c.force;
    }
}

TEST_F(ForceFeedback, WatchdogZeroesTheForceWhenUpdatesStop)
{
    const int id = AttachWheel(1);
    Restart();
    FrameRealMs = 16;
    // Each frame the watchdog zeroes the last force and the race screen sets the new one.
    for (int frame = 0; frame < 3; frame++) {
        FfWatchdog();
        EXPECT_EQ(JoyFakeForceOf(id).magnitude, 0);
        SetSteerForce(0.3f);
        EXPECT_EQ(JoyFakeForceOf(id).magnitude, 3000);
    }
    // Updates stop: zero at the next call, then zero again once a second.
    FfWatchdog();
    EXPECT_EQ(JoyFakeForceOf(id).magnitude, 0);
    const int sets = JoyFakeForceOf(id).sets;
    // 62 frames of 16 ms are 992 ms, still under a second, so nothing is sent. The 63rd brings it
    // to 1008 ms, and the two calls below add one send between them.
    for (int frame = 0; frame < 62; frame++)
        FfWatchdog();
    EXPECT_EQ(JoyFakeForceOf(id).sets, sets);
    FfWatchdog();
    FfWatchdog();
    EXPECT_EQ(JoyFakeForceOf(id).sets, sets + 1);
}

TEST_F(ForceFeedback, DeviceIndexesPastTheAttachedOnesFallBackToZero)
{
    AttachWheel(1, "first");
    AttachWheel(1, "second");
    // Only indexes 0 and 1 exist. This start leaves the steer device unset and puts the index back
    // to 0 without returning an error.
    FfSteerDevice = 3;
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(InitForceFeedback(), 0);
    EXPECT_EQ(FfSteer.device, nullptr);
    EXPECT_EQ(FfSteerDevice, 0);
    EXPECT_EQ(FfShiftDevice, 0);
    // The next restart takes the first wheel.
    Restart();
    EXPECT_NE(FfSteer.device, nullptr);
}

TEST_F(ForceFeedback, WheelsWithoutForceFeedbackAndFailures)
{
    JoyFakeSpec plain;
    plain.type = JOY_TYPE_WHEEL;
    JoyFakeAttach(plain);
    Restart();
    EXPECT_EQ(FfSteer.device, nullptr);
    SetSteerForce(1.0f);  // nothing to send to, nothing breaks
    FfWatchdog();

    ForceFeedbackOn = 0;
    const int id = AttachWheel(2);
    Restart();
    EXPECT_EQ(FfSteer.device, nullptr);
    EXPECT_EQ(JoyFakeForceOf(id).effects, 0);

    ForceFeedbackOn = 1;
    JoyInjectFailure(JOY_CALL_CREATE_EFFECT, JOY_ERR_DEVICEFULL);
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(InitForceFeedback(), 0);
    EXPECT_EQ(FfSteer.device, nullptr);
    EXPECT_EQ(LastMessage(), "Could not set up FF steer device");
    // The cause is logged before the summary line, so it is the second newest message.
    EXPECT_EQ(CurrentMessages[CurrentMessageCount - 2].text,
              std::string("CreateEffect failed (2 axes)"));

    // The 1 lets the first device listing through, so InitControllers succeeds and the failure
    // hits the listing made by InitForceFeedback.
    JoyInjectFailure(JOY_CALL_ENUM_DEVICES, JOY_ERR_GENERIC, 1);
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(InitForceFeedback(), JOY_ERR_GENERIC);
}

TEST_F(ForceFeedback, ReleaseDropsTheEffectsAndLeavingZeroesAtOnce)
{
    const int id = AttachWheel(1);
    Restart();
    SetSteerForce(0.8f);
    // Leaving the race screen right after a force was set runs the watchdog once.
    FrameRealMs = 0;
    FfWatchdog();
    EXPECT_EQ(JoyFakeForceOf(id).magnitude, 0);
    // Releasing the controllers also drops the effects, the steer device and the watchdog's time,
    // with no separate call.
    ReleaseControllers();
    EXPECT_EQ(JoyFakeForceOf(id).effects, 0);
    EXPECT_EQ(FfSteer.device, nullptr);
    EXPECT_EQ(FfWatchdogMs, 0);
}
