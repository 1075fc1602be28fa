// Game controllers and calibration.
#include "input/controllers.h"

#include <cstdio>
#include <cstring>

#include "core/datafile.h"
#include "core/messages.h"
#include "input/bindings.h"
#include "input/forcefeedback.h"
#include "platform/joystick/joystick.h"
#include "ui/screen.h"  // MouseX, MouseY

// Opens the attached controllers and lays their axes and buttons end to end in the shared arrays
// AxisRecords and ButtonBytes, which bindings address by plain index. InitControllers gives each
// device its first axis and first button, and every poll relies on that layout to write the
// readings back. ControllerState goes from off to set up on opening, and to live once a poll has
// seen a real axis reading. Axis limits are either learned while polling or held fixed, and are
// kept in a calibration file by record index. AxisValue and AxisValue01 scale a record, or the
// mouse, by those limits and sensitivities.
int ControllerState = CONTROLLERS_OFF;
ControllerDevice ControllerDevices[CONTROLLER_DEVICES_MAX];
int ControllerDeviceCount = 0;
AxisRecord AxisRecords[AXIS_RECORDS];
int AxisRecordCount = 0;
uint8_t ButtonBytes[BUTTON_BYTES];
int ButtonBytesUsed = 0;
int AxesCalibrated = 0;
int RemoveDeadZones = 0;
float MouseSensitivityX = 1.0f, MouseSensitivityY = 1.0f;
int CurrentController = 0;
int ControllerBackend = JOY_SDL;

