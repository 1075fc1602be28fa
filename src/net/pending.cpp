// Stand-ins for services of the multiplayer subsystem that is not built yet. Each does the
// least that lets its callers run; the issue that builds multiplayer replaces this file.
#include <cstdio>

#include "net/bans.h"
#include "net/connections.h"
#include "net/hostlist.h"
#include "net/hostwindow.h"
#include "net/skins.h"
#include "net/update.h"

volatile int SkinDownloadReady = 0;

void ConnTableLockInit() {}

int IsMultiplayerHost()
{
    return 0;
}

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
