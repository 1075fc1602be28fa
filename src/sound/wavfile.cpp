/*
 * Turns 16-bit PCM WAV files into sample arrays at 44100 Hz and back. Reading checks the header,
 * walks the chunks to the sample data, works out the final number of values and only then
 * allocates, mixes and doubles. Writing builds the complete file in memory and hands it over in
 * one piece. The two record functions sit on top and convert between these arrays and a record's
 * floats.
 */
#include "sound/wavfile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "physics/engine.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"

WavMessageHook WavFileMessage = nullptr;

namespace {

constexpr int WAV_HEADER_BYTES = 44;
constexpr int WAV_RATE = 44100;
constexpr int WAV_HALF_RATE = 22050;
constexpr long WAV_MIN_BYTES = 44;  // a file of 43 bytes or less is too short

const char* const MSG_OPEN = "Could not open file :";
const char* const MSG_SHORT = "File is too short :";
const char* const MSG_HEADER = "File failed header check :";
const char* const MSG_CORRUPT = "File is corrupted :";
const char* const MSG_NOT_PCM = "Wave does not appear to be PCM :";
const char* const MSG_CHANNELS = "Wave is neither mono nor stereo :";
const char* const MSG_RATE = "Sample rate is not supported :";
const char* const MSG_BITS = "Wave is not 16-bit :";
const char* const MSG_READ = "Error reading file :";
const char* const MSG_LONG = "Wave is too long :";
const char* const MSG_CREATE = "Could not create file :";

// The path must not be null, since it is formatted with %s; the callers replace a null path with
// an empty string first.
void WavFail(Screen* owner, const char* message, const char* path)
{
    if (WavFileMessage)
        WavFileMessage(owner, message, path);
    else
        LogPrintf("%s %s", message, path);
}

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Gives 0..65535, so a sample needs a cast to int16_t to get its sign back: 0xFFFF is read as
// 65535 and becomes -1.
int Get16(const uint8_t* p)
{
    return int(p[0]) | int(p[1]) << 8;
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Only the low 16 bits are stored, so negative samples come out in two's complement: -2 becomes
// the bytes FE FF.
void Put16(uint8_t* p, int v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Owns the open file, so that each early return of the reader closes it.
struct WavInput {
    FILE* file = nullptr;
    ~WavInput()
    {
        if (file)
            std::fclose(file);
    }
    bool Read(void* buffer, size_t n) { return std::fread(buffer, 1, n, file) == n; }
    bool Skip(uint64_t n)
    {
        // A seek within the file; a chunk that claims more than the file holds fails here or
        // at the next read.
        return n <= uint64_t(INT32_MAX) * 2 && std::fseek(file, long(n), SEEK_CUR) == 0;
    }
};

// Every value (every frame of a stereo wave) followed by the average of it and the next one;
// a looping wave ends with the average of its last and first, a one-shot wave with its last.
void DoubleRate(const int16_t* in, int frames, int channels, int looping, int16_t* out)
{
    // Mono 10, 20, 40 becomes 10, 15, 20, 30, 40 as a one-shot wave; a looping one gets a further
    // 25, the average of 40 and 10. ReadWavFile sizes the output by the same rule, so the two must
    // change together.
    int o = 0;
    for (int i = 0; i < frames; i++) {
        for (int c = 0; c < channels; c++)
            out[o++] = in[i * channels + c];
        if (i + 1 == frames && !looping)
            break;
        int next = (i + 1) % frames;
        // The sum is made in int and cannot overflow; the shift rounds down, so -3 and 0 give -2.
        for (int c = 0; c < channels; c++)
            out[o++] = int16_t((in[i * channels + c] + in[next * channels + c]) >> 1);
    }
}

}  // namespace

int ReadWavFile(Screen* owner, const char* path, int mixDown, int maxValues, int looping,
                int16_t** samples, int* count, int* stereo)
{
    *samples = nullptr;
    *count = 0;
    *stereo = 0;
    if (!path)
        path = "";

    // Only a regular file: a pipe or device in its place could block or never end.
    WavInput in;
    if (IsRegularFile(path))
        in.file = OpenFile(path, "rb");
    if (!in.file) {
        WavFail(owner, MSG_OPEN, path);
        return 0;
    }
    long end = -1;
    if (std::fseek(in.file, 0, SEEK_END) != 0 || (end = std::ftell(in.file)) < 0 ||
        std::fseek(in.file, 0, SEEK_SET) != 0) {
        WavFail(owner, MSG_READ, path);
        return 0;
    }
    const uint64_t length = uint64_t(end);
    if (length < uint64_t(WAV_MIN_BYTES)) {
        WavFail(owner, MSG_SHORT, path);
        return 0;
    }

    // These 36 bytes are the 12-byte RIFF header, the 8-byte header of the format chunk and its
    // first 16 bytes, so the format chunk has to come first.
    uint8_t h[36];
    if (!in.Read(h, sizeof h)) {
        WavFail(owner, MSG_READ, path);
        return 0;
    }
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
        std::memcmp(h + 12, "fmt ", 4) != 0) {
        WavFail(owner, MSG_HEADER, path);
        return 0;
    }
    // The RIFF size leaves out the 8 bytes of its own tag and size: a 444-byte file must say 436.
    // The sum is 64-bit so that a huge size cannot wrap round to a match.
    if (length != uint64_t(Get32(h + 4)) + 8) {
        WavFail(owner, MSG_CORRUPT, path);
        return 0;
    }
    const uint32_t formatSize = Get32(h + 16);
    const int tag = Get16(h + 20);
    const int channels = Get16(h + 22);
    const uint32_t rate = Get32(h + 24);
    const int blockAlign = Get16(h + 32);
    const int bits = Get16(h + 34);
    if (tag != 1 || formatSize < 16) {
        WavFail(owner, MSG_NOT_PCM, path);
        return 0;
    }
    if (channels != 1 && channels != 2) {
        WavFail(owner, MSG_CHANNELS, path);
        return 0;
    }
    const bool mix = channels == 2 && mixDown;
    if (rate != uint32_t(WAV_HALF_RATE) && rate != uint32_t(WAV_RATE)) {
        WavFail(owner, MSG_RATE, path);
        return 0;
    }
    const bool doubling = rate == uint32_t(WAV_HALF_RATE);
    if (bits != 16) {
        WavFail(owner, MSG_BITS, path);
        return 0;
    }
    // The value count below divides by blockAlign, so this check also keeps a zero out of that
    // division.
    if (blockAlign != channels * 2) {
        WavFail(owner, MSG_CORRUPT, path);
        return 0;
    }
    if (formatSize > 16 && !in.Skip(formatSize - 16)) {
        WavFail(owner, MSG_READ, path);
        return 0;
    }

    // Chunks up to "data"; a chunk of odd size is followed by its pad byte.
    uint32_t dataSize = 0;
    for (;;) {
        uint8_t chunk[8];
        if (!in.Read(chunk, sizeof chunk)) {
            WavFail(owner, MSG_READ, path);
            return 0;
        }
        dataSize = Get32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0)
            break;
        // The 64-bit sum keeps the pad byte from wrapping a size of 0xFFFFFFFF to 0.
        if (!in.Skip(uint64_t(dataSize) + (dataSize & 1))) {
            WavFail(owner, MSG_READ, path);
            return 0;
        }
    }

