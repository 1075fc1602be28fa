// Texture formats, addressing and the two texture stages on the GL device, plus depth
// surfaces for render targets, rectangle copies, buffer locks and Present.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx_helper.h"

namespace {

// A side x side texture of one colour (0xAARRGGBB) in `format`, one level.
GfxTexture* SolidTexture(GfxDevice* dev, uint32_t format, uint32_t argb, int side = 4)
{
    GfxTexture* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(uint32_t(side), uint32_t(side), 1, 0, format, D3DPOOL_MANAGED, &t),
              D3D_OK);
    // The colour is first laid out as tightly packed RGBA bytes and then converted, so one helper
    // serves both plain and block-compressed formats.
    std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // The packed colour has alpha on top, while the bytes run R, G, B, A. Each shift brings
        // one channel down to the low byte and the cast drops the rest.
        rgba[i] = uint8_t(argb >> 16);
        rgba[i + 1] = uint8_t(argb >> 8);
        rgba[i + 2] = uint8_t(argb);
        rgba[i + 3] = uint8_t(argb >> 24);
    }
    GfxLockedRect lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // The surface pitch is passed along because its rows may be longer than the texels need, and
    // in a DXT format a row is a row of blocks.
    ConvertFromRgba(format, rgba.data(), side, side, static_cast<uint8_t*>(lr.pBits),
                    size_t(lr.Pitch));
    t->UnlockRect(0);
    // The caller owns this reference and has to release it.
    return t;
}

void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* what)
{
    // Stops before the top byte, so alpha is not compared and expected colours can be written as
    // 0xRRGGBB.
    for (int s = 0; s < 24; s += 8) {
        int g = int((got >> s) & 0xFF), w = int((want >> s) & 0xFF);
        EXPECT_LE(std::abs(g - w), tolerance)
            << what << ": got 0x" << std::hex << got << ", expected 0x" << want;
    }
}

TEST_F(GlDeviceTest, TextureFormats_SampleTheirColourAndAlpha)
{
    // Drawn with source-alpha blending over black, so the picture shows colour x alpha.
    struct {
        // The expected value is the texel after storage in its format, times its alpha. R5G6B5
        // keeps 0x80 as 32 of 63, which reads back as 0x82, and 0x40 as 8 of 31, which reads back
        // as 0x42. In A8R8G8B8, alpha 0x80 halves each channel, so 0xFF becomes about 0x80.
        // Formats with fewer bits or block compression get a wider tolerance.
        uint32_t format, texel, expected;
        int tolerance;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80FF8040, 0x80401F, 2},
        {D3DFMT_X8R8G8B8, 0x00FF8040, 0xFF8040, 1},  // no alpha: reads 1
        {D3DFMT_R5G6B5, 0x00FF8040, 0xFF8242, 6},
        {D3DFMT_X1R5G5B5, 0x00FF8040, 0xFF8442, 8},
        {D3DFMT_A1R5G5B5, 0x00FF8040, 0x000000, 1},  // alpha bit clear: transparent
        {D3DFMT_A4R4G4B4, 0x88FF8040, 0x884422, 10},
        {D3DFMT_L8, 0x00606060, 0x606060, 2},  // grey, alpha 1
        {D3DFMT_DXT1, 0xFF3070F0, 0x3070F0, 10},
        {D3DFMT_DXT3, 0x80F0F0F0, 0x787878, 12},
    };
    for (auto& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        GfxTexture* t = SolidTexture(dev, c.format, c.texel);
        dev->SetTexture(0, t);
        // Selecting the first argument passes the texture's own colour and alpha on without the
        // diffuse, so the blend sees exactly what the format delivered.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // Over black the destination term adds nothing, which leaves colour x alpha. That makes
        // the sampled alpha visible although the back buffer stores none.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
        dev->SetTexture(0, nullptr);
        t->Release();
        ExpectNear(ReadBackPixel(dev, 33, 30), c.expected, c.tolerance, FormatName(c.format));
    }
}

