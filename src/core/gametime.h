// The game clock that the frame loop advances and the race counts its 0.01 s steps from.
// Kept in the ground layer so that the race screen and the network tick read it without
// reaching up into the program's shell.
#pragma once

#include <cstdint>

extern uint32_t GameTimeMs;  // game time in ms, 0 when the loop starts
extern int32_t FrameRealMs;  // real ms since the previous frame (1000 in replay-check mode)
extern int32_t FrameGameMs;  // game ms added this frame
extern float GameSpeed;      // game time per real time, 1.0 normal
