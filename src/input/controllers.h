// Game controllers and calibration: the attached wheels, pedals, joysticks and pads, one
// shared table of axis records for all their axes, one table of button bytes for their
// buttons and hats, the automatic calibration of the axes by their extremes and its file
// data\misc\cfg.clb.
//
// Start-up sets the default bindings, calls ResetAxes(0) and then InitControllers; losing the
// window's focus releases the controllers and regaining it (or a controller plugged in or
// pulled out) starts them again. Shutdown releases them and saves the calibration.
#pragma once

#include <cstdint>

struct JoyDevice;

inline constexpr int CONTROLLER_DEVICES_MAX = 8;
inline constexpr int AXIS_RECORDS = 64;
inline constexpr int BUTTON_BYTES = 384;  // 8 devices x (32 buttons + 4 hats x 4 directions)
inline constexpr int DEVICE_BUTTONS = 32;
inline constexpr int DEVICE_POVS_MAX = 4;
inline constexpr int AXIS_SLOTS = 8;  // X, Y, Z, rotations X, Y, Z, two sliders
inline constexpr int AXIS_RANGE = 1000;
inline constexpr int CALIBRATION_VERSION = 246;
inline constexpr char CALIBRATION_PATH[] = "data\\misc\\cfg.clb";

enum : int {
    CONTROLLERS_OFF = 0,     // no device layer
    CONTROLLERS_SET_UP = 1,  // devices set up, no input seen yet
    CONTROLLERS_LIVE = 2,    // a device has reported a non-zero axis
};

// Device kinds.
enum : int {
    CONTROLLER_OTHER = 0,
    CONTROLLER_FIRST_PERSON = 1,
    CONTROLLER_WHEEL = 2,
    CONTROLLER_FLIGHT = 3,
    CONTROLLER_JOYSTICK = 4,
};

struct ControllerDevice {
    JoyDevice* device;
    char name[64];      // the product name, NUL-padded
    uint8_t kind;       // CONTROLLER_
    uint8_t pedalKind;  // wheels: 2 dual pedals, 3 three pedals, else 1
    uint8_t live;       // set up completely and polled
    int32_t firstAxis;  // index of its first AxisRecord
    uint8_t axisPresent[AXIS_SLOTS];
    int32_t povCount;     // 0..4
    int32_t firstButton;  // offset of its first byte in ButtonBytes
    int32_t instance;     // the device layer's name for it while attached
};

// One axis of one device; values in -1000..1000 (8 bytes).
struct AxisRecord {
    int16_t slotId;  // the device slot 0..7 of this axis
    int16_t value;
    int16_t min;
    int16_t max;
};

extern int ControllerState;
extern ControllerDevice ControllerDevices[CONTROLLER_DEVICES_MAX];
extern int ControllerDeviceCount;
extern AxisRecord AxisRecords[AXIS_RECORDS];
extern int AxisRecordCount;
// Per device 32 button bytes (bit 7 while pressed), then 4 bytes per hat (up, right, down,
// left: 255 while it points exactly that way).
extern uint8_t ButtonBytes[BUTTON_BYTES];
extern int ButtonBytesUsed;
extern int AxesCalibrated;   // 0 open (min and max widen), 1 locked (values are clamped)
extern int RemoveDeadZones;  // stored in the controls file
extern float MouseSensitivityX, MouseSensitivityY;
extern int CurrentController;  // the device being set up or polled, for messages
// The device layer InitControllers opens: JOY_SDL for the program, JOY_FAKE for tests.
extern int ControllerBackend;

// (Re)creates everything: 0 success (also with no controller attached), 1 when controllers
// were found but none could be set up, else the failing result of the device layer.
int InitControllers();
// Releases every device, the force-feedback devices and the device layer; state 0.
void ReleaseControllers();
// Zeroes the device table, button bytes, counters, axis ids and values and the
// force-feedback counters; min and max stay.
void ClearControllers();
// Value, min and max of all 64 records to 0, and the slot id unless keepIds.
void ResetAxes(int keepIds);
// Polls every live device: 1 when there is no device at all or the input is live, else 0.
int PollControllers();
// 1 once after a controller was plugged in or pulled out (the frame loop restarts them).
int ControllerDevicesChanged();

// An axis record (or -3 mouse X, -2 mouse Y): AxisValue in -1..1, AxisValue01 in 0..1.
float AxisValue(int index);
float AxisValue01(int index);
// One reading v of the axis: clamped to min..max when locked, else widening them.
void UpdateAxis(AxisRecord& record, int v);

// The calibration file: flag and 64 {min, max}. Loading changes nothing when the file is
// missing or bad (a bad one also shows why).
void LoadCalibration();
void SaveCalibration();

// The name of a device-layer result, as the messages show it.
const char* DiResultName(int code);
// "DI : call - result" in the error colour.
void LogDiError(const char* call, int code);
// "Controller n (name) : call - result" in the normal colour.
void LogControllerError(int device, const char* call, int code);
// The options screen's name of a device kind.
const char* ControllerKindName(int kind);
