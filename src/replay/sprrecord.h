// Replay files as the race session writes and plays them: per-step records of the
// single-player replay and the frames of the multiplayer replay.
#pragma once

#include <cstdint>

// Single-player replay recording is on.
extern int SprRecording;
// A controls change record of one player slot: u8 0, u8 n (1..18), then n entries
// {u16 input index, u16 new value}, little-endian.
void SprWriteControls(int slotIndex, const uint8_t* record, int length);
// A consistency record with the race checksum.
void SprWriteCheck(uint32_t checksum);
// Plays the records of this step; 1 when the file has ended.
int SprPlayFrame(int32_t step, int count);
// Plays the multiplayer replay's frame of this step; 1 when the file has ended.
int MprPlayFrame(int32_t step);
