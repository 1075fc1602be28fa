// A textured, fogged, lit mesh through the renderer's whole path on the software GL
// renderer: a material loaded from a picture, the generated lit vertex program with fog
// chosen for it, static buffers drawn with the material bound, and the pixels compared with
// the lighting and fog worked out here from the light, the texture and the depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/testfiles.h"
#include "glscene.h"
#include "render/buffers.h"
#include "render/shaders.h"
#include "render/statecache.h"
#include "render/view.h"

namespace {

struct Rgb {
    float r, g, b;
};

// One vertex of layout 4: position, normal, colour, texture coordinates (36 bytes).
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(LitVertex) == 36);

// A flat quad in view space at depth z facing along the normal; u runs 0..1 from x0 to x1.
void AddQuad(std::vector<LitVertex>& v, std::vector<uint16_t>& idx, float x0, float x1, float y0,
             float y1, float z, const float n[3], uint32_t colour)
{
    const uint16_t base = uint16_t(v.size());
    v.push_back({x0, y1, z, n[0], n[1], n[2], colour, 0, 0});
    v.push_back({x1, y1, z, n[0], n[1], n[2], colour, 1, 0});
    v.push_back({x1, y0, z, n[0], n[1], n[2], colour, 1, 1});
    v.push_back({x0, y0, z, n[0], n[1], n[2], colour, 0, 1});
    // Clockwise on the screen, the front face under the default counter-clockwise culling.
    for (uint16_t i : {0, 1, 2, 2, 3, 0})
        idx.push_back(uint16_t(base + i));
}

uint32_t Channel(uint32_t p, int shift)
{
    return (p >> shift) & 0xFF;
}

class LitMeshPixels : public GlScene {
protected:
    void TearDown() override
    {
        GraphicsState.fogOn = 0;
        FogEnabled = 0;
        FogMode = 0;
        GlScene::TearDown();
    }
};

