/*
 * Writes vertex programs as text, has them assembled and created, and keeps the resulting handles.
 * SelectVertexShader is the usual way in: it turns type and variant into a slot, builds the
 * program if the slot is empty, and binds it. When a build fails, the slot keeps a fixed-pipeline
 * vertex code instead, so the failure is not met again at the next draw. The fog option is read
 * only while building, so a change of it reaches existing programs only after
 * DeleteAllVertexShaders has emptied the slots.
 */
#include "render/shaders.h"

#include <cstdio>

#include "platform/gfx/d3dx.h"
#include "platform/gfx/vsasm.h"
#include "platform/window/window.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/statecache.h"

void (*ShaderFailureHook)(const char* caption, const char* text) = nullptr;

namespace {

// 0 marks an empty slot; otherwise it holds a program handle or the vertex format code that stands
// in for a failed one.
uint32_t slots[SHADER_SLOTS];
// One shared object: the reference ShaderDeclaration returns shows the new contents after the next
// call.
VsDeclaration declaration;

bool Prelit(int variant)
{
    return (variant & 1) != 0;
}

// Lit vertices get (direct + ambient) x vertex colour. The direct term is clamped at zero so that
// faces turned away are not darkened: a direct term of 0.5, light colour 0.8 and ambient 0.2 give
// a factor of 0.6.
std::string Light(int variant)
{
    if (Prelit(variant))
        return "mov oD0,v5\n";
    return "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\ndp3 r0.x,v3,c7\nmov r1,c8\n"
           "mad r2.xyz,r0.x,c9,r1\nmad r4.xyz,r3.x,c6.xyz,r2.xyz\nmul oD0.xyz,r4.xyz,v5.xyz\n"
           "mov oD0.w,v5.w\n";
}

// Leaves the ambient part out so that Ambient can write it to the other colour register. For
// prelit vertices v5 - v6 goes here and v6 there, and the two add up to v5 again.
std::string DirLight(int variant)
{
    if (Prelit(variant))
        return "mov r2,v5\nsub oD0.xyz, r2.xyz, v6.xyz\nmov oD0.w,v5.w\n";
    return "dp3 r3.x,v3,c10\nmax r3.x,r3.x,c95\nmul r4.xyz,c6.xyz,r3.x\n"
           "mul oD0.xyz,r4.xyz,v5.xyz\nmov oD0.w,v5.w\n";
}

// Appended with the register number as the original writes it: through a format whose
// leading %s is the text so far.
void Ambient(std::string& text, int variant, int reg, bool fog)
{
    char buf[256];
    const char* plainLit =
        "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul oD%d.xyz,v5,r2\n";
    const char* doubledLit =
        "dp3 r0.x,v3,c7\nmov r1,c8\nmad r2.xyzw,r0.x,c9,r1\nmul r2,v5,r2\nadd oD%d.xyz,r2,r2\n";
    // Without fog the alpha of either register is written; with fog only oD0 gets one, and oD1
    // receives xyz alone.
    if (!fog) {
        switch (variant) {
        case 1: std::snprintf(buf, sizeof buf, "mov oD%d,v6\n", reg); break;
        case 3: std::snprintf(buf, sizeof buf, "add oD%d,v6,v6\n", reg); break;
        default: {
            char body[200];
            std::snprintf(body, sizeof body, variant == 2 ? doubledLit : plainLit, reg);
            std::snprintf(buf, sizeof buf, "%smov oD%d.w,c92.w\n", body, reg);
            break;
        }
        }
        text += buf;
        return;
    }
    switch (variant) {
    case 1: text += reg == 0 ? "mov oD0,v6\n" : "mov oD1.xyz,v6\n"; return;
    case 3: text += reg == 0 ? "add oD0,v6,v6\n" : "add oD1.xyz,v6,v6\n"; return;
    default:
        std::snprintf(buf, sizeof buf, variant == 2 ? doubledLit : plainLit, reg);
        text += buf;
        if (reg == 0) {
            std::snprintf(buf, sizeof buf, "\nmov oD%d.w,c92.w\n", reg);
            text += buf;
        }
        return;
    }
}

constexpr const char* kTexFromV8 = "mov oT0,v8\n";
constexpr const char* kTex1FromV8 = "mov oT1,v8\n";
constexpr const char* kTex0FromPos = "m4x4 oT0,v0,c80\n";
constexpr const char* kTex1FromPos = "m4x4 oT1,v0,c84\n";
// Each component is clamped between c16 and c17 after the transform by c12 to c15.
constexpr const char* kProjector = "m4x4 r5,v0,c12\nmax r5,r5,c16\nmin oT0,r5,c17\n";
constexpr const char* kWhite = "mov oD0,c92\n";
// Takes the normalised vector V from vertex to eye and forms V - 2(V.N)N. rsq of the squared
// length gives the scale: 4 gives 0.5. m4x4 reads four registers from c31, and the transformed z,
// clamped, scales the colour.
constexpr const char* kEnvColour =
    "mov oD0, c36\nsub r8, c30, v0\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\nrsq r3.w, r3.w\n"
    "mul r3, r8, r3.w\nmov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\nmul r9, r9, r4\n"
    "add r3, r3, -r9\nmov r3.w,c92.x\nm4x4 r4,r3,c31\nmov oT0,r4\nmin r3.z,r4.z,c92.z\n"
    "max r3.z,r3.z,c95.z\nmul oD0.xyz,c36.w,r3.z\nmov oT0.w, c92.x\n";
constexpr const char* kReflect =
    "mov oD0,v5\nsub r8, v0, c30\nmul r8,r8,c35\nmov r8.w,c92.x\ndp3 r3.w, r8, r8\n"
    "rsq r3.w, r3.w\nmul r3, r8, r3.w\nmov r9, v3\ndp3 r4, r3, r9\nadd r4, r4, r4\n"
    "mul r9, r9, r4\nadd r3, r3, -r9\nmov r3.w,c92.x\nm4x4 oT0,r3,c31\nmov oT0.w, c92.x\n";

// Some codes are named only for the step that can return them, so the same number may read as
// unknown in the other step.
const char* ErrorName(int32_t code, bool creating)
{
    if (code == E_OUTOFMEMORY_CODE)
        return "E_OUTOFMEMORY";
    if (code == D3DERR_INVALIDCALL)
        return "D3DERR_INVALIDCALL";
    if (code == D3DXERR_INVALIDDATA && !creating)
        return "D3DXERR_INVALIDDATA";
    if (code == D3DERR_OUTOFVIDEOMEMORY && creating)
        return "D3DERR_OUTOFVIDEOMEMORY";
    return "UNKNOWN ERROR";
}

void ReportFailure(const char* caption, const char* text)
{
    if (ShaderFailureHook)
        ShaderFailureHook(caption, text);
    else
        ShowMessageBox(text, caption, MB_ICON_ERROR, MB_BUTTONS_OK);
}

}  // namespace

