// The default font the data tools make, loaded for the tests that draw text on the GL device,
// the start of a frame that blends text as the interface draws it, and the scene of the text
// pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gametime.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/statecache.h"
#include "ui/font.h"
#include "ui/textlist.h"
#include "zyndata/font_file.h"

// Replaces the loaded font with the default one; the font textures are not built.
inline ::testing::AssertionResult LoadDefaultTestFont()
{
    FreeFont();
    FontFileData font;
    std::string error;
    if (!MakeDefaultFont(&font, nullptr, &error))
        return ::testing::AssertionFailure() << "default font: " << error;
    const std::vector<uint8_t> image = FontFileImage(font);
    if (LoadFontImage(image.data(), image.size()) != 1)
        return ::testing::AssertionFailure() << "the default font's image was refused";
    return ::testing::AssertionSuccess();
}

// A new frame on the whole screen without depth, alpha-blended: the glyphs are alpha in white
// pages.
inline void StartTextPixelsFrame()
{
    SceneBegunThisFrame = 0;
    BeginFrame();
    SetScreenMapping(0, 0, 1, 1);
    SetRenderStateCached(D3DRS_ZENABLE, 0);
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    SetRenderStateCached(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetRenderStateCached(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// The GL scene with the default font's textures built and the interface's text list chosen.
class TextPixelScene : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LoadDefaultTestFont());
        BuildFontTextures();
        ASSERT_NE(FontPageMaterial(0), nullptr);
        SelectTextList(0);
        GameTimeMs = 0;
    }
    void TearDown() override
    {
        ClearFontTextures();
        FreeTextLists();
        FreeFont();
        GlScene::TearDown();
    }
    static void StartFrame() { StartTextPixelsFrame(); }
    // Pixel of an interface coordinate.
    static int Px(float x) { return int((x + 1.0f) * kWidth / 2.0f + 0.5f); }
    static int Py(float y) { return int((y + 1.0f) * kHeight / 2.0f + 0.5f); }
};
