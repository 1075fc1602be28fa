// vs.1.1 vertex program text: the assembler (text -> checked instruction list) and the
// translation of an instruction list into a GLSL 3.30 vertex shader.
//
// Accepted: the header "vs.1.1"; mov, add, sub, mul, mad, dp3, dp4, max, min, rsq, m4x4;
// temporaries r0..r11, inputs v0..v15, constants c0..c95 (also written c[n]), outputs oPos,
// oFog, oD0, oD1, oT0..oT7; write masks, swizzles of 1 to 4 components (the last one repeats),
// negation; comments after "//" or ";". As the vs.1.1 rules require, an instruction reads at
// most one constant and one input register (the same register twice counts once), a
// temporary is written before it is read, and rsq reads one component through a replicate
// swizzle. Anything else is refused with a message naming the line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/device.h"

enum : uint8_t {
    VSOP_MOV,
    VSOP_ADD,
    VSOP_SUB,
    VSOP_MUL,
    VSOP_MAD,
    VSOP_DP3,
    VSOP_DP4,
    VSOP_MAX,
    VSOP_MIN,
    VSOP_RSQ,
    VSOP_M4X4,
};

enum : uint8_t {
    VSREG_TEMP,
    VSREG_INPUT,
    VSREG_CONST,
    VSREG_POS,
    VSREG_FOG,
    VSREG_COLOUR,
    VSREG_TEXCOORD,
};

constexpr int VS_MAX_INSTRUCTIONS = 128;
constexpr int VS_TEMPS = 12;
constexpr int VS_INPUTS = 16;

struct VsSource {
    uint8_t type;
    uint8_t index;
    uint8_t swizzle[4];  // component numbers 0..3 read for x, y, z, w
    bool negate;
};

struct VsDest {
    uint8_t type;
    uint8_t index;
    uint8_t mask;  // bit 0 x .. bit 3 w
};

struct VsInstruction {
    uint8_t op;
    uint8_t sourceCount;
    VsDest dst;
    VsSource src[3];
};

// An assembled program: plain data, no allocation.
struct VsProgram {
    int count;
    VsInstruction code[VS_MAX_INSTRUCTIONS];
    uint16_t inputsRead;      // bit n: v<n> is read
    uint16_t outputsWritten;  // bit 0 oPos, 1 oFog, 2..3 oD0..oD1, 4..11 oT0..oT7
};

// Assembles `text`; false with a message ("line 3: unknown register 'q1'") on any error.
bool AssembleVertexShader(const char* text, size_t length, VsProgram* program,
                          std::string* message);

// GLSL 3.30 core vertex shader for a program fed through `decl`. Inputs the declaration does
// not provide read (0, 0, 0, 1). The shader reads the constant file as the uniform block
// "VsConstants" (vec4 c[96]) and writes the fragment interface: zD0, zD1 (colours clamped to
// 0..1), zT0, zT1 (stage coordinates) and zFog (fog factor, 1 when the program writes none).
// Clip space is turned from Direct3D's (y up, depth 0..w) into GL's with y negated, so that
// row 0 of every target is the top row.
std::string TranslateVertexShader(const VsProgram& program, const VsDeclaration& decl);
