/*
 * Keeps one GL device alive for a test suite and gives tests the means to draw on it and look at
 * the result. The device is created once, and SetUp resets it before each test, so tests share the
 * device but not its states. Drawing goes through DrawIndexed, which fills temporary buffers and
 * frees them again. Read-back locks a surface, converts it from its own format and packs it as
 * 0xAARRGGBB. Tests must release their default-pool resources and surface references, or the next
 * Reset fails.
 */
#include "platform/gfx_helper.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

std::unique_ptr<GlOffscreenDevice> GlDeviceTest::gl_;

void GlDeviceTest::SetUpTestSuite()
{
    // The gfx tests run on Mesa's software renderer without a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string message;
    gl_ = CreateGlDevice(kSize, kSize, &message);
    ASSERT_NE(gl_, nullptr) << message;
}

void GlDeviceTest::TearDownTestSuite()
{
    // Destroys the device while the program is still running instead of during static destruction
    // after main.
    gl_.reset();
}

void GlDeviceTest::SetUp()
{
    // A fatal failure here skips the test body, so nothing dereferences a device that could not be
    // created.
    ASSERT_NE(gl_, nullptr);
    dev = gl_->device.get();
    GfxPresentParams p{};
    p.BackBufferWidth = kSize;
    p.BackBufferHeight = kSize;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    ASSERT_EQ(dev->Reset(&p), D3D_OK) << dev->LastMessage();
    dev->ResetStats();
}

void GlDeviceTest::TearDown()
{
    // A test that leaves a default-pool resource alive makes the next Reset fail.
}

bool ReadSurfacePixels(GfxSurface* surface, std::vector<uint32_t>* pixels, int* width, int* height)
{
    GfxSurfaceDesc desc{};
    if (surface->GetDesc(&desc) != D3D_OK)
        return false;
    GfxLockedRect lr{};
    if (surface->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return false;
    *width = int(desc.Width);
    *height = int(desc.Height);
    // From here on the outputs are filled in even if the conversion fails, so callers must check
    // the result.
    pixels->assign(size_t(desc.Width) * desc.Height, 0);
    std::vector<uint8_t> rgba(size_t(desc.Width) * desc.Height * 4);
    bool ok = ConvertToRgba(desc.Format, static_cast<const uint8_t*>(lr.pBits), size_t(lr.Pitch),
                            int(desc.Width), int(desc.Height), rgba.data());
    surface->UnlockRect();
    for (size_t i = 0; i < pixels->size(); i++) {
        // The converted bytes come as R, G, B, A: FF 80 40 FF becomes 0xFFFF8040.
        const uint8_t* p = &rgba[i * 4];
        (*pixels)[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return ok;
}

uint32_t ReadBackPixel(GfxDevice* dev, int x, int y)
{
    GfxSurface* bb = nullptr;
    if (dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK)
        return 0xDEADBEEF;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    bool ok = ReadSurfacePixels(bb, &px, &w, &h);
    // Released before any check, since a back-buffer reference still held would block the next
    // Reset.
    bb->Release();
    // The same marker colour stands for a failed read and a position outside the surface.
    if (!ok || x < 0 || y < 0 || x >= w || y >= h)
        return 0xDEADBEEF;
    return px[size_t(y) * size_t(w) + size_t(x)];
}

void DrawIndexed(GfxDevice* dev, uint32_t fvf, const void* vertices, uint32_t vertexSize,
                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    // A failed ASSERT leaves only this function; the calling test carries on.
    ASSERT_EQ(dev->CreateVertexBuffer(vertexSize * vertexCount, D3DUSAGE_WRITEONLY, fvf,
                                      D3DPOOL_MANAGED, &vb),
              D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(indexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                     D3DPOOL_MANAGED, &ib),
              D3D_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, vertices, vertexSize * vertexCount);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, indices, indexCount * 2);
    ib->Unlock();
    dev->SetStreamSource(0, vb, vertexSize);
    dev->SetIndices(ib, 0);
    // A program handle stays bound as the caller set it; an FVF code is bound here.
    if (!IsShaderHandle(fvf))
        dev->SetVertexShader(fvf);
    // Three indices make a triangle, so six give two.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, indexCount / 3),
              D3D_OK)
        << dev->LastMessage();
    // Unbound first, so the device no longer uses the buffers when they are released.
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

void DrawScreenRect(GfxDevice* dev, float x0, float y0, float x1, float y1, float z,
                    uint32_t colour)
{
    ScreenVertex v[4] = {
        {x0, y0, z, 1.0f, colour, 0.0f, 0.0f},
        {x1, y0, z, 1.0f, colour, 1.0f, 0.0f},
        {x1, y1, z, 1.0f, colour, 1.0f, 1.0f},
        {x0, y1, z, 1.0f, colour, 0.0f, 1.0f},
    };
    // Both triangles run clockwise on a y-down screen, so default culling keeps them.
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    DrawIndexed(dev, kScreenFvf, v, sizeof(ScreenVertex), 4, idx, 6);
}
