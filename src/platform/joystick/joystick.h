// Game controllers shaped like the device interface the input code was designed around: a
// list of attached controllers, devices opened from it that are polled for a standard state
// (eight axes in -1000..1000, four hats, 32 buttons), and on force-feedback devices one
// constant-force effect and the autocentre switch.
//
// Two backends: SDL's joystick and haptic subsystems for the program, and a fake for tests
// whose devices the test attaches, moves and pulls out, and which records what the effects
// were sent. Results are JOY_OK (0) or above for success, below 0 for a failure; the input code
// names them for its messages.
#pragma once

#include <cstdint>

struct JoyDevice;
struct JoyEffect;

enum JoyBackend : int {
    JOY_SDL = 0,
    JOY_FAKE = 1,
};

// The result kinds of the device interface, successes first. The input code shows them by the
// names its messages have always used.
enum JoyResult : int {
    JOY_OK = 0,
    JOY_BUFFEROVERFLOW = 1,
    JOY_POLLEDDEVICE = 2,
    JOY_DOWNLOADSKIPPED = 3,
    JOY_EFFECTRESTARTED = 4,
    JOY_TRUNCATED = 5,
    JOY_SETTINGSNOTSAVED = 6,
    JOY_TRUNCATEDANDRESTARTED = 7,
    JOY_WRITEPROTECT = 8,
    JOY_PENDING = 9,
    JOY_ERR_UNSUPPORTED = -1,
    JOY_ERR_NOINTERFACE = -2,
    JOY_ERR_POINTER = -3,
    JOY_ERR_GENERIC = -4,
    JOY_ERR_NOAGGREGATION = -5,
    JOY_ERR_DEVICENOTREG = -6,
    JOY_ERR_DEVICEFULL = -7,
    JOY_ERR_MOREDATA = -8,
    JOY_ERR_NOTDOWNLOADED = -9,
    JOY_ERR_HASEFFECTS = -10,
    JOY_ERR_NOTEXCLUSIVEACQUIRED = -11,
    JOY_ERR_INCOMPLETEEFFECT = -12,
    JOY_ERR_NOTBUFFERED = -13,
    JOY_ERR_EFFECTPLAYING = -14,
    JOY_ERR_UNPLUGGED = -15,
    JOY_ERR_REPORTFULL = -16,
    JOY_ERR_MAPFILEFAIL = -17,
    JOY_ERR_NOTFOUND = -18,
    JOY_ERR_HANDLEEXISTS = -19,
    JOY_ERR_HANDLE = -20,
    JOY_ERR_NOTACQUIRED = -21,
    JOY_ERR_OUTOFMEMORY = -22,
    JOY_ERR_NOTINITIALIZED = -23,
    JOY_ERR_INPUTLOST = -24,
    JOY_ERR_INVALIDPARAM = -25,
    JOY_ERR_BADDRIVERVER = -26,
    JOY_ERR_ACQUIRED = -27,
    JOY_ERR_OLDVERSION = -28,
    JOY_ERR_BETAVERSION = -29,
    JOY_ERR_ALREADYINITIALIZED = -30,
    JOY_ERR_ACCESSDENIED = -31,  // another program holds the device
};

// What a device says it is.
enum JoyType : int {
    JOY_TYPE_OTHER = 0,
    JOY_TYPE_FIRST_PERSON = 1,
    JOY_TYPE_WHEEL = 2,
    JOY_TYPE_FLIGHT = 3,
    JOY_TYPE_GAMEPAD = 4,  // joysticks and game pads
};

inline constexpr int JOY_NAME_SIZE = 64;
inline constexpr int JOY_AXES = 8;  // X, Y, Z, rotations X, Y, Z, two sliders
inline constexpr int JOY_HATS = 4;
inline constexpr int JOY_BUTTONS = 32;
inline constexpr uint32_t JOY_HAT_CENTRED = 0xFFFFFFFFu;

struct JoyDeviceInfo {
    char name[JOY_NAME_SIZE];  // NUL-padded, at most 63 characters
    int type;                  // JoyType
    int pedals;                // 0 not reported, 2 two pedals, 3 three pedals
    int instance;              // names the device while it stays attached
};

// The parts of a device, in the order the device lists them.
enum JoyObjectKind : int {
    JOY_OBJ_X = 0,
    JOY_OBJ_Y,
    JOY_OBJ_Z,
    JOY_OBJ_RX,
    JOY_OBJ_RY,
    JOY_OBJ_RZ,
    JOY_OBJ_SLIDER,
    JOY_OBJ_HAT,
    JOY_OBJ_BUTTON,
};

struct JoyObject {
    int kind;      // JoyObjectKind
    int actuator;  // 1 for an axis that a force-feedback effect can drive
};
inline constexpr int JOY_OBJECTS_MAX = JOY_AXES + JOY_HATS + JOY_BUTTONS;

