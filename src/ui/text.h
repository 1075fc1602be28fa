// Text with in-text codes: measuring and drawing. A code is ^ and one byte: ^0..^7 colour bits
// (1 red, 2 green, 4 blue), ^8 the call's colour and code page, ^9 the call's colour, ^: the
// call's colour and code page L, ^L ^E ^T ^B ^J ^C ^G ^H ^S ^K the code pages 0..9, ^a ^c ^d
// ^l ^q ^r ^s ^t ^v the characters * : \ < ? > / " |, ^ and any other byte that byte.
//
// Geometry: x, y is the line's top left in interface units, w the width of one 7-unit design
// cell, h the line height. Drawing queues quads into the current text list (textlist.h).
#pragma once

#include <cstdint>

// Extra advance after each glyph, in cells (0.1).
extern float CharacterSpacing;

// What text drawing needs to know of the screen. The program's frame loop keeps it in step
// each frame before the interface is drawn (ComputeInterfaceMetrics in app/frame.cpp), since
// the settings and the window live above the interface toolkit.
struct TextScreenState {
    float pixelX = 0, pixelY = 0;  // one screen pixel in interface units
    // Width over height in pixels: the vertical interface length that spans as many pixels
    // as one horizontal unit (round circles, square glyph boxes).
    float aspect = 1.0f;
    int shadows = 0;    // interface option bit 0x4000: shadowed texts get a black shadow
    int raceShown = 0;  // the race screen is shown: centre messages sit a little lower
};
extern TextScreenState TextScreen;

// The glyph box of a line: glyphs fill the lower 20/23 of the line height.
constexpr float TEXT_GLYPH_TOP = 0.1304348f;
constexpr float TEXT_GLYPH_HEIGHT = 0.86956525f;

float TextWidth(const char* text, float w, int codePage);
float TextWidthPlain(const char* text, float scale, int codePage);
// Cursor: byte index of the text cursor, -1 none, -2 shadow pass (colour codes ignored), -3 box
// mode (glyphs fill the line box, no accents). Returns the pen x after the last character.
float DrawString(const char* text, float x, float y, float w, float h, int style, uint32_t colour1,
                 uint32_t colour2, int cursor, int codePage);
float DrawCursor(float x, float y, float w, float h);
void DrawTextShadowed(const char* text, float x, float y, float w, float h, uint32_t colour,
                      int codePage);
void DrawTextRight(const char* text, float x, float y, float w, float h, uint32_t colour,
                   int codePage);
void DrawTextSimple(const char* text, float x, float y, float w, float h, uint32_t colour,
                    int cursor, int codePage);
void DrawCentreMessage(const char* text, uint32_t colour);
void DrawCentreMessageLatin(const char* text, uint32_t colour);
void DrawCentreSmall(const char* text, uint32_t colour);
// For a code-page letter selects it (or writes its index to out) and returns a value whose
// low byte is 0; an escape letter gives its character; any other byte itself.
int MapCodeLetter(uint8_t byte, int* out);

// A plain pixel target for DrawTextGdi (the dedicated host's text page): 32-bit 0x00RRGGBB.
struct TextPixels {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;  // pitch in pixels
};
// The pixels of the glyphs' small bitmaps (11 rows of pixelWidth columns); the pen advances by
// the pixel width + 1. Pixels outside the target are left out.
void DrawTextGdi(TextPixels& target, const char* text, int x, int y, const uint8_t rgb[3],
                 int codePage);
