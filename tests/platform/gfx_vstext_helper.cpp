/*
 * Builds vs.1.1 source text by joining fragments: a header that writes oPos and, if asked, oFog,
 * then colour and texture coordinate code chosen by type. The variant decides inside the colour
 * fragments between computing light from the normal v3 and using the ready colours v5 and v6.
 * Fragments share the temporaries r0 to r9, so each one writes what it reads and its results go
 * straight to output registers. The FVF function must stay in step with the registers these texts
 * read.
 */
#include "platform/gfx_vstext_helper.h"

#include <cstdio>

#include "platform/gfx/device.h"

namespace {

bool Prelit(int variant)
{
    return variant & 1;
}

// Colour = v5 x (c8 + (v3.c7) x c9 + max(v3.c10, c95.x) x c6), with alpha from v5. Only the c10
// term is clamped. Prelit vertices already hold the sum in v5.
std::string Light(int v)
{
    if (Prelit(v))
        return "mov oD0,v5\n";
    return "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyz,r0.x,c9,r1\n"
           "mad r4.xyz,r3.x,c6.xyz,r2.xyz\nmul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
}

// The c6 term alone. Prelit, it is recovered by subtracting the ambient part v6 from the sum in
// v5.
std::string DirLight(int v)
{
    if (Prelit(v))
        return "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n";
    return "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\nmul oD0.xyz,r4.xyz,v5.xyz\n"
           "mov oD0.w,v5.w\n";
}

// Appends the ambient fragment as the program does, formatting onto its own text.
void Ambient(std::string& text, int v, int n, bool fog)
{
    // The program so far, the new fragment and the terminator must fit in here; snprintf cuts off
    // the rest.
    char buf[1024];
    // Points into text itself, so text may be assigned only after snprintf has finished reading
    // it.
    const char* t = text.c_str();
    // Without the fog header all four components of oD0 or oD1 are written. With it, oD1 gets only
    // xyz, and alpha is written for oD0 alone.
    if (!fog) {
        switch (v) {
        case 1: std::snprintf(buf, sizeof buf, "%smov oD%d,v6\n", t, n); break;
        case 3: std::snprintf(buf, sizeof buf, "%sadd oD%d,v6,v6\n", t, n); break;
        case 2:
            std::snprintf(buf, sizeof buf,
                          "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\n"
                          "add oD%d.xyz,r2,r2\nmov oD%d.w,c92.w\n",
                          t, n, n);
            break;
        default:
            std::snprintf(
                buf, sizeof buf,
                "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD%d.xyz,v5,r2\n"
                "mov oD%d.w,c92.w\n",
                t, n, n);
            break;
        }
        text = buf;
        return;
    }
    switch (v) {
    case 2:
    case 0:
        std::snprintf(buf, sizeof buf,
                      v == 2 ? "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\n"
                               "add oD%d.xyz,r2,r2\n"
                             : "%sdp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\n"
                               "mul oD%d.xyz,v5,r2\n",
                      t, n);
        text = buf;
        // Formats from text.c_str() again, because the assignment above may have moved the buffer
        // that t points to.
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "%s\nmov oD%d.w,c92.w\n", text.c_str(), n);
            text = buf;
        }
        return;
    case 3:
        std::snprintf(buf, sizeof buf, n == 0 ? "%sadd oD0,v6,v6\n" : "%sadd oD1.xyz,v6,v6\n", t);
        break;
    default:
        std::snprintf(buf, sizeof buf, n == 0 ? "%smov oD0,v6\n" : "%smov oD1.xyz,v6\n", t);
        break;
    }
    text = buf;
}

