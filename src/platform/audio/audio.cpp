// Sound output: the buffers, their cursors and the mixing of the playing ones into the output.
#include "platform/audio/audio.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

struct AudioBuffer {
    std::vector<uint8_t> data;
    int rate = AUDIO_OUTPUT_RATE;
    bool playing = false, looping = false;
    double frame = 0;  // play position in frames, with the fraction of a rate change
};

namespace {

enum : int { AUDIO_OK = 0, AUDIO_ERR_ARGS = -1, AUDIO_ERR_CLOSED = -2 };

struct AudioOutput {
    std::mutex lock;
    bool open = false;
    int backend = AUDIO_MANUAL;
    std::vector<AudioBuffer*> buffers;
};
AudioOutput output;

int Frames(const AudioBuffer* b)
{
    return int(b->data.size() / 4);
}

// Adds the buffer's next frames into mix (frames x 2 values) and moves its cursor on.
void MixBuffer(AudioBuffer* b, int frames, int32_t* mix)
{
    const int total = Frames(b);
    const double step = double(b->rate) / AUDIO_OUTPUT_RATE;
    for (int i = 0; i < frames && b->playing && total > 0; i++) {
        const int at = int(b->frame);
        int16_t lr[2];
        std::memcpy(lr, &b->data[size_t(at) * 4], 4);
        mix[2 * i] += lr[0];
        mix[2 * i + 1] += lr[1];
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

}  // namespace

bool AudioOpen(int backend, std::string* error)
{
    std::lock_guard<std::mutex> guard(output.lock);
    if (backend != AUDIO_MANUAL) {
        if (error)
            *error = "no sound device";
        return false;
    }
    output.open = true;
    output.backend = backend;
    return true;
}

void AudioClose()
{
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

AudioBuffer* AudioCreateBuffer(int bytes, int rate)
{
    std::lock_guard<std::mutex> guard(output.lock);
    if (!output.open || bytes < 4 || bytes % 4 || rate < 1000 || rate > 192000)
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
    return buffer ? AUDIO_OK : AUDIO_ERR_ARGS;
}

int AudioPlay(AudioBuffer* buffer, bool looping)
{
    if (!buffer)
        return AUDIO_ERR_ARGS;
    std::lock_guard<std::mutex> guard(output.lock);
    buffer->playing = true;
    buffer->looping = looping;
    return AUDIO_OK;
}

int AudioStop(AudioBuffer* buffer)
{
    if (!buffer)
        return AUDIO_ERR_ARGS;
    std::lock_guard<std::mutex> guard(output.lock);
    buffer->playing = false;
    return AUDIO_OK;
}

int AudioGetPosition(AudioBuffer* buffer, int* play, int* write)
{
    if (!buffer)
        return AUDIO_ERR_ARGS;
    std::lock_guard<std::mutex> guard(output.lock);
    const int at = int(buffer->frame) * 4;
    if (play)
        *play = at;
    if (write)
        *write = at;
    return AUDIO_OK;
}

int AudioSetPosition(AudioBuffer* buffer, int byte)
{
    if (!buffer || byte < 0 || byte >= int(buffer->data.size()))
        return AUDIO_ERR_ARGS;
    std::lock_guard<std::mutex> guard(output.lock);
    buffer->frame = byte / 4;
    return AUDIO_OK;
}

bool AudioIsPlaying(AudioBuffer* buffer)
{
    return buffer && buffer->playing;
}

void AudioManualAdvance(int frames, int16_t* out)
{
    if (frames <= 0)
        return;
    std::vector<int32_t> mix(size_t(frames) * 2, 0);
    {
        std::lock_guard<std::mutex> guard(output.lock);
        if (!output.open)
            return;
        for (AudioBuffer* b : output.buffers)
            MixBuffer(b, frames, mix.data());
    }
    if (out)
        for (size_t i = 0; i < mix.size(); i++)
            out[i] = int16_t(std::clamp(mix[i], -32768, 32767));
}
