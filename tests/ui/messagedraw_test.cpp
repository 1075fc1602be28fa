// Drawing the message list: where the shown lines go and in which colours, the backgrounds
// through the 2D batch on the null device, the host page's lines, and the file failure lines.
#include "ui/messagedraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/messagelists.h"
#include "core/messages.h"
#include "render/batch.h"
#include "render/buffers.h"
#include "render/colour.h"
#include "render/render_fixture_helper.h"
#include "ui/messagetexts.h"
#include "ui/text.h"

namespace {

// Both lists empty and the drawing settings at their defaults.
void ResetMessageDrawing()
{
    EmptyMessageLists();
    MessageListTop = -1.0f;
    MessageSize = 0.04f;
    MessageListDimmed = 0;
    InitTextColours();
}

class MessageDrawing : public ::testing::Test {
protected:
    void SetUp() override { ResetMessageDrawing(); }
    void TearDown() override { ResetMessageDrawing(); }
};

// Vertical places count shown lines, not list entries. The hidden and the empty line leave no gap,
// so the three visible lines sit at -0.5, -0.45 and -0.4.
TEST_F(MessageDrawing, LinesStackFromTheTopOneSizeApart)
{
    AddMessage("first", MSG_COLOUR_NORMAL);
    AddMessageTo("hidden", MSG_COLOUR_NORMAL, MSG_HIDDEN);
    AddMessage("", MSG_COLOUR_NORMAL);  // holds a place, shows nothing
    AddMessage("error", MSG_COLOUR_ERROR);
    AddMessage("odd colour", 99);
    MessageListTop = -0.5f;
    MessageSize = 0.05f;
    // Sized for the history view, which shows twice as many lines as the normal one.
    MessagePlace p[2 * MESSAGE_LINES];
    ASSERT_EQ(PlaceMessageLines(p, 2 * MESSAGE_LINES), 3);
    const struct {
        const char* text;
        uint32_t rgb;
    } want[] = {{"first", 0xC8C8C8}, {"error", 0xFA8C78}, {"odd colour", 0xC8C8C8}};
    // Sizes follow MessageSize, here 0.05: the height is the size itself, the character width half
    // of it (0.025), and the inset from the left edge a tenth (0.005).
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(p[i].line->text, want[i].text);
        EXPECT_FLOAT_EQ(p[i].y, -0.5f + 0.05f * float(i)) << i;
        EXPECT_FLOAT_EQ(p[i].x, -1.0f + 0.005f) << i;
        EXPECT_FLOAT_EQ(p[i].w, 0.025f) << i;
        EXPECT_FLOAT_EQ(p[i].h, 0.05f) << i;
        EXPECT_FLOAT_EQ(p[i].backRight,
                        p[i].x + TextWidth(p[i].line->text, 0.025f, p[i].line->codePage))
            << i;
        // The text is fully opaque and takes its rgb from the line's colour number. 99 is no known
        // colour and falls back to the normal one, 0xC8C8C8.
        EXPECT_EQ(p[i].textColour, 0xFF000000u | want[i].rgb) << i;
        EXPECT_EQ(p[i].backColour, 0x60000000u) << i;
    }
    // A short output array takes only what fits.
    EXPECT_EQ(PlaceMessageLines(p, 2), 2);
}

TEST_F(MessageDrawing, EscapeMenuDimsTextsAndBackgrounds)
{
    AddMessage("line", MSG_COLOUR_CHAT);
    // Dimming lowers the alpha byte alone: text goes from FF to A0 and the background from 60 to
    // 40, with the rgb part untouched.
    const struct {
        int dimmed;
        uint32_t text, back;
    } cases[] = {{0, 0xFF00FF00u, 0x60000000u}, {1, 0xA000FF00u, 0x40000000u}};
    for (const auto& c : cases) {
        MessageListDimmed = c.dimmed;
        MessagePlace p[2 * MESSAGE_LINES];
        ASSERT_EQ(PlaceMessageLines(p, 2 * MESSAGE_LINES), 1);
        EXPECT_EQ(p[0].textColour, c.text) << c.dimmed;
        EXPECT_EQ(p[0].backColour, c.back) << c.dimmed;
    }
}

