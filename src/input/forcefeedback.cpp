// Force feedback: the steering wheel's constant force, the shifter device and the watchdog.
#include "input/forcefeedback.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "core/gametime.h"
#include "core/messages.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "platform/joystick/joystick.h"

FfDeviceRecord FfSteer = {};
FfDeviceRecord FfShift = {};
int FfDeviceCounter = 0;
int ForceFeedbackOn = 1;
int FfSteerDevice = 0;
int FfShiftDevice = 0;
int FfWatchdogMs = 0;

namespace {

constexpr int kWatchdogMs = 1000;
constexpr int kFfDevicesMax = 16;  // force-feedback controllers looked at in one listing

int GearChangeMode()
{
    return InputHooks.gearChangeMode ? InputHooks.gearChangeMode() : 0;
}

// round(v x 10000) within -10000..10000 (DirectInput force units).
int ForceUnits(float v)
{
    if (!(v == v))
        return 0;
    const float f = std::round(v * 10000.0f);
    return f < -10000.0f ? -10000 : f > 10000.0f ? 10000 : int(f);
}

// Opens the device, turns its autocentre off and makes its constant-force effect over its
// actuator axes (at most 2). False leaves nothing open.
bool CreateFfDevice(FfDeviceRecord& r, int instance)
{
    int result = 0;
    JoyDevice* device = JoyCreateDevice(instance, &result);
    if (!device) {
        LogDiError("CreateDevice", result);
        return false;
    }
    // A wheel's own centring spring would fight the simulated steering force.
    JoySetAutocentre(device, 0);
    JoyObject objects[JOY_OBJECTS_MAX];
    int count = 0;
    int axes = 0;
    result = JoyEnumObjects(device, objects, JOY_OBJECTS_MAX, &count);
    if (result < 0) {
        LogDiError("EnumObjects", result);
    } else {
        for (int i = 0; i < count; i++)
            if (objects[i].actuator)
                axes++;
    }
    if (axes > 2)
        axes = 2;
    // A device that names no actuator still gets a one-axis effect: it drives its first axis.
    if (axes < 1)
        axes = 1;
    JoyEffect* effect = JoyCreateConstantEffect(device, axes, &result);
    if (!effect) {
        char text[64];
        std::snprintf(text, sizeof text, "CreateEffect failed (%d axes)", axes);
        AddMessage(text, MSG_COLOUR_ERROR);
        JoyReleaseDevice(device);
        return false;
    }
    r.device = device;
    r.effect = effect;
    r.axes = axes;
    return true;
}

// Lists the force-feedback controllers and sets up the chosen ones; a failure of the listing
// is returned.
int EnumerateFfDevices()
{
    JoyDeviceInfo found[kFfDevicesMax];
    int count = 0;
    const int result = JoyEnumDevices(1, found, kFfDevicesMax, &count);
    if (result < 0)
        return result;
    for (int i = 0; i < count; i++) {
        const int index = FfDeviceCounter++;
        if (index == FfSteerDevice && ForceFeedbackOn == 1) {
            if (!FfSteer.device && !CreateFfDevice(FfSteer, found[i].instance))
                AddMessage("Could not set up FF steer device", MSG_COLOUR_NORMAL);
        } else if (index == FfShiftDevice && GearChangeMode() == 3) {
            if (!FfShift.device && !CreateFfDevice(FfShift, found[i].instance))
                AddMessage("Could not set up FF shift device", MSG_COLOUR_NORMAL);
        }
    }
    return 0;
}

void SendForce(FfDeviceRecord& r, int x, int y, int magnitude)
{
    if (r.axes == 1)
        JoyEffectSet(r.effect, 0, 0, magnitude);
    else
        JoyEffectSet(r.effect, x, y, magnitude);
}

}  // namespace

int InitForceFeedback()
{
    if (ControllerDeviceCount == 0)
        return 0;
    // The second pass asks for device 0 of a counter that has gone past every device, so it
    // sets up nothing: a chosen device that is not attached waits for the next restart.
    for (int pass = 0; pass < 2; pass++) {
        if (ForceFeedbackOn || GearChangeMode() == 3) {
            const int result = EnumerateFfDevices();
            if (result < 0)
                return result;
            StartFfEffects();
        }
        if (FfDeviceCounter == 0 ||
            (FfSteerDevice < FfDeviceCounter && FfShiftDevice < FfDeviceCounter))
            return 0;
        FfSteerDevice = 0;
        FfShiftDevice = 0;
    }
    return 0;
}

void StartFfEffects()
{
    struct Named {
        FfDeviceRecord* record;
        const char* device;
        const char* effect;
    };
    const Named both[2] = {{&FfSteer, "FFDevice", "Effect"},
                           {&FfShift, "FFShiftDevice", "ShiftEffect"}};
    for (const Named& n : both) {
        FfDeviceRecord& r = *n.record;
        if (!r.device || !r.effect)
            continue;
        const int acquired = JoyAcquire(r.device);
        if (acquired == JOY_ERR_ACCESSDENIED)
            continue;
        if (acquired < 0) {
            LogDiError(n.device, acquired);
            continue;
        }
        const int started = JoyEffectStart(r.effect);
        if (started < 0)
            LogDiError(n.effect, started);
    }
}

void SetSteerForce(float force)
{
    if (!FfSteer.device || !FfSteer.effect)
        return;
    FfWatchdogMs = kWatchdogMs;
    const int f = ForceUnits(force);
    SendForce(FfSteer, f, 0, FfSteer.axes == 1 ? f : std::abs(f));
}

void SetShiftForce(float x, float y)
{
    if (!FfShift.device || !FfShift.effect)
        return;
    const int fx = ForceUnits(x), fy = ForceUnits(y);
    const int magnitude =
        FfShift.axes == 1 ? fx : int(std::lround(std::sqrt(double(fx) * fx + double(fy) * fy)));
    SendForce(FfShift, fx, fy, magnitude);
}

void FfWatchdog()
{
    FfWatchdogMs += FrameRealMs > 0 ? FrameRealMs : 0;
    if (FfWatchdogMs < kWatchdogMs)
        return;
    SetSteerForce(0.0f);
    SetShiftForce(0.0f, 0.0f);
    FfWatchdogMs = 0;
}

void ReleaseForceFeedback()
{
    for (FfDeviceRecord* r : {&FfSteer, &FfShift}) {
        JoyReleaseEffect(r->effect);
        JoyReleaseDevice(r->device);
        *r = FfDeviceRecord{};
    }
}

void ClearForceFeedback()
{
    FfSteer = FfDeviceRecord{};
    FfShift = FfDeviceRecord{};
    FfDeviceCounter = 0;
}
