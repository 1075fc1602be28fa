/*
 * Gives the clock's variables their starting values: no time elapsed, normal speed.
 */
#include "core/gametime.h"

uint32_t GameTimeMs = 0;
int32_t FrameRealMs = 0;
int32_t FrameGameMs = 0;
float GameSpeed = 1.0f;
