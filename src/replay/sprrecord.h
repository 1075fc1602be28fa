// Replay files as the race session writes and plays them: per-step records of the
// single-player replay (replay/sprsession.cpp) and the frames of the multiplayer replay.
#pragma once

#include <cstdint>

// Single-player replay recording is on (the race screen's recording started and not yet
// stopped).
extern int SprRecording;
// A controls change record of one player slot at the current race step: u8 0, u8 n (1..18),
// then n entries {u8 input index, u8 0, u16 new value}, little-endian.
void SprWriteControls(int slotIndex, const uint8_t* record, int length);
// The consistency record of the current race step (the value is taken from the race record).
void SprWriteCheck(uint32_t checksum);
// Plays the records of this step into the current race (apply 0: reads only); 1 when the
// replay has ended or went out of step.
int SprPlayFrame(int32_t step, int apply);
// Plays the multiplayer replay's frame of this step; 1 when the file has ended.
int MprPlayFrame(int32_t step);
