// The GL device against known pixels: clear and read-back, textured pre-transformed quads,
// render targets, and a table of raster-state cases.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/gfx_helper.h"

namespace {

// Channel-wise comparison within `tolerance` levels.
::testing::AssertionResult NearColour(uint32_t got, uint32_t want, int tolerance)
{
    // Each byte is compared by itself, alpha included, because one level of red is 0x10000 in the
    // packed value and a plain subtraction could not apply one tolerance to every channel. With a
    // tolerance of 2, 0xFF424040 matches 0xFF404040, while 0xFF434040 fails.
    for (int shift = 0; shift < 32; shift += 8) {
        int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
        if (std::abs(g - w) > tolerance) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "got 0x%08X, expected 0x%08X (+-%d)", got, want,
                          tolerance);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

// A 2 x 2 A4R4G4B4 texture: red, green on the top row; blue, white below.
GfxTexture* FourColourTexture(GfxDevice* dev)
{
    GfxTexture* t = nullptr;
    // EXPECT is used rather than ASSERT because a fatal assertion returns without a value, which a
    // function returning a pointer cannot do.
    EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3D_OK);
    GfxLockedRect lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    auto* row0 = static_cast<uint16_t*>(lr.pBits);
    // Pitch counts bytes and a row may be padded beyond its two texels, so the step to the second
    // row is taken on a byte pointer before casting back.
    auto* row1 = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
    // Four bits per channel with alpha on top: 0xFF00 is alpha F, red F, green 0, blue 0. Only 0
    // and F are used because they expand exactly to 0x00 and 0xFF, which lets the quad test
    // compare without a tolerance.
    row0[0] = 0xFF00;
    row0[1] = 0xF0F0;
    row1[0] = 0xF00F;
    row1[1] = 0xFFFF;
    t->UnlockRect(0);
    // The caller owns this reference and has to release it.
    return t;
}

TEST_F(GlDeviceTest, Clear_ReadsBackTheColour)
{
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0),
              D3D_OK);
    // Four corners and one interior pixel show that the clear reaches every edge. The first
    // element alone names std::pair; the list type is deduced from it and the other elements
    // convert.
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 17}})
        EXPECT_EQ(ReadBackPixel(dev, x, y), 0xFF336699u) << "at " << x << "," << y;
}

// Clears the whole target black, then clears white with no rectangle given, so that the viewport
// alone limits the second clear.
TEST_F(GlDeviceTest, Clear_CoversOnlyTheViewport)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The viewport starts at (8,16) and is 8 x 4, so it covers columns 8..15 and rows 16..19. The
    // four pixels read below are its first and last pixels, the column just left of it and the row
    // just under it.
    GfxViewport v{8, 16, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&v), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    EXPECT_EQ(ReadBackPixel(dev, 8, 16), 0xFFFFFFFFu);
    EXPECT_EQ(ReadBackPixel(dev, 15, 19), 0xFFFFFFFFu);
    EXPECT_EQ(ReadBackPixel(dev, 7, 16), 0xFF000000u);
    EXPECT_EQ(ReadBackPixel(dev, 8, 20), 0xFF000000u);
}

TEST_F(GlDeviceTest, TexturedScreenQuad_ShowsTheFourTexelsInPlace)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    GfxTexture* t = FourColourTexture(dev);
    dev->SetTexture(0, t);
    // White diffuse leaves the texel unchanged when the two are multiplied. The 2 x 2 texture is
    // stretched over 64 pixels, so each texel fills a 32 x 32 block.
    DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    dev->SetTexture(0, nullptr);
    t->Release();
    // Pixel centres sit on whole coordinates: column 31 samples u = 31/64 (texel 0) and
    // column 32 u = 0.5 (texel 1).
    struct {
        int x, y;
        uint32_t colour;
    } cases[] = {{0, 0, 0xFFFF0000},   {31, 31, 0xFFFF0000}, {32, 0, 0xFF00FF00},
                 {63, 31, 0xFF00FF00}, {0, 32, 0xFF0000FF},  {31, 63, 0xFF0000FF},
                 {32, 32, 0xFFFFFFFF}, {63, 63, 0xFFFFFFFF}};
    for (auto& c : cases)
        EXPECT_EQ(ReadBackPixel(dev, c.x, c.y), c.colour) << "at " << c.x << "," << c.y;
}

