/*
 * Hands the font code to the renderer as function pointers stored in SharedFont. The slot that
 * glyphOf returns is what glyphAdvance and fillGlyph take, and both check its range, so the -1 of
 * a lead byte has width 0 and fills nothing.
 */
#include "ui/fontrender.h"

#include <cstddef>
#include <cstdint>

#include "render/sharedtextures.h"
#include "ui/font.h"
#include "ui/text.h"
#include "ui/textlist.h"

namespace {

// The plates are drawn in the default code page, the font's first table.
int PlateGlyphOf(uint8_t byte, int* accent)
{
    *accent = 0;
    if (FontTables.empty())
        return GLYPH_REPLACEMENT;
    const FontMapEntry& e = FontTables[0].Entry(byte);
    // A lead byte is only half of a character, so it has no slot here.
    if (e.flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE))
        return -1;
    *accent = e.accent < GLYPH_COUNT ? e.accent : 0;
    return e.slot < GLYPH_COUNT ? int(e.slot) : GLYPH_REPLACEMENT;
}

float PlateGlyphAdvance(int slot)
{
    return slot >= 0 && slot < GLYPH_COUNT ? Glyphs[slot].width : 0.0f;
}

float PlateTextWidth(const char* text, float scale)
{
    return TextWidthPlain(text, scale, 0);
}

void PlateFillGlyph(int slot, float x, float y, float cellWidth, float cellHeight, uint16_t value)
{
    // Slot 0 fills nothing, although PlateGlyphAdvance still returns its width.
    if (slot > 0 && slot < GLYPH_COUNT)
        RasterGlyph(Glyphs[slot], x, y, cellWidth, cellHeight, value);
}

}  // namespace

void InstallFontRenderServices()
{
    SharedFont.buildFontTextures = BuildFontTextures;
    SharedFont.glyphOf = PlateGlyphOf;
    SharedFont.glyphAdvance = PlateGlyphAdvance;
    SharedFont.textWidth = PlateTextWidth;
    SharedFont.fillGlyph = PlateFillGlyph;
    SharedFont.codedTextWidth = TextWidth;
    SharedFont.drawText3D = DrawText3D;
}
