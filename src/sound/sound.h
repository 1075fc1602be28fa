// Sound output: the music buffer, the car-sound stream and the interface samples.
#pragma once

#include <cstdint>

struct AudioBuffer;

// 0 off (no output), 1 on, 2 on with music playing.
extern int SoundState;

// The looping music buffer (65536 frames at 44100 Hz) that the music stream fills; null while
// sound is off.
extern AudioBuffer* MusicBuffer;
constexpr int MUSIC_BUFFER_FRAMES = 65536;
// The 128 KB window the music file is read into (allocated by SoundStartup).
constexpr int MUSIC_WINDOW_BYTES = 131072;
extern uint8_t* MusicWindow;

// Allocates the music window, loads the samples and opens sound output.
void SoundStartup();
// Opens sound output and creates the music, car and sample buffers.
void SoundInit();
// Stops and releases them; sound is off until SoundInit.
void SoundShutdown();
// SoundShutdown plus freeing the samples and the music window, at exit.
void SoundFinal();
// Plays interface sample n (0 ButtonClick, 1 Message, 2 SysMessage, 3 InvalidKey, 4 Error).
void PlayUiSample(int n);
void ResetSoundListener();

// "No sound (call code)" in the error colour and sound off; SoundError says "Sound error" and
// leaves it on. The call name carries a colon and the buffer's letter ("Lock:U").
void SoundFail(const char* call, int code);
void SoundError(const char* call, int code);
// Clears the first frames of the buffer and rewinds it when asked, then plays it looping when
// asked; 1 when all went well.
int ClearAndPlayBuffer(AudioBuffer* buffer, int frames, int clear, int play);
