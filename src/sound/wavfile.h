// 16-bit PCM WAV files, and the wave values of engine records read from and written to them.
#pragma once

#include <cstdint>

struct Screen;
struct WaveRecord;

// Reads a WAV file of 16-bit mono or stereo at 22050 or 44100 Hz (22050 Hz files are doubled
// to 44100 Hz): mixDown makes a stereo file mono; a looping wave's doubling ends with the
// average of its last and first values. At most maxValues values. 1 with *samples (owned by
// the caller, new[]), *count values and *stereo; 0 with the failure shown in the owner's
// message dialog (or the message list without one) and the outputs empty.
int ReadWavFile(Screen* owner, const char* path, int mixDown, int maxValues, int looping,
                int16_t** samples, int* count, int* stereo);
// The 44-byte header of a 44100 Hz 16-bit file of frames frames.
void BuildWavHeader(uint8_t header[44], int frames, int channels);
// 1 when written.
int WriteWavFile(Screen* owner, const char* path, int frames, int channels, const int16_t* samples);
// The record's values become the file's (mixed down), as floats; 1 when read.
int LoadWavSamples(WaveRecord& wave, Screen* owner, const char* path, int maxValues, int looping);
// Writes the record's values, rounded to 16 bits, as a mono file; 1 when written.
int SaveWavSamples(const WaveRecord& wave, Screen* owner, const char* path);
