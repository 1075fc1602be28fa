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

#include <cstring>

#include "platform/audio/audio.h"
#include "sound/music.h"
#include "sound/sound.h"

int SoundState = 0;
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
void SoundFail(const char*, int) {}
void SoundError(const char*, int) {}
// Clears and starts the buffer through the output layer, so that the music stream plays
// before the sound layer lands.
int ClearAndPlayBuffer(AudioBuffer* buffer, int frames, int clear, int play)
{
    if (clear) {
        void* p1 = nullptr;
        int n1 = 0;
        if (AudioLock(buffer, 0, frames * 4, &p1, &n1, nullptr, nullptr) != 0)
            return 0;
        std::memset(p1, 0, size_t(n1));
        if (AudioUnlock(buffer, p1, n1, nullptr, 0) != 0 || AudioSetPosition(buffer, 0) != 0)
            return 0;
    }
    return !play || AudioPlay(buffer, true) == 0 ? 1 : 0;
}
void JukeboxEnable(int) {}
void CarStreamStop() {}
void ResetSoundListener() {}
