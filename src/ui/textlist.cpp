/*
 * Collects text quads, filled quads and rectangles in lists of fixed capacity and draws them
 * later, one texture page at a time. The 2D queue functions append to the selected list, while the
 * 3D pair is told its list. A mark splits the text quads into two passes: FlushText draws those
 * before it and keeps them, then FlushTextSecond draws the rest and empties the list.
 * SetUpTextLists has to run first, since a list of capacity 0 refuses every text quad. The shape
 * and rotated-glyph functions at the end use no list and add straight to the open 2D batch.
 */
#include "ui/textlist.h"

#include <cmath>
#include <vector>

#include "render/batch.h"
#include "render/materials.h"
#include "render/statecache.h"
#include "render/textures.h"
#include "render/view.h"
#include "ui/charcache.h"
#include "ui/font.h"
#include "ui/text.h"

// Added to both x edges of quads in the shifted style when their corners are worked out, so a
// change also moves quads that are already queued.
float TextShiftX = 0.0f;

namespace {

// A filled quad: four free corners (interface units) in one colour.
struct FilledQuad {
    uint32_t colour = 0;
    float x[4] = {}, y[4] = {};
};
// A textured rectangle drawn with the soft round texture.
struct TextRect {
    uint32_t colour = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

}  // namespace

// The quad storage is sized to the capacity once, and count tells how many entries from the front
// are in use; queueing never reallocates it.
struct TextList {
    int32_t capacity = 0;  // 0 until the font loader sets the lists up
    int32_t count = 0;
    int32_t unknown = 0;  // quads of cached characters whose slot is 0xFFFF
    std::vector<TextQuad> quads;
    FilledQuad filled[TEXT_FILLED_MAX];
    int filledCount = 0;
    TextRect rects[TEXT_RECTS_MAX];
    int rectCount = 0;
};

namespace {

TextList lists[TEXT_LISTS];
int currentList = 0;
// One mark serves all the lists. Selecting or emptying a list leaves it alone, so DrawTextQuads
// cuts it to the count of the list it draws.
int listMark = 0;

constexpr int kFontPages = 4;
constexpr int kPagesMax = kFontPages + CACHE_PAGES_MAX;
// A cached character's cell: 62 of 64 pixel rows of a 512-pixel page.
constexpr float kCellSide = 0.125f;
constexpr float kCellRows = 62.0f / 512.0f;

bool ValidList(int index)
{
    return index >= 0 && index < TEXT_LISTS;
}

// Only the counts go back to 0. Old entries stay in storage until they are overwritten.
void EmptyQuads(TextList& list)
{
    list.count = 0;
    list.unknown = 0;
}

// Page numbers run through the font pages first and the cache pages after them: page 2 is a font
// page, page 5 is cache page 1. A material without a texture counts as missing.
Material* PageMaterial(int page)
{
    Material* m = page < kFontPages ? FontPageMaterial(page) : CachePageMaterial(page - kFontPages);
    return m && m->texture ? m : nullptr;
}

// The soft round texture of the rectangles, or none when the shared textures lack it.
Material* RectMaterial()
{
    TextureRecord* t = FindTexture("NDLCTRALPHA");
    if (!t || !t->texture)
        return nullptr;
    // An existing material is looked up first, so one is created only when the lookup finds none.
    Material* m = FindMaterial(t, 0, 0, 1, 0, nullptr);
    return m ? m : CreateMaterial(t, 0, 0, 1, 0, nullptr);
}

// The advance scales with the glyph's width in sevenths: width 7 with no extra spacing advances
// exactly w, and a spacing of 0.5 makes that 1.5 w.
float GlyphAdvance(int glyph, float w)
{
    return (Glyphs[glyph].width / 7.0f + CharacterSpacing) * w;
}

// Quads in the range [begin, end) of the list on one page, through the 2D batch. False when
// the page has quads but no texture.
bool DrawPage2D(const TextList& list, int begin, int end, int page)
{
    Material* material = nullptr;
    for (int i = begin; i < end; i++) {
        const TextQuad& q = list.quads[size_t(i)];
        if (q.page != page)
            continue;
        TextVertex v[4];
        if (!TextQuadCorners(q, v))
            continue;
        // The batch is opened at the first quad that can be drawn, so a page without any costs no
        // draw and its missing texture does not fail the flush.
        if (!material) {
            material = PageMaterial(page);
            if (!material)
                return false;
            BeginBatch2D(material);
        }
        int n[4];
        for (int k = 0; k < 4; k++)
            n[k] = AddVertex2D(v[k].x, v[k].y, v[k].s, v[k].t, v[k].colour);
        // Top left, top right, bottom right, bottom left: clockwise on the screen.
        AddQuad2D(n[0], n[2], n[3], n[1]);
        // 16-bit indices: the batch is drawn well before they could overflow.
        if (Batch2DVertexCount() >= BATCH_2D_FLUSH_VERTICES) {
            FlushBatch2D();
            BeginBatch2D(material);
        }
    }
    if (material)
        FlushBatch2D();
    return true;
}

void DrawFilledQuads(TextList& list)
{
    if (list.filledCount == 0)
        return;
    // The fill uses the solid glyph's texture, so it depends on that glyph's font page being
    // loaded.
    const Glyph& solid = Glyphs[GLYPH_SOLID];
    Material* material = PageMaterial(solid.texturePage);
    if (!material)
        return;  // kept for a later flush
    BeginBatch2D(material);
    for (int i = 0; i < list.filledCount; i++) {
        const FilledQuad& f = list.filled[i];
        const float s[4] = {solid.s1, solid.s0, solid.s1, solid.s0};
        const float t[4] = {solid.t1, solid.t1, solid.t0, solid.t0};
        int n[4];
        for (int k = 0; k < 4; k++)
            n[k] = AddVertex2D(f.x[k], f.y[k], s[k], t[k], f.colour);
        // The corners run as a strip: 1 2 3 and 3 2 4.
        AddTriangle2D(n[0], n[1], n[2]);
        AddTriangle2D(n[2], n[1], n[3]);
    }
    FlushBatch2D();
    list.filledCount = 0;
}

void DrawRects(TextList& list)
{
    if (list.rectCount == 0)
        return;
    Material* material = RectMaterial();
    if (!material)
        return;  // kept for a later flush
    BeginBatch2D(material);
    for (int i = 0; i < list.rectCount; i++) {
        const TextRect& r = list.rects[i];
        const int a = AddVertex2D(r.x0, r.y0, 0, 0, r.colour);
        const int b = AddVertex2D(r.x1, r.y0, 1, 0, r.colour);
        const int c = AddVertex2D(r.x1, r.y1, 1, 1, r.colour);
        const int d = AddVertex2D(r.x0, r.y1, 0, 1, r.colour);
        AddQuad2D(a, b, c, d);
    }
    FlushBatch2D();
    list.rectCount = 0;
}

}  // namespace

void SetUpTextLists()
{
    for (int i = 0; i < TEXT_LISTS; i++) {
        TextList& list = lists[i];
        list.capacity = TEXT_LIST_CAPACITIES[i];
        list.quads.assign(size_t(list.capacity), TextQuad{});
        EmptyQuads(list);
        list.filledCount = 0;
        list.rectCount = 0;
    }
    currentList = 0;
    listMark = 0;
}

// Zero capacity makes the text queues refuse quads until the lists are set up again. The selected
// list stays selected.
void FreeTextLists()
{
    for (TextList& list : lists) {
        list.capacity = 0;
        // Swapping with an empty vector releases the memory, which clear() alone need not do.
        // Pointers handed out by TextListQuads end here.
        std::vector<TextQuad>().swap(list.quads);
        EmptyQuads(list);
        list.filledCount = 0;
        list.rectCount = 0;
    }
    listMark = 0;
}

// Filled quads and rectangles that are still waiting stay queued, and so does the mark.
void EmptyTextLists()
{
    for (TextList& list : lists)
        EmptyQuads(list);
}

void SelectTextList(int index)
{
    if (ValidList(index))
        currentList = index;
}

int CurrentTextListIndex()
{
    return currentList;
}

int TextListCount(int index)
{
    return ValidList(index) ? lists[index].count : 0;
}

int TextListCapacity(int index)
{
    return ValidList(index) ? lists[index].capacity : 0;
}

// The pointer covers the whole capacity, but only the first TextListCount entries are queued
// quads. It holds until the lists are set up again or freed.
const TextQuad* TextListQuads(int index)
{
    return ValidList(index) ? lists[index].quads.data() : nullptr;
}

TextQuad* TextListQuadsForCache(int index)
{
    return ValidList(index) ? lists[index].quads.data() : nullptr;
}

int TextListUnknown(int index)
{
    return ValidList(index) ? lists[index].unknown : 0;
}

int TextListFilledCount(int index)
{
    return ValidList(index) ? lists[index].filledCount : 0;
}

int TextListRectCount(int index)
{
    return ValidList(index) ? lists[index].rectCount : 0;
}

void MarkTextList()
{
    listMark = lists[currentList].count;
}

int TextListMark()
{
    return listMark;
}

// Fails without queueing on an unknown glyph or a full list. The new quad starts at x, y and grows
// right by the glyph's advance and down by h.
bool QueueTextQuad(int glyph, float x, float y, float w, float h, int style, uint32_t top,
                   uint32_t bottom)
{
    TextList& list = lists[currentList];
    if (glyph < 0 || glyph >= GLYPH_COUNT || list.count >= list.capacity)
        return false;
    const Glyph& g = Glyphs[glyph];
    TextQuad& q = list.quads[size_t(list.count++)];
    // Entries are reused, so fields not set below must not keep values from an earlier quad.
    q = TextQuad{};
    q.page = uint8_t(g.texturePage);
    q.style = int8_t(style);
    q.slot = uint16_t(glyph);
    q.x0 = x;
    q.y0 = y;
    q.x1 = x + GlyphAdvance(glyph, w);
    q.y1 = y + h;
    q.top = top;
    q.bottom = bottom;
    return true;
}

bool QueueCacheQuad(const TextQuad& quad)
{
    TextList& list = lists[currentList];
    if (list.count >= list.capacity)
        return false;
    list.quads[size_t(list.count++)] = quad;
    // The count tells FlushText that characters still need a place in the cache before drawing.
    if (quad.slot == CACHE_SLOT_NONE)
        list.unknown++;
    return true;
}

// Corners 1 and 2 form the diagonal shared by both triangles, so the order is that of a strip,
// such as top left, top right, bottom left, bottom right. Corners given round the outline would
// fold the shape. A full list drops the quad silently.
void QueueQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
               uint32_t colour)
{
    TextList& list = lists[currentList];
    if (list.filledCount >= TEXT_FILLED_MAX)
        return;
    FilledQuad& f = list.filled[list.filledCount++];
    f.colour = colour;
    f.x[0] = x0, f.y[0] = y0, f.x[1] = x1, f.y[1] = y1;
    f.x[2] = x2, f.y[2] = y2, f.x[3] = x3, f.y[3] = y3;
}

