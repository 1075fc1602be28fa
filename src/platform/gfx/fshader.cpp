/*
 * Turns fixed-function state into GLSL in two steps. The states that change the shape of the
 * fragment program are first folded into a 64-bit key, and the shader text is then written from
 * that key alone, so the key can serve as a cache index. The vertex shader text depends in the
 * same way on the FVF code and two coordinate indices alone. Both texts embed one uniform block
 * for values that change without a new program, and they meet in the varyings zD0, zD1, zT0, zT1
 * and zFog.
 */
#include "platform/gfx/fshader.h"

#include <cstdio>

namespace {

// Small codes of the operations and arguments inside a key.
enum : uint32_t {
    // Must stay 0: a disabled stage is then an all-zero field, which the key and the text
    // generator test for. The codes have to stay below 8 to fit three bits.
    OP_DISABLE,
    OP_SELECT1,
    OP_SELECT2,
    OP_MODULATE,
    OP_MODULATE2X,
    OP_MODULATE4X,
    OP_ADD
};
// ARG_DIFFUSE is 0 and so is also what a cleared, unused argument reads as.
enum : uint32_t { ARG_DIFFUSE, ARG_CURRENT, ARG_TEXTURE, ARG_TFACTOR, ARG_SPECULAR };

uint32_t OpCode(uint32_t op)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return OP_SELECT1;
    case D3DTOP_SELECTARG2: return OP_SELECT2;
    case D3DTOP_MODULATE: return OP_MODULATE;
    case D3DTOP_MODULATE2X: return OP_MODULATE2X;
    case D3DTOP_MODULATE4X: return OP_MODULATE4X;
    case D3DTOP_ADD: return OP_ADD;
    case D3DTOP_DISABLE: return OP_DISABLE;
    // Operations outside the supported set fall back to modulate, the device default.
    default: return OP_MODULATE;
    }
}

uint32_t ArgCode(uint32_t arg)
{
    // The mask drops modifier bits, so an argument with a modifier is treated as the plain one.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_CURRENT: return ARG_CURRENT;
    case D3DTA_TEXTURE: return ARG_TEXTURE;
    case D3DTA_TFACTOR: return ARG_TFACTOR;
    case D3DTA_SPECULAR: return ARG_SPECULAR;
    default: return ARG_DIFFUSE;
    }
}

// Six three-bit fields of one stage, unused arguments cleared.
uint32_t StageBits(const uint32_t* t)
{
    // A disabled colour operation switches off the whole stage, its alpha operation included.
    uint32_t cop = OpCode(t[D3DTSS_COLOROP]);
    if (cop == OP_DISABLE)
        return 0;
    uint32_t aop = OpCode(t[D3DTSS_ALPHAOP]);
    uint32_t c1 = ArgCode(t[D3DTSS_COLORARG1]), c2 = ArgCode(t[D3DTSS_COLORARG2]);
    uint32_t a1 = ArgCode(t[D3DTSS_ALPHAARG1]), a2 = ArgCode(t[D3DTSS_ALPHAARG2]);
    // Without this clearing, two states that differ only in an argument nobody reads would build
    // two identical programs.
    if (cop == OP_SELECT1)
        c2 = 0;
    if (cop == OP_SELECT2)
        c1 = 0;
    if (aop == OP_SELECT1 || aop == OP_DISABLE)
        a2 = 0;
    if (aop == OP_SELECT2 || aop == OP_DISABLE)
        a1 = 0;
    // Modulate of texture and current with alpha selecting texture gives 3 | 2 << 3 | 1 << 6 | 1
    // << 9 | 2 << 12 = 8787.
    return cop | c1 << 3 | c2 << 6 | aop << 9 | a1 << 12 | a2 << 15;
}

const char* ArgText(uint32_t arg, bool alpha)
{
    switch (arg) {
    case ARG_CURRENT: return alpha ? "cur.a" : "cur.rgb";
    case ARG_TEXTURE: return alpha ? "tex.a" : "tex.rgb";
    case ARG_TFACTOR: return alpha ? "zTFactor.a" : "zTFactor.rgb";
    case ARG_SPECULAR: return alpha ? "zD1.a" : "zD1.rgb";
    default: return alpha ? "zD0.a" : "zD0.rgb";
    }
}

std::string OpText(uint32_t op, uint32_t a1, uint32_t a2, bool alpha)
{
    std::string x = ArgText(a1, alpha), y = ArgText(a2, alpha);
    switch (op) {
    case OP_SELECT1: return x;
    case OP_SELECT2: return y;
    case OP_MODULATE2X: return "clamp(" + x + " * " + y + " * 2.0, 0.0, 1.0)";
    case OP_MODULATE4X: return "clamp(" + x + " * " + y + " * 4.0, 0.0, 1.0)";
    case OP_ADD: return "clamp(" + x + " + " + y + ", 0.0, 1.0)";
    // A product of two values in 0..1 stays in that range, so plain modulate needs no clamp; 0.8 *
    // 0.7 * 2.0 = 1.12 does.
    default: return x + " * " + y;
    }
}

