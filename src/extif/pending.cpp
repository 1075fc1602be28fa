// Stand-ins for services of the outside-program interfaces that are not built yet. Each does
// the least that lets its callers run; the issue that builds them replaces this file.
#include "extif/zorud.h"

int ZoRudPort = 0;
int ZoRudSavedSpeedupOpt = -1;

void ZoRudStart() {}

int ZoRudTimeStopped = 0;

void ZoRudStop() {}

int ZoRudConnected()
{
    return 0;
}
void ZoRudIntervalSend() {}
void ZoRudLocalButtonsKey() {}
void ZoRudHostButtonsKey() {}
void ZoRudSendRaceLeft() {}

#include "extif/udpfeeds.h"

void ZuzUzaConnect() {}
void ZuzUzaClose() {}
int ZuzUzaConnected()
{
    return 0;
}
void ZuzUzaSendCar(const Car*) {}
void RorEvuzeConnect() {}
void RorEvuzeClose() {}
int RorEvuzeConnected()
{
    return 0;
}
void RorEvuzeSendCar(const Car*) {}
void SendZoRudRaceStart() {}
void SendZoRudVoteAction(int) {}
void SendZoRudVoteNotify(int, int) {}
void SendZoRudReplayInfo(int) {}
bool IsZoRudPrefix(int)
{
    return false;
}
void SendZoRudMsgOut(int, int, int, int, const char*) {}