TEST_F(GlDeviceTest, Addressing_WrapClampAndWhiteBorder)
{
    // Every texel is red, so wrapping and clamping both give red outside the texture, and only the
    // border mode can bring in white.
    GfxTexture* t = SolidTexture(dev, D3DFMT_X8R8G8B8, 0xFFFF0000, 2);
    struct {
        uint32_t mode;
        uint32_t left;  // colour left of u = 0
    } cases[] = {{D3DTADDRESS_WRAP, 0xFFFF0000},
                 {D3DTADDRESS_CLAMP, 0xFFFF0000},
                 {D3DTADDRESS_BORDER, 0xFFFFFFFF}};
    for (auto& c : cases) {
        // There is no Reset between these cases; each one sets the address states again, so
        // nothing carries over from the mode before.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->SetTexture(0, t);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
        dev->SetTextureStageState(0, D3DTSS_ADDRESSV, c.mode);
        dev->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xFFFFFFFF);
        // u runs from -1 to 2 across the target: the left third lies before the texture.
        ScreenVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, -1, 0},
                             {64, 0, 0.5f, 1, 0xFFFFFFFF, 2, 0},
                             {64, 64, 0.5f, 1, 0xFFFFFFFF, 2, 1},
                             {0, 64, 0.5f, 1, 0xFFFFFFFF, -1, 1}};
        const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
        DrawIndexed(dev, kScreenFvf, v, sizeof v[0], 4, idx, 6);
        // Column 5 has u = -1 + 3 x 5 / 64, about -0.77, which lies before the texture. Column 32
        // has u = 0.5, inside it, and must be red in every mode.
        EXPECT_EQ(ReadBackPixel(dev, 5, 32), c.left) << "address mode " << c.mode;
        EXPECT_EQ(ReadBackPixel(dev, 32, 32), 0xFFFF0000u) << "address mode " << c.mode;
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GlDeviceTest, TextureStages_CombineAsConfigured)
{
    // Both textures are in the managed pool, so they can live through the Reset that starts each
    // case.
    GfxTexture* grey = SolidTexture(dev, D3DFMT_X8R8G8B8, 0xFF808080);
    GfxTexture* blue = SolidTexture(dev, D3DFMT_X8R8G8B8, 0xFF0000FF);
    struct V {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
        float u, v;
    };
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the textures
        // come in as arguments.
        void (*setup)(GfxDevice*, GfxTexture*, GfxTexture*);
        uint32_t expected;
    } cases[] = {
        {"modulate2x doubles texture x diffuse",
         [](GfxDevice* d, GfxTexture* g, GfxTexture*) {
             d->SetTexture(0, g);
             // Twice the product: 2 x 0x80 x 0x40 / 0xFF is about 0x40 for red and green, and 2 x
             // 0x80 x 0x80 / 0xFF about 0x80 for blue.
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         },
         0x404080},
        {"add clamps",
         [](GfxDevice* d, GfxTexture* g, GfxTexture*) {
             d->SetTexture(0, g);
             // Red and green give 0x80 + 0x40 = 0xC0. Blue would reach 0x100 and has to stop at
             // 0xFF instead of wrapping to 0.
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
             d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
         },
         0xC0C0FF},
        {"selectarg1 diffuse ignores the texture",
         [](GfxDevice* d, GfxTexture* g, GfxTexture*) {
             d->SetTexture(0, g);
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             // The grey texture stays bound, so a stage that sampled it anyway would show 0x808080
             // instead of the diffuse 0x404080.
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
         },
         0x404080},
        {"stage 1 adds specular to current",
         [](GfxDevice* d, GfxTexture*, GfxTexture*) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
             // Stage 0 hands on the diffuse 0x404080 as the current colour, and stage 1 adds the
             // specular 0x002000 to reach 0x406080. Specular enters as a stage argument here, so
             // D3DRS_SPECULARENABLE is not needed.
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
             d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_SPECULAR);
             d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
         },
         0x406080},
        {"stage 1 modulates current by its texture",
         [](GfxDevice* d, GfxTexture* g, GfxTexture* b) {
             d->SetTexture(0, g);
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetTexture(1, b);
             // The grey from stage 0 times pure blue keeps only the blue channel, 0x000080. Both
             // textures are a single colour, so the coordinates each stage uses make no
             // difference.
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
             d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
         },
         0x000080},
        {"disabled stage 0 passes diffuse",
         [](GfxDevice* d, GfxTexture* g, GfxTexture*) {
             d->SetTexture(0, g);
             // Disabling stage 0 ends the chain before any texture is applied, so the bound grey
             // must have no effect.
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
         },
         0x404080},
    };
    GfxPresentParams p{};
    p.BackBufferWidth = kSize;
    p.BackBufferHeight = kSize;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    for (const Case& c : cases) {
        // Stage settings of one case would otherwise remain for the next, above all the enabled
        // stage 1.
        ASSERT_EQ(dev->Reset(&p), D3D_OK) << dev->LastMessage();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        c.setup(dev, grey, blue);
        // One clockwise triangle with legs of 128 pixels covers the whole 64 x 64 target and
        // survives default culling.
        V v[3] = {{0, 0, 0.5f, 1, 0xFF404080, 0xFF002000, 0, 0},
                  {128, 0, 0.5f, 1, 0xFF404080, 0xFF002000, 1, 0},
                  {0, 128, 0.5f, 1, 0xFF404080, 0xFF002000, 0, 1}};
        const uint16_t idx[3] = {0, 1, 2};
        DrawIndexed(dev, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, v,
                    sizeof v[0], 3, idx, 3);
        ExpectNear(ReadBackPixel(dev, 10, 10), c.expected, 2, c.name);
        // Both stages are emptied, as a case may have bound either one, and the textures are
        // released only after the loop.
        dev->SetTexture(0, nullptr);
        dev->SetTexture(1, nullptr);
    }
    grey->Release();
    blue->Release();
}

