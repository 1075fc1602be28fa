/*
 * Turns coded text into widths, queued quads or pixels. The routines share one walk: NextItem
 * splits the text into codes and characters, the routine applies the page and colour codes, and
 * Look chooses a glyph or a character cache cell for the rest. The selected font table is global
 * and decides which bytes are lead bytes, so a walk starts with SelectFontSet and must apply a
 * page code before it reads the next item. DrawString and DrawCursor call each other to put the
 * input method's composition string at the cursor, with drawingComposition telling the two levels
 * apart.
 */
#include "ui/text.h"

#include <cstring>

#include "core/gametime.h"
#include "render/colour.h"
#include "ui/charcache.h"
#include "ui/font.h"
#include "ui/keyboard.h"
#include "ui/language.h"
#include "ui/textentry.h"
#include "ui/textlist.h"

float CharacterSpacing = 0.1f;
TextScreenState TextScreen;

namespace {

// One step of the walk over a coded text.
enum ItemKind : uint8_t {
    ITEM_END,          // the terminating zero
    ITEM_COLOUR,       // ^0..^7: value holds the colour bits
    ITEM_CALL_PAGE,    // ^8: the call's code page and colour
    ITEM_CALL_COLOUR,  // ^9: the call's colour
    ITEM_LATIN,        // ^: code page 0 and the call's colour
    ITEM_PAGE,         // a code-page letter: value holds the page
    ITEM_NOTHING,      // a control byte, or an escaped one: no glyph, no width
    ITEM_CHAR,         // a single-byte character: value holds the byte
    ITEM_DOUBLE,       // a lead byte (value) and its trail byte
};

struct TextItem {
    ItemKind kind = ITEM_END;
    int index = 0;  // the byte that completes the character: where the cursor may stand
    int value = 0;  // see ItemKind
    uint8_t trail = 0;
};

// The selected table, or an empty one while none is selected, so callers need no null test. Ask
// again after SelectFontSet: a kept reference goes on naming the earlier table.
const FontTable& Table()
{
    static const FontTable blank{};
    return CurrentFontTable ? *CurrentFontTable : blank;
}

bool IsLead(const FontMapEntry& e)
{
    return (e.flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE)) != 0;
}

// Reads the item at text[pos] and returns the position after it. Bytes are read only up to
// the terminator. Without codes (a composition string) every byte of 32 or more is a
// character.
int NextItem(const char* text, int pos, bool codes, TextItem& item)
{
    item = TextItem{};
    item.index = pos;
    const auto b = uint8_t(text[pos]);
    // The end returns pos itself, which leaves the caller holding the terminator's offset;
    // DrawString compares its cursor with that.
    if (b == 0) {
        item.kind = ITEM_END;
        return pos;
    }
    if (b == '^' && codes) {
        const auto n = uint8_t(text[pos + 1]);
        if (n == 0) {  // a ^ ending the text shows itself
            item.kind = ITEM_CHAR;
            item.value = '^';
            return pos + 1;
        }
        // The cursor of an escaped character stands on the byte after the caret: in "x^^" the
        // second character has index 2, the same offset that Compose in ui/textentry.cpp records.
        item.index = pos + 1;
        if (n >= '0' && n <= '7') {
            item.kind = ITEM_COLOUR;
            item.value = n - '0';
        } else if (n == '8') {
            item.kind = ITEM_CALL_PAGE;
        } else if (n == '9') {
            item.kind = ITEM_CALL_COLOUR;
        } else if (n == ':') {
            item.kind = ITEM_LATIN;
        } else {
            // With an out pointer MapCodeLetter reports the page instead of selecting it, so
            // reading an item changes no font state. The page is tested before mapped because a
            // page letter also returns a value above 31: L gives page 0 and 256.
            int page = -1;
            const int mapped = MapCodeLetter(n, &page);
            if (page >= 0) {
                item.kind = ITEM_PAGE;
                item.value = page;
            } else if (mapped < 32) {
                item.kind = ITEM_NOTHING;
            } else {
                item.kind = ITEM_CHAR;
                item.value = mapped;
            }
        }
        return pos + 2;
    }
    if (b < 32) {
        item.kind = ITEM_NOTHING;
        return pos + 1;
    }
    if (IsLead(Table().Entry(b))) {
        item.kind = ITEM_DOUBLE;
        item.value = b;
        item.trail = uint8_t(text[pos + 1]);
        // A lead byte right before the terminator takes one byte, so that the next call still
        // finds the end instead of stepping over it.
        return item.trail ? pos + 2 : pos + 1;
    }
    item.kind = ITEM_CHAR;
    item.value = b;
    return pos + 1;
}

