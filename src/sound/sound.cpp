// Sound output: the music buffer, the car stream and the interface samples, over the buffers
// of platform/audio.
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/gametime.h"
#include "core/messages.h"
#include "platform/audio/audio.h"
#include "sound/carsound.h"
#include "sound/music.h"
#include "sound/volume.h"
#include "sound/wavfile.h"

// Owns sound output from opening to shutdown, and the ways a sample can be heard. SoundStartup
// loads the samples and then calls SoundInit, which opens the device and creates the music, car
// stream and interface buffers. SoundState guards nearly every step: a serious error goes through
// SoundFail, which shuts everything down and sets it to 0, so code that calls a creating or
// playing function must expect the buffers to be gone afterwards. Interface samples play from
// their own buffers, or as voices mixed into the car stream while that runs.
int SoundState = 0;
int SoundBackend = AUDIO_SDL;
AudioBuffer* MusicBuffer = nullptr;
uint8_t* MusicWindow = nullptr;
AudioBuffer* CarStreamBuffer = nullptr;
int CarStreamRunning = 0;
float CarStreamSpeed = 1.0f;
int CarStreamWrite = 0;
SampleWave Samples[SAMPLE_COUNT];
UiVoice UiVoices[UI_VOICE_MAX];
int UiVoiceCount = 0;
float CarGain = 1.0f;
float InterfaceGain = 1.0f;
VolumeSettingTable VolumeSettings;

// The order must match SampleId, since SamplesLoad uses one index for both the name and the slot
// in Samples.
const char* const SampleNames[SAMPLE_COUNT] = {
    "ButtonClick",
    "Message",
    "SysMessage",
    "InvalidKey",
    "Error",
    "WinRace",
    "FinishRace",
    "Road",
    "SkidRoadLight",
    "SkidRoadHeavyPre",
    "SkidRoadHeavyMinor",
    "SkidRoadHeavyMajor",
    "SkidGrass",
    "SkidDirt",
    "SkidSand",
    "ScrapeHard",
    "ScrapeSoft",
    "WindExternal",
    "Horn1",
    "Horn2",
    "Horn3",
    "Horn4",
    "Horn5",
};

namespace {

constexpr int MUSIC_BUFFER_BYTES = MUSIC_BUFFER_FRAMES * 4;
// For the one-shot sounds SamplesLoad doubles this limit, because a stereo frame takes two values.
constexpr int SAMPLE_MAX_FRAMES = 1048576;
// The interface buffers start with 50 ms of silence.
constexpr int UI_LEAD_FRAMES = 2205;
// Applies to queued voices only; the interface buffers are filled at the full InterfaceGain.
constexpr float UI_VOICE_GAIN = 0.667f;
// Message filter "none": system-message sounds are not played either.
constexpr int MESSAGE_FILTER_NONE = 2;

// A null entry means the sample has no buffer of its own, so PlayUiSample stays silent for it
// unless the car stream runs.
AudioBuffer* uiBuffers[UI_SAMPLE_COUNT];
bool silentReported = false;

void SoundLine(const char* head, const char* call, int code)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s (%s %d)", head, call, code);
    AddMessage(line, MSG_COLOUR_ERROR);
}

// A hook that is not set counts as no.
bool ReplaySeekOrHidden()
{
    return (MessageHooks.replaySeeking && MessageHooks.replaySeeking()) ||
           (MessageHooks.interfaceHidden && MessageHooks.interfaceHidden());
}

// Without a reader the setting is 20, which VolumeGain turns into gain 1.
float Setting(float (*read)())
{
    return read ? std::clamp(read(), 0.0f, 20.0f) : 20.0f;
}

int16_t Scaled(float gain, int16_t v)
{
    return int16_t(std::clamp(std::lround(gain * float(v)), -32768L, 32767L));
}

}  // namespace

// 1.15^(v - 20), which is 1.15^v x 0.06109855 made exact at 20: the samples play unchanged.
float VolumeGain(float setting)
{
    // Setting 15 gives about 0.497 and 0 about 0.061, so the lowest setting is quiet but not
    // silent.
    return float(std::pow(1.15, double(std::clamp(setting, 0.0f, 20.0f)) - 20.0));
}