// In GL a texture whose minifying filter uses mip levels counts as incomplete when the levels it
// expects are absent, and an incomplete texture samples black. A one-level texture with a mip
// filter set has to come out in its own colour all the same.
TEST_F(GlDeviceTest, OneLevelTexture_UnderMipFilter_IsNotBlack)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    GfxTexture* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t), D3D_OK);
    GfxLockedRect lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows are reached through the byte pitch and texels by index. 0x07E0 sets all six green bits
    // and nothing else, so it expands exactly to 0xFF00FF00.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                0x07E0;  // green
    t->UnlockRect(0);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    // The quad magnifies the 4 x 4 texture, yet the setting still matters: GL decides completeness
    // from the minifying filter, whichever filter the pixel ends up using.
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    dev->SetTexture(0, nullptr);
    t->Release();
    EXPECT_EQ(ReadBackPixel(dev, 20, 20), 0xFF00FF00u);
}

// With nothing bound, the default multiply of texture by diffuse returns the diffuse colour
// exactly only if the absent texture counts as 1 in every channel. Three different channel values
// would also reveal swapped channels.
TEST_F(GlDeviceTest, UnboundStage_SamplesWhite)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, 0xFF804020);
    EXPECT_EQ(ReadBackPixel(dev, 10, 10), 0xFF804020u);
}

// GL puts the origin of a framebuffer at the bottom left, while this interface counts rows from
// the top. The test marks the top rows of a render texture, then checks them twice: by reading the
// target directly and by drawing it as a texture on the back buffer.
TEST_F(GlDeviceTest, RenderTexture_KeepsTopRowOnTopWhenSampled)
{
    GfxTexture* rt = nullptr;
    ASSERT_EQ(
        dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt),
        D3D_OK);
    GfxSurface* level = nullptr;
    GfxSurface* back = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    // The back buffer is fetched before the target changes, because this reference is what lets
    // the test switch back to it later.
    ASSERT_EQ(dev->GetRenderTarget(&back), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(level, nullptr), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Right and bottom are exclusive, so this covers columns 0..15 and rows 0..3 and leaves rows
    // 4..15 blue.
    GfxRect top{0, 0, 16, 4};
    dev->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    // Read-back of the target itself: rows 0..3 red.
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadSurfacePixels(level, &px, &w, &h));
    EXPECT_EQ(px[0], 0xFFFF0000u);
    // Index 15 * 16 is the first pixel of the last row, which the red rectangle must not have
    // reached.
    EXPECT_EQ(px[size_t(15) * 16], 0xFF0000FFu);
    ASSERT_EQ(dev->SetRenderTarget(back, nullptr), D3D_OK);
    level->Release();
    back->Release();
    // Black is neither of the texture's colours, so red or blue read back later must come from
    // sampling it.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->SetTexture(0, rt);
    DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    dev->SetTexture(0, nullptr);
    // This is a default-pool resource, and a leftover reference would make the Reset before the
    // next test fail.
    rt->Release();
    // Sixteen texture rows cover 64 screen rows, four each. Screen row 2 therefore shows texture
    // row 0, red, and screen row 60 shows texture row 15, blue. A vertical flip would swap the two
    // results.
    EXPECT_EQ(ReadBackPixel(dev, 30, 2), 0xFFFF0000u);
    EXPECT_EQ(ReadBackPixel(dev, 30, 60), 0xFF0000FFu);
}