// How a character looks: a glyph (with its accent) or a cell of the character cache.
struct CharLook {
    int glyph = 0;  // -1 a cached character
    int accent = 0;
    int raised = 0;   // the accent sits on the raised box
    float units = 0;  // cached: width in design units
    uint16_t slot = CACHE_SLOT_NONE;
    uint16_t dbPage = 0;
    uint8_t trail = 0;
    uint8_t pixelWidth = 0;
};

// Keeps an index taken from a font table inside the glyph array.
int BoundGlyph(int slot)
{
    return slot >= 0 && slot < GLYPH_COUNT ? slot : GLYPH_REPLACEMENT;
}

// plainOnly: double-byte characters show the replacement glyph (widths of software text).
CharLook Look(const TextItem& item, bool plainOnly)
{
    CharLook c;
    const FontMapEntry& e = Table().Entry(uint8_t(item.value));
    if (item.kind == ITEM_CHAR) {
        // An escaped lead byte has no trail byte to pair with.
        if (IsLead(e)) {
            c.glyph = GLYPH_REPLACEMENT;
            return c;
        }
        c.glyph = BoundGlyph(e.slot);
        c.accent = e.accent;
        c.raised = e.flags != 0;
        return c;
    }
    // From here on the item is a pair. Leaving before CharWidth means that the plain form gives a
    // real glyph index for pairs too, which TextWidthPlain and DrawTextGdi need when they index
    // Glyphs without a test.
    if (plainOnly) {
        c.glyph = GLYPH_REPLACEMENT;
        return c;
    }
    uint8_t width = 0;
    float units = 0;
    uint16_t slot = CACHE_SLOT_NONE;
    // A result of 0 or more is an ordinary glyph that stands for the pair; a negative one means
    // that width, units and slot describe a cached character.
    const int shown = CharWidth(e, item.trail, &width, &units, &slot);
    if (shown >= 0) {
        c.glyph = BoundGlyph(shown);
        return c;
    }
    // A slot past the last cache page cannot be drawn from.
    if (slot != CACHE_SLOT_NONE && slot >= CACHE_PAGES_MAX * CACHE_CELLS) {
        c.glyph = GLYPH_REPLACEMENT;
        return c;
    }
    c.glyph = -1;
    c.units = units;
    c.slot = slot;
    c.dbPage = e.slot;
    c.trail = uint8_t(item.trail - 64);
    c.pixelWidth = width;
    return c;
}

float GlyphAdvance(int glyph, float w)
{
    return (Glyphs[glyph].width / 7.0f + CharacterSpacing) * w;
}

// Cached characters take no CharacterSpacing. TextWidth and DrawString both step by this value,
// which keeps measured and drawn widths equal.
float CharAdvance(const CharLook& c, float w)
{
    return c.glyph >= 0 ? GlyphAdvance(c.glyph, w) : c.units * w / 7.0f;
}

// One bit for each channel, full or off: 5 is bits 1 and 4, so red and blue are 255 and green is
// 0.
uint32_t CodeColour(int bits)
{
    return PackColour(bits & 1 ? 255 : 0, bits & 2 ? 255 : 0, bits & 4 ? 255 : 0);
}

// Colours of the composition string by attribute.
constexpr uint32_t kCompositionColours[6] = {0xFFFFFF00u, 0xFFFFFFFFu, 0xFF00FFFFu,
                                             0xFFFF00FFu, 0xFFFF0000u, 0xFF000000u};

// Set while DrawString draws the input method's composition string.
bool drawingComposition = false;

}  // namespace