// One poll's reading (the standard joystick state).
struct JoyState {
    int32_t axes[JOY_AXES];        // -1000..1000 by JoyObjectKind; a missing axis reads 0
    uint32_t hats[JOY_HATS];       // hundredths of a degree clockwise from up, JOY_HAT_CENTRED
    uint8_t buttons[JOY_BUTTONS];  // bit 7 while pressed
};

// Starts the backend; JOY_OK or a failure. Opening an open backend closes it first.
int JoyOpen(int backend);
// Closes every device and effect still open and the backend.
void JoyClose();
bool JoyIsOpen();

// The attached controllers (only those with a constant-force effect when forceFeedbackOnly),
// at most max of them; the number is in *count. JOY_OK or a failure.
int JoyEnumDevices(int forceFeedbackOnly, JoyDeviceInfo* out, int max, int* count);
// 1 once after a controller was plugged in or pulled out since the last JoyEnumDevices.
int JoyDevicesChanged();

// Opens the device of that instance; null with *result set on failure.
JoyDevice* JoyCreateDevice(int instance, int* result);
void JoyReleaseDevice(JoyDevice* device);
// The device's parts (at most max); JOY_OK or a failure.
int JoyEnumObjects(JoyDevice* device, JoyObject* out, int max, int* count);
// Sets the dead zone of every axis (0..10000 of the range).
int JoySetDeadZone(JoyDevice* device, int deadZone);
// Takes the device for this program; an unplugged device fails.
int JoyAcquire(JoyDevice* device);
// Reads the device's newest input; a failure means the device must be acquired again.
int JoyPoll(JoyDevice* device);
int JoyGetState(JoyDevice* device, JoyState* state);

// Force feedback. Autocentre on or off; a device without the switch answers unsupported.
int JoySetAutocentre(JoyDevice* device, int on);
// A constant-force effect over axes 1 (the first axis only) or 2 (X and Y): infinite length,
// full gain, magnitude 0. Null with *result set on failure.
JoyEffect* JoyCreateConstantEffect(JoyDevice* device, int axes, int* result);
void JoyReleaseEffect(JoyEffect* effect);
int JoyEffectStart(JoyEffect* effect);
// Direction (x, y, in -10000..10000 per axis; y unused on a one-axis effect) and magnitude
// (-10000..10000), and the effect (re)started.
int JoyEffectSet(JoyEffect* effect, int directionX, int directionY, int magnitude);

// --- the fake backend, for tests ---

// The calls JoyInjectFailure can make fail.
enum JoyCall : int {
    JOY_CALL_OPEN,
    JOY_CALL_ENUM_DEVICES,
    JOY_CALL_CREATE_DEVICE,
    JOY_CALL_ENUM_OBJECTS,
    JOY_CALL_ACQUIRE,
    JOY_CALL_POLL,
    JOY_CALL_GET_STATE,
    JOY_CALL_AUTOCENTRE,
    JOY_CALL_CREATE_EFFECT,
    JOY_CALL_EFFECT_START,
    JOY_CALL_EFFECT_SET,
    JOY_CALL_COUNT,
};

struct JoyFakeSpec {
    const char* name = "Fake controller";
    int type = JOY_TYPE_GAMEPAD;
    int pedals = 0;
    int axes = 2;        // 0..8, in JoyObjectKind order (6 and 7 are sliders)
    int hats = 0;        // 0..4
    int buttons = 8;     // 0..32
    int forceAxes = 0;   // 0 no force feedback, else the actuator axes (1 or 2)
    int autocentre = 1;  // the device has an autocentre switch
};

// What the fake device's force feedback was sent.
struct JoyFakeForce {
    int autocentre = -1;                                // -1 never set, else the last setting
    int effects = 0;                                    // effects alive now
    int effectAxes = 0;                                 // axes of the last effect made
    int starts = 0;                                     // JoyEffectStart calls
    int sets = 0;                                       // JoyEffectSet calls
    int directionX = 0, directionY = 0, magnitude = 0;  // the last JoyEffectSet
};

// Attaches a device while the program runs; returns its instance.
int JoyFakeAttach(const JoyFakeSpec& spec);
// Pulls the device out: its open handles fail from now on.
void JoyFakeDetach(int instance);
// Detaches every fake device and clears the planned failures.
void JoyFakeReset();
// What the device reads from the next poll on.
void JoyFakeSetAxis(int instance, int axis, int value);
void JoyFakeSetButton(int instance, int button, int pressed);
void JoyFakeSetHat(int instance, int hat, uint32_t value);
// The force feedback the device was sent; a zero record for an unknown instance.
JoyFakeForce JoyFakeForceOf(int instance);
// A call of that kind fails with code once, after the next `after` calls of that kind have
// passed; JOY_CALL_COUNT clears every planned failure.
void JoyInjectFailure(int call, int code, int after = 0);
