// The null device: recording, lost-device answers, Reset rules, memory-backed resources.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gfx/null_device.h"

namespace {

// Builds a 32 x 16 null device for each test. The device is declared after the system, so it is
// destroyed first; `null` is the same device seen through its test interface and owns nothing.
struct NullFixture : ::testing::Test {
    void SetUp() override
    {
        system = CreateNullSystem(DefaultNullConfig());
        params.BackBufferWidth = 32;
        params.BackBufferHeight = 16;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.Windowed = 1;
        params.EnableAutoDepthStencil = 1;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        ASSERT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        null = AsNullDevice(device.get());
        ASSERT_NE(null, nullptr);
    }
    std::unique_ptr<GfxSystem> system;
    std::unique_ptr<GfxDevice> device;
    NullGfxDevice* null = nullptr;
    GfxPresentParams params{};
};

TEST_F(NullFixture, Recording_KeepsCallsInOrderWithArguments)
{
    // Drops whatever was recorded before this point, so the indices below start at the first call
    // made here.
    null->ClearCalls();
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
    const auto& calls = null->Calls();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, NULLCALL_SETRENDERSTATE);
    EXPECT_EQ(calls[0].a, D3DRS_ZFUNC);
    EXPECT_EQ(calls[0].b, D3DCMP_LESS);
    EXPECT_EQ(calls[1].call, NULLCALL_SETSTAGESTATE);
    EXPECT_EQ(calls[1].c, D3DTOP_ADD);
    // For Clear, the second argument slot holds the colour.
    EXPECT_EQ(calls[2].b, 0xFF112233u);
    uint32_t v = 0;
    device->GetRenderState(D3DRS_ZFUNC, &v);
    EXPECT_EQ(v, D3DCMP_LESS);
    null->SetRecording(false);
    // With recording off this call must not be added, so the count stays at the one made earlier.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 1u);
}

TEST_F(NullFixture, DefaultStates_FollowTheInterface)
{
    uint32_t v = 0;
    device->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, D3DCULL_CCW);
    device->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, 1u);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_DISABLE);
    // Each stage reads the coordinate set of its own number by default, hence 1 for stage 1.
    device->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 1u);
}

TEST_F(NullFixture, Clear_FillsTheBackBufferInsideTheViewport)
{
    // Covers columns 4..11 and rows 2..5. The pixels checked are its first and last, the column to
    // its left and the row below it.
    GfxViewport vp{4, 2, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    GfxSurface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, &bb), D3D_OK);
    GfxLockedRect lr{};
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto px = [&](int x, int y) {
        // Copied with memcpy because the locked memory is plain bytes. The top byte is masked off,
        // as an X8 format gives it no meaning.
        uint32_t p;
        std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        return p & 0xFFFFFF;
    };
    EXPECT_EQ(px(4, 2), 0x336699u);
    EXPECT_EQ(px(11, 5), 0x336699u);
    EXPECT_EQ(px(3, 2), 0u);
    EXPECT_EQ(px(4, 6), 0u);
    bb->UnlockRect();
    bb->Release();
}

// Walks the whole cycle of a lost device. While lost, Present and Reset both fail; once the loss
// ends, the device still refuses normal use until a Reset succeeds.
TEST_F(NullFixture, LostDevice_AnswersLostThenNotResetUntilReset)
{
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    null->SetLost(true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);
    null->SetLost(false);
    // Clearing the flag alone does not restore the device; it only makes a Reset possible.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
}

TEST_F(NullFixture, Reset_IsRefusedWhileDefaultPoolResourcesOrSurfaceReferencesLive)
{
    GfxVertexBuffer* dynamicVb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, &dynamicVb),
              D3D_OK);
    GfxVertexBuffer* managedVb = nullptr;
    // This buffer stays alive through the successful Reset at the end, which shows that managed
    // resources do not block it.
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &managedVb),
              D3D_OK);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    dynamicVb->Release();
    GfxSurface* bb = nullptr;
    device->GetBackBuffer(0, 0, &bb);
    // The dynamic buffer is gone by now, so the back-buffer reference alone causes this refusal.
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    bb->Release();
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    managedVb->Release();
}

TEST_F(NullFixture, Draws_ThatReadPastTheirBuffersAreRefused)
{
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    // Four vertices of 24 bytes, and 12 bytes of indices, which is six 16-bit indices or two
    // triangles. The first draw uses both buffers exactly to their ends.
    ASSERT_EQ(device->CreateVertexBuffer(24 * 4, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    device->SetStreamSource(0, vb, 24);
    device->SetIndices(ib, 0);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // Starting at index 3, two triangles need indices 3..8, but the buffer ends at 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    // Asks for five vertices where four exist.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 0, 2), D3DERR_INVALIDCALL);
    // A base vertex of 1 shifts the range to vertices 1..4, one past the last, although the draw
    // arguments are those that passed before.
    device->SetIndices(ib, 1);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Refused draws are not counted.
    EXPECT_EQ(device->GetStats().drawCalls, 1u);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(NullFixture, Textures_LockLevelsWithTheirPitch)
{
    GfxTexture* t = nullptr;
    // Zero levels asks for the full chain down to 1 x 1.
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
    GfxLockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 16);  // two 8-byte blocks per block row
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    t->UnlockRect(0);
    GfxSurfaceDesc d{};
    t->GetLevelDesc(3, &d);
    EXPECT_EQ(d.Width, 1u);
    // DXT1 stores 4 x 4 blocks, so even a 1 x 1 level takes one whole 8-byte block.
    EXPECT_EQ(d.Size, 8u);
    // Compressed data can only be addressed by whole blocks, and a left edge of 2 falls inside
    // one.
    GfxRect unaligned{2, 0, 4, 4};
    EXPECT_EQ(t->LockRect(0, &lr, &unaligned, 0), D3DERR_INVALIDCALL);
    t->Release();
}

TEST(NullSystem, EnumeratesTheConfiguredModes)
{
    NullSystemConfig c = DefaultNullConfig();
    // The two modes differ only in refresh rate, so reading back 75 proves that the index picks
    // the entry.
    c.adapters[0].modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
    c.adapters[0].depthFormats = {D3DFMT_D24X8};
    auto s = CreateNullSystem(c);
    ASSERT_EQ(s->GetAdapterModeCount(0), 2u);
    GfxDisplayMode m{};
    ASSERT_EQ(s->EnumAdapterModes(0, 1, &m), D3D_OK);
    EXPECT_EQ(m.RefreshRate, 75u);
    // Valid indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(s->EnumAdapterModes(0, 2, &m), D3DERR_INVALIDCALL);
    // D16 is refused because the configured depth list holds only D24X8, which the next check
    // accepts.
    EXPECT_EQ(s->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                   D3DRTYPE_SURFACE, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(s->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                        D3DFMT_D24X8),
              D3D_OK);
    EXPECT_EQ(s->GetAdapterCount(), 1u);
}

}  // namespace