TEST_F(MessageDrawing, HistoryKeyShowsFortyLinesThenTwenty)
{
    for (int i = 0; i < 40; i++)
        AddMessageInt("%d", i, MSG_COLOUR_NORMAL);
    MessagePlace p[2 * MESSAGE_LINES];
    // Each pass checks the view and then toggles it, so the second pass sees the history and the
    // third the normal view again. The newest line stays last in both: "39" sits at -0.24 with 20
    // lines and at 0.56 with 40.
    const int counts[] = {20, 40, 20};
    for (int count : counts) {
        ASSERT_EQ(PlaceMessageLines(p, 2 * MESSAGE_LINES), count);
        EXPECT_STREQ(p[count - 1].line->text, "39");
        EXPECT_FLOAT_EQ(p[count - 1].y, -1.0f + 0.04f * float(count - 1));
        ToggleMessageHistory();
    }
}

TEST_F(MessageDrawing, HostPageShowsTheEightNewestLinesWhileTheyFit)
{
    // With more than eight lines the first one shown is the total minus 8: 12 lines start at "4"
    // and 25 at "17". A line is placed while its top is above bottom. From y 10 the tops are 10,
    // 22 and 34, so bottom 34 takes two lines and 35 takes three. When space runs out the newest
    // lines are dropped, and the first stays "12".
    const struct {
        int lines;  // lines added
        int y, bottom;
        int drawn;
        const char* first;
    } cases[] = {
        {0, 10, 500, 0, nullptr}, {3, 10, 500, 3, "0"},   {12, 10, 500, 8, "4"},
        {20, 10, 500, 8, "12"},   {25, 10, 500, 8, "17"}, {20, 10, 11, 1, "12"},
        {20, 10, 34, 2, "12"},    {20, 10, 35, 3, "12"},  {20, 10, 10, 0, nullptr},
    };
    for (const auto& c : cases) {
        ResetMessageDrawing();
        for (int i = 0; i < c.lines; i++)
            AddMessageInt("%d", i, MSG_COLOUR_NORMAL);
        const MessageLine* lines[8];
        int rows[8];
        const std::string what =
            std::to_string(c.lines) + " lines, bottom " + std::to_string(c.bottom);
        // Must stop the test on a wrong count, because the entries of rows and lines beyond the
        // returned count are not set.
        ASSERT_EQ(PlaceHostPageLines(lines, rows, c.y, c.bottom), c.drawn) << what;
        for (int i = 0; i < c.drawn; i++)
            EXPECT_EQ(rows[i], c.y + i * (GDI_LINE_HEIGHT + 1)) << what;
        if (c.first) {
            EXPECT_STREQ(lines[0]->text, c.first) << what;
        }
        std::vector<uint32_t> pixels(64 * 128, 0);
        TextPixels page;
        page.pixels = pixels.data();
        page.width = page.pitch = 64;
        page.height = 128;
        // Gives the height of one line however many were drawn, even none. The bottom is limited
        // to 128 because the pixel page has no more rows than that.
        EXPECT_EQ(DrawMessageLinesGdi(page, c.y, c.bottom < 128 ? c.bottom : 128), GDI_LINE_HEIGHT)
            << what;
    }

    // Hidden lines show on the host page too.
    ResetMessageDrawing();
    AddMessageNoRelay("quiet", MSG_COLOUR_NORMAL);
    const MessageLine* lines[8];
    int rows[8];
    ASSERT_EQ(PlaceHostPageLines(lines, rows, 0, 100), 1);
    EXPECT_STREQ(lines[0]->text, "quiet");
}

