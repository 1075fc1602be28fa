// Generated vs.1.1 programs on the GL device: every one links, and the lighting formulas give
// their colours at a pixel.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx/d3dx.h"
#include "platform/gfx_helper.h"
#include "platform/gfx_vstext_helper.h"

namespace {

// Builds the program and the declaration from the same type and prelit bit, so that the registers
// the text reads match the vertex layout. The caller owns the handle and deletes it. The checks
// are EXPECT, since ASSERT cannot be used in a function that returns a value.
uint32_t CreateShader(GfxDevice* dev, int type, int variant, bool fog)
{
    std::string text = GeneratedVertexShader(type, variant, fog), errors;
    VsProgram program;
    EXPECT_EQ(D3DXAssembleShader(text.data(), text.size(), &program, &errors), D3D_OK) << errors;
    VsDeclaration decl = DeclarationFromFvf(GeneratedShaderFvf(type, variant & 1));
    uint32_t handle = 0;
    EXPECT_EQ(dev->CreateVertexShader(&decl, &program, &handle, 0), D3D_OK)
        << "type " << type << " variant " << variant << ": " << dev->LastMessage();
    return handle;
}

TEST_F(GlDeviceTest, GeneratedPrograms_AllLink)
{
    for (bool fog : {false, true})
        for (int type = 0; type <= 16; type++)
            for (int variant = 0; variant < 4; variant++) {
                // Each program is deleted before the next is created, so a failure points at a
                // single type, variant and header.
                uint32_t h = CreateShader(dev, type, variant, fog);
                EXPECT_TRUE(IsShaderHandle(h));
                EXPECT_EQ(dev->DeleteVertexShader(h), D3D_OK);
            }
}

// The fields follow the fixed FVF order, and sizeof is passed as the stride: 9 x 4 = 36 bytes. A
// reordered or padded field would shift what the shader reads.
struct LitVertex {  // layout 4: position, normal, diffuse, one pair
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};
// Specular takes the place of the normal, which makes the stride 7 x 4 = 28 bytes.
struct PrelitVertex {  // layout 10: position, diffuse, specular, one pair
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};

void SetConstant(GfxDevice* dev, uint32_t reg, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    dev->SetVertexShaderConstant(reg, v, 1);
}

uint8_t Byte(double v)
{
    return uint8_t(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0));
}