namespace {

// The order is the lookup: successes sit at their own code, failures follow from -1 downwards.
// DiResultName depends on both counts, so a name added or moved here shifts the ones after it.
const char* const kResultNames[] = {
    // successes 0..9
    "DI_OK", "DI_BUFFEROVERFLOW", "DI_POLLEDDEVICE", "DI_DOWNLOADSKIPPED", "DI_EFFECTRESTARTED",
    "DI_TRUNCATED", "DI_SETTINGSNOTSAVED", "DI_TRUNCATEDANDRESTARTED", "DI_WRITEPROTECT",
    "E_PENDING",
    // failures -1..-30
    "DIERR_UNSUPPORTED", "DIERR_NOINTERFACE", "E_POINTER", "DIERR_GENERIC", "DIERR_NOAGGREGATION",
    "DIERR_DEVICENOTREG", "DIERR_DEVICEFULL", "DIERR_MOREDATA", "DIERR_NOTDOWNLOADED",
    "DIERR_HASEFFECTS", "DIERR_NOTEXCLUSIVEACQUIRED", "DIERR_INCOMPLETEEFFECT", "DIERR_NOTBUFFERED",
    "DIERR_EFFECTPLAYING", "DIERR_UNPLUGGED", "DIERR_REPORTFULL", "DIERR_MAPFILEFAIL",
    "DIERR_NOTFOUND", "DIERR_HANDLEEXISTS", "E_HANDLE", "DIERR_NOTACQUIRED", "DIERR_OUTOFMEMORY",
    "DIERR_NOTINITIALIZED", "DIERR_INPUTLOST", "DIERR_INVALIDPARAM", "DIERR_BADDRIVERVER",
    "DIERR_ACQUIRED", "DIERR_OLDDIRECTINPUTVERSION", "DIERR_BETADIRECTINPUTVERSION",
    "DIERR_ALREADYINITIALIZED"};
constexpr int kSuccessNames = 10;
constexpr int kFailureNames = 30;
static_assert(sizeof kResultNames / sizeof kResultNames[0] == kSuccessNames + kFailureNames);

// Translates the joystick layer's type into the program's own kind, which is what
// ControllerKindName expects. Unlisted types become CONTROLLER_OTHER.
int KindOf(int type)
{
    switch (type) {
    case JOY_TYPE_WHEEL: return CONTROLLER_WHEEL;
    case JOY_TYPE_FLIGHT: return CONTROLLER_FLIGHT;
    case JOY_TYPE_FIRST_PERSON: return CONTROLLER_FIRST_PERSON;
    case JOY_TYPE_GAMEPAD: return CONTROLLER_JOYSTICK;
    default: return CONTROLLER_OTHER;
    }
}

// Takes the next axis record for slot of device d (none beyond the 64th).
void AddAxis(ControllerDevice& d, int slot)
{
    // Marked even when the record table is full. PollDevice then still steps over the slot and its
    // bound check drops the reading.
    d.axisPresent[slot] = 1;
    if (AxisRecordCount >= AXIS_RECORDS)
        return;
    AxisRecord& r = AxisRecords[AxisRecordCount++];
    r.slotId = int16_t(slot);
    r.value = 0;
}

// Gives the device its axis records, hats and buttons; a failure stops the listing.
int SetUpObjects(ControllerDevice& d)
{
    JoyObject objects[JOY_OBJECTS_MAX];
    int count = 0;
    const int result = JoyEnumObjects(d.device, objects, JOY_OBJECTS_MAX, &count);
    // The listing fails before anything is handed out, so a failed device takes no axis records.
    if (result < 0)
        return result;
    for (int i = 0; i < count; i++) {
        const JoyObject& o = objects[i];
        // The kinds from X to RZ double as slot numbers; the sliders use slots 6 and 7.
        if (o.kind >= JOY_OBJ_X && o.kind <= JOY_OBJ_RZ) {
            if (!d.axisPresent[o.kind])
                AddAxis(d, o.kind);
        } else if (o.kind == JOY_OBJ_SLIDER) {
            // The state has two slider values: a slider brings both slots. A second slider
            // finds them present; giving them again would leave records that no poll fills
            // and shift the axes of every later device.
            if (!d.axisPresent[6]) {
                AddAxis(d, 6);
                AddAxis(d, 7);
            }
        } else if (o.kind == JOY_OBJ_HAT) {
            // Each hat takes four button bytes straight after the device's own buttons. This holds
            // because a device is set up completely before the next one gets its first button.
            // Hats that no longer fit are not counted, so polling never writes past the array.
            if (d.povCount < DEVICE_POVS_MAX && ButtonBytesUsed + 4 <= BUTTON_BYTES) {
                d.povCount++;
                ButtonBytesUsed += 4;
            }
        }
    }
    return 0;
}

float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

float AxisCentred(const AxisRecord& r)
{
    // Equal limits mean the axis has not moved since its reset. It reads as 0, and the division by
    // zero is avoided.
    if (r.max == r.min)
        return 0.0f;
    // The centre is the middle of the limits, not the rest position. With limits -1000 and 3000 a
    // value of 0 gives 0.25, then -0.5.
    return (float(r.value - r.min) / float(r.max - r.min) - 0.5f) * 2.0f;
}

float AxisUnit(const AxisRecord& r)
{
    if (r.max == r.min)
        return 0.0f;
    return float(r.value - r.min) / float(r.max - r.min);
}

// Reads one live device into its axis records and button bytes.
void PollDevice(ControllerDevice& d)
{
    if (JoyPoll(d.device) < 0) {
        // Lost to another program or pulled out: take it again next time; the last values stay.
        JoyAcquire(d.device);
        return;
    }
    JoyState s;
    if (JoyGetState(d.device, &s) < 0)
        return;
    // Until some axis is non-zero the device's buttons are not taken over either, and
    // PollControllers reports 0. The first device to pass makes the state live for all, so the
    // test is then skipped.
    if (ControllerState != CONTROLLERS_LIVE) {
        // Some drivers report all axes at exactly 0 until the device is first moved.
        bool any = false;
        for (int32_t v : s.axes)
            any = any || v != 0;
        if (!any)
            return;
        ControllerState = CONTROLLERS_LIVE;
    }
    // Records carry no link to their device. They are found by counting the present slots upwards
    // from firstAxis, so records must stay contiguous per device.
    int record = d.firstAxis;
    for (int slot = 0; slot < AXIS_SLOTS; slot++) {
        if (!d.axisPresent[slot])
            continue;
        if (record < AxisRecordCount)
            UpdateAxis(AxisRecords[record], s.axes[slot]);
        record++;
    }
    // Copies a full block whatever the device really has, which is why InitControllers reserves
    // DEVICE_BUTTONS bytes for each live device.
    std::memcpy(ButtonBytes + d.firstButton, s.buttons, DEVICE_BUTTONS);
    // Hats: exactly up, right, down or left sets that direction's byte; diagonals set none.
    for (int i = 0; i < d.povCount; i++)
        for (int k = 0; k < 4; k++)
            ButtonBytes[d.firstButton + DEVICE_BUTTONS + 4 * i + k] =
                s.hats[i] == uint32_t(k * 9000) ? 255 : 0;
}

}  // namespace

