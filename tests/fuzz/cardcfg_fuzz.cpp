// Feeds arbitrary bytes to the graphics card file reader; every value must land in its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadCardConfigText(reinterpret_cast<const char*>(data), size);
    if (CardAdapterSelect < 0 || CardAdapterSelect >= MAX_ADAPTERS || CardZbdSelect < -1 ||
        CardZbdSelect >= DEPTH_CLASSES || CardSimpleTrack < 0 || CardSimpleTrack > 2)
        std::abort();
    return 0;
}