std::string VertexShaderText(int type, int variant, bool fog)
{
    if (type < 0 || type >= SHADER_TYPES || variant < 0 || variant > 3)
        return "";
    // Returns before the common opening because casters are placed by c80 and not c0; c84 supplies
    // one flat colour, and DrawShadowCasters loads both.
    if (type == SHADER_TYPE_SHADOW)
        return fog ? "vs.1.1\nm4x4 oPos,v0,c80\nmov oFog,c95.x\nmov oT0,c95\nmov oD0,c84\n"
                   : "vs.1.1\nm4x4 oPos,v0,c80\nmov oT0,c95\nmov oD0,c84\n";
    // Output registers cannot be read back in vs.1.1, so the fog variant keeps the position in r0
    // to take its z from; the fragments after it may overwrite r0.
    std::string t = fog ? "vs.1.1\nm4x4 r0,v0,c0\nmov oPos,r0\nmad oFog,r0.z,c90.x,c90.y\n"
                        : "vs.1.1\nm4x4 oPos,v0,c0\n";
    // Fragments are simply joined, so each must end in a newline and no two in one program should
    // write the same output differently.
    switch (type) {
    case 0: t += Light(variant) + kTexFromV8; break;
    case 1:
        t += DirLight(variant);
        Ambient(t, variant, 1, fog);
        t += kTex0FromPos;
        break;
    case 2:
        t += DirLight(variant);
        Ambient(t, variant, 1, fog);
        t += std::string(kTex0FromPos) + kTex1FromPos;
        break;
    case 3: t += DirLight(variant) + kTex0FromPos + kTex1FromPos; break;
    case 4: t += std::string(kTex0FromPos) + kTex1FromPos + kWhite; break;
    case 5: Ambient(t, variant, 0, fog); break;
    case 6: t += DirLight(variant) + kTexFromV8 + kTex1FromPos; break;
    case 7:
        Ambient(t, variant, 0, fog);
        t += kTexFromV8;
        break;
    case 8: t += kReflect; break;
    case 9: t += std::string(kProjector) + DirLight(variant); break;
    case 10: t += kProjector + DirLight(variant) + kTex1FromPos; break;
    case 11:
        t += kEnvColour;
        Ambient(t, variant, 1, fog);
        break;
    case 12: t += kProjector + DirLight(variant) + kTex1FromV8; break;
    case 13: t += kEnvColour; break;
    case 15: t += std::string(kTex0FromPos) + kWhite; break;
    case 16: t += DirLight(variant) + kTexFromV8; break;
    default: break;
    }
    return t;
}

