// Multiplayer session state and the game-packet senders.
//
// Declared so far: what the vehicle physics reads and calls (mileage, impact and condition
// packets). The multiplayer issues complete the session, the bundle and the connections.
#pragma once

#include <cstdint>

// Multiplayer mode is on; this machine hosts the session.
extern int MpModeOn;
extern int IsHost;

// Non-zero unless the lag check is on and the measured lag is 200 or more.
int LagOk();
// Appends a game packet to the outgoing per-tick bundle (nothing while a replay plays).
void QueueGamePacket(const uint8_t* bytes, int length);
// On the host handles the packet locally as coming from connection 0; on a guest sends it
// to the host as a direct packet.
void SendToHost(const uint8_t* bytes, int length);