// Draws a quad from y = 0 to y = 1 in clip space, which must land on screen rows 0..31. The pixel
// at row 5 turns yellow and the one at row 58 keeps the clear colour.
TEST_F(GlDeviceTest, WorldTriangle_UpInClipSpaceIsTheTopOfTheScreen)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Culling is off so that only the vertical placement is tested, whatever the winding.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Identity transforms: clip space is the vertex position. Upper half of the screen.
    WorldVertex v[4] = {{-1, 1, 0.5f, 0xFFFFFF00, 0, 0},
                        {1, 1, 0.5f, 0xFFFFFF00, 0, 0},
                        {1, 0, 0.5f, 0xFFFFFF00, 0, 0},
                        {-1, 0, 0.5f, 0xFFFFFF00, 0, 0}};
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    DrawIndexed(dev, kWorldFvf, v, sizeof(WorldVertex), 4, idx, 6);
    EXPECT_EQ(ReadBackPixel(dev, 10, 5), 0xFFFFFF00u);
    EXPECT_EQ(ReadBackPixel(dev, 10, 58), 0xFF000000u);
}

// An FVF code fixes the order of a vertex's fields, so the offset of the diffuse colour depends on
// what comes before it. It lies at byte 24 behind a normal and at byte 12 without one; reading it
// from the wrong place would give another colour.
TEST_F(GlDeviceTest, FallbackLayouts_ReadColoursPastTheNormal)
{
    // The fixed-pipeline layouts the renderer falls back to: position, normal, diffuse (and a
    // pair), and position, diffuse, specular, pair.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct N {
        float x, y, z, nx, ny, nz;
        uint32_t diffuse;
        float u, v;
    } n[3] = {{-1, 1, 0.5f, 0, 0, 1, 0xFF20A0E0, 0, 0},
              {1, 1, 0.5f, 0, 0, 1, 0xFF20A0E0, 0, 0},
              {-1, -1, 0.5f, 0, 0, 1, 0xFF20A0E0, 0, 0}};
    const uint16_t idx[3] = {0, 1, 2};
    DrawIndexed(dev, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, n, sizeof n[0], 3,
                idx, 3);
    // This triangle fills the upper left half of the screen and the next one the lower right half.
    // Neither covers the other's test pixel, so one clear serves both draws.
    EXPECT_EQ(ReadBackPixel(dev, 5, 5), 0xFF20A0E0u);
    struct S {
        float x, y, z;
        uint32_t diffuse, specular;
        float u, v;
    } s[3] = {{1, -1, 0.5f, 0xFF406080, 0xFF010101, 0, 0},
              {1, 1, 0.5f, 0xFF406080, 0xFF010101, 0, 0},
              {-1, -1, 0.5f, 0xFF406080, 0xFF010101, 0, 0}};
    // Specular is off by default, so 0x010101 must not be added to the diffuse. Reading the
    // specular field in place of the diffuse would give near black.
    DrawIndexed(dev, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, s, sizeof s[0], 3,
                idx, 3);
    EXPECT_EQ(ReadBackPixel(dev, 58, 58), 0xFF406080u);
}

// One raster-state case: prepare states and draw, then the colour expected at a pixel.
struct StateCase {
    const char* name;
    // Sets only what differs from the defaults, since the loop that runs the cases resets the
    // device before each one.
    std::function<void(GfxDevice*)> draw;
    int x, y;
    uint32_t expected;
};

void Triangle(GfxDevice* dev, bool clockwise, uint32_t colour)
{
    // Clockwise on a y-down screen: (8,8) -> (56,8) -> (8,56).
    ScreenVertex a{8, 8, 0.5f, 1, colour, 0, 0}, b{56, 8, 0.5f, 1, colour, 0, 0},
        c{8, 56, 0.5f, 1, colour, 0, 0};
    // Swapping the last two corners reverses the winding but covers the same pixels, so whether a
    // pixel inside is drawn depends on culling alone.
    ScreenVertex v[3] = {a, clockwise ? b : c, clockwise ? c : b};
    const uint16_t idx[3] = {0, 1, 2};
    DrawIndexed(dev, kScreenFvf, v, sizeof(ScreenVertex), 3, idx, 3);
}

// With identity transforms the vertex z is also the fog distance. Linear fog keeps (end - z) /
// (end - start) of the colour: z = 0.5 gives half red and half blue, about 0x800080, and z = 0
// gives pure red.
void FoggedWorldQuad(GfxDevice* dev, float z)
{
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0x000000FF);
    // Render state values are 32-bit integers, but the fog limits are read as floats, so the bit
    // pattern is passed instead of a converted number.
    dev->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    dev->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
    WorldVertex v[4] = {{-1, 1, z, 0xFFFF0000, 0, 0},
                        {1, 1, z, 0xFFFF0000, 0, 0},
                        {1, -1, z, 0xFFFF0000, 0, 0},
                        {-1, -1, z, 0xFFFF0000, 0, 0}};
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DrawIndexed(dev, kWorldFvf, v, sizeof(WorldVertex), 4, idx, 6);
}

