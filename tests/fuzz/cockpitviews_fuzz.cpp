// Feeds arbitrary bytes to the cockpit views reader as a whole file image: whatever it takes
// must leave every mode in its range and every clamped offset inside its limits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "hud/cockpit.h"

namespace {

bool Within(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CockpitViewsRecord v;
    ReadCockpitViewsImage(data, size, v);
    if (v.customDraw < 0 || v.customDraw > 2 || v.customClocks < 0 || v.customClocks > 3 ||
        v.customDriverWheel < 0 || v.customDriverWheel > 2 || v.customMirror < 0 ||
        v.customMirror > 3 || v.customAccelShift < 0 || v.customAccelShift > 1 ||
        v.customLook < 0 || v.customLook > 3 || v.changed != 0)
        __builtin_trap();
    if (!Within(v.customX, -2.0f, 2.0f) || !Within(v.customY, -3.0f, 3.0f) ||
        !Within(v.customZ, -0.6f, 0.6f) || !Within(v.cockpitX, -0.05f, 0.05f) ||
        !Within(v.cockpitY, 0.0f, 0.2f) || !Within(v.cockpitZ, -0.05f, 0.05f))
        __builtin_trap();
    for (float f : {v.customFov, v.customWideFov, v.customPitch, v.customRotation,
                    v.customMirrorLateral, v.customMirrorVertical, v.cockpitPitch,
                    v.cockpitRotation, v.cockpitMirrorLateral, v.cockpitMirrorVertical})
        if (!std::isfinite(f))
            __builtin_trap();
    return 0;
}
