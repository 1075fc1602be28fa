/*
 * Checks the controller layer on fake devices: how attached devices are laid out in the shared
 * axis records and button bytes, how polling learns axis limits and scales values, and how
 * plugging, device loss and calibration files are handled. InitControllers builds the device list,
 * so a test has to call it again after attaching or detaching. Changes made to the fake show up in
 * AxisRecords and ButtonBytes through PollControllers.
 */
#include "input/controllers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/datafile.h"
#include "input/fakecontrollers.h"
#include "platform/joystick/joystick.h"
#include "ui/screen.h"

namespace {

class Controllers : public FakeControllers {};

// A device with the given axes, attached and set up.
int AttachAndInit(JoyFakeSpec spec)
{
    // Attaching comes first because InitControllers lists only what is present. The check is an
    // EXPECT, since gtest's fatal ASSERT works only in functions returning void.
    const int id = JoyFakeAttach(spec);
    EXPECT_EQ(InitControllers(), 0);
    return id;
}

void WriteCalibration(int version, int locked, int axes, int lo, int hi)
{
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, CALIBRATION_PATH, "KDCALI", version));
    // The layout is the lock flag as an int, then a low and a high word per axis. Passing fewer
    // axes than AXIS_RECORDS makes a file that is too short.
    WriteInt(f, locked);
    for (int i = 0; i < axes; i++) {
        WriteWord(f, lo);
        WriteWord(f, hi);
    }
    ASSERT_TRUE(CloseDataFile(f));
}

}  // namespace

TEST_F(Controllers, NoControllerLeavesTheStateSetUpAndReadsNoCalibration)
{
    // The file is valid and locked, so AxesCalibrated staying 0 shows that it is not read without
    // a device.
    WriteCalibration(CALIBRATION_VERSION, 1, AXIS_RECORDS, -500, 500);
    EXPECT_EQ(InitControllers(), 0);
    EXPECT_EQ(ControllerDeviceCount, 0);
    EXPECT_EQ(PollControllers(), 1);
    EXPECT_EQ(ControllerState, CONTROLLERS_SET_UP);
    EXPECT_EQ(AxesCalibrated, 0);
    EXPECT_EQ(AxisRecords[0].min, 0);
}

TEST_F(Controllers, AxesRestingAtZeroDoNotMakeTheInputLive)
{
    JoyFakeSpec wheel;
    wheel.type = JOY_TYPE_WHEEL;
    wheel.axes = 3;
    const int id = AttachAndInit(wheel);
    EXPECT_EQ(ControllerDevices[0].kind, CONTROLLER_WHEEL);
    EXPECT_EQ(AxisRecordCount, 3);
    EXPECT_EQ(PollControllers(), 0);
    EXPECT_EQ(ControllerState, CONTROLLERS_SET_UP);
    // Any value off zero is enough, even -5 on the last axis: the poll then returns 1 and the
    // state turns live.
    JoyFakeSetAxis(id, 2, -5);
    EXPECT_EQ(PollControllers(), 1);
    EXPECT_EQ(ControllerState, CONTROLLERS_LIVE);
    EXPECT_EQ(AxisRecords[2].value, -5);
}

TEST_F(Controllers, AxisMovedOverItsRangeCalibratesAndLocks)
{
    JoyFakeSpec pad;
    pad.axes = 2;
    const int id = AttachAndInit(pad);
    // Limits only widen: -800 and 900 set them, and 300 in between changes neither.
    for (int v : {-800, 900, 300}) {
        JoyFakeSetAxis(id, 0, v);
        PollControllers();
    }
    struct Case {
        int raw;
        float centred, unit;
    };
    // The middle of -800..900 is 50, which reads (50 - 50) / 850 = 0 centred and (50 + 800) / 1700
    // = 0.5 as 0..1.
    const Case open[] = {{-800, -1.0f, 0.0f}, {50, 0.0f, 0.5f}, {900, 1.0f, 1.0f}};
    for (const Case& c : open) {
        JoyFakeSetAxis(id, 0, c.raw);
        PollControllers();
        EXPECT_FLOAT_EQ(AxisValue(0), c.centred) << "raw " << c.raw;
        EXPECT_FLOAT_EQ(AxisValue01(0), c.unit) << "raw " << c.raw;
    }
    // Axis 1 never moved: min = max = 0 reads 0 both ways.
    EXPECT_FLOAT_EQ(AxisValue(1), 0.0f);
    EXPECT_FLOAT_EQ(AxisValue01(1), 0.0f);

    // Once this flag is set the limits stop moving, and a value beyond them is clamped: raw -1000
    // is stored as -800.
    AxesCalibrated = 1;
    JoyFakeSetAxis(id, 0, -1000);
    PollControllers();
    EXPECT_EQ(AxisRecords[0].value, -800);
    EXPECT_EQ(AxisRecords[0].min, -800);
    EXPECT_FLOAT_EQ(AxisValue(0), -1.0f);

    ResetAxes(1);
    EXPECT_EQ(AxisRecords[0].min, 0);
    EXPECT_EQ(AxisRecords[1].slotId, 1);
    EXPECT_FLOAT_EQ(AxisValue(99), 0.0f);
}

