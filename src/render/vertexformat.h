// The fourteen vertex layouts all drawing shares: a number 0..13, its FVF code and the bytes
// from one vertex to the next.
#pragma once

#include <cstdint>

using VertexFormat = int;

constexpr int VERTEX_FORMAT_COUNT = 14;
constexpr VertexFormat VF_SCREEN = 12;   // the 2D pool: x, y, z, rhw, colour, u, v
constexpr VertexFormat VF_COLOURED = 9;  // the 3D pools: x, y, z, colour, u, v

// 0 for numbers outside 0..13.
uint32_t VertexFVF(VertexFormat format);
// Formats 6 and 11 step 32 and 48 bytes although their codes describe 40; 0 outside 0..13.
int VertexStride(VertexFormat format);
