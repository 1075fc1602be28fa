// Feeds arbitrary bytes to the music decoder as the window of an opened file: the headers are
// read, then decoder steps write into a wrapping span of the music buffer until the stream
// ends. Writes stay inside the span and the read count inside the window.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/music.h"
#include "sound/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The window holds at most 128 KB of a file.
    const int bytes = int(size < size_t(MUSIC_WINDOW_BYTES) ? size : MUSIC_WINDOW_BYTES);
    static std::vector<int16_t> buffer(size_t(MUSIC_BUFFER_FRAMES) * 2);
    MusicStream stream;
    int consumed = 0;
    OggOpen(stream, data, bytes, &consumed);
    if (consumed < 0 || consumed > bytes)
        __builtin_trap();
    // A span that wraps: 3000 frames from the end of the buffer and 5000 from its start.
    int position = MUSIC_BUFFER_FRAMES - 3000;
    for (int round = 0; round < 64 && stream.ok && !stream.endOfStream; round++) {
        MusicRing ring;
        ring.part1 = buffer.data() + size_t(position) * 2;
        ring.frames1 = MUSIC_BUFFER_FRAMES - position;
        if (ring.frames1 > 8000)
            ring.frames1 = 8000;
        ring.part2 = buffer.data();
        ring.frames2 = 8000 - ring.frames1;
        for (int step = 0; step < 100000 && stream.ok && ring.used < 8000; step++) {
            const int wrote = OggDecode(stream, data, bytes, &consumed, ring, &position);
            if (wrote < 0 || consumed > bytes || position < 0 || position >= MUSIC_BUFFER_FRAMES ||
                ring.used > 8000)
                __builtin_trap();
        }
    }
    OggClose(stream);
    return 0;
}
