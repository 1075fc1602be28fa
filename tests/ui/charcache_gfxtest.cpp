// Double-byte characters on the GL device (Mesa's software renderer under the offscreen video
// driver), drawn from the character cache with the system's fonts (fonts-noto-cjk): a
// Japanese and a Korean character light pixels in their cells, and without a face they show
// the box glyph. The font is the default one the data tools make.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/gametime.h"
#include "platform/font/fontcells.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "ui/charcache.h"
#include "ui/font.h"
#include "ui/text.h"
#include "ui/textlist.h"

#include "defaultfont.h"

namespace {

// True only when the source lists faces for both scripts, so one missing script is enough to skip
// the test. The lists themselves are not looked at.
bool CachePixelsFontInstalled()
{
    std::vector<SystemFaceName> faces;
    return SystemFontSource().ListFaces(FONT_SCRIPT_JAPANESE, &faces) &&
           SystemFontSource().ListFaces(FONT_SCRIPT_KOREAN, &faces);
}

class CachePixelsGl : public TextPixelScene {
protected:
    void SetUp() override
    {
        TextPixelScene::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would run on a scene that was not set up.
        if (HasFatalFailure())
            return;
        // Emptied choices name no preferred face, so the ranking of the installed faces alone
        // decides which one is used.
        for (FontChoice& c : FontChoices)
            c = FontChoice{};
        ClearCharCache();
    }
    void TearDown() override
    {
        // The cache gives up its images, then its records, and the base TearDown comes last, so
        // all of this happens while the scene still exists.
        FreeCharCacheImages();
        ClearCharCache();
        ReleaseFontDC();
        SetCharFontSource(nullptr);
        TextPixelScene::TearDown();
    }
    struct Box {
        int x0, y0, x1, y1;
        int page, slot;
    };
    // Copies list 0 with its corners turned into pixels. Call it before the flush, which gives
    // waiting characters their cells and so changes page and slot.
    static std::vector<Box> QueuedBoxes()
    {
        std::vector<Box> out;
        const TextQuad* q = TextListQuads(0);
        for (int i = 0; i < TextListCount(0); i++)
            out.push_back(
                Box{Px(q[i].x0), Py(q[i].y0), Px(q[i].x1), Py(q[i].y1), q[i].page, q[i].slot});
        return out;
    }
    // Lit pixels inside the box (a pixel of slack) and outside every box.
    static int LitIn(const std::vector<uint32_t>& px, const Box& b)
    {
        // Both ends are inclusive and clamped to the screen: x0 = 10 and x1 = 20 count columns 9
        // to 20. Opaque black counts as unlit.
        int lit = 0;
        for (int y = std::max(b.y0 - 1, 0); y <= std::min(b.y1, kHeight - 1); y++)
            for (int x = std::max(b.x0 - 1, 0); x <= std::min(b.x1, kWidth - 1); x++)
                lit += px[size_t(y) * kWidth + size_t(x)] != 0xFF000000u;
        return lit;
    }
    static int LitTotal(const std::vector<uint32_t>& px)
    {
        int lit = 0;
        for (uint32_t p : px)
            lit += p != 0xFF000000u;
        return lit;
    }
};

TEST_F(CachePixelsGl, JapaneseAndKoreanCharactersLightTheirCells)
{
    if (!CachePixelsFontInstalled())
        GTEST_SKIP() << "fonts-noto-cjk is not installed (scripts/deps.sh installs it)";
    SetCharFontSource(nullptr);
    SetUpCharsetFonts();
    ASSERT_NE(FontTables[4].font, nullptr) << "Japanese";
    ASSERT_NE(FontTables[9].font, nullptr) << "Korean";

    // The last field is both the index into FontTables and the code page DrawString decodes the
    // bytes with.
    struct Case {
        const char* what;
        const char* text;
        int codePage;
    } cases[] = {
        {"hiragana a (Shift-JIS 82 A0)", "\x82\xA0", 4},
        {"hangul han (code page 949 C7 D1)", "\xC7\xD1", 9},
    };
    for (const Case& c : cases) {
        StartFrame();
        DrawString(c.text, -0.3f, -0.3f, 0.3f, 0.5f, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, c.codePage);
        std::vector<Box> boxes = QueuedBoxes();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].slot, CACHE_SLOT_NONE) << c.what << ": waits for its cell";
        FlushText();
        FlushTextSecond();
        EndFrameScene();
        const std::vector<uint32_t> px = BackBufferPixels();
        ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
        const int inside = LitIn(px, boxes[0]);
        EXPECT_GT(inside, 300) << c.what;
        EXPECT_EQ(LitTotal(px), inside) << c.what << ": pixels lit outside the character's box";
        // Holds in both rounds, because the second character goes into the page the first one
        // opened.
        EXPECT_EQ(CountCachePages(), 1) << c.what;
    }
    // Both have their cells in the first page.
    const CachePage* page = CachePageRecord(0);
    ASSERT_NE(page, nullptr);
    // Age 0 marks a cell never used, so the two characters took cells 0 and 1 in order.
    EXPECT_NE(page->slots[0].age, 0);
    EXPECT_NE(page->slots[1].age, 0);
    EXPECT_EQ(page->slots[2].age, 0);
}

TEST_F(CachePixelsGl, WithoutAFaceTheCharacterShowsTheBox)
{
    // The source must be replaced before SetUpCharsetFonts, which picks the faces from it.
    SetCharFontSource(&NoFontSource());
    SetUpCharsetFonts();
    StartFrame();
    DrawString("\x82\xA0", -0.3f, -0.3f, 0.3f, 0.5f, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, 4);
    std::vector<Box> boxes = QueuedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].slot, GLYPH_REPLACEMENT);
    // Cache quads are numbered 4 + slot / 64, so slot 70 would be page 5 and anything below 4
    // belongs to the font.
    EXPECT_LT(boxes[0].page, 4) << "a font page, not the cache";
    FlushText();
    FlushTextSecond();
    EndFrameScene();
    const std::vector<uint32_t> px = BackBufferPixels();
    EXPECT_GT(LitIn(px, boxes[0]), 50) << "the box is drawn";
    // The box glyph was settled when the text was queued, so no character waited for a cell and no
    // page was made.
    EXPECT_EQ(CountCachePages(), 0);
}

}  // namespace
