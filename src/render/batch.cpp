/*
 * Collects triangles in four vertex and index pools, one for screen drawing and three for 3D
 * geometry, and draws each pool with one material in a single call. A begin opens a pool, the add
 * functions append vertices and return the indices that triangles refer to, and a flush uploads
 * what was staged, draws and resets. The code also opens and closes the device's scene and moves
 * drawing between the back buffer and texture targets. SetTextureTarget and the return from an
 * offscreen target leave the scene closed, so BeginFrameScene has to follow before more is drawn.
 */
#include "render/batch.h"

#include <cstring>

#include "render/buffers.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

// The material SetBatchMaterial set last; null after a target change or FlushAllBatches, so that
// nobody takes an earlier one as still in force.
Material* BoundMaterial = nullptr;

namespace {

struct Vertex2D {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
struct Vertex3D {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// The flush copies staged vertices by VertexStride of the pool's format, so these sizes, the
// format and the fvf value of a pool have to change together.
static_assert(sizeof(Vertex2D) == 28 && sizeof(Vertex3D) == 24);

struct BatchPool {
    VertexFormat format;
    uint32_t fvf;
    uint8_t* vertexCursor;  // none outside a batch
    uint16_t* indexCursor;
    uint8_t* vertexStaging;
    uint16_t* indexStaging;
    int indexed;
    int lockedVertices;  // 0 while the batch is staged
    int lockedIndices;
    int vertexCount;
    int triangleCount;
    // Room the cursors write into: the staging areas, or what a 3D begin locked.
    int vertexRoom;
    int indexRoom;
    // Set when a lock failed or the batch ran past its room: the flush draws nothing.
    int dropped;
    VertexBufferRecord* vertexBuffer;
    IndexBufferRecord* indexBuffer;
    Material* material;
};

alignas(16) uint8_t staging2D[BATCH_MAX_VERTICES * sizeof(Vertex2D)];
alignas(16) uint8_t staging3D[3][BATCH_MAX_VERTICES * sizeof(Vertex3D)];
uint16_t indexStaging[POOL_COUNT][BATCH_MAX_INDICES];

// Indexed by the POOL_ constants and filled by position: a new member in BatchPool shifts the
// values of each row.
BatchPool pools[POOL_COUNT] = {
    {VF_SCREEN, 0x144, nullptr, nullptr, staging2D, indexStaging[0], 0, 0, 0, 0, 0, 0, 0, 0,
     nullptr, nullptr, nullptr},
    {VF_COLOURED, 0x142, nullptr, nullptr, staging3D[0], indexStaging[1], 0, 0, 0, 0, 0, 0, 0, 0,
     nullptr, nullptr, nullptr},
    {VF_COLOURED, 0x142, nullptr, nullptr, staging3D[1], indexStaging[2], 0, 0, 0, 0, 0, 0, 0, 0,
     nullptr, nullptr, nullptr},
    {VF_COLOURED, 0x142, nullptr, nullptr, staging3D[2], indexStaging[3], 0, 0, 0, 0, 0, 0, 0, 0,
     nullptr, nullptr, nullptr},
};

float mapKx = 0, mapKy = 0, mapAx = 0, mapAy = 0;
bool sceneOpen = false;
GfxViewport viewport = {0, 0, 0, 0, 0.0f, 1.0f};
GfxViewport savedViewport = {0, 0, 0, 0, 0.0f, 1.0f};
// The texture SetTextureTarget bound; none on the back buffer or a bare surface.
TextureRecord* boundTexture = nullptr;
int boundWithDepth = 0;

// Rounds up to a multiple of step: RoundUp(130, 64) is 193 / 64 * 64 = 192, and 0 stays 0.
int RoundUp(int n, int step)
{
    return (n + step - 1) / step * step;
}

int Clamp(int n, int high)
{
    return n < high ? n : high;
}

// A count above zero lets the caller write straight into the locked device buffer; zero sends the
// data to the staging area, which the flush uploads. Vertices and indices choose separately. The
// running counts are not cleared here but by ResetPool, so a batch has to be flushed before the
// next one begins in the same pool.
void Begin(BatchPool& p, Material* material, int vertexCount, int triangleCount)
{
    p.material = material ? material : DefaultMaterial;
    p.indexed = 1;
    p.vertexCursor = p.vertexStaging;
    p.indexCursor = p.indexStaging;
    p.vertexRoom = BATCH_MAX_VERTICES;
    p.indexRoom = BATCH_MAX_INDICES;
    if (vertexCount > 0) {
        int lock = Clamp(RoundUp(vertexCount, BATCH_VERTEX_STEP), BATCH_MAX_VERTICES);
        uint8_t* data = nullptr;
        // Lets go of a lock an unflushed batch may still hold, before the buffer is locked again.
        UnlockVertexBuffer(p.vertexBuffer);
        if (LockVertexBuffer(p.vertexBuffer, D3DLOCK_DISCARD, &data, 0, lock) == 0) {
            // Not zero tells the flush that the vertices are already in the buffer. The room is
            // the rounded size, so a caller may go a little past the count it announced.
            p.lockedVertices = lock;
            p.vertexCursor = data;
            p.vertexRoom = lock;
        } else {
            // The cursor still points at the staging area, so the add calls that follow have
            // somewhere to write; the flush then throws the batch away.
            p.dropped = 1;
        }
    }
    if (triangleCount > 0) {
        int lock = Clamp(RoundUp(3 * triangleCount, BATCH_INDEX_STEP), BATCH_MAX_INDICES);
        uint8_t* data = nullptr;
        UnlockIndexBuffer(p.indexBuffer);
        if (LockIndexBuffer(p.indexBuffer, D3DLOCK_DISCARD, &data, 0, lock) == 0) {
            p.lockedIndices = lock;
            p.indexCursor = reinterpret_cast<uint16_t*>(data);
            p.indexRoom = lock;
        } else {
            p.dropped = 1;
        }
    }
}

// Index of the new vertex, or -1 (the batch dropped) when the pool is not open or full.
template <typename V>
int AddVertex(BatchPool& p, const V& v)
{
    // A vertex that finds no room is not stored, and the batch as a whole is given up rather than
    // drawn with a gap.
    if (!p.vertexCursor || p.vertexCount >= p.vertexRoom) {
        p.dropped = 1;
        return p.vertexCount;
    }
    std::memcpy(p.vertexCursor + size_t(p.vertexCount) * sizeof(V), &v, sizeof(V));
    return p.vertexCount++;
}

void AddIndices(BatchPool& p, const int* idx, int count, int triangles)
{
    // The write position is derived from the triangle count, so count must be three times
    // triangles. The room is tested for the whole group: a quad writes all six indices or none.
    int used = 3 * p.triangleCount;
    if (!p.indexCursor || used + count > p.indexRoom) {
        p.dropped = 1;
        return;
    }
    for (int i = 0; i < count; i++)
        p.indexCursor[used + i] = uint16_t(idx[i]);
    p.triangleCount += triangles;
}

void AddTriangle(BatchPool& p, int a, int b, int c)
{
    const int idx[3] = {a, b, c};
    AddIndices(p, idx, 3, 1);
}

void AddQuad(BatchPool& p, int a, int b, int c, int d)
{
    // The corners go round the edge: 0, 1, 2, 3 become the triangles 0 1 2 and 2 3 0, which share
    // the diagonal and the same winding.
    const int idx[6] = {a, b, c, c, d, a};
    AddIndices(p, idx, 6, 2);
}

void ResetPool(BatchPool& p)
{
    p.vertexCursor = nullptr;
    p.indexCursor = nullptr;
    p.triangleCount = 0;
    p.vertexCount = 0;
    p.lockedIndices = 0;
    p.lockedVertices = 0;
    p.dropped = 0;
}

// Uploads whatever was staged, releases the locks and draws if nothing failed on the way. A
// dropped batch, or one without its buffers, still passes through the unlocking and the reset, so
// that the pool is ready for the next begin.
void Flush(BatchPool& p)
{
    const int stride = VertexStride(p.format);
    bool ok = !p.dropped && p.vertexBuffer && p.indexBuffer;
    if (p.lockedVertices == 0) {
        if (p.vertexCount == 0)
            return;
        // Only the lock is rounded; the copy takes just the vertices in use. The discarding lock
        // hands out fresh memory, so each batch starts at vertex 0 without waiting for an earlier
        // draw from the same buffer.
        p.lockedVertices = Clamp(RoundUp(p.vertexCount, BATCH_VERTEX_STEP), BATCH_MAX_VERTICES);
        uint8_t* data = nullptr;
        if (ok &&
            LockVertexBuffer(p.vertexBuffer, D3DLOCK_DISCARD, &data, 0, p.lockedVertices) == 0)
            std::memcpy(data, p.vertexStaging, size_t(p.vertexCount) * size_t(stride));
        else
            ok = false;
    }
    UnlockVertexBuffer(p.vertexBuffer);
    if (p.indexed) {
        if (p.lockedIndices == 0) {
            // Without triangles one step is locked rather than a length of zero; the draw below is
            // then skipped.
            p.lockedIndices =
                p.triangleCount
                    ? Clamp(RoundUp(3 * p.triangleCount, BATCH_INDEX_STEP), BATCH_MAX_INDICES)
                    : BATCH_INDEX_STEP;
            uint8_t* data = nullptr;
            if (ok &&
                LockIndexBuffer(p.indexBuffer, D3DLOCK_DISCARD, &data, 0, p.lockedIndices) == 0)
                std::memcpy(data, p.indexStaging, size_t(3 * p.triangleCount) * sizeof(uint16_t));
            else
                ok = false;
        }
        UnlockIndexBuffer(p.indexBuffer);
        if (ok && p.triangleCount != 0) {
            BindVertexBuffer(p.vertexBuffer);
            BindIndexBuffer(p.indexBuffer, 0);
            SetBatchMaterial(p.material, p.fvf);
            // The binds and material go through the state cache, so pending states have to reach
            // the device before the draw call.
            FlushStateCache();
            DrawIndexed(D3DPT_TRIANGLELIST, 0, p.vertexCount, 0, p.triangleCount);
        }
    } else if (ok && p.vertexCount != 0 && Device) {
        BindVertexBuffer(p.vertexBuffer);
        SetBatchMaterial(p.material, p.fvf);
        FlushStateCache();
        Device->DrawPrimitive(D3DPT_POINTLIST, 0, uint32_t(p.vertexCount));
    }
    ResetPool(p);
}

Vertex3D MakeVertex3D(float x, float y, float z, float u, float v, uint32_t colour)
{
    return Vertex3D{x, y, z, colour, u, v};
}

}  // namespace

int CreateDynamicBuffers()
{
    // Makes a repeated call harmless, as the old buffers are deleted first.
    FreeDynamicBuffers();
    int result = 0;
    for (BatchPool& p : pools) {
        ResetPool(p);
        // The dynamic flag is what allows the discarding locks; write-only means the buffers must
        // not be read back.
        const uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DYNAMIC;
        if (NewVertexBuffer(p.format, usage, p.fvf, BATCH_MAX_VERTICES, &p.vertexBuffer) != 0) {
            // The loop goes on after a failure, so the other pools stay usable. A pool with a
            // missing buffer is skipped by its flush.
            p.vertexBuffer = nullptr;
            result = -1;
        }
        if (NewIndexBuffer(0, usage, BATCH_MAX_INDICES, &p.indexBuffer) != 0) {
            p.indexBuffer = nullptr;
            result = -1;
        }
    }
    return result;
}

void FreeDynamicBuffers()
{
    for (BatchPool& p : pools) {
        DeleteVertexBuffer(p.vertexBuffer);
        DeleteIndexBuffer(p.indexBuffer);
        p.vertexBuffer = nullptr;
        p.indexBuffer = nullptr;
        ResetPool(p);
    }
}

void BeginBatch2D(Material* material)
{
    Begin(pools[POOL_2D], material, 0, 0);
}

int AddVertex2D(float x, float y, float u, float v, uint32_t colour)
{
    // Applies the scale and offset of SetScreenMapping at once, so a later change of mapping does
    // not move vertices already added.
    return AddVertex(pools[POOL_2D],
                     Vertex2D{(mapAx + x) * mapKx, (mapAy + y) * mapKy, 0.0f, 1.0f, colour, u, v});
}

int AddVertex2DPixels(float x, float y, float u, float v, uint32_t colour)
{
    return AddVertex(pools[POOL_2D], Vertex2D{x, y, 0.0f, 1.0f, colour, u, v});
}

void AddTriangle2D(int a, int b, int c)
{
    AddTriangle(pools[POOL_2D], a, b, c);
}

void AddQuad2D(int a, int b, int c, int d)
{
    AddQuad(pools[POOL_2D], a, b, c, d);
}

int Batch2DVertexCount()
{
    return pools[POOL_2D].vertexCount;
}

void FlushBatch2D()
{
    Flush(pools[POOL_2D]);
}

namespace {
float interfaceMap[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // ox, oy, sx, sy
}

// Only stores the values; UseInterfaceMapping puts them into force. The negated tests also turn
// away NaN, so InterfacePoint can divide by the scales.
void SetInterfaceMapping(float ox, float oy, float sx, float sy)
{
    // A zero scale would make every interface point one pixel column.
    if (!(sx > 0.0f) || !(sy > 0.0f))
        return;
    interfaceMap[0] = ox;
    interfaceMap[1] = oy;
    interfaceMap[2] = sx;
    interfaceMap[3] = sy;
}

void UseInterfaceMapping()
{
    SetScreenMapping(interfaceMap[0], interfaceMap[1], interfaceMap[2], interfaceMap[3]);
}

// The inverse of the mapping, for window positions that run from -1 to 1. With ox -1 and sx
// 0.0025, a windowX of 0 gives x = 400.
void InterfacePoint(float windowX, float windowY, float* x, float* y)
{
    *x = (windowX - interfaceMap[0]) / interfaceMap[2];
    *y = (windowY - interfaceMap[1]) / interfaceMap[3];
}

// Prepares factors so that a pixel is (ox + 1 + x * sx) * half the surface width, and likewise for
// y. On a surface 800 wide with ox 0 and sx 1, x = 0.5 lands on 1.5 * 400 = 600. The surface size
// is built in, so the mapping has to be set again after a target of another size is bound. The
// scales must not be zero.
void SetScreenMapping(float ox, float oy, float sx, float sy)
{
    mapKx = float(DeviceSurfaceWidth / 2) * sx;
    mapAx = (ox + 1.0f) / sx;
    mapKy = float(DeviceSurfaceHeight / 2) * sy;
    mapAy = (oy + 1.0f) / sy;
}

void BeginBatch3D(Material* material, int vertexCount, int triangleCount)
{
    Begin(pools[POOL_B], material, vertexCount, triangleCount);
}

void BeginBatch3D2(Material* material, int vertexCount, int triangleCount)
{
    Begin(pools[POOL_C], material, vertexCount, triangleCount);
}

void BeginBatch3D3(Material* material, int vertexCount, int triangleCount)
{
    Begin(pools[POOL_D], material, vertexCount, triangleCount);
}

int AddVertex3D(float x, float y, float z, float u, float v, uint32_t colour)
{
    return AddVertex(pools[POOL_B], MakeVertex3D(x, y, z, u, v, colour));
}

int AddVertex3D2(float x, float y, float z, float u, float v, uint32_t colour)
{
    return AddVertex(pools[POOL_C], MakeVertex3D(x, y, z, u, v, colour));
}

int AddVertex3D3(float x, float y, float z, float u, float v, uint32_t colour)
{
    return AddVertex(pools[POOL_D], MakeVertex3D(x, y, z, u, v, colour));
}

void AddTriangle3D(int a, int b, int c)
{
    AddTriangle(pools[POOL_B], a, b, c);
}

void AddTriangle3D2(int a, int b, int c)
{
    AddTriangle(pools[POOL_C], a, b, c);
}

void AddQuad3D(int a, int b, int c, int d)
{
    AddQuad(pools[POOL_B], a, b, c, d);
}

void AddQuad3D2(int a, int b, int c, int d)
{
    AddQuad(pools[POOL_C], a, b, c, d);
}

void AddQuad3D3(int a, int b, int c, int d)
{
    AddQuad(pools[POOL_D], a, b, c, d);
}

void FlushPool3D(int pool)
{
    // The screen pool and numbers out of range are ignored.
    if (pool >= POOL_B && pool <= POOL_D)
        Flush(pools[pool]);
}

void FlushBatch3D()
{
    Flush(pools[POOL_B]);
}

void FlushBatch3D2()
{
    Flush(pools[POOL_C]);
    // The third 3D pool is drawn after the second, with blending switched on for it alone. An open
    // cursor shows that a batch was begun there.
    if (pools[POOL_D].vertexCursor) {
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
        Flush(pools[POOL_D]);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    }
}

void FlushAllBatches()
{
    for (BatchPool& p : pools)
        if (p.triangleCount != 0)
            Flush(p);
    BoundMaterial = nullptr;
}

int PoolVertexCount(int pool)
{
    return pool >= 0 && pool < POOL_COUNT ? pools[pool].vertexCount : 0;
}

int PoolTriangleCount(int pool)
{
    return pool >= 0 && pool < POOL_COUNT ? pools[pool].triangleCount : 0;
}

VertexBufferRecord* PoolVertexBuffer(int pool)
{
    return pool >= 0 && pool < POOL_COUNT ? pools[pool].vertexBuffer : nullptr;
}

IndexBufferRecord* PoolIndexBuffer(int pool)
{
    return pool >= 0 && pool < POOL_COUNT ? pools[pool].indexBuffer : nullptr;
}

// Doubled materials multiply texture and vertex colour at twice the strength. Without a texture
// the alpha test is switched off, so that one left on by an earlier material cannot discard
// pixels.
void SetBatchMaterial(Material* material, uint32_t fvf)
{
    BoundMaterial = material;
    SetVertexShaderCached(fvf);
    SetStageStateCached(0, D3DTSS_COLOROP,
                        material && material->doubled ? D3DTOP_MODULATE2X : D3DTOP_MODULATE);
    if (TextureRecord* t = material ? material->texture : nullptr) {
        BindMaterialTexture(t, 0);
    } else {
        BindMaterialTexture(nullptr, 0);
        SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    }
}

void BeginFrameScene()
{
    if (sceneOpen || !Device)
        return;
    Device->BeginScene();
    sceneOpen = true;
    BindMaterialTexture(nullptr, 0);
    BindMaterialTexture(nullptr, 1);
    // A frame that ended inside a shadowed or layered draw (a lost device, a failed target)
    // must not leave its stage set-up to the next one.
    ResetShadowStages();
    Material* m = DefaultMaterial;
    SetBatchMaterial(m, VertexFVF(MaterialOwnFormat(m)));
    ResetWorldTransform();
    // After the transform: the model constants combine it.
    ResetModelConstants();
}

void EndFrameScene()
{
    if (!sceneOpen)
        return;
    // The waiting batches have to be drawn before EndScene, since the device takes draw calls only
    // inside a scene.
    FlushAllBatches();
    FlushStateCache();
    if (Device)
        Device->EndScene();
    sceneOpen = false;
}

void PresentFrame()
{
    EndFrameScene();
    if (Device)
        Device->Present();
}

bool SceneOpen()
{
    return sceneOpen;
}

void ClearTarget(uint32_t colour, uint32_t flags)
{
    if (Device)
        Device->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

void SetViewportRect(int x, int y, int width, int height)
{
    // A width or height of zero stands for the whole current target, so the surface size must be
    // up to date before the call.
    if (width == 0)
        width = DeviceSurfaceWidth;
    if (height == 0)
        height = DeviceSurfaceHeight;
    viewport = GfxViewport{uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), 0.0f, 1.0f};
    if (Device && width > 0 && height > 0)
        Device->SetViewport(&viewport);
}

void RestoreViewport(const GfxViewport& v)
{
    viewport = v;
    if (Device && v.Width != 0 && v.Height != 0)
        Device->SetViewport(&viewport);
}

const GfxViewport& CurrentViewport()
{
    return viewport;
}

// Answers 1 with the texture as target and the scene closed. Without a device texture it answers 0
// and touches nothing; if the surface cannot be had, the scene is opened again.
int SetTextureTarget(TextureRecord* texture, int withDepth)
{
    GfxTexture* t = texture ? texture->texture : nullptr;
    if (!t)
        return 0;
    // Ends the scene first, so that pending batches still land in the target they were meant for.
    EndFrameScene();
    GfxSurface* surface = nullptr;
    if (t->GetSurfaceLevel(0, &surface) != D3D_OK || !surface) {
        BeginFrameScene();
        return 0;
    }
    BindRenderTarget(surface, withDepth);
    // GetSurfaceLevel added a reference, which is given back here. The two notes about the texture
    // come after the bind because BindRenderTarget clears boundTexture.
    surface->Release();
    boundTexture = texture;
    boundWithDepth = withDepth;
    return 1;
}

void BindRenderTarget(GfxSurface* surface, int withDepth)
{
    // The back buffer's size is saved only when coming from it; a change from one offscreen target
    // to another must not replace it with a texture's size.
    if (!GraphicsState.offscreenTarget) {
        GraphicsState.savedWidth = DeviceSurfaceWidth;
        GraphicsState.savedHeight = DeviceSurfaceHeight;
    }
    GraphicsState.offscreenTarget = surface;
    boundTexture = nullptr;
    if (surface && Device) {
        GfxSurfaceDesc desc = {};
        surface->GetDesc(&desc);
        DeviceSurfaceWidth = int(desc.Width);
        DeviceSurfaceHeight = int(desc.Height);
        GfxSurface* depth = withDepth ? GetDepthSurface(int(desc.Width)) : nullptr;
        Device->SetRenderTarget(surface, depth);
        // Saved before the next call overwrites it with the full new target, whose size was set
        // above.
        savedViewport = viewport;
        SetViewportRect(0, 0, 0, 0);
        SetRenderStateCached(D3DRS_ZENABLE, withDepth ? 1 : 0);
        FlushStateCache();
    }
    BoundMaterial = nullptr;
}

void RestoreBackBuffer()
{
    if (GraphicsState.offscreenTarget) {
        // Must run while the offscreen target is still bound, as it draws the waiting batches.
        EndFrameScene();
        DeviceSurfaceWidth = GraphicsState.savedWidth;
        DeviceSurfaceHeight = GraphicsState.savedHeight;
        if (Device)
            Device->SetRenderTarget(GraphicsState.backBufferSurface, GraphicsState.depthSurface);
        GraphicsState.offscreenTarget = nullptr;
        RestoreViewport(savedViewport);
    }
    boundTexture = nullptr;
    SetRenderStateCached(D3DRS_ZENABLE, 1);
    FlushStateCache();
    BoundMaterial = nullptr;
}

RenderTargetKeep KeepRenderTarget()
{
    RenderTargetKeep keep;
    // Only a texture can be bound again later; for the back buffer or a bare surface this stays
    // null and just the viewports are remembered.
    keep.texture = GraphicsState.offscreenTarget ? boundTexture : nullptr;
    keep.withDepth = boundWithDepth;
    keep.viewport = viewport;
    keep.backViewport = savedViewport;
    return keep;
}

// Goes by way of the back buffer, so that its size is saved afresh when the texture is bound
// again. If that bind fails, drawing stays on the back buffer with the viewport RestoreBackBuffer
// gave it, because the kept one belongs to the texture.
void ReturnToRenderTarget(const RenderTargetKeep& keep)
{
    RestoreBackBuffer();
    if (keep.texture && SetTextureTarget(keep.texture, keep.withDepth)) {
        // The passes between saved their own viewports over the back buffer's.
        savedViewport = keep.backViewport;
        RestoreViewport(keep.viewport);
    } else if (!keep.texture) {
        RestoreViewport(keep.viewport);
    }
}