TEST_F(Controllers, HatsAndButtonsFillTheDeviceBytes)
{
    JoyFakeSpec pad;
    pad.axes = 1;
    pad.hats = 2;
    pad.buttons = 4;
    const int first = AttachAndInit(pad);
    const int second = JoyFakeAttach(pad);
    ASSERT_EQ(InitControllers(), 0);
    ASSERT_EQ(ControllerDeviceCount, 2);
    // 32 button bytes and 4 per hat for each device.
    EXPECT_EQ(ControllerDevices[1].firstButton, 32 + 8);
    EXPECT_EQ(ButtonBytesUsed, 2 * (32 + 8));
    // An axis off zero makes the input live; with all axes at zero the poll would return 0.
    JoyFakeSetAxis(first, 0, 10);
    JoyFakeSetButton(first, 3, 1);
    // Hat angles are hundredths of a degree. A hat's four bytes run clockwise from up, so right is
    // the second byte and left the fourth. A pressed hat direction is 255, while a pressed button
    // is 0x80.
    JoyFakeSetHat(first, 0, 9000);    // right
    JoyFakeSetHat(first, 1, 4500);    // up and right: no direction
    JoyFakeSetHat(second, 0, 27000);  // left
    PollControllers();
    EXPECT_EQ(ButtonBytes[3], 0x80);
    const uint8_t hat0[4] = {0, 255, 0, 0};
    const uint8_t hat1[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(ButtonBytes + 32, hat0, 4), 0);
    EXPECT_EQ(std::memcmp(ButtonBytes + 36, hat1, 4), 0);
    EXPECT_EQ(ButtonBytes[40 + 32 + 3], 255);
}

TEST_F(Controllers, OneSliderBringsBothSliderSlots)
{
    JoyFakeSpec stick;
    stick.type = JOY_TYPE_FLIGHT;
    // The seventh axis is the only slider, yet slots 6 and 7 are both marked present. The device
    // thus takes eight records, and the last one stays at 0.
    stick.axes = 7;  // X..RZ and one slider
    const int id = AttachAndInit(stick);
    const uint8_t present[AXIS_SLOTS] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(ControllerDevices[0].axisPresent, present, AXIS_SLOTS), 0);
    EXPECT_EQ(AxisRecordCount, 8);
    EXPECT_EQ(AxisRecords[7].slotId, 7);
    JoyFakeSetAxis(id, 6, 400);
    PollControllers();
    EXPECT_EQ(AxisRecords[6].value, 400);
    EXPECT_EQ(AxisRecords[7].value, 0);

    // A second slider gives no further records: the next device's axes follow at once.
    stick.axes = 8;
    JoyFakeAttach(stick);
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(ControllerDevices[1].firstAxis, 8);
    EXPECT_EQ(AxisRecordCount, 16);
}

TEST_F(Controllers, MouseAxesUseTheirSensitivity)
{
    // The fixture does not reset MouseX, so the test puts it back itself.
    const float savedX = MouseX;
    MouseX = 0.8f;
    MouseSensitivityX = 1.5f;
    // 0.8 * 1.5 = 1.2 is cut to 1. Below, -0.2 * 1.5 = -0.3, which is (-0.3 + 1) / 2 = 0.35 as
    // 0..1.
    EXPECT_FLOAT_EQ(AxisValue(AXIS_MOUSE_X), 1.0f);
    EXPECT_FLOAT_EQ(AxisValue01(AXIS_MOUSE_X), 1.0f);
    MouseX = -0.2f;
    EXPECT_NEAR(AxisValue(AXIS_MOUSE_X), -0.3f, 1e-6f);
    EXPECT_NEAR(AxisValue01(AXIS_MOUSE_X), 0.35f, 1e-6f);
    MouseX = savedX;
}

TEST_F(Controllers, DevicePluggedInAndPulledOutWhileRunning)
{
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(ControllerDevicesChanged(), 0);
    JoyFakeSpec pad;
    const int id = JoyFakeAttach(pad);
    EXPECT_EQ(ControllerDevicesChanged(), 1);
    // A change is reported once; the second call gives 0 even though InitControllers has not run
    // yet.
    EXPECT_EQ(ControllerDevicesChanged(), 0);
    ASSERT_EQ(InitControllers(), 0);
    ASSERT_EQ(ControllerDeviceCount, 1);
    JoyFakeSetAxis(id, 1, 700);
    PollControllers();
    EXPECT_EQ(AxisRecords[1].value, 700);

    // Pulled out: polling keeps the last values until the restart drops the device.
    JoyFakeDetach(id);
    EXPECT_EQ(PollControllers(), 1);
    EXPECT_EQ(AxisRecords[1].value, 700);
    EXPECT_EQ(ControllerDevicesChanged(), 1);
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(ControllerDeviceCount, 0);

    // Released controllers (the window lost the focus) report nothing.
    JoyFakeAttach(pad);
    ReleaseControllers();
    EXPECT_EQ(ControllerDevicesChanged(), 0);
}

