// Connections of a multiplayer session.
#pragma once

// Creates the lock of the connection table; once at start-up.
void ConnTableLockInit();
// Multiplayer is on, this machine hosts, and no replay is playing.
int IsMultiplayerHost();
// Removes every connection but the local one and closes them.
void RemoveAllConns();
// Marks the host as leaving the session.
void MarkHostLeaving();
// 1 while this guest's position updates travel by UDP.
int PositionsByUdp();
// Asks the host to send position updates over TCP.
void RequestTcpPositions();
