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

// --- What the race session asks of the multiplayer session ---
// Clears every connection's in-race vote and the decided vote kind.
void ResetConnsForRace();
// Starts the bundle's send interval afresh.
void ResetSendTimer();
// The host sends the start order of the next session.
void SendStartOrder();
// Tells the master server the session's laps and qualifying minutes.
void SendTrackChange(int laps, int minutes);
// A record for the master server: type and bytes.
void SendMasterFrame(int type, const uint8_t* bytes, int length);
// The connection's user record (type 18) for the master server.
void MasterSendConnUser(int conn);
// This machine hosts a session listed on the master server.
int IsOnlineHost();
// Refreshes the first local player's car-type flags.
void SetCarTypeFlags();
// The user's requests in a running session: join the race, go to the pits, spectate, and
// votes to restart, qualify and end.
void TryJoinRace();
void RequestEnterPits();
void RequestSpectate();
void RequestStartRace();
void RequestQualify();
void RequestEndRace();