// The points are opposite corners of a rectangle, not the ends of a stroke: with y0 equal to y1
// nothing has any height, so the caller supplies the thickness.
void QueueLine(float x0, float y0, float x1, float y1, uint32_t colour)
{
    TextList& list = lists[currentList];
    if (list.rectCount >= TEXT_RECTS_MAX)
        return;
    list.rects[list.rectCount++] = TextRect{colour, x0, y0, x1, y1};
}

// Works out the drawn position and texture window without changing the queued quad. The corners
// come out as top left, bottom left, top right, bottom right, which is why the callers reorder
// them. False means the slot or page is out of range and the quad is to be skipped.
bool TextQuadCorners(const TextQuad& q, TextVertex out[4])
{
    float s0, s1, t0, t1;
    if (q.page < kFontPages) {
        if (q.slot >= GLYPH_COUNT)
            return false;
        const Glyph& g = Glyphs[q.slot];
        s0 = g.s0, s1 = g.s1, t0 = g.t0, t1 = g.t1;
    } else if (q.page < kPagesMax) {
        // Slots count on across the cache pages, so the cells of the pages before are taken off.
        // Cell 10 is column 2, row 1: s0 is 0.25 and t0 is 0.125.
        const int cell = int(q.slot) - (q.page - kFontPages) * CACHE_CELLS;
        if (cell < 0 || cell >= CACHE_CELLS)
            return false;
        s0 = float(cell % 8) * kCellSide;
        s1 = s0 + float(q.pixelWidth) / 512.0f;
        t0 = float(cell / 8) * kCellSide;
        t1 = t0 + kCellRows;
    } else {
        return false;
    }
    float x0 = q.x0, x1 = q.x1, y0 = q.y0, y1 = q.y1;
    const int style = q.style;
    if (style == TEXT_STYLE_SHIFTED) {
        x0 += TextShiftX;
        x1 += TextShiftX;
    } else if (style >= 1 && style <= 100) {
        // Cut the top: the window and the quad both lose style percent from their top. The
        // queued quad keeps its height, so a list drawn again is cut by the same amount.
        const float k = float(style) / 100.0f;
        t0 += (t1 - t0) * k;
        y0 += (y1 - y0) * k;
    } else if (style >= -100 && style <= -1) {
        // Negative styles keep the top part instead. For a quad from 100 to 120, style 25 draws
        // 105 to 120 and style -25 draws 100 to 105, so the two meet without a gap.
        const float k = float(-style) / 100.0f;
        t1 = t0 + (t1 - t0) * k;
        y1 = y0 + (y1 - y0) * k;
    }
    out[0] = TextVertex{x0, y0, s0, t0, q.top};
    out[1] = TextVertex{x0, y1, s0, t1, q.bottom};
    out[2] = TextVertex{x1, y0, s1, t0, q.top};
    out[3] = TextVertex{x1, y1, s1, t1, q.bottom};
    return true;
}

