/*
 * Keeps the race record's slots, results and order in memory and converts their parts to and from
 * fixed little-endian layouts. A join record enters through PlayerSlotUpdate or
 * PlayerSlotJoinCheck, which either refresh an existing slot or append one with AddPlayerSlot;
 * RemovePlayerSlot closes the gap again, so slots in use stay packed from index 0. Each slot owns
 * its Car and Ai pointers, so code that overwrites a slot has to release or hand over these first.
 * The setup block is enciphered with a key made from the slot's join record, so the join must be
 * in place before a look is packed or taken in. RaceStepCounter drives the race order through
 * RacePositions to RaceOrderCompute.
 */
#include "race/racerecord.h"
#include "race/carrace.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/checksum.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "race/aidriver.h"
#include "race/packetqueue.h"
#include "track/path.h"
#include "track/pathfollow.h"

RaceRecord* CurrentRace = nullptr;
// StoreWouldOverflow may be unset; SendNextLocalJoin then sends without asking for room.
RacePacketHooks RacePackets;
int LocalConnIndex = 0;
int MaxPlayers = MAX_PLAYERS;
int MaxGuestCars = MAX_CARS_PER_CONN;
const char* const SkillNames[SKILL_LEVELS] = {"NEWBIE", "LEARNER", "OK", "QUICK", "PRO"};

namespace {

// Copies a fixed text field and makes its last byte 0, so no text runs past its field.
void CopyField(char* out, const uint8_t* in, int n)
{
    // All n bytes are copied, including what follows the terminator. A text that fills the field
    // loses its last character: 24 characters in a 24-byte name become 23.
    std::memcpy(out, in, size_t(n));
    out[n - 1] = 0;
}

void ResetControls(uint16_t controls[18])
{
    // Two entries have a neutral value other than 0, so a plainly zeroed PlayerSlot is not
    // neutral; code that resets a slot for use calls this afterwards.
    for (int i = 0; i < 18; ++i)
        controls[i] = 0;
    controls[0] = 0x8000;  // steering centred
    controls[14] = 255;    // H-gate: no position
}

void PutColour(uint8_t* out, const CarColourRecord& colour)
{
    // 16 bytes of skin name and 8 colours of 4 bytes make up the 48 of COLOUR_BYTES.
    std::memcpy(out, colour.skin, 16);
    for (int i = 0; i < 8; ++i)
        std::memcpy(out + 16 + 4 * i, colour.colours[i], 4);
}

void GetColour(CarColourRecord& colour, const uint8_t* in)
{
    CopyField(colour.skin, in, 16);
    SanitiseSkinName(colour.skin);
    for (int i = 0; i < 8; ++i)
        std::memcpy(colour.colours[i], in + 16 + 4 * i, 4);
}

void CipherSetup(uint8_t block[SETUP_BYTES], const uint32_t key[4], bool encipher)
{
    // The 120 bytes go through in place as 15 separate blocks of 8, so SETUP_BYTES has to stay a
    // multiple of 8.
    for (int b = 0; b < SETUP_BYTES; b += 8) {
        if (encipher)
            TeaEncipher(block + b, block + b, key);
        else
            TeaDecipher(block + b, block + b, key);
    }
}

}  // namespace

bool SkinNameIsSafe(const char* name)
{
    // The 16-byte field holds at most 15 characters; a longer text is not a skin name.
    if (!name || strnlen(name, 16) > 15)
        return false;
    // The length test comes first because it reads at most 16 bytes; past it the name is known to
    // end inside its field, and IsPlainFileName can treat it as a normal string.
    return IsPlainFileName(name,
                           FILE_NAME_NO_RESERVED | FILE_NAME_NO_PERCENT | FILE_NAME_NO_LEADING_DOT);
}

void SanitiseSkinName(char name[16])
{
    if (!SkinNameIsSafe(name))
        CopyTextField(name, "DEFAULT", 16);
}

void JoinToBytes(const PlayerJoin& join, uint8_t out[JOIN_BYTES])
{
    // The offsets differ from those of the player record in PlayerSlotWrite: here the pit options
    // stand at 40 and the helmet name at 48, there the helmet name is at 40 and the pit options at
    // 56.
    std::memcpy(out, join.Name, 24);
    std::memcpy(out + 24, join.Plate, 8);
    PutLe8(out + 32, join.Conn);
    PutLe8(out + 33, join.Type);
    PutLe16(out + 34, join.Flags);
    PutLe8(out + 36, join.DriverModel);
    PutLe8(out + 37, join.PlayerId);
    PutLe8(out + 38, join.GridIndex);
    PutLe8(out + 39, join.NoGridPlace);
    std::memcpy(out + 40, join.PitOptions, 4);
    PutLe32(out + 44, uint32_t(join.HelmetPresent));
    std::memcpy(out + 48, join.HelmetName, 16);
}

