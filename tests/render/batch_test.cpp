// Vertex formats, buffer records and the batch pools on the null device: what reaches the
// buffers and the draw calls, the lock rounding, and the viewport and target bookkeeping.
#include "render/batch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/buffers.h"
#include "render/statecache.h"
#include "render/vertexformat.h"
#include "render_fixture_helper.h"

namespace {

// Both lookups are checked against a fixed table, including the numbers just outside the range: 14
// and -1 must give 0 for the code and the stride instead of reading past a table.
TEST(VertexFormats, CodesAndStrides)
{
    const struct {
        int format;
        uint32_t fvf;
        int stride;
    } rows[] = {{0, 0x012, 24},  {1, 0x052, 28},  {2, 0x0D2, 32},  {3, 0x112, 32},
                {4, 0x152, 36},  {5, 0x1D2, 40},  {6, 0x212, 32},  {7, 0x252, 44},
                {8, 0x2D2, 48},  {9, 0x142, 24},  {10, 0x1C2, 28}, {11, 0x1D2, 48},
                {12, 0x144, 28}, {13, 0x1C4, 32}, {14, 0, 0},      {-1, 0, 0}};
    for (auto r : rows) {
        EXPECT_EQ(VertexFVF(r.format), r.fvf) << r.format;
        EXPECT_EQ(VertexStride(r.format), r.stride) << r.format;
        // Where the stride is the code's own size the layout is what the device reads.
        if (r.format >= 0 && r.format < 14 && r.format != 6 && r.format != 11) {
            // For example 0x142 is a position (12 bytes), a colour (4) and one texture coordinate
            // pair (8), 24 in all. Formats 6 and 11 are skipped because their strides differ from
            // that sum: 11 shares code 0x1D2 with format 5 but has stride 48 instead of 40.
            EXPECT_EQ(FvfSize(r.fvf), uint32_t(r.stride)) << r.format;
        }
    }
}

using Buffers = NullRenderer;

TEST_F(Buffers, SecondLockGivesTheFirstPointerAndBadRangesAreRefused)
{
    VertexBufferRecord* r = nullptr;
    ASSERT_EQ(NewVertexBuffer(9, 0, 0x142, 100, &r), 0);
    uint8_t *a = nullptr, *b = nullptr;
    ASSERT_EQ(LockVertexBuffer(r, 0, &a, 10, 5), 0);
    // While a lock is open, a second one returns the pointer already held, even though it asks for
    // vertex 50 and the first asked for vertex 10. A caller must not take the result as the
    // address of its own offset.
    ASSERT_EQ(LockVertexBuffer(r, 0, &b, 50, 20), 0);
    EXPECT_EQ(a, b);
    // Locks are not counted: this one unlock ends both.
    UnlockVertexBuffer(r);
    EXPECT_EQ(r->locked, nullptr);
    // A marker address that is only compared, never read through, so any write to the out pointer
    // by a refused lock shows.
    uint8_t* keep = reinterpret_cast<uint8_t*>(0x1);
    uint8_t* out = keep;
    // 90 + 11 = 101 runs one vertex past the 100 in the buffer; the next call tries a negative
    // start.
    EXPECT_EQ(LockVertexBuffer(r, 0, &out, 90, 11), -1);
    EXPECT_EQ(LockVertexBuffer(r, 0, &out, -1, 2), -1);
    EXPECT_EQ(out, keep) << "a failed lock leaves out unchanged";
    DeleteVertexBuffer(r);

    IndexBufferRecord* ib = nullptr;
    ASSERT_EQ(NewIndexBuffer(1, 0, 30, &ib), 0);
    EXPECT_EQ(ib->indexSize, 4);
    EXPECT_EQ(LockIndexBuffer(ib, 0, &out, 0, 31), -1);
    DeleteIndexBuffer(ib);
    EXPECT_EQ(NewVertexBuffer(99, 0, 0, 10, &r), -1) << "unknown format";
}

TEST_F(Buffers, DeletingTheBoundBufferUnbindsStreamZero)
{
    VertexBufferRecord* r = nullptr;
    // The count is compared with its value before the test, so buffers that already exist do not
    // matter.
    const int before = VertexBufferCount();
    ASSERT_EQ(NewVertexBuffer(9, 0, 0x142, 10, &r), 0);
    BindVertexBuffer(r);
    // Clearing the log after the bind means that the stream call found below can only come from
    // the delete.
    null->ClearCalls();
    DeleteVertexBuffer(r);
    EXPECT_EQ(VertexBufferCount(), before);
    ASSERT_GE(null->CountCalls(NULLCALL_SETSTREAM), 1u);
    EXPECT_EQ(null->Calls().back().a, 0u) << "stride 0: nothing bound";
}

using Pools = NullRenderer;

// Mirrors the 2D vertex as it lies in the buffer: four floats, a colour and two floats, 16 + 4 + 8
// = 28 bytes. The field order matters, because the buffer's bytes are read directly as this
// struct.
struct V2 {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

// Reads the 2D pool back from its vertex buffer, so call it after the flush that uploads the
// batch. The lock covers four vertices, the most these tests may look at through it.
const V2* PoolVertices2D()
{
    uint8_t* p = nullptr;
    EXPECT_EQ(LockVertexBuffer(PoolVertexBuffer(POOL_2D), D3DLOCK_READONLY, &p, 0, 4), 0);
    UnlockVertexBuffer(PoolVertexBuffer(POOL_2D));
    return reinterpret_cast<const V2*>(p);
}

// Corner -1 maps to (-1 + 1) * 400 = 0 and corner 1 to (1 + 1) * 400 = 800, with y = 1 at the
// bottom, 600. The add calls return the vertex's index in the batch, and the pixel variant stores
// 12.5 unmapped.
TEST_F(Pools, ScreenMappingPlacesTheCorners)
{
    SetScreenMapping(0, 0, 1, 1);
    BeginBatch2D(nullptr);
    EXPECT_EQ(AddVertex2D(-1, -1, 0, 0, 0xFFFFFFFF), 0);
    EXPECT_EQ(AddVertex2D(1, 1, 1, 1, 0xFF00FF00), 1);
    AddVertex2DPixels(12.5f, 7, 0, 0, 0);
    AddQuad2D(0, 1, 2, 0);
    FlushBatch2D();
    const V2* v = PoolVertices2D();
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[1].x, 800.0f);
    EXPECT_EQ(v[1].y, 600.0f);
    EXPECT_EQ(v[1].rhw, 1.0f);
    EXPECT_EQ(v[1].colour, 0xFF00FF00u);
    EXPECT_EQ(v[2].x, 12.5f);

