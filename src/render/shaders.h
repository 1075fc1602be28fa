// Generated vertex programs: a program is chosen by a type (0..16, what it computes) and a
// variant (prelit or lit, doubled or not), written as vs.1.1 text from fixed fragments the
// first time it is asked for, assembled, created on the device and kept in one of 68 slots.
// One that fails shows a message once and draws through the fixed pipeline from then on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/device.h"
#include "render/vertexformat.h"

constexpr int SHADER_TYPES = 17;
constexpr int SHADER_SLOTS = 128;  // slots 68..127 are never used
constexpr int SHADER_TYPE_REFLECT = 8;
constexpr int SHADER_TYPE_SHADOW = 14;

inline int ShaderSlot(int type, int prelit, int doubled)
{
    return type * 4 + 2 * (doubled ? 1 : 0) + (prelit ? 1 : 0);
}

// The program text of a type and variant (variant = 2 x doubled + prelit) with the fog
// option as given; "" for a type outside 0..16.
std::string VertexShaderText(int type, int variant, bool fog);
// Binds the program of the type and variant, building it first when its slot is empty.
void SelectVertexShader(int type, int prelit, int doubled);
// Assembles and creates a program; on any failure shows why and gives back the fixed-pipeline
// code of the format.
uint32_t CompileVertexShader(const char* text, const VsDeclaration& declaration,
                             VertexFormat format);
// The input declaration of an FVF code: position v0, normal v3, diffuse v5, specular v6,
// coordinate set i v(8 + i).
const VsDeclaration& ShaderDeclaration(uint32_t fvf);
// Deletes every built program (before a device reset); they are built again on demand.
void DeleteAllVertexShaders();
// The handle (or fallback code) held by a slot, 0 when empty.
uint32_t ShaderSlotHandle(int slot);

// Shows a failure: caption and the error's name. Empty shows a message box; tests catch it.
extern void (*ShaderFailureHook)(const char* caption, const char* text);

// Constant registers the programs read.
enum : uint32_t {
    VSC_TRANSFORM = 0,
    VSC_LIGHT_COLOUR = 6,
    VSC_AMBIENT_AXIS = 7,
    VSC_AMBIENT_BASE = 8,
    VSC_AMBIENT_SCALE = 9,
    VSC_LIGHT_DIRECTION = 10,
    VSC_PROJECTOR = 12,
    VSC_PROJECTOR_LOW = 16,
    VSC_PROJECTOR_HIGH = 17,
    VSC_EYE = 30,
    VSC_REFLECTION = 31,
    VSC_REFLECTION_SCALE = 35,
    VSC_ENV_COLOUR = 36,
    VSC_TEXTURE0 = 80,
    VSC_TEXTURE1 = 84,
    VSC_FOG = 90,
    VSC_ONES = 92,
    VSC_HALVES = 93,
    VSC_ZEROS = 95,
};
