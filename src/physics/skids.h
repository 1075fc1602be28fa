// Skid marks: strips on the track left by sliding or spinning tyres, kept in a ring of 8192
// segments. Each wheel keeps the index of the segment that ends its current mark and hands
// it back on its next call; a mark takes a new segment on its first three calls and then on
// every eighth, stretching its last segment in between. The oldest segments are overwritten
// when the ring wraps, and fade out over the last 512 before they go.
#pragma once

#include <cstdint>

#include "core/fixed.h"
#include "physics/sparks.h"

inline constexpr int SKID_MAX = 8192;
inline constexpr int SKID_FADE_START = 7680;  // segments in use before the oldest fade
inline constexpr int SKID_BATCH_QUADS = 2048;
inline constexpr int SKID_MAX_BATCHES = 4;

struct SkidMark {   // 36 bytes
    FxVector left;  // 16.16 m, world
    FxVector right;
    int16_t prev;       // segment before this one in the same mark, -1 none
    int16_t next;       // -1 none
    uint16_t pathNode;  // the car's path node when made; chooses what is drawn
    uint8_t intensity;  // 0..255, the drawn alpha
    uint8_t batch;      // batch of the last drawing that drew it, 255 none
    uint16_t vertex;    // its first vertex in that batch
    uint8_t run;        // calls since the mark last took a new segment
};

extern SkidMark SkidMarks[SKID_MAX];
extern int SkidHead;     // next segment to take
extern int SkidWrapped;  // 1 once the ring has wrapped
extern Material* SkidMaterial;

void SkidMarksClear();
// Continues the mark ending at segment previous (-1 starts a new mark) with the two edge
// points; intensity 0..1. Returns the segment that now ends the mark. A previous index
// outside the ring starts a new mark.
int SkidMarkAdd(const FxVector& left, const FxVector& right, float intensity, int previous,
                int pathNode);
// The segments whose path node lies in [from, to) (from >= to: at or past from, or below
// to; both 0: all), oldest first, as black strips; batches of at most 2048 quads, at most
// four. SkidMarksDrawTo hands each batch to a sink.
void SkidMarksDrawTo(int from, int to, TraceSink sink, void* context);
