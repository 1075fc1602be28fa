// Stand-ins for services of sound and music that are not built yet. Each does the least that
// lets its callers run, as if no sound were playing; the issues that build the sound
// replace this file.
#include "sound/carsound.h"

int SoundClipping = 0;
void StreamSoundBlock(PhysList*, int) {}
int CarSoundRunning()
{
    return 0;
}

#include "sound/music.h"
#include "sound/sound.h"

void ResetSoundListener() {}