void JoinFromBytes(PlayerJoin& join, const uint8_t in[JOIN_BYTES])
{
    CopyField(join.Name, in, 24);
    // The plate is copied without forcing a terminator, since all 8 bytes may be characters;
    // readers must bound it by its length.
    std::memcpy(join.Plate, in + 24, 8);
    join.Conn = in[32];
    // The mask keeps the type within the four PlayerType values whatever byte arrives.
    join.Type = in[33] & 3;
    join.Flags = GetLe16(in + 34);
    join.DriverModel = in[36];
    join.PlayerId = in[37];
    join.GridIndex = in[38];
    join.NoGridPlace = in[39];
    std::memcpy(join.PitOptions, in + 40, 4);
    join.HelmetPresent = GetLeI32(in + 44);
    CopyField(join.HelmetName, in + 48, 16);
    SanitiseSkinName(join.HelmetName);
}

void LookToBytes(const CarLook& look, uint8_t out[LOOK_BYTES])
{
    PutLe32(out, uint32_t(look.SkinPresent));
    std::memcpy(out + 4, look.CarName, 32);
    PutColour(out + 36, look.Colour);
    // 4 + 32 + 48 puts the setup at offset 84 of the look. PlayerSlotLookOut and PlayerSlotSetLook
    // rely on that offset for the cipher.
    std::memcpy(out + 84, look.Setup, SETUP_BYTES);
}

void LookFromBytes(CarLook& look, const uint8_t in[LOOK_BYTES])
{
    look.SkinPresent = GetLeI32(in);
    CopyField(look.CarName, in + 4, 32);
    GetColour(look.Colour, in + 36);
    std::memcpy(look.Setup, in + 84, SETUP_BYTES);
}

void ResultToBytes(const ResultEntry& e, uint8_t out[RESULT_BYTES])
{
    std::memcpy(out, e.NameAndPlate, 32);
    std::memcpy(out + 32, e.CarCode, 4);
    PutLe16(out + 36, e.LapsDone);
    PutLe16(out + 38, e.Flags);
    PutLe8(out + 40, e.ResultFlags);
    PutLe8(out + 41, e.PitStops);
    PutLe16(out + 42, e.PenaltySeconds);
    PutLe32(out + 44, e.TotalTime);
    PutLe32(out + 48, e.BestLap);
    PutLe8(out + 52, e.PlayerId);
    PutLe8(out + 53, e.GridPosition);
    PutLe8(out + 54, e.AddedMass);
    PutLe8(out + 55, e.IntakeRestriction);
    PutLe32(out + 56, uint32_t(e.UserId));
    std::memcpy(out + 60, e.UserName, 24);
}

void ResultFromBytes(ResultEntry& e, const uint8_t in[RESULT_BYTES])
{
    std::memcpy(e.NameAndPlate, in, 32);
    std::memcpy(e.CarCode, in + 32, 4);
    e.LapsDone = GetLe16(in + 36);
    e.Flags = GetLe16(in + 38);
    e.ResultFlags = in[40];
    e.PitStops = in[41];
    e.PenaltySeconds = GetLe16(in + 42);
    e.TotalTime = GetLe32(in + 44);
    e.BestLap = GetLe32(in + 48);
    e.PlayerId = in[52];
    e.GridPosition = in[53];
    e.AddedMass = in[54];
    e.IntakeRestriction = in[55];
    e.UserId = GetLeI32(in + 56);
    CopyField(e.UserName, in + 60, 24);
}

