// The generated vertex programs on the null device: the text of a slot, that every one of
// the 68 programs assembles, one build per slot until a reset, the declaration's layout and
// the fallback of a program that cannot be made.
#include "render/shaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/vsasm.h"
#include "render/statecache.h"
#include "render_fixture_helper.h"

namespace {

// Sits at namespace scope because the hook set in SetUp is a lambda that captures nothing, so it
// can only reach variables of static storage. It outlives each test and has to be emptied before
// the next one.
std::vector<std::string> failures;

// Collects every report that shader building makes as one "caption: text" string, so a test can
// check both that nothing failed and exactly how something did.
class Shaders : public NullRenderer {
protected:
    void SetUp() override
    {
        NullRenderer::SetUp();
        failures.clear();
        ShaderFailureHook = [](const char* caption, const char* text) {
            failures.push_back(std::string(caption) + ": " + text);
        };
    }
    void TearDown() override
    {
        // The hook and the fog option are globals. Left set, they would send another test's
        // failures into this list, or build its programs with fog after the reset test has turned
        // the option on.
        ShaderFailureHook = nullptr;
        GraphicsState.fogOn = 0;
        NullRenderer::TearDown();
    }
};

// Compares whole programs character by character, blank lines and spacing included, so any edit to
// a fragment shows up here. With fog the position usually goes through r0 first, because oFog
// needs its z and an output register can't be read back. Type 14 writes a constant to oFog instead
// and keeps the direct transform. Types outside 0 to 16 give an empty text.
TEST(ShaderText, SlotsHoldTheFragmentsOfTheirTypeAndVariant)
{
    struct Case {
        int type, variant;
        bool fog;
        const char* text;
    } cases[] = {
        {0, 1, false, "vs.1.1\nm4x4 oPos,v0,c0\nmov oD0,v5\nmov oT0,v8\n"},
        {0, 0, false,
         "vs.1.1\nm4x4 oPos,v0,c0\ndp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\n"
         "mov r1,c8\nmad r2.xyz,r0.x,c9,r1\nmad r4.xyz,r3.x,c6.xyz,r2.xyz\n"
         "mul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\nmov oT0,v8\n"},
        {1, 3, false,
         "vs.1.1\nm4x4 oPos,v0,c0\nmov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n"
         "add oD1,v6,v6\nm4x4 oT0,v0,c80\n"},
        {5, 2, true,
         "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\ndp3 r0.x,v3,c7\n"
         "mov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\nadd oD0.xyz,r2,r2\n"
         "\nmov oD0.w,c92.w\n"},
        {7, 0, false,
         "vs.1.1\nm4x4 oPos,v0,c0\ndp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\n"
         "mul oD0.xyz,v5,r2\nmov oD0.w,c92.w\nmov oT0,v8\n"},
        {11, 1, true,
         "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\nmov oD0, c36\n"
         "sub r8, c30, v0\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\nmul r3, r8, r3.w\n"
         "mov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\nadd r3, r3, -r9\n"
         "mov r3.w,c92.x\nm4x4 r4,r3,c31\nmov oT0,r4\nmin r3.z,r4.z,c92.z\n"
         "max r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\nmov oT0.w, c92.x\nmov oD1.xyz,v6\n"},
        {12, 0, false,
         "vs.1.1\nm4x4 oPos,v0,c0\nm4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n"
         "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\n"
         "mul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\nmov oT1,v8\n"},
        {14, 3, true, "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\nmov oT0,c95\nmov oD0,c84\n"},
        {14, 0, false, "vs.1.1\nm4x4 oPos,v0,c80\nmov oT0,c95\nmov oD0,c84\n"},
        {15, 2, false, "vs.1.1\nm4x4 oPos,v0,c0\nm4x4 oT0,v0,c80\nmov oD0,c92\n"},
        {17, 0, false, ""},
        {-1, 0, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VertexShaderText(c.type, c.variant, c.fog), c.text)
            << "type " << c.type << " variant " << c.variant << " fog " << c.fog;
    // Four slots per type: 0 * 4 + 3 = 3 for the first type with both flags set, 16 * 4 + 3 = 67
    // for the last, which makes 68 slots.
    EXPECT_EQ(ShaderSlot(0, 1, 1), 3);
    EXPECT_EQ(ShaderSlot(16, 1, 1), 67);
}

// Every program assembles, and reads only the constants the renderer fills: the transforms,
// lights, projector, eye, reflection, texture matrices, fog and the three fixed registers.
TEST(ShaderText, EverySlotAssemblesAndReadsOnlyTheFilledConstants)
{
    // The gaps matter as much as the ranges: c11 or c91, for example, counts as a register nobody
    // fills, and a program reading it fails the test. A new constant needs an entry here as well
    // as code that uploads it.
    auto filled = [](int c) {
        return (c >= 0 && c <= 3) || (c >= 6 && c <= 10) || (c >= 12 && c <= 17) ||
               (c >= 30 && c <= 36) || (c >= 80 && c <= 87) || c == 90 || c == 92 || c == 93 ||
               c == 95;
    };
    for (int fog = 0; fog < 2; fog++)
        for (int type = 0; type < SHADER_TYPES; type++)
            for (int variant = 0; variant < 4; variant++) {
                std::string text = VertexShaderText(type, variant, fog != 0);
                VsProgram p;
                std::string message;
                // Stops at the first text that doesn't assemble, since the checks below walk the
                // decoded instructions in p.
                ASSERT_EQ(D3DXAssembleShader(text.c_str(), text.size(), &p, &message), D3D_OK)
                    << type << "/" << variant << "/" << fog << ": " << message;
                for (int i = 0; i < p.count; i++)
                    for (int s = 0; s < p.code[i].sourceCount; s++)
                        if (p.code[i].src[s].type == VSREG_CONST) {
                            const int reg = p.code[i].src[s].index;
                            // The second source of m4x4 names only the first of four matrix rows:
                            // "m4x4 r4,r3,c31" reads c31 to c34, so all four are checked. Every
                            // other constant source counts as one register.
                            const int span = p.code[i].op == VSOP_M4X4 && s == 1 ? 4 : 1;
                            for (int k = 0; k < span; k++)
                                EXPECT_TRUE(filled(reg + k))
                                    << type << "/" << variant << " c" << reg + k;
                        }
                EXPECT_TRUE(p.outputsWritten & 1) << "oPos";
                // Bit 0 of the mask is oPos and bit 1 is oFog. Comparing for equality catches a
                // fog write in a program without fog as well as a missing one in a program with
                // it.
                EXPECT_EQ((p.outputsWritten >> 1) & 1, fog ? 1 : 0) << "oFog " << type;
            }
}

TEST_F(Shaders, SlotIsBuiltOnceAndBoundThroughTheCache)
{
    SelectVertexShader(0, 1, 1);
    // The repeat must reach the device neither to create nor to set: the slot already holds a
    // handle and the state cache knows it is bound.
    SelectVertexShader(0, 1, 1);
    EXPECT_EQ(null->CountCalls(NULLCALL_CREATEVERTEXSHADER), 1u);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETVERTEXSHADER), 1u);
    // Type 0 with both flags set is slot 3.
    const uint32_t h = ShaderSlotHandle(3);
    EXPECT_TRUE(IsShaderHandle(h));
    EXPECT_EQ(CachedVertexShader(), h);
    EXPECT_TRUE(failures.empty());
    SelectVertexShader(99, 0, 0);
    EXPECT_EQ(null->CountCalls(NULLCALL_CREATEVERTEXSHADER), 1u) << "no such type";
}

