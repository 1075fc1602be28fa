// Feeds arbitrary bytes to the view layouts reader as a whole file image, then splits a few
// windows with what it took: counts and widths stay in range, every screen's columns lie in the
// window in order, and nothing computed is other than a number.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hud/views.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadViewLayoutsImage(data, size);
    for (const ViewLayoutRecord& r : ViewLayout)
        if (r.leftScreens < 0 || r.leftScreens > VIEW_SIDE_SCREENS_MAX || r.rightScreens < 0 ||
            r.rightScreens > VIEW_SIDE_SCREENS_MAX || r.centreWidth < 1024 ||
            r.centreWidth > 4096 || r.sideWidth < 1024 || r.sideWidth > 4096 ||
            !(r.bezel >= 0.0f && r.bezel <= 20.0f) ||
            !(r.viewOffset >= -0.75f && r.viewOffset <= 0.75f) || !std::isfinite(r.fieldOfView) ||
            !std::isfinite(r.screenAngle))
            __builtin_trap();
    static const int kWindows[][2] = {{1024, 768}, {2560, 1080}, {5760, 1080}, {12000, 1000}};
    for (const auto& w : kWindows) {
        ApplyViewLayoutFor(w[0], w[1], 0);
        if (ScreenViewCount < 1 || ScreenViewCount > VIEW_SCREENS_MAX ||
            !std::isfinite(ViewTotalAngle))
            __builtin_trap();
        int column = 0;
        for (int i = 0; i < ScreenViewCount; i++) {
            const ScreenViewRecord& v = ScreenViews[i];
            if (v.firstColumn != column || v.endColumn < v.firstColumn || v.endColumn > w[0])
                __builtin_trap();
            column = v.endColumn;
        }
        if (column != w[0] || CentreColumns[0] < 0 || CentreColumns[1] > w[0] ||
            CentreColumns[0] > CentreColumns[1])
            __builtin_trap();
    }
    return 0;
}
