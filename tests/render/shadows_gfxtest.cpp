// Projected shadows on the GL device (Mesa's software renderer under the offscreen video
// driver): one caster, a square two metres wide one metre over the ground, lit from straight
// above, darkens the ground under it and not beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "glscene.h"
#include "platform/gfx/device.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/frame.h"
#include "render/materials.h"
#include "render/rendermodel.h"
#include "render/shaders.h"
#include "render/shadows.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"

namespace {

// A square in the z = height plane, half-side h, as a static buffer pair of layout 4
// (position, normal, colour, texture coordinates), drawn with the program already bound.
struct Square {
    float matrix[16];
    VertexBufferRecord* vertices = nullptr;
    IndexBufferRecord* indices = nullptr;

    void Build(float h, float height)
    {
        Matrix4Identity(matrix);
        ASSERT_EQ(NewVertexBuffer(4, D3DUSAGE_WRITEONLY, 0, 4, &vertices), 0);
        ASSERT_EQ(NewIndexBuffer(0, D3DUSAGE_WRITEONLY, 6, &indices), 0);
        uint8_t* v = nullptr;
        ASSERT_EQ(LockVertexBuffer(vertices, 0, &v, 0, 4), 0);
        const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (int i = 0; i < 4; i++) {
            const float f[6] = {corners[i][0], corners[i][1], height, 0.0f, 0.0f, 1.0f};
            const uint32_t colour = 0xFFFFFFFFu;
            const float uv[2] = {0.0f, 0.0f};
            std::memcpy(v + 36 * i, f, 24);
            std::memcpy(v + 36 * i + 24, &colour, 4);
            std::memcpy(v + 36 * i + 28, uv, 8);
        }
        UnlockVertexBuffer(vertices);
        uint8_t* ix = nullptr;
        ASSERT_EQ(LockIndexBuffer(indices, 0, &ix, 0, 6), 0);
        const uint16_t list[6] = {0, 1, 2, 2, 3, 0};
        std::memcpy(ix, list, sizeof list);
        UnlockIndexBuffer(indices);
    }
    void Draw() const
    {
        BindVertexBuffer(vertices);
        BindIndexBuffer(indices, 0);
        FlushStateCache();
        DrawIndexed(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
    }
};

Square caster, ground;

const float* SquareMatrix(const RenderModel* m)
{
    return reinterpret_cast<const Square*>(m)->matrix;
}

int SquarePoints(const RenderModel*, int, const float** points)
{
    static const float corners[24] = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1,
                                      1,  -1, 1, 1,  -1, 1, 1,  1, 1, 1,  1, 1};
    *points = corners;
    return 8;
}

void SquareDraw(RenderModel* m, int)
{
    reinterpret_cast<Square*>(m)->Draw();
}

// The ground as a receiver: its own pass white, then the casters multiplied over it.
Material groundMaterial;
int32_t groundState[2];
uint32_t groundMarked = 1, groundShadows = 1;

const Material* GroundMaterial(void*, int)
{
    return &groundMaterial;
}

int32_t* GroundState(void*, int)
{
    return groundState;
}

int GroundDraw(void*, int, int, int bind, int, int, int)
{
    if (bind) {
        SetStageTexture(0, nullptr);
        SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        SelectVertexShader(15, 0, 0);
    }
    ground.Draw();
    if (bind)
        ResetShadowStages();
    return 0;
}

using GlShadows = GlScene;

TEST_F(GlShadows, CasterDarkensTheGroundUnderIt)
{
    caster.Build(1.0f, 1.0f);
    ground.Build(10.0f, 0.0f);
    ShadowModels = ShadowModelTable{SquareMatrix, SquarePoints, SquareDraw};
    for (ShadowCaster& c : ShadowCasters)
        c = ShadowCaster{};
    ShadowErrorCode = 0;
    ShadowCaster& c = ShadowCasters[0];
    c.light[2] = 20.0f;
    AddShadowPart(c, reinterpret_cast<RenderModel*>(&caster), 0);

    BeginFrame();
    RenderShadowTextures(1, 32);
    ASSERT_EQ(ShadowErrorCode, 0);
    ASSERT_EQ(RenderedCasters, 1);
    ASSERT_NE(c.texture, nullptr);

    // The tile: 32 texels that the shadow fills but for a blurred border of one texel.
    GfxLockedRect l{};
    ASSERT_EQ(c.texture->texture->LockRect(0, &l, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto texel = [&](int x, int y) {
        uint32_t p;
        std::memcpy(&p, static_cast<uint8_t*>(l.pBits) + y * l.Pitch + x * 4, 4);
        return p & 0xFFFFFFu;
    };
    const uint32_t middle = texel(16, 16), corner = texel(0, 0);
    c.texture->texture->UnlockRect(0);
    EXPECT_LT(middle & 0xFF, 0x40u) << std::hex << middle;
    EXPECT_GT(corner & 0xFF, middle & 0xFF) << std::hex << corner;

    // The ground, 20 m square, fills the screen: x and y times 0.1 is clip space.
    SetRenderStateCached(D3DRS_ZENABLE, 0);
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    float clip[16];
    Matrix4Identity(clip);
    clip[0] = clip[5] = 0.1f;
    clip[10] = 0.0f;
    clip[14] = 0.5f;
    Matrix4Transpose(clip);
    Device->SetVertexShaderConstant(VSC_TRANSFORM, clip, 4);
    groundMaterial = Material{};
    groundMaterial.reflective = 1;
    ShadowReceiver r;
    r.partCount = 1;
    r.sectionCount = 1;
    r.low = r.high = 0;
    r.marked = &groundMarked;
    r.sectionShadows = &groundShadows;
    r.partMaterial = GroundMaterial;
    r.partState = GroundState;
    r.drawSection = GroundDraw;
    ClearTarget(0xFF000000u, D3DCLEAR_TARGET);
    EXPECT_TRUE(DrawShadowedSections(r, 32));
    EndFrameScene();

    const std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    const uint32_t under = px[300 * kWidth + 400];
    const uint32_t beside = px[300 * kWidth + 600];
    EXPECT_LT(under & 0xFF, 0x40u) << std::hex << "under the caster: " << under;
    EXPECT_EQ(beside, 0xFFFFFFFFu) << std::hex << "five metres beside it: " << beside;

    ShadowModels = ShadowModelTable{};
    DeleteVertexBuffer(caster.vertices);
    DeleteIndexBuffer(caster.indices);
    DeleteVertexBuffer(ground.vertices);
    DeleteIndexBuffer(ground.indices);
    FreeShadowTextures();
}

}  // namespace
