/*
 * Creates, locks, binds, draws and frees device vertex and index buffers through records kept in
 * two registries, one per kind. Creation registers a record and deletion takes it out, so the
 * sweeps can walk the live records. Around a device reset the release functions drop the dynamic
 * buffers but keep their records, and the recreate functions fill those same records again, so
 * record pointers held by callers stay valid. Writing goes lock, fill, unlock; drawing needs both
 * bind calls before DrawIndexed.
 */
#include "render/buffers.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/device.h"
#include "render/device.h"

namespace {

std::vector<VertexBufferRecord*> vertexRegistry;
std::vector<IndexBufferRecord*> indexRegistry;

// Direct3D refuses a dynamic buffer in the managed pool, so the usage flag alone picks the pool.
uint32_t PoolFor(uint32_t usage)
{
    return (usage & D3DUSAGE_DYNAMIC) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
}

bool RangeFits(int first, int start, int count, int capacity)
{
    if (start < 0 || count < 0 || first < 0)
        return false;
    // Summed in 64 bits, since large ints could wrap to a negative end that passes the test. The
    // end is exclusive: start 100 with count 28 fits a capacity of 128, count 29 does not.
    int64_t end = int64_t(first) + start + count;
    return end <= capacity;
}

}  // namespace

int IndexSize(int wide)
{
    return wide ? 4 : 2;
}

uint32_t IndexFormat(int wide)
{
    return wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
}

int NewVertexBuffer(VertexFormat format, uint32_t usage, uint32_t fvf, int vertexCount,
                    VertexBufferRecord** out)
{
    int stride = VertexStride(format);
    // A format with stride 0 gives no size to allocate, so it is refused like an empty buffer. On
    // failure out is left as it was.
    if (!Device || stride == 0 || vertexCount <= 0)
        return -1;
    auto* r = new VertexBufferRecord;
    if (Device->CreateVertexBuffer(uint32_t(vertexCount) * uint32_t(stride), usage, fvf,
                                   PoolFor(usage), &r->buffer) != D3D_OK ||
        !r->buffer) {
        delete r;
        return -1;
    }
    r->usage = usage;
    r->fvf = fvf;
    r->vertexCount = vertexCount;
    r->format = format;
    r->stride = stride;
    // Registered last, so the failure path above can delete the record without touching the
    // registry.
    vertexRegistry.push_back(r);
    *out = r;
    return 0;
}

int NewIndexBuffer(int wide, uint32_t usage, int indexCount, IndexBufferRecord** out)
{
    if (!Device || indexCount <= 0)
        return -1;
    auto* r = new IndexBufferRecord;
    r->wide = wide ? 1 : 0;
    r->indexSize = IndexSize(wide);
    if (Device->CreateIndexBuffer(uint32_t(indexCount) * uint32_t(r->indexSize), usage,
                                  IndexFormat(wide), PoolFor(usage), &r->buffer) != D3D_OK ||
        !r->buffer) {
        delete r;
        return -1;
    }
    r->usage = usage;
    r->indexCount = indexCount;
    indexRegistry.push_back(r);
    *out = r;
    return 0;
}

int LockVertexBuffer(VertexBufferRecord* r, uint32_t flags, uint8_t** out, int start, int count)
{
    if (!r)
        return -1;
    // Tested before the buffer itself, so a cached pointer that outlived its buffer would still be
    // handed out; the release and delete paths therefore unlock first.
    if (r->locked) {
        *out = r->locked;
        return 0;
    }
    if (!r->buffer || !RangeFits(r->firstVertex, start, count, r->vertexCount))
        return -1;
    uint8_t* p = nullptr;
    // Byte offset of the first vertex asked for: with stride 24, firstVertex 100 and start 10 it
    // is 24 x 110 = 2640.
    uint32_t offset = uint32_t(r->stride) * uint32_t(r->firstVertex + start);
    if (r->buffer->Lock(offset, uint32_t(r->stride) * uint32_t(count), &p, flags) != D3D_OK || !p)
        return -1;
    r->locked = p;
    *out = p;
    return 0;
}

int LockIndexBuffer(IndexBufferRecord* r, uint32_t flags, uint8_t** out, int start, int count)
{
    if (!r)
        return -1;
    if (r->locked) {
        *out = r->locked;
        return 0;
    }
    if (!r->buffer || !RangeFits(0, start, count, r->indexCount))
        return -1;
    uint8_t* p = nullptr;
    if (r->buffer->Lock(uint32_t(r->indexSize) * uint32_t(start),
                        uint32_t(r->indexSize) * uint32_t(count), &p, flags) != D3D_OK ||
        !p)
        return -1;
    r->locked = p;
    *out = p;
    return 0;
}

// Accepts null and records that are not locked, so callers need no test of their own. Clearing the
// pointer makes the next lock go to the device again.
int UnlockVertexBuffer(VertexBufferRecord* r)
{
    if (r && r->locked && r->buffer)
        r->buffer->Unlock();
    if (r)
        r->locked = nullptr;
    return 0;
}

