// The controls files: data\misc\<controller>.con with the options and bindings of one
// controller ("DEFAULT" for none or several).
//
// Version 2 holds all 53 key entries; versions 0 and 1 were written before the ignition
// function (18) existed, so their entries from 18 on belong to the functions after it.
// Version 0 has no wheel turn.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "core/strings.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/forcefeedback.h"

namespace {

constexpr char kMagic[] = "ZYNCON";
constexpr int kIgnitionFunction = 18;  // missing from files before version 2
// A larger entry count is a damaged file: writers write one entry per function.
constexpr int kEntriesMax = 4096;

// Everything a controls file sets, read whole before any of it is taken.
struct ControlsRecord {
    float wheelTurn;
    int pedalAxesMode, clutchMode, handbrakeMode;
    float mouseX, mouseY;
    int removeDeadZones, ffSteerDevice, ffShiftDevice, forceFeedbackOn;
    KeyBinding keys[CONTROL_FUNCTIONS];
    AxisBinding axes[AXIS_FUNCTIONS];
};

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int16_t ButtonOrNone(int v)
{
    return int16_t(v >= 0 && v < BUTTON_BYTES ? v : -1);
}

int16_t KeyOrNone(int v)
{
    return int16_t(v >= 0 && v < KEYCODE_COUNT ? v : -1);
}

int16_t AxisOrNone(int v)
{
    return int16_t(v >= AXIS_MOUSE_X && v < AXIS_RECORDS ? v : AXIS_NONE);
}

// The count of entries that follows; -1 when it cannot be right for the bytes left.
int ReadCount(DataFile& f)
{
    const int32_t n = ReadInt(f);
    if (!DataFileOk(f) || n < 0 || n > kEntriesMax || size_t(n) * 4 > DataFileRemaining(f))
        return -1;
    return n;
}

// Reads the file's fields over r (which holds the current values, for what an old file
// lacks). False when the file is short or its counts are wrong.
bool ReadControls(DataFile& f, int version, ControlsRecord& r)
{
    if (version >= 1)
        r.wheelTurn = ReadFloatClamped(f, 90.0f, 900.0f);
    r.pedalAxesMode = Clamp(ReadInt(f), PEDALS_COMBINED, PEDALS_BUTTONS);
    r.clutchMode = Clamp(ReadInt(f), 0, 1);
    r.handbrakeMode = Clamp(ReadInt(f), 0, 1);
    r.mouseX = 1.0f + 0.1f * float(ReadByte(f) & 0xFF);
    r.mouseY = 1.0f + 0.1f * float(ReadByte(f) & 0xFF);
    ReadByte(f);
    ReadByte(f);
    r.removeDeadZones = ReadInt(f) ? 1 : 0;
    r.ffSteerDevice = Clamp(ReadInt(f), 0, 255);
    r.ffShiftDevice = Clamp(ReadInt(f), 0, 255);
    r.forceFeedbackOn = ReadInt(f) ? 1 : 0;

    const int keys = ReadCount(f);
    if (keys < 0)
        return false;
    for (int i = 0; i < CONTROL_FUNCTIONS; i++) {
        if (version < 2 && i == kIgnitionFunction)
            continue;  // keeps its binding
        // Function i is entry i, or in an old file entry i - 1 past the ignition.
        const int entry = version < 2 && i > kIgnitionFunction ? i - 1 : i;
        if (entry >= keys)
            r.keys[i] = KeyBinding{-1, -1};
    }
    for (int e = 0; e < keys; e++) {
        const int button = ReadWord(f);
        const int key = ReadWord(f);
        const int function = version < 2 && e >= kIgnitionFunction ? e + 1 : e;
        if (function < CONTROL_FUNCTIONS)
            r.keys[function] = KeyBinding{ButtonOrNone(button), KeyOrNone(key)};
    }

    const int axes = ReadCount(f);
    if (axes < 0)
        return false;
    for (int i = 0; i < AXIS_FUNCTIONS; i++) {
        if (i < axes) {
            const int axis = ReadWord(f);
            const int invert = ReadWord(f);
            r.axes[i] = AxisBinding{AxisOrNone(axis), int16_t(invert ? 1 : 0)};
        } else {
            r.axes[i] = AxisBinding{AXIS_NONE, 0};
        }
    }
    return DataFileOk(f);
}

ControlsRecord CurrentControls()
{
    ControlsRecord r;
    r.wheelTurn = WheelTurn;
    r.pedalAxesMode = PedalAxesMode;
    r.clutchMode = ClutchMode;
    r.handbrakeMode = HandbrakeMode;
    r.mouseX = MouseSensitivityX;
    r.mouseY = MouseSensitivityY;
    r.removeDeadZones = RemoveDeadZones;
    r.ffSteerDevice = FfSteerDevice;
    r.ffShiftDevice = FfShiftDevice;
    r.forceFeedbackOn = ForceFeedbackOn;
    std::memcpy(r.keys, KeyBindings, sizeof r.keys);
    std::memcpy(r.axes, AxisBindings, sizeof r.axes);
    return r;
}

void TakeControls(const ControlsRecord& r)
{
    WheelTurn = r.wheelTurn;
    PedalAxesMode = r.pedalAxesMode;
    ClutchMode = r.clutchMode;
    HandbrakeMode = r.handbrakeMode;
    MouseSensitivityX = r.mouseX;
    MouseSensitivityY = r.mouseY;
    RemoveDeadZones = r.removeDeadZones;
    FfSteerDevice = r.ffSteerDevice;
    FfShiftDevice = r.ffShiftDevice;
    ForceFeedbackOn = r.forceFeedbackOn;
    std::memcpy(KeyBindings, r.keys, sizeof r.keys);
    std::memcpy(AxisBindings, r.axes, sizeof r.axes);
}

// The settings a single controller starts with when it has no file of its own.
void SingleControllerDefaults()
{
    if (ControllerDeviceCount != 1)
        return;
    if (ControllerDevices[0].kind != CONTROLLER_WHEEL) {
        PedalAxesMode = PEDALS_COMBINED;
        WheelTurn = 90.0f;
        return;
    }
    PedalAxesMode = PEDALS_SEPARATE;
    WheelTurn = 270.0f;
    const struct {
        int function, button;
    } kWheelButtons[] = {
        {CONTROL_HANDBRAKE, 0},   {CONTROL_HORN, 1},        {CONTROL_TC_DISABLE, 2},
        {CONTROL_PIT_SPEED, 3},   {CONTROL_SHIFT_UP, 4},    {CONTROL_SHIFT_DOWN, 5},
        {CONTROL_RIGHT_VIEW, 6},  {CONTROL_LEFT_VIEW, 7},   {CONTROL_GEAR_1, 8},
        {CONTROL_GEAR_1 + 1, 9},  {CONTROL_GEAR_1 + 2, 10}, {CONTROL_GEAR_1 + 3, 11},
        {CONTROL_GEAR_1 + 4, 12}, {CONTROL_GEAR_1 + 5, 13}, {CONTROL_REVERSE, 14},
    };
    for (const auto& b : kWheelButtons)
        AssignButton(b.function, b.button);
}

}  // namespace