void SetupCipherKey(const PlayerJoin& join, uint32_t key[4])
{
    // The name's six 32-bit words are folded into four: words 4 and 5 go over words 0 and 1, while
    // flags, player id and driver model go into words 2 and 3. Bytes after the name's terminator
    // count too. Both sides need equal values in all these fields; a flag that differs, such as
    // PLAYER_IN_PITS, flips bit 24 of key[2] and the setup deciphers to different bytes.
    uint8_t name[24];
    std::memcpy(name, join.Name, 24);
    key[0] = GetLe32(name) ^ GetLe32(name + 16);
    key[1] = GetLe32(name + 4) ^ GetLe32(name + 20);
    key[2] = GetLe32(name + 8) ^ (uint32_t(join.Flags) << 16);
    key[3] = GetLe32(name + 12) ^ join.PlayerId ^ (uint32_t(join.DriverModel) << 8);
}

void PlayerSlotLookOut(const PlayerSlot& slot, uint8_t out[CAR_INFO_BYTES])
{
    // Bytes 2 to 7 of the header stay 0; the look starts at 8.
    std::memset(out, 0, 8);
    out[0] = CAR_INFO_TYPE;
    out[1] = slot.Join.PlayerId;
    LookToBytes(slot.Look, out + 8);
    uint32_t key[4];
    SetupCipherKey(slot.Join, key);
    // The setup lies at 8 + 84 = 92. The cipher works on the packet, so the slot's own setup stays
    // in plain.
    CipherSetup(out + 92, key, true);
}

bool PlayerSlotSetLook(PlayerSlot& slot, const uint8_t* packet, int length)
{
    // The exact length is checked before any byte is read. The type and player id in the header
    // are not compared here, so the caller has to pick the slot that belongs to the packet.
    if (length != CAR_INFO_BYTES)
        return false;
    uint8_t look[LOOK_BYTES];
    // Deciphering happens in a copy, which leaves the received packet unchanged.
    std::memcpy(look, packet + 8, LOOK_BYTES);
    uint32_t key[4];
    SetupCipherKey(slot.Join, key);
    CipherSetup(look + 84, key, false);
    LookFromBytes(slot.Look, look);
    // Clears the car look bit and leaves bit 1, the helmet's, as it was.
    slot.LookChanged &= ~1;
    return true;
}

void PlayerSlotLookClear(PlayerSlot& slot)
{
    char name[32];
    std::memcpy(name, slot.Look.CarName, 32);
    // This zeroes the setup as well, so its first byte is 0 again and SendNextLocalJoin counts the
    // slot as still to be sent.
    slot.Look = CarLook{};
    std::memcpy(slot.Look.CarName, name, 32);
}

void SendSlotCarInfo(PlayerSlot& slot)
{
    uint8_t packet[CAR_INFO_BYTES];
    PlayerSlotLookOut(slot, packet);
    // While this mark is set on a local slot, SendNextLocalJoin sends nothing more.
    slot.CarInfoSent = 1;
    RaceQueuePacket(packet, CAR_INFO_BYTES);
    RaceSendBundle(1);
}

bool SendNextLocalJoin(RaceRecord& record)
{
    const int count = record.PlayerCount < 0             ? 0
                      : record.PlayerCount > MAX_PLAYERS ? MAX_PLAYERS
                                                         : record.PlayerCount;
    auto local = [](const PlayerSlot& s) {
        return s.Join.Type == PLAYER_LOCAL_HUMAN || s.Join.Type == PLAYER_LOCAL_AI;
    };
    // All local slots are checked before any is sent: one packet in flight holds back the others,
    // even those in earlier slots.
    for (int i = 0; i < count; ++i)
        if (local(record.Slots[i]) && record.Slots[i].CarInfoSent)
            return false;
    for (int i = 0; i < count; ++i) {
        PlayerSlot& slot = record.Slots[i];
        // A nonzero first setup byte stands for a setup that is already there, so that slot is
        // passed over.
        if (!local(slot) || slot.Look.Setup[0] != 0)
            continue;
        if (RacePackets.StoreWouldOverflow && RacePackets.StoreWouldOverflow(CAR_INFO_BYTES))
            return false;
        SendSlotCarInfo(slot);
        return true;
    }
    return false;
}

