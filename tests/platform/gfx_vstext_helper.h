// The vertex program texts the renderer generates (types 0..16, variants 0..3 = 2 x doubled +
// prelit, with and without the fog header), built from the same fragments, so that the tests
// can assemble and link every one of them.
#pragma once

#include <cstdint>
#include <string>

std::string GeneratedVertexShader(int type, int variant, bool fog);
// FVF of the layout such a program is declared with.
uint32_t GeneratedShaderFvf(int type, bool prelit);