TEST_F(Controllers, LostDeviceIsAcquiredAgainOnTheNextPoll)
{
    JoyFakeSpec pad;
    const int id = AttachAndInit(pad);
    JoyFakeSetAxis(id, 0, 100);
    PollControllers();
    // The failure hits a single poll, which keeps the old 100. The poll after it works again and
    // picks up 200.
    JoyInjectFailure(JOY_CALL_POLL, JOY_ERR_INPUTLOST);
    JoyFakeSetAxis(id, 0, 200);
    PollControllers();
    EXPECT_EQ(AxisRecords[0].value, 100);
    PollControllers();
    EXPECT_EQ(AxisRecords[0].value, 200);
}

TEST_F(Controllers, SetUpFailuresAreReported)
{
    JoyFakeSpec pad;
    pad.name = "Pad";
    JoyFakeAttach(pad);
    // Failing on one device gives a result of 1 and leaves that device not live. Failing to list
    // the devices at all, as below, returns the error code itself.
    JoyInjectFailure(JOY_CALL_ENUM_OBJECTS, JOY_ERR_INPUTLOST);
    EXPECT_EQ(InitControllers(), 1);
    EXPECT_EQ(ControllerDevices[0].live, 0);
    EXPECT_EQ(LastMessage(), "Controller 0 (Pad) : EnumObjects - DIERR_INPUTLOST");

    JoyInjectFailure(JOY_CALL_ENUM_DEVICES, JOY_ERR_GENERIC);
    EXPECT_EQ(InitControllers(), JOY_ERR_GENERIC);
    EXPECT_EQ(LastMessage(), "DI : EnumDevices - DIERR_GENERIC");
    EXPECT_EQ(CurrentMessages[CurrentMessageCount - 1].colour, MSG_COLOUR_ERROR);
}

TEST_F(Controllers, ResultNames)
{
    struct Case {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {JOY_OK, "DI_OK"},
        {JOY_PENDING, "E_PENDING"},
        {JOY_ERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
        {JOY_ERR_HANDLE, "E_HANDLE"},
        {JOY_ERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED"},
        {JOY_ERR_ACCESSDENIED, "Unknown Error"},
        {12345, "Unknown Error"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DiResultName(c.code), c.name) << c.code;
}

TEST_F(Controllers, CalibrationFileRoundTripAndRefusals)
{
    JoyFakeSpec pad;
    const int id = AttachAndInit(pad);
    JoyFakeSetAxis(id, 0, -600);
    // Each extreme needs its own poll, or only 700 would be seen and the minimum would stay 0.
    PollControllers();
    JoyFakeSetAxis(id, 0, 700);
    PollControllers();
    AxesCalibrated = 1;
    SaveCalibration();
    // The flag and the limits are cleared so that the values checked next must come from the file,
    // which InitControllers loads when a device is present.
    AxesCalibrated = 0;
    ResetAxes(1);
    ASSERT_EQ(InitControllers(), 0);
    EXPECT_EQ(AxesCalibrated, 1);
    EXPECT_EQ(AxisRecords[0].min, -600);
    EXPECT_EQ(AxisRecords[0].max, 700);

    // A bad file changes nothing and says why.
    struct Bad {
        int version, axes, lo, hi;
        const char* message;
    };
    const Bad bad[] = {
        {CALIBRATION_VERSION + 1, AXIS_RECORDS, -1, 1, "File was created by a later version :"},
        {CALIBRATION_VERSION, AXIS_RECORDS - 1, -1, 1, "File is too short :"},
    };
    // These files carry a lock flag of 0 and limits of -1 and 1. Either would show in the checks
    // if a refused file were applied even in part, including the one that ends a record early.
    for (const Bad& b : bad) {
        WriteCalibration(b.version, 0, b.axes, b.lo, b.hi);
        EmptyMessageLists();
        LoadCalibration();
        EXPECT_EQ(AxesCalibrated, 1);
        EXPECT_EQ(AxisRecords[0].min, -600);
        EXPECT_EQ(LastMessage().rfind(b.message, 0), 0u) << LastMessage();
    }
    std::filesystem::remove("data/misc/cfg.clb");
    {
        DataFile f;
        ASSERT_TRUE(CreateDataFile(f, nullptr, CALIBRATION_PATH, "KDCALX", CALIBRATION_VERSION));
        ASSERT_TRUE(CloseDataFile(f));
    }
    LoadCalibration();
    EXPECT_EQ(LastMessage().rfind("File failed header check :", 0), 0u) << LastMessage();

    // Limits outside the device range or crossed start that axis again.
    WriteCalibration(CALIBRATION_VERSION, 1, AXIS_RECORDS, 400, -400);
    LoadCalibration();
    EXPECT_EQ(AxisRecords[0].min, 0);
    EXPECT_EQ(AxisRecords[0].max, 0);
}
