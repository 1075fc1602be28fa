// The vs.1.1 assembler and its GLSL translation, without a GL context.
#include <string>

#include <gtest/gtest.h>

#include "platform/gfx/vsasm.h"
#include "platform/gfx_vstext_helper.h"

namespace {

// Hands over the length explicitly, so a case is a plain string and the assembler gets a pointer
// and a size.
bool Assemble(const std::string& text, VsProgram* p, std::string* message)
{
    return AssembleVertexShader(text.data(), text.size(), p, message);
}

// Runs 17 types x 4 variants x 2 fog headers, 136 texts in all, through one VsProgram that is used
// again each time.
TEST(VsAssembler, AcceptsEveryGeneratedProgram)
{
    VsProgram p;
    std::string message;
    for (int type = 0; type <= 16; type++)
        for (int variant = 0; variant < 4; variant++)
            for (bool fog : {false, true}) {
                std::string text = GeneratedVertexShader(type, variant, fog);
                // EXPECT, not ASSERT: a refused text is printed in full and the loop goes on to
                // the next one.
                EXPECT_TRUE(Assemble(text, &p, &message))
                    << "type " << type << " variant " << variant << " fog " << fog << ": "
                    << message << "\n"
                    << text;
                // Bit 0 of outputsWritten stands for oPos, which a program must write to place a
                // vertex.
                EXPECT_TRUE(p.outputsWritten & 1) << "oPos written, type " << type;
            }
}

TEST(VsAssembler, ParsesOperandsMasksSwizzlesAndNegation)
{
    VsProgram p;
    std::string message;
    ASSERT_TRUE(
        Assemble("vs.1.1 ; header\nmov r1, c[5]\n  // comment\nmad r2.xz, -r1.yw, c6.x, v3\n"
                 "m4x4 oT1,v0,c84\nrsq r3.w, r2.z\n",
                 &p, &message))
        << message;
    // The header and the comments yield no instruction, and m4x4 counts as one: mov, mad, m4x4,
    // rsq.
    ASSERT_EQ(p.count, 4);
    const VsInstruction& mad = p.code[1];
    EXPECT_EQ(mad.op, VSOP_MAD);
    // x is bit 0 and z is bit 2, so .xz gives 1 + 4 = 5.
    EXPECT_EQ(mad.dst.mask, 0x5);
    EXPECT_TRUE(mad.src[0].negate);
    EXPECT_EQ(mad.src[0].swizzle[0], 1);
    EXPECT_EQ(mad.src[0].swizzle[1], 3);
    // A short swizzle is filled with its last letter: .yw becomes y, w, w, w, stored as 1, 3, 3,
    // 3.
    EXPECT_EQ(mad.src[0].swizzle[3], 3) << "the last component repeats";
    EXPECT_EQ(mad.src[1].swizzle[2], 0);
    EXPECT_EQ(p.code[0].src[0].index, 5);
    EXPECT_EQ(p.code[2].dst.type, VSREG_TEXCOORD);
    // Only v3 (in mad) and v0 (in m4x4) are read, hence bits 3 and 0.
    EXPECT_EQ(p.inputsRead, (1 << 0) | (1 << 3));
}

TEST(VsAssembler, RefusesWhatTheRulesForbid)
{
    // The word in why must occur in the message, so a text refused for some other reason still
    // fails. Matrix operands take four registers: c93 would reach c96, past the last constant c95.
    // Reading r1 after only r1.x was written counts as unwritten.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"mov oPos, v0\n", "header"},
        {"vs.1.1\nmov oPos, v0, v1\n", "operands"},
        {"vs.1.1\nlit r0, v0\n", "instruction"},
        {"vs.1.1\nmov r12, v0\n", "temporary"},
        {"vs.1.1\nmov r0, c96\n", "constant"},
        {"vs.1.1\nmov v0, r0\n", "write"},
        {"vs.1.1\nmov r0, oPos\n", "read"},
        {"vs.1.1\nmov oPos, r1\n", "unwritten"},
        {"vs.1.1\nmov r1.x, v0\nmov oPos, r1\n", "unwritten"},
        {"vs.1.1\nadd r0, c1, c2\n", "constant register"},
        {"vs.1.1\nsub r0, v5, v6\n", "input register"},
        {"vs.1.1\nrsq r0, v0\n", "replicate"},
        {"vs.1.1\nm4x4 oPos, v0, c93\n", "matrix"},
        {"vs.1.1\nm4x4 oPos, v0, r0\n", "constant matrix"},
        {"vs.1.1\nmov r0.yx, v0\n", "mask"},
        {"vs.1.1\nmov r0, v0.q\n", "swizzle"},
        {"vs.1.1\nmov r0, c[a0.x]\n", "constant"},
    };
    for (auto& c : cases) {
        VsProgram p;
        std::string message;
        EXPECT_FALSE(Assemble(c.text, &p, &message)) << c.text;
        EXPECT_NE(message.find(c.why), std::string::npos) << c.text << " -> " << message;
    }
}

TEST(VsTranslator, FlipsClipSpaceAndFeedsTheFragmentInterface)
{
    VsProgram p;
    std::string message;
    ASSERT_TRUE(Assemble(GeneratedVertexShader(0, 1, true), &p, &message)) << message;
    VsDeclaration decl = DeclarationFromFvf(GeneratedShaderFvf(0, true));
    std::string glsl = TranslateVertexShader(p, decl);
    // Direct3D clip depth runs from 0 to w and OpenGL's from -w to w: 2z - w turns 0 into -w and
    // leaves w at w.
    EXPECT_NE(glsl.find("gl_Position = vec4(oPos.x, -oPos.y, 2.0 * oPos.z - oPos.w, oPos.w)"),
              std::string::npos);
    EXPECT_NE(glsl.find("layout(location = 5) in vec4 v5;"), std::string::npos);
    EXPECT_NE(glsl.find("zFog = oFog.x;"), std::string::npos);
    EXPECT_NE(glsl.find("zD0 = clamp(oD0, 0.0, 1.0);"), std::string::npos);
    // A register the declaration lacks reads (0, 0, 0, 1).
    ASSERT_TRUE(Assemble("vs.1.1\nm4x4 oPos,v0,c0\nmov oD0,v3\n", &p, &message));
    // The declaration is still the prelit one, without a normal, so v3 has no attribute behind it
    // and must become a constant.
    glsl = TranslateVertexShader(p, decl);
    EXPECT_NE(glsl.find("const vec4 v3 = vec4(0.0, 0.0, 0.0, 1.0);"), std::string::npos);
}

}  // namespace
