// Throughput of the graphics layer on the GL back end (under SDL_VIDEODRIVER=offscreen this is
// Mesa's software renderer): one batch of 10,000 textured triangles through a dynamic buffer
// locked with DISCARD, as the immediate 3D pool draws; and many small draws with state changes
// between them, with the share of state applications the back end's cache skipped.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/gfx/device.h"
#include "platform/gfx/gl_device.h"

namespace {

// Measures draws of one fixed grid mesh, first as a single large batch and then as many small
// ones. Bench owns the device, the buffers and two textures, and a benchmark may go on only if its
// Init returned true. The vertices are kept in ordinary memory and copied into the dynamic buffer,
// in every iteration for the large batch but just once for the small draws. Both end each
// iteration with Sync, so the time covers the rendering and not merely the queuing of commands.
struct Vertex {  // XYZ | DIFFUSE | TEX1, the 3D pool layout
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Must describe Vertex exactly, in Direct3D's fixed order of position, diffuse, texture
// coordinates: 12 + 4 + 8 = 24 bytes, the stride given to SetStreamSource.
constexpr uint32_t FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// 100 x 50 quads: 10,000 triangles over 101 x 51 vertices covering the target.
constexpr int QX = 100, QY = 50;
// 5,151 vertices, well within the reach of 16-bit indices.
constexpr int VERTS = (QX + 1) * (QY + 1);
constexpr int TRIS = QX * QY * 2;

// The device pointer is borrowed from gl, while the buffers and textures are references that the
// destructor gives back.
struct Bench {
    std::unique_ptr<GlOffscreenDevice> gl;
    GfxDevice* dev = nullptr;
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    GfxTexture* tex[2] = {};
    std::vector<Vertex> vertices;

    // On failure the benchmark is already marked as skipped and dev is still null, which the
    // destructor relies on.
    bool Init(benchmark::State& state)
    {
        // The final 0 keeps a driver already chosen in the environment. This has to come before
        // the device is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string message;
        gl = CreateGlDevice(256, 256, &message);
        if (!gl) {
            state.SkipWithError(message.c_str());
            return false;
        }
        dev = gl->device.get();
        // A DISCARD lock needs a dynamic buffer, and Direct3D does not allow dynamic buffers in
        // the managed pool.
        dev->CreateVertexBuffer(VERTS * sizeof(Vertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, FVF,
                                D3DPOOL_DEFAULT, &vb);
        // Three indices of two bytes for each triangle, 60,000 bytes; written once, so it need not
        // be dynamic.
        dev->CreateIndexBuffer(TRIS * 3 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                               &ib);
        uint8_t* p = nullptr;
        ib->Lock(0, 0, &p, 0);
        auto* idx = reinterpret_cast<uint16_t*>(p);
        for (int y = 0; y < QY; y++)
            for (int x = 0; x < QX; x++) {
                // Corners a and b are the quad's top edge, c and d the edge below. The first quad
                // has 0, 1, 101, 102 and gives triangles 0-1-102 and 102-101-0; the last quad's d
                // is 5,150, the final vertex.
                uint16_t a = uint16_t(y * (QX + 1) + x), b = uint16_t(a + 1),
                         c = uint16_t(a + QX + 1), d = uint16_t(c + 1);
                *idx++ = a, *idx++ = b, *idx++ = d, *idx++ = d, *idx++ = c, *idx++ = a;
            }
        ib->Unlock();
        // Rows run from y = 1 down to -1 and columns from x = -1 to 1. The texture coordinates
        // reach 12.5 across and 6.25 down.
        vertices.resize(VERTS);
        for (int y = 0; y <= QY; y++)
            for (int x = 0; x <= QX; x++)
                vertices[size_t(y * (QX + 1) + x)] = {
                    -1.0f + 2.0f * x / QX, 1.0f - 2.0f * y / QY, 0.5f, 0xFFFFFFFF,
                    float(x) / 8,          float(y) / 8};
        for (int i = 0; i < 2; i++) {
            // A level count of 0 asks for the full mip chain, and the loop below fills each level
            // because the mip filter can select any of them.
            dev->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[i]);
            for (uint32_t l = 0; l < tex[i]->GetLevelCount(); l++) {
                GfxLockedRect lr{};
                GfxSurfaceDesc d{};
                tex[i]->GetLevelDesc(l, &d);
                tex[i]->LockRect(l, &lr, nullptr, 0);
                // Uses the pitch, since a row may be longer than its pixels. The same byte goes
                // into alpha, so both textures are translucent when blending is on.
                std::memset(lr.pBits, i ? 0x80 : 0xC0, size_t(lr.Pitch) * d.Height);
                tex[i]->UnlockRect(l);
            }
        }
        dev->SetVertexShader(FVF);
        dev->SetStreamSource(0, vb, sizeof(Vertex));
        dev->SetIndices(ib, 0);
        dev->SetTexture(0, tex[0]);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        return true;
    }

