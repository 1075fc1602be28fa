// The stream handlers of the timing packets: a split (38) and a completed lap (39) of one car,
// run on every machine at the same tick, the sender's included.
#pragma once

#include <cstdint>

// Both need a race record, a race that has started (its step count at least the start delay)
// and a player with a car; anything else is handled as nothing.
void HandleSplitPacket(const uint8_t* packet);
void HandleLapPacket(const uint8_t* packet);
