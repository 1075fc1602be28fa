// The render-state cache: every device state goes through it.
#pragma once

#include <cstdint>

// The level-of-detail bias class applied last; 255 forces the next one to be set.
extern int LodBiasClass;

// Queues a texture-stage state.
void SetStageStateCached(uint32_t stage, uint32_t state, uint32_t value);
// Queues a render state.
void SetRenderStateCached(uint32_t state, uint32_t value);
// Applies every queued state that differs from the device's.
void FlushStateCache();