// The two strings are parallel: q has index 4 in the first and gives the ? at index 4 of the
// second. Without out, a page letter changes the selected font table as a side effect.
int MapCodeLetter(uint8_t byte, int* out)
{
    static const char kEscapeLetters[] = "acdlqrstv";
    static const char kEscaped[] = "*:\\<?>/\"|";
    if (byte == 0)
        return 0;
    if (const char* p = std::strchr(kCodePageLetters, byte)) {
        const int page = int(p - kCodePageLetters);
        if (out)
            *out = page;
        else
            SelectFontSet(page);
        return (page + 1) << 8;
    }
    if (const char* p = std::strchr(kEscapeLetters, byte))
        return uint8_t(kEscaped[p - kEscapeLetters]);
    return byte;
}

// A page code of a walk selects its table: the call's page, Latin 1 or the named one. True
// when the item was one.
static bool SelectItemPage(const TextItem& item, int codePage)
{
    switch (item.kind) {
    case ITEM_CALL_PAGE: SelectFontSet(codePage); return true;
    case ITEM_LATIN: SelectFontSet(0); return true;
    case ITEM_PAGE: SelectFontSet(item.value); return true;
    default: return false;
    }
}

// The sum includes the spacing after the last glyph. The table chosen by the last page code stays
// selected afterwards.
float TextWidth(const char* text, float w, int codePage)
{
    if (!text)
        return 0.0f;
    SelectFontSet(codePage);
    float width = 0.0f;
    TextItem item;
    for (int pos = NextItem(text, 0, true, item); item.kind != ITEM_END;
         pos = NextItem(text, pos, true, item)) {
        if (SelectItemPage(item, codePage))
            continue;
        switch (item.kind) {
        case ITEM_CHAR:
        case ITEM_DOUBLE: width += CharAdvance(Look(item, false), w); break;
        default: break;
        }
    }
    return width;
}

// Puts a gap of 0.65 design units between characters and none after the last: two glyphs 7 wide at
// scale 7 give 7 + 0.65 + 7 = 14.65.
float TextWidthPlain(const char* text, float scale, int codePage)
{
    if (!text)
        return 0.0f;
    SelectFontSet(codePage);
    float width = 0.0f;
    int shown = 0;
    TextItem item;
    for (int pos = NextItem(text, 0, true, item); item.kind != ITEM_END;
         pos = NextItem(text, pos, true, item)) {
        if (SelectItemPage(item, codePage))
            continue;
        switch (item.kind) {
        case ITEM_CHAR:
        case ITEM_DOUBLE:
            if (shown++ > 0)
                width += 0.65f * scale / 7.0f;
            width += scale * Glyphs[Look(item, true).glyph].width / 7.0f;
            break;
        default: break;
        }
    }
    return width;
}

// Returns where the text goes on: x itself after the plain cursor glyph, which takes no room, or
// the end of the composition string. In the nested DrawString drawingComposition is set, so the
// first branch ends the recursion.
float DrawCursor(float x, float y, float w, float h)
{
    if (!ImeComposing() || drawingComposition) {
        QueueTextQuad(GLYPH_CURSOR, x, y, w, h, 0, 0xFFFFFFFFu, 0xFFFFFFFFu);
        return x;
    }
    // The composition string stands at the cursor, in the typing code page; the text around
    // it goes on in its own page.
    const int page = CurrentFontIndex;
    // The flag must cover just this call; left set, later lines would be read without their ^
    // codes and coloured as composition text.
    drawingComposition = true;
    const float end = DrawString(ImeCompositionText(), x, y, w, h, 0, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 ImeCompositionCursor(), KeyboardCodePage);
    drawingComposition = false;
    SelectFontSet(page);
    AddCompositionBackground(x, y, end, y + h);
    return end;
}

