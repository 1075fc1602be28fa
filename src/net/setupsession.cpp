/*
 * Handles joining and the running of ticks while no race session is on. RequestJoinRace and
 * RequestAddAi build a join record and pass it through SendToHost to HostJoinRequest, which checks
 * it, gives it an id and queues the new-player packet; nothing here puts the player into the race
 * record directly. SetupTicks first lets OfflineIdleRebase pull the clock and the tick counters
 * back together, then runs the ticks that are due. The remaining functions make texts for the
 * setup and answer whether connections are ready.
 */
#include "net/setupsession.h"

#include <cstdio>
#include <cstring>

#include "core/gametime.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "net/session.h"
#include "net/sessionutil.h"
#include "net/synccheck.h"
#include "race/ainames.h"
#include "race/joinrecord.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/services.h"
#include "track/world.h"
#include "ui/language.h"

SetupPacketHookTable SetupPacketHooks;
int TrackSyncState = 0;

namespace {

constexpr int JOIN_PACKET_BYTES = 68;
int lastPlayerId = 0;

bool IdInUse(const RaceRecord& race, int id)
{
    return FindSlotById(race, id) >= 0;
}

// The track's start positions: 1 without a world.
int StartPlaces()
{
    return TrackWorld ? StartPositionCount() : 1;
}

// The limits every join request of this machine meets before it is sent.
bool JoinLimitsAllow()
{
    if (!CurrentRace)
        return false;
    // HostJoinRequest tests the grid again with GridFull; this earlier test saves sending a
    // request that would be refused.
    if (CurrentRace->PlayerCount >= StartPlaces()) {
        InfoMessage(Msg(M_3a_racefull));
        return false;
    }
    if (StoreWouldOverflow(JOIN_PACKET_BYTES)) {
        AddMessage(Msg(M_3h_waitbuff), MSG_COLOUR_ERROR);
        return false;
    }
    return true;
}

void SendJoin(const PlayerJoin& join)
{
    uint8_t packet[JOIN_PACKET_BYTES] = {PKT_JOIN_REQ, 0, 0, 0};
    JoinToBytes(join, packet + 4);
    SendToHost(packet, JOIN_PACKET_BYTES);
}

}  // namespace

// Ids run from 1 to 255 and 0 means none is free. The search goes on after the last id given, so
// 255 is followed by 1 and a freed id is not reused at once. That also keeps two joins apart when
// both are queued before either is in the race record.
int NewPlayerId()
{
    if (!CurrentRace)
        return 0;
    for (int n = 0; n < 255; ++n) {
        lastPlayerId = lastPlayerId % 255 + 1;
        if (!IdInUse(*CurrentRace, lastPlayerId))
            return lastPlayerId;
    }
    return 0;
}

int RequestJoinRace()
{
    if (!TrackWorld || !JoinLimitsAllow())
        return 0;
    JoinSettings settings;
    // Without a hook the join goes out with the settings JoinSettings starts with.
    if (SetupPacketHooks.LocalJoinSettings)
        SetupPacketHooks.LocalJoinSettings(settings);
    PlayerJoin join;
    LocalJoinRecord(join, settings);
    SendJoin(join);
    return 1;
}

int RequestAddAi(int entry)
{
    if (entry < 0 || entry >= AI_NAME_COUNT || !JoinLimitsAllow())
        return 0;
    const AiNameRecord& ai = AiNames[entry];
    // Catches a clash with the local name before sending; clashes with other players are found by
    // JoinNameClash on the host.
    if (EqualNoCase(ai.Name, LocalNickname())) {
        InfoMessage(Msg(M_3a_nameused));
        return 0;
    }
    JoinSettings settings;
    if (SetupPacketHooks.LocalJoinSettings)
        SetupPacketHooks.LocalJoinSettings(settings);
    PlayerJoin join;
    // The pit settings follow from the AI's racing line when the driver is set ready.
    AiJoinRecord(join, ai, settings, 0, -1);
    join.Conn = uint8_t(LocalConnIndex);
    SendJoin(join);
    return 1;
}

