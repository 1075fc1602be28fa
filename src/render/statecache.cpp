/*
 * Holds back changes to render states and texture-stage states so that the device is called only
 * where a value really differs. ReadStateCache has to run before the first set, because it loads
 * the entries and marks them as unqueued. From then on the setters give each changed state one
 * slot in a queue, and FlushStateCache walks the queues, compares and sends. ReapplyStateCache
 * goes round the queues and writes the wanted values straight out. The vertex shader handle is
 * remembered here too but is never queued.
 */
#include "render/statecache.h"

#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/device.h"

int LodBiasClass = 255;
int PlainFilterAfterReset = 0;

namespace {

// queueSlot is the state's place in its queue while a change waits there, and -1 while none does.
struct StateEntry {
    uint32_t deviceValue;
    uint32_t wantedValue;
    int32_t queueSlot;
};

struct QueueEntry {
    uint32_t id, value;
};

// Slots 0 to pending - 1 are in use, in the order the states were first set since the last flush.
struct StateQueue {
    QueueEntry slots[STATE_QUEUE_LENGTH];
    int pending;
};

StateEntry renderStates[GFX_RENDER_STATE_COUNT];
StateEntry stageStates[GFX_STAGE_COUNT * GFX_STAGE_STATE_COUNT];
StateQueue renderQueue;
StateQueue stageQueues[GFX_STAGE_COUNT];
bool initialised = false;
uint32_t vertexShader = 0xFFFFFFFFu;
StateCacheStats stats;

// Does no range check, so both indices must be in range already.
StateEntry& Stage(uint32_t stage, uint32_t id)
{
    return stageStates[stage * GFX_STAGE_STATE_COUNT + id];
}

void ClearQueues()
{
    renderQueue.pending = 0;
    for (StateQueue& q : stageQueues)
        q.pending = 0;
}

}  // namespace

// ReadStateCache and ReapplyStateCache filter by this: a refused id is neither read from the
// device nor written back after a reset.
bool IsCachedRenderState(uint32_t id)
{
    if (id < 7 || id > 171)
        return false;
    if (id >= 41 && id <= 46)
        return false;
    if (id >= 61 && id <= 127)
        return false;
    switch (id) {
    case 11:
    case 12:
    case 13:
    case 17:
    case 18:
    case 21:
    case 31:
    case 32:
    case 33:
    case 39:
    case 49:
    case 50:
    case 51:
    case 138:
    case 144:
    case 149:
    case 150:
    case 169: return false;
    default: return true;
    }
}

bool IsCachedStageState(uint32_t id)
{
    if (id < 1 || id > 28)
        return false;
    // Leaves 1 to 6, 11 and 13 to 28.
    return !(id >= 7 && id <= 10) && id != 12;
}

int ReadStateCache()
{
    if (initialised)
        return -1;
    for (uint32_t id = 0; id < GFX_RENDER_STATE_COUNT; id++) {
        if (!IsCachedRenderState(id))
            continue;
        uint32_t v = 0;
        if (Device)
            Device->GetRenderState(id, &v);
        // Both values start equal, so setting a state to what the device already holds sends
        // nothing. A slot of 0 instead of -1 would pass for a change already queued at place 0.
        renderStates[id] = StateEntry{v, v, -1};
    }
    for (uint32_t s = 0; s < GFX_STAGE_COUNT; s++) {
        for (uint32_t id = 0; id < GFX_STAGE_STATE_COUNT; id++) {
            if (!IsCachedStageState(id))
                continue;
            uint32_t v = 0;
            if (Device)
                Device->GetTextureStageState(s, id, &v);
            Stage(s, id) = StateEntry{v, v, -1};
        }
    }
    ClearQueues();
    initialised = true;
    return 0;
}

uint32_t SetRenderStateCached(uint32_t id, uint32_t value)
{
    if (id >= GFX_RENDER_STATE_COUNT)
        return value;
    stats.requests++;
    StateEntry& e = renderStates[id];
    if (e.queueSlot < 0) {
        // The 17th distinct state since the last flush sends everything queued so far, then takes
        // slot 0.
        if (renderQueue.pending == STATE_QUEUE_LENGTH)
            FlushStateCache();
        e.queueSlot = renderQueue.pending++;
    }
    e.wantedValue = value;
    // A state already queued keeps its slot and only the value is replaced, so setting 1 and then
    // 0 sends at most the 0.
    renderQueue.slots[e.queueSlot] = QueueEntry{id, value};
    return value;
}

