// The input tests' ground: the controllers on the fake device layer, in a fresh work folder
// with data\misc, the message list empty and the bindings at their defaults.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/messagelists.h"
#include "common/testfiles.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/forcefeedback.h"
#include "platform/joystick/joystick.h"

class FakeControllers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories("data/misc");
        EmptyMessageLists();
        ReleaseControllers();
        JoyFakeReset();
        ControllerBackend = JOY_FAKE;
        InputHooks = InputHookTable{};
        ResetAxes(0);
        AxesCalibrated = 0;
        RemoveDeadZones = 0;
        MouseSensitivityX = MouseSensitivityY = 1.0f;
        ForceFeedbackOn = 1;
        FfSteerDevice = FfShiftDevice = 0;
        FfWatchdogMs = 0;
        WheelTurn = 270.0f;
        PedalAxesMode = PEDALS_COMBINED;
        ClutchMode = HandbrakeMode = 1;
        ControlValues = AxisInputs{};
        ControlsPath[0] = 0;
        ResetMessageKeyStates(0);
        SetDefaultKeys();
    }
    void TearDown() override
    {
        ReleaseControllers();
        JoyFakeReset();
        ControllerBackend = JOY_SDL;
        InputHooks = InputHookTable{};
    }
    // The newest line of the message list, "" when it is empty.
    static std::string LastMessage()
    {
        return CurrentMessageCount > 0 ? CurrentMessages[CurrentMessageCount - 1].text : "";
    }
    ScopedWorkDir dir;
};