// Stage 0 as the renderer sets it up: texture (white when none) times diffuse, both channels.
void ModulateDiffuse(GfxDevice* dev)
{
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // The alpha half is needed by Blended and AlphaTested, which both carry the value they test in
    // the diffuse alpha.
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Draws over the grey 0x404040 left by the clear, giving source x src + destination x dst per
// channel. One and one give 0x10 + 0x40 = 0x50; zero and source colour give 0x80 x 0x40 / 0xFF,
// about 0x20; destination and source colour add that product twice, about 0x40. Source alpha 0x80
// over white gives about 0x80 + 0x20, within tolerance of 0x9F.
void Blended(GfxDevice* dev, uint32_t src, uint32_t dst, uint32_t colour)
{
    ModulateDiffuse(dev);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, src);
    dev->SetRenderState(D3DRS_DESTBLEND, dst);
    DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, colour);
}

void DepthPair(GfxDevice* dev, uint32_t func, float secondZ)
{
    DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, 0xFFFF0000);
    // The function changes only after the first rectangle, which has to pass against the cleared
    // depth of 1.0 and store 0.5. Were EQUAL set earlier, that first draw would fail too. Green
    // then means the second rectangle passed, red that it was rejected.
    dev->SetRenderState(D3DRS_ZFUNC, func);
    DrawScreenRect(dev, 0, 0, 64, 64, secondZ, 0xFF00FF00);
}

void AlphaTested(GfxDevice* dev, uint32_t alpha)
{
    ModulateDiffuse(dev);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetRenderState(D3DRS_ALPHAREF, 128);
    // The shift binds tighter than the OR, so 128 gives 0x80FFFFFF. Blending stays off, so a pixel
    // that passes is full white, and one that fails leaves the grey clear colour.
    DrawScreenRect(dev, 0, 0, 64, 64, 0.5f, alpha << 24 | 0xFFFFFF);
}

