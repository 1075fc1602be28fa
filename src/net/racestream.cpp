/*
 * Carries out the race control packets of the stream on this machine. HandleRaceControlPacket
 * picks the handler by byte 0; the handlers that concern a player get the car through
 * PlayerWithCar and do nothing without one. They change the car's race and pit state and tell the
 * user by message or sound. Some also queue a further packet, which takes effect when it comes
 * through the stream in turn. NetInstallLayoutHooks stands apart from that path and gives the
 * layout code its access to the bundle and the race record.
 */
#include "net/racestream.h"

#include <cstdio>

#include "core/byteorder.h"
#include "core/messages.h"
#include "net/bundle.h"
#include "net/packets.h"
#include "net/racepackets.h"
#include "physics/car.h"
#include "race/carrace.h"
#include "race/pitlane.h"
#include "race/pitwork.h"
#include "race/racerecord.h"
#include "sound/sound.h"
#include "track/layout.h"

namespace {

// The player named by byte 1 with a car; null (the packet is ignored) otherwise.
PlayerSlot* PlayerWithCar(const uint8_t* p)
{
    PlayerSlot* slot = CurrentRace ? FindPlayerById(*CurrentRace, p[1]) : nullptr;
    return slot && slot->Car ? slot : nullptr;
}

bool RaceStarted()
{
    return CurrentRace && CurrentRace->StepCount >= CurrentRace->StartDelay * 100;
}

// The connection alone is not enough: AI drivers added from this machine carry it too, and they
// are treated like other people's cars here.
bool OwnPlayer(const PlayerSlot& slot)
{
    return slot.Join.Conn == LocalConnIndex && slot.Join.Type == PLAYER_LOCAL_HUMAN;
}

void NamedMessage(const PlayerSlot& slot, const char* what, int colour)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s : %s", slot.Join.Name, what);
    AddMessage(text, colour);
}

void Penalty(const uint8_t* p)
{
    PlayerSlot* slot = PlayerWithCar(p);
    const int penalty = p[2], reason = p[3];
    // The upper bound also protects the index into names below. A false start is the one reason
    // accepted before the start delay is over.
    if (!slot || penalty > PENALTY_45_SECONDS ||
        (!RaceStarted() && reason != PENREASON_FALSE_START))
        return;
    Car& car = *slot->Car;
    // Read before the new state is stored, because the messages for a cleared penalty depend on
    // which one it was.
    const int old = RaceOf(car).PenaltyState;
    const bool own = OwnPlayer(*slot);
    static const char* const names[] = {"",
                                        "DRIVE-THROUGH PENALTY",
                                        "DRIVE-THROUGH PENALTY",
                                        "STOP-GO PENALTY",
                                        "STOP-GO PENALTY",
                                        "30 SECOND TIME PENALTY",
                                        "45 SECOND TIME PENALTY"};
    // A penalty is cleared with a message in two cases: an admin removed an existing one, or a
    // drive-through or stop-go was served and the reason is 0. Otherwise the state changes
    // silently.
    if (penalty == PENALTY_NONE) {
        const char* served = old == PENALTY_DT_SERVE   ? "drive-through penalty"
                             : old == PENALTY_SG_SERVE ? "stop-go penalty"
                                                       : nullptr;
        if (old && reason == PENREASON_ADMIN) {
            NamedMessage(*slot, "PENALTY CLEARED", MSG_COLOUR_NORMAL);
            if (own)
                PlayUiSample(2);
        } else if (served && reason == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%s : completed %s", slot->Join.Name, served);
            AddMessage(text, MSG_COLOUR_NORMAL);
            if (own)
                PlayUiSample(2);
        }
    } else {
        NamedMessage(*slot, names[penalty], MSG_COLOUR_ERROR);
        if (own)
            PlayUiSample(4);
    }
    RaceOf(car).PenaltyState = uint8_t(penalty);
    RaceOf(car).PenaltyReason = uint8_t(reason);
    // A penalty to serve that arrives while the car is in the lane waits for its next visit.
    if (!car.IsRemote && car.PitState != PIT_OUTSIDE &&
        (penalty == PENALTY_DT_SERVE || penalty == PENALTY_SG_SERVE)) {
        // This handler runs on each machine, so just the one driving the car queues the follow-up;
        // without the IsRemote test every peer would add its own copy. The state stored above
        // stays until that packet runs.
        uint8_t again[4];
        BuildFourBytePacket(PKT_PENALTY, p[1], penalty - 1, reason, again);
        QueueGamePacket(again, 4);
        SendGameBundle(0);
    }
}

