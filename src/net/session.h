// Game-packet senders of the multiplayer session.
//
// Declared so far: what the vehicle physics calls (mileage, impact and condition packets).
// The multiplayer issues complete the bundle and the connections. MpModeOn and IsHost are in
// net/hostsetup.h.
#pragma once

#include <cstdint>

#include "net/bundle.h"  // QueueGamePacket
#include "net/hostsetup.h"

// Non-zero unless the lag check is on and the measured lag is 200 or more.
int LagOk();
// On the host handles the packet locally as coming from connection 0; on a guest sends it
// to the host as a direct packet.
void SendToHost(const uint8_t* bytes, int length);