TEST_F(Shaders, DeclarationsFollowTheMaterialLayout)
{
    EXPECT_EQ(ShaderDeclaration(VertexFVF(1)).count, 3) << "position, normal, diffuse";
    // Format 10 has four elements, and the registers checked are the ones the programs read: v5
    // and v6 for the colours, v8 for the texture coordinates. A different register here would feed
    // a program the wrong input.
    const VsDeclaration& d = ShaderDeclaration(VertexFVF(10));
    ASSERT_EQ(d.count, 4);
    EXPECT_EQ(d.elements[1].reg, 5);
    EXPECT_EQ(d.elements[2].reg, 6);
    EXPECT_EQ(d.elements[3].reg, 8);
    EXPECT_EQ(d.elements[3].type, uint8_t(VSDT_FLOAT2));
    EXPECT_EQ(ShaderDeclaration(VertexFVF(12)).elements[0].type, uint8_t(VSDT_FLOAT4));
    // Type 8 reads the layout of format 1 whatever the prelit flag: a program whose inputs
    // the declaration lacked would still be made, so the layout is checked where it is used.
    SelectVertexShader(8, 1, 0);
    SelectVertexShader(8, 0, 0);
    EXPECT_TRUE(IsShaderHandle(ShaderSlotHandle(ShaderSlot(8, 1, 0))));
    EXPECT_TRUE(IsShaderHandle(ShaderSlotHandle(ShaderSlot(8, 0, 0))));
}

TEST_F(Shaders, ResetEmptiesTheSlotsAndTheyAreBuiltAgain)
{
    SelectVertexShader(2, 0, 1);
    SelectVertexShader(16, 1, 0);
    ResetDevice();
    // Both programs built so far are deleted and their slots go back to 0, which is what makes the
    // next selection build again. The call counts run on across the reset: two creations before it
    // and one after give 3.
    EXPECT_EQ(null->CountCalls(NULLCALL_DELETEVERTEXSHADER), 2u);
    EXPECT_EQ(ShaderSlotHandle(ShaderSlot(2, 0, 1)), 0u);
    SelectVertexShader(2, 0, 1);
    EXPECT_EQ(null->CountCalls(NULLCALL_CREATEVERTEXSHADER), 3u);
    EXPECT_EQ(null->CountCalls(NULLCALL_SETVERTEXSHADER), 3u) << "bound again after the reset";

    // The fog option reaches the programs with the next reset.
    GraphicsState.fogOn = 1;
    // Programs already built keep their text, so the option needs this second reset to empty the
    // slots. Only the handle is checked here; the slot loop above checks that fog programs write
    // oFog.
    ResetDevice();
    SelectVertexShader(0, 0, 0);
    EXPECT_TRUE(IsShaderHandle(ShaderSlotHandle(0)));
}

TEST_F(Shaders, FailedProgramFallsBackToTheFixedLayoutOnce)
{
    // The result is either a shader handle or, on failure, the vertex format code the declaration
    // was made from, here 0x152, so the caller still has something to draw with. Each failed call
    // adds one report.
    EXPECT_EQ(CompileVertexShader("vs.1.1\nbogus r0,v0\n", ShaderDeclaration(0x152), 4), 0x152u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Could not compile vertex shader: D3DXERR_INVALIDDATA");

    // Creation refused by the device: no device at all.
    GfxDevice* keep = Device;
    Device = nullptr;
    // This text assembles, so the failure comes from the creation step and carries the other
    // message. 0x1C2 is position 0x002, diffuse 0x040, specular 0x080 and one texture set 0x100.
    EXPECT_EQ(CompileVertexShader("vs.1.1\nm4x4 oPos,v0,c0\n", ShaderDeclaration(0x1C2), 10),
              0x1C2u);
    // Restored before the next ASSERT, which would leave the test on failure and let TearDown run
    // without a device.
    Device = keep;
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1], "Could not create vertex shader: D3DERR_INVALIDCALL");
}

}  // namespace
