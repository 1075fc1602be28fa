// Stand-ins for services of sound and music that are not built yet. Each does the least that
// lets its callers run, as if no sound were playing; the issues that build the sound
// replace this file.
#include "sound/carsound.h"
#include "sound/volume.h"

SampleWave SampleTable[SAMPLE_COUNT];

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

int SoundState = 0;
int MusicPlaying = 0;
int MusicExternal = 0;
AudioBuffer* MusicBuffer = nullptr;
uint8_t* MusicWindow = nullptr;

void SoundStartup() {}
void SoundInit() {}

void SoundShutdown()
{
    SoundState = 0;
}

void SoundFinal()
{
    SoundState = 0;
}

void PlayUiSample(int) {}
void MusicUpdate() {}

void MusicStop(int)
{
    MusicPlaying = 0;
}
void MusicPlayFile(const char*) {}
void MusicWindowRefill() {}
void SoundFail(const char*, int) {}
void SoundError(const char*, int) {}
int ClearAndPlayBuffer(AudioBuffer*, int, int, int)
{
    return 0;
}
void JukeboxEnable(int) {}
void CarStreamStop() {}
void ResetSoundListener() {}
