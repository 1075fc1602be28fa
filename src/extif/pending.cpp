// Stand-ins for services of the outside-program interfaces that are not built yet. Each does
// the least that lets its callers run; the issue that builds them replaces this file.
#include "extif/zorud.h"

int ZoRudPort = 0;
int ZoRudSavedSpeedupOpt = -1;

void ZoRudStart() {}

int ZoRudTimeStopped = 0;

void ZoRudStop() {}

void SendZoRudRaceStart() {}
void SendZoRudVoteAction(int) {}
void SendZoRudVoteNotify(int, int) {}