// With the mark at 30 and 50 quads, mode 1 draws quads 0 to 29, mode 2 draws 30 to 49 and any
// other mode draws all. Except in mode 1, the whole list is emptied afterwards, including quads
// outside the drawn range. Filled quads and rectangles ignore the mark and go out with whichever
// pass comes next.
void DrawTextQuads(int pageCount, int mode)
{
    TextList& list = lists[currentList];
    if (pageCount > kPagesMax)
        pageCount = kPagesMax;
    const int mark = listMark < list.count ? listMark : list.count;
    const int begin = mode == 2 ? mark : 0;
    const int end = mode == 1 ? mark : list.count;
    for (int page = 0; page < pageCount; page++)
        if (!DrawPage2D(list, begin, end, page))
            return;  // the list keeps everything until a flush gets through
    if (mode != 1)
        EmptyQuads(list);
    DrawFilledQuads(list);
    DrawRects(list);
}

void FlushText()
{
    TextList& list = lists[currentList];
    if (list.unknown > 0) {
        AddUnknown(CountCachePages());
        list.unknown = 0;
    }
    // Counted after AddUnknown, so that a page it opened is drawn in this flush.
    DrawTextQuads(CountCachePages() + kFontPages, 1);
}

// Has to follow FlushText: quads before the mark are not drawn here but are emptied with the rest.
void FlushTextSecond()
{
    DrawTextQuads(CountCachePages() + kFontPages, 2);
    CacheEndFrame();
}

