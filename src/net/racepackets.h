// The stream handlers of the timing packets: a split (38) and a completed lap (39) of one car,
// run on every machine at the same tick, the sender's included.
#pragma once

#include <cstdint>

struct PlayerSlot;

// Both need a race record, a race that has started (its step count at least the start delay)
// and a player with a car; anything else is handled as nothing.
void HandleSplitPacket(const uint8_t* packet);
void HandleLapPacket(const uint8_t* packet);

// The race's required pit stop made too late: a car driven here that still owes the stop in
// its last lap gets 30 seconds, or a stop-go when it already has a penalty (66, reason 6).
// The split handler asks at the car's first split of that lap, the pit-stop handler at a first
// stop made after it.
void RequiredStopTooLate(const PlayerSlot& slot);
// The car's timing point after the lap line (its next line then is the first split).
inline constexpr int TIMING_AFTER_LAP_LINE = 2;
// Byte 2 of the split packet for the first split of a lap.
inline constexpr int FIRST_SPLIT_NUMBER = 3;

// A car's timing handed over with the car (74): its timing line, lap flag, laps and the last
// time, lap start and race start; the race must have started.
void HandleTimingStatePacket(const uint8_t* packet);
// The damage, wear and fuel of a car driven on another machine (2); a car driven here keeps
// its own.
void HandleConditionPacket(const uint8_t* packet);

// Seconds added to a player's time (50): the race must have started unless the reason is a
// false start (3).
void HandleTimeAddedPacket(const uint8_t* packet);
// A car reset (80) on every machine: the player's car goes to the packet's spot.
void HandleCarResetPacket(const uint8_t* packet);
// The host refused a reset (79): the local player's car shows why.
void HandleResetRefusedPacket(const uint8_t* packet);
// The host's decision on a reset request that came direct from connection conn: length 24,
// resets allowed, the player one of conn's own with a car; the spot is checked and either the
// (possibly moved) request is queued into the stream or the refusal {79, id, code, 0}. 0 when
// the request was refused outright as bad (the caller rejects the sender), else 1.
int HostCarResetRequest(int conn, const uint8_t* packet, int length);