void SetMusicVolume()
{
    SetMusicGain(Setting(VolumeSettings.music));
}

// Changes the gain alone. Interface buffers already made keep their old scale, and so do voices
// already queued.
void SetSoundVolume()
{
    InterfaceGain = VolumeGain(Setting(VolumeSettings.beeps));
}

void SetCarVolume()
{
    CarGain = VolumeGain(Setting(VolumeSettings.car));
}

void SoundFail(const char* call, int code)
{
    // With sound already off there is nothing to shut down, so follow-up errors show no further
    // message.
    if (SoundState == 0)
        return;
    SoundLine("No sound", call, code);
    // This releases the buffers, including the one the caller was working on. Callers in this
    // state must return without touching it again.
    SoundShutdown();
}

void SoundError(const char* call, int code)
{
    SoundLine("Sound error", call, code);
}

void SamplesLoad()
{
    // Freeing first lets the samples be loaded again without leaking the earlier arrays.
    SamplesFree();
    for (int i = 0; i < SAMPLE_COUNT; i++) {
        char path[64];
        std::snprintf(path, sizeof path, "data\\sound\\%s.wav", SampleNames[i]);
        // The interface and result sounds keep their stereo and play once; the car layers are
        // mono loops.
        const bool oneShot = i <= SND_FINISH_RACE;
        int16_t* values = nullptr;
        int count = 0, stereo = 0;
        if (!ReadWavFile(nullptr, path, oneShot ? 0 : 1, SAMPLE_MAX_FRAMES * (oneShot ? 2 : 1),
                         oneShot ? 0 : 1, &values, &count, &stereo) ||
            !values || count <= 0) {
            delete[] values;
            continue;
        }
        // The array now belongs to Samples, and SamplesFree deletes it.
        Samples[i].samples = values;
        Samples[i].count = count;
        Samples[i].stereo = stereo ? 1 : 0;
    }
}

void SamplesFree()
{
    for (SampleWave& s : Samples) {
        delete[] s.samples;
        s = SampleWave{};
    }
}

void SoundStartup()
{
    if (!MusicWindow)
        MusicWindow = new uint8_t[MUSIC_WINDOW_BYTES]();
    // Samples and InterfaceGain must be ready before SoundInit, because SampleBuffersCreate copies
    // the scaled values into the buffers.
    SamplesLoad();
    SetSoundVolume();
    SetCarVolume();
    SoundInit();
}

void SoundInit()
{
    if (SoundState != 0)
        return;
    std::string error;
    if (!AudioOpen(SoundBackend, &error)) {
        // No device is no fault of the program's: it runs silent, and says so once.
        if (!silentReported)
            std::fprintf(stderr, "zynorace: %s: running without sound\n", error.c_str());
        silentReported = true;
        // SoundState is still 0 here, so a later SoundInit or SoundRestart tries the device again.
        return;
    }
    // Set before the buffers exist, because SoundFail, CarStreamBufferCreate and
    // SampleBuffersCreate do nothing while the state is 0.
    SoundState = 1;
    if (const int code = AudioAcquire()) {
        SoundFail("SetCooperativeLevel:I", code);
        return;
    }
    MusicBuffer = AudioCreateBuffer(MUSIC_BUFFER_BYTES, AUDIO_OUTPUT_RATE);
    if (!MusicBuffer) {
        SoundFail("CreateSoundBuffer:M", AudioCreateError());
        return;
    }
    CarStreamBufferCreate();
    // CarStreamBufferCreate returns no result, so its failure shows only in the state. A game
    // speed without a stream is no failure and leaves sound on.
    if (SoundState == 0)
        return;
    SampleBuffersCreate();
}

void SoundShutdown()
{
    if (SoundState == 0)
        return;
    // Playback stops while the buffers still exist, then the buffers are released, and the device
    // closes last.
    MusicStop(1);
    CarStreamStop();
    SampleBuffersRelease();
    SoundState = 0;
    CarStreamBufferRelease();
    AudioReleaseBuffer(MusicBuffer);
    MusicBuffer = nullptr;
    MusicPlaying = 0;
    AudioClose();
}

