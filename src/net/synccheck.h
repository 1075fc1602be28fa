// The synchronisation check: every machine folds the state that must agree across the session
// into a 20-byte record from the seed of the host's request, so that the host can name the
// parts in which a guest has drifted.
#pragma once

#include <cstdint>

inline constexpr int SYNC_RECORD_BYTES = 20;
inline constexpr int SYNC_SECTIONS = 15;
inline constexpr int RACE_RULES_BYTES = 204;
inline constexpr int CAR_RULES_BYTES = 544;
inline constexpr int MAX_SYNC_CONNS = 48;  // the connection table's size

// The pending end, restart or qualify decided by a vote (0 none) and the ticks left until it
// happens; run by the vote step.
extern int SessionAction;
extern int SessionActionCountdown;
// 0 while a session action is pending with fewer than 200 ticks to go (work that the coming
// restart would throw away is skipped), else 1.
int NoActionImminent();

// State above the network layer that the check covers, pointed at by the shell at start-up.
// A null pointer counts as the neutral value: game speed 1.0, blocks of zeros.
struct SyncCheckSources {
    const float* GameSpeed = nullptr;
    const uint8_t* RaceRules = nullptr;               // RACE_RULES_BYTES
    const uint8_t* CarRules[2] = {nullptr, nullptr};  // CAR_RULES_BYTES each
};
extern SyncCheckSources SyncSources;

// The last record this machine built and its running value.
extern uint8_t SyncCheckRecord[SYNC_RECORD_BYTES];
extern uint32_t SyncRunningCrc;
// The executed tick of the last check request (the host compares replies against it).
extern uint32_t SyncCheckTick;

// Byte 0 the reply type, bytes 1..15 the low bytes of the sections (in order COUNT, MPSYS,
// CONNS, VOTE, READY, RACE, PLY, COL, SET, WIND, OBJS, CAR, WHL, ENG, RES), bytes 16..19 the
// running value that starts from start and folds each section's whole check.
void BuildSyncCheck(uint32_t start, uint8_t out[SYNC_RECORD_BYTES]);
// The name of a section (0..14) as the host's report prints it.
const char* SyncSectionName(int section);
// The seed of a check request, bytes 4..7 of the 8-byte request.
void BuildSyncRequest(uint32_t seed, uint8_t out[8]);
// The stream handler's part of a check request: every machine builds its record into
// SyncCheckRecord; a guest queues it as its reply, the host keeps it.
void HandleSyncRequest(const uint8_t* packet);

// The host's side of the check. Per connection: a reply is owed, the guest has answered in
// step at least once, and how often its results were sent again for a results-only drift.
struct SyncHostState {
    uint32_t NextCheckTick = 0;
    uint32_t NoCheckBefore = 0;  // a removed connection holds the checks for 800 ticks
    uint32_t LastSentTick = 0;
    uint8_t Held = 0;      // a guest joined the running race: no check until it asks for starts
    uint8_t OwnValid = 0;  // SyncCheckRecord holds the host's own check of the last request
    uint8_t Pending[MAX_SYNC_CONNS] = {};
    uint8_t EverInSync[MAX_SYNC_CONNS] = {};
    uint8_t Resends[MAX_SYNC_CONNS] = {};
};
extern SyncHostState SyncHost;

// What the host's check does through the transport, filled at start-up (empty = nothing).
struct SyncHookTable {
    // One host text line to guest conn: kind 3 its own out-of-sync notice, 2 the same for a
    // guest never in step, 0 a notice about another.
    void (*HostText)(int conn, int kind, const char* text) = nullptr;
    // The race states (results) sent to guest conn again.
    void (*ResendRaceStates)(int conn) = nullptr;
};
extern SyncHookTable SyncHooks;

inline constexpr uint32_t SYNC_CHECK_TICKS = 1200;  // between two checks
inline constexpr uint32_t SYNC_LATE_TICKS = 2000;   // a reply later than this removes the guest
inline constexpr int SYNC_RESULT_RESENDS = 5;
inline constexpr int SYNC_KICK_REASON = 5;  // the kick byte of a guest out of sync or late

// Clears the host's check state (a new multiplayer session).
void ResetSyncCheck();
// The next check is due 200 ticks from now; every state change of the stream calls it.
void ResetSendTimer();
// Bits 0..14: the sections of reply that differ from own; bit 15: the running value.
uint32_t SyncDifferences(const uint8_t own[SYNC_RECORD_BYTES],
                         const uint8_t reply[SYNC_RECORD_BYTES]);
// The host compares guest conn's reply with its own check: a guest in step is marked so; a
// guest whose only drift is in the results gets them again (up to 5 times, while it has never
// been in step); any other drift removes the guest (kick byte 5) with an "OOS" or "JOOS" line
// naming the sections, shown here and sent to every guest.
void HandleSyncReply(int conn, const uint8_t* packet);
// The host's check request before each bundle: guests that owe a reply for more than 2000
// ticks are removed ("Sync Late"); otherwise, when due and no reply is owed, a new seed goes
// out and every guest owes a reply.
void HostSyncCheckStep();
