// Text on the GL device (Mesa's software renderer under the offscreen video driver): a line of
// text lights pixels only inside its glyph boxes, a colour code changes the colour of the
// glyphs after it, and text queued after the mark lies over what is drawn between the flushes.
// The font is the default one the data tools make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gametime.h"

#include "render/batch.h"
#include "render/frame.h"
#include "render/glscene.h"
#include "render/pictures.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "ui/font.h"
#include "ui/text.h"
#include "ui/textlist.h"

#include "defaultfont.h"

namespace {

class TextPixelsGl : public TextPixelScene {
protected:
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
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y)
    {
        return px[size_t(y) * kWidth + size_t(x)];
    }
};

TEST_F(TextPixelsGl, TextLightsOnlyItsGlyphBoxesInItsColours)
{
    StartFrame();
    const float x = -0.6f, y = -0.3f, w = 0.2f, h = 0.4f;
    DrawString("HE ^2HE", x, y, w, h, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, 0);
    const std::vector<Box> boxes = QueuedBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    FlushText();
    FlushTextSecond();
    EndFrameScene();
    const std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);

    // Every lit pixel lies in a glyph box (a pixel of slack at the edges); each box holds ink,
    // grey to white before the colour code and green after it.
    int stray = 0;
    std::vector<int> lit(boxes.size(), 0), offColour(boxes.size(), 0);
    for (int py = 0; py < kHeight; py++)
        for (int pxl = 0; pxl < kWidth; pxl++) {
            const uint32_t p = At(px, pxl, py);
            if (p == 0xFF000000u)
                continue;
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            bool inside = false;
            for (size_t i = 0; i < boxes.size(); i++) {
                const Box& box = boxes[i];
                if (pxl < box.x0 - 1 || pxl > box.x1 || py < box.y0 - 1 || py > box.y1)
                    continue;
                inside = true;
                lit[i]++;
                const bool green = i >= 2;
                if (green ? (r != 0 || b != 0 || g == 0) : (r != g || g != b))
                    offColour[i]++;
            }
            if (!inside)
                stray++;
        }
    EXPECT_EQ(stray, 0) << "pixels lit outside the glyph boxes";
    for (size_t i = 0; i < boxes.size(); i++) {
        EXPECT_GT(lit[i], 50) << "glyph " << i;
        EXPECT_EQ(offColour[i], 0) << "glyph " << i;
    }
    // The line's top above the glyph box stays dark: the boxes start 3/23 of the line down.
    for (int pxl = boxes[0].x0; pxl < boxes[1].x1; pxl++)
        EXPECT_EQ(At(px, pxl, Py(y) + 1), 0xFF000000u) << pxl;
}

TEST_F(TextPixelsGl, TextAfterTheMarkLiesOverDrawingBetweenTheFlushes)
{
    StartFrame();
    // Below: two red solid glyphs; above: a green one over the first.
    QueueTextQuad(GLYPH_SOLID, -0.5f, -0.2f, 0.2f, 0.4f, 0, 0xFFFF0000u, 0xFFFF0000u);
    QueueTextQuad(GLYPH_SOLID, 0.2f, -0.2f, 0.2f, 0.4f, 0, 0xFFFF0000u, 0xFFFF0000u);
    MarkTextList();
    QueueTextQuad(GLYPH_SOLID, -0.5f, -0.2f, 0.2f, 0.4f, 0, 0xFF00FF00u, 0xFF00FF00u);
    const std::vector<Box> boxes = QueuedBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    FlushText();
    // Other interface drawing: a blue panel over the whole line.
    BeginBatch2D(nullptr);
    FillRect(0.0f, 0.0f, 0.9f, 0.5f, 0xFF0000FFu, 0);
    FlushBatch2D();
    FlushTextSecond();
    EndFrameScene();
    const std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), size_t(kWidth) * kHeight);
    const Box& top = boxes[2];
    const Box& lastRed = boxes[1];
    EXPECT_EQ(px[size_t((top.y0 + top.y1) / 2) * kWidth + size_t((top.x0 + top.x1) / 2)],
              0xFF00FF00u)
        << "queued after the mark: over the panel";
    EXPECT_EQ(
        px[size_t((lastRed.y0 + lastRed.y1) / 2) * kWidth + size_t((lastRed.x0 + lastRed.x1) / 2)],
        0xFF0000FFu)
        << "queued before the mark: under the panel";
}

}  // namespace
