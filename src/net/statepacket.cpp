#include "net/statepacket.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/messages.h"
#include "core/session.h"
#include "net/connrecord.h"
#include "net/packets.h"
#include "net/racepackets.h"
#include "net/racestream.h"
#include "net/setupsession.h"
#include "net/synccheck.h"
#include "physics/condition.h"
#include "race/packetqueue.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/services.h"

int StateGridPlaces()
{
    return StartPositionCount();
}

namespace {

StatePacketResult Refuse(int conn, int type, StatePacketResult why)
{
    ++Conns[conn].Rejects;
    if (NetworkDebug)
        AddMessageInt("Invalid (%d) - refused stream packet", type, MSG_COLOUR_ERROR);
    return why;
}

bool SenderAllowed(int conn, const StreamPacketInfo& info, const uint8_t* packet)
{
    switch (info.Rule) {
    case SENDER_ANY: return true;
    case SENDER_HOST: return conn == 0;
    case SENDER_ADMIN: return conn == 0 || Conns[conn].Admin;
    case SENDER_OWNER: {
        if (conn == 0 || Conns[conn].Admin)
            return true;
        if (!CurrentRace)
            return false;
        const int slot = FindSlotById(*CurrentRace, packet[info.IdOffset]);
        // An unknown player id is no one's: it is ignored below, not refused.
        return slot < 0 || CurrentRace->Slots[slot].Join.Conn == conn;
    }
    default: return false;
    }
}

void NewPlayer(int conn, const uint8_t* p)
{
    if (!CurrentRace)
        return;
    PlayerJoin join;
    JoinFromBytes(join, p + 4);
    // A connection speaks for its own players; the host's block also carries the joins it
    // accepted for the guests, with their owner in the record.
    const int owner = conn == 0 ? join.Conn : conn;
    if (owner >= ConnRecordCount)
        return;
    if (GameMode == GAME_MODE_LIVE) {
        int refused = -1;
        PlayerSlotJoinCheck(*CurrentRace, join, owner, StateGridPlaces(), MpModeOn && IsHost,
                            &refused);
        if (refused >= 0) {
            uint8_t action[4];
            BuildFourBytePacket(PKT_RACE_ACTION, 9, refused, 0, action);
            QueueGamePacket(action, 4);
        }
    } else {
        PlayerSlotUpdate(*CurrentRace, join, owner, StateGridPlaces());
    }
}

void CarInfo(const uint8_t* p)
{
    PlayerSlot* slot = CurrentRace ? FindPlayerById(*CurrentRace, p[1]) : nullptr;
    if (!slot) {
        AddMessage("Could not add car info - unknown id", MSG_COLOUR_ERROR);
        return;
    }
    slot->CarInfoSent = 0;
    PlayerSlotSetLook(*slot, p, CAR_INFO_BYTES);
}

void GridChange(const uint8_t* p)
{
    // The grid is changed only while no session runs: a running session's cars are in the
    // physics list and the race screen's views, which a slot removal, swap or clear would
    // leave pointing at freed or moved cars. Players leave a running session by race action.
    if (!CurrentRace || GameMode != GAME_MODE_NONE)
        return;
    RaceRecord& race = *CurrentRace;
    switch (p[1]) {
    case 0: {
        const int slot = FindSlotById(race, p[2]);
        if (slot >= 0)
            RemovePlayerSlot(race, slot);
        break;
    }
    case 1: {
        const int a = FindSlotById(race, p[2]);
        const int b = FindSlotById(race, p[3]);
        if (a >= 0 && b >= 0 && a != b) {
            const PlayerSlot held = race.Slots[a];
            race.Slots[a] = race.Slots[b];
            race.Slots[b] = held;
        }
        break;
    }
    case 2:
        RacePlayersRelease(race);
        race.PlayerCount = 0;
        race.PositionCount = 0;
        race.SelectedSlot = 0;
        break;
    default: break;
    }
}

void Track(const uint8_t* p)
{
    if (!CurrentRace || GameMode != GAME_MODE_NONE)
        return;
    RaceRecord& race = *CurrentRace;
    std::memcpy(race.Track, p + 4, 32);
    race.Track[31] = 0;
    race.TrackConfig = p[1];
    race.TrackReversed = p[2] ? 1 : 0;
    race.LightScheme = p[3];
    ClearConnsReady();
    // The session's track becomes the packet's; the world follows it.
    if (SetupPacketHooks.TrackChosen)
        SetupPacketHooks.TrackChosen(race.Track, race.TrackConfig, race.TrackReversed,
                                     race.LightScheme);
}

void RaceSetting(const uint8_t* p)
{
    if (!CurrentRace)
        return;
    RaceRecord& race = *CurrentRace;
    switch (p[0]) {
    case PKT_QUAL_MINS: race.QualMinutes = p[1] > 60 ? 60 : p[1]; break;
    case PKT_WIND: race.WindLevel = p[1] > 2 ? 2 : p[1]; break;
    case PKT_LAPS: {
        const int laps = GetLe16(p + 2);
        race.LapsCode = uint8_t(laps > 238 ? 238 : laps);
        break;
    }
    case PKT_LAPS_CODE:
        RaceResultsClear(race);
        race.QualMinutes = 0;
        race.LapsCode = p[1] > 190 ? 190 : p[1];
        break;
    default: break;
    }
    if (SetupPacketHooks.SettingsChanged)
        SetupPacketHooks.SettingsChanged();
}

// The setup's start packet: it starts the session once every connection with a player is
// ready.
void SetupStart()
{
    if (GameMode == GAME_MODE_NONE && SetupPacketHooks.Start)
        SetupPacketHooks.Start();
}

// The sender's drivers leave the grid for the garage. A running session's pit entry is the
// race action's.
void Spectate(int conn)
{
    if (GameMode != GAME_MODE_NONE)
        return;
    Conns[conn].Ready = 0;
    if (conn == LocalConnIndex && SetupPacketHooks.Garage)
        SetupPacketHooks.Garage();
}

void NewConn(const uint8_t* p)
{
    if (ConnRecordCount >= MAX_CONNS)
        return;
    ConnRecord& c = Conns[ConnRecordCount];
    c = ConnRecord{};
    c.Ucid = p[1];
    c.Admin = p[2] ? 1 : 0;
    std::memcpy(c.Nickname, p + 4, 32);
    c.Nickname[23] = 0;
    std::memcpy(c.UserName, p + 36, 24);
    c.UserName[23] = 0;
    // Its first block belongs to the next tick.
    c.Store.Count = ExecutedTick + 1;
    ++ConnRecordCount;
}

void PlayerBytes(const uint8_t* p)
{
    PlayerSlot* slot = CurrentRace ? FindPlayerById(*CurrentRace, p[1]) : nullptr;
    if (!slot)
        return;
    if (p[0] == PKT_LOOK_CLEAR) {
        PlayerSlotLookClear(*slot);
        return;
    }
    for (int i = 0; i < 4; ++i)
        slot->Join.PitOptions[i] = p[4 + i] > 100 ? 100 : p[4 + i];
}

}  // namespace