bool UsesTexture(uint32_t bits)
{
    // Fields 0 and 3 are the operations and must be skipped: OP_SELECT2 has the same number as
    // ARG_TEXTURE and would pass for a texture read.
    for (int f = 1; f < 6; f++) {
        if (f == 3)
            continue;
        if (((bits >> (3 * f)) & 7) == ARG_TEXTURE)
            return true;
    }
    return false;
}

void StageText(std::string& g, uint32_t bits, int stage)
{
    uint32_t cop = bits & 7, c1 = (bits >> 3) & 7, c2 = (bits >> 6) & 7;
    uint32_t aop = (bits >> 9) & 7, a1 = (bits >> 12) & 7, a2 = (bits >> 15) & 7;
    char buf[96];
    if (UsesTexture(bits)) {
        std::snprintf(buf, sizeof buf, "  tex = texture(zTex%d, zT%d.xy);\n", stage, stage);
        g += buf;
    }
    // Colour and alpha are both worked out from the old cur before it is replaced. The braces let
    // stage 1 declare c and a again.
    g += "  {\n    vec3 c = " + OpText(cop, c1, c2, false) + ";\n";
    if (aop != OP_DISABLE)
        g += "    float a = " + OpText(aop, a1, a2, true) + ";\n    cur = vec4(c, a);\n";
    else
        g += "    cur = vec4(c, cur.a);\n";
    g += "  }\n";
}

const char* CompareText(uint32_t func)
{
    // The key holds the function minus 1, so that 1..8 fits three bits; adding 1 restores the
    // D3DCMP value.
    switch (func + 1) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a < zAlphaRef.x";
    case D3DCMP_EQUAL: return "a == zAlphaRef.x";
    case D3DCMP_LESSEQUAL: return "a <= zAlphaRef.x";
    case D3DCMP_GREATER: return "a > zAlphaRef.x";
    case D3DCMP_NOTEQUAL: return "a != zAlphaRef.x";
    case D3DCMP_GREATEREQUAL: return "a >= zAlphaRef.x";
    default: return "true";
    }
}

}  // namespace

uint64_t FragmentKeyFromStates(const GfxStateBlock& states)
{
    uint64_t key = StageBits(states.stage[0]);
    // Stage 1 counts only when stage 0 is on, as the cascade ends at the first disabled stage.
    if (key != 0)
        key |= uint64_t(StageBits(states.stage[1])) << 18;
    if (states.render[D3DRS_ALPHATESTENABLE]) {
        uint32_t func = states.render[D3DRS_ALPHAFUNC];
        // An out-of-range function becomes ALWAYS. This also protects the key: func - 1 must stay
        // within 0..7 or it would spill into the fog and specular bits.
        if (func < D3DCMP_NEVER || func > D3DCMP_ALWAYS)
            func = D3DCMP_ALWAYS;
        key |= uint64_t(1) << 36 | uint64_t(func - 1) << 37;
    }
    if (states.render[D3DRS_FOGENABLE])
        key |= uint64_t(1) << 40;
    if (states.render[D3DRS_SPECULARENABLE])
        key |= uint64_t(1) << 41;
    return key;
}

const char* FixedStateBlockGlsl()
{
    // The member order must match the float offsets ApplyFixedBlock writes in gl_device.cpp. With
    // only mat4 and vec4 members, std140 adds no padding.
    return "layout(std140) uniform FixedState {\n"
           "  mat4 zWvp;\n  mat4 zWv;\n  vec4 zFogParams;\n  vec4 zViewport;\n"
           "  vec4 zFogColour;\n  vec4 zAlphaRef;\n  vec4 zTFactor;\n};\n";
}

