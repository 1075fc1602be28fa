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

// The output SoundInit opens: AUDIO_SDL for the program, AUDIO_MANUAL for tests.
extern int SoundBackend;

// "No sound (call code)" in the error colour and sound off; SoundError says "Sound error" and
// leaves it on. The call name carries a colon and the buffer's letter ("Lock:U").
void SoundFail(const char* call, int code);
void SoundError(const char* call, int code);
// Clears the first frames of the buffer and rewinds it when asked, then plays it looping when
// asked; 1 when all went well.
int ClearAndPlayBuffer(AudioBuffer* buffer, int frames, int clear, int play);

// One loaded sample: count i16 values, interleaved left and right when stereo (so count is the
// frame count of a mono sample and twice it for a stereo one). Empty when its file failed.
struct SampleWave {
    uint8_t stereo = 0;
    int count = 0;
    int16_t* samples = nullptr;  // owned, new[]
};
// The 23 samples of data\sound, in this order; 0..4 are the interface sounds.
enum SampleId : int {
    SND_BUTTON_CLICK,
    SND_MESSAGE,
    SND_SYS_MESSAGE,
    SND_INVALID_KEY,
    SND_ERROR,
    SND_WIN_RACE,
    SND_FINISH_RACE,
    SND_ROAD,
    SND_SKID_ROAD_LIGHT,
    SND_SKID_ROAD_HEAVY_PRE,
    SND_SKID_ROAD_HEAVY_MINOR,
    SND_SKID_ROAD_HEAVY_MAJOR,
    SND_SKID_GRASS,
    SND_SKID_DIRT,
    SND_SKID_SAND,
    SND_SCRAPE_HARD,
    SND_SCRAPE_SOFT,
    SND_WIND_EXTERNAL,
    SND_HORN1,
    SAMPLE_COUNT = 23,  // Horn1..Horn5 are 18..22
};
constexpr int UI_SAMPLE_COUNT = 5;
extern SampleWave Samples[SAMPLE_COUNT];
// The file name of each sample in data\sound, without ".wav".
extern const char* const SampleNames[SAMPLE_COUNT];

// Reads the 23 samples (a file that fails leaves its sample empty); SamplesFree frees them.
void SamplesLoad();
void SamplesFree();

// SoundShutdown then SoundInit ("restore sound", and round changes of the screen mode).
void SoundRestart();

// The five interface buffers hold the samples already scaled by InterfaceGain: the options
// screen releases and creates them again when that volume changes.
void SampleBuffersCreate();
void SampleBuffersRelease();

// The looping car stream buffer, made for the game speed of the moment (see CarStreamRate).
constexpr int CAR_STREAM_FRAMES = 28224;
constexpr int SOUND_BLOCK_FRAMES = 441;  // one 0.01 s step at 44100 Hz
extern AudioBuffer* CarStreamBuffer;
extern int CarStreamRunning;  // the buffer was cleared and plays
extern float CarStreamSpeed;  // the GameSpeed the buffer was made for
extern int CarStreamWrite;    // next frame of the stream to write
// The car stream's rate for a game speed: the mixer writes 441 frames per 0.01 s of game time,
// so slow motion plays at a lower rate (and pitch). 0 outside 0.24..1.01: no stream.
int CarStreamRate(float gameSpeed);
void CarStreamBufferCreate();
void CarStreamBufferRelease();

// An interface sound mixed into the car stream while it runs (8 at most).
struct UiVoice {
    float leftGain = 0, rightGain = 0;
    int position = 0;  // index of the next i16 value
    const SampleWave* wave = nullptr;
    int count = 0;  // values to play (even for a stereo sample)
};
constexpr int UI_VOICE_MAX = 8;
extern UiVoice UiVoices[UI_VOICE_MAX];
extern int UiVoiceCount;
// Queues sample n as a voice of the car stream; the voice count before adding.
int QueueSampleVoice(int n);
// Adds the queued voices into block (441 stereo frames, left and right floats in 16-bit units);
// a voice that ends leaves the queue.
void VoicesMix(float* block);
