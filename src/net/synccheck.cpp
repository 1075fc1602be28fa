/*
 * Folds the shared session state into a short record of checksums and, on the host, uses it to
 * find guests whose simulation has drifted. HostSyncCheckStep queues a request with a random seed.
 * When the request is executed, HandleSyncRequest builds the record on each machine through
 * BuildSyncCheck, and a multiplayer guest queues its record back. HandleSyncReply then compares
 * that reply with the host's own record and lets the guest pass, resends its results or marks it
 * for removal. SyncHost carries the owed replies and timers between these steps, so a reply counts
 * only after a request has set its Pending mark.
 */
#include "net/synccheck.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/checksum.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/session.h"
#include "net/bundle.h"
#include "net/connrecord.h"
#include "net/sessionutil.h"
#include "physics/car.h"
#include "physics/carstate.h"
#include "race/carrace.h"
#include "race/packettypes.h"
#include "race/racerecord.h"
#include "race/session.h"
#include "track/world.h"

int SessionAction = 0;
int SessionActionCountdown = 0;
SyncCheckSources SyncSources;
uint8_t SyncCheckRecord[SYNC_RECORD_BYTES] = {};
uint32_t SyncRunningCrc = 0;
uint32_t SyncCheckTick = 0;

namespace {

// The exact bit pattern is hashed, so there is no tolerance: even 0.0 and -0.0 count as different.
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

// A non-null source must hold at least n bytes, as the length comes from the caller alone.
uint32_t Block(uint32_t crc, const uint8_t* bytes, int n)
{
    return bytes ? CrcBytes(crc, bytes, n) : ZeroBlock(crc, n);
}

bool Live()
{
    return GameMode == GAME_MODE_LIVE;
}

// Outside a live session or without a world the value passes through unchanged, so the WIND
// section, which starts from 0, stays 0. The RACE section folds the wind too, so a wind drift can
// show under both names.
uint32_t WindCheck(uint32_t crc)
{
    if (!Live() || !TrackWorld)
        return crc;
    crc = CrcDword(crc, FloatBits(TrackWorld->WindDir));
    return CrcDword(crc, FloatBits(TrackWorld->WindStrength));
}

// Indexed by section number, so the order must match the checks array in BuildSyncCheck. The
// leading space separates the names when HandleSyncReply joins them.
const char* const kSectionNames[SYNC_SECTIONS] = {
    " COUNT", " MPSYS", " CONNS", " VOTE", " READY", " RACE", " PLY", " COL",
    " SET",   " WIND",  " OBJS",  " CAR",  " WHL",   " ENG",  " RES",
};

}  // namespace

int NoActionImminent()
{
    // With an action pending, 199 ticks left gives 0 and 200 still gives 1; without one the
    // countdown is ignored.
    return SessionAction != 0 && SessionActionCountdown < 200 ? 0 : 1;
}

const char* SyncSectionName(int section)
{
    return section >= 0 && section < SYNC_SECTIONS ? kSectionNames[section] : "";
}

void BuildSyncCheck(uint32_t start, uint8_t out[SYNC_RECORD_BYTES])
{
    // Zeros matter here: the player and car sections are accumulated slot by slot, and stay 0 when
    // there is no race, player or car to fold.
    uint32_t checks[SYNC_SECTIONS] = {};
    const RaceRecord* race = CurrentRace;
    const int conns = ConnRecordCount < MAX_CONNS ? ConnRecordCount : MAX_CONNS;

    // The first argument is the running value, so the executed tick acts as the start value and
    // machines must build the record at the same tick to agree.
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
        // Ready marks are added, not hashed: marks 1, 0 and 1 give a section value of 2.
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
    // Cars are folded in slot order and each result depends on those before it, so the same cars
    // in different slots are expected to differ.
    if (race && Live())
        for (int i = 0; i < race->PlayerCount && i < MAX_PLAYERS; ++i)
            if (const Car* car = race->Slots[i].Car) {
                CarPhysicsChecksum(*car, checks[11], checks[12], checks[13]);
                CarRaceChecksum(*car, checks[14]);
            }

    uint32_t running = start;
    out[0] = PKT_SYNC_REPLY;
    // The record carries the low byte of each section, while the running value takes in all 32
    // bits. The 15 bytes fill 1..15, which leaves 16..19 for the running value.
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
    // The host keeps its record for comparing replies and queues none. Outside multiplayer the
    // record is built and nothing more happens.
    if (MpModeOn && IsHost) {
        SyncCheckTick = ExecutedTick;
        SyncHost.OwnValid = 1;
        return;
    }
    if (MpModeOn)
        QueueGamePacket(SyncCheckRecord, SYNC_RECORD_BYTES);
}

SyncHostState SyncHost;
SyncHookTable SyncHooks;

// HandleSyncReply bounds conn by MAX_CONNS and then indexes the SyncHost arrays with it, so the
// two sizes must stay equal.
static_assert(MAX_SYNC_CONNS == MAX_CONNS, "one sync state per connection record");

namespace {

int SyncConnCount()
{
    return ConnRecordCount < MAX_CONNS ? ConnRecordCount : MAX_CONNS;
}

// The host's text line to every guest: kind for the guest it is about, 0 for the others.
void TellGuests(const char* text, int about, int kind)
{
    if (!SyncHooks.HostText)
        return;
    for (int c = 0; c < SyncConnCount(); ++c)
        if (c != LocalConnIndex)
            SyncHooks.HostText(c, c == about ? kind : 0, text);
}

}  // namespace

void ResetSyncCheck()
{
    SyncHost = SyncHostState{};
}

void ResetSendTimer()
{
    // The due tick is overwritten, not only pushed back: a check due at 6200 moves up to 5300 when
    // this runs at tick 5100.
    SyncHost.NextCheckTick = ExecutedTick + 200;
}

