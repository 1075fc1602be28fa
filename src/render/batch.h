// Immediate drawing: four batch pools (the 2D pool of screen vertices, and the 3D pools B, C
// and D of coloured, textured vertices), each uploaded into its own dynamic vertex and index
// buffer pair and drawn with one indexed call per flush; the frame bracket, clearing, the
// viewport and drawing into a texture.
//
// A caller begins a batch with a material, adds vertices (getting back their indices) and
// triangles or quads of those indices, and flushes it. Nothing but the flush (or the end of
// the scene) draws a batch.
#pragma once

#include <cstdint>

#include "platform/gfx/device.h"
#include "render/vertexformat.h"

struct Material;
struct TextureRecord;
class GfxSurface;

// Capacity of one batch: 16384 vertices and 16384 indices (5461 triangles). Vertices or
// triangles past it (or past the counts a 3D begin locked) drop the whole batch.
constexpr int BATCH_MAX_VERTICES = 16384;
constexpr int BATCH_MAX_INDICES = 16384;
// The interface flushes its 2D batch once it holds this many vertices.
constexpr int BATCH_2D_FLUSH_VERTICES = 5120;
// Locks of the pool buffers are rounded up to these steps.
constexpr int BATCH_VERTEX_STEP = 2048;
constexpr int BATCH_INDEX_STEP = 16;

enum BatchPoolId {
    POOL_2D = 0,
    POOL_B = 1,
    POOL_C = 2,
    POOL_D = 3,
    POOL_COUNT = 4,
};

// The material whose texture and colour operation are bound on stage 0, or none.
extern Material* BoundMaterial;

// Creates (again) the buffers of the four pools; -1 when one could not be made.
int CreateDynamicBuffers();
void FreeDynamicBuffers();

void BeginBatch2D(Material* material);
// x, y in the interface's coordinates (see SetScreenMapping).
int AddVertex2D(float x, float y, float u, float v, uint32_t colour);
// x, y in pixels of the current target.
int AddVertex2DPixels(float x, float y, float u, float v, uint32_t colour);
void AddTriangle2D(int a, int b, int c);
// Triangles (a, b, c) and (c, d, a).
void AddQuad2D(int a, int b, int c, int d);
int Batch2DVertexCount();
void FlushBatch2D();
// px = (sx x + ox + 1) x width / 2 (half width rounded down), likewise for y: (0, 0, 1, 1)
// maps -1..1 onto the whole target.
void SetScreenMapping(float ox, float oy, float sx, float sy);
// The interface's own place on the target, in SetScreenMapping's terms (the centre screen of a
// multi-screen layout; (0, 0, 1, 1) for the whole target): kept by the first, mapped by the
// second, and a window point (-1..1 across the whole window) taken into interface units by the
// third.
void SetInterfaceMapping(float ox, float oy, float sx, float sy);
void UseInterfaceMapping();
void InterfacePoint(float windowX, float windowY, float* x, float* y);

// The counts are optional upper bounds; non-zero ones lock the pool buffers at once, and the
// batch is written straight into them.
void BeginBatch3D(Material* material, int vertexCount = 0, int triangleCount = 0);
void BeginBatch3D2(Material* material, int vertexCount = 0, int triangleCount = 0);
void BeginBatch3D3(Material* material, int vertexCount = 0, int triangleCount = 0);
// Position (metres in the current transforms), texture coordinates, 0xAARRGGBB.
int AddVertex3D(float x, float y, float z, float u, float v, uint32_t colour);
int AddVertex3D2(float x, float y, float z, float u, float v, uint32_t colour);
int AddVertex3D3(float x, float y, float z, float u, float v, uint32_t colour);
void AddTriangle3D(int a, int b, int c);
void AddTriangle3D2(int a, int b, int c);
void AddQuad3D(int a, int b, int c, int d);
void AddQuad3D2(int a, int b, int c, int d);
void AddQuad3D3(int a, int b, int c, int d);
void FlushBatch3D();
// Flushes pool C, then pool D blended when D holds a batch.
void FlushBatch3D2();
void FlushPool3D(int pool);
// Every pool holding triangles, D without the blending of FlushBatch3D2.
void FlushAllBatches();

// Counts of the open batch of a pool (for the callers that flush at a size, and tests).
int PoolVertexCount(int pool);
int PoolTriangleCount(int pool);
struct VertexBufferRecord;
struct IndexBufferRecord;
VertexBufferRecord* PoolVertexBuffer(int pool);
IndexBufferRecord* PoolIndexBuffer(int pool);

// Binds the material on stage 0 and fvf as the vertex shader.
void SetBatchMaterial(Material* material, uint32_t fvf);

void BeginFrameScene();
// Flushes the batches and closes the scene when one is open.
void EndFrameScene();
// Closes the scene if open and presents the back buffer.
void PresentFrame();
bool SceneOpen();
// flags: 1 target, 2 depth, 3 both; depth 1.0, stencil 0.
void ClearTarget(uint32_t colour, uint32_t flags);

// Width or height 0 means the current target's; a viewport with a zero side is kept but not
// set on the device.
void SetViewportRect(int x, int y, int width, int height);
void RestoreViewport(const GfxViewport& viewport);
const GfxViewport& CurrentViewport();

// Draws into level 0 of the texture from now on; 0 (with the scene reopened on the old
// target) when the record has no device texture or the level cannot be had.
int SetTextureTarget(TextureRecord* texture, int withDepth);
void BindRenderTarget(GfxSurface* surface, int withDepth);
void RestoreBackBuffer();

// The target drawn into now, for a pass into other textures (the shadow tiles) that must come
// back to it: the rear-view mirror draws shadowed cars into its own texture.
struct RenderTargetKeep {
    TextureRecord* texture = nullptr;  // none: the back buffer (or a bare surface)
    int withDepth = 0;
    GfxViewport viewport = {};
    GfxViewport backViewport = {};  // what the back buffer gets back when the texture is left
};
RenderTargetKeep KeepRenderTarget();
// Back on the kept target with its viewport, the scene closed. A texture that can no longer be
// bound leaves the back buffer.
void ReturnToRenderTarget(const RenderTargetKeep& keep);
