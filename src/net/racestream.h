// The stream handlers of race control that the layouts, the pit lane and the penalties use:
// layout objects and blocks (45, 46), pit stops (60), penalties (66), pit setups (67), race
// flags (70), pit requests (75), stop times (76) and pit-lane messages (77).
// HandleStatePacket has checked the type, the length and the sender before they run.
#pragma once

#include <cstdint>

#include "net/statepacket.h"

StatePacketResult HandleRaceControlPacket(int conn, const uint8_t* packet);

// Fills the layout module's hooks with the bundle, the race record and the interface sample.
void NetInstallLayoutHooks();
