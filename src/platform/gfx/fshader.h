// Fragment programs of the GL back end, generated from a small key of the states that shape
// them: the colour and alpha operation and arguments of texture stages 0 and 1, the alpha test
// and its function, fog and specular add. Values (alpha reference, fog colour, texture factor)
// are uniforms, so they never make a new program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/device.h"

// Bits 0-17 stage 0 and 18-35 stage 1, each: colour op, arg1, arg2, alpha op, arg1, arg2 in
// three bits; bit 36 alpha test, 37-39 its function - 1; bit 40 fog; bit 41 specular add.
// Unused fields are zero, so equal shading gives equal keys.
uint64_t FragmentKeyFromStates(const GfxStateBlock& states);

// GLSL 3.30 core fragment shader for a key. Inputs: zD0, zD1, zT0, zT1, zFog; samplers
// zTex0, zTex1; the uniform block "FixedState" (see FixedStateBlockGlsl).
std::string FragmentShaderText(uint64_t key);

// The uniform block shared by every generated program (std140):
//   mat4 zWvp; mat4 zWv; vec4 zFogParams (start, end, linear 1/0, 0); vec4 zViewport
//   (x, y, width, height in pixels); vec4 zFogColour; vec4 zAlphaRef (reference 0..255 in x);
//   vec4 zTFactor.
const char* FixedStateBlockGlsl();
constexpr int FIXED_STATE_BYTES = 64 + 64 + 16 * 5;

// GLSL vertex shader of the fixed pipeline for an FVF code (no lighting): transformed
// vertices through zWvp with linear vertex fog from view depth; pre-transformed vertices
// placed in pixels with Direct3D's pixel centres; diffuse white and specular black when the
// layout has none; stage coordinates from the sets TEXCOORDINDEX names.
std::string FixedVertexShaderText(uint32_t fvf, uint32_t texCoordIndex0, uint32_t texCoordIndex1);
