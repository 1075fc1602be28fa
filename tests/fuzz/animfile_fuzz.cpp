// Feeds arbitrary bytes to the animation readers: a channel for a body of the point count the
// first byte picks, then named animation records from the rest.
#include <cstddef>
#include <cstdint>

#include "core/datafile.h"
#include "render/animfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int points = data[0];
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data + 1, size - 1, &version);
    AnimChannel channel;
    if (AnimChannelRead(channel, f, points, version)) {
        for (const AnimFrame& frame : channel.frames)
            if (frame.keys.size() != size_t(points))
                __builtin_trap();
    }
    AnimRecord record;
    for (int i = 0; i < 4 && AnimRead(record, f, points, version); ++i) {
    }
    AnimRecordFree(record);
    AnimChannelFree(channel);
    return 0;
}