    // v 16-bit values; c after a mix down; a stereo wave that stays stereo keeps whole frames
    // only when it is doubled.
    const int64_t values = int64_t(channels) * dataSize / blockAlign;
    int64_t c = mix ? values / 2 : values;
    const int outChannels = channels == 2 && !mix ? 2 : 1;
    if (doubling && outChannels == 2)
        c &= ~int64_t(1);
    // Must equal what DoubleRate writes. Three mono frames give 5 values, or 6 looping; three
    // stereo frames are c = 6 and give 10, or 12 looping, because a one-shot wave lacks the last
    // averaged frame.
    int64_t result = c;
    if (doubling)
        result = looping ? 2 * c : outChannels == 2 ? 2 * c - 2 : 2 * c - 1;
    // The limit applies to the count after doubling and is tested before any sample memory is
    // allocated, so a large size in the file is refused first. It also keeps the result within
    // int.
    if (result > int64_t(maxValues)) {
        WavFail(owner, MSG_LONG, path);
        return 0;
    }
    // With no samples a doubled one-shot wave would have a result of -1 or -2, so this must come
    // before the allocation. The outputs stay empty and no message is given.
    if (c <= 0)
        return 0;

    std::vector<uint8_t> raw(size_t(values) * 2);
    if (!in.Read(raw.data(), raw.size())) {
        WavFail(owner, MSG_READ, path);
        return 0;
    }
    std::vector<int16_t> wave(static_cast<size_t>(c));
    for (int64_t i = 0; i < c; i++) {
        if (mix) {
            // A stereo frame is 4 bytes, two for each channel. The signs are restored before the
            // sum; otherwise negative samples would average as large positive ones.
            const int left = int16_t(Get16(&raw[size_t(i) * 4]));
            const int right = int16_t(Get16(&raw[size_t(i) * 4 + 2]));
            wave[size_t(i)] = int16_t((left + right) >> 1);
        } else {
            wave[size_t(i)] = int16_t(Get16(&raw[size_t(i) * 2]));
        }
    }

