/*
 * Keeps the table of connections and prepares it for a session. ResetMpSession clears the records
 * together with the tick counters, because each record's store counts its blocks against those
 * ticks. The lookups see only the first ConnRecordCount records.
 */
#include "net/connrecord.h"

#include <cstring>

#include "core/session.h"
#include "net/connections.h"
#include "net/session.h"
#include "net/synccheck.h"
#include "race/racerecord.h"
#include "race/session.h"

ConnRecord Conns[MAX_CONNS];
int ConnRecordCount = 1;

void ResetMpSession(int count, int local)
{
    for (ConnRecord& c : Conns)
        c = ConnRecord{};
    BundleReset();
    ResetSyncCheck();
    ConnRecordCount = count < 0 ? 0 : count > MAX_CONNS ? MAX_CONNS : count;
    // An index outside the table falls back to record 0, so LocalConnIndex can always index Conns
    // after a reset.
    LocalConnIndex = local < 0 || local >= MAX_CONNS ? 0 : local;
    GameMode = GAME_MODE_NONE;
    Conns[0].Admin = 1;
}

void MpSetLocalName()
{
    ResetMpSession(1, 0);
    std::memcpy(Conns[0].Nickname, LocalPlayer.name, 24);
    // A name may fill its 24 bytes, and the plate follows directly, so the last name byte is
    // forced to 0 to end the text there.
    Conns[0].Nickname[23] = 0;
    std::memcpy(Conns[0].Nickname + 24, LocalPlayer.plate, 8);
}

void ClearConnsReady()
{
    for (ConnRecord& c : Conns)
        c.Ready = 0;
}

ConnRecord* FindConnById(int ucid)
{
    for (int i = 0; i < ConnRecordCount; ++i)
        if (Conns[i].Ucid == ucid)
            return &Conns[i];
    return nullptr;
}

int ConnCount()
{
    return ConnRecordCount;
}

const char* ConnNickname(int index)
{
    if (index < 0 || index >= ConnRecordCount)
        return "";
    // Before any session is set up the one connection is the local player.
    if (index == 0 && Conns[0].Nickname[0] == 0)
        return LocalPlayer.name;
    return Conns[index].Nickname;
}

int IsMultiplayerHost()
{
    return MpModeOn && IsHost && !MprPlaybackOn ? 1 : 0;
}
