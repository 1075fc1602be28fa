// The race actions of the game stream (packet 17) and the host's refusal of early restarts.
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/session.h"
#include "core/strings.h"
#include "net/connrecord.h"
#include "net/hostsetup.h"
#include "net/session.h"
#include "net/synccheck.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "race/carrace.h"
#include "race/packetqueue.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "racescreen/racescreen.h"
#include "racescreen/raceservices.h"
#include "racescreen/racestart.h"
#include "sound/sound.h"

namespace {

constexpr int MSG_TOO_EARLY = 55;
constexpr int MSG_STILL_RACING = 56;
constexpr uint8_t PKT_GUEST_TEXT = 43;

// The English text of the numbered messages a host sends a guest.
const char* GuestMessageText(int code)
{
    // Unknown codes give an empty string, not null, so the result can go straight into a "%s"
    // format.
    switch (code) {
    case MSG_TOO_EARLY: return "Too early to restart race";
    case MSG_STILL_RACING: return "Some people are still racing";
    default: return "";
    }
}

bool HostOrAdmin(int conn)
{
    // Connection 0 passes without a look-up. Any other number is range-checked before it indexes
    // Conns, so a negative or too large one is simply refused.
    return conn == 0 || (conn > 0 && conn < MAX_CONNS && Conns[conn].Admin);
}

// Counts distinct connections, not players: slots with Conn 0, 0 and 5 give 2. RestartRefusalCode
// uses this to let a restart through when fewer than two connections have players.
int ConnsWithPlayers()
{
    if (!CurrentRace)
        return 0;
    // Conn is read as a uint8_t, so 256 entries cover every possible index.
    bool seen[256] = {};
    int n = 0;
    for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
        const uint8_t c = CurrentRace->Slots[i].Join.Conn;
        if (!seen[c]) {
            seen[c] = true;
            ++n;
        }
    }
    return n;
}

// A player leaves the race (spectating or retiring): mileage and the master's user record
// for a human, the sample, the car and then the slot.
// A false start's message names the penalty and what followed it.
void PlayerLeaves(int slotIndex, bool withSample, const char* message, bool falseStart)
{
    RaceRecord& race = *CurrentRace;
    PlayerSlot& slot = race.Slots[slotIndex];
    ShowNotRecording();
    char name[sizeof slot.Join.Name];
    // The whole field is copied and its last byte forced to zero, so a name that fills the field
    // still ends inside the buffer.
    std::memcpy(name, slot.Join.Name, sizeof name);
    name[sizeof name - 1] = 0;
    // The mileage, user record and sample all read the car or its slot, so they must come before
    // RemoveRaceCar. A slot without a car skips straight to the message.
    if (slot.Car) {
        if (PlayerIsHuman(slot.Join.Type)) {
            SendCarMileage(*slot.Car);
            MasterSendConnUser(slot.Join.Conn);
        }
        if (withSample)
            PlayUiSample(slot.Car->IsRemote ? 2 : 4);
        RemoveRaceCar(slotIndex);
    }
    if (message) {
        char line[128];
        // The message is itself the format string. The false start text has three "%s" and the
        // others one, so falseStart must match the text passed in.
        if (falseStart)
            std::snprintf(line, sizeof line, message, DisplayText(name), "FALSE START", "SPECTATE");
        else
            std::snprintf(line, sizeof line, message, DisplayText(name));
        AddMessage(line, MSG_COLOUR_NORMAL);
    }
    // This comes last because slot is a reference into the race's own array, and the steps above
    // read through it.
    RemovePlayerSlot(race, slotIndex);
}

// Returns a format for PlayerLeaves, or null for reason 0, which makes the player leave without a
// message. An unknown reason counts as not finishing. Reason 4 takes three strings, and RaceAction
// sets falseStart for exactly that value.
const char* LeaveMessage(int reason)
{
    switch (reason) {
    case 0: return nullptr;
    case 2: return "%s^8 took the wrong route";
    case 3: return "%s^8 drove into a restricted area";
    case 4: return "%s^8 - %s - %s";
    default: return "%s^8 did not finish";
    }
}

}  // namespace

bool RaceActionAllowed(int conn, const uint8_t* packet)
{
    if (!packet || conn < 0 || conn >= MAX_CONNS)
        return false;
    switch (packet[1]) {
    case ACTION_SPECTATE:
    case ACTION_LEAVE_RACE:
    case ACTION_TO_PIT_LANE: {
        // Connection 0 may act on any player id, even one without a slot; RaceAction then finds no
        // slot and does nothing. Other connections must own the slot named by packet[2].
        if (conn == 0)
            return true;
        const int slot = CurrentRace ? FindSlotById(*CurrentRace, packet[2]) : -1;
        return slot >= 0 && CurrentRace->Slots[slot].Join.Conn == conn;
    }
    // Cancelling everyone's votes is the host's answer to a refused vote.
    case ACTION_VOTE_CANCELLED:
    case ACTION_ALL_TO_PIT_LANE:
    case ACTION_CLEAR_CONTROL_TEXT: return HostOrAdmin(conn);
    // Votes, replay speed actions and unknown numbers pass from any connection in range.
    default: return true;
    }
}