// Here the quad extends towards smaller y, the reverse of QueueTextQuad, and a mirrored one runs
// towards smaller x. The list is named by the caller, so the selected one is not touched.
void QueueTextQuad3D(int glyph, int list, float x, float y, float w, float h, uint32_t colour,
                     int mirrored)
{
    if (!ValidList(list) || glyph < 0 || glyph >= GLYPH_COUNT)
        return;
    TextList& l = lists[list];
    if (l.count >= l.capacity)
        return;
    const Glyph& g = Glyphs[glyph];
    const float advance = GlyphAdvance(glyph, w);
    TextQuad& q = l.quads[size_t(l.count++)];
    q = TextQuad{};
    q.page = uint8_t(g.texturePage);
    q.slot = uint16_t(glyph);
    q.x0 = x;
    q.y0 = y;
    q.x1 = mirrored ? x - advance : x + advance;
    q.y1 = y - h;
    q.top = q.bottom = colour;
}

// Draws the named list whole, whatever the mark, at one depth z and empties it. The view transform
// is reset for the drawing, so each way out after that has to set ViewMatrixF again.
void FlushText3D(int list, float z, int mirrored)
{
    if (!ValidList(list))
        return;
    TextList& l = lists[list];
    const int pageCount = CountCachePages() + kFontPages;
    ResetViewTransform();
    for (int page = 0; page < pageCount && page < kPagesMax; page++) {
        Material* material = nullptr;
        for (int i = 0; i < l.count; i++) {
            const TextQuad& q = l.quads[size_t(i)];
            if (q.page != page)
                continue;
            TextVertex v[4];
            if (!TextQuadCorners(q, v))
                continue;
            if (!material) {
                material = PageMaterial(page);
                if (!material) {
                    // The text was drawn in this transform or not at all: its quads go, or
                    // the next 3D text would show them in its own place.
                    EmptyQuads(l);
                    SetViewTransform(ViewMatrixF);
                    return;
                }
                BeginBatch3D(material);
            }
            int n[4];
            for (int k = 0; k < 4; k++)
                n[k] = AddVertex3D(v[k].x, v[k].y, z, v[k].s, v[k].t, v[k].colour);
            // x0y0, x1y0, x1y1, x0y1; reversed when mirrored, so the quads face the mirror.
            if (mirrored)
                AddQuad3D(n[1], n[3], n[2], n[0]);
            else
                AddQuad3D(n[0], n[2], n[3], n[1]);
            if (PoolVertexCount(POOL_B) >= BATCH_2D_FLUSH_VERTICES) {
                FlushBatch3D();
                BeginBatch3D(material);
            }
        }
        if (material)
            FlushBatch3D();
    }
    EmptyQuads(l);
    SetViewTransform(ViewMatrixF);
}

