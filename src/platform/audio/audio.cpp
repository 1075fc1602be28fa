// Sound output: the buffers, their cursors and the mixing of the playing ones into the output.
#include "platform/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

struct AudioBuffer {
    std::vector<uint8_t> data;
    int rate = AUDIO_OUTPUT_RATE;
    bool playing = false, looping = false;
    double frame = 0;  // play position in frames, with the fraction of a rate change
};

namespace {

struct AudioOutput {
    std::mutex lock;  // guards the buffer list, the cursors and the play flags
    std::atomic<bool> open{false};
    int backend = AUDIO_MANUAL;
    std::vector<AudioBuffer*> buffers;
    SDL_AudioDeviceID device = 0;
    // Frames the device asks for per callback: the play cursor jumps by this much, so the write
    // cursor keeps that far ahead of it.
    int deviceFrames = 0;
    std::vector<int32_t> scratch;  // one callback's mix, made when the device opens
    int createError = AUDIO_OK;
    int planned[AUDIO_CALL_COUNT] = {};  // injected failure codes, 0 for none
    int passes[AUDIO_CALL_COUNT] = {};   // calls that pass before the planned failure
};
AudioOutput output;

// The planned failure of that call, once; 0 when none.
int TakeInjected(int call)
{
    if (output.planned[call] == 0)
        return 0;
    if (output.passes[call] > 0) {
        output.passes[call]--;
        return 0;
    }
    const int code = output.planned[call];
    output.planned[call] = 0;
    return code;
}

int Frames(const AudioBuffer* b)
{
    return int(b->data.size() / 4);
}

int16_t Value(const AudioBuffer* b, int frame, int channel)
{
    int16_t v;
    std::memcpy(&v, &b->data[size_t(frame) * 4 + size_t(channel) * 2], 2);
    return v;
}

// Adds the buffer's next frames into mix (frames x 2 values) and moves its cursor on. A buffer
// of another rate steps through its frames by its rate over the output's, taking each value on
// the straight line between the two frames around the cursor (the frame after the last is the
// first for a looping buffer, the last itself for a one-shot).
void MixBuffer(AudioBuffer* b, int frames, int32_t* mix)
{
    const int total = Frames(b);
    const double step = double(b->rate) / AUDIO_OUTPUT_RATE;
    for (int i = 0; i < frames && b->playing && total > 0; i++) {
        const int at = int(b->frame);
        const double t = b->frame - at;
        int next = at + 1;
        if (next >= total)
            next = b->looping ? 0 : at;
        for (int c = 0; c < 2; c++) {
            const double a = Value(b, at, c);
            const double z = Value(b, next, c);
            mix[2 * i + c] += int32_t(std::lround(a + (z - a) * t));
        }
        b->frame += step;
        if (b->frame >= total) {
            if (b->looping) {
                b->frame -= total;
            } else {
                b->frame = 0;
                b->playing = false;
            }
        }
    }
}

// Mixes frames of every playing buffer into out, limited to 16 bits; mix holds frames x 2.
// The caller holds the lock.
void MixOutput(int frames, int32_t* mix, int16_t* out)
{
    std::fill(mix, mix + size_t(frames) * 2, 0);
    for (AudioBuffer* b : output.buffers)
        MixBuffer(b, frames, mix);
    if (out)
        for (int i = 0; i < frames * 2; i++)
            out[i] = int16_t(std::clamp(mix[i], -32768, 32767));
}

// The device's thread asks for len bytes of 16-bit stereo.
void SdlAudioCallback(void*, Uint8* stream, int len)
{
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    int frames = len / 4;
    std::lock_guard<std::mutex> guard(output.lock);
    const int chunk = int(output.scratch.size() / 2);
    while (frames > 0 && chunk > 0) {
        const int n = std::min(frames, chunk);
        MixOutput(n, output.scratch.data(), out);
        out += n * 2;
        frames -= n;
    }
}

bool OpenSdlDevice(std::string* error)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = std::string("no sound device (") + SDL_GetError() + ")";
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = AUDIO_OUTPUT_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;  // 23 ms per callback
    want.callback = SdlAudioCallback;
    // No changes allowed: SDL converts to whatever the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        if (error)
            *error = std::string("no sound device (") + SDL_GetError() + ")";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    output.device = device;
    output.deviceFrames = std::max<int>(have.samples, 1);
    output.scratch.assign(size_t(output.deviceFrames) * 2, 0);
    return true;
}

}  // namespace

bool AudioOpen(int backend, std::string* error)
{
    if (output.open)
        AudioClose();
    if (const int code = TakeInjected(AUDIO_CALL_OPEN)) {
        if (error)
            *error = "no sound device (failure " + std::to_string(code) + ")";
        return false;
    }
    // The device opens paused: its callback does not run until AudioAcquire.
    if (backend == AUDIO_SDL && !OpenSdlDevice(error))
        return false;
    std::lock_guard<std::mutex> guard(output.lock);
    output.backend = backend == AUDIO_SDL ? AUDIO_SDL : AUDIO_MANUAL;
    output.open = true;
    return true;
}