    // A 801-pixel-wide target maps with the half width 400.
    DeviceSurfaceWidth = 801;
    // The mapping takes the target's size at this call, so the width can be put back at once. Half
    // of 801 is cut to 400, and x = 1 lands at 2 * 400 = 800, not 801.
    SetScreenMapping(0, 0, 1, 1);
    DeviceSurfaceWidth = 800;
    BeginBatch2D(nullptr);
    AddVertex2D(1, 0, 0, 0, 0);
    AddTriangle2D(0, 0, 0);
    FlushBatch2D();
    EXPECT_EQ(PoolVertices2D()[0].x, 800.0f);
}

TEST_F(Pools, QuadIndicesAndOneIndexedDrawPerFlush)
{
    SetScreenMapping(0, 0, 1, 1);
    BeginBatch2D(nullptr);
    for (int i = 0; i < 4; i++)
        AddVertex2D(0, 0, 0, 0, 0);
    AddQuad2D(0, 1, 2, 3);
    EXPECT_EQ(Batch2DVertexCount(), 4);
    FlushBatch2D();
    ASSERT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u);
    for (const NullCallRecord& c : null->Calls())
        if (c.call == NULLCALL_DRAWINDEXED) {
            // The record holds the primitive type in a, the triangle count in c and the vertex
            // count in d: two triangles over four shared vertices.
            EXPECT_EQ(c.a, uint32_t(D3DPT_TRIANGLELIST));
            EXPECT_EQ(c.c, 2u);
            EXPECT_EQ(c.d, 4u);
        }
    uint8_t* p = nullptr;
    ASSERT_EQ(LockIndexBuffer(PoolIndexBuffer(POOL_2D), D3DLOCK_READONLY, &p, 0, 6), 0);
    // The two triangles share the edge between vertices 0 and 2. Indices in this pool are 16-bit,
    // so six of them are 12 bytes.
    const uint16_t want[6] = {0, 1, 2, 2, 3, 0};
    EXPECT_EQ(std::memcmp(p, want, sizeof want), 0);
    UnlockIndexBuffer(PoolIndexBuffer(POOL_2D));
    EXPECT_EQ(Batch2DVertexCount(), 0);
}