StatePacketResult HandleStatePacket(int conn, const uint8_t* packet, int length)
{
    if (conn < 0 || conn >= MAX_CONNS)
        return STATE_BAD_SENDER;
    if (!packet || length < 1)
        return Refuse(conn, 0, STATE_UNKNOWN_TYPE);
    const int type = packet[0];
    const StreamPacketInfo* info = StreamPacketType(type);
    if (!info)
        return Refuse(conn, type, STATE_UNKNOWN_TYPE);
    if (length != info->Size)
        return Refuse(conn, type, STATE_BAD_LENGTH);
    if (!SenderAllowed(conn, *info, packet))
        return Refuse(conn, type, STATE_BAD_SENDER);
    // Swapping players and clearing the grid are an administrator's; removing one player is
    // also its owner's.
    if (type == PKT_GRID && packet[1] != 0 && conn != 0 && !Conns[conn].Admin)
        return Refuse(conn, type, STATE_BAD_SENDER);
    if (!info->Wired)
        return Refuse(conn, type, STATE_NOT_WIRED);
    switch (type) {
    case PKT_NEW_PLAYER: NewPlayer(conn, packet); break;
    case PKT_CAR_INFO: CarInfo(packet); break;
    case PKT_TRACK: Track(packet); break;
    case PKT_GRID:
        GridChange(packet);
        SetupStart();
        break;
    case PKT_EXEC_DELAY: ExecDelay = packet[1] > 100 ? 100 : packet[1]; break;
    case PKT_LAG: Conns[conn].Lag = packet[1]; break;
    case PKT_READY:
        if (GameMode == GAME_MODE_NONE) {
            Conns[conn].Ready = packet[1];
            SetupStart();
        }
        break;
    case PKT_SPECTATE: Spectate(conn); break;
    case PKT_NEW_CONN: NewConn(packet); break;
    case PKT_QUAL_MINS:
    case PKT_LAPS:
    case PKT_WIND:
    case PKT_LAPS_CODE: RaceSetting(packet); break;
    case PKT_PIT_SETTINGS:
    case PKT_LOOK_CLEAR: PlayerBytes(packet); break;
    case PKT_LAYOUT_OBJ:
    case PKT_LAYOUT_BLOCK:
    case PKT_PIT_STOP:
    case PKT_PENALTY:
    case PKT_PIT_SETUP:
    case PKT_RACE_FLAG:
    case PKT_PIT_START:
    case PKT_PIT_DONE:
    case PKT_PIT_LANE: {
        const StatePacketResult r = HandleRaceControlPacket(conn, packet);
        if (r != STATE_DONE)
            return Refuse(conn, type, r);
        break;
    }
    case PKT_RACE_ACTION:
        // Who may run which action depends on the action: the race screen decides.
        if (RacePackets.RaceAction && !RacePackets.RaceAction(conn, packet))
            return Refuse(conn, type, STATE_BAD_SENDER);
        break;
    case PKT_SYNC_CHECK: HandleSyncRequest(packet); break;
    case PKT_SYNC_REPLY: HandleSyncReply(conn, packet); break;
    case PKT_SPLIT: HandleSplitPacket(packet); break;
    case PKT_TIMING_STATE: HandleTimingStatePacket(packet); break;
    case PKT_CAR_CONDITION: HandleConditionPacket(packet); break;
    case PKT_LAP: HandleLapPacket(packet); break;
    case PKT_TIME_PENALTY: HandleTimeAddedPacket(packet); break;
    case PKT_RESET_REFUSED: HandleResetRefusedPacket(packet); break;
    case PKT_CAR_RESET: HandleCarResetPacket(packet); break;
    default: return Refuse(conn, type, STATE_NOT_WIRED);
    }
    return STATE_DONE;
}