void PlayerSlotWrite(PlayerSlot& slot, DataFile& file, int mode, const uint32_t key[4])
{
    // This pass needs an earlier ZERO pass on the same slot, which fills SetupCopy. The caller can
    // thus write the whole file with empty setups first and put the enciphered blocks in
    // afterwards. The key is read in this mode alone.
    if (mode == PLAYER_WRITE_CIPHER_PASS) {
        uint8_t block[SETUP_BYTES];
        std::memcpy(block, slot.SetupCopy, SETUP_BYTES);
        CipherSetup(block, key, true);
        WriteBlock(file, block, SETUP_BYTES);
        return;
    }
    const PlayerJoin& j = slot.Join;
    // The record is 92 bytes of head, 120 of setup and 48 of colours, 260 together, so the setup
    // stands at 92 and the colours at 212.
    uint8_t head[92] = {};
    std::memcpy(head, j.Name, 24);
    std::memcpy(head + 24, j.Plate, 8);
    head[32] = j.Conn;
    head[33] = j.Type;
    PutLe16(head + 34, j.Flags);
    head[36] = j.DriverModel;
    head[37] = j.PlayerId;
    head[38] = j.GridIndex;
    head[39] = j.NoGridPlace;
    // 15 of 16 bytes here and 31 of 32 for the car name: bytes 55 and 91 stay 0 from the
    // initialiser and end both texts.
    std::memcpy(head + 40, j.HelmetName, 15);
    std::memcpy(head + 56, j.PitOptions, 4);
    std::memcpy(head + 60, slot.Look.CarName, 31);
    WriteBlock(file, head, 92);
    if (mode == PLAYER_WRITE_ZERO) {
        std::memcpy(slot.SetupCopy, slot.Look.Setup, SETUP_BYTES);
        uint8_t zeros[SETUP_BYTES] = {};
        WriteBlock(file, zeros, SETUP_BYTES);
    } else {
        WriteBlock(file, slot.Look.Setup, SETUP_BYTES);
    }
    uint8_t colour[COLOUR_BYTES];
    PutColour(colour, slot.Look.Colour);
    WriteBlock(file, colour, COLOUR_BYTES);
}

bool PlayerSlotRead(PlayerSlot& slot, DataFile& file, const uint32_t* key)
{
    // The record is read whole into a local buffer, so a file that runs out leaves the slot
    // untouched.
    uint8_t rec[PLAYER_RECORD_BYTES];
    ReadBlock(file, rec, PLAYER_RECORD_BYTES);
    if (!DataFileOk(file))
        return false;
    PlayerJoin& j = slot.Join;
    // HelmetPresent is not part of this record and goes back to 0 here; SkinPresent is absent too,
    // but keeps the slot's value.
    j = PlayerJoin{};
    CopyField(j.Name, rec, 24);
    std::memcpy(j.Plate, rec + 24, 8);
    j.Conn = rec[32];
    j.Type = rec[33] & 3;
    j.Flags = GetLe16(rec + 34);
    j.DriverModel = rec[36];
    j.PlayerId = rec[37];
    j.GridIndex = rec[38];
    j.NoGridPlace = rec[39];
    CopyField(j.HelmetName, rec + 40, 16);
    SanitiseSkinName(j.HelmetName);
    std::memcpy(j.PitOptions, rec + 56, 4);
    CopyField(slot.Look.CarName, rec + 60, 32);
    std::memcpy(slot.Look.Setup, rec + 92, SETUP_BYTES);
    if (key)
        CipherSetup(slot.Look.Setup, key, false);
    GetColour(slot.Look.Colour, rec + 212);
    return true;
}

void PlayerSlotResetTiming(PlayerSlot& slot)
{
    ResetControls(slot.LastControls);
    slot.PendingStateStep = 0;
    slot.PendingStateSet = 0;
}

void RaceRecordInit(RaceRecord& record, int skillLevel)
{
    // All 32 slots are released, not just those in use, because the assignment below overwrites
    // the owned pointers and would leak whatever they still held.
    for (int i = 0; i < MAX_PLAYERS; ++i)
        PlayerSlotRelease(record.Slots[i]);
    record = RaceRecord{};
    for (PlayerSlot& slot : record.Slots)
        ResetControls(slot.LastControls);
    // Code 5 means a race of 5 laps.
    record.LapsCode = 5;
    record.SkillLevel = uint8_t(skillLevel < 0 ? 0 : skillLevel > 4 ? 4 : skillLevel);
    record.WindLevel = 1;
    record.SelectionMs = SELECTION_MS;
    record.QualMinutes = 0;
}

void PlayerSlotRelease(PlayerSlot& slot)
{
    // Both pointers are nulled after release, so a second call finds no car to delete twice.
    delete slot.Car;
    slot.Car = nullptr;
    DestroyAiDriver(slot.Ai);
    slot.Ai = nullptr;
}