TEST_F(Pools, VerticesWithoutTrianglesUploadButDrawNothing)
{
    BeginBatch2D(nullptr);
    AddVertex2DPixels(3, 4, 0, 0, 0x12345678);
    FlushBatch2D();
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 0u);
    EXPECT_EQ(Batch2DVertexCount(), 0);
    // The vertex still reached the buffer, so the upload does not depend on there being a triangle
    // to draw.
    EXPECT_EQ(PoolVertices2D()[0].colour, 0x12345678u);

    // An empty batch's flush leaves it open: vertices added afterwards still count.
    BeginBatch2D(nullptr);
    FlushBatch2D();
    EXPECT_EQ(AddVertex2DPixels(0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Batch2DVertexCount(), 1);
    FlushBatch2D();
}

// With counts given, the begin call locks the pool's buffer and the flush unlocks it. The call log
// is never cleared here, so the draw count staying at 1 shows that neither oversized batch was
// drawn.
TEST_F(Pools, BatchesBegunWithCountsWriteStraightIntoTheBuffers)
{
    BeginBatch3D(nullptr, 3, 1);
    int a = AddVertex3D(0, 0, 0, 0, 0, 1);
    int b = AddVertex3D(1, 0, 0, 0, 0, 2);
    int c = AddVertex3D(0, 1, 0, 0, 0, 3);
    AddTriangle3D(a, b, c);
    EXPECT_NE(PoolVertexBuffer(POOL_B)->locked, nullptr) << "locked at the begin call";
    FlushBatch3D();
    EXPECT_EQ(PoolVertexBuffer(POOL_B)->locked, nullptr);
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u);

    // More than the counts promised: the batch is dropped rather than written past its lock.
    BeginBatch3D(nullptr, 1, 1);
    // One vertex was promised, but locks are rounded up, so the loop adds far more than one to get
    // past the end of the lock.
    for (int i = 0; i < 2049; i++)
        AddVertex3D(0, 0, 0, 0, 0, 0);
    AddTriangle3D(0, 1, 2);
    FlushBatch3D();
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u);
    // The dropped batch also leaves the pool empty, so none of its vertices carry over into the
    // next one.
    EXPECT_EQ(PoolVertexCount(POOL_B), 0);

    // Past the staging capacity too.
    BeginBatch3D(nullptr);
    // The <= adds one vertex more than the capacity, and the loop below likewise goes one triangle
    // past the index capacity.
    for (int i = 0; i <= BATCH_MAX_VERTICES; i++)
        AddVertex3D(0, 0, 0, 0, 0, 0);
    for (int i = 0; i <= BATCH_MAX_INDICES / 3; i++)
        AddTriangle3D(0, 1, 2);
    FlushBatch3D();
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u);
}

