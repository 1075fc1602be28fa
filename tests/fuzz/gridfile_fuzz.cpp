// Feeds arbitrary bytes to the grid-file reader as a whole file image, with and without the
// race settings, onto a record that already holds players.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/datafile.h"
#include "race/grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<RaceRecord> record = std::make_unique<RaceRecord>();
    RaceRecordInit(*record, 0);
    PlayerJoin join;
    std::strcpy(join.Name, "Local");
    AddPlayerSlot(*record, join);
    GridSession session;
    session.worldLoaded = true;
    session.trackName = "Track";
    session.startPositions = size > 0 ? data[0] : 32;
    session.localNickname = "Local";
    session.localJoin = &join;
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    std::string error;
    const bool read = GridRead(*record, f, version, size > 1 && (data[1] & 1), session, &error);
    if (record->PlayerCount < 0 || record->PlayerCount > MAX_PLAYERS)
        __builtin_trap();
    // Every slot read from the file has its texts ended and a safe skin name.
    for (int i = 0; read && i < record->PlayerCount; ++i)
        if (record->Slots[i].Look.CarName[31] != 0 || record->Slots[i].Join.HelmetName[15] != 0 ||
            !SkinNameIsSafe(record->Slots[i].Look.Colour.skin))
            __builtin_trap();
    RacePlayersRelease(*record);
    return 0;
}