int HostJoinRequest(int conn, const uint8_t* packet, int length)
{
    // Bytes 27 and 67 end the name and the helmet name.
    if (!packet || length != JOIN_PACKET_BYTES || packet[27] != 0 || packet[67] != 0)
        return 0;
    // These two refusals give no message, unlike the ones below.
    if (!CurrentRace || GuestConnecting)
        return 0;
    PlayerJoin join;
    JoinFromBytes(join, packet + 4);
    // The connection in the record is replaced by the one the packet came from.
    join.Conn = uint8_t(conn);
    if (TrackChanging) {
        InfoMessage(Msg(M_3a_chng_trk));
        return 0;
    }
    if (JoinNameClash(*CurrentRace, join)) {
        InfoMessage(Msg(M_3a_nameused));
        return 0;
    }
    if (GridFull(*CurrentRace, StartPlaces())) {
        InfoMessage(Msg(M_3a_racefull));
        return 0;
    }
    // The id is taken after the checks, so a refused join uses none up, and before the packet is
    // built, which has to carry it.
    const int id = NewPlayerId();
    if (id == 0)
        return 0;
    join.PlayerId = uint8_t(id);
    uint8_t out[JOIN_PACKET_BYTES];
    BuildNewPlayerPacket(join, out);
    if (!QueueGamePacketChecked(out, JOIN_PACKET_BYTES))
        return 0;
    SendGameBundle(0);
    return 1;
}

// The host's own direct packets are handled here as from connection 0; a guest's would go
// over its link to the host, which a session without peers does not have.
void SendToHost(const uint8_t* bytes, int length)
{
    // Offline MpModeOn is 0, so packets are handled here whether or not IsHost is set.
    if (!bytes || length < 1 || (MpModeOn && !IsHost))
        return;
    switch (bytes[0]) {
    case PKT_JOIN_REQ: HostJoinRequest(0, bytes, length); break;
    case PKT_TRACK:
        if (length != 36 || bytes[35] != 0)
            return;
        if (TrackChanging) {
            InfoMessage(Msg(M_3a_chng_trk));
            return;
        }
        if (QueueGamePacketChecked(bytes, length))
            SendGameBundle(0);
        break;
    default: break;
    }
}

void SetupSessionReset()
{
    MpSetLocalName();
    // Tick 0 is now: the setup runs no backlog of ticks for the time the program ran before.
    SessionStartMs = GameTimeMs;
}

// Returns the milliseconds taken off GameTimeMs, 0 when nothing moved; a game time kept elsewhere
// is ahead by that amount afterwards.
uint32_t OfflineIdleRebase()
{
    if (SessionKind != SESSION_NONE || GameTimeMs < 61000 || MpModeOn || ConnRecordCount != 1)
        return 0;
    // The host's check marks stay 0 while no check has run (offline none does): such a mark
    // neither holds the rebase back nor is moved below 0.
    uint32_t* ticks[] = {&ExecutedTick, &Bundle.BundleSeq, &Conns[0].Store.Count, &LastBundleTick};
    uint32_t* checks[] = {&SyncHost.NextCheckTick, &SyncHost.LastSentTick, &SyncHost.NoCheckBefore};
    uint32_t m = CurrentTick - uint32_t(ExecDelay);
    for (uint32_t* mark : ticks)
        m = *mark < m ? *mark : m;
    for (uint32_t* mark : checks)
        m = *mark != 0 && *mark < m ? *mark : m;
    // The lowest mark m is rounded down to whole hundreds, so no counter drops below 0 when n is
    // subtracted: 6057 gives 6000.
    const uint32_t n = m / 100 * 100;
    if (n == 0)
        return 0;
    // One tick is 10 ms. With n at 6000 and SessionStartMs at 250, d is 200 + 60000 = 60200 and
    // the start becomes 50. The time since the start thus shrinks by exactly 60000 ms, matching
    // the 6000 ticks taken off the counters.
    const uint32_t d = SessionStartMs / 100 * 100 + 10 * n;
    SessionStartMs %= 100;
    GameTimeMs -= d;
    for (uint32_t* mark : ticks)
        *mark -= n;
    for (uint32_t* mark : checks)
        *mark = *mark != 0 ? *mark - n : 0;
    MprStartTick = 0;
    // The current tick keeps following game time: setting it to 0 would hold every bundle back
    // until it had counted up to the bundle sequence again.
    CurrentTick -= n;
    return d;
}

