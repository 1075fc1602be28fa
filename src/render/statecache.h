// The render-state cache: every render state and texture-stage state goes through it. It keeps
// for each state the value the device holds and the value last asked for, queues changes (at
// most 16 a queue) and sends at flush time only the ones that differ from the device's. It
// also remembers the vertex shader handle last set.
#pragma once

#include <cstdint>

// The level-of-detail bias class applied last; 255 forces the next one to be set.
extern int LodBiasClass;

// Set when the cache was written back after a reset: the texture filter routine of the
// application applies its reset defaults once and clears it.
extern int PlainFilterAfterReset;

constexpr int STATE_QUEUE_LENGTH = 16;

// The states the cache keeps: the render states up to BLENDOP that the device defines, and
// the stage states other than the bump-mapping matrix and its scale.
bool IsCachedRenderState(uint32_t id);
bool IsCachedStageState(uint32_t id);

// Reads every cached state from the device; -1 when already read.
int ReadStateCache();
uint32_t SetRenderStateCached(uint32_t id, uint32_t value);
void SetStageStateCached(uint32_t stage, uint32_t id, uint32_t value);
// Applies every queued state that differs from the device's.
void FlushStateCache();
// Writes every wanted value to the device (after a reset dropped its states).
void ReapplyStateCache();
// Flushes and marks the cache unread (at shutdown); -1 when it was not read.
int CloseStateCache();

// The value last asked for (queued or sent).
uint32_t WantedRenderState(uint32_t id);
uint32_t WantedStageState(uint32_t stage, uint32_t id);

// Sets the vertex shader (a program handle or an FVF code) only when it differs from the one
// set last. ForgetVertexShader makes the next set reach the device (after a reset) and
// forgets the bound material.
void SetVertexShaderCached(uint32_t handle);
void ForgetVertexShader();
uint32_t CachedVertexShader();

// Counts of the cache's work since the last reset of the counts: states asked for, and those
// that reached the device.
struct StateCacheStats {
    uint64_t requests;
    uint64_t deviceCalls;
};
StateCacheStats GetStateCacheStats();
void ResetStateCacheStats();
