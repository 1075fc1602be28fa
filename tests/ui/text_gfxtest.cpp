// Text on the GL device (Mesa's software renderer under the offscreen video driver): a line of
// text lights pixels only inside its glyph boxes, a colour code changes the colour of the
// glyphs after it, and text queued after the mark lies over what is drawn between the flushes.
// The font page is a small opaque white picture, so each glyph quad shows as a solid box.
#include <gtest/gtest.h>

#include <vector>

#include "render/batch.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/pictures.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "ui/font.h"
#include "ui/text.h"
#include "ui/textfixture.h"
#include "ui/textlist.h"

namespace {

class TextPixelsGl : public GlScene {
protected:
    void SetUp() override
    {
        GlScene::SetUp();
        if (HasFatalFailure())
            return;
        FillFixtureFont();
        // Every glyph's window inside the white page.
        for (Glyph& g : Glyphs) {
            g.s0 = 0.25f, g.s1 = 0.75f, g.t0 = 0.25f, g.t1 = 0.75f;
        }
        std::vector<uint8_t> white(size_t(kSide) * kSide * 4, 0xFF);
        const PictureLoadSettings saved = PictureLoad;
        PictureLoad.memoryPicture = white.data();
        PictureLoad.memoryPictureSide = kSide;
        PictureLoad.maxTextureSize = kSide;
        PictureLoad.compressedLoad = 0;
        TextureRecord* t = nullptr;
        const int result = LoadTextureImage("FONT0AONLY", "FONT0AONLY.raw", &t, 0, 0);
        PictureLoad = saved;
        ASSERT_EQ(result, 0);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(FontPageMaterial(0), nullptr);
    }
    void TearDown() override
    {
        ClearFixtureFont();
        GlScene::TearDown();
    }
    static void StartFrame()
    {
        SceneBegunThisFrame = 0;
        BeginFrame();
        SetScreenMapping(0, 0, 1, 1);
        SetRenderStateCached(D3DRS_ZENABLE, 0);
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    }
    // Pixel boxes of the queued quads (before they are flushed).
    struct Box {
        int x0, y0, x1, y1;
        uint32_t colour;
    };
    static std::vector<Box> QueuedBoxes()
    {
        std::vector<Box> out;
        const TextQuad* q = TextListQuads(0);
        for (int i = 0; i < TextListCount(0); i++)
            out.push_back(Box{Px(q[i].x0), Py(q[i].y0), Px(q[i].x1), Py(q[i].y1), q[i].top});
        return out;
    }
    static int Px(float x) { return int((x + 1.0f) * kWidth / 2.0f + 0.5f); }
    static int Py(float y) { return int((y + 1.0f) * kHeight / 2.0f + 0.5f); }
    static constexpr int kSide = 16;
};

TEST_F(TextPixelsGl, TextLightsOnlyItsGlyphBoxesInItsColours)
{
    StartFrame();
    const float x = -0.5f, y = -0.2f, w = 0.2f, h = 0.4f;
    DrawString("ab ^2c", x, y, w, h, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, 0);
    const std::vector<Box> boxes = QueuedBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].colour, 0xFF00FF00u);
    FlushText();
    FlushTextSecond();
    EndFrameScene();
    const std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);

    // Every lit pixel lies in a glyph box (a pixel of slack at the edges), in its colour.
    int lit = 0, stray = 0, wrongColour = 0;
    for (int py = 0; py < kHeight; py++)
        for (int pxl = 0; pxl < kWidth; pxl++) {
            const uint32_t p = px[size_t(py) * kWidth + size_t(pxl)];
            if (p == 0xFF000000u)
                continue;
            lit++;
            bool inside = false;
            for (const Box& b : boxes)
                if (pxl >= b.x0 - 1 && pxl <= b.x1 && py >= b.y0 - 1 && py <= b.y1) {
                    inside = true;
                    if (pxl > b.x0 && pxl < b.x1 - 1 && py > b.y0 && py < b.y1 - 1 &&
                        p != b.colour)
                        wrongColour++;
                }
            if (!inside)
                stray++;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(stray, 0) << "pixels lit outside the glyph boxes";
    EXPECT_EQ(wrongColour, 0);
    // Each box is lit in its middle: white a and b, green c after the code.
    for (const Box& b : boxes) {
        const uint32_t mid = px[size_t((b.y0 + b.y1) / 2) * kWidth + size_t((b.x0 + b.x1) / 2)];
        EXPECT_EQ(mid, b.colour) << "box at " << b.x0 << "," << b.y0;
    }
    // The space between b and c, and the line's top above the glyph box, stay dark.
    const int gapX = (boxes[1].x1 + boxes[2].x0) / 2, midY = (boxes[0].y0 + boxes[0].y1) / 2;
    EXPECT_EQ(px[size_t(midY) * kWidth + size_t(gapX)], 0xFF000000u);
    EXPECT_EQ(px[size_t(Py(y) + 2) * kWidth + size_t(boxes[0].x0 + 2)], 0xFF000000u);
}

TEST_F(TextPixelsGl, TextAfterTheMarkLiesOverDrawingBetweenTheFlushes)
{
    StartFrame();
    // Below: a red line; above: one green glyph at the same place.
    DrawString("aaaa", -0.5f, -0.2f, 0.2f, 0.4f, 0, 0xFFFF0000u, 0xFFFF0000u, -1, 0);
    MarkTextList();
    DrawString("b", -0.5f, -0.2f, 0.2f, 0.4f, 0, 0xFF00FF00u, 0xFF00FF00u, -1, 0);
    const std::vector<Box> boxes = QueuedBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    FlushText();
    // Other interface drawing: a blue panel over the whole line.
    BeginBatch2D(nullptr);
    FillRect(0.0f, 0.0f, 0.9f, 0.5f, 0xFF0000FFu, 0);
    FlushBatch2D();
    FlushTextSecond();
    EndFrameScene();
    const std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    const Box& top = boxes[4];
    const Box& lastRed = boxes[3];
    EXPECT_EQ(px[size_t((top.y0 + top.y1) / 2) * kWidth + size_t((top.x0 + top.x1) / 2)],
              0xFF00FF00u)
        << "queued after the mark: over the panel";
    EXPECT_EQ(
        px[size_t((lastRed.y0 + lastRed.y1) / 2) * kWidth + size_t((lastRed.x0 + lastRed.x1) / 2)],
        0xFF0000FFu)
        << "queued before the mark: under the panel";
}

}  // namespace