void RacePlayersRelease(RaceRecord& record)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        // The players stay in the record with their joins and looks; just the cars, the drivers
        // and the in-pits mark go.
        record.Slots[i].Join.Flags &= uint16_t(~PLAYER_IN_PITS);
        PlayerSlotRelease(record.Slots[i]);
    }
}

void RaceResultsClear(RaceRecord& record)
{
    record.ResultsDueTick = 0;
    record.ResultCount = 0;
    record.ResultsScroll = 0;
    for (ResultEntry& e : record.Results)
        e = ResultEntry{};
}

void ReportCarMileages(RaceRecord& record)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Car)
            SendCarMileage(*record.Slots[i].Car);
}

void RaceResetPlayers(RaceRecord& record, bool keepResults, bool layoutHasStart)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        PlayerSlotResetTiming(record.Slots[i]);
    record.HlvcMode = record.HlvcThisLap = record.HlvcNextLap = 0;
    record.PositionCount = 0;
    record.ResultsPending = 0;
    // Validity checking starts for a lone local human in an offline hot-lap session. The lap under
    // way stays unchecked, as HlvcThisLap is 0.
    if (record.HotLapMode && !MpModeOn && record.PlayerCount == 1 &&
        record.Slots[0].Join.Type == PLAYER_LOCAL_HUMAN) {
        record.HlvcMode = 1;
        record.HlvcNextLap = HLVC_VALID;  // the first lap starts valid
    }
    // Either condition is enough to keep the old result table.
    if (!keepResults && !layoutHasStart)
        RaceResultsClear(record);
}

bool GridFull(const RaceRecord& record, int startPositions)
{
    // Start positions are brought into 1 to 32, then MaxPlayers lowers the limit offline. With 20
    // positions and MaxPlayers 12 the grid is full at 12 players; in multiplayer it would be 20.
    int limit = startPositions < 1             ? 1
                : startPositions > MAX_PLAYERS ? MAX_PLAYERS
                                               : startPositions;
    if (!MpModeOn && MaxPlayers < limit)
        limit = MaxPlayers;
    return record.PlayerCount >= limit;
}

bool JoinNameClash(const RaceRecord& record, const PlayerJoin& join)
{
    // Players on other connections are not compared. Within one connection a second human clashes
    // whatever the name, two AI drivers clash on equal names regardless of case, and a human and
    // an AI may share a name. The join's Conn must therefore be set to the sender beforehand.
    const bool human = PlayerIsHuman(join.Type);
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        const PlayerJoin& s = record.Slots[i].Join;
        if (s.Conn != join.Conn)
            continue;
        if (human && PlayerIsHuman(s.Type))
            return true;
        if (!human && !PlayerIsHuman(s.Type) && EqualNoCase(s.Name, join.Name))
            return true;
    }
    return false;
}

PlayerSlot* AddPlayerSlot(RaceRecord& record, const PlayerJoin& join)
{
    if (record.PlayerCount < 0 || record.PlayerCount >= MAX_PLAYERS)
        return nullptr;
    if (MpModeOn) {
        // The limit per connection counts humans and AI drivers together and applies in
        // multiplayer only; offline the record's size is the bound here.
        int same = 0;
        for (int i = 0; i < record.PlayerCount; ++i)
            if (record.Slots[i].Join.Conn == join.Conn)
                ++same;
        if (same >= MAX_CARS_PER_CONN) {
            if (join.Conn == LocalConnIndex)
                AddMessage("Maximum 3 local drivers", MSG_COLOUR_NORMAL);
            return nullptr;
        }
    }
    const int index = record.PlayerCount;
    PlayerSlot& slot = record.Slots[index];
    // The place past the last slot may still hold pointers, so it is released before being
    // overwritten.
    PlayerSlotRelease(slot);
    slot = PlayerSlot{};
    ResetControls(slot.LastControls);
    slot.Join = join;
    // A join describes its player as seen from the sender's machine. A local type from another
    // connection becomes the matching remote type here, and a player of this machine becomes the
    // selected one.
    if (join.Conn == LocalConnIndex) {
        record.SelectedSlot = index;
    } else if (join.Type == PLAYER_LOCAL_HUMAN) {
        slot.Join.Type = PLAYER_REMOTE_HUMAN;
    } else if (join.Type == PLAYER_LOCAL_AI) {
        slot.Join.Type = PLAYER_REMOTE_AI;
    }
    ++record.PlayerCount;
    return &slot;
}