const char* TEX_FROM_V8 = "mov oT0,v8\n";
const char* TEX1_FROM_V8 = "mov oT1,v8\n";
const char* TEX0_FROM_POS = "m4x4 oT0,v0,c80\n";
const char* TEX1_FROM_POS = "m4x4 oT1,v0,c84\n";
// Goes through r5 because max and min need to read the value and output registers cannot be read.
// The result lies between c16 and c17.
const char* PROJECTOR = "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n";
const char* WHITE = "mov oD0,c92\n";
// Normalises c30 - v0, reflects it about v3 as r - 2(r.n)n and transforms it by c31 to c34. The
// transformed z, held between c95.z and c92.z, scales c36.w into oD0.xyz, while oD0.w keeps the
// c36.w of the first mov.
const char* ENV_COLOUR =
    "mov oD0, c36\nsub r8, c30, v0\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\n"
    "mul r3, r8, r3.w\nmov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\n"
    "add r3, r3, -r9\nmov r3.w,c92.x\nm4x4 r4,r3,c31\nmov oT0,r4\nmin r3.z,r4.z,c92.z\n"
    "max r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\nmov oT0.w, c92.x\n";
// Same reflection, but from v0 - c30 and scaled by c35 before it is normalised. The colour is v5
// unchanged.
const char* REFLECT =
    "mov oD0,v5\nsub r8, v0, c30\nmul r8,r8,c35\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\n"
    "rsq r3.w, r3.w\nmul r3, r8, r3.w\nmov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\n"
    "mul r9, r9, r4\nadd r3, r3, -r9\nmov r3.w,c92.x\nm4x4 oT0,r3,c31\nmov oT0.w, c92.x\n";

}  // namespace

std::string GeneratedVertexShader(int type, int v, bool fog)
{
    // Type 14 has its own matrix at c80 and a constant colour and fog value, so it skips the
    // common header and ignores v.
    if (type == 14)
        return fog ? "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\nmov oT0,c95\nmov oD0,c84\n"
                   : "vs.1.1\nm4x4 oPos,v0,c80\nmov oT0,c95\nmov oD0,c84\n";
    // Fog needs the transformed z, and oPos cannot be read back, so the position passes through
    // r0. This must come first, since the light fragments overwrite r0.x.
    std::string s = fog ? "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n"
                        : "vs.1.1\nm4x4 oPos,v0,c0\n";
    switch (type) {
    case 0:
        s += Light(v);
        s += TEX_FROM_V8;
        break;
    case 1:
        s += DirLight(v);
        // DirLight has taken oD0, so the ambient part goes to oD1.
        Ambient(s, v, 1, fog);
        s += TEX0_FROM_POS;
        break;
    case 2:
        s += DirLight(v);
        Ambient(s, v, 1, fog);
        s += TEX0_FROM_POS;
        s += TEX1_FROM_POS;
        break;
    case 3:
        s += DirLight(v);
        s += TEX0_FROM_POS;
        s += TEX1_FROM_POS;
        break;
    case 4:
        s += TEX0_FROM_POS;
        s += TEX1_FROM_POS;
        s += WHITE;
        break;
    case 5: Ambient(s, v, 0, fog); break;
    case 6:
        s += DirLight(v);
        s += TEX_FROM_V8;
        s += TEX1_FROM_POS;
        break;
    case 7:
        Ambient(s, v, 0, fog);
        s += TEX_FROM_V8;
        break;
    case 8: s += REFLECT; break;
    case 9:
        s += PROJECTOR;
        s += DirLight(v);
        break;
    case 10:
        s += PROJECTOR;
        s += DirLight(v);
        s += TEX1_FROM_POS;
        break;
    case 11:
        s += ENV_COLOUR;
        Ambient(s, v, 1, fog);
        break;
    case 12:
        s += PROJECTOR;
        s += DirLight(v);
        s += TEX1_FROM_V8;
        break;
    case 13: s += ENV_COLOUR; break;
    case 15:
        s += TEX0_FROM_POS;
        s += WHITE;
        break;
    case 16:
        s += DirLight(v);
        s += TEX_FROM_V8;
        break;
    default: break;
    }
    return s;
}

uint32_t GeneratedShaderFvf(int type, bool prelit)
{
    // REFLECT reads v0, v3 and v5 in both variants and no texture coordinates, so prelit makes no
    // difference.
    if (type == 8)
        return D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
    if (prelit)
        return D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    return D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
}
