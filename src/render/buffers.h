// Vertex and index buffer records: every device buffer wrapped with how it was made, so that
// dynamic buffers (default pool) can be dropped before a device reset and made again after
// it, and every buffer can be freed in one sweep. A record caches its lock pointer: a buffer
// locked once can be written by several calls until it is unlocked.
#pragma once

#include <cstdint>

#include "render/vertexformat.h"

class GfxVertexBuffer;
class GfxIndexBuffer;

struct VertexBufferRecord {
    uint8_t* locked = nullptr;
    GfxVertexBuffer* buffer = nullptr;  // none while released for a reset
    uint32_t usage = 0;
    uint32_t fvf = 0;  // 0 for buffers read through shader declarations
    int vertexCount = 0;
    int firstVertex = 0;  // added to every lock start
    VertexFormat format = 0;
    int stride = 0;
};

struct IndexBufferRecord {
    uint8_t* locked = nullptr;
    GfxIndexBuffer* buffer = nullptr;
    uint32_t usage = 0;
    int indexCount = 0;
    int wide = 0;  // 32-bit indices
    int indexSize = 2;
};

// Dynamic buffers live in the default pool and are remade around a reset; others are
// managed and survive it.
int NewVertexBuffer(VertexFormat format, uint32_t usage, uint32_t fvf, int vertexCount,
                    VertexBufferRecord** out);
int NewIndexBuffer(int wide, uint32_t usage, int indexCount, IndexBufferRecord** out);
int IndexSize(int wide);
uint32_t IndexFormat(int wide);

// A locked buffer gives back its first pointer whatever start and count say. -1 leaves out
// unchanged (also for a range outside the buffer or a released buffer).
int LockVertexBuffer(VertexBufferRecord* record, uint32_t flags, uint8_t** out, int start,
                     int count);
int LockIndexBuffer(IndexBufferRecord* record, uint32_t flags, uint8_t** out, int start, int count);
int UnlockVertexBuffer(VertexBufferRecord* record);
int UnlockIndexBuffer(IndexBufferRecord* record);

// Release, unregister and free the record; a vertex buffer also leaves stream 0 unbound.
void DeleteVertexBuffer(VertexBufferRecord* record);
void DeleteIndexBuffer(IndexBufferRecord* record);

void BindVertexBuffer(VertexBufferRecord* record);
void BindIndexBuffer(IndexBufferRecord* record, int baseVertex);
void DrawIndexed(uint32_t primitive, int minIndex, int vertexCount, int startIndex,
                 int primitiveCount);

void FreeAllVertexBuffers();
void FreeAllIndexBuffers();
int ReleaseDynamicVertexBuffers();
int ReleaseDynamicIndexBuffers();
int RecreateDynamicVertexBuffers();
int RecreateDynamicIndexBuffers();

int VertexBufferCount();
int IndexBufferCount();