// The glyphs run from colour1 at the top to colour2 at the bottom until the first colour code,
// which sets both alike. Shadow and box mode travel in cursor as negative values, which cannot
// equal a byte index.
float DrawString(const char* text, float x, float y, float w, float h, int style, uint32_t colour1,
                 uint32_t colour2, int cursor, int codePage)
{
    if (!text)
        text = "";
    SelectFontSet(codePage);
    const bool box = cursor == -3;
    const bool shadow = cursor == -2;
    const float gy = box ? y : y + h * TEXT_GLYPH_TOP;
    const float gh = box ? h : h * TEXT_GLYPH_HEIGHT;
    const bool composition = drawingComposition;
    // The cursor blinks, except while the composition string stands in its place.
    if (cursor >= 0 && GameTimeMs % 1000 > 500 && !(ImeComposing() && !composition))
        cursor = -1;
    const uint8_t* attributes = composition ? ImeCompositionAttributes() : nullptr;
    uint32_t top = colour1, bottom = colour2;
    float pen = x;
    TextItem item;
    int pos = NextItem(text, 0, !composition, item);
    for (; item.kind != ITEM_END; pos = NextItem(text, pos, !composition, item)) {
        switch (item.kind) {
        case ITEM_COLOUR:
            // A shadow keeps its own colour through the text. The resetting codes need no such
            // test, because they go back to colour1, the shadow's colour.
            if (!shadow)
                top = bottom = CodeColour(item.value);
            continue;
        case ITEM_CALL_PAGE:
            SelectFontSet(codePage);
            top = bottom = colour1;
            continue;
        case ITEM_CALL_COLOUR: top = bottom = colour1; continue;
        case ITEM_LATIN:
            SelectFontSet(0);
            top = bottom = colour1;
            continue;
        case ITEM_PAGE: SelectFontSet(item.value); continue;
        case ITEM_CHAR:
        case ITEM_DOUBLE: break;
        default: continue;
        }
        if (composition) {
            int a = attributes && item.index < IME_COMPOSITION_BYTES ? attributes[item.index] : 0;
            top = bottom = kCompositionColours[a < 5 ? a : 5];
        }
        // Codes were passed over above, so the offset has to be that of a character's byte; one
        // that falls on a code draws no cursor.
        if (item.index == cursor)
            pen = DrawCursor(pen, y, w, h);
        const CharLook c = Look(item, false);
        if (c.glyph >= 0) {
            if (c.glyph != GLYPH_BLANK)
                QueueTextQuad(c.glyph, pen, gy, w, gh, style, top, bottom);
            if (c.accent && !box)
                QueueTextQuad(c.accent, pen, c.raised ? y : gy, w, gh, style, top, bottom);
        } else {
            const FontTable& t = Table();
            TextQuad q;
            // Cells are numbered across the cache pages, the first of which is page 4, so slot
            // CACHE_CELLS lies on page 5. A character without a slot is queued all the same, so
            // that the flush can bring it into the cache.
            q.page = c.slot == CACHE_SLOT_NONE ? uint8_t(TEXT_PAGE_UNDRAWABLE)
                                               : uint8_t(4 + c.slot / CACHE_CELLS);
            q.style = int8_t(style);
            q.slot = c.slot;
            q.dbPage = c.dbPage;
            q.trail = c.trail;
            q.pixelWidth = c.pixelWidth;
            q.x0 = pen;
            q.y0 = gy - gh * t.top;
            q.x1 = pen + c.units * w / 7.0f;
            q.y1 = gy + gh * t.bottom;
            q.top = top;
            q.bottom = bottom;
            // A full list drops the quad; the pen still moves on.
            if (QueueCacheQuad(q) && c.slot != CACHE_SLOT_NONE)
                CacheMarkUsed(c.slot);
        }
        pen += CharAdvance(c, w);
    }
    // After the loop pos is the terminator's offset, so a cursor at the end of the text, which no
    // character has as its index, is drawn here.
    if (cursor >= 0 && cursor == pos)
        pen = DrawCursor(pen, y, w, h);
    return pen;
}

void DrawTextShadowed(const char* text, float x, float y, float w, float h, uint32_t colour,
                      int codePage)
{
    if (TextScreen.shadows)
        DrawString(text, x + TextScreen.pixelX, y + TextScreen.pixelY, w, h, 0, 0xFF000000u,
                   0xFF000000u, -2, codePage);
    DrawString(text, x, y, w, h, 0, colour, colour, -1, codePage);
}

