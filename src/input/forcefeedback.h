// Force feedback: one constant force on the steering wheel, which the race screen sets each
// frame, and a second force-feedback device for a shifter. Both are device handles of their
// own, apart from the polled devices of the controllers. A watchdog zeroes the forces when
// the updates stop.
#pragma once

struct JoyDevice;
struct JoyEffect;

struct FfDeviceRecord {
    JoyDevice* device;
    JoyEffect* effect;
    int axes;  // 1 or 2
};

extern FfDeviceRecord FfSteer, FfShift;
// The index of the next force-feedback device met while they are listed.
extern int FfDeviceCounter;
// Options stored in the controls file: "Force feedback :" on or off, and which of the
// attached force-feedback controllers steers and which shifts.
extern int ForceFeedbackOn, FfSteerDevice, FfShiftDevice;
// Milliseconds since a force was last set; the watchdog zeroes the forces at 1000.
extern int FfWatchdogMs;

// Creates the devices and effects (every controller restart after the first); 0 or the
// failing result of the device layer.
int InitForceFeedback();
// force -1..1: the two signs are the two steering directions.
void SetSteerForce(float force);
void SetShiftForce(float x, float y);
void StartFfEffects();
// Once a frame: adds the frame's real milliseconds and zeroes the forces after 1000 without
// an update.
void FfWatchdog();
// Releases both effects and devices (ReleaseControllers).
void ReleaseForceFeedback();
// Forgets the devices without releasing them, and the counter (ClearControllers).
void ClearForceFeedback();
