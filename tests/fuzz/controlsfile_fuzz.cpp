// Feeds arbitrary bytes to the controls-file reader as a whole file image, over the default
// bindings: whatever it takes must leave every binding, mode and number in its range.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/controls.h"
#include "input/forcefeedback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetDefaultKeys();
    WheelTurn = 270.0f;
    ReadControlsImage(data, size);
    for (const KeyBinding& k : KeyBindings)
        if (k.button < -1 || k.button >= BUTTON_BYTES || k.key < -1 || k.key >= KEYCODE_COUNT)
            __builtin_trap();
    for (const AxisBinding& a : AxisBindings)
        if (a.axis < AXIS_MOUSE_X || a.axis >= AXIS_RECORDS || (a.invert != 0 && a.invert != 1))
            __builtin_trap();
    if (!(WheelTurn >= 90.0f && WheelTurn <= 900.0f) || PedalAxesMode < 0 || PedalAxesMode > 2 ||
        ClutchMode < 0 || ClutchMode > 1 || HandbrakeMode < 0 || HandbrakeMode > 1 ||
        FfSteerDevice < 0 || FfShiftDevice < 0 || !std::isfinite(MouseSensitivityX) ||
        !std::isfinite(MouseSensitivityY))
        __builtin_trap();
    return 0;
}
