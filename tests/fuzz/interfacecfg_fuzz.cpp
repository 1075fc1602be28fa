// Feeds arbitrary bytes to the interface settings reader and checks what it keeps: the
// opacities stay within 0..1 and the alpha words follow them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/uisettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    InterfaceCfgDefaults();
    if (FILE* f = fmemopen(text.data(), text.size() ? text.size() : 1, "rb")) {
        InterfaceCfgReadStream(f);
        std::fclose(f);
    }
    InterfaceColoursApply();
    for (float opacity : {ButtonOpacity, BigOpacity})
        if (!(opacity >= 0.0f && opacity <= 1.0f))
            std::abort();
    if (ButtonAlphaWord >> 24 != uint32_t(std::lrint(double(ButtonOpacity) * 255.0)) ||
        (ButtonAlphaWord & 0xFFFFFFu) != 0)
        std::abort();
    return 0;
}