uint32_t SetupTicks()
{
    if (SessionKind != SESSION_NONE)
        return 0;
    const uint32_t rebased = OfflineIdleRebase();
    if (MpModeOn) {
        UpdateNetTick(GameTimeMs);
        NetTick(0);
        // The signed difference keeps the loop still while CurrentTick is below ExecDelay: 2 - 5 -
        // 0 counts as -3, not as a huge number. Readiness and GameMode are tested before each tick
        // because a tick may change them.
        while (int32_t(CurrentTick - uint32_t(ExecDelay) - ExecutedTick) > 0 && AllConnsReady() &&
               GameMode == GAME_MODE_NONE) {
            StepGameTick();
            SendLagReport();
        }
        // Ticks still due after the loop mean that it was held up, by a connection not ready or a
        // new game mode.
        if (int32_t(CurrentTick - uint32_t(ExecDelay) - ExecutedTick) > 0)
            CountLateFrame();
        EmergencyRestartCheck();
        return rebased;
    }
    // Signed, so a game time before the session start runs no ticks.
    const int32_t since = int32_t(GameTimeMs - SessionStartMs);
    if (since <= 0)
        return rebased;
    // 1234 ms since the start makes 123 ticks due. The loop relies on OfflineTick to advance
    // ExecutedTick, and it stops early when a tick leaves the setup.
    const uint32_t due = uint32_t(since) / 10u;
    while (ExecutedTick < due && GameMode == GAME_MODE_NONE)
        OfflineTick();
    return rebased;
}

void LapsText(char* out, int size, int code)
{
    // Codes above 190 stand for hours, the others for laps, with 0 laps shown as practice. Where a
    // number is shown, the translated text is itself the format and must take one integer.
    if (code > 190) {
        const int hours = HoursFromCode(code);
        if (hours == 1)
            std::snprintf(out, size_t(size), "%s", Msg(M_3a_race1hou));
        else
            std::snprintf(out, size_t(size), Msg(M_3a_racexhou), hours);
        return;
    }
    const int laps = LapCountFromCode(code);
    if (laps == 0)
        std::snprintf(out, size_t(size), "%s", Msg(M_3a_practice));
    else if (laps == 1)
        std::snprintf(out, size_t(size), "%s", Msg(M_3a_race1lap));
    else
        std::snprintf(out, size_t(size), Msg(M_3a_racexlap), laps);
}

// Any value other than 0 and 1 reads as high wind.
void WindText(char* out, int size, int wind)
{
    const char* text = wind == 0   ? Msg(M_3a_zerowind)
                       : wind == 1 ? Msg(M_3a_low_wind)
                                   : Msg(M_3a_highwind);
    std::snprintf(out, size_t(size), "%s", text);
}

void QualifyText(char* out, int size, int minutes)
{
    if (minutes == 0)
        std::snprintf(out, size_t(size), "%s", Msg(M_3a_no_quali));
    else if (minutes == 1)
        std::snprintf(out, size_t(size), "%s", Msg(M_3a_qual1min));
    else
        std::snprintf(out, size_t(size), Msg(M_3a_qualxmin), minutes);
}

int ConnectingOrBusy()
{
    return TrackSyncState || TrackChanging || WorldLoading() ? 1 : 0;
}

int LocalConnReady()
{
    return ConnReady(LocalConnIndex);
}

int AnyConnReady()
{
    for (int i = 0; i < ConnRecordCount && i < MAX_CONNS; ++i)
        if (Conns[i].Ready)
            return 1;
    return 0;
}

int ConnReady(int conn)
{
    // The index is tested before the record is read, so -1 or a number past the table is simply
    // not ready.
    return conn >= 0 && conn < ConnRecordCount && conn < MAX_CONNS && Conns[conn].Ready ? 1 : 0;
}

const char* LocalNickname()
{
    // An index outside the table gives an empty name, never null, so callers can compare the
    // result directly.
    return LocalConnIndex >= 0 && LocalConnIndex < MAX_CONNS ? Conns[LocalConnIndex].Nickname : "";
}
