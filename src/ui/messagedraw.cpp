// The message list on screen: both passes of the interface (backgrounds, texts) lay the shown
// lines out the same way, and the dedicated host's text page draws the newest lines in pixels.
#include "ui/messagedraw.h"

#include "core/messages.h"
#include "render/batch.h"
#include "render/colour.h"
#include "ui/text.h"

// The list's colour names are indices of the text colour table.
static_assert(MSG_COLOUR_COUNT == TEXT_COLOUR_COUNT);
static_assert(int(MSG_COLOUR_CHAT) == int(TC_GREEN) && int(MSG_COLOUR_ACTION) == int(TC_YELLOW));
static_assert(int(MSG_COLOUR_COMMAND) == int(TC_GREY) && int(MSG_COLOUR_ERROR) == int(TC_ERROR));
static_assert(int(MSG_COLOUR_NOTICE) == int(TC_PEACH) && int(MSG_COLOUR_NORMAL) == int(TC_NORMAL));

float MessageListTop = -1.0f;
float MessageSize = 0.04f;
int MessageListDimmed = 0;

namespace {

const ColourRecord& LineColour(const MessageLine& line)
{
    int c = line.colour >= 0 && line.colour < TEXT_COLOUR_COUNT ? line.colour : MSG_COLOUR_NORMAL;
    return TextColours[c];
}

uint32_t Argb(uint32_t alpha, const ColourRecord& c)
{
    return alpha << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

}  // namespace

int PlaceMessageLines(MessagePlace* out, int max)
{
    const MessageLine* lines[2 * MESSAGE_LINES];
    int n = ShownMessageLines(lines);
    if (n > max)
        n = max;
    const float size = MessageSize;
    const float margin = 0.1f * size;
    const uint32_t textAlpha = MessageListDimmed ? MESSAGE_TEXT_ALPHA_DIM : MESSAGE_TEXT_ALPHA;
    const uint32_t backAlpha = MessageListDimmed ? MESSAGE_BACK_ALPHA_DIM : MESSAGE_BACK_ALPHA;
    for (int i = 0; i < n; i++) {
        MessagePlace& p = out[i];
        p.line = lines[i];
        p.x = -1.0f + margin;
        p.y = MessageListTop + float(i) * size;
        p.w = 0.5f * size;
        p.h = size;
        p.backRight = p.x + TextWidth(p.line->text, p.w, p.line->codePage);
        p.textColour = Argb(textAlpha, LineColour(*p.line));
        p.backColour = backAlpha << 24;
    }
    return n;
}

void QueueMessageTexts()
{
    MessagePlace places[2 * MESSAGE_LINES];
    int n = PlaceMessageLines(places, 2 * MESSAGE_LINES);
    for (int i = 0; i < n; i++) {
        const MessagePlace& p = places[i];
        DrawString(p.line->text, p.x, p.y, p.w, p.h, 0, p.textColour, p.textColour, -1,
                   p.line->codePage);
    }
}

void DrawMessageBackgrounds()
{
    MessagePlace places[2 * MESSAGE_LINES];
    int n = PlaceMessageLines(places, 2 * MESSAGE_LINES);
    if (n == 0)
        return;
    BeginBatch2D(nullptr);  // untextured
    for (int i = 0; i < n; i++) {
        const MessagePlace& p = places[i];
        const float bottom = p.y + p.h;
        int a = AddVertex2D(-1.0f, p.y, 0, 0, p.backColour);
        int b = AddVertex2D(p.backRight, p.y, 0, 0, p.backColour);
        int c = AddVertex2D(p.backRight, bottom, 0, 0, p.backColour);
        int d = AddVertex2D(-1.0f, bottom, 0, 0, p.backColour);
        AddQuad2D(a, b, c, d);
    }
    // The texts are drawn over these by the next flush of the text list.
    FlushBatch2D();
}

int PlaceHostPageLines(const MessageLine* lines[8], int rows[8], int y, int bottom)
{
    // The eight newest lines: lines 12 to 19 once the list is full, and the lines there are
    // before that (a fixed 12 to 19 would leave the page blank until 13 lines had come).
    int n = 0;
    int first = CurrentMessageCount > 8 ? CurrentMessageCount - 8 : 0;
    for (int i = first; i < CurrentMessageCount && y < bottom; i++) {
        const MessageLine& line = CurrentMessages[i];
        if (!line.text[0])
            continue;
        lines[n] = &line;
        rows[n++] = y;
        y += GDI_LINE_HEIGHT + 1;
    }
    return n;
}

int DrawMessageLinesGdi(TextPixels& target, int y, int bottom)
{
    const MessageLine* lines[8];
    int rows[8];
    int n = PlaceHostPageLines(lines, rows, y, bottom);
    for (int i = 0; i < n; i++) {
        const ColourRecord& c = LineColour(*lines[i]);
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        DrawTextGdi(target, lines[i]->text, GDI_LINE_LEFT, rows[i], rgb, lines[i]->codePage);
    }
    return GDI_LINE_HEIGHT;
}