void ClearControllers()
{
    // Wipes the device pointers too, so open devices must be released first, as ReleaseControllers
    // does. The axis limits are left alone here; ResetAxes and LoadCalibration change those.
    std::memset(ControllerDevices, 0, sizeof ControllerDevices);
    std::memset(ButtonBytes, 0, sizeof ButtonBytes);
    ControllerDeviceCount = 0;
    AxisRecordCount = 0;
    ButtonBytesUsed = 0;
    for (AxisRecord& r : AxisRecords)
        r.slotId = r.value = 0;
    ClearForceFeedback();
}

void ResetAxes(int keepIds)
{
    for (AxisRecord& r : AxisRecords) {
        // With both limits at 0 the axes read 0 until UpdateAxis widens them, which it does only
        // while AxesCalibrated is 0.
        r.value = r.min = r.max = 0;
        if (!keepIds)
            r.slotId = 0;
    }
}

// Returns a negative code when opening or listing fails, 1 when devices were found but none could
// be used, and 0 otherwise, including when nothing is attached.
int InitControllers()
{
    if (ControllerState != CONTROLLERS_OFF)
        ReleaseControllers();
    ClearControllers();
    // Set before opening, so a failed start still counts as not off: the next call releases first,
    // and mouse axes keep working through PollControls.
    ControllerState = CONTROLLERS_SET_UP;

    int result = JoyOpen(ControllerBackend);
    if (result < 0) {
        LogDiError("DirectInput8Create", result);
        return result;
    }
    JoyDeviceInfo found[CONTROLLER_DEVICES_MAX];
    int count = 0;
    result = JoyEnumDevices(0, found, CONTROLLER_DEVICES_MAX, &count);
    if (result < 0) {
        LogDiError("EnumDevices", result);
        return result;
    }
    for (int i = 0; i < count; i++) {
        int created = 0;
        JoyDevice* device = JoyCreateDevice(found[i].instance, &created);
        // A device that cannot be created takes no entry, so the table stays dense and its indexes
        // can differ from those in found.
        if (!device)
            continue;
        ControllerDevice& d = ControllerDevices[ControllerDeviceCount++];
        d.device = device;
        std::memcpy(d.name, found[i].name, sizeof d.name);
        // The copy has a fixed length and may lack an end mark, so one is forced.
        d.name[sizeof d.name - 1] = 0;
        d.kind = uint8_t(KindOf(found[i].type));
        // Only a wheel reporting two or more pedals keeps that number; everything else gets 1.
        d.pedalKind =
            d.kind == CONTROLLER_WHEEL && found[i].pedals >= 2 ? uint8_t(found[i].pedals) : 1;
        d.instance = found[i].instance;
    }
    if (ControllerDeviceCount == 0)
        return 0;

    bool anyLive = false;
    for (int n = 0; n < ControllerDeviceCount; n++) {
        CurrentController = n;
        ControllerDevice& d = ControllerDevices[n];
        d.firstAxis = AxisRecordCount;
        d.firstButton = ButtonBytesUsed;
        // A device without room for its full button block stays in the table with live at 0, so it
        // is never polled.
        if (ButtonBytesUsed + DEVICE_BUTTONS > BUTTON_BYTES)
            continue;
        ButtonBytesUsed += DEVICE_BUTTONS;
        result = SetUpObjects(d);
        if (result < 0) {
            LogControllerError(n, "EnumObjects", result);
            continue;
        }
        if (RemoveDeadZones)
            JoySetDeadZone(d.device, 0);
        JoyAcquire(d.device);
        d.live = 1;
        anyLive = true;
    }
    if (!anyLive)
        return 1;
    // Limits are matched to records by index alone. They fit the axes only if the same devices
    // come up in the same order as when the file was saved.
    LoadCalibration();
    return 0;
}