void RemovePlayerSlot(RaceRecord& record, int n)
{
    if (n < 0 || n >= record.PlayerCount || n >= MAX_PLAYERS)
        return;
    PlayerSlotRelease(record.Slots[n]);
    --record.PlayerCount;
    // Slots move by hand so that each owned pointer has one owner at every moment.
    for (int i = n; i < record.PlayerCount; ++i) {
        // The copy overwrites pointers that were released or handed on before. Clearing the source
        // next keeps the following round, and the final reset, from dropping a pointer still in
        // use.
        record.Slots[i] = record.Slots[i + 1];
        record.Slots[i + 1].Car = nullptr;
        record.Slots[i + 1].Ai = nullptr;
    }
    record.Slots[record.PlayerCount] = PlayerSlot{};
    // A selection above n follows its player down; a selection equal to n stays and then names the
    // player who moved into the gap.
    if (record.SelectedSlot > n)
        --record.SelectedSlot;
    int out = 0;
    const int count = record.PositionCount > MAX_PLAYERS ? MAX_PLAYERS : record.PositionCount;
    // The order is compacted in place: n drops out and higher indices fall by one. Removing slot 0
    // from the order 2, 0, 1 leaves 1, 0.
    for (int i = 0; i < count; ++i) {
        const int s = record.PositionOrder[i];
        if (s == n)
            continue;
        record.PositionOrder[out++] = uint8_t(s > n ? s - 1 : s);
    }
    record.PositionCount = uint8_t(out);
    if (record.PlayerCount == 0)
        record.SelectedSlot = 0;
    // The range test comes before the slot access because the selection may be -1 or lie just past
    // the last slot.
    if (record.SelectedSlot >= 0 && record.SelectedSlot < record.PlayerCount &&
        record.Slots[record.SelectedSlot].Join.Type != PLAYER_LOCAL_HUMAN)
        record.SelectionMs = SELECTION_MS;
}

int FindSlotById(const RaceRecord& record, int playerId)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Join.PlayerId == playerId)
            return i;
    return -1;
}

PlayerSlot* FindPlayerById(RaceRecord& record, int playerId)
{
    const int i = FindSlotById(record, playerId);
    return i < 0 ? nullptr : &record.Slots[i];
}

JoinResult PlayerSlotUpdate(RaceRecord& record, PlayerJoin join, int sender, int startPositions)
{
    join.Conn = uint8_t(sender);
    const int index = FindSlotById(record, join.PlayerId);
    if (index >= 0) {
        PlayerSlot& slot = record.Slots[index];
        // Connection 0 may update a player of another connection, but the player keeps its own
        // connection; otherwise ownership would pass to the host.
        if (slot.Join.Conn != join.Conn) {
            if (sender != 0)
                return JOIN_IGNORED;  // only the owner or the host speaks for a player
            join.Conn = slot.Join.Conn;
        }
        // Only the join is replaced; car, driver and look stay. The type is then mapped to remote
        // as in AddPlayerSlot.
        slot.Join = join;
        if (join.Conn != LocalConnIndex) {
            if (join.Type == PLAYER_LOCAL_HUMAN)
                slot.Join.Type = PLAYER_REMOTE_HUMAN;
            else if (join.Type == PLAYER_LOCAL_AI)
                slot.Join.Type = PLAYER_REMOTE_AI;
        }
        return JOIN_UPDATED;
    }
    if (GridFull(record, startPositions) || JoinNameClash(record, join))
        return JOIN_IGNORED;
    if (!AddPlayerSlot(record, join))
        return JOIN_IGNORED;
    record.SelectionMs = SELECTION_MS;
    return JOIN_ADDED;
}

