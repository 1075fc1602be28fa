// Sparks: the short-lived particles the wheels throw up (tyre smoke, dust puffs). The car
// step adds them, the simulation step ages them once per 0.01 s step before the physics world
// step, the world drawing draws them, and a race start clears them.
//
// Motion is 16.16 throughout so that every machine ages them alike.
#pragma once

#include <cstdint>

#include "core/fixed.h"

struct Material;

inline constexpr int SPARK_MAX = 1024;

struct Spark {          // 48 bytes
    FxVector pos;       // 16.16 m
    FxVector vel;       // 16.16 m/s
    int32_t startSize;  // 16.16 m, half size of the drawn square
    int32_t endSize;
    uint8_t colour[4];  // red, green, blue, alpha
    int32_t age;        // ms
    int32_t life;       // ms, > 0
};

extern Spark Sparks[SPARK_MAX];
extern int SparkCount;
// The material sparks are drawn with; null draws with the default material.
extern Material* SparkMaterial;

// --- What the trace drawings build ---

struct TraceVertex {
    float x, y, z;  // view space for sparks, world metres for skid marks
    float u, v;
    uint32_t colour;  // alpha in the top byte, then red, green, blue
};

// One batch: the vertices and the quads over them (each quad the triangles (a, b, c) and
// (c, d, a)).
struct TraceBatch {
    Material* material;
    const TraceVertex* vertices;
    int vertexCount;
    const uint16_t (*quads)[4];
    int quadCount;
};

// Receives each finished batch; the renderer's sink sends it to its 3D immediate batch
// (render/tracedraw.h).
using TraceSink = void (*)(const TraceBatch& batch, void* context);

// The camera the sparks face: eye position and unit view axes (right, up, forward), 16.16.
struct SparkView {
    FxVector eye;
    FxVector right, up, forward;
};

void SparksClear();
// Appends a spark of age 0; nothing when the pool is full or life is not positive.
void SparkAdd(const FxVector& pos, const FxVector& vel, int32_t startSize, int32_t endSize,
              const uint8_t colour[4], int32_t life);
// One 0.01 s step: ages every spark by 10 ms and removes those at the end of their life;
// the others drift with the wind, their speed fading with the square of the life left.
void SparksStep();
// Camera-facing squares of every spark more than 1 m in front of the eye, faded by age and
// near the eye; dustLod is the "Dust LOD " setting (0.2..1.0; more detail, less alpha).
// SparksDrawTo hands the batch to a sink.
void SparksDrawTo(const SparkView& view, float dustLod, TraceSink sink, void* context);
