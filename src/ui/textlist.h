// Text quad lists: DrawString queues one quad per character, and a flush draws the list grouped
// by texture page through the 2D batch. List 0 is the interface's for the frame (4096 quads),
// list 1 serves panels that draw their text at once (96), list 2 holds one 3D text (96).
#pragma once

#include <cstdint>

struct Glyph;

enum : int { TEXT_PAGE_UNDRAWABLE = 255 };
enum : int8_t { TEXT_STYLE_SHIFTED = 127, TEXT_STYLE_3D_PLACEHOLDER = 126 };

struct TextQuad {
    uint8_t page = 0;  // 0..3 font texture, 4 + n cache page n, 255 waiting for the cache
    int8_t style = 0;  // 0 plain, 1..100 cut off the top, -1..-100 keep the top, 127 shifted
    uint16_t slot = 0;
    uint16_t dbPage = 0;
    uint8_t trail = 0;  // trail byte - 64
    uint8_t pixelWidth = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t top = 0, bottom = 0;  // packed colours
};

struct TextList;
constexpr int TEXT_LISTS = 3;
constexpr int TEXT_LIST_INTERFACE = 0, TEXT_LIST_PANEL = 1, TEXT_LIST_3D = 2;
constexpr int TEXT_LIST_CAPACITIES[TEXT_LISTS] = {4096, 96, 96};
constexpr int TEXT_FILLED_MAX = 256;
constexpr int TEXT_RECTS_MAX = 8;

// Horizontal offset of style-127 quads (titles), interface units.
extern float TextShiftX;

// Capacities and arrays (the font loader calls it); FreeTextLists at shutdown.
void SetUpTextLists();
void FreeTextLists();
// Every list's quads dropped (count and unknown count 0), its storage kept.
void EmptyTextLists();
void SelectTextList(int index);
int CurrentTextListIndex();
int TextListCount(int index);
// 0 until SetUpTextLists.
int TextListCapacity(int index);
const TextQuad* TextListQuads(int index);
// The same quads for the character cache, which gives waiting quads their cells.
TextQuad* TextListQuadsForCache(int index);
// Quads of cached characters still waiting for their cell (slot 0xFFFF).
int TextListUnknown(int index);
int TextListFilledCount(int index);
int TextListRectCount(int index);
void MarkTextList();
int TextListMark();
// Appends a font quad; false when the list is full.
bool QueueTextQuad(int glyph, float x, float y, float w, float h, int style, uint32_t top,
                   uint32_t bottom);
// Appends a quad of a cached character (the character cache); false when full.
bool QueueCacheQuad(const TextQuad& quad);
void QueueQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
               uint32_t colour);
void QueueLine(float x0, float y0, float x1, float y1, uint32_t colour);
void FlushText();
void FlushTextSecond();
void DrawTextQuads(int pageCount, int mode);

// One corner of a queued quad as the flush draws it (interface units, texture coordinates).
struct TextVertex {
    float x = 0, y = 0, s = 0, t = 0;
    uint32_t colour = 0;
};
// The four corners (x0 y0, x0 y1, x1 y0, x1 y1) of a quad with its texture window and style
// applied; false for a quad that has no window (waiting for the cache, or a bad slot).
bool TextQuadCorners(const TextQuad& quad, TextVertex out[4]);
int CountCachePages();

void DrawText3D(const char* text, float x, float y, float z, float w, float h, uint32_t colour,
                int mirrored, int codePage);
void FlushText3D(int list, float z, int mirrored);
void QueueTextQuad3D(int glyph, int list, float x, float y, float w, float h, uint32_t colour,
                     int mirrored);

void FillCircle(int segments, float x, float y, float radius, uint32_t colour, int keepRound);
void FillRect(float x, float y, float halfWidth, float halfHeight, uint32_t colour, int keepSquare);
void BeginGlyphQuads(int glyph, int blend);
void DrawGlyphRotated(int glyph, float x, float y, float size, uint32_t colour, float angle,
                      int keepSquare);
void EndGlyphQuads(int blend);
