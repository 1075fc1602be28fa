// A small font held in memory for the text tests: every glyph slot a different width and
// texture window (until BuildFontTextures lays them out: three pages at these widths), ten
// code-page tables that map bytes 32..127 to slots 0..95, and a few entries that the tests look for
// (accents, a lead byte, a table that maps 'x' elsewhere).
#pragma once

#include <cstring>

#include "ui/font.h"
#include "ui/textlist.h"

// Widths 1..5 design units by slot; the space (slot 0) 3.
inline float FixtureGlyphWidth(int slot)
{
    return slot == 0 ? 3.0f : 1.0f + float(slot % 5);
}

inline int FixtureSlot(char c)
{
    return uint8_t(c) - 32;
}

// Accent glyphs of the two accented letters.
constexpr int kFixtureAccent = 100;
constexpr int kFixtureRaisedAccent = 101;
// Code page 4 (J): 0x82 is a lead byte of double-byte page 0.
constexpr uint8_t kFixtureLead = 0x82;
// Code page 5 (C) shows 'x' with the glyph of 'W'.
constexpr int kFixturePageSwitched = 5;

inline void FillFixtureFont()
{
    for (int i = 0; i < GLYPH_COUNT; i++) {
        Glyph& g = Glyphs[i];
        g.Clear();
        g.width = FixtureGlyphWidth(i);
        // One point, so that every slot takes its own place in the font pages.
        g.points = {g.width, 0.0f};
        g.pixelWidth = 2 + i % 3;
        g.texturePage = 0;
        g.s0 = float(i % 16) / 16.0f;
        g.s1 = g.s0 + 1.0f / 32.0f;
        g.t0 = float(i / 16 % 16) / 16.0f;
        g.t1 = g.t0 + 1.0f / 32.0f;
        std::memset(g.bitmap, 0, sizeof g.bitmap);
        for (int k = 0; k < 11 * g.pixelWidth; k++)
            g.bitmap[k] = 200;
    }
    FontTables.assign(FONT_CODE_PAGES, FontTable{});
    for (int t = 0; t < FONT_CODE_PAGES; t++) {
        FontTable& table = FontTables[size_t(t)];
        table.codePage = uint16_t(1250 + t);
        for (int b = 32; b < 128; b++)
            table.map[b - 32].slot = uint16_t(b - 32);
    }
    FontMapEntry& e = FontTables[0].map[0xE9 - 32];
    e.slot = uint16_t(FixtureSlot('e'));
    e.accent = kFixtureAccent;
    FontMapEntry& raised = FontTables[0].map[0xC9 - 32];
    raised.slot = uint16_t(FixtureSlot('E'));
    raised.accent = kFixtureRaisedAccent;
    raised.flags = 1;
    FontMapEntry& lead = FontTables[4].map[kFixtureLead - 32];
    lead.slot = 0;
    lead.flags = FONTMAP_LEAD_PAGE;
    FontTables[kFixturePageSwitched].map['x' - 32].slot = uint16_t(FixtureSlot('W'));
    DbPages.assign(1, DbPage{});
    DbPages[0].owner = &FontTables[4];
    SelectFontSet(0);
    SetUpTextLists();
    SelectTextList(0);
    TextShiftX = 0.0f;
}

// Every glyph the same width (design units), e.g. 7 to spread them over all four font pages.
inline void SetFixtureWidths(float width)
{
    for (Glyph& g : Glyphs) {
        g.width = width;
        g.points = {width, 0.0f};
    }
}

inline void ClearFixtureFont()
{
    ClearFontTextures();
    FreeTextLists();
    DbPages.clear();
    FontTables.clear();
    SelectFontSet(0);
    for (Glyph& g : Glyphs)
        g.Clear();
}

// The pen advance of a glyph slot in a cell of width w.
inline float FixtureAdvance(int slot, float w)
{
    return (Glyphs[slot].width / 7.0f + 0.1f) * w;
}
