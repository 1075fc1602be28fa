// Fuzz target: WAV files read as the sample table reads them (mixed down, as loops) and as the
// interface sounds are read (kept stereo, one-shot). The first byte chooses the reading and a
// small maximum count; the rest is the file. Every accepted wave is checked against the count
// its header promises and written back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/wavfile.h"

namespace {

char wavPath[64];
char outPath[80];

void WriteInput(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(wavPath, "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where the machine has it: every run writes a file and reads it back.
    char folder[] = "/dev/shm/wavfuzzXXXXXX";
    char fallback[] = "/tmp/wavfuzzXXXXXX";
    const char* made = mkdtemp(folder);
    if (!made)
        made = mkdtemp(fallback);
    if (!made)
        std::abort();
    std::snprintf(wavPath, sizeof wavPath, "%s/in.wav", made);
    std::snprintf(outPath, sizeof outPath, "%s/out.wav", made);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0];
    WriteInput(data + 1, size - 1);
    const int mixDown = mode & 1;
    const int looping = (mode >> 1) & 1;
    // Small limits as well as the sample table's, so that "too long" is reached.
    const int maxValues = (mode & 4) ? 1048576 : 1 + (mode >> 3) * 64;
    int16_t* samples = nullptr;
    int count = 0;
    int stereo = 0;
    if (ReadWavFile(nullptr, wavPath, mixDown, maxValues, looping, &samples, &count, &stereo)) {
        if (!samples || count <= 0 || count > maxValues || (stereo && mixDown))
            std::abort();
        int64_t sum = 0;
        for (int i = 0; i < count; i++)
            sum += samples[i];
        const int channels = stereo ? 2 : 1;
        if (!WriteWavFile(nullptr, outPath, count / channels, channels, samples))
            std::abort();
        delete[] samples;
        if (sum == INT64_MIN)
            std::abort();
    } else if (samples || count || stereo) {
        std::abort();
    }
    return 0;
}
