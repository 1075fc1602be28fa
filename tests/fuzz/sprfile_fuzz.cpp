// Feeds arbitrary bytes to the single-player replay reader: odd-sized inputs as whole files,
// even-sized ones as the records behind a valid header of two players (so the record reader
// is reached at once). Every opened replay is counted and then played (its first 4096 steps)
// with a car in a slot, as playback does; both must end at the same step, unless playback
// refuses a packet the replay may not hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "physics/car.h"
#include "replay/sprfile.h"

namespace {

std::vector<uint8_t> ValidHeader()
{
    const int players = 2;
    std::vector<uint8_t> b(SPR_HEADER_BYTES + players * (SPR_START_BYTES + PLAYER_RECORD_BYTES));
    std::memcpy(b.data(), SPR_MAGIC, 6);
    b[6] = SPR_VERSION >> 8;
    b[7] = SPR_VERSION & 0xFF;
    b[8] = SPR_SUB_VERSION;
    b[9] = 12;
    b[12] = 5;
    std::memcpy(&b[32], "Harrowfield", 11);
    b[128] = 1;  // configurations count from 1
    b[131] = players;
    for (int i = 0; i < players; ++i)
        std::memcpy(&b[SPR_HEADER_BYTES + players * SPR_START_BYTES + i * PLAYER_RECORD_BYTES + 60],
                    "BRENTA GTI", 10);
    b.insert(b.end(), 4, 0);  // an empty layout body
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> header = ValidHeader();
    static RaceRecord* record = new RaceRecord;
    std::vector<uint8_t> image;
    if (size & 1) {
        image.assign(data, data + size);
    } else {
        image = header;
        image.insert(image.end(), data, data + size);
    }
    RaceRecordInit(*record, 0);
    SprReader reader;
    std::string error;
    if (!SprOpenImage(reader, image.data(), image.size(), &error) ||
        !SprReadHeader(reader, *record, false, &error)) {
        if (reader.Open)
            __builtin_trap();
        return 0;
    }
    if (record->PlayerCount < 1 || record->PlayerCount > MAX_PLAYERS)
        __builtin_trap();
    record->Slots[0].Car = new Car();
    const int32_t frames = SprCountFrames(reader, *record);
    // Packets go through the replay check's rule of what a replay may hold.
    SprPlayHooks hooks;
    hooks.Accept = [](int kind, const uint8_t* bytes, int length) {
        return SprPacketAllowed(kind, bytes, length, true);
    };
    int32_t frame = 0;
    // Playback stops at the counted end, or sooner only at a packet it may not run (counting
    // reads packets without running them).
    for (; frame <= frames && frame < 4096; ++frame) {
        record->StepCount = frame;
        if (SprPlayFrame(reader, frame, true, *record, hooks))
            break;
    }
    const bool refused = reader.Error == "Packet not allowed in replay";
    if (!reader.OutOfSync && frames >= 0 && frame < 4096 && frame != frames &&
        !(refused && frame < frames))
        __builtin_trap();
    SprClose(reader);
    RacePlayersRelease(*record);
    return 0;
}