void ReleaseControllers()
{
    // Force feedback goes first, while the devices it may use still exist. The devices follow,
    // then the joystick layer, and the tables are cleared last because the loop needs their
    // pointers.
    ReleaseForceFeedback();
    for (int i = 0; i < ControllerDeviceCount; i++) {
        JoyReleaseDevice(ControllerDevices[i].device);
        ControllerDevices[i].device = nullptr;
    }
    JoyClose();
    ControllerState = CONTROLLERS_OFF;
    ClearControllers();
}

int PollControllers()
{
    // No devices counts as success, so that the mouse can still drive axis functions.
    if (ControllerDeviceCount == 0)
        return 1;
    for (int n = 0; n < ControllerDeviceCount; n++) {
        CurrentController = n;
        if (ControllerDevices[n].live)
            PollDevice(ControllerDevices[n]);
    }
    return ControllerState == CONTROLLERS_LIVE ? 1 : 0;
}

int ControllerDevicesChanged()
{
    // After ReleaseControllers the joystick layer is closed, so it is not asked.
    if (ControllerState == CONTROLLERS_OFF)
        return 0;
    return JoyDevicesChanged();
}

void UpdateAxis(AxisRecord& r, int v)
{
    // Clamping first keeps learned limits within the range LoadCalibration accepts; a wider limit
    // would be thrown away on reload.
    if (v < -AXIS_RANGE)
        v = -AXIS_RANGE;
    if (v > AXIS_RANGE)
        v = AXIS_RANGE;
    if (AxesCalibrated) {
        // Fixed limits: the reading is held inside them, so the scaled value cannot leave its
        // range.
        r.value = int16_t(v < r.min ? r.min : v > r.max ? r.max : v);
        return;
    }
    // Learning: the limits stretch to each new extreme. After a reset, a reading of -200 makes the
    // limits -200 and 0 and scales to -1; a later 600 raises the maximum and scales to 1.
    r.value = int16_t(v);
    if (v < r.min)
        r.min = int16_t(v);
    if (v > r.max)
        r.max = int16_t(v);
}

float AxisValue(int index)
{
    // The mouse numbers are negative, so they must be handled before the range test, which turns
    // AXIS_NONE and other bad indexes into 0.
    if (index == AXIS_MOUSE_X)
        return Clamp(MouseX * MouseSensitivityX, -1.0f, 1.0f);
    if (index == AXIS_MOUSE_Y)
        return Clamp(MouseY * MouseSensitivityY, -1.0f, 1.0f);
    if (index < 0 || index >= AXIS_RECORDS)
        return 0.0f;
    return AxisCentred(AxisRecords[index]);
}

float AxisValue01(int index)
{
    // Shifts the -1..1 mouse range to 0..1, so a centred mouse gives 0.5 and a scaled position of
    // 0.5 gives 0.75.
    if (index == AXIS_MOUSE_X)
        return Clamp((MouseX * MouseSensitivityX + 1.0f) * 0.5f, 0.0f, 1.0f);
    if (index == AXIS_MOUSE_Y)
        return Clamp((MouseY * MouseSensitivityY + 1.0f) * 0.5f, 0.0f, 1.0f);
    if (index < 0 || index >= AXIS_RECORDS)
        return 0.0f;
    return AxisUnit(AxisRecords[index]);
}

