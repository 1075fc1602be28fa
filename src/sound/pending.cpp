// Stand-ins for services of the sound subsystem that is not built yet. Each does the least
// that lets its callers run; the issue that builds sound replaces this file.
#include "sound/music.h"
#include "sound/sound.h"

int SoundOn = 0;
int MusicPlaying = 0;

void SoundInit() {}

void SoundShutdown()
{
    SoundOn = 0;
}

void SoundFinal()
{
    SoundOn = 0;
}

void PlayUiSample(int) {}
void MusicUpdate() {}
