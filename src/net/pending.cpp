// Stand-ins for services of the multiplayer subsystem that is not built yet. Each does only
// the least that lets its callers run, as a session with no peers; the issue that builds
// multiplayer replaces this file. The host's settings live in net/hostsetup.
#include <cstdio>

#include "core/session.h"
#include "net/bans.h"
#include "net/connections.h"
#include "net/hostlist.h"
#include "net/hostsetup.h"
#include "net/hostwindow.h"
#include "net/session.h"
#include "net/skins.h"
#include "net/update.h"

void WelcomeTextLoad(const char*) {}

int LagOk()
{
    return 1;
}
void SendToHost(const uint8_t*, int) {}

volatile int SkinDownloadReady = 0;

void ConnTableLockInit() {}

void RemoveAllConns() {}
void MarkHostLeaving() {}

int PositionsByUdp()
{
    return 0;
}

void RequestTcpPositions() {}
void BansLoad() {}
void SkinDownloadLocksInit() {}
void SkinDownloadDone() {}
void HostListClear() {}
void ReadUpdateConfig() {}

// The status page of a host without graphics is standard output.
void InitHostWindow()
{
    std::printf("Zynorace dedicated host\n");
    std::fflush(stdout);
}

void PaintHostWindow() {}
void UpdateHostWindow() {}
void HostWindowKey(int) {}

int SessionEnding = 0;
int NetLinkLost = 0;
int AutoJoinRace = 0;
void RequestEndRace() {}
void LeaveHost() {}
void TryJoinRace() {}
void SendLagReport() {}
void EmergencyRestartCheck() {}
void SendCarState() {}
void CountLateFrame() {}
void SkinFinishAllDownloads() {}
int SkinDownloadWaiting()
{
    return 0;
}
void SkinFinishDownload() {}
int QualifyingTimeFlag = 0;