    // Waits for the renderer: reading one pixel cannot finish before the draws do.
    void Sync()
    {
        // GetBackBuffer hands out a reference, so it is released whether or not the lock
        // succeeded.
        GfxSurface* bb = nullptr;
        dev->GetBackBuffer(0, 0, &bb);
        GfxRect r{0, 0, 1, 1};
        GfxLockedRect lr{};
        if (bb->LockRect(&lr, &r, D3DLOCK_READONLY) == D3D_OK)
            bb->UnlockRect();
        bb->Release();
    }

    // Unbinds everything before releasing it. This body runs before the gl member is destroyed, so
    // the device is still there.
    ~Bench()
    {
        if (!dev)
            return;
        dev->SetStreamSource(0, nullptr, 0);
        dev->SetIndices(nullptr, 0);
        dev->SetTexture(0, nullptr);
        if (vb)
            vb->Release();
        if (ib)
            ib->Release();
        for (GfxTexture* t : tex)
            if (t)
                t->Release();
    }
};

void BM_Batch10kTriangles(benchmark::State& state)
{
    Bench b;
    if (!b.Init(state))
        return;
    for (auto _ : state) {
        uint8_t* p = nullptr;
        // DISCARD gives up the old contents, so the driver can supply fresh memory instead of
        // waiting for the previous draw. All 123,624 bytes are therefore rewritten.
        b.vb->Lock(0, 0, &p, D3DLOCK_DISCARD);
        std::memcpy(p, b.vertices.data(), b.vertices.size() * sizeof(Vertex));
        b.vb->Unlock();
        b.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, VERTS, 0, TRIS);
        b.Sync();
    }
    // The value is per iteration and the library scales it by the iteration count: at 2 ms an
    // iteration this shows 5 million a second.
    state.counters["triangles/s"] =
        benchmark::Counter(double(TRIS), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["batches/s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Batch10kTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 draws of 100 triangles each, switching texture and blending between draws as material
// changes do, and setting a few states to the values they already have.
void BM_SmallDraws(benchmark::State& state)
{
    Bench b;
    if (!b.Init(state))
        return;
    uint8_t* p = nullptr;
    b.vb->Lock(0, 0, &p, D3DLOCK_DISCARD);
    std::memcpy(p, b.vertices.data(), b.vertices.size() * sizeof(Vertex));
    b.vb->Unlock();
    // Leaves the state calls made by Init out of the cache figures.
    b.dev->ResetStats();
    for (auto _ : state) {
        for (int i = 0; i < 100; i++) {
            // The texture changes on every draw, blending flips every fourth and the colour
            // operation differs on every tenth. Draws 0 to 3 are opaque and 4 to 7 blended. The
            // two blend factors and the depth test keep the same values throughout.
            b.dev->SetTexture(0, b.tex[i & 1]);
            b.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, (i >> 2) & 1);
            b.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            b.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            b.dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            b.dev->SetTextureStageState(0, D3DTSS_COLOROP,
                                        (i % 10) ? D3DTOP_MODULATE : D3DTOP_MODULATE2X);
            // Each draw takes the next 300 indices; draw 99 starts at 29,700 and ends at 30,000,
            // so the hundred draws cover the mesh exactly once.
            b.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, VERTS, uint32_t(i * 300), 100);
        }
        b.Sync();
    }
    GfxStats s = b.dev->GetStats();
    state.counters["draws/s"] =
        benchmark::Counter(100.0, benchmark::Counter::kIsIterationInvariantRate);
    // Share of state applications that were skipped: 75 skipped and 25 applied gives 75.
    state.counters["state_cache_hit_%"] =
        100.0 * double(s.backendSkipped) / double(s.backendSkipped + s.backendChanges);
    state.counters["program_cache_hit_%"] =
        100.0 * double(s.programCacheHits) / double(s.drawCalls ? s.drawCalls : 1);
    state.counters["programs_built"] = double(s.programsBuilt);
}
BENCHMARK(BM_SmallDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