// Returns 0 when the restart may stand, else the number of the message for the guest. The time
// limits are checked first and the cars on track last.
int RestartRefusalCode(int conn)
{
    if (!CurrentRace || conn == 0 || !MpModeOn || !IsHost || VoteResult != VOTE_NONE ||
        SessionKind != SESSION_RACE || ConnsWithPlayers() < 2)
        return 0;
    const RaceRecord& race = *CurrentRace;
    // Steps are hundredths and the start delay is in seconds. With StepCount 3500 and StartDelay 5
    // the result is 3000, or 30 s, which a HostRestartMin of 60 refuses as 3000 < 6000. Before the
    // start the value is negative, which the signed 64-bit type allows.
    const int64_t sinceStart = int64_t(race.StepCount) - 100 * int64_t(race.StartDelay);
    if (race.ResultCount == 0)
        return sinceStart < 100 * int64_t(HostRestartMin) ? MSG_TOO_EARLY : 0;
    // The first finisher's total time counts from the start, in hundredths as the steps do.
    if (sinceStart - int64_t(race.Results[0].TotalTime) < 100 * int64_t(HostRestartEnd))
        return MSG_TOO_EARLY;
    // Only cars on the grid list, without a finished result, not going the wrong way and faster
    // than their PathSpeedRef count as racing. A single such car does not hold up the restart,
    // since the refusal needs more than one.
    int racing = 0;
    for (int i = 0; i < race.PlayerCount && i < MAX_PLAYERS; ++i) {
        const Car* car = race.Slots[i].Car;
        if (!car)
            continue;
        const RaceCarState* state = RaceCarStateOf(car);
        if (state && state->OnGrid && !RaceOf(car).ResultDone && RaceOf(car).WrongWaySteps == 0 &&
            car->Speed > RaceOf(car).PathSpeedRef)
            ++racing;
    }
    return racing > 1 ? MSG_STILL_RACING : 0;
}

void RefuseGuestAction(int conn, int code)
{
    // The cancel goes through the game stream, so it comes back as a race action that clears the
    // votes, while the text below goes to the one guest alone.
    uint8_t cancel[4] = {PKT_RACE_ACTION, ACTION_VOTE_CANCELLED, 0, 0};
    RaceQueuePacket(cancel, 4);
    uint8_t packet[68] = {PKT_GUEST_TEXT, 0, 0, 0};
    // Four header bytes plus 64 of text make the 68. Longer text is cut to 63 characters and a
    // zero.
    std::snprintf(reinterpret_cast<char*>(packet + 4), 64, "%s", GuestMessageText(code));
    if (RacePackets.SendToConn)
        RacePackets.SendToConn(conn, packet, 68);
}

bool RaceAction(RaceScreenRec* screen, const uint8_t* packet, int conn)
{
    // The timer is reset before the permission test, so a refused action resets it too.
    ResetSendTimer();
    if (!RaceActionAllowed(conn, packet))
        return false;
    const int action = packet[1];
    // Stays -1 without a race or a matching player, which the player actions below test before
    // touching a slot.
    const int slotIndex = CurrentRace ? FindSlotById(*CurrentRace, packet[2]) : -1;
    switch (action) {
    case ACTION_VOTE_END: VoteNotice(conn, VOTE_END, "%s^8 voted to END RACE"); break;
    case ACTION_VOTE_RESTART: {
        VoteNotice(conn, VOTE_RESTART, "%s^8 voted to RESTART");
        // The vote is noted first and judged afterwards, so a refusal's cancel packet follows the
        // vote it withdraws.
        const int code = RestartRefusalCode(conn);
        if (code)
            RefuseGuestAction(conn, code);
        break;
    }
    case ACTION_VOTE_QUALIFY: VoteNotice(conn, VOTE_QUALIFY, "%s^8 voted to QUALIFY"); break;
    case ACTION_REPLAY_SLOWER:
        if (screen && screen->WatchOnly)
            ReplaySlower();
        break;
    case ACTION_REPLAY_FASTER:
        if (screen && screen->WatchOnly)
            ReplayFaster();
        break;
    case ACTION_SPECTATE:
        if (slotIndex >= 0)
            PlayerLeaves(slotIndex, false, "%s^8 joined the spectators", false);
        break;
    case ACTION_VOTE_CANCELLED:
        AddMessage("Vote cancelled", MSG_COLOUR_NORMAL);
        ResetConnsForRace();
        break;
    case ACTION_LEAVE_RACE:
        if (slotIndex >= 0) {
            const int reason = packet[3];
            PlayerLeaves(slotIndex, true, LeaveMessage(reason), reason == 4);
        }
        break;
    case ACTION_TO_PIT_LANE:
        if (slotIndex >= 0 && screen && CurrentRace->Slots[slotIndex].Car) {
            // packet[3] only decides whether the move is announced; the car is reset either way.
            if (packet[3]) {
                char line[96];
                std::snprintf(line, sizeof line, "%s^8 returned to the pit lane",
                              DisplayText(CurrentRace->Slots[slotIndex].Join.Name));
                AddMessage(line, MSG_COLOUR_NORMAL);
            }
            ResetCarToPits(*screen, slotIndex);
        }
        break;
    case ACTION_ALL_TO_PIT_LANE:
        if (screen && CurrentRace) {
            for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i)
                if (CurrentRace->Slots[i].Car)
                    ResetCarToPits(*screen, i);
            if (packet[3])
                AddMessage("All cars returned to the pit lane", MSG_COLOUR_NORMAL);
        }
        break;
    case ACTION_CLEAR_CONTROL_TEXT:
        if (CurrentRace)
            for (int i = 0; i < CurrentRace->PlayerCount && i < MAX_PLAYERS; ++i) {
                const PlayerSlot& slot = CurrentRace->Slots[i];
                // A packet[2] of 0 addresses every car, any other value just the player with that
                // id.
                if (!slot.Car || (packet[2] != 0 && slot.Join.PlayerId != packet[2]))
                    continue;
                RaceCarState* state = RaceCarStateOf(slot.Car);
                if (state)
                    state->ControlPending = 0;
            }
        break;
    default: break;
    }
    return true;
}
