// Drawing the message list in the interface pass: the lines' dark backgrounds and their texts,
// top left, below whatever a screen put at the top (MessageListTop); and the newest lines on
// the dedicated host's text page.
#pragma once

#include <cstdint>

struct MessageLine;
struct TextPixels;

// Top of the first line in interface units; -1 (the screen top) at the start of each frame,
// moved down by screens that draw their own content there.
extern float MessageListTop;
// Height of one line in interface units: the "Message Size " of the configuration, which the
// frame loop (app/frame.cpp) copies here at the start of every frame.
extern float MessageSize;
// Set while the in-race escape menu is open: the lines are drawn fainter. The escape menu
// screen keeps it (not built yet: it stays 0).
extern int MessageListDimmed;

// Alphas of the backgrounds and texts, normally and under the escape menu.
constexpr uint32_t MESSAGE_BACK_ALPHA = 0x60, MESSAGE_BACK_ALPHA_DIM = 0x40;
constexpr uint32_t MESSAGE_TEXT_ALPHA = 0xFF, MESSAGE_TEXT_ALPHA_DIM = 0xA0;
// Pixel rows of one line of the host page's small glyphs; lines are one pixel further apart.
constexpr int GDI_LINE_HEIGHT = 11;
// Left margin of the host page's lines in pixels.
constexpr int GDI_LINE_LEFT = 2;

// Where and how one shown line is drawn: its top left (the text starts at x, the background
// at -1), cell width and height, packed colours and right end of the background.
struct MessagePlace {
    const MessageLine* line = nullptr;
    float x = 0, y = 0, w = 0, h = 0;
    float backRight = 0;
    uint32_t textColour = 0;  // ARGB
    uint32_t backColour = 0;  // ARGB, black
};
// The shown lines (see ShownMessageLines) laid out from MessageListTop, one MessageSize
// apart; returns their count (at most 40).
int PlaceMessageLines(MessagePlace* out, int max);

// Queues the texts of the shown lines into the current text list.
void QueueMessageTexts();
// Draws the black rectangles behind the shown lines through the 2D batch.
void DrawMessageBackgrounds();
// The lines of the host page from pixel row y down, and the row of each; returns their count
// (at most 8). Used by DrawMessageLinesGdi.
int PlaceHostPageLines(const MessageLine* lines[8], int rows[8], int y, int bottom);
// The host page: the non-empty lines among the eight newest of the current list (hidden ones
// too) from pixel row y down, GDI_LINE_HEIGHT + 1 apart, while a line starts above bottom. Returns
// GDI_LINE_HEIGHT.
int DrawMessageLinesGdi(TextPixels& target, int y, int bottom);
