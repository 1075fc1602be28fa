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
void SendDirectPacket(int, const uint8_t*, int) {}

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
void LeaveHost() {}
// Offline there is no peer to tell and no name to clash with: every change is accepted.
int SendPlayerChanges(Screen*, const char*, int, int, int, int)
{
    return 1;
}
void SendVote() {}
void CancelVote() {}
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
#include "net/connrecord.h"
#include "net/sessionutil.h"
#include "race/packettypes.h"

// The votes are all the race needs cleared for a new session.
void ResetConnsForRace()
{
    InRaceVoteKind = 0;
    for (int i = 0; i < MAX_CONNS; ++i)
        Conns[i].InRaceVote = 0;
}

void SendStartOrder() {}
void SendTrackChange(int, int) {}
void SendMasterFrame(int, const uint8_t*, int) {}
void MasterSendConnUser(int) {}
int IsOnlineHost()
{
    return 0;
}
void SetCarTypeFlags() {}
void TryJoinRace() {}
int StartIsBlocked()
{
    return 0;
}
// Offline no car description travels: the garage closes and the next start takes the car.
int PlayerSlotJoin(PlayerSlot*, int, const char*)
{
    return 0;
}
void RequestEnterPits() {}
void RequestSpectate() {}

namespace {

// A vote travels as a race action in the game stream, offline too.
void QueueVote(int action)
{
    uint8_t packet[4] = {PKT_RACE_ACTION, uint8_t(action), 0, 0};
    QueueGamePacket(packet, 4);
}

}  // namespace

void RequestStartRace()
{
    QueueVote(1);
}
void RequestQualify()
{
    QueueVote(2);
}
void RequestEndRace()
{
    QueueVote(0);
}

// Without the download worker the skin queue stays empty.
int SkinQueueList(SkinQueueView*, int)
{
    return 0;
}
void SkinQueueDropWaiting(int) {}