// The loaded samples and the music window survive, so no sample file is read again. An open song
// is closed and does not resume by itself.
void SoundRestart()
{
    SoundShutdown();
    SoundInit();
}

void SoundFinal()
{
    // Shutdown has to come first: it stops the car stream and empties the voice queue, whose
    // entries point into Samples.
    SoundShutdown();
    SamplesFree();
    delete[] MusicWindow;
    MusicWindow = nullptr;
}

void SampleBuffersCreate()
{
    if (SoundState == 0)
        return;
    for (int i = 0; i < UI_SAMPLE_COUNT; i++) {
        const SampleWave& s = Samples[i];
        // Existing buffers are skipped, so a new volume takes effect only after
        // SampleBuffersRelease.
        if (s.count <= 0 || uiBuffers[i])
            continue;
        const int frames = s.stereo ? s.count / 2 : s.count;
        // A mono sample of 1000 values needs 2205 + 1000 = 3205 stereo frames, which is 12820
        // bytes.
        const int bytes = (UI_LEAD_FRAMES + frames) * 4;
        AudioBuffer* b = AudioCreateBuffer(bytes, AUDIO_OUTPUT_RATE);
        if (!b) {
            // That sample still plays as a voice of the car stream.
            SoundError("CreateSoundBuffer:S", AudioCreateError());
            continue;
        }
        // Stored before the lock, so that the shutdown in SoundFail releases this buffer too.
        uiBuffers[i] = b;
        void* p = nullptr;
        int n = 0;
        if (const int code = AudioLock(b, 0, bytes, &p, &n, nullptr, nullptr)) {
            SoundFail("Lock:S", code);
            return;
        }
        int16_t* out = static_cast<int16_t*>(p);
        std::memset(out, 0, size_t(UI_LEAD_FRAMES) * 4);
        out += UI_LEAD_FRAMES * 2;
        // For mono, step - 1 is 0 and both sides take the same value. For stereo, frame 3 takes
        // values 6 and 7.
        const int step = s.stereo ? 2 : 1;
        for (int f = 0; f < frames && UI_LEAD_FRAMES + f < n / 4; f++) {
            out[2 * f] = Scaled(InterfaceGain, s.samples[f * step]);
            out[2 * f + 1] = Scaled(InterfaceGain, s.samples[f * step + step - 1]);
        }
        if (const int code = AudioUnlock(b, p, n, nullptr, 0)) {
            SoundFail("Unlock:S", code);
            return;
        }
    }
}

void SampleBuffersRelease()
{
    for (AudioBuffer*& b : uiBuffers) {
        AudioReleaseBuffer(b);
        // The null lets SampleBuffersCreate make the buffer anew.
        b = nullptr;
    }
}

int CarStreamRate(float gameSpeed)
{
    // The bands enclose the speeds 0.25, 0.5 and 1. At 0.25 a second of game time lasts four real
    // seconds, so its 44100 frames are played at 11025 per second.
    if (gameSpeed < 0.24f || gameSpeed > 1.01f)
        return 0;
    if (gameSpeed < 0.26f)
        return 11025;
    if (gameSpeed < 0.51f)
        return 22050;
    return 44100;
}

// The rate is fixed when the buffer is made, so a new game speed needs CarStreamBufferRelease
// first. The size of 28224 frames is exactly 64 blocks of 441.
void CarStreamBufferCreate()
{
    CarStreamSpeed = GameSpeed;
    const int rate = CarStreamRate(GameSpeed);
    if (SoundState == 0 || rate == 0 || CarStreamBuffer)
        return;
    CarStreamBuffer = AudioCreateBuffer(CAR_STREAM_FRAMES * 4, rate);
    if (!CarStreamBuffer)
        SoundFail("CreateSoundBuffer:C", AudioCreateError());
}

void CarStreamBufferRelease()
{
    AudioReleaseBuffer(CarStreamBuffer);
    CarStreamBuffer = nullptr;
    CarStreamRunning = 0;
}

