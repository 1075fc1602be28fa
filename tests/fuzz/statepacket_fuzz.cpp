// Feeds arbitrary blocks of three connections (one an admin) through the stores and the
// stream handler, a tick at a time, onto a race record with players and their cars in a
// started race of two laps (or qualifying, by the first byte), so that the timing packets
// reach the result table. The second bit of the first byte makes this machine a multiplayer
// host, so that guests' sync replies are compared.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "physics/car.h"
#include "race/racerecord.h"
#include "race/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    RaceRecordInit(*race, 0);
    CurrentRace = race.get();
    ResetMpSession(3, 0);
    Conns[2].Admin = 1;
    for (int i = 0; i < 3; ++i) {
        PlayerJoin join;
        std::strcpy(join.Name, "P");
        join.PlayerId = uint8_t(i + 1);
        AddPlayerSlot(*race, join);
        race->Slots[i].Join.Conn = uint8_t(i);
        race->Slots[i].Car = new Car;
    }
    race->LapsCode = 2;
    SessionKind = size > 0 && (data[0] & 0x80) ? SESSION_QUALIFY : SESSION_RACE;
    MpModeOn = IsHost = size > 0 && (data[0] & 0x40) ? 1 : 0;
    size_t at = 0;
    while (at + 2 <= size) {
        const int conn = data[at] % 3;
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        StoreBlock(conn, data + at, int(length));
        at += length;
        StepGameTick();
        if (race->PlayerCount < 0 || race->PlayerCount > MAX_PLAYERS ||
            race->PositionCount > MAX_PLAYERS || ConnRecordCount > MAX_CONNS)
            __builtin_trap();
    }
    if (race->ResultCount > MAX_PLAYERS)
        __builtin_trap();
    RacePlayersRelease(*race);
    CurrentRace = nullptr;
    SessionKind = SESSION_NONE;
    MpModeOn = IsHost = 0;
    return 0;
}