JoinResult PlayerSlotJoinCheck(RaceRecord& record, PlayerJoin join, int sender, int startPositions,
                               bool hosting, int* refusedId)
{
    join.Conn = uint8_t(sender);
    if (PlayerIsHuman(join.Type)) {
        // A connection has one human, so a further human join from it refreshes that slot, even
        // under a new player id. Type and grid place are kept from the old join.
        for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
            PlayerSlot& slot = record.Slots[i];
            if (slot.Join.Conn != join.Conn || !PlayerIsHuman(slot.Join.Type))
                continue;
            const PlayerJoin old = slot.Join;
            slot.Join = join;
            slot.Join.Type = old.Type;
            slot.Join.GridIndex = old.GridIndex;
            slot.Join.NoGridPlace = old.NoGridPlace;
            return JOIN_UPDATED;
        }
    }
    if (GridFull(record, startPositions))
        return JOIN_IGNORED;
    // Cars and name clashes are judged before the slot is added; afterwards the join would count
    // itself and clash with its own entry. With MaxGuestCars 2, a guest's third car finds 2 and is
    // refused. Connection 0 is exempt from this count, though not from the name test.
    int guestCars = 0;
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Join.Conn == join.Conn)
            ++guestCars;
    const bool refuse =
        hosting && (JoinNameClash(record, join) || (join.Conn != 0 && guestCars >= MaxGuestCars));
    // A refused join still gets its slot, so the caller has a player id to remove on every
    // machine.
    PlayerSlot* slot = AddPlayerSlot(record, join);
    if (!slot)
        return JOIN_IGNORED;
    if (refuse) {
        if (refusedId)
            *refusedId = slot->Join.PlayerId;
        return JOIN_REFUSED;
    }
    return JOIN_ADDED;
}

int FirstLocalSlotIndex(const RaceRecord& record)
{
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Join.Type == PLAYER_LOCAL_HUMAN)
            return i;
    return -1;
}

bool AnyLocalPlayer(const RaceRecord& record)
{
    return FirstLocalSlotIndex(record) >= 0;
}

bool LocalPlayerInRace(const RaceRecord& record)
{
    // This goes by connection, so a local AI driver counts too, whereas AnyLocalPlayer looks for a
    // human.
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Join.Conn == LocalConnIndex)
            return true;
    return false;
}

void RaceResetSelection(RaceRecord& record)
{
    record.SelectionMs = 0;
    record.SelectedSlot = -1;
    // The loop runs to the end, so the last local human is selected, unlike FirstLocalSlotIndex;
    // with none the selection stays -1.
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i)
        if (record.Slots[i].Join.Type == PLAYER_LOCAL_HUMAN)
            record.SelectedSlot = i;
}

int RaceLapsCode(int code)
{
    if (code <= 0)
        return 0;
    if (code <= 100)
        return code;
    // Steps of 10 laps: code 101 gives 110, code 190 gives 1000. Codes above that, the hour codes
    // among them, give 1.
    if (code <= 190)
        return code * 10 - 900;
    return 1;
}

int RaceHoursCode(int code)
{
    // Code 191 is 1 hour and 238 is 48 hours.
    return code >= 191 && code <= 238 ? code - 190 : 0;
}

void RaceOrderCompute(RaceRecord& record, const RaceProgress* progress, int nodeCount, int lapNode,
                      int splitNode)
{
    record.PositionCount = 0;
    if (nodeCount <= 0 || lapNode < 0 || lapNode >= nodeCount)
        return;
    const int players = record.PlayerCount < 0             ? 0
                        : record.PlayerCount > MAX_PLAYERS ? MAX_PLAYERS
                                                           : record.PlayerCount;
    const int split = splitNode < 0 ? lapNode : splitNode;
    // Progress is counted in nodes from the lap line. Adding nodeCount is needed because % keeps
    // the sign of a negative difference. With 100 nodes, lap node 90 and split node 20, s is 30
    // and mid is 65, halfway between the split and the next crossing. Without a split s is 0 and
    // mid is half the path.
    const int s = ((split - lapNode) % nodeCount + nodeCount) % nodeCount;
    const int mid = (s + nodeCount) / 2;
    // Slots without a car count as placed from the start, which keeps them out of both passes
    // below.
    for (int i = 0; i < players; ++i)
        record.Slots[i].PlacedFlag = record.Slots[i].Car ? 0 : 1;

    int count = 0;
    for (int r = 0; r < record.ResultCount && r < MAX_PLAYERS; ++r) {
        if (!(record.Results[r].ResultFlags & RESULT_CONFIRMED))
            continue;
        const int slot = FindSlotById(record, record.Results[r].PlayerId);
        // The flag also stops a player with two confirmed results from being listed twice, so the
        // count cannot pass the number of slots.
        if (slot < 0 || record.Slots[slot].PlacedFlag)
            continue;
        record.PositionOrder[count++] = uint8_t(slot);
        record.Slots[slot].PlacedFlag = 1;
    }

    // Finishers occupy the places below first. laps and prog share the indices of PositionOrder
    // but are filled from first on, so the sort must not look below it.
    const int first = count;
    int laps[MAX_PLAYERS];
    int prog[MAX_PLAYERS];
    for (int i = 0; i < players; ++i) {
        if (record.Slots[i].PlacedFlag)
            continue;
        int l = progress[i].Laps;
        const int node = progress[i].Node;
        const int p = node < 0 ? 0 : ((node - lapNode) % nodeCount + nodeCount) % nodeCount;
        // A car credited with the lap but physically still behind the line.
        if (progress[i].FirstSector && p > mid)
            l -= 1;
        int at = count;
        // Insertion sort, more laps first and then more progress. The comparison is strict, so
        // cars that are level keep their slot order.
        for (int k = first; k < count; ++k) {
            if (laps[k] < l || (laps[k] == l && prog[k] < p)) {
                at = k;
                break;
            }
        }
        for (int k = count; k > at; --k) {
            record.PositionOrder[k] = record.PositionOrder[k - 1];
            laps[k] = laps[k - 1];
            prog[k] = prog[k - 1];
        }
        record.PositionOrder[at] = uint8_t(i);
        laps[at] = l;
        prog[at] = p;
        ++count;
    }
    record.PositionCount = uint8_t(count);
}