// A fan round one centre vertex, added to the batch the caller has open. keepRound scales only the
// vertical radius by the screen's aspect.
void FillCircle(int segments, float x, float y, float radius, uint32_t colour, int keepRound)
{
    if (segments < 1)
        return;
    const float rv = keepRound ? radius * TextScreen.aspect : radius;
    const int centre = AddVertex2D(x, y, 0, 0, colour);
    const int first = AddVertex2D(x + radius, y, 0, 0, colour);
    int previous = first;
    const float step = 6.2831855f / float(segments);
    for (int i = 1; i <= segments; i++) {
        // The last segment reuses the first rim vertex, which closes the circle exactly instead of
        // relying on the cosine and sine of a full turn. With 4 segments, new vertices come at 90,
        // 180 and 270 degrees.
        int rim = first;
        if (i < segments) {
            const float a = step * float(i);
            rim = AddVertex2D(x + radius * std::cos(a), y - rv * std::sin(a), 0, 0, colour);
        }
        AddTriangle2D(centre, rim, previous);
        previous = rim;
    }
}

void FillRect(float x, float y, float halfWidth, float halfHeight, uint32_t colour, int keepSquare)
{
    const float hh = keepSquare ? halfHeight * TextScreen.aspect : halfHeight;
    const int a = AddVertex2D(x - halfWidth, y - hh, 0, 0, colour);
    const int b = AddVertex2D(x + halfWidth, y - hh, 1, 0, colour);
    const int c = AddVertex2D(x + halfWidth, y + hh, 1, 1, colour);
    const int d = AddVertex2D(x - halfWidth, y + hh, 0, 1, colour);
    AddQuad2D(a, b, c, d);
}

// Opens the batch for DrawGlyphRotated on the page of this glyph; glyphs drawn before
// EndGlyphQuads have to be on the same page, since the texture is not changed between them. An
// out-of-range glyph selects page 0.
void BeginGlyphQuads(int glyph, int blend)
{
    if (blend)
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
    const int page = glyph >= 0 && glyph < GLYPH_COUNT ? Glyphs[glyph].texturePage : 0;
    BeginBatch2D(FontPageMaterial(page));
}

void DrawGlyphRotated(int glyph, float x, float y, float size, uint32_t colour, float angle,
                      int keepSquare)
{
    if (glyph < 0 || glyph >= GLYPH_COUNT)
        return;
    const Glyph& g = Glyphs[glyph];
    // Taking off 45 degrees turns the angle into the direction of a corner, so size is the
    // distance from centre to corner, not half a side. At angle 0 and size 10 the sides lie about
    // 7.07 from the centre.
    const float m = std::sin(angle - 0.78539816f), c = std::cos(angle - 0.78539816f);
    const float sv = keepSquare ? size * TextScreen.aspect : size;
    const int a = AddVertex2D(x - size * m, y - sv * c, g.s0, g.t0, colour);
    const int b = AddVertex2D(x + size * c, y - sv * m, g.s0, g.t1, colour);
    const int d = AddVertex2D(x - size * c, y + sv * m, g.s1, g.t0, colour);
    const int e = AddVertex2D(x + size * m, y + sv * c, g.s1, g.t1, colour);
    AddTriangle2D(a, b, d);
    AddTriangle2D(d, b, e);
}

void EndGlyphQuads(int blend)
{
    // The flush comes before blending is switched off, because the batched quads still need it.
    // Pass the same blend value as to BeginGlyphQuads.
    FlushBatch2D();
    if (blend)
        SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
}