    int16_t* out = new int16_t[size_t(result)];
    if (doubling)
        DoubleRate(wave.data(), int(c / outChannels), outChannels, looping, out);
    else
        std::memcpy(out, wave.data(), size_t(c) * sizeof(int16_t));
    *samples = out;
    *count = int(result);
    *stereo = outChannels == 2 ? 1 : 0;
    return 1;
}

void BuildWavHeader(uint8_t header[44], int frames, int channels)
{
    // For 100 stereo frames the data is 400 bytes, the RIFF size 436 and the whole file 444.
    const uint32_t dataBytes = uint32_t(frames) * uint32_t(channels) * 2;
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, dataBytes + 36);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, channels);
    Put32(header + 24, uint32_t(WAV_RATE));
    Put32(header + 28, uint32_t(WAV_RATE) * 2 * uint32_t(channels));
    Put16(header + 32, 2 * channels);
    Put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, dataBytes);
}

// Takes frames and channels as already checked; WriteWavFile does that before it calls.
void EncodeWavFile(std::vector<uint8_t>* image, int frames, int channels, const int16_t* samples)
{
    const size_t n = size_t(frames) * size_t(channels);
    image->resize(WAV_HEADER_BYTES + n * 2);
    BuildWavHeader(image->data(), frames, channels);
    uint8_t* p = image->data() + WAV_HEADER_BYTES;
    for (size_t i = 0; i < n; i++)
        Put16(p + i * 2, samples[i]);
}

int WriteWavFile(Screen* owner, const char* path, int frames, int channels, const int16_t* samples)
{
    if (!path)
        path = "";
    // The sizes must fit the header's 32-bit fields.
    constexpr int MAX_FRAMES = (INT32_MAX - WAV_HEADER_BYTES) / 4;
    // The limit reckons with 4 bytes a frame, the stereo case, so that data and header together
    // stay within INT32_MAX. Zero frames are allowed, even without samples, and give a file of the
    // header alone.
    if (frames < 0 || frames > MAX_FRAMES || (channels != 1 && channels != 2) ||
        (frames > 0 && !samples)) {
        WavFail(owner, MSG_CREATE, path);
        return 0;
    }
    std::vector<uint8_t> image;
    EncodeWavFile(&image, frames, channels, samples);
    if (!WriteFileAtomic(path, image.data(), image.size())) {
        WavFail(owner, MSG_CREATE, path);
        return 0;
    }
    return 1;
}

// The mix down is always on, so the stereo flag that comes back is not needed. On failure the
// record keeps its old values.
int LoadWavSamples(WaveRecord& wave, Screen* owner, const char* path, int maxValues, int looping)
{
    int16_t* samples = nullptr;
    int count = 0;
    int stereo = 0;
    if (!ReadWavFile(owner, path, 1, maxValues, looping, &samples, &count, &stereo))
        return 0;
    wave.values.assign(samples, samples + count);
    delete[] samples;
    return 1;
}

int SaveWavSamples(const WaveRecord& wave, Screen* owner, const char* path)
{
    if (wave.values.empty())
        return 0;
    // The same limit as the one on frames in WriteWavFile, tested here before the 16-bit copy is
    // allocated.
    constexpr size_t MAX_VALUES = (INT32_MAX - WAV_HEADER_BYTES) / 4;
    if (wave.values.size() > MAX_VALUES) {
        WavFail(owner, MSG_CREATE, path ? path : "");
        return 0;
    }
    std::vector<int16_t> values(wave.values.size());
    for (size_t i = 0; i < values.size(); i++) {
        // NaN is tested first because it fails both comparisons and would reach lround. The limits
        // come before the rounding so that the result fits 16 bits: 32766.7 still rounds to 32767.
        const float v = wave.values[i];
        // Values are 16-bit sample units; anything outside is held at the limits.
        if (std::isnan(v))
            values[i] = 0;
        else if (v <= -32768.0f)
            values[i] = -32768;
        else if (v >= 32767.0f)
            values[i] = 32767;
        else
            values[i] = int16_t(std::lround(v));
    }
    return WriteWavFile(owner, path, int(values.size()), 1, values.data());
}
