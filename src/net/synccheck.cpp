#include "net/synccheck.h"

#include <cstring>

#include "core/checksum.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/sessionutil.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "race/wire.h"
#include "track/world.h"

int SessionAction = 0;
int SessionActionCountdown = 0;
SyncCheckSources SyncSources;
uint8_t SyncCheckRecord[SYNC_RECORD_BYTES] = {};
uint32_t SyncRunningCrc = 0;
uint32_t SyncCheckTick = 0;

namespace {

inline constexpr int PKT_SYNC_REPLY = 47;

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint32_t ZeroBlock(uint32_t crc, int n)
{
    for (int i = 0; i < n; ++i)
        crc = CrcByte(crc, 0);
    return crc;
}

uint32_t Block(uint32_t crc, const uint8_t* bytes, int n)
{
    return bytes ? CrcBytes(crc, bytes, n) : ZeroBlock(crc, n);
}

bool Live()
{
    return GameMode == GAME_MODE_LIVE;
}

uint32_t WindCheck(uint32_t crc)
{
    if (!Live() || !TrackWorld)
        return crc;
    crc = CrcDword(crc, FloatBits(TrackWorld->WindDir));
    return CrcDword(crc, FloatBits(TrackWorld->WindStrength));
}

const char* const kSectionNames[SYNC_SECTIONS] = {
    " COUNT", " MPSYS", " CONNS", " VOTE", " READY", " RACE", " PLY", " COL",
    " SET",   " WIND",  " OBJS",  " CAR",  " WHL",   " ENG",  " RES",
};

}  // namespace

const char* SyncSectionName(int section)
{
    return section >= 0 && section < SYNC_SECTIONS ? kSectionNames[section] : "";
}

void BuildSyncCheck(uint32_t start, uint8_t out[SYNC_RECORD_BYTES])
{
    uint32_t checks[SYNC_SECTIONS] = {};
    const RaceRecord* race = CurrentRace;
    const int conns = ConnRecordCount < MAX_CONNS ? ConnRecordCount : MAX_CONNS;

    checks[0] = CrcDword(ExecutedTick, MprStartTick);

    uint32_t c = CrcDword(uint32_t(SessionAction), uint32_t(race ? race->StartDelay : 0));
    c = CrcDword(c, uint32_t(SessionActionCountdown));
    c = CrcByte(c, GameMode);
    c = CrcByte(c, TrackChanging);
    c = CrcByte(c, SessionKind);
    c = CrcByte(c, race ? race->TrackConfig : 0);
    c = CrcByte(c, race ? race->TrackReversed : 0);
    c = CrcByte(c, race ? race->LightScheme : 0);
    c = CrcByte(c, race ? race->QualMinutes : 0);
    c = CrcByte(c, race ? race->LapsCode : 0);
    c = CrcByte(c, race ? race->WindLevel : 0);
    checks[1] = CrcByte(c, conns);

    c = 0;
    uint32_t votes = 0, ready = 0;
    for (int i = 0; i < conns; ++i) {
        c = CrcByte(c, Conns[i].Ucid);
        c = CrcByte(c, Conns[i].Admin);
        c = CrcString(c, Conns[i].Nickname);
        votes = CrcByte(votes, Conns[i].InRaceVote);
        ready += Conns[i].Ready;
    }
    checks[2] = c;
    checks[3] = votes;
    checks[4] = ready & 0xff;

    c = uint32_t(race ? race->PlayerCount : 0);
    c = CrcDword(c, FloatBits(TrackWorld ? TrackWorld->Gravity : -9.81f));
    c = CrcDword(c, FloatBits(SyncSources.GameSpeed ? *SyncSources.GameSpeed : 1.0f));
    c = Block(c, SyncSources.RaceRules, RACE_RULES_BYTES);
    c = Block(c, SyncSources.CarRules[0], CAR_RULES_BYTES);
    c = Block(c, SyncSources.CarRules[1], CAR_RULES_BYTES);
    checks[5] = WindCheck(c);

    if (race)
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i)
            JoinRecordHash(race->Slots[i], &checks[6], &checks[7], &checks[8]);
    checks[9] = WindCheck(0);
    checks[10] = TrackWorld ? uint32_t(TrackWorld->EntityCount) & 0xff : 0;
    if (race && Live())
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i)
            if (const Car* car = race->Slots[i].Car)
                CarPhysicsChecksum(*car, checks[11], checks[12], checks[13], checks[14]);

    uint32_t running = start;
    out[0] = PKT_SYNC_REPLY;
    for (int s = 0; s < SYNC_SECTIONS; ++s) {
        out[1 + s] = uint8_t(checks[s]);
        running = CrcDword(running, checks[s]);
    }
    PutLe32(out + 16, running);
}

void BuildSyncRequest(uint32_t seed, uint8_t out[8])
{
    std::memset(out, 0, 8);
    out[0] = 36;
    PutLe32(out + 4, seed);
}

void HandleSyncRequest(const uint8_t* packet)
{
    BuildSyncCheck(GetLe32(packet + 4), SyncCheckRecord);
    SyncRunningCrc = GetLe32(SyncCheckRecord + 16);
    if (MpModeOn && IsHost) {
        SyncCheckTick = ExecutedTick;
        return;
    }
    if (MpModeOn)
        QueueGamePacket(SyncCheckRecord, SYNC_RECORD_BYTES);
}