// x is the right edge. Measuring and drawing need the same w and code page, or the text would miss
// that edge.
void DrawTextRight(const char* text, float x, float y, float w, float h, uint32_t colour,
                   int codePage)
{
    const float width = TextWidth(text, w, codePage);
    DrawString(text, x - width, y, w, h, 0, colour, colour, -1, codePage);
}

void DrawTextSimple(const char* text, float x, float y, float w, float h, uint32_t colour,
                    int cursor, int codePage)
{
    DrawString(text, x, y, w, h, 0, colour, colour, cursor, codePage);
}

// Centred on x = 0: a width of 0.6 starts at -0.3.
void DrawCentreMessage(const char* text, uint32_t colour)
{
    const float w = 0.06f;
    const float x = -TextWidth(text, w, LangCodePage) / 2.0f;
    const float y = TextScreen.raceShown ? -0.56f : -0.61f;
    DrawTextShadowed(text, x, y, w, 0.12f, colour, LangCodePage);
}

void DrawCentreMessageLatin(const char* text, uint32_t colour)
{
    // DrawCentreMessage reads the global page for both measuring and drawing, so it is swapped
    // around the call and put back.
    const int saved = LangCodePage;
    LangCodePage = 0;
    DrawCentreMessage(text, colour);
    LangCodePage = saved;
}

void DrawCentreSmall(const char* text, uint32_t colour)
{
    const float w = 0.03f;
    const float x = -TextWidth(text, w, LangCodePage) / 2.0f;
    DrawTextShadowed(text, x, -0.43f, w, 0.06f, colour, LangCodePage);
}

void DrawText3D(const char* text, float x, float y, float z, float w, float h, uint32_t colour,
                int mirrored, int codePage)
{
    if (!text)
        text = "";
    SelectFontSet(codePage);
    // The text plane has y up: the glyph box hangs below the line's top.
    const float gy = y - h * TEXT_GLYPH_TOP;
    const float gh = h * TEXT_GLYPH_HEIGHT;
    const float direction = mirrored ? -1.0f : 1.0f;
    uint32_t current = colour;
    float pen = x;
    TextItem item;
    for (int pos = NextItem(text, 0, true, item); item.kind != ITEM_END;
         pos = NextItem(text, pos, true, item)) {
        switch (item.kind) {
        case ITEM_COLOUR:
            // The code replaces red, green and blue but keeps the call's top byte: with colour
            // 0x80FFFFFF the result still begins with 0x80.
            current = (colour & 0xFF000000u) | (CodeColour(item.value) & 0x00FFFFFFu);
            continue;
        case ITEM_CALL_PAGE:
            SelectFontSet(codePage);
            current = colour;
            continue;
        case ITEM_CALL_COLOUR: current = colour; continue;
        case ITEM_LATIN:
            SelectFontSet(0);
            current = colour;
            continue;
        case ITEM_PAGE: SelectFontSet(item.value); continue;
        case ITEM_CHAR:
        case ITEM_DOUBLE: break;
        default: continue;
        }
        const CharLook c = Look(item, false);
        if (c.glyph >= 0) {
            if (c.glyph != GLYPH_BLANK)
                QueueTextQuad3D(c.glyph, TEXT_LIST_3D, pen, gy, w, gh, current, mirrored);
            if (c.accent)
                QueueTextQuad3D(c.accent, TEXT_LIST_3D, pen, c.raised ? y : gy, w, gh, current,
                                mirrored);
            pen += direction * GlyphAdvance(c.glyph, w);
            continue;
        }
        const float advance = c.units * w / 7.0f;
        // Both lists must have room before either gets a quad. Otherwise the character is left
        // out, and the pen still moves on below.
        const int here = CurrentTextListIndex();
        if (TextListCount(here) < TextListCapacity(here) &&
            TextListCount(TEXT_LIST_3D) < TextListCapacity(TEXT_LIST_3D)) {
            // A placeholder in the current list brings the character into the cache at the
            // next 2D flush; until then it is not shown.
            TextQuad p;
            p.page = uint8_t(TEXT_PAGE_UNDRAWABLE);
            p.style = TEXT_STYLE_3D_PLACEHOLDER;
            p.slot = c.slot;
            p.dbPage = c.dbPage;
            p.trail = c.trail;
            p.pixelWidth = c.pixelWidth;
            QueueCacheQuad(p);
            if (c.slot != CACHE_SLOT_NONE) {
                CacheMarkUsed(c.slot);
                const FontTable& t = Table();
                TextQuad q;
                q.page = uint8_t(4 + c.slot / CACHE_CELLS);
                q.slot = c.slot;
                q.dbPage = c.dbPage;
                q.trail = c.trail;
                q.pixelWidth = c.pixelWidth;
                q.x0 = pen;
                // The signs are the reverse of those in DrawString because y grows upwards here;
                // when mirrored, x1 lies left of x0.
                q.y0 = gy + gh * t.top;
                q.x1 = pen + direction * advance;
                q.y1 = gy - gh * t.bottom;
                q.top = q.bottom = current;
                const int saved = here;
                // QueueCacheQuad writes to the selected list, so the 3D list is selected just for
                // this call and the caller's list put back.
                SelectTextList(TEXT_LIST_3D);
                QueueCacheQuad(q);
                SelectTextList(saved);
            }
        }
        pen += direction * advance;
    }
    // z is given for the whole list, so it is flushed before another text with a different z can
    // add to it.
    FlushText3D(TEXT_LIST_3D, z, mirrored);
}

