// Throughput of the renderer's batch pools: draws per second of small batches with state
// changes between them, triangles per second of full batches, on the GL device (under
// SDL_VIDEODRIVER=offscreen, Mesa's software renderer) and on the null device (the pools' own
// cost); and the share of state requests the render-state cache kept from the device.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/null_device.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/statecache.h"

namespace {

constexpr int kTarget = 256;

struct Renderer {
    std::unique_ptr<GlOffscreenDevice> gl;
    bool Start(benchmark::State& state, bool useGl)
    {
        ShutdownGraphics();
        std::unique_ptr<GfxSystem> system;
        void* window = nullptr;
        if (useGl) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            std::string message;
            gl = CreateGlDevice(kTarget, kTarget, &message);
            if (!gl) {
                state.SkipWithError(message.c_str());
                return false;
            }
            gl->device.reset();
            system = std::move(gl->system);
            window = gl->window;
        } else {
            system = CreateNullSystem(DefaultNullConfig());
        }
        if (InitGraphicsOn(std::move(system), -1, 0) != 0) {
            state.SkipWithError("no graphics system");
            return false;
        }
        DeviceWanted = DeviceRequest{kTarget, kTarget, 1, 0};
        if (CreateGraphicsDevice(window, 0, -1) != 0) {
            state.SkipWithError("no device");
            return false;
        }
        if (AsNullDevice(Device))
            AsNullDevice(Device)->SetRecording(false);
        SetScreenMapping(0, 0, 1, 1);
        BeginFrameScene();
        return true;
    }
    ~Renderer()
    {
        EndFrameScene();
        ShutdownGraphics();
    }
};

// A grid of quads over the target in one 3D batch: vertices written straight into the
// locked pool buffer.
void AddGrid(int quadsX, int quadsY)
{
    const float dx = 2.0f / float(quadsX), dy = 2.0f / float(quadsY);
    for (int y = 0; y < quadsY; y++)
        for (int x = 0; x < quadsX; x++) {
            const float x0 = -1.0f + dx * float(x), y0 = -1.0f + dy * float(y);
            const uint32_t c = 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 4);
            int a = AddVertex3D(x0, y0, 0.5f, 0, 0, c);
            int b = AddVertex3D(x0 + dx, y0, 0.5f, 1, 0, c);
            int d = AddVertex3D(x0 + dx, y0 + dy, 0.5f, 1, 1, c);
            int e = AddVertex3D(x0, y0 + dy, 0.5f, 0, 1, c);
            AddQuad3D(a, b, d, e);
        }
}

// 64 x 40 quads: 5120 triangles, 10240 vertices a batch.
void FullBatches(benchmark::State& state, bool useGl)
{
    Renderer r;
    if (!r.Start(state, useGl))
        return;
    SetRenderStateCached(D3DRS_ZENABLE, 0);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    constexpr int QX = 64, QY = 40;
    for (auto _ : state) {
        BeginBatch3D(nullptr, QX * QY * 4, QX * QY * 2);
        AddGrid(QX, QY);
        FlushBatch3D();
        if (useGl) {
            EndFrameScene();
            Device->Present();
            BeginFrameScene();
        }
    }
    state.counters["triangles_per_s"] =
        benchmark::Counter(double(state.iterations()) * QX * QY * 2, benchmark::Counter::kIsRate);
}

// Interface-like drawing: batches of two quads, each with its own blend and alpha-test
// states, as buttons and text runs set them before every batch.
void SmallDraws(benchmark::State& state, bool useGl)
{
    Renderer r;
    if (!r.Start(state, useGl))
        return;
    ResetStateCacheStats();
    uint64_t draws = 0;
    int frameDraws = 0;
    for (auto _ : state) {
        const uint32_t kind = uint32_t(draws % 3);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, kind != 0);
        SetRenderStateCached(D3DRS_ALPHATESTENABLE, kind == 2);
        SetRenderStateCached(D3DRS_ZENABLE, 0);
        SetRenderStateCached(D3DRS_ZWRITEENABLE, 0);
        SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
        SetStageStateCached(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        SetStageStateCached(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        BeginBatch2D(nullptr);
        for (int q = 0; q < 2; q++) {
            const float x = float(draws % 200) / 100.0f - 1.0f + 0.01f * float(q);
            int a = AddVertex2D(x, -0.5f, 0, 0, 0xFFFFFFFFu);
            int b = AddVertex2D(x + 0.05f, -0.5f, 1, 0, 0xFFFFFFFFu);
            int c = AddVertex2D(x + 0.05f, -0.45f, 1, 1, 0xFFFFFFFFu);
            int d = AddVertex2D(x, -0.45f, 0, 1, 0xFFFFFFFFu);
            AddQuad2D(a, b, c, d);
        }
        FlushBatch2D();
        draws++;
        // A frame of 500 batches, as a busy menu draws.
        if (++frameDraws == 500 && useGl) {
            frameDraws = 0;
            EndFrameScene();
            Device->Present();
            BeginFrameScene();
        }
    }
    const StateCacheStats s = GetStateCacheStats();
    state.counters["draws_per_s"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate);
    state.counters["triangles_per_s"] =
        benchmark::Counter(double(draws) * 4, benchmark::Counter::kIsRate);
    state.counters["cache_hit_rate"] =
        s.requests ? 1.0 - double(s.deviceCalls) / double(s.requests) : 0.0;
}

void BM_FullBatchesGl(benchmark::State& s)
{
    FullBatches(s, true);
}
void BM_FullBatchesNull(benchmark::State& s)
{
    FullBatches(s, false);
}
void BM_SmallDrawsGl(benchmark::State& s)
{
    SmallDraws(s, true);
}
void BM_SmallDrawsNull(benchmark::State& s)
{
    SmallDraws(s, false);
}

BENCHMARK(BM_FullBatchesGl)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FullBatchesNull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallDrawsGl)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_SmallDrawsNull)->Unit(benchmark::kMicrosecond);

}  // namespace