TEST_F(GlDeviceTest, GeneratedPrograms_GiveTheirLightingFormulas)
{
    // Identity transform (c0..c3), lights as the model constants would set them.
    for (uint32_t r = 0; r < 4; r++)
        SetConstant(dev, r, r == 0, r == 1, r == 2, r == 3);
    // c6 is weighted by n.c10 and c9 by n.c7, while c8 is added unweighted. All channels differ,
    // so swapped constants or channels change the result.
    const double c6[3] = {0.5, 0.25, 0.1}, c8[3] = {0.2, 0.1, 0.05}, c9[3] = {0.1, 0.2, 0.3};
    SetConstant(dev, 6, float(c6[0]), float(c6[1]), float(c6[2]), 0);
    SetConstant(dev, 7, 0, 0, 1, 0);
    SetConstant(dev, 8, float(c8[0]), float(c8[1]), float(c8[2]), 1);
    SetConstant(dev, 9, float(c9[0]), float(c9[1]), float(c9[2]), 0);
    // A unit vector (0.36 + 0.64 = 1) tilted away from the normal, so its weight of 0.8 can be
    // told from that of c7.
    SetConstant(dev, 10, 0, 0.6f, 0.8f, 0);
    SetConstant(dev, 90, -1.0f, 1.0f, 0.5f, 0);  // fog factor 1 - z
    SetConstant(dev, 92, 1, 1, 1, 1);
    // c95 is the zero that the programs clamp n.c10 against.
    SetConstant(dev, 95, 0, 0, 0, 0);
    // The quad must be drawn whichever way its winding comes out on the target.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    const double v5[3] = {0xCC / 255.0, 0x99 / 255.0, 1.0};           // diffuse 0xFFCC99FF
    const double v6[3] = {0x20 / 255.0, 0x40 / 255.0, 0x60 / 255.0};  // specular 0xFF204060
    // n = (0, 0, 1): n.c7 = 1, n.c10 = 0.8.
    double lit[3], ambient2x[3], dirMinusSpec[3], spec2x[3];
    // For red: lit = 0.8 x (0.2 + 0.1 + 0.8 x 0.5) = 0.56, ambient2x = 2 x 0.8 x 0.3 = 0.48,
    // dirMinusSpec = (204 - 32) / 255 and spec2x = 64 / 255.
    for (int c = 0; c < 3; c++) {
        lit[c] = v5[c] * (c8[c] + c9[c] + 0.8 * c6[c]);
        ambient2x[c] = 2.0 * v5[c] * (c8[c] + c9[c]);
        dirMinusSpec[c] = v5[c] - v6[c];
        spec2x[c] = 2.0 * v6[c];
    }
    // Bit 0 of variant selects the prelit text and bit 1 the doubled ambient. Type 5 puts the
    // ambient term alone into oD0, where a pixel can show it.
    struct {
        const char* name;
        int type, variant;
        const double* expected;
    } cases[] = {
        {"lit light", 0, 0, lit},
        {"prelit light", 0, 1, v5},
        {"lit doubled ambient", 5, 2, ambient2x},
        {"prelit directional", 16, 1, dirMinusSpec},
        {"prelit doubled ambient", 5, 3, spec2x},
    };
    // This test leaves fog blending off, so both headers must give the same colour.
    for (bool fog : {false, true})
        for (auto& c : cases) {
            // Without a fresh clear, the previous case's pixel could pass for this one's when
            // nothing is drawn.
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            uint32_t h = CreateShader(dev, c.type, c.variant, fog);
            ASSERT_EQ(dev->SetVertexShader(h), D3D_OK);
            // Triangles 0-1-2 and 2-3-0. With the identity transform the corners at -1 and 1 cover
            // the whole target.
            const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
            const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
            // The vertex struct must follow the same bit that CreateShader used for the
            // declaration.
            if (c.variant & 1) {
                PrelitVertex v[4];
                for (int i = 0; i < 4; i++)
                    v[i] = {xy[i][0], xy[i][1], 0.5f, 0xFFCC99FF, 0xFF204060, 0, 0};
                DrawIndexed(dev, h, v, sizeof v[0], 4, idx, 6);
            } else {
                LitVertex v[4];
                for (int i = 0; i < 4; i++)
                    v[i] = {xy[i][0], xy[i][1], 0.5f, 0, 0, 1, 0xFFCC99FF, 0, 0};
                DrawIndexed(dev, h, v, sizeof v[0], 4, idx, 6);
            }
            // Puts the device back on an FVF before the handle goes, so that no deleted shader
            // stays selected.
            dev->SetVertexShader(kWorldFvf);
            dev->DeleteVertexShader(h);
            uint32_t got = ReadBackPixel(dev, 20, 40);
            uint8_t want[3] = {Byte(c.expected[0]), Byte(c.expected[1]), Byte(c.expected[2])};
            // The pixel reads as 0xAARRGGBB, so red is taken from bits 16 to 23.
            uint8_t have[3] = {uint8_t(got >> 16), uint8_t(got >> 8), uint8_t(got)};
            for (int ch = 0; ch < 3; ch++)
                EXPECT_NEAR(have[ch], want[ch], 2)
                    << c.name << (fog ? " (fog header)" : "") << " channel " << ch << " got 0x"
                    << std::hex << got;
        }
}

TEST_F(GlDeviceTest, ProgramFog_MixesTowardsTheFogColour)
{
    for (uint32_t r = 0; r < 4; r++)
        SetConstant(dev, r, r == 0, r == 1, r == 2, r == 3);
    // The header computes oFog = z x c90.x + c90.y. With z = 0.25 that is 0.75, the share of the
    // vertex colour that remains.
    SetConstant(dev, 90, -1.0f, 1.0f, 0.5f, 0);  // factor = 1 - z
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_FOGENABLE, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0x0000FF00);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Type 0 prelit copies the diffuse colour to oD0, so lighting has no part in the mix.
    uint32_t h = CreateShader(dev, 0, 1, true);
    dev->SetVertexShader(h);
    PrelitVertex v[4];
    const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; i++)
        v[i] = {xy[i][0], xy[i][1], 0.25f, 0xFFFF0000, 0, 0, 0};
    const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    DrawIndexed(dev, h, v, sizeof v[0], 4, idx, 6);
    dev->SetVertexShader(kWorldFvf);
    dev->DeleteVertexShader(h);
    uint32_t got = ReadBackPixel(dev, 32, 32);
    // 255 x 0.75 = 191.25 from the red vertices; the fog colour has no red.
    EXPECT_NEAR(int((got >> 16) & 0xFF), 191, 2) << std::hex << got;  // 0.75 red
    // 255 x 0.25 = 63.75 from the fog colour; the vertices have no green.
    EXPECT_NEAR(int((got >> 8) & 0xFF), 64, 2) << std::hex << got;    // 0.25 fog green
}

}  // namespace
