// Sparks and skid marks: the small global stores of the visual traces that the car step
// leaves (tyre smoke and dust, skid-mark strips).
//
// Declared so far: the operations the car step and the race start call. The issue that builds sparks and
// skid marks completes the module.
#pragma once

#include <cstdint>

#include "app/fixed.h"

// Empties the spark pool.
void SparksClear();

// Appends a spark (16.16 position and velocity in m/s, sizes 16.16 m, colour r, g, b, alpha,
// life in ms); nothing when the pool is full.
void SparkAdd(const FxVector& position, const FxVector& velocity, int32_t startSize,
              int32_t endSize, const uint8_t colour[4], int32_t life);
// Adds a skid-mark segment from left to right (16.16) after segment previous (-1 starts a
// mark); returns the segment that now ends the mark.
int SkidMarkAdd(const FxVector& left, const FxVector& right, float intensity, int previous,
                int pathNode);