void RaceStepCounter(RaceRecord& record, const Path* followerPath, bool hasLaps)
{
    ++record.StepCount;
    // That is once every 1.28 s; between rebuilds PositionOrder keeps the previous standing.
    if ((record.StepCount & 127) == 0)
        RacePositions(record, followerPath, hasLaps);
}

void RacePositions(RaceRecord& record, const Path* path, bool hasLaps)
{
    // The count is cleared before the tests, so a session without path or laps shows no order
    // instead of a stale one.
    record.PositionCount = 0;
    if (!path || !hasLaps || path->NodeCount <= 0 || path->FinishNode < 0)
        return;
    RaceProgress progress[MAX_PLAYERS];
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* car = record.Slots[i].Car;
        // The entry keeps its defaults, and RaceOrderCompute leaves the slot out by its missing
        // car, so progress stays indexed by slot.
        if (!car)
            continue;
        progress[i].Laps = RaceOf(car).LapsDone;
        progress[i].Node = FollowerNode(car->Follower);
        // NextLine counts the timing lines from 1 (the lap line); 2 is the first split.
        progress[i].FirstSector = RaceOf(car).NextLine == 2;
    }
    // The lap line is the finish zone's first node, the first split checkpoint 1's.
    RaceOrderCompute(record, progress, path->NodeCount, path->FinishNode, path->CheckpointNode[0]);
}

void JoinRecordHash(const PlayerSlot& slot, uint32_t* a, uint32_t* b, uint32_t* c)
{
    const PlayerJoin& j = slot.Join;
    // One byte more than the field, so the string ends even if all 24 bytes are used.
    char name[25] = {};
    std::memcpy(name, j.Name, 24);
    uint32_t x = CrcString(*a, name);
    // The connection is folded in but not the type, which is local on one machine and remote on
    // the others and would make equal records differ.
    x = CrcByte(x, j.Conn);
    x = CrcWord(x, j.Flags);
    x = CrcByte(x, j.DriverModel);
    x = CrcByte(x, j.PlayerId);
    x = CrcByte(x, j.GridIndex);
    x = CrcBytes(x, slot.Look.CarName, 32);
    *a = x;
    uint8_t colour[COLOUR_BYTES];
    PutColour(colour, slot.Look.Colour);
    *b = CrcBytes(*b, colour, COLOUR_BYTES);
    *c = CrcBytes(*c, slot.Look.Setup, SETUP_BYTES);
}

uint32_t RaceChecksum(const RaceRecord& record)
{
    // Cars are folded in slot order, so two machines agree only if their slots are in the same
    // order. Without any car the result is the step count itself.
    uint32_t crc = uint32_t(record.StepCount);
    for (int i = 0; i < record.PlayerCount && i < MAX_PLAYERS; ++i) {
        const ::Car* car = record.Slots[i].Car;
        if (!car)
            continue;
        uint8_t pos[12];
        PutLe32(pos, uint32_t(car->Pos.x));
        PutLe32(pos + 4, uint32_t(car->Pos.y));
        PutLe32(pos + 8, uint32_t(car->Pos.z));
        crc = CrcBytes(crc, pos, 12);
    }
    return crc;
}