void DrawTextGdi(TextPixels& target, const char* text, int x, int y, const uint8_t rgb[3],
                 int codePage)
{
    // A pitch below the width would let a column inside the width land in the next row.
    if (!text || !rgb || target.pitch < target.width)
        return;
    SelectFontSet(codePage);
    int r = rgb[0], g = rgb[1], b = rgb[2];
    int pen = x;
    TextItem item;
    for (int pos = NextItem(text, 0, true, item); item.kind != ITEM_END;
         pos = NextItem(text, pos, true, item)) {
        switch (item.kind) {
        case ITEM_COLOUR:
            r = item.value & 1 ? 255 : 0;
            g = item.value & 2 ? 255 : 0;
            b = item.value & 4 ? 255 : 0;
            continue;
        case ITEM_CALL_PAGE:
            SelectFontSet(codePage);
            r = rgb[0], g = rgb[1], b = rgb[2];
            continue;
        case ITEM_CALL_COLOUR: r = rgb[0], g = rgb[1], b = rgb[2]; continue;
        case ITEM_LATIN:
            SelectFontSet(0);
            r = rgb[0], g = rgb[1], b = rgb[2];
            continue;
        case ITEM_PAGE: SelectFontSet(item.value); continue;
        case ITEM_CHAR:
        case ITEM_DOUBLE: break;
        default: continue;
        }
        const int glyph = Look(item, true).glyph;
        const Glyph& gl = Glyphs[glyph];
        // The bitmap is read with this many values in a row, so the bounded count is both the row
        // stride below and the base of the pen step: 5 columns move the pen by 6.
        int columns = gl.pixelWidth;
        if (columns < 1)
            columns = 1;
        if (columns > 9)
            columns = 9;
        if (glyph != GLYPH_BLANK && target.pixels) {
            for (int row = 0; row < 11; row++) {
                // The row is tested before its conversion to size_t, which would turn a negative
                // value into a huge offset.
                const int py = y + row;
                if (py < 0 || py >= target.height)
                    continue;
                for (int col = 0; col < columns; col++) {
                    const int px = pen + col;
                    const int l = gl.bitmap[row * columns + col];
                    // Values under 128 leave the target pixel as it was. From 128 up they scale
                    // the colour: a channel of 255 at value 255 gives 255 * 255 / 256 = 254.
                    if (l < 128 || px < 0 || px >= target.width)
                        continue;
                    target.pixels[size_t(py) * size_t(target.pitch) + size_t(px)] =
                        uint32_t(r * l / 256) << 16 | uint32_t(g * l / 256) << 8 |
                        uint32_t(b * l / 256);
                }
            }
        }
        pen += columns + 1;
    }
}
