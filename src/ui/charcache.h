// The character cache: characters of the double-byte code pages, drawn by the system's fonts
// into 512 x 512 cache pages of 64 cells (64 x 64 pixels each) when first shown.
#pragma once

#include <cstdint>

struct FontMapEntry;
struct Material;

constexpr int CACHE_PAGES_MAX = 64;
constexpr int CACHE_CELLS = 64;  // per page; cell c of page p has the slot p x 64 + c
constexpr uint16_t CACHE_SLOT_NONE = 0xFFFF;

// The look of the character of a lead byte's map entry (in the current font table) and its
// trail byte: the glyph slot to show instead (95 or 175), or -1 for a character of the cache,
// whose width in pixels, width in design units and cache slot (CACHE_SLOT_NONE while not
// rendered yet) are written out.
int CharWidth(const FontMapEntry& entry, uint8_t trail, uint8_t* widthByte, float* widthUnits,
              uint16_t* slot);
// Renders the characters of the current text list that wait for a cell.
void AddUnknown(int pageCount);
// The material of cache page n; null while it has none.
Material* CachePageMaterial(int page);
// The cell of the slot is shown in this frame: it is not reused before the frame ends.
void CacheMarkUsed(uint16_t slot);
// End of the frame for the cache: cells used in it become the previous frame's.
void CacheEndFrame();
