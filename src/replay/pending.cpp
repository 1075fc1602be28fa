// Stand-ins for services of the replay subsystem that is not built yet. Each does the least
// that lets its callers run; the issue that builds replays replaces this file.
#include "replay/replaystate.h"

#include "replay/replaylist.h"

int ReplayScreenIdle()
{
    return 0;
}

#include "replay/sprrecord.h"

int SprRecording = 0;
void SprWriteControls(int, const uint8_t*, int) {}
void SprWriteCheck(uint32_t) {}
int SprPlayFrame(int32_t, int)
{
    return 1;
}
int MprPlayFrame(int32_t)
{
    return 1;
}
#include "replay/recording.h"

void SprStartRecording() {}
void MprStartRecording(int) {}
bool SprAutoSave(char*, int)
{
    return false;
}
void SprDeleteTemporary(const char*) {}
