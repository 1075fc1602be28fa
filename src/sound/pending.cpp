// Stand-ins for services of sound and music that are not built yet. Each does the least that
// lets its callers run, as if no sound were playing; the issues that build the sound
// replace this file.
#include "sound/carsound.h"
#include "sound/volume.h"

void StreamSoundBlock(PhysList*, int) {}
int CarSoundRunning()
{
    return 0;
}
void SetMusicVolume() {}
void SetSoundVolume() {}
void SetCarVolume() {}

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

void MusicStop()
{
    MusicPlaying = 0;
}
void JukeboxEnable(int) {}
void CarStreamStop() {}
void ResetSoundListener() {}
