// The vector font: 544 glyphs drawn from points, triangles, dots and curve bands, the byte maps
// of each code page, the double-byte pages of the Asian code pages, and the four font textures
// the glyphs are rasterised into once ("FONT0AONLY" .. "FONT3AONLY").
//
// Design units: a glyph cell is 7 units wide; y runs from 0 at the bottom to 9 at the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Material;

constexpr int GLYPH_COUNT = 544;
// Glyph slots with a fixed role.
enum : int {
    GLYPH_BLANK = 0,         // never drawn, still advances
    GLYPH_CURSOR = 92,       // the text cursor
    GLYPH_REPLACEMENT = 95,  // a character that cannot be shown
    GLYPH_DB_UNKNOWN = 175,  // a double-byte character whose width cannot be measured
    GLYPH_SOLID = 411,       // solid: its texture window serves filled quads
};
// The check mark drawn by colour boxes and flag rows.
extern int GlyphMark;

struct GlyphSegment {
    uint8_t a = 0, b = 0;  // point indices
    uint8_t unused[2] = {};
    float angle = 0;  // atan2 of b - a, radians
};
struct GlyphTriangle {
    uint8_t p[3] = {};
    uint8_t unused = 0;
};
struct GlyphDot {
    uint8_t point = 0, unused = 0;
    uint8_t rx = 0, ry = 0;  // radii in tenths of a design unit
};
struct GlyphCurve {
    uint8_t segA = 0, segB = 0;    // segment indices
    uint8_t flagA = 0, flagB = 0;  // orientation flags, 0 or 1
    float p[2] = {}, q[2] = {};    // start and end points
    float da[2] = {}, db[2] = {};  // scaled directions of the two segments
    float pairA[2] = {};           // slant angles of band edge 0 (radians, from the file)
    float edge0[4] = {};           // cubic coefficients a3, a2, a1, a0 of edge 0
    float pairB[2] = {};           // slant angles of band edge 1
    float edge1[4] = {};
};

struct Glyph {
    std::vector<float> points;  // x, y pairs in design units
    std::vector<GlyphSegment> segments;
    std::vector<GlyphTriangle> triangles;
    std::vector<GlyphDot> dots;
    std::vector<GlyphCurve> curves;
    int32_t pixelWidth = 1;  // columns of the small bitmap, 1..9
    float width = 1.0f;      // advance in design units
    int32_t texturePage = 0;
    float s0 = 0, s1 = 0, t0 = 0, t1 = 0;  // texture window
    uint8_t bitmap[100] = {};              // 11 rows of pixelWidth intensities, top row first
    int PointCount() const { return int(points.size() / 2); }
    // Frees the lists and returns the glyph to empty.
    virtual void Clear();
    virtual ~Glyph() = default;
};
extern Glyph Glyphs[GLYPH_COUNT];

// Map entry flags.
enum : uint8_t { FONTMAP_LEAD_PAGE = 0x10, FONTMAP_LEAD_NO_PAGE = 0x20 };
struct FontMapEntry {
    uint16_t slot = 0;   // glyph slot, or the double-byte page of a lead byte
    uint8_t accent = 0;  // accent glyph slot, 0 none
    uint8_t flags = 0;
};
struct FontTable {
    uint16_t codePage = 0;     // Windows code page number
    uint8_t notAvailable = 0;  // double-byte page whose system font could not be made
    void* font = nullptr;      // system font of a double-byte page (character cache)
    int32_t charsetIndex = -1;
    int32_t height = 0;
    float top = 0, bottom = 0;  // extents of cached characters
    FontMapEntry map[224];      // bytes 32 to 255
    const FontMapEntry& Entry(uint8_t byte) const { return map[byte < 32 ? 0 : byte - 32]; }
};
struct DbEntry {
    int16_t unit = 0;  // UTF-16 code unit, 0 none
    uint16_t cacheSlot = 0xFFFF;
    uint8_t pixelWidth = 0;  // 0 not measured, 255 failed
};
struct DbPage {
    FontTable* owner = nullptr;
    DbEntry entries[192];  // trail bytes 64 to 255
};

// Tables and pages of the loaded font file. FontTableCount counts every table of the file;
// those in use (letters, searches by number) are the first FONT_CODE_PAGES.
constexpr int FONT_CODE_PAGES = 10;
constexpr int FONT_TABLES_MAX = 64;  // more in a file is refused
constexpr int FONT_DB_PAGES_MAX = 1024;
extern std::vector<FontTable> FontTables;
extern std::vector<DbPage> DbPages;
inline constexpr char kCodePageLetters[] = "LETBJCGHSK";
// The code pages in use: min(table count, 10).
int FontCodePagesInUse();
// The current table (every measure and draw selects its own first); never null once a font
// is loaded, a table of blanks before.
extern const FontTable* CurrentFontTable;
extern int CurrentFontIndex;

// 1 on success; 0 when the file cannot be opened, has the wrong magic or version, or is
// malformed (the reader says which in the message list). On success the text lists are
// prepared too.
int LoadFontFile(const char* path);
// Reads a font file image (tests and the fuzz target); same result as LoadFontFile.
int LoadFontImage(const uint8_t* data, size_t size);
void SelectFontSet(int index);
// The bounded index into out without selecting, when out is given; else selects.
void SelectFontSetOut(int index, int* out);
// Rasterises every glyph into the four font textures (device needed).
void BuildFontTextures();
// The drawing behind BuildFontTextures: every glyph's page and window, and pages[0..3] as
// 1024 x 1024 coverage (255 where a glyph is, else 0). Returns the pages drawn.
constexpr int FONT_PAGE_SIDE = 1024;
int DrawFontPages(std::vector<uint8_t>* pages);
void ClearFontTextures();
// The material of font texture page 0..3; null when not built.
Material* FontPageMaterial(int page);
// Fills the glyph into the current soft surface (see BeginSoftSurface): position and cell in
// surface units (-1..1 across the surface).
void RasterGlyph(const Glyph& glyph, float x, float y, float cellWidth, float cellHeight,
                 uint16_t value);
// Frees the tables, pages and glyph lists (at shutdown).
void FreeFont();

// Width, pixel width, segment angles and curve bands of one slot of Glyphs (the loader runs it
// for every slot once the file is read; a slot above 95 without points takes glyph 95's width).
void GlyphMetrics(int slot);
// The band geometry of one curve of the glyph from its two segments (angles already set).
void CurveSetup(const Glyph& glyph, GlyphCurve& curve);
// Steps of a curve band when rasterised (BuildFontTextures sets 7).
extern int CurveStepCount;
// The font file's frame: the only version read, and the magic.
constexpr int FONT_FILE_VERSION = 251;
inline constexpr char kFontFileMagic[] = "KDCHAR";

// The system fonts of the Asian code pages (character cache).
// The four Asian font weights back to their defaults (before the configuration is read).
void ResetFontFaces();
// Releases the character renderer, the text lists and the font (at shutdown).
void ReleaseFontDC();
