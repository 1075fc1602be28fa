// Stand-ins for services of the multiplayer layer that is not built yet. Each does the least
// that lets its callers run, as if no session were connected; the multiplayer issues replace
// this file.
#include "net/session.h"

int MpModeOn = 0;
int IsHost = 0;

int LagOk() { return 1; }
void QueueGamePacket(const uint8_t*, int) {}
void SendToHost(const uint8_t*, int) {}