TEST_F(MessageDrawing, FileFailureLinesUseTheNumberedMessages)
{
    LoadFailMessage("a.set");
    SaveFailMessage("b.rpl");
    ASSERT_EQ(MessageLineCount(), 2);
    // The wording comes from numbered messages 53 and 54, so this expects that no translation is
    // loaded.
    EXPECT_STREQ(MessageLineText(0), "Could not load file : ^La.set");
    EXPECT_STREQ(MessageLineText(1), "Could not save file : ^Lb.rpl");
    EXPECT_EQ(CurrentMessages[0].colour, MSG_COLOUR_ERROR);
}

// The backgrounds reach the device as one indexed draw of two triangles per shown line.
class MessageBackgrounds : public NullRenderer {
protected:
    void SetUp() override
    {
        // The null device must exist before drawing state is set up on it, and TearDown undoes the
        // two in reverse order.
        NullRenderer::SetUp();
        ResetMessageDrawing();
        SetScreenMapping(0, 0, 1, 1);
    }
    void TearDown() override
    {
        ResetMessageDrawing();
        NullRenderer::TearDown();
    }
};

// Mirrors one vertex in the 2D pool buffer: four floats, a packed colour and two floats, 28 bytes.
// The test reads the raw buffer through this struct, so order and size must match what the batch
// writes.
struct MsgVertex2D {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

TEST_F(MessageBackgrounds, OneQuadPerShownLineFromTheLeftEdge)
{
    DrawMessageBackgrounds();
    // The call count adds up over the whole test, so it has to be 0 here for the later count of 1
    // to mean a single draw.
    EXPECT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 0u) << "no lines, no draw";

    AddMessage("one", MSG_COLOUR_NORMAL);
    AddMessageNoRelay("hidden", MSG_COLOUR_NORMAL);
    AddMessage("two", MSG_COLOUR_NORMAL);
    MessageListDimmed = 1;
    DrawMessageBackgrounds();
    // Both backgrounds go out together. Two shown lines give 2 x 2 triangles and 2 x 4 vertices,
    // and the hidden line adds nothing.
    ASSERT_EQ(null->CountCalls(NULLCALL_DRAWINDEXED), 1u);
    for (const NullCallRecord& c : null->Calls())
        if (c.call == NULLCALL_DRAWINDEXED) {
            EXPECT_EQ(c.c, 4u) << "triangles";
            EXPECT_EQ(c.d, 8u) << "vertices";
        }
    uint8_t* bytes = nullptr;
    ASSERT_EQ(LockVertexBuffer(PoolVertexBuffer(POOL_2D), D3DLOCK_READONLY, &bytes, 0, 8), 0);
    UnlockVertexBuffer(PoolVertexBuffer(POOL_2D));
    const MsgVertex2D* v = reinterpret_cast<const MsgVertex2D*>(bytes);
    // 800 x 600: x = -1 is pixel 0; line 1 spans rows 0..12 (0.04 of 600 / 2 = 12 pixels).
    const struct {
        // Four vertices a line, so 0 to 3 belong to "one" and 4 to 7 to "two". An x of -1 means
        // not compared, as the right edge depends on the text width.
        int vertex;
        float x, y;
    } corners[] = {{0, 0, 0}, {2, -1, 12}, {3, 0, 12}, {4, 0, 12}, {6, -1, 24}, {7, 0, 24}};
    for (const auto& c : corners) {
        if (c.x >= 0) {
            EXPECT_NEAR(v[c.vertex].x, c.x, 1e-3) << c.vertex;
        }
        EXPECT_NEAR(v[c.vertex].y, c.y, 1e-3) << c.vertex;
    }
    // The right ends stay right of the left margin.
    EXPECT_GE(v[1].x, 0.004f * 400.0f - 1e-3f);
    // Dimming was switched on before the draw, so the alpha is 40 and not 60.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(v[i].colour, 0x40000000u) << i;
}

}  // namespace
