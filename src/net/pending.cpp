// Stand-ins for services of the multiplayer subsystem that is not built yet. Each does the
// least that lets its callers run; the issue that builds multiplayer replaces this file.
#include <cctype>
#include <cstdio>

#include "app/config.h"
#include "net/hostsetup.h"
#include "net/session.h"
#include "screens/tracktable.h"

int HostQualMinutes = 0;
int HostLapsCode = 5;
int HostWind = 0;
int HostRestartMin = 60;
int HostRestartEnd = 30;
uint32_t HostCarsAllowed = 0xFFFFF;
char HostTracksFile[32];
char OnlinePassword[24];

void WelcomeTextLoad(const char*) {}

void DefaultTrack()
{
    std::snprintf(Cfg.mapName, sizeof Cfg.mapName, "%s", TrackTable[0].name);
    Cfg.config = 1;
    Cfg.flip = 0;
}

void TrackCodeText(char* out)
{
    int venue = TrackIndex(Cfg.mapName);
    const char* code = venue >= 0 ? TrackTable[venue].code : "??";
    std::snprintf(out, 8, "%c%c%d%s", std::toupper((unsigned char)code[0]),
                  std::toupper((unsigned char)code[1]), Cfg.config % 100, Cfg.flip ? "R" : "");
}

int ConnCount()
{
    return 1;
}

const char* ConnNickname(int index)
{
    return index == 0 ? Cfg.player.name : "";
}

int LagOk() { return 1; }
void QueueGamePacket(const uint8_t*, int) {}
void SendToHost(const uint8_t*, int) {}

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
