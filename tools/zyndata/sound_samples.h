// The 23 sample waves of data/sound: interface sounds, the race's fanfares, and the loops of
// the car sound (road, tyres, scrapes, wind, horns), synthesised. Field map: SOUNDS.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int SOUND_SAMPLE_COUNT = 23;
inline constexpr int SOUND_RATE = 44100;

struct SoundSampleInfo {
    const char* name;  // file name without ".wav"
    int channels;      // 2 for the one-shot sounds 0..6, 1 for the loops
    int loop;          // 1: the last frame runs on into the first without a step
};
extern const SoundSampleInfo SoundSampleTable[SOUND_SAMPLE_COUNT];

// Sample i's values (interleaved when stereo), the same on every run.
void MakeSoundSample(int i, std::vector<int16_t>* values);

// Writes data/sound/<name>.wav for all 23 into the folder (data/sound made when missing).
bool WriteDefaultSounds(const char* folder, std::string* error);