void CarStreamStop()
{
    if (!CarStreamRunning)
        return;
    AudioStop(CarStreamBuffer);
    CarStreamRunning = 0;
    // Queued voices are heard only through this stream; left in place, they would sound late when
    // it starts again.
    UiVoiceCount = 0;
}

// Each failure has already gone through SoundFail, so on a result of 0 sound is off and the buffer
// is released.
int ClearAndPlayBuffer(AudioBuffer* buffer, int frames, int clear, int play)
{
    if (clear) {
        void *p1 = nullptr, *p2 = nullptr;
        int n1 = 0, n2 = 0;
        if (const int code = AudioLock(buffer, 0, frames * 4, &p1, &n1, &p2, &n2)) {
            SoundFail("Lock:Z", code);
            return 0;
        }
        std::memset(p1, 0, size_t(n1));
        // The second part exists only when the locked span wraps past the buffer's end.
        if (p2)
            std::memset(p2, 0, size_t(n2));
        if (const int code = AudioUnlock(buffer, p1, n1, p2, n2)) {
            SoundFail("Unlock:Z", code);
            return 0;
        }
        if (const int code = AudioSetPosition(buffer, 0)) {
            SoundFail("SetCurrentPosition:Z", code);
            return 0;
        }
    }
    if (play) {
        if (const int code = AudioPlay(buffer, true)) {
            SoundFail("Play:Z", code);
            return 0;
        }
    }
    return 1;
}

void PlayUiSample(int n)
{
    if (SoundState == 0 || n < 0 || n >= UI_SAMPLE_COUNT || ReplaySeekOrHidden() ||
        (n == SND_SYS_MESSAGE && MessageFilter == MESSAGE_FILTER_NONE))
        return;
    // While the car stream runs, the sample joins its mix instead of using its own buffer.
    if (CarStreamRunning) {
        QueueSampleVoice(n);
        return;
    }
    AudioBuffer* b = uiBuffers[n];
    if (!b)
        return;
    // A sound still playing goes on; one that ended was rewound by the output.
    if (const int code = AudioPlay(b, false))
        SoundError("Play:B", code);
}

// The result is the new voice's slot, but it is the same number when the sample is refused. Only a
// look at UiVoiceCount tells the two apart.
int QueueSampleVoice(int n)
{
    if (SoundState == 0 || !CarStreamRunning)
        return UiVoiceCount;
    const int before = UiVoiceCount;
    if (n < 0 || n >= SAMPLE_COUNT || UiVoiceCount >= UI_VOICE_MAX ||
        (n == SND_SYS_MESSAGE && MessageFilter == MESSAGE_FILTER_NONE))
        return before;
    const SampleWave& s = Samples[n];
    UiVoice& v = UiVoices[UiVoiceCount++];
    // The gain is taken at this moment: with InterfaceGain 1 each side gets 0.667 for the voice's
    // whole length.
    v.leftGain = v.rightGain = InterfaceGain * UI_VOICE_GAIN;
    v.position = 0;
    v.wave = &s;
    // A stereo count is made even, 2001 becoming 2000, so that VoicesMix cannot read a right value
    // past the end.
    v.count = s.stereo ? s.count & ~1 : s.count;
    return before;
}

void VoicesMix(float* block)
{
    // A voice of an empty sample holds its slot until this block ends it.
    for (int i = 0; i < UiVoiceCount;) {
        UiVoice& v = UiVoices[i];
        const int16_t* values = v.wave->samples;
        const int step = v.wave->stereo ? 2 : 1;
        // A voice carries on from block to block: a stereo sample of 1000 values gives 441 frames,
        // stops at position 882, and ends with 59 more in the next block.
        for (int f = 0; f < SOUND_BLOCK_FRAMES && v.position < v.count; f++) {
            block[2 * f] += float(values[v.position]) * v.leftGain;
            block[2 * f + 1] += float(values[v.position + step - 1]) * v.rightGain;
            v.position += step;
        }
        // The last voice moves into the freed slot and i stays put, so the moved voice is still
        // mixed into this block.
        if (v.position >= v.count)
            v = UiVoices[--UiVoiceCount];
        else
            i++;
    }
}
