// Feeds arbitrary race actions of three connections (one an admin) through the stream handler
// of a hosted session, counting the votes each tick, onto a race record of four players
// without cars on a race screen, so that votes, refusals, spectating and retiring reach the
// record and the connections.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/session.h"
#include "net/connrecord.h"
#include "net/statepacket.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<RaceRecord> race = std::make_unique<RaceRecord>();
    static std::unique_ptr<RaceScreenRec> screen = std::make_unique<RaceScreenRec>();
    RaceScreenInstallHooks();
    RaceRecordInit(*race, 0);
    *screen = RaceScreenRec{};
    screen->Running = 1;
    CurrentRace = race.get();
    RaceScreen = screen.get();
    ResetMpSession(3, 0);
    MpModeOn = 1;
    IsHost = 1;
    Conns[2].Admin = 1;
    GameMode = GAME_MODE_LIVE;
    SessionKind = SESSION_RACE;
    VoteResult = 0;
    VoteCountdown = 0;
    for (int i = 0; i < 4; ++i) {
        PlayerJoin join;
        std::strcpy(join.Name, "P");
        join.Name[1] = char('0' + i);
        join.PlayerId = uint8_t(i + 1);
        AddPlayerSlot(*race, join);
        race->Slots[i].Join.Conn = uint8_t(i % 3);
    }
    race->LapsCode = 2;
    race->StepCount = size > 0 ? data[0] * 100 : 0;
    for (size_t at = 1; at + 4 <= size; at += 4) {
        const int conn = data[at] % 3;
        const uint8_t packet[4] = {17, uint8_t(data[at + 1] % 16), data[at + 2], data[at + 3]};
        HandleStatePacket(conn, packet, 4);
        if (screen->Running)
            SessionVoteStep(*screen);
        if (race->PlayerCount < 0 || race->PlayerCount > MAX_PLAYERS || VoteResult < 0 ||
            VoteResult > 3)
            __builtin_trap();
    }
    RacePlayersRelease(*race);
    CurrentRace = nullptr;
    RaceScreen = nullptr;
    MpModeOn = 0;
    IsHost = 0;
    SessionKind = SESSION_NONE;
    GameMode = GAME_MODE_NONE;
    return 0;
}