uint32_t SyncDifferences(const uint8_t own[SYNC_RECORD_BYTES],
                         const uint8_t reply[SYNC_RECORD_BYTES])
{
    uint32_t bits = 0;
    for (int s = 0; s < SYNC_SECTIONS; ++s)
        if (own[1 + s] != reply[1 + s])
            bits |= 1u << s;
    // This catches drift that the low bytes hide: section values 0x1234 and 0x5634 both send 0x34,
    // but feed different values into the running one.
    if (GetLe32(own + 16) != GetLe32(reply + 16))
        bits |= 1u << SYNC_SECTIONS;
    return bits;
}

void HandleSyncReply(int conn, const uint8_t* packet)
{
    if (!MpModeOn || !IsHost || conn < 0 || conn >= MAX_CONNS)
        return;
    SyncHostState& h = SyncHost;
    ConnRecord& sender = Conns[conn];
    char text[160];
    if (!h.Pending[conn]) {
        std::snprintf(text, sizeof text, "%s^8 - Unexpected Sync Reply", sender.Nickname);
        AddMessage(text, MSG_COLOUR_ERROR);
        return;
    }
    // The debt is settled before the tests below, so a reply that arrives while checks are on hold
    // is dropped without later counting as late.
    h.Pending[conn] = 0;
    if (!h.OwnValid || ExecutedTick <= h.NoCheckBefore || h.Held || conn == LocalConnIndex)
        return;
    const uint32_t diff = SyncDifferences(SyncCheckRecord, packet);
    const uint32_t sections = diff & ((1u << SYNC_SECTIONS) - 1);
    if (!diff) {
        h.EverInSync[conn] = 1;
        return;
    }
    char list[120] = "";
    if (sections) {
        // All 15 names together take 72 characters, so the list fits its buffer; check this again
        // when adding a section.
        for (int s = 0; s < SYNC_SECTIONS; ++s)
            if (sections & (1u << s))
                std::strncat(list, SyncSectionName(s), sizeof list - std::strlen(list) - 1);
    } else {
        // No section byte differs, only the running value.
        std::strcpy(list, " MAIN");
    }
    const uint32_t results = 1u << (SYNC_SECTIONS - 1);
    // The running value normally differs along with RES, giving 0xC000, so the test uses the
    // masked sections, 0x4000. After five resends, or once the guest has been in step, the same
    // drift leads to removal.
    if (!h.EverInSync[conn] && sections == results && h.Resends[conn] < SYNC_RESULT_RESENDS) {
        ++h.Resends[conn];
        if (NetworkDebug)
            AddMessageInt("JOOS : Resync RES (%d)", h.Resends[conn], MSG_COLOUR_ERROR);
        if (SyncHooks.ResendRaceStates)
            SyncHooks.ResendRaceStates(conn);
        // Brings the next check to 200 ticks from now, so that the resent results are soon tested.
        ResetSendTimer();
        return;
    }
    sender.KickByte = SYNC_KICK_REASON;
    const bool ever = h.EverInSync[conn] != 0;
    std::snprintf(text, sizeof text, "%c %s^1 : %s -%s", char(155), sender.Nickname,
                  ever ? "OOS" : "JOOS", list);
    AddMessage(text, MSG_COLOUR_ERROR);
    TellGuests(text, conn, ever ? 3 : 2);
}

void HostSyncCheckStep()
{
    if (!MpModeOn || !IsHost)
        return;
    SyncHostState& h = SyncHost;
    if (ExecutedTick >= h.NextCheckTick && GuestConnecting)
        ResetSendTimer();
    const int bundleBytes = Bundle.Frame[0] - BUNDLE_HEAD_BYTES;
    if (bundleBytes < 64 && ExecutedTick >= h.NextCheckTick) {
        for (int c = 0; c < SyncConnCount(); ++c) {
            // A guest already marked for removal is skipped, so its missing reply does not hold up
            // checks for the others.
            if (c == LocalConnIndex || !h.Pending[c] || Conns[c].KickByte)
                continue;
            if (ExecutedTick - h.LastSentTick > SYNC_LATE_TICKS) {
                h.Pending[c] = 0;
                char text[64];
                std::snprintf(text, sizeof text, "%c %s^1 : Sync Late", char(155),
                              Conns[c].Nickname);
                // An index of -1 matches no guest, so everyone, the late guest included, gets the
                // line as kind 0.
                TellGuests(text, -1, 0);
                Conns[c].KickByte = SYNC_KICK_REASON;
            }
            // Postpones the new request while a reply is owed. For a request sent at tick 1000 and
            // first looked at again at 2200, looks every 200 ticks find the guest late at 3200,
            // since 2000 ticks at 3000 is not yet over the limit.
            ResetSendTimer();
        }
    }
    if (ExecutedTick < h.NextCheckTick || ExecutedTick <= h.NoCheckBefore || h.Held)
        return;
    // The seed comes from the host's own generator: the guests only fold it in.
    const uint32_t high = uint32_t(NextRandom(&FrameRandom));
    // The two draws stand in separate statements because C++ does not fix the order in which
    // operands of | are evaluated.
    const uint32_t seed = (high << 16) | uint32_t(NextRandom(&FrameRandom));
    uint8_t request[8];
    BuildSyncRequest(seed, request);
    // Replies become owed only if the request was really queued; otherwise guests would be found
    // late for a request they never got. The next attempt is set 1200 ticks ahead either way.
    if (QueueGamePacketChecked(request, 8)) {
        h.LastSentTick = ExecutedTick;
        for (int c = 0; c < SyncConnCount(); ++c)
            h.Pending[c] = c != LocalConnIndex;
    }
    h.NextCheckTick = ExecutedTick + SYNC_CHECK_TICKS;
}