const VsDeclaration& ShaderDeclaration(uint32_t fvf)
{
    declaration = DeclarationFromFvf(fvf);
    return declaration;
}

uint32_t CompileVertexShader(const char* text, const VsDeclaration& decl, VertexFormat format)
{
    VsProgram program;
    std::string errors;
    int32_t r = D3DXAssembleShader(text, std::char_traits<char>::length(text), &program, &errors);
    if (r != D3D_OK) {
        ReportFailure("Could not compile vertex shader", ErrorName(r, false));
        return VertexFVF(format);
    }
    uint32_t handle = 0;
    // A missing device is treated like a failed creation, so the caller still gets a usable format
    // code.
    r = Device ? Device->CreateVertexShader(&decl, &program, &handle, 0) : D3DERR_INVALIDCALL;
    if (r != D3D_OK) {
        ReportFailure("Could not create vertex shader", ErrorName(r, true));
        return VertexFVF(format);
    }
    return handle;
}

void SelectVertexShader(int type, int prelit, int doubled)
{
    if (type < 0 || type >= SHADER_TYPES)
        return;
    int slot = ShaderSlot(type, prelit, doubled);
    if (slots[slot] == 0) {
        // The low two bits of the slot are the variant: type 5, prelit and doubled, is slot 23,
        // and 23 & 3 is 3.
        std::string text = VertexShaderText(type, slot & 3, GraphicsState.fogOn != 0);
        VertexFormat format = MaterialVertexFormat(prelit ? 1 : 0, type == SHADER_TYPE_REFLECT);
        slots[slot] =
            CompileVertexShader(text.c_str(), ShaderDeclaration(VertexFVF(format)), format);
    }
    SetVertexShaderCached(slots[slot]);
}

void DeleteAllVertexShaders()
{
    for (uint32_t& h : slots) {
        // A slot may hold a format code, which is not the device's to delete; the slot is emptied
        // in either case.
        if (h != 0 && IsShaderHandle(h) && Device)
            Device->DeleteVertexShader(h);
        h = 0;
    }
    // A handle freed here may come back for another program: the next set must reach the
    // device.
    ForgetVertexShader();
}

uint32_t ShaderSlotHandle(int slot)
{
    return slot >= 0 && slot < SHADER_SLOTS ? slots[slot] : 0;
}