void LoadCalibration()
{
    // No file yet is the normal state before the first shutdown: nothing to say.
    if (!FileExists(CALIBRATION_PATH))
        return;
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, CALIBRATION_PATH, "KDCALI", &version, CALIBRATION_VERSION,
                      false)) {
        AddMessagePair(f.error, CALIBRATION_PATH, MSG_COLOUR_ERROR);
        return;
    }
    const int32_t locked = ReadInt(f);
    // Read into a local table first, so that the live records change only after the whole file has
    // proved readable.
    int16_t limits[AXIS_RECORDS][2];
    for (auto& l : limits) {
        l[0] = int16_t(ReadWord(f));
        l[1] = int16_t(ReadWord(f));
    }
    const bool whole = DataFileOk(f);
    CloseDataFile(f);
    // A short file changes nothing: half a table would pair old limits with new ones.
    if (!whole) {
        AddMessagePair("File is too short :", CALIBRATION_PATH, MSG_COLOUR_ERROR);
        return;
    }
    AxesCalibrated = locked ? 1 : 0;
    for (int i = 0; i < AXIS_RECORDS; i++) {
        // Checked per axis, so one bad pair does not cost the others their limits. A pair of 500
        // and 200 is crossed and becomes 0 and 0.
        int lo = limits[i][0], hi = limits[i][1];
        // Limits outside the device range, or crossed, come from a damaged file: that axis
        // starts its calibration again.
        if (lo < -AXIS_RANGE || hi > AXIS_RANGE || lo > hi)
            lo = hi = 0;
        AxisRecords[i].min = int16_t(lo);
        AxisRecords[i].max = int16_t(hi);
    }
}

void SaveCalibration()
{
    DataFile f;
    if (!CreateDataFile(f, nullptr, CALIBRATION_PATH, "KDCALI", CALIBRATION_VERSION)) {
        AddMessagePair(f.error, CALIBRATION_PATH, MSG_COLOUR_ERROR);
        return;
    }
    // The order must match LoadCalibration: the lock flag, then minimum and maximum per record.
    // All records are written, used or not, so the file length does not depend on the attached
    // devices.
    WriteInt(f, AxesCalibrated);
    for (const AxisRecord& r : AxisRecords) {
        WriteWord(f, r.min);
        WriteWord(f, r.max);
    }
    // The single writes are not tested; a failure is reported once, on closing.
    if (!CloseDataFile(f))
        AddMessagePair("Could not write file :", CALIBRATION_PATH, MSG_COLOUR_ERROR);
}

const char* DiResultName(int code)
{
    if (code >= 0 && code < kSuccessNames)
        return kResultNames[code];
    if (code < 0 && code >= -kFailureNames)
        return kResultNames[kSuccessNames - 1 - code];
    return "Unknown Error";
}

void LogDiError(const char* call, int code)
{
    char text[128];
    std::snprintf(text, sizeof text, "DI : %s - %s", call, DiResultName(code));
    AddMessage(text, MSG_COLOUR_ERROR);
}

void LogControllerError(int device, const char* call, int code)
{
    // An index outside the table gives an empty name, so the message can still be written.
    const char* name =
        device >= 0 && device < CONTROLLER_DEVICES_MAX ? ControllerDevices[device].name : "";
    char text[192];
    std::snprintf(text, sizeof text, "Controller %d (%s) : %s - %s", device, name, call,
                  DiResultName(code));
    AddMessage(text, MSG_COLOUR_NORMAL);
}

const char* ControllerKindName(int kind)
{
    switch (kind) {
    case CONTROLLER_WHEEL: return "Steering wheel";
    case CONTROLLER_FLIGHT: return "Flight controller";
    case CONTROLLER_FIRST_PERSON: return "First person controller";
    case CONTROLLER_JOYSTICK: return "Joystick";
    default: return "Unknown controller";
    }
}
