// Stand-ins for services of the replay subsystem that is not built yet: the replay list
// screen and the multiplayer replay. Each does the least that lets its callers run.
#include "replay/replaystate.h"

#include "replay/replaylist.h"

int ReplayScreenIdle()
{
    return 0;
}

#include "replay/sprrecord.h"

int MprPlayFrame(int32_t)
{
    return 1;
}
#include "replay/recording.h"

void MprStartRecording(int) {}
int MprRecording = 0;
const char* MprRecordingName()
{
    return "";
}
void MprFinish() {}
bool MprSaveAs(const char*, int)
{
    return false;
}