std::string FragmentShaderText(uint64_t key)
{
    std::string g;
    g.reserve(2048);
    g += "#version 330 core\n";
    g += FixedStateBlockGlsl();
    g += "in vec4 zD0;\nin vec4 zD1;\nin vec4 zT0;\nin vec4 zT1;\nin float zFog;\n";
    g += "uniform sampler2D zTex0;\nuniform sampler2D zTex1;\n";
    g += "out vec4 zColour;\n";
    g += "void main() {\n  vec4 cur = zD0;\n  vec4 tex = vec4(1.0);\n";
    // 0x3FFFF keeps 18 bits, six fields of three.
    uint32_t s0 = uint32_t(key & 0x3FFFF), s1 = uint32_t((key >> 18) & 0x3FFFF);
    if (s0) {
        StageText(g, s0, 0);
        if (s1)
            StageText(g, s1, 1);
    }
    // The order of the steps matters: specular is added after the stages, the alpha test follows,
    // and fog comes last so that it also covers the highlight.
    if (key & (uint64_t(1) << 41))
        g += "  cur.rgb = clamp(cur.rgb + zD1.rgb, 0.0, 1.0);\n";
    if (key & (uint64_t(1) << 36)) {
        // The reference is compared in the 0..255 steps of the alpha channel.
        g += "  float a = floor(cur.a * 255.0 + 0.5);\n";
        // The condition is negated, so the pixel is dropped when the test fails. Alpha 0.5 becomes
        // 128 and passes "greater" against 127.
        g += std::string("  if (!(") + CompareText(uint32_t((key >> 37) & 7)) + ")) discard;\n";
    }
    // A factor of 1 leaves the colour alone and 0 gives pure fog colour; the clamp is needed as
    // the vertex shader writes the factor unclamped.
    if (key & (uint64_t(1) << 40))
        g += "  cur.rgb = mix(zFogColour.rgb, cur.rgb, clamp(zFog, 0.0, 1.0));\n";
    g += "  zColour = cur;\n}\n";
    return g;
}

std::string FixedVertexShaderText(uint32_t fvf, uint32_t tci0, uint32_t tci1)
{
    bool rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    bool diffuse = fvf & D3DFVF_DIFFUSE, specular = fvf & D3DFVF_SPECULAR;
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    std::string g;
    g.reserve(2048);
    g += "#version 330 core\n";
    g += FixedStateBlockGlsl();
    g += "layout(location = 0) in vec4 v0;\n";
    // Inputs are declared only for what the layout holds. Their locations must equal the registers
    // that ApplyLayout feeds from the declaration of the same FVF code.
    if (diffuse)
        g += "layout(location = 5) in vec4 v5;\n";
    if (specular)
        g += "layout(location = 6) in vec4 v6;\n";
    char buf[160];
    for (uint32_t i = 0; i < sets && i < 8; i++) {
        std::snprintf(buf, sizeof buf, "layout(location = %u) in vec4 v%u;\n", 8 + i, 8 + i);
        g += buf;
    }
    g += "out vec4 zD0;\nout vec4 zD1;\nout vec4 zT0;\nout vec4 zT1;\nout float zFog;\n";
    g += "void main() {\n";
    g += diffuse ? "  zD0 = v5;\n" : "  zD0 = vec4(1.0);\n";
    g += specular ? "  zD1 = v6;\n" : "  zD1 = vec4(0.0);\n";
    // Only the low three bits name a coordinate set; the flags above them are dropped.
    uint32_t tci[2] = {tci0 & 7, tci1 & 7};
    for (int s = 0; s < 2; s++) {
        // An index past the sets in the vertex reads a constant, as the input v8 + index is not
        // declared then.
        if (tci[s] < sets)
            std::snprintf(buf, sizeof buf, "  zT%d = v%u;\n", s, 8 + tci[s]);
        else
            std::snprintf(buf, sizeof buf, "  zT%d = vec4(0.0, 0.0, 0.0, 1.0);\n", s);
        g += buf;
    }
    // Without computed fog the factor comes from the specular alpha, as for pre-lit
    // vertices; a layout without specular is not fogged.
    g += specular ? "  float given = v6.a;\n" : "  float given = 1.0;\n";
    if (rhw) {
        // Screen pixels with centres on whole numbers: pixel i spans i - 0.5 .. i + 0.5, which
        // is GL's i .. i + 1. Row 0 of the target is the top row, so y needs no flip here.
        g += "  float w = v0.w != 0.0 ? 1.0 / v0.w : 1.0;\n";
        // With a viewport of 0, 0, 640, 480, x = 0 gives 0.5 / 640 * 2 - 1, the centre of the
        // leftmost pixel. Multiplying by w cancels the later divide and keeps texture
        // interpolation perspective-correct.
        g += "  vec2 ndc = (v0.xy + 0.5 - zViewport.xy) / zViewport.zw * 2.0 - 1.0;\n";
        g += "  gl_Position = vec4(ndc * w, (2.0 * v0.z - 1.0) * w, w);\n";
        g += "  zFog = given;\n";
    } else {
        g += "  vec4 p = zWvp * vec4(v0.xyz, 1.0);\n";
        // Depth is remapped before the divide: p.z = 0 gives -w and p.z = w gives w.
        g += "  gl_Position = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);\n";
        g += "  if (zFogParams.z != 0.0) {\n";
        g += "    float z = (zWv * vec4(v0.xyz, 1.0)).z;\n";
        g += "    float range = zFogParams.y - zFogParams.x;\n";
        // Start 10, end 50 and depth 20 give 30 / 40 = 0.75. Equal start and end would divide by
        // zero and count as no fog.
        g += "    zFog = range != 0.0 ? (zFogParams.y - z) / range : 1.0;\n";
        g += "  } else {\n    zFog = given;\n  }\n";
    }
    g += "}\n";
    return g;
}