// Renders into a texture with its own depth surface, checks the depth test there, then copies part
// of the result to a second target. The back buffer and its depth surface are held throughout so
// that both can be put back at the end.
TEST_F(GlDeviceTest, RenderTargetWithSquareDepthSurface_TestsDepth)
{
    GfxTexture* rt = nullptr;
    GfxSurface *level = nullptr, *depth = nullptr, *back = nullptr, *backDepth = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
        D3D_OK);
    ASSERT_EQ(dev->CreateDepthStencilSurface(32, 32, D3DFMT_D16, 0, &depth), D3D_OK);
    rt->GetSurfaceLevel(0, &level);
    dev->GetRenderTarget(&back);
    dev->GetDepthStencilSurface(&backDepth);
    GfxSurface* small = nullptr;
    ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, D3DFMT_D16, 0, &small), D3D_OK);
    // The 16 x 16 depth surface cannot cover the 32 x 32 target, so the call is refused.
    EXPECT_EQ(dev->SetRenderTarget(level, small), D3DERR_INVALIDCALL)
        << "depth smaller than target";
    small->Release();
    ASSERT_EQ(dev->SetRenderTarget(level, depth), D3D_OK);
    GfxViewport vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u) << "a new target gets a viewport covering it";
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Red at 0.3 is stored first, so green at 0.6 is farther and must be rejected. Without a
    // working depth surface the later green would win.
    DrawScreenRect(dev, 0, 0, 32, 32, 0.3f, 0xFFFF0000);
    DrawScreenRect(dev, 0, 0, 32, 32, 0.6f, 0xFF00FF00);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadSurfacePixels(level, &px, &w, &h));
    // Row 16, column 16 of a surface 32 pixels wide.
    EXPECT_EQ(px[size_t(16 * 32 + 16)], 0xFFFF0000u);
    // Copy the target into a second one.
    GfxTexture* rt2 = nullptr;
    GfxSurface* level2 = nullptr;
    ASSERT_EQ(dev->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                 &rt2),
              D3D_OK);
    rt2->GetSurfaceLevel(0, &level2);
    // Right and bottom are exclusive, so this is an 8 x 8 block. Placed at (0,0) it fills rows and
    // columns 0..7 of the second target, which makes (7,7) the last pixel copied.
    GfxRect r{8, 8, 16, 16};
    GfxPoint at{0, 0};
    ASSERT_EQ(dev->CopyRects(level, &r, 1, level2, &at), D3D_OK) << dev->LastMessage();
    ASSERT_TRUE(ReadSurfacePixels(level2, &px, &w, &h));
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[size_t(7 * 32 + 7)], 0xFFFF0000u);
    // Reaches to 40 on a surface of 32, so the copy is refused.
    GfxRect outside{24, 24, 40, 40};
    EXPECT_EQ(dev->CopyRects(level, &outside, 1, level2, &at), D3DERR_INVALIDCALL);
    // The original pair is bound again before the test's surfaces are released, so the device no
    // longer renders into them.
    ASSERT_EQ(dev->SetRenderTarget(back, backDepth), D3D_OK);
    // All five references go here, including the two taken from the device itself; any left over
    // would block the next Reset.
    for (GfxSurface* s : {level, level2, depth, back, backDepth})
        s->Release();
    rt->Release();
    rt2->Release();
    EXPECT_EQ(dev->Present(), D3D_OK);
}

