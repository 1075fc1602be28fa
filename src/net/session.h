// Game-packet senders of the multiplayer session.
//
// Declared so far: what the vehicle physics calls (mileage, impact and condition packets).
// The multiplayer issues complete the bundle and the connections. MpModeOn and IsHost are in
// net/hostsetup.h.
#pragma once

#include <cstdint>

#include "net/bundle.h"  // QueueGamePacket
#include "net/hostsetup.h"

struct Screen;

// Non-zero unless the lag check is on and the measured lag is 200 or more.
int LagOk();
// On the host handles the packet locally as coming from connection 0; on a guest sends it
// to the host as a direct packet.
void SendToHost(const uint8_t* bytes, int length);
// Sends a packet straight to connection conn (on a guest 0 is the host), outside the bundle.
void SendDirectPacket(int conn, const uint8_t* bytes, int length);

// The session's end and leaving, as the race screen's frame asks for them.
extern int SessionEnding;  // the multiplayer session is ending
extern int NetLinkLost;    // the link to the host is lost
extern int AutoJoinRace;   // join the race as soon as no local player is in it
void LeaveHost();          // a guest asks to leave; the host closes the session
void SendLagReport();      // once per tick
void EmergencyRestartCheck();
void SendCarState();  // the own cars' state to the peers
void CountLateFrame();
// Qualifying: set while the qualifying time runs; the race screen clears it when it is over.
extern int QualifyingTimeFlag;
// --- What the race session asks of the multiplayer session ---
// Clears every connection's in-race vote and the decided vote kind.
void ResetConnsForRace();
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
// Tells the session what the player changed in the profile (the options' Driver tab): the
// name when it differs from previousName, the pose, helmet skin and driving side when they
// differ. 1 when accepted; 0 when refused (a guest is connecting, or the name is taken), the
// reason told in the screen's dialog or the message list.
int SendPlayerChanges(Screen* screen, const char* previousName, int profileSwitched,
                      int previousPose, int skinChanged, int previousSide);
// The user's requests in a running session: join the race, go to the pits, spectate, and
// votes to restart, qualify and end.
void TryJoinRace();
// The start area is occupied, so a car cannot be put on it now (the join is refused).
int StartIsBlocked();
// Builds the local player's car look for that car and sends it as the player's car
// description; 0 when nothing was sent.
struct PlayerSlot;
int PlayerSlotJoin(PlayerSlot* slot, int flags, const char* carName);
void RequestEnterPits();
void RequestSpectate();
void RequestStartRace();
void RequestQualify();
void RequestEndRace();
// Agree to the running vote, or (the host) cancel it.
void SendVote();
void CancelVote();