void AudioClose()
{
    // Closing the device waits for a running callback, which takes the lock: close it first.
    if (output.device) {
        SDL_CloseAudioDevice(output.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        output.device = 0;
    }
    std::lock_guard<std::mutex> guard(output.lock);
    for (AudioBuffer* b : output.buffers)
        delete b;
    output.buffers.clear();
    output.open = false;
}

bool AudioIsOpen()
{
    return output.open;
}

int AudioAcquire()
{
    if (!output.open)
        return AUDIO_ERR_CLOSED;
    if (const int code = TakeInjected(AUDIO_CALL_ACQUIRE))
        return code;
    if (output.device)
        SDL_PauseAudioDevice(output.device, 0);
    return AUDIO_OK;
}

int AudioCreateError()
{
    return output.createError;
}

AudioBuffer* AudioCreateBuffer(int bytes, int rate)
{
    std::lock_guard<std::mutex> guard(output.lock);
    output.createError = AUDIO_OK;
    if (!output.open)
        output.createError = AUDIO_ERR_CLOSED;
    else if (bytes < 4 || bytes % 4 || rate < 1000 || rate > 192000)
        output.createError = AUDIO_ERR_ARGS;
    else if (const int code = TakeInjected(AUDIO_CALL_CREATE))
        output.createError = code;
    if (output.createError != AUDIO_OK)
        return nullptr;
    AudioBuffer* b = new AudioBuffer;
    b->data.assign(size_t(bytes), 0);
    b->rate = rate;
    output.buffers.push_back(b);
    return b;
}

void AudioReleaseBuffer(AudioBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(output.lock);
    auto it = std::find(output.buffers.begin(), output.buffers.end(), buffer);
    if (it == output.buffers.end())
        return;
    output.buffers.erase(it);
    delete buffer;
}

int AudioLock(AudioBuffer* buffer, int offset, int bytes, void** p1, int* n1, void** p2, int* n2)
{
    if (!buffer || !p1 || !n1)
        return AUDIO_ERR_ARGS;
    const int size = int(buffer->data.size());
    if (offset < 0 || offset >= size || bytes < 0 || bytes > size)
        return AUDIO_ERR_ARGS;
    if (const int code = TakeInjected(AUDIO_CALL_LOCK))
        return code;
    const int first = std::min(bytes, size - offset);
    *p1 = buffer->data.data() + offset;
    *n1 = first;
    if (p2 && n2) {
        *p2 = bytes > first ? buffer->data.data() : nullptr;
        *n2 = bytes - first;
    } else if (bytes > first) {
        return AUDIO_ERR_ARGS;
    }
    return AUDIO_OK;
}

int AudioUnlock(AudioBuffer* buffer, void*, int, void*, int)
{
    if (!buffer)
        return AUDIO_ERR_ARGS;
    return TakeInjected(AUDIO_CALL_UNLOCK);
}

int AudioPlay(AudioBuffer* buffer, bool looping)
{
    if (!buffer)
        return AUDIO_ERR_ARGS;
    if (const int code = TakeInjected(AUDIO_CALL_PLAY))
        return code;
    std::lock_guard<std::mutex> guard(output.lock);
    buffer->playing = true;
    buffer->looping = looping;
    return AUDIO_OK;
}

int AudioStop(AudioBuffer* buffer)
{
    if (!buffer)
        return AUDIO_ERR_ARGS;
    if (const int code = TakeInjected(AUDIO_CALL_STOP))
        return code;
    std::lock_guard<std::mutex> guard(output.lock);
    buffer->playing = false;
    return AUDIO_OK;
}

int AudioGetPosition(AudioBuffer* buffer, int* play, int* write)
{
    if (!buffer)
        return AUDIO_ERR_ARGS;
    if (const int code = TakeInjected(AUDIO_CALL_GET_POSITION))
        return code;
    std::lock_guard<std::mutex> guard(output.lock);
    const int frames = Frames(buffer);
    const int at = int(buffer->frame);
    // The device's next callback may play up to deviceFrames output frames (and one more for
    // the interpolation) from the cursor: writing there could be heard half done.
    int ahead = 0;
    if (output.backend == AUDIO_SDL)
        ahead = int(int64_t(output.deviceFrames) * buffer->rate / AUDIO_OUTPUT_RATE) + 2;
    int safe = at + ahead;
    safe = buffer->looping ? safe % frames : std::min(safe, frames - 1);
    if (play)
        *play = at * 4;
    if (write)
        *write = safe * 4;
    return AUDIO_OK;
}

int AudioSetPosition(AudioBuffer* buffer, int byte)
{
    if (!buffer || byte < 0 || byte >= int(buffer->data.size()))
        return AUDIO_ERR_ARGS;
    if (const int code = TakeInjected(AUDIO_CALL_SET_POSITION))
        return code;
    std::lock_guard<std::mutex> guard(output.lock);
    buffer->frame = byte / 4;
    return AUDIO_OK;
}

bool AudioIsPlaying(AudioBuffer* buffer)
{
    if (!buffer)
        return false;
    std::lock_guard<std::mutex> guard(output.lock);
    return buffer->playing;
}

void AudioInjectFailure(int call, int code, int after)
{
    if (call == AUDIO_CALL_COUNT) {
        std::fill(std::begin(output.planned), std::end(output.planned), 0);
        std::fill(std::begin(output.passes), std::end(output.passes), 0);
        return;
    }
    if (call >= 0 && call < AUDIO_CALL_COUNT) {
        output.planned[call] = code;
        output.passes[call] = std::max(after, 0);
    }
}

void AudioManualAdvance(int frames, int16_t* out)
{
    if (frames <= 0)
        return;
    std::vector<int32_t> mix(size_t(frames) * 2, 0);
    std::lock_guard<std::mutex> guard(output.lock);
    if (!output.open || output.backend != AUDIO_MANUAL)
        return;
    MixOutput(frames, mix.data(), out);
}