// Fills one dynamic buffer in two steps with a draw after each, and checks that the second write
// leaves the first quad intact.
TEST_F(GlDeviceTest, DynamicBuffer_DiscardThenNoOverwriteKeepsBothParts)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(ScreenVertex),
                                      D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kScreenFvf,
                                      D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib),
              D3D_OK);
    uint8_t* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    // Bound directly because this test makes its own draw calls instead of going through
    // DrawIndexed, which would set it.
    dev->SetVertexShader(kScreenFvf);
    dev->SetStreamSource(0, vb, sizeof(ScreenVertex));
    auto quad = [](float x0, float x1, uint32_t c, ScreenVertex* v) {
        v[0] = {x0, 0, 0.5f, 1, c, 0, 0};
        v[1] = {x1, 0, 0.5f, 1, c, 0, 0};
        v[2] = {x1, 64, 0.5f, 1, c, 0, 0};
        v[3] = {x0, 64, 0.5f, 1, c, 0, 0};
    };
    // Discard gives up the old contents of the buffer, so it suits the first write only; used for
    // the second, it could lose the first quad.
    ASSERT_EQ(vb->Lock(0, 4 * sizeof(ScreenVertex), &p, D3DLOCK_DISCARD), D3D_OK);
    quad(0, 32, 0xFFFF0000, reinterpret_cast<ScreenVertex*>(p));
    vb->Unlock();
    dev->SetIndices(ib, 0);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // Promises not to touch vertices already handed to a draw. The offset of four vertices, 4 x 28
    // = 112 bytes, starts right after the first quad and keeps that promise.
    ASSERT_EQ(vb->Lock(4 * sizeof(ScreenVertex), 4 * sizeof(ScreenVertex), &p, D3DLOCK_NOOVERWRITE),
              D3D_OK);
    quad(32, 64, 0xFF0000FF, reinterpret_cast<ScreenVertex*>(p));
    vb->Unlock();
    // A base vertex of 4 turns indices 0..3 into vertices 4..7, so the same index buffer draws the
    // second quad.
    dev->SetIndices(ib, 4);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    // With the base still at 4, five vertices would end at 8, while the buffer holds 0..7.
    EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 5, 0, 2), D3DERR_INVALIDCALL)
        << "vertex range past the buffer";
    // The left half, columns 0..31, comes from the first write and the right half from the second,
    // so both colours must be present.
    EXPECT_EQ(ReadBackPixel(dev, 10, 10), 0xFFFF0000u);
    EXPECT_EQ(ReadBackPixel(dev, 50, 10), 0xFF0000FFu);
    dev->SetStreamSource(0, nullptr, 0);
    dev->SetIndices(nullptr, 0);
    // This buffer is in the default pool and has to be gone before the next Reset.
    vb->Release();
    ib->Release();
}

}  // namespace