int UnlockIndexBuffer(IndexBufferRecord* r)
{
    if (r && r->locked && r->buffer)
        r->buffer->Unlock();
    if (r)
        r->locked = nullptr;
    return 0;
}

void DeleteVertexBuffer(VertexBufferRecord* r)
{
    if (!r)
        return;
    UnlockVertexBuffer(r);
    // The device keeps its own reference to a bound buffer: unbinding lets Release free it.
    if (Device)
        Device->SetStreamSource(0, nullptr, 0);
    if (r->buffer)
        r->buffer->Release();
    // Leaving the registry is what lets the loop in FreeAllVertexBuffers end.
    auto it = std::find(vertexRegistry.begin(), vertexRegistry.end(), r);
    if (it != vertexRegistry.end())
        vertexRegistry.erase(it);
    delete r;
}

void DeleteIndexBuffer(IndexBufferRecord* r)
{
    if (!r)
        return;
    UnlockIndexBuffer(r);
    if (Device)
        Device->SetIndices(nullptr, 0);
    if (r->buffer)
        r->buffer->Release();
    auto it = std::find(indexRegistry.begin(), indexRegistry.end(), r);
    if (it != indexRegistry.end())
        indexRegistry.erase(it);
    delete r;
}

void BindVertexBuffer(VertexBufferRecord* r)
{
    if (!Device)
        return;
    if (r && r->buffer)
        Device->SetStreamSource(0, r->buffer, uint32_t(r->stride));
    else
        Device->SetStreamSource(0, nullptr, 0);
}

// The device adds baseVertex to the indices it reads, so a mesh can number its vertices from 0
// wherever they lie in the vertex buffer.
void BindIndexBuffer(IndexBufferRecord* r, int baseVertex)
{
    if (!Device)
        return;
    if (r && r->buffer)
        Device->SetIndices(r->buffer, uint32_t(baseVertex));
    else
        Device->SetIndices(nullptr, 0);
}

void DrawIndexed(uint32_t primitive, int minIndex, int vertexCount, int startIndex,
                 int primitiveCount)
{
    if (Device)
        Device->DrawIndexedPrimitive(primitive, uint32_t(minIndex), uint32_t(vertexCount),
                                     uint32_t(startIndex), uint32_t(primitiveCount));
}

void FreeAllVertexBuffers()
{
    if (Device)
        Device->SetStreamSource(0, nullptr, 0);
    // Takes the front record afresh on each turn, because DeleteVertexBuffer erases it and would
    // invalidate an iterator.
    while (!vertexRegistry.empty())
        DeleteVertexBuffer(vertexRegistry.front());
}

void FreeAllIndexBuffers()
{
    if (Device)
        Device->SetIndices(nullptr, 0);
    while (!indexRegistry.empty())
        DeleteIndexBuffer(indexRegistry.front());
}

// Default-pool resources must be gone before Direct3D can reset the device. Stream 0 is unbound
// first, since the device's own reference would keep a bound buffer alive.
int ReleaseDynamicVertexBuffers()
{
    if (Device)
        Device->SetStreamSource(0, nullptr, 0);
    for (VertexBufferRecord* r : vertexRegistry) {
        if (!(r->usage & D3DUSAGE_DYNAMIC) || !r->buffer)
            continue;
        UnlockVertexBuffer(r);
        r->buffer->Release();
        r->buffer = nullptr;
    }
    return 0;
}

int ReleaseDynamicIndexBuffers()
{
    if (Device)
        Device->SetIndices(nullptr, 0);
    for (IndexBufferRecord* r : indexRegistry) {
        if (!(r->usage & D3DUSAGE_DYNAMIC) || !r->buffer)
            continue;
        UnlockIndexBuffer(r);
        r->buffer->Release();
        r->buffer = nullptr;
    }
    return 0;
}

// The new buffers have the recorded size and usage but not the old contents, which must be written
// again. It stops at the first failure; a later call skips the records already remade and goes on
// with the rest.
int RecreateDynamicVertexBuffers()
{
    for (VertexBufferRecord* r : vertexRegistry) {
        if (!(r->usage & D3DUSAGE_DYNAMIC) || r->buffer)
            continue;
        if (!Device ||
            Device->CreateVertexBuffer(uint32_t(r->vertexCount) * uint32_t(r->stride), r->usage,
                                       r->fvf, D3DPOOL_DEFAULT, &r->buffer) != D3D_OK) {
            r->buffer = nullptr;
            return -1;
        }
    }
    return 0;
}

int RecreateDynamicIndexBuffers()
{
    for (IndexBufferRecord* r : indexRegistry) {
        if (!(r->usage & D3DUSAGE_DYNAMIC) || r->buffer)
            continue;
        if (!Device || Device->CreateIndexBuffer(uint32_t(r->indexCount) * uint32_t(r->indexSize),
                                                 r->usage, IndexFormat(r->wide), D3DPOOL_DEFAULT,
                                                 &r->buffer) != D3D_OK) {
            r->buffer = nullptr;
            return -1;
        }
    }
    return 0;
}

int VertexBufferCount()
{
    return int(vertexRegistry.size());
}

int IndexBufferCount()
{
    return int(indexRegistry.size());
}