void SetStageStateCached(uint32_t stage, uint32_t id, uint32_t value)
{
    if (stage >= GFX_STAGE_COUNT || id >= GFX_STAGE_STATE_COUNT)
        return;
    stats.requests++;
    StateEntry& e = Stage(stage, id);
    StateQueue& q = stageQueues[stage];
    if (e.queueSlot < 0) {
        // One full stage queue flushes the render states and the other stages as well.
        if (q.pending == STATE_QUEUE_LENGTH)
            FlushStateCache();
        e.queueSlot = q.pending++;
    }
    e.wantedValue = value;
    q.slots[e.queueSlot] = QueueEntry{id, value};
}

void FlushStateCache()
{
    for (int i = 0; i < renderQueue.pending; i++) {
        const QueueEntry& q = renderQueue.slots[i];
        StateEntry& e = renderStates[q.id];
        // Released even when nothing is sent, so that the next set takes a new slot.
        e.queueSlot = -1;
        // A state changed and changed back costs no call: with 1 on the device, setting 0 and then
        // 1 ends here.
        if (e.deviceValue != q.value) {
            if (Device)
                Device->SetRenderState(q.id, q.value);
            stats.deviceCalls++;
            e.deviceValue = q.value;
        }
    }
    renderQueue.pending = 0;
    for (uint32_t s = 0; s < GFX_STAGE_COUNT; s++) {
        StateQueue& sq = stageQueues[s];
        for (int i = 0; i < sq.pending; i++) {
            const QueueEntry& q = sq.slots[i];
            StateEntry& e = Stage(s, q.id);
            e.queueSlot = -1;
            if (e.deviceValue != q.value) {
                if (Device)
                    Device->SetTextureStageState(s, q.id, q.value);
                stats.deviceCalls++;
                e.deviceValue = q.value;
            }
        }
        sq.pending = 0;
    }
}

void ReapplyStateCache()
{
    PlainFilterAfterReset = 1;
    for (uint32_t id = 0; id < GFX_RENDER_STATE_COUNT; id++) {
        if (!IsCachedRenderState(id))
            continue;
        StateEntry& e = renderStates[id];
        // Written without a comparison, since after a reset deviceValue no longer tells what the
        // device holds.
        if (Device)
            Device->SetRenderState(id, e.wantedValue);
        e.deviceValue = e.wantedValue;
        e.queueSlot = -1;
    }
    for (uint32_t s = 0; s < GFX_STAGE_COUNT; s++) {
        for (uint32_t id = 0; id < GFX_STAGE_STATE_COUNT; id++) {
            if (!IsCachedStageState(id))
                continue;
            StateEntry& e = Stage(s, id);
            if (Device)
                Device->SetTextureStageState(s, id, e.wantedValue);
            e.deviceValue = e.wantedValue;
            e.queueSlot = -1;
        }
    }
    ClearQueues();
}

int CloseStateCache()
{
    if (!initialised)
        return -1;
    FlushStateCache();
    // Lets a later ReadStateCache load the entries again instead of returning -1.
    initialised = false;
    return 0;
}

uint32_t WantedRenderState(uint32_t id)
{
    // An id out of range gives 0, which looks the same as a state set to 0.
    return id < GFX_RENDER_STATE_COUNT ? renderStates[id].wantedValue : 0;
}

uint32_t WantedStageState(uint32_t stage, uint32_t id)
{
    return stage < GFX_STAGE_COUNT && id < GFX_STAGE_STATE_COUNT ? Stage(stage, id).wantedValue : 0;
}

void SetVertexShaderCached(uint32_t handle)
{
    // A new handle goes out at once, ahead of any states still waiting for a flush.
    if (handle == vertexShader)
        return;
    if (Device)
        Device->SetVertexShader(handle);
    vertexShader = handle;
}

void ForgetVertexShader()
{
    vertexShader = 0xFFFFFFFFu;
    BoundMaterial = nullptr;
}

uint32_t CachedVertexShader()
{
    return vertexShader;
}

StateCacheStats GetStateCacheStats()
{
    return stats;
}

void ResetStateCacheStats()
{
    stats = StateCacheStats{};
}