void ControllerFileName(char* out, int size)
{
    if (size <= 0)
        return;
    if (ControllerDeviceCount != 1) {
        std::snprintf(out, size_t(size), "DEFAULT");
        return;
    }
    const char* name = ControllerDevices[0].name;
    int n = 0;
    for (int i = 0; name[i] && i < int(sizeof ControllerDevices[0].name) && n < size - 1; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '(' || c == ')' || c == '[' || c == ']')
            continue;
        // Control characters too: the name comes from the device.
        const bool unsafe = c == ' ' || c < 32 || c == 127 || EscapeLetterOf(char(c)) != 0;
        out[n++] = unsafe ? '_' : char(c);
    }
    out[n] = 0;
    // A device whose name still cannot be a file name (empty, "..", a leading dot) shares the
    // default file rather than naming a path outside the folder.
    if (!IsPlainFileName(out, FILE_NAME_NO_RESERVED | FILE_NAME_NO_LEADING_DOT))
        std::snprintf(out, size_t(size), "DEFAULT");
}

void LoadControls()
{
    char name[72];
    ControllerFileName(name, sizeof name);
    std::snprintf(ControlsPath, sizeof ControlsPath, "data\\misc\\%s.con", name);

    bool taken = false;
    // A controller without a file of its own yet is the normal case: no message for it.
    if (FileExists(ControlsPath)) {
        DataFile f;
        int version = 0;
        if (OpenDataFile(f, nullptr, ControlsPath, kMagic, &version, CONTROLS_VERSION, false)) {
            ControlsRecord r = CurrentControls();
            taken = ReadControls(f, version, r);
            CloseDataFile(f);
            if (taken)
                TakeControls(r);
            else
                AddMessagePair("File is damaged :", ControlsPath, MSG_COLOUR_ERROR);
        } else {
            AddMessagePair(f.error, ControlsPath, MSG_COLOUR_ERROR);
        }
    }
    if (!taken)
        SingleControllerDefaults();
}

void SaveControls()
{
    if (!ControlsPath[0])
        return;
    DataFile f;
    if (!CreateDataFile(f, nullptr, ControlsPath, kMagic, CONTROLS_VERSION))
        return;
    WriteFloat(f, WheelTurn);
    WriteInt(f, PedalAxesMode);
    WriteInt(f, ClutchMode);
    WriteInt(f, HandbrakeMode);
    for (float s : {MouseSensitivityX, MouseSensitivityY}) {
        const long b = std::lround((s - 1.0f) * 10.0f);
        WriteByte(f, int(b < 0 ? 0 : b > 255 ? 255 : b));
    }
    WriteByte(f, 0);
    WriteByte(f, 0);
    WriteInt(f, RemoveDeadZones);
    WriteInt(f, FfSteerDevice);
    WriteInt(f, FfShiftDevice);
    WriteInt(f, ForceFeedbackOn);
    WriteInt(f, CONTROL_FUNCTIONS);
    for (const KeyBinding& k : KeyBindings) {
        WriteWord(f, k.button);
        WriteWord(f, k.key);
    }
    WriteInt(f, AXIS_FUNCTIONS);
    for (const AxisBinding& a : AxisBindings) {
        WriteWord(f, a.axis);
        WriteWord(f, a.invert);
    }
    if (!CloseDataFile(f))
        AddMessagePair("Could not write file :", ControlsPath, MSG_COLOUR_ERROR);
}

void SwitchControlsFile()
{
    if (!ControlsPath[0])
        return;
    char name[72];
    ControllerFileName(name, sizeof name);
    char path[sizeof ControlsPath];
    std::snprintf(path, sizeof path, "data\\misc\\%s.con", name);
    if (std::strcmp(path, ControlsPath) == 0)
        return;
    SaveControls();
    SetDefaultKeys();
    LoadControls();
}

int ReadControlsImage(const uint8_t* data, size_t size)
{
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    if (size < 6 || std::memcmp(data, kMagic, 6) != 0 || version > CONTROLS_VERSION)
        return 0;
    ControlsRecord r = CurrentControls();
    const bool ok = ReadControls(f, version, r);
    CloseDataFile(f);
    if (ok)
        TakeControls(r);
    return ok ? 1 : 0;
}