TEST_F(GlDeviceTest, RasterStates_GiveTheExpectedPixels)
{
    // Expected colours assume a 0xFF404040 background, so a draw that was rejected reads back as
    // that grey. Their alpha is 0xFF even where less was drawn, because the back buffer format has
    // no alpha channel.
    const StateCase cases[] = {
        {"cull ccw keeps clockwise", [](GfxDevice* d) { Triangle(d, true, 0xFFFFFFFF); }, 12, 12,
         0xFFFFFFFF},
        {"cull ccw drops counter-clockwise", [](GfxDevice* d) { Triangle(d, false, 0xFFFFFFFF); },
         12, 12, 0xFF404040},
        {"cull cw drops clockwise",
         [](GfxDevice* d) {
             d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
             Triangle(d, true, 0xFFFFFFFF);
         },
         12, 12, 0xFF404040},
        {"cull cw keeps counter-clockwise",
         [](GfxDevice* d) {
             d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
             Triangle(d, false, 0xFFFFFFFF);
         },
         12, 12, 0xFFFFFFFF},
        {"cull none keeps both",
         [](GfxDevice* d) {
             d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
             // The counter-clockwise triangle is the one drawn here because default culling would
             // drop it.
             Triangle(d, false, 0xFFFFFFFF);
         },
         12, 12, 0xFFFFFFFF},
        {"zfunc lessequal keeps the nearer",
         [](GfxDevice* d) { DepthPair(d, D3DCMP_LESSEQUAL, 0.7f); }, 32, 32, 0xFFFF0000},
        {"zfunc lessequal passes equal", [](GfxDevice* d) { DepthPair(d, D3DCMP_LESSEQUAL, 0.5f); },
         32, 32, 0xFF00FF00},
        {"zfunc less fails equal", [](GfxDevice* d) { DepthPair(d, D3DCMP_LESS, 0.5f); }, 32, 32,
         0xFFFF0000},
        {"zfunc equal passes equal", [](GfxDevice* d) { DepthPair(d, D3DCMP_EQUAL, 0.5f); }, 32, 32,
         0xFF00FF00},
        {"zfunc equal fails nearer", [](GfxDevice* d) { DepthPair(d, D3DCMP_EQUAL, 0.3f); }, 32, 32,
         0xFFFF0000},
        {"zfunc always passes farther", [](GfxDevice* d) { DepthPair(d, D3DCMP_ALWAYS, 0.9f); }, 32,
         32, 0xFF00FF00},
        {"zwrite off leaves depth",
         [](GfxDevice* d) {
             // The red rectangle at 0.2 is drawn but leaves the stored depth at 1.0, so the green
             // one at 0.5 passes. If 0.2 had been stored, 0.5 would be farther and red would
             // remain.
             d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
             DrawScreenRect(d, 0, 0, 64, 64, 0.2f, 0xFFFF0000);
             d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
             DrawScreenRect(d, 0, 0, 64, 64, 0.5f, 0xFF00FF00);
         },
         32, 32, 0xFF00FF00},
        {"blend srcalpha invsrcalpha",
         [](GfxDevice* d) { Blended(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FFFFFF); }, 32,
         32, 0xFF9F9F9F},
        {"blend one one adds",
         [](GfxDevice* d) { Blended(d, D3DBLEND_ONE, D3DBLEND_ONE, 0xFF102030); }, 32, 32,
         0xFF506070},
        {"blend zero srccolor multiplies",
         [](GfxDevice* d) { Blended(d, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF808080); }, 32, 32,
         0xFF202020},
        {"blend destcolor srccolor doubles the product",
         [](GfxDevice* d) { Blended(d, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 0xFF808080); }, 32,
         32, 0xFF404040},
        {"alpha test drops 127", [](GfxDevice* d) { AlphaTested(d, 127); }, 32, 32, 0xFF404040},
        {"alpha test keeps 128", [](GfxDevice* d) { AlphaTested(d, 128); }, 32, 32, 0xFFFFFFFF},
        {"linear fog halfway", [](GfxDevice* d) { FoggedWorldQuad(d, 0.5f); }, 32, 32, 0xFF800080},
        {"linear fog none at start", [](GfxDevice* d) { FoggedWorldQuad(d, 0.0f); }, 32, 32,
         0xFFFF0000},
        {"specular add",
         [](GfxDevice* d) {
             // The specular colour is added after texturing: 0x400000 + 0x002000 = 0x402000.
             // ScreenVertex has no specular field, hence the local vertex type. Legs of 128 pixels
             // make one triangle cover the whole 64 x 64 target.
             d->SetRenderState(D3DRS_SPECULARENABLE, 1);
             struct V {
                 float x, y, z, rhw;
                 uint32_t diffuse, specular;
                 float u, v;
             } v[3] = {{0, 0, 0.5f, 1, 0xFF400000, 0xFF002000, 0, 0},
                       {128, 0, 0.5f, 1, 0xFF400000, 0xFF002000, 0, 0},
                       {0, 128, 0.5f, 1, 0xFF400000, 0xFF002000, 0, 0}};
             const uint16_t idx[3] = {0, 1, 2};
             DrawIndexed(d, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, v,
                         sizeof(V), 3, idx, 3);
         },
         10, 10, 0xFF402000},
    };
    GfxPresentParams p{};
    p.BackBufferWidth = kSize;
    p.BackBufferHeight = kSize;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = 1;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    for (const StateCase& c : cases) {
        // Reset brings every state back to its default, so no case depends on the ones before it.
        // A failure here ends the test, since later pixels would mean nothing.
        ASSERT_EQ(dev->Reset(&p), D3D_OK) << dev->LastMessage();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
        c.draw(dev);
        // A tolerance of 2 absorbs rounding in blending and fog. EXPECT lets the remaining cases
        // run, and the name tells which one failed.
        EXPECT_TRUE(NearColour(ReadBackPixel(dev, c.x, c.y), c.expected, 2)) << c.name;
    }
}

}  // namespace
