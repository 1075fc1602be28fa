// The synchronisation check: every machine folds the state that must agree across the session
// into a 20-byte record from the seed of the host's request, so that the host can name the
// parts in which a guest has drifted.
#pragma once

#include <cstdint>

inline constexpr int SYNC_RECORD_BYTES = 20;
inline constexpr int SYNC_SECTIONS = 15;
inline constexpr int RACE_RULES_BYTES = 204;
inline constexpr int CAR_RULES_BYTES = 544;

// The pending end, restart or qualify decided by a vote (0 none) and the ticks left until it
// happens; run by the vote step.
extern int SessionAction;
extern int SessionActionCountdown;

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
