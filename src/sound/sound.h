// Sound output and the interface samples.
#pragma once

extern int SoundOn;  // sound output is open

// Opens sound output and creates the music, car and sample buffers.
void SoundInit();
// Stops and releases them; sound is off until SoundInit.
void SoundShutdown();
// SoundShutdown plus freeing the samples and the music window, at exit.
void SoundFinal();
// Plays interface sample n (0 ButtonClick, 1 Message, 2 SysMessage, 3 InvalidKey, 4 Error).
void PlayUiSample(int n);
void ResetSoundListener();
