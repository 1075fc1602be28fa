// Stand-ins for services of the replay subsystem that is not built yet. Each does the least
// that lets its callers run; the issue that builds replays replaces this file.
#include "replay/replaystate.h"

#include "replay/replaylist.h"

int ReplayScreenIdle()
{
    return 0;
}

#include "replay/recording.h"

void SprStartRecording() {}
void MprStartRecording(int) {}
bool SprAutoSave(char*, int)
{
    return false;
}
void SprDeleteTemporary(const char*) {}
