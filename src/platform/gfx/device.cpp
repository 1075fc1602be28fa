/*
 * Turns FVF codes and vertex declarations into vertex layouts and byte sizes, and fills a state
 * block with its starting values. The FVF code is read twice, once for a size and once for a
 * declaration, and both readings must agree on field order and widths, because a declaration holds
 * no offsets. The functions keep no state of their own and work only on their arguments and
 * results.
 */
#include "platform/gfx/device.h"

#include <cstring>

uint32_t FvfSize(uint32_t fvf)
{
    uint32_t size = 0;
    // Compares the whole position field, so any position kind but these two gives 0, even if other
    // bits are known.
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    default: return 0;
    }
    if (fvf & D3DFVF_NORMAL)
        size += 12;
    if (fvf & D3DFVF_DIFFUSE)
        size += 4;
    if (fvf & D3DFVF_SPECULAR)
        size += 4;
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8)
        return 0;
    // Each set counts as two floats. For example, 0x142 (XYZ, DIFFUSE, TEX1) gives 12 + 4 + 8 =
    // 24.
    return size + sets * 8;
}

VsDeclaration DeclarationFromFvf(uint32_t fvf)
{
    VsDeclaration d{};
    // Call order is memory order. The fullest code adds 12 elements (position, normal, two
    // colours, eight sets), within the array's 16.
    auto add = [&d](uint8_t reg, uint8_t type) {
        if (d.count < 16)
            d.elements[d.count++] = VsDeclElement{reg, type};
    };
    // Rejects nothing: other position kinds become FLOAT3 and sets stop at eight, where FvfSize
    // returns 0.
    if ((fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
        add(0, VSDT_FLOAT4);
    else
        add(0, VSDT_FLOAT3);
    if (fvf & D3DFVF_NORMAL)
        add(3, VSDT_FLOAT3);
    if (fvf & D3DFVF_DIFFUSE)
        add(5, VSDT_D3DCOLOR);
    if (fvf & D3DFVF_SPECULAR)
        add(6, VSDT_D3DCOLOR);
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets && i < 8; i++)
        add(uint8_t(8 + i), VSDT_FLOAT2);
    return d;
}

uint32_t DeclarationSize(const VsDeclaration& decl)
{
    uint32_t size = 0;
    for (int i = 0; i < decl.count; i++) {
        switch (decl.elements[i].type) {
        case VSDT_FLOAT1: size += 4; break;
        case VSDT_FLOAT2: size += 8; break;
        case VSDT_FLOAT3: size += 12; break;
        case VSDT_FLOAT4: size += 16; break;
        case VSDT_D3DCOLOR: size += 4; break;
        // An unknown type adds no bytes.
        default: break;
        }
    }
    return size;
}

void ResetStateBlock(GfxStateBlock* block, bool depth)
{
    // States not set below stay 0, which also means fog mode NONE and, read as float bits, a mip
    // bias of 0.0.
    std::memset(block, 0, sizeof *block);
    uint32_t* r = block->render;
    r[D3DRS_ZENABLE] = depth ? 1 : 0;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = 1;
    r[D3DRS_LASTPIXEL] = 1;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_FOGSTART] = FloatBits(0.0f);
    r[D3DRS_FOGEND] = FloatBits(1.0f);
    r[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    r[D3DRS_CLIPPING] = 1;
    r[D3DRS_LIGHTING] = 1;
    r[D3DRS_COLORVERTEX] = 1;
    r[D3DRS_LOCALVIEWER] = 1;
    r[D3DRS_POINTSIZE] = FloatBits(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    r[D3DRS_COLORWRITEENABLE] = 0xF;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (uint32_t s = 0; s < GFX_STAGE_COUNT; s++) {
        uint32_t* t = block->stage[s];
        // Only stage 0 starts enabled; each stage's coordinate index is its own number.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
}