TEST_F(Pools, PoolDIsBlendedOnlyWhenItHoldsABatch)
{
    BeginBatch3D2(nullptr);
    // C++ does not fix the order in which these arguments are evaluated, so the vertices may get
    // their indices in any order. That is harmless here, as only state and draw calls are checked.
    AddQuad3D2(AddVertex3D2(0, 0, 0, 0, 0, 0), AddVertex3D2(1, 0, 0, 0, 0, 0),
               AddVertex3D2(1, 1, 0, 0, 0, 0), AddVertex3D2(0, 1, 0, 0, 0, 0));
    FlushBatch3D2();
    for (const NullCallRecord& c : null->Calls())
        if (c.call == NULLCALL_SETRENDERSTATE) {
            EXPECT_NE(c.a, uint32_t(D3DRS_ALPHABLENDENABLE));
        }

    null->ClearCalls();
    BeginBatch3D2(nullptr);
    AddTriangle3D2(AddVertex3D2(0, 0, 0, 0, 0, 0), AddVertex3D2(1, 0, 0, 0, 0, 0),
                   AddVertex3D2(1, 1, 0, 0, 0, 0));
    BeginBatch3D3(nullptr);
    AddQuad3D3(AddVertex3D3(0, 0, 0, 0, 0, 0), AddVertex3D3(1, 0, 0, 0, 0, 0),
               AddVertex3D3(1, 1, 0, 0, 0, 0), AddVertex3D3(0, 1, 0, 0, 0, 0));
    // This one flush draws both batches, the 3D2 one and the 3D3 one, hence two draws.
    FlushBatch3D2();
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 2u);
    EXPECT_EQ(WantedRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    // The blended draw came between a set to 1 and the set back.
    bool blendOn = false, drawnBlended = false;
    // Walks the log in call order, with blendOn following the latest value set, so a draw counts
    // as blended only if it came while the state was 1.
    for (const NullCallRecord& c : null->Calls()) {
        if (c.call == NULLCALL_SETRENDERSTATE && c.a == D3DRS_ALPHABLENDENABLE)
            blendOn = c.b == 1;
        if (c.call == NULLCALL_DRAWINDEXED && blendOn)
            drawnBlended = true;
    }
    EXPECT_TRUE(drawnBlended);
}

// The 3D pool holds a triangle and the 2D pool only a vertex, so ending the scene must issue
// exactly one draw before the scene is closed, and leave no material bound.
TEST_F(Pools, EndOfSceneFlushesEveryPoolWithTriangles)
{
    BeginFrameScene();
    BeginBatch3D(nullptr);
    AddTriangle3D(AddVertex3D(0, 0, 0, 0, 0, 0), AddVertex3D(1, 0, 0, 0, 0, 0),
                  AddVertex3D(0, 1, 0, 0, 0, 0));
    BeginBatch2D(nullptr);
    AddVertex2D(0, 0, 0, 0, 0);
    EndFrameScene();
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u) << "the 2D pool held no triangle";
    EXPECT_EQ(null->CountCalls(NULLCALL_ENDSCENE), 1u);
    EXPECT_FALSE(SceneOpen());
    EXPECT_EQ(BoundMaterial, nullptr);
}

TEST_F(Pools, ViewportZeroCoversTheTargetAndTargetsKeepTheFirstSavedSize)
{
    // A zero size means the whole target whatever the origin: the width is 800, not 800 - 10.
    SetViewportRect(10, 20, 0, 0);
    EXPECT_EQ(CurrentViewport().Width, 800u);
    EXPECT_EQ(CurrentViewport().Height, 600u);
    SetViewportRect(0, 0, 0, 0);

    GfxSurface *t1 = nullptr, *t2 = nullptr;
    ASSERT_EQ(Device->CreateRenderTarget(256, 256, D3DFMT_X8R8G8B8, 0, 0, &t1), D3D_OK);
    ASSERT_EQ(Device->CreateRenderTarget(128, 128, D3DFMT_X8R8G8B8, 0, 0, &t2), D3D_OK);
    BindRenderTarget(t1, 1);
    EXPECT_EQ(DeviceSurfaceWidth, 256);
    EXPECT_EQ(CurrentViewport().Width, 256u);
    EXPECT_EQ(DepthSurfaceCount(), 1);
    // The second target is bound without a restore in between. The saved size must stay 800;
    // saving again here would store 256, and the window's size would be lost.
    BindRenderTarget(t2, 0);
    EXPECT_EQ(GraphicsState.savedWidth, 800) << "the window size from the first bind";
    RestoreBackBuffer();
    EXPECT_EQ(DeviceSurfaceWidth, 800);
    EXPECT_EQ(DeviceSurfaceHeight, 600);
    // Restoring brings back the surface size but not the window's viewport, which stays 256 wide,
    // so code that draws to the whole window afterwards cannot rely on this call for its viewport.
    EXPECT_EQ(CurrentViewport().Width, 256u) << "the saved viewport is the first target's";
    EXPECT_EQ(WantedRenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(GraphicsState.offscreenTarget, nullptr);
    t1->Release();
    t2->Release();
}

}  // namespace
