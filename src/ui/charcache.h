// The character cache: characters of the double-byte code pages, drawn by the system's fonts
// into 512 x 512 cache pages of 64 cells (64 x 64 pixels each) when first shown.
#pragma once

#include <cstdint>

struct FontMapEntry;
struct Material;
struct TextureRecord;
class FontSource;

constexpr int CACHE_PAGES_MAX = 64;
constexpr int CACHE_CELLS = 64;  // per page; cell c of page p has the slot p x 64 + c
constexpr uint16_t CACHE_SLOT_NONE = 0xFFFF;
constexpr int CACHE_PAGE_SIDE = 512;  // pixels; 8 x 8 cells
constexpr int CACHE_CELL_SIDE = 64;   // pixels
constexpr int CACHE_CELL_INK = 62;    // rows and columns of a cell that hold the character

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

// The Asian character sets, in this order (set index j): Japanese, Traditional Chinese,
// Simplified Chinese, Korean.
constexpr int CHARSET_COUNT = 4;
// The code page index (font table) of each set: J, H, S, K.
inline constexpr int kCharsetCodePage[CHARSET_COUNT] = {4, 7, 8, 9};
// Names of the sets in the log.
inline constexpr const char* kCharsetNames[CHARSET_COUNT] = {"SHIFTJIS", "CHINESEBIG5", "GB2312",
                                                             "HANGUL"};

constexpr int FONT_FACE_NAME_MAX = 64;  // bytes, terminator included
// The face chosen for a character set and its weight; kept in the configuration file
// ("FN_J " .. "FN_K ", "FW_J " .. "FW_K ").
struct FontChoice {
    int32_t weight = 600;  // 100..900
    char face[FONT_FACE_NAME_MAX] = {};
};
extern FontChoice FontChoices[CHARSET_COUNT];

// The ranked faces of one character set while a face is chosen.
constexpr int FACE_LIST_MAX = 76;
struct FaceListEntry {
    uint8_t rank = 0;  // 3 the chosen face, 2 sans-serif, 1 monospace, 0 other
    char name[FONT_FACE_NAME_MAX] = {};
};
struct FaceList {
    FaceListEntry entries[FACE_LIST_MAX];
    int count = 0;
    int chosen = 0;
};
extern FaceList CharsetFaces;

// Where the faces come from (the system's fonts unless set; null sets them back). Tests and
// runs that must not depend on the installed fonts give another source.
void SetCharFontSource(FontSource* source);
// At font loading: every set's face chosen and opened, or the set marked not available;
// the log says which sets have no face.
void SetUpCharsetFonts();
// 1 when the set has at least one face: CharsetFaces ranked, its chosen entry the one named
// like the set's chosen face (else entry 0).
int EnumCharsetFonts(int set);
void FreeFontList();
// Opens the chosen face of CharsetFaces for the set at its weight and measures it; also when
// the user picks another face or weight.
void CreateCharsetFont(int set);
// Renders one UTF-16 character in the set's face; first and last inked rows (first stays as
// given while no row holds ink). 1 when a row holds ink.
int RenderCharImage(int set, uint16_t character, int* first, int* last);

// A page with free cells (or a new one); -1 when none can be had.
int GetCachePage(int pageCount);
// The first cell of lowest age on the page; -1 when every cell is shown in this frame.
int FindOldCacheSlot(int page);
void AgeCacheSlots(int page);
// Releases every cache page's texture (the pages keep their cells).
void FreeCharCacheImages();
// Forgets every cache page (its texture left to the texture cache), every measured width and
// cell of the double-byte pages, and empties the text lists.
void ClearCharCache();

// One cell of a cache page. Age: 0 never used, 255 shown in this frame, 254 in the previous
// one, lower older; a used cell never ages below 1.
struct CacheSlot {
    uint16_t dbPage = 0;
    uint8_t trail = 0;  // trail byte - 64
    uint8_t age = 0;
};
struct CachePage {
    uint16_t inUse = 0;  // cells shown in this frame
    TextureRecord* texture = nullptr;
    Material* material = nullptr;
    CacheSlot slots[CACHE_CELLS];
};
// The page record, null past the pages made.
const CachePage* CachePageRecord(int page);