TEST_F(LitMeshPixels, TexturedFoggedLitQuadsMatchTheLightingAndFogWithinTolerance)
{
    ScopedWorkDir work;
    Material* material = HalfBluePicture("litcheck");
    ASSERT_NE(material, nullptr);
    const VertexFormat format = MaterialOwnFormat(material);
    ASSERT_EQ(format, 4);
    ASSERT_EQ(VertexStride(format), int(sizeof(LitVertex)));

    BeginFrame();
    GraphicsState.fogOn = 1;
    const uint32_t fogColour = 0x204060;
    const float fogStart = 5.0f, fogEnd = 55.0f;
    FogEnabled = 1;
    FogMode = 1;
    SetFogRange(fogColour, fogStart, fogEnd);
    ClearTarget(0xFF000000u, 3);

    // Eye at the origin looking along +z: the view width at 1 m is 2 m.
    SetViewportRect(0, 0, kWidth, kHeight);
    SetProjection(2.0f, 0.25f, 100.0f, 0.0f, 0.0f);
    float wvp[16];
    Matrix4Multiply(wvp, CurrentWorldTransform(), CurrentViewTransform());
    Matrix4Multiply(wvp, wvp, CurrentProjection());
    float constants[16];
    std::memcpy(constants, wvp, sizeof constants);
    Matrix4Transpose(constants);
    Device->SetVertexShaderConstant(VSC_TRANSFORM, constants, 4);

    const float lightColour[4] = {1.0f, 0.9f, 0.7f, 1.0f};
    const float lightDir[4] = {0.0f, 0.0f, -1.0f, 0.0f};  // towards the light
    const float ambientAxis[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    const float ambientBase[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float ambientScale[4] = {0.1f, 0.1f, 0.1f, 0.0f};
    Device->SetVertexShaderConstant(VSC_LIGHT_COLOUR, lightColour, 1);
    Device->SetVertexShaderConstant(VSC_AMBIENT_AXIS, ambientAxis, 1);
    Device->SetVertexShaderConstant(VSC_AMBIENT_BASE, ambientBase, 1);
    Device->SetVertexShaderConstant(VSC_AMBIENT_SCALE, ambientScale, 1);
    Device->SetVertexShaderConstant(VSC_LIGHT_DIRECTION, lightDir, 1);

    // Near quad facing the eye at 10 m; far quad at 40 m turned away from the light.
    const float facing[3] = {0.0f, 0.0f, -1.0f};
    const float turned[3] = {0.6f, 0.0f, -0.8f};
    const uint32_t vertexColour = 0xFFCCCCCCu;
    std::vector<LitVertex> vertices;
    std::vector<uint16_t> indices;
    AddQuad(vertices, indices, -9.0f, -1.0f, -5.0f, 5.0f, 10.0f, facing, vertexColour);
    AddQuad(vertices, indices, 4.0f, 36.0f, -20.0f, 20.0f, 40.0f, turned, vertexColour);

    VertexBufferRecord* vb = nullptr;
    IndexBufferRecord* ib = nullptr;
    ASSERT_EQ(NewVertexBuffer(format, D3DUSAGE_WRITEONLY, 0, int(vertices.size()), &vb), 0);
    ASSERT_EQ(NewIndexBuffer(0, D3DUSAGE_WRITEONLY, int(indices.size()), &ib), 0);
    uint8_t* p = nullptr;
    ASSERT_EQ(LockVertexBuffer(vb, 0, &p, 0, int(vertices.size())), 0);
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(LitVertex));
    UnlockVertexBuffer(vb);
    ASSERT_EQ(LockIndexBuffer(ib, 0, &p, 0, int(indices.size())), 0);
    std::memcpy(p, indices.data(), indices.size() * sizeof(uint16_t));
    UnlockIndexBuffer(ib);

    SetBatchMaterial(material, VertexFVF(format));
    SelectVertexShader(0, material->prelit, material->doubled);
    ASSERT_TRUE(IsShaderHandle(CachedVertexShader())) << "the lit program fell back";
    BindVertexBuffer(vb);
    BindIndexBuffer(ib, 0);
    FlushStateCache();
    DrawIndexed(D3DPT_TRIANGLELIST, 0, int(vertices.size()), 0, int(indices.size() / 3));
    EndFrameScene();
    const std::vector<uint32_t> px = BackBufferPixels();
    DeleteVertexBuffer(vb);
    DeleteIndexBuffer(ib);
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);

    // Lit colour = vertex colour x (light x max(0, n.l) + base + (n.axis) x scale), clamped;
    // times the texel; then fog f = (end - depth) / (end - start) towards the fog colour.
    // The depth the program fogs by is the projected z, which at these depths differs from
    // the view depth by well under the tolerance.
    auto expect = [&](const float n[3], float depth, Rgb texel) {
        const float vc = 0xCC / 255.0f;
        const float nl =
            std::max(0.0f, n[0] * lightDir[0] + n[1] * lightDir[1] + n[2] * lightDir[2]);
        const float na = n[0] * ambientAxis[0] + n[1] * ambientAxis[1] + n[2] * ambientAxis[2];
        float tz[4];
        const float point[3] = {0.0f, 0.0f, depth};
        TransformPoint(tz, point, wvp);
        const float f = std::clamp((fogEnd - tz[2]) / (fogEnd - fogStart), 0.0f, 1.0f);
        const float fog[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f};
        const float tex[3] = {texel.r, texel.g, texel.b};
        uint32_t out = 0xFF000000u;
        for (int c = 0; c < 3; c++) {
            float lit = vc * (lightColour[c] * nl + ambientBase[c] + na * ambientScale[c]);
            lit = std::clamp(lit, 0.0f, 1.0f) * tex[c];
            const float v = f * lit + (1.0f - f) * fog[c];
            out |= uint32_t(std::lround(v * 255.0f)) << (16 - 8 * c);
        }
        return out;
    };
    const Rgb white{1, 1, 1}, blue{0, 0, 1};
    struct Probe {
        int x, y;
        uint32_t want;
        const char* what;
    };
    const Probe probes[] = {
        {120, 300, expect(facing, 10.0f, white), "near quad, white half"},
        {280, 300, expect(facing, 10.0f, blue), "near quad, blue half"},
        {100, 150, expect(facing, 10.0f, white), "near quad, upper white half"},
        {520, 300, expect(turned, 40.0f, white), "far quad, white half"},
        {680, 300, expect(turned, 40.0f, blue), "far quad, blue half"},
        {400, 40, 0xFF000000u, "background keeps the clear colour"},
    };
    for (const Probe& probe : probes) {
        const uint32_t got = px[size_t(probe.y) * kWidth + size_t(probe.x)];
        for (int shift : {16, 8, 0})
            EXPECT_LE(std::abs(int(Channel(got, shift)) - int(Channel(probe.want, shift))), 4)
                << probe.what << ": got 0x" << std::hex << got << ", want 0x" << probe.want;
    }
}

}  // namespace
