// The font pages made on the GL device (Mesa's software renderer): four 512 x 512 alpha-only
// textures with their mip levels, every drawn glyph's window holding ink in its texture, and
// the solid glyph's window opaque throughout, as filled quads stretch it over whole boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "defaultfont.h"
#include "platform/gfx/format.h"
#include "render/glscene.h"
#include "ui/font.h"

namespace {

class FontPagesGl : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        ASSERT_TRUE(LoadDefaultTestFont());
    }
    void TearDown() override
    {
        ClearFontTextures();
        FreeFont();
        GlScene::TearDown();
    }

    // The alpha of level 0 of a page (A4R4G4B4: the top four bits), 512 x 512.
    static std::vector<uint8_t> PageAlpha(int page)
    {
        std::vector<uint8_t> out;
        const std::string name = "FONT" + std::to_string(page) + "AONLY";
        TextureRecord* t = FindTexture(name.c_str());
        if (!t || !t->texture)
            return out;
        GfxSurfaceDesc desc{};
        if (t->texture->GetLevelDesc(0, &desc) != D3D_OK || desc.Format != D3DFMT_A4R4G4B4)
            return out;
        GfxLockedRect lr{};
        if (t->texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
            return out;
        out.resize(size_t(desc.Width) * desc.Height);
        for (uint32_t y = 0; y < desc.Height; y++)
            for (uint32_t x = 0; x < desc.Width; x++) {
                uint16_t v;
                std::memcpy(
                    &v, static_cast<const uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch) + x * 2, 2);
                out[size_t(y) * desc.Width + x] = uint8_t(v >> 12);
            }
        t->texture->UnlockRect(0);
        return out;
    }
};

TEST_F(FontPagesGl, EveryDrawnGlyphHasInkInItsWindow)
{
    BuildFontTextures();
    std::vector<uint8_t> alpha[4];
    for (int page = 0; page < 4; page++) {
        if (!FontPageMaterial(page))
            continue;
        alpha[page] = PageAlpha(page);
        ASSERT_EQ(alpha[page].size(), 512u * 512u) << "page " << page << " kept at 512 x 512";
        TextureRecord* t = FontPageMaterial(page)->texture;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->texture->GetLevelCount(), 4u) << "page " << page;
    }
    ASSERT_FALSE(alpha[0].empty());
    for (int slot = 1; slot < GLYPH_COUNT; slot++) {
        const Glyph& g = Glyphs[slot];
        if (g.points.empty())
            continue;
        ASSERT_FALSE(alpha[g.texturePage].empty()) << "slot " << slot;
        const int x0 = int(g.s0 * 512), x1 = int(g.s1 * 512);
        const int y0 = int(g.t0 * 512), y1 = int(g.t1 * 512);
        ASSERT_TRUE(x0 >= 0 && x1 <= 512 && y0 >= 0 && y1 <= 512 && x0 < x1 && y0 < y1)
            << "slot " << slot;
        int ink = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                ink += alpha[g.texturePage][size_t(y) * 512 + size_t(x)] != 0;
        EXPECT_GT(ink, 0) << "slot " << slot << " has no ink in its window";
    }
    // The solid glyph: opaque everywhere inside its window.
    const Glyph& solid = Glyphs[GLYPH_SOLID];
    const std::vector<uint8_t>& a = alpha[solid.texturePage];
    int clear = 0;
    for (int y = int(std::ceil(solid.t0 * 512)); y < int(solid.t1 * 512); y++)
        for (int x = int(std::ceil(solid.s0 * 512)); x < int(solid.s1 * 512); x++)
            clear += a[size_t(y) * 512 + size_t(x)] != 15;
    EXPECT_EQ(clear, 0) << "texels of the solid glyph's window not opaque";
}

}  // namespace