void RaceFlag(const uint8_t* p)
{
    PlayerSlot* slot = PlayerWithCar(p);
    PitCarState* s = slot ? PitStateOf(slot->Car) : nullptr;
    if (!s)
        return;
    // Bit 7 chooses between setting and clearing, the low four bits name the flags. With RaceFlags
    // at 5, a byte of 0x82 gives 7, and a following 0x01 clears bit 0 and leaves 6.
    if (p[2] & 0x80)
        s->RaceFlags = uint8_t(s->RaceFlags | (p[2] & 15));
    else
        s->RaceFlags = uint8_t(s->RaceFlags & (15 - (p[2] & 15)));
}

void PitStop(const uint8_t* p)
{
    PlayerSlot* slot = PlayerWithCar(p);
    if (!slot)
        return;
    // Only the request is cleared; WorkFlags keep what PitWork stored.
    if (PitCarState* s = PitStateOf(slot->Car))
        s->RequestFlags = 0;
    Car& car = *slot->Car;
    ++RaceOf(car).PitStops;
    if (!OwnPlayer(*slot)) {
        char text[64];
        std::snprintf(text, sizeof text, "%s^8 made a pit stop", slot->Join.Name);
        AddMessage(text, MSG_COLOUR_NORMAL);
    }
    // This must come before PitStopDone is set, since RequiredStopTooLate returns at once for a
    // car whose stop is done. The NextLine test leaves out a stop made before the first split of
    // the lap.
    if (RaceOf(car).PitStops == 1 && RaceOf(car).NextLine != TIMING_AFTER_LAP_LINE)
        RequiredStopTooLate(*slot);
    // A stop before the car's first timing line (before the start) does not count.
    if (RaceOf(car).LastTime != 0)
        RaceOf(car).PitStopDone = 1;
    ApplyPitStop(car, *slot, p[2] != 0);
}

void PitSetup(const uint8_t* p)
{
    PlayerSlot* slot = PlayerWithCar(p);
    if (!slot)
        return;
    if (OwnPlayer(*slot))
        AddMessage("Updated settings", MSG_COLOUR_NORMAL);
    ApplyPitSetup(*slot->Car, *slot, p + 4);
}

void PitWork(const uint8_t* p)
{
    PlayerSlot* slot = PlayerWithCar(p);
    PitCarState* s = slot ? PitStateOf(slot->Car) : nullptr;
    if (!s)
        return;
    // Both packet types carry one 32-bit value at byte 4: the work flags for a start, the stop's
    // duration otherwise.
    if (p[0] == PKT_PIT_START)
        s->WorkFlags = s->RequestFlags = GetLe32(p + 4);
    else
        s->StopDuration = GetLeI32(p + 4);
}

}  // namespace

StatePacketResult HandleRaceControlPacket(int conn, const uint8_t* packet)
{
    const bool local = conn == LocalConnIndex;
    switch (packet[0]) {
    case PKT_LAYOUT_OBJ:
        // STATE_BAD_LENGTH also reports a byte 1 out of range, and it is returned before the
        // packet has any effect.
        if (packet[1] > LAYOUT_CLEAR)
            return STATE_BAD_LENGTH;
        ReceiveObjectPacket(packet, local);
        break;
    case PKT_LAYOUT_BLOCK:
        if (packet[1] > LAYOUT_BLOCK_RECORDS)
            return STATE_BAD_LENGTH;
        ReceiveLayoutBlock(packet, local);
        // The host sends its next block once its own last one has run.
        if (local && LayoutRecordsToSend() > 0)
            SendLayoutBlock();
        break;
    case PKT_PIT_STOP: PitStop(packet); break;
    case PKT_PIT_SETUP: PitSetup(packet); break;
    case PKT_PENALTY: Penalty(packet); break;
    case PKT_RACE_FLAG: RaceFlag(packet); break;
    case PKT_PIT_START:
    case PKT_PIT_DONE: PitWork(packet); break;
    // Accepted without effect; falling to the default would report the type as not wired.
    case PKT_PIT_LANE: break;
    default: return STATE_NOT_WIRED;
    }
    return STATE_DONE;
}

void NetInstallLayoutHooks()
{
    LayoutHooks.Queue = QueueGamePacket;
    LayoutHooks.SendBundle = SendGameBundle;
    LayoutHooks.RefusalSample = [] { PlayUiSample(3); };
    // The hooks look at CurrentRace when they are called, so they can be installed before a race
    // record exists and stay valid when it is replaced.
    LayoutHooks.ClearQualifying = [] {
        if (CurrentRace)
            CurrentRace->QualMinutes = 0;
    };
    LayoutHooks.ClearResults = [] {
        if (CurrentRace)
            RaceResultsClear(*CurrentRace);
    };
    LayoutHooks.RaceLaps = [] { return CurrentRace ? int(CurrentRace->LapsCode) : 1; };
    LayoutHooks.SetRaceLaps = [](int laps) {
        // Limited before the cast to a byte: 300 becomes 238 rather than wrapping to 44, and -1
        // becomes 0.
        if (CurrentRace)
            CurrentRace->LapsCode = uint8_t(laps > 238 ? 238 : laps < 0 ? 0 : laps);
    };
}
