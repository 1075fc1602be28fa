// The render-state cache on the null device: only differing values reach the device, a full
// queue flushes, the last value set wins, and a reset's lost states are written back.
#include "render/statecache.h"

#include <gtest/gtest.h>

#include "render/batch.h"
#include "render_fixture_helper.h"

namespace {

using StateCache = NullRenderer;

// Asks the device itself, not the cache's wanted value, so a cached set shows here after a flush
// has sent it.
uint32_t DeviceRender(uint32_t id)
{
    uint32_t v = 0;
    Device->GetRenderState(id, &v);
    return v;
}

TEST(StateCacheIds, CachedSetsAreTheDefinedStates)
{
    for (uint32_t id : {7u, 8u, 27u, 60u, 128u, 137u, 171u})
        EXPECT_TRUE(IsCachedRenderState(id)) << id;
    // Several refused ids sit right beside accepted ones (6 by 7, 61 by 60, 127 by 128, 138 by
    // 137, 172 by 171), so a range that is off by one fails here.
    for (uint32_t id : {0u, 6u, 11u, 13u, 21u, 41u, 46u, 61u, 127u, 138u, 150u, 169u, 172u})
        EXPECT_FALSE(IsCachedRenderState(id)) << id;
    for (uint32_t id : {1u, 6u, 11u, 13u, 19u, 28u})
        EXPECT_TRUE(IsCachedStageState(id)) << id;
    for (uint32_t id : {0u, 7u, 10u, 12u, 29u})
        EXPECT_FALSE(IsCachedStageState(id)) << id;
}

TEST_F(StateCache, ValueSetBackBeforeTheFlushMakesNoCall)
{
    ASSERT_EQ(DeviceRender(D3DRS_ALPHABLENDENABLE), 0u);
    // The device holds 0 and the last value set is 0 again, so the flush finds no difference and
    // drops the entry.
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    FlushStateCache();
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 0u);

    // The same value as the device holds: no call either; a new one: exactly one.
    SetRenderStateCached(D3DRS_ZENABLE, 1);
    FlushStateCache();
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 0u);
    SetRenderStateCached(D3DRS_ZENABLE, 0);
    FlushStateCache();
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 1u);
    EXPECT_EQ(DeviceRender(D3DRS_ZENABLE), 0u);
}

TEST_F(StateCache, SeventeenthQueuedStateFlushesTheFirstSixteen)
{
    uint32_t ids[17];
    int n = 0;
    // The loop has no upper limit on id; it relies on at least seventeen cached states from 7
    // upwards.
    for (uint32_t id = 7; n < 17; id++)
        if (IsCachedRenderState(id))
            ids[n++] = id;
    // Flipping one bit makes each value differ from the wanted one; an equal value would send no
    // call and spoil the counts.
    for (int i = 0; i < 16; i++)
        SetRenderStateCached(ids[i], WantedRenderState(ids[i]) ^ 0x40u);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 0u);
    // The full queue goes out first and this state then waits in the emptied queue, so the count
    // is 16 here and 17 after the explicit flush.
    SetRenderStateCached(ids[16], WantedRenderState(ids[16]) ^ 0x40u);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 16u);
    const auto& calls = null->Calls();
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(calls[size_t(i)].a, ids[i]) << "slot order";
    FlushStateCache();
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 17u);

    // The stage queues count on their own: 16 states of stage 1 queue without a flush.
    null->ClearCalls();
    int queued = 0;
    for (uint32_t id = 1; id < 29 && queued < 16; id++)
        if (IsCachedStageState(id)) {
            SetStageStateCached(1, id, WantedStageState(1, id) + 1000);
            queued++;
        }
    EXPECT_EQ(null->CountCalls(NULLCALL_SETSTAGESTATE), 0u);
    // This must be a state not yet queued for stage 1, since a repeated one would reuse its slot
    // and cause no flush.
    SetStageStateCached(1, D3DTSS_RESULTARG, 77);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETSTAGESTATE), 16u);
}

TEST_F(StateCache, OneStateSetOftenUsesOneSlotAndSendsTheLastValue)
{
    for (uint32_t v = 1; v <= 100; v++)
        SetRenderStateCached(D3DRS_ALPHAREF, v);
    // Sixteen other states still fit in the queue: the repeated one held a single slot.
    int others = 0;
    for (uint32_t id = 7; others < 15; id++)
        if (IsCachedRenderState(id) && id != D3DRS_ALPHAREF) {
            // These fifteen keep the value they already have. Together with ALPHAREF they make
            // sixteen entries, and at the flush they send nothing, which leaves one call.
            SetRenderStateCached(id, WantedRenderState(id));
            others++;
        }
    EXPECT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 0u);
    FlushStateCache();
    ASSERT_EQ(null->CountCalls(NULLCALL_SETRENDERSTATE), 1u);
    EXPECT_EQ(null->Calls()[0].b, 100u);
}

TEST_F(StateCache, ReapplyWritesEveryWantedStateAfterTheDeviceLostThem)
{
    SetRenderStateCached(D3DRS_FOGCOLOR, 0x123456);
    SetStageStateCached(2, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    FlushStateCache();
    // A reset drops every state of the device back to its defaults.
    ResetDevice();
    // Nothing is flushed between the reset and this read, so the write-back has to be part of the
    // reset itself.
    EXPECT_EQ(DeviceRender(D3DRS_FOGCOLOR), 0x123456u);
    for (uint32_t id = 0; id < GFX_RENDER_STATE_COUNT; id++)
        if (IsCachedRenderState(id)) {
            EXPECT_EQ(DeviceRender(id), WantedRenderState(id)) << id;
        }
    // Each stage holds its own copy of the stage states, so every pair of stage and id is
    // compared.
    for (uint32_t s = 0; s < GFX_STAGE_COUNT; s++)
        for (uint32_t id = 0; id < GFX_STAGE_STATE_COUNT; id++)
            if (IsCachedStageState(id)) {
                uint32_t v = 0;
                Device->GetTextureStageState(s, id, &v);
                EXPECT_EQ(v, WantedStageState(s, id)) << s << "/" << id;
            }
    EXPECT_EQ(PlainFilterAfterReset, 1);
    // The flag is a global that outlives this test, so it is put back to 0 here.
    PlainFilterAfterReset = 0;
}

TEST_F(StateCache, VertexShaderIsSetOnlyWhenItChanges)
{
    SetVertexShaderCached(0x142);
    SetVertexShaderCached(0x142);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETVERTEXSHADER), 1u);
    // Forgetting drops the remembered handle and the bound material, so the next set of the same
    // handle, 0x142, reaches the device a second time.
    ForgetVertexShader();
    EXPECT_EQ(BoundMaterial, nullptr);
    SetVertexShaderCached(0x142);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETVERTEXSHADER), 2u);
}

TEST_F(StateCache, ReadAndCloseAnswerTheirState)
{
    // Reading a cache that is already read, or closing one already closed, answers -1; the call
    // that really changes the state answers 0. The last read leaves the cache open again, as it
    // was at the start.
    EXPECT_EQ(ReadStateCache(), -1) << "read at device creation";
    EXPECT_EQ(CloseStateCache(), 0);
    EXPECT_EQ(CloseStateCache(), -1);
    EXPECT_EQ(ReadStateCache(), 0);
}

}  // namespace
