/*
 * Gives the FVF code and the byte stride of a vertex layout from one table, and 0 for a number
 * outside it.
 */
#include "render/vertexformat.h"

namespace {

struct FormatRow {
    uint32_t fvf;
    int stride;
};

// The row position is the format number, so rows must not be reordered.
constexpr FormatRow kFormats[VERTEX_FORMAT_COUNT] = {
    {0x012, 24}, {0x052, 28}, {0x0D2, 32}, {0x112, 32}, {0x152, 36}, {0x1D2, 40}, {0x212, 32},
    {0x252, 44}, {0x2D2, 48}, {0x142, 24}, {0x1C2, 28}, {0x1D2, 48}, {0x144, 28}, {0x1C4, 32},
};

}  // namespace

uint32_t VertexFVF(VertexFormat format)
{
    return format >= 0 && format < VERTEX_FORMAT_COUNT ? kFormats[format].fvf : 0;
}

int VertexStride(VertexFormat format)
{
    return format >= 0 && format < VERTEX_FORMAT_COUNT ? kFormats[format].stride : 0;
}
