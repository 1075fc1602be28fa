/*
 * Loads a vector font, measures its glyphs and draws them into texture pages. LoadFontFile and
 * LoadFontImage check the header and hand over to LoadFontBody, which reads into a PendingFont,
 * swaps it into the globals Glyphs, FontTables and DbPages, and then runs GlyphMetrics and
 * CurveSetup. BuildFontTextures has DrawFontPages lay the glyphs out with RasterGlyph on a soft
 * surface and turns the resulting coverage into materials that FontPageMaterial hands out. Drawing
 * uses the widths and curve bands computed at load, so a font must be loaded before its textures
 * are built. CurrentFontTable points into FontTables and has to be selected again when that vector
 * changes.
 */
#include "ui/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/datafile.h"
#include "core/log.h"
#include "core/messages.h"
#include "render/device.h"
#include "render/materials.h"
#include "render/pictures.h"
#include "render/softfill.h"
#include "render/textures.h"
#include "render/view.h"
#include "ui/text.h"
#include "ui/textlist.h"

Glyph Glyphs[GLYPH_COUNT];
int GlyphMark = 96;
// CurrentFontTable and DbPage::owner point at elements of this vector, so growing or clearing it
// outside LoadFontBody and FreeFont would leave them dangling.
std::vector<FontTable> FontTables;
std::vector<DbPage> DbPages;
int CurveStepCount = 7;

namespace {

// Before a font is loaded every byte shows the blank glyph.
const FontTable kBlankTable{};

}  // namespace

const FontTable* CurrentFontTable = &kBlankTable;
int CurrentFontIndex = 0;

namespace {

constexpr int kMapEntries = 224;  // bytes 32 to 255
constexpr int kDbEntries = 192;   // trail bytes 64 to 255
// Room for 11 rows of at most 9 columns, 99 bytes; GlyphMetrics caps pixelWidth at 9 to match.
constexpr int kGlyphBitmapBytes = 100;
constexpr int kTextureSide = 1024;  // drawn; stored halved
constexpr int kFontPages = 4;

// An entry is null until its page has been built, and stays null if its texture could not be made.
Material* fontPages[kFontPages] = {};

// Glyph records read from a file before they replace the loaded font: a bad file leaves the
// font as it was.
struct PendingFont {
    std::vector<Glyph> glyphs;  // the file's slots; the rest stay empty
    std::vector<FontTable> tables;
    std::vector<DbPage> pages;
};

void ReportFontError(const char* what)
{
    char line[160];
    std::snprintf(line, sizeof line, "Font file : %s", what);
    AddMessage(line, MSG_COLOUR_ERROR);
    LogText(line);
}

bool Finite(float v)
{
    return std::isfinite(v);
}

// One glyph record; false with the reason in *why.
bool ReadGlyphRecord(DataFile& f, Glyph& g, const char** why)
{
    const int32_t pointCount = ReadInt(f);
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // one. A point is two floats, so 8 bytes: 10 points need 80 bytes left in the file. The test
    // comes before the resize, so a bad count cannot ask for a huge list.
    if (!DataFileOk(f) || pointCount < 0 || uint64_t(pointCount) * 8 > DataFileRemaining(f)) {
        *why = "point count beyond the data";
        return false;
    }
    g.points.resize(size_t(pointCount) * 2);
    for (float& v : g.points) {
        v = ReadFloat(f);
        if (!Finite(v)) {
            *why = "point is not a finite number";
            return false;
        }
    }
    // The four declarators are evaluated left to right, which matches the order of the count bytes
    // in the file.
    const int segments = ReadByte(f), triangles = ReadByte(f), dots = ReadByte(f),
              curves = ReadByte(f);
    // Segments, triangles and dots take 4 bytes each; a curve takes 4 bytes and four floats, 20 in
    // all. With 2 segments, 1 triangle, 0 dots and 1 curve the record still needs 12 + 20 + 100 =
    // 132 bytes.
    if (!DataFileOk(f) ||
        uint64_t(segments + triangles + dots) * 4 + uint64_t(curves) * 20 + kGlyphBitmapBytes >
            DataFileRemaining(f)) {
        *why = "glyph records beyond the data";
        return false;
    }
    // Indices are single bytes, so shapes can only reach the first 256 points of a glyph; later
    // points still count towards its width.
    auto pointOk = [&](int index) { return index < pointCount; };
    g.segments.resize(size_t(segments));
    for (GlyphSegment& s : g.segments) {
        s.a = uint8_t(ReadByte(f));
        s.b = uint8_t(ReadByte(f));
        s.unused[0] = uint8_t(ReadByte(f));
        s.unused[1] = uint8_t(ReadByte(f));
        if (!pointOk(s.a) || !pointOk(s.b)) {
            *why = "segment point index out of range";
            return false;
        }
    }
    g.triangles.resize(size_t(triangles));
    for (GlyphTriangle& t : g.triangles) {
        for (uint8_t& p : t.p) {
            p = uint8_t(ReadByte(f));
            if (!pointOk(p)) {
                *why = "triangle point index out of range";
                return false;
            }
        }
        t.unused = uint8_t(ReadByte(f));
    }
    g.dots.resize(size_t(dots));
    for (GlyphDot& d : g.dots) {
        d.point = uint8_t(ReadByte(f));
        d.unused = uint8_t(ReadByte(f));
        d.rx = uint8_t(ReadByte(f));
        d.ry = uint8_t(ReadByte(f));
        if (!pointOk(d.point)) {
            *why = "dot point index out of range";
            return false;
        }
    }
    g.curves.resize(size_t(curves));
    for (GlyphCurve& c : g.curves) {
        // Only the indices, flags and slants come from the file. The end points, directions and
        // cubic coefficients stay zero until CurveSetup fills them in.
        c = GlyphCurve{};
        c.segA = uint8_t(ReadByte(f));
        c.segB = uint8_t(ReadByte(f));
        c.flagA = uint8_t(ReadByte(f));
        c.flagB = uint8_t(ReadByte(f));
        for (float& v : c.pairA)
            v = ReadFloat(f);
        for (float& v : c.pairB)
            v = ReadFloat(f);
        if (c.segA >= segments || c.segB >= segments) {
            *why = "curve segment index out of range";
            return false;
        }
        if (!Finite(c.pairA[0]) || !Finite(c.pairA[1]) || !Finite(c.pairB[0]) ||
            !Finite(c.pairB[1])) {
            *why = "curve slant is not a finite number";
            return false;
        }
    }
    ReadBytes(f, g.bitmap, kGlyphBitmapBytes);
    if (!DataFileOk(f)) {
        *why = "glyph beyond the data";
        return false;
    }
    return true;
}

// The whole file after its header into pending; false with the reason in *why.
bool ReadFontBody(DataFile& f, PendingFont& font, const char** why)
{
    const int32_t glyphCount = ReadInt(f);
    if (!DataFileOk(f) || glyphCount < 0 || glyphCount > GLYPH_COUNT) {
        *why = "glyph count out of range (0 to 544)";
        return false;
    }
    // Each record takes at least 108 bytes: a count that the data cannot hold is refused
    // before the records are made.
    if (uint64_t(glyphCount) * 108 > DataFileRemaining(f)) {
        *why = "glyph records beyond the data";
        return false;
    }
    // The 108 bytes are the point count (4), the four shape counts (4) and the bitmap (100), which
    // is what a glyph without points or shapes occupies.
    font.glyphs.resize(size_t(glyphCount));
    for (int slot = 0; slot < glyphCount; slot++)
        if (!ReadGlyphRecord(f, font.glyphs[size_t(slot)], why))
            return false;

    const int32_t tableCount = ReadInt(f);
    if (!DataFileOk(f) || tableCount < 0 || tableCount > FONT_TABLES_MAX) {
        *why = "code page count out of range";
        return false;
    }
    // A table is a 4-byte code page number and 224 entries of 4 bytes, 900 bytes in all.
    if (uint64_t(tableCount) * (4 + kMapEntries * 4) > DataFileRemaining(f)) {
        *why = "code page tables beyond the data";
        return false;
    }
    font.tables.resize(size_t(tableCount));
    for (FontTable& t : font.tables) {
        t.codePage = uint16_t(ReadInt(f));
        for (FontMapEntry& e : t.map) {
            e.slot = uint16_t(ReadWord(f));
            e.accent = uint8_t(ReadByte(f));
            e.flags = uint8_t(ReadByte(f));
        }
    }

    const int32_t pageCount = ReadInt(f);
    if (!DataFileOk(f) || pageCount < 0 || pageCount > FONT_DB_PAGES_MAX) {
        *why = "double-byte page count out of range";
        return false;
    }
    // A page holds 192 two-byte units, 384 bytes; the owner and the cache fields are not in the
    // file.
    if (uint64_t(pageCount) * kDbEntries * 2 > DataFileRemaining(f)) {
        *why = "double-byte pages beyond the data";
        return false;
    }
    font.pages.resize(size_t(pageCount));
    for (DbPage& p : font.pages)
        for (DbEntry& e : p.entries) {
            e.unit = int16_t(ReadWord(f));
            e.cacheSlot = 0xFFFF;
            e.pixelWidth = 0;
        }
    if (!DataFileOk(f)) {
        *why = "file ends early";
        return false;
    }

    // The map's references: glyph slots of single-byte characters, pages of lead bytes.
    for (const FontTable& t : font.tables)
        for (const FontMapEntry& e : t.map) {
            // This check has to wait until the pages are read, because they follow the tables in
            // the file. A glyph slot is held against GLYPH_COUNT and not the file's own count,
            // since slots the file does not fill still exist as empty glyphs. The accent is a
            // byte, at most 255, so it is always a valid slot.
            if (e.flags & FONTMAP_LEAD_PAGE) {
                if (e.slot >= pageCount) {
                    *why = "lead byte names a double-byte page that is not there";
                    return false;
                }
            } else if (!(e.flags & FONTMAP_LEAD_NO_PAGE) && e.slot >= GLYPH_COUNT) {
                *why = "map names a glyph slot above 543";
                return false;
            }
        }
    return true;
}

void SwapGlyph(Glyph& a, Glyph& b)
{
    // Glyph declares its destructor and so has no implicit move: a std::swap of whole glyphs would
    // copy the lists. Swapping member by member only exchanges their buffers. A member added to
    // Glyph must be added here too, or it is lost on load.
    std::swap(a.points, b.points);
    std::swap(a.segments, b.segments);
    std::swap(a.triangles, b.triangles);
    std::swap(a.dots, b.dots);
    std::swap(a.curves, b.curves);
    std::swap(a.pixelWidth, b.pixelWidth);
    std::swap(a.width, b.width);
    std::swap(a.texturePage, b.texturePage);
    std::swap(a.s0, b.s0);
    std::swap(a.s1, b.s1);
    std::swap(a.t0, b.t0);
    std::swap(a.t1, b.t1);
    std::swap(a.bitmap, b.bitmap);
}

int LoadFontBody(DataFile& f)
{
    PendingFont font;
    const char* why = nullptr;
    // Nothing global has been touched yet, so a refused file returns here with the old font still
    // in use. The file is closed on both paths, which is why the callers do not close it after
    // this call.
    if (!ReadFontBody(f, font, &why)) {
        CloseDataFile(f);
        ReportFontError(why);
        return 0;
    }
    CloseDataFile(f);

    // Empties the slots beyond the file's count as well, and moves CurrentFontTable to the blank
    // table before the vector it pointed into is replaced.
    FreeFont();
    for (size_t slot = 0; slot < font.glyphs.size(); slot++)
        SwapGlyph(Glyphs[slot], font.glyphs[slot]);
    FontTables = std::move(font.tables);
    DbPages = std::move(font.pages);
    // Slots go upwards because an empty slot above 95 copies the width of glyph 95, which must be
    // measured by then.
    for (int slot = 0; slot < GLYPH_COUNT; slot++)
        GlyphMetrics(slot);
    // Owners are set once the tables are in their final place, because they are pointers into
    // FontTables. Only bytes from 128 up are looked at; byte 128 is map entry 96. If two tables
    // name the same page, the later one becomes its owner.
    for (FontTable& t : FontTables)
        for (int b = 128; b < 256; b++) {
            const FontMapEntry& e = t.map[b - 32];
            if (e.flags & FONTMAP_LEAD_PAGE)
                DbPages[e.slot].owner = &t;
        }
    // Leaves the blank table for table 0; with a file that holds no tables the blank one stays
    // selected.
    SelectFontSet(0);
    SetUpTextLists();
    return 1;
}

// Round to nearest, halves to the even neighbour (the default rounding mode).
int32_t RoundHalfEven(double v)
{
    return int32_t(std::nearbyint(v));
}

// Quarter-pixel coordinates stay within a few surfaces of the bitmap: a point far outside
// (a bad outline, an extreme curve slant) cannot overflow the fill's arithmetic, and the fill
// walks at most that far.
int32_t QuarterPixel(double v, int side)
{
    // For a 1024 surface the limit is 65536 quarter pixels, 16 times the surface's 4096.
    const double limit = 64.0 * std::max(side, 1);
    // Written as a negated comparison so that a NaN also ends up here instead of reaching the
    // integer conversion.
    if (!(v > -limit))
        return int32_t(-limit);
    if (v > limit)
        return int32_t(limit);
    return RoundHalfEven(v);
}

// Maps design units to quarter pixels of the soft surface for one glyph cell. With a cell 320 wide
// at origin 32, x = 3.5 gives 160 + 32 = 192, which is pixel 48.
struct CellMap {
    double originX = 0, originY = 0;  // quarter pixels
    double width = 0, height = 0;     // quarter pixels
    int side = 0;
    int32_t X(double px) const
    {
        return QuarterPixel(std::nearbyint(width * px / 7.0) + originX, side);
    }
    int32_t Y(double py) const
    {
        // The flip turns the font's upward y into the surface's downward one: y = 9 lands on
        // originY, y = 0 a full cell height below it.
        return QuarterPixel(std::nearbyint(height * (1.0 - py / 9.0)) + originY, side);
    }
};

// Fills the triangle in whichever order its corners come: the filler takes one winding only.
void FillAnyTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     uint16_t value)
{
    // y grows downward: the filled winding has a negative cross product.
    const int64_t cross = int64_t(x1 - x0) * (y2 - y0) - int64_t(y1 - y0) * (x2 - x0);
    // Corners on one line, or two that coincide, cover no area and have no winding. The product is
    // formed in 64 bits because clamped coordinates can differ by 131072, whose square does not
    // fit 32.
    if (cross == 0)
        return;
    // Exchanging two corners reverses the winding and leaves the shape the same.
    if (cross > 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    FillTri = SoftTriangle{{x0, x1, x2}, {y0, y1, y2}};
    FillTriangle(value);
}

float PointX(const Glyph& g, int i)
{
    return g.points[size_t(i) * 2];
}
float PointY(const Glyph& g, int i)
{
    return g.points[size_t(i) * 2 + 1];
}

double EdgeOffset(const float c[4], double t)
{
    // Evaluates a cubic from the highest power down. At t = 0 it gives c[3], the starting
    // parameter; at t = 1 the four coefficients add up to the end parameter.
    return ((double(c[0]) * t + c[1]) * t + c[2]) * t + c[3];
}

void RasterCurve(const Glyph& g, const GlyphCurve& c, const CellMap& m, uint16_t value)
{
    if (c.segA >= g.segments.size() || c.segB >= g.segments.size())
        return;
    // Draws the band between the two segments as a strip of quads, carrying the last pair of edge
    // points from step to step.
    const GlyphSegment& sa = g.segments[c.segA];
    const GlyphSegment& sb = g.segments[c.segB];
    // The band starts on segment a's end points and ends on segment b's.
    const int a1 = c.flagA ? sa.a : sa.b, a2 = c.flagA ? sa.b : sa.a;
    // Segment b's flag picks its ends the other way round from segment a's. This pairing must
    // agree with the directions in CurveSetup, or the inner steps would belong to the opposite
    // edges from the end points.
    const int b1 = c.flagB ? sb.b : sb.a, b2 = c.flagB ? sb.a : sb.b;
    int32_t prev[2][2] = {{m.X(PointX(g, a1)), m.Y(PointY(g, a1))},
                          {m.X(PointX(g, a2)), m.Y(PointY(g, a2))}};
    // At least one step, so a CurveStepCount of zero or less still joins the two segments with a
    // single straight quad.
    const int steps = std::max(CurveStepCount, 1);
    for (int i = 1; i <= steps; i++) {
        int32_t next[2][2];
        // The last pair comes from segment b's own points, not the cubic, so rounding cannot leave
        // a gap to triangles that use the same points.
        if (i == steps) {
            next[0][0] = m.X(PointX(g, b1));
            next[0][1] = m.Y(PointY(g, b1));
            next[1][0] = m.X(PointX(g, b2));
            next[1][1] = m.Y(PointY(g, b2));
        } else {
            const double t = double(i) / steps;
            for (int e = 0; e < 2; e++) {
                const double h = EdgeOffset(e == 0 ? c.edge0 : c.edge1, t);
                const double x =
                    c.p[0] + t * (c.q[0] - c.p[0]) + h * (c.da[0] + t * (c.db[0] - c.da[0]));
                const double y =
                    c.p[1] + t * (c.q[1] - c.p[1]) + h * (c.da[1] + t * (c.db[1] - c.da[1]));
                next[e][0] = m.X(x);
                next[e][1] = m.Y(y);
            }
        }
        // The quad between two steps is cut along the diagonal from the previous point of edge 0
        // to the next point of edge 1; seven steps make up to 14 triangles.
        FillAnyTriangle(prev[0][0], prev[0][1], prev[1][0], prev[1][1], next[1][0], next[1][1],
                        value);
        FillAnyTriangle(prev[0][0], prev[0][1], next[1][0], next[1][1], next[0][0], next[0][1],
                        value);
        std::memcpy(prev, next, sizeof prev);
    }
}

}  // namespace

void Glyph::Clear()
{
    // Swapping with empty lists frees their storage; most slots hold none.
    if (points.capacity())
        std::vector<float>().swap(points);
    if (segments.capacity())
        std::vector<GlyphSegment>().swap(segments);
    if (triangles.capacity())
        std::vector<GlyphTriangle>().swap(triangles);
    if (dots.capacity())
        std::vector<GlyphDot>().swap(dots);
    if (curves.capacity())
        std::vector<GlyphCurve>().swap(curves);
    // These are the values of the member initialisers in Glyph, so a cleared slot is the same as a
    // new one. Width stays 1 and not 0, the same floor GlyphMetrics applies.
    pixelWidth = 1;
    width = 1.0f;
    texturePage = 0;
    s0 = s1 = t0 = t1 = 0;
    std::memset(bitmap, 0, sizeof bitmap);
}

int FontCodePagesInUse()
{
    // Tables past the tenth are still loaded, and SelectFontSet accepts their index; only this
    // count leaves them out.
    return std::min(int(FontTables.size()), FONT_CODE_PAGES);
}

int LoadFontFile(const char* path)
{
    DataFile f;
    int version = 0;
    if (!OpenDataFile(f, nullptr, path, kFontFileMagic, &version, FONT_FILE_VERSION, false)) {
        char line[200];
        std::snprintf(line, sizeof line, "%s %s",
                      f.error ? f.error : "Could not open file :", path ? path : "");
        AddMessage(line, MSG_COLOUR_ERROR);
        LogText(line);
        return 0;
    }
    if (version != FONT_FILE_VERSION) {
        CloseDataFile(f);
        ReportFontError("made by an earlier version");
        return 0;
    }
    return LoadFontBody(f);
}

int LoadFontImage(const uint8_t* data, size_t size)
{
    // The pointer and the size are tested before the bytes are read. Six bytes are compared, the
    // letters of the magic without its closing zero.
    if (!data || size < 8 || std::memcmp(data, kFontFileMagic, 6) != 0) {
        ReportFontError("failed header check");
        return 0;
    }
    DataFile f;
    int version = 0;
    SetMemoryImage(f, data, size, &version);
    if (version != FONT_FILE_VERSION) {
        ReportFontError(version > FONT_FILE_VERSION ? "made by a later version"
                                                    : "made by an earlier version");
        return 0;
    }
    return LoadFontBody(f);
}

void GlyphMetrics(int slot)
{
    if (slot < 0 || slot >= GLYPH_COUNT)
        return;
    Glyph& g = Glyphs[slot];
    // The width is the rightmost reach of any point or dot, never below 1 unit, so that even an
    // empty glyph advances the pen.
    g.width = 1.0f;
    // Such a slot is shown as the replacement glyph and takes its width, so glyph 95 must be
    // measured first.
    if (slot > GLYPH_REPLACEMENT && g.points.empty()) {
        g.width = Glyphs[GLYPH_REPLACEMENT].width;
    } else {
        for (int i = 0; i < g.PointCount(); i++)
            g.width = std::max(g.width, PointX(g, i));
        // A dot reaches past its centre by its radius in tenths: centre 3 and rx 12 give 4.2.
        for (const GlyphDot& d : g.dots)
            g.width = std::max(g.width, PointX(g, d.point) + d.rx * 0.1f);
    }
    // In double before the conversion: a far point gives a width no int holds.
    g.pixelWidth = int(std::min(9.0, std::nearbyint(9.0 * double(g.width) / 7.0)));
    // Seven units map to nine columns: width 7 gives 9, width 3.5 gives 4.5 and rounds to the even
    // 4, and anything wider than the cell stays at 9.
    g.pixelWidth = std::max(g.pixelWidth, 1);
    // CurveSetup reads these angles, so they must be set before the curves are handled.
    for (GlyphSegment& s : g.segments)
        s.angle = float(std::atan2(double(PointY(g, s.b)) - PointY(g, s.a),
                                   double(PointX(g, s.b)) - PointX(g, s.a)));
    for (GlyphCurve& c : g.curves)
        CurveSetup(g, c);
}

void CurveSetup(const Glyph& g, GlyphCurve& c)
{
    // Turns the two segments and the file's slant angles into a baseline from p to q, a cross
    // direction that blends from da to db, and one cubic for each edge that gives its offset along
    // that direction. RasterCurve evaluates the result.
    if (c.segA >= g.segments.size() || c.segB >= g.segments.size())
        return;
    const GlyphSegment& sa = g.segments[c.segA];
    const GlyphSegment& sb = g.segments[c.segB];
    const double a1x = PointX(g, sa.a), a1y = PointY(g, sa.a);
    const double a2x = PointX(g, sa.b), a2y = PointY(g, sa.b);
    const double b1x = PointX(g, sb.a), b1y = PointY(g, sb.a);
    const double b2x = PointX(g, sb.b), b2y = PointY(g, sb.b);
    const double la = std::hypot(a2x - a1x, a2y - a1y), lb = std::hypot(b2x - b1x, b2y - b1y);
    const double max = (a1x + a2x) / 2, may = (a1y + a2y) / 2;
    const double mbx = (b1x + b2x) / 2, mby = (b1y + b2y) / 2;
    // A clear flag turns the direction by half a circle, so that ua points from the edge 0 end of
    // segment a to its edge 1 end. On segment b, ub points the opposite way, from edge 1 to edge
    // 0.
    const double wa = c.flagA ? sa.angle : sa.angle + std::numbers::pi;
    const double wb = c.flagB ? sb.angle : sb.angle + std::numbers::pi;
    const double uax = std::cos(wa), uay = std::sin(wa);
    const double ubx = std::cos(wb), uby = std::sin(wb);

    // p0 and q0 are the ends of edge 0, p1 and q1 those of edge 1, found from the midpoints and
    // half lengths.
    const double p0x = max - la / 2 * uax, p0y = may - la / 2 * uay;
    const double q0x = mbx + lb / 2 * ubx, q0y = mby + lb / 2 * uby;
    const double p1x = max + la / 2 * uax, p1y = may + la / 2 * uay;
    const double q1x = mbx - lb / 2 * ubx, q1y = mby - lb / 2 * uby;
    // The shorter of the two edges' chords becomes the baseline; on a tie it is edge 1.
    const int k = std::hypot(q0x - p0x, q0y - p0y) < std::hypot(q1x - p1x, q1y - p1y) ? 0 : 1;
    const double px = k == 0 ? p0x : p1x, py = k == 0 ? p0y : p1y;
    const double qx = k == 0 ? q0x : q1x, qy = k == 0 ? q0y : q1y;
    // Both cross directions run from edge 0 to edge 1 at full segment length; db is negated
    // because ub points the other way. With the baseline on edge 0 the edges lie at parameters 0
    // and 1, with it on edge 1 at -1 and 0.
    const double dax = la * uax, day = la * uay;
    const double dbx = -lb * ubx, dby = -lb * uby;
    c.p[0] = float(px);
    c.p[1] = float(py);
    c.q[0] = float(qx);
    c.q[1] = float(qy);
    c.da[0] = float(dax);
    c.da[1] = float(day);
    c.db[0] = float(dbx);
    c.db[1] = float(dby);

    // Edge parameters (on segment a, on segment b) name the segments' ends.
    const double params[2][2] = {{k == 0 ? 0.0 : -1.0, k == 0 ? 0.0 : -1.0},
                                 {k == 0 ? 1.0 : 0.0, k == 0 ? 1.0 : 0.0}};
    for (int e = 0; e < 2; e++) {
        const double s0 = params[e][0], s1 = params[e][1];
        const float* slant = e == 0 ? c.pairA : c.pairB;
        // va and vb are the straight chord of this edge, from its point on segment a to its point
        // on segment b.
        const double vax = (qx + s0 * dbx) - (px + s0 * dax),
                     vay = (qy + s0 * dby) - (py + s0 * day);
        const double vbx = (qx + s1 * dbx) - (px + s1 * dax),
                     vby = (qy + s1 * dby) - (py + s1 * day);
        // Projects the chord onto the segment. Taking that part away through m0 and m1 makes an
        // edge with zero slant leave and arrive at right angles to the segments; the tangent term
        // tilts it by the file's angle.
        const double ra = vax * uax + vay * uay + std::tan(double(slant[0])) * std::hypot(vax, vay);
        const double rb = vbx * ubx + vby * uby - std::tan(double(slant[1])) * std::hypot(vbx, vby);
        // A segment of no length has no direction to follow: the edge leaves it straight.
        const double m0 = la > 0 ? -ra / la : 0.0;
        const double m1 = lb > 0 ? rb / lb : 0.0;
        float* out = e == 0 ? c.edge0 : c.edge1;
        // Cubic with set values and slopes at both ends: s0 and m0 at t = 0, s1 and m1 at t = 1.
        // For s0 = s1 = 0, m0 = 0.5 and m1 = -0.5 the coefficients are 0, -0.5, 0.5, 0, and
        // halfway the offset is 0.125 of the cross direction.
        out[0] = float(2 * s0 - 2 * s1 + m0 + m1);
        out[1] = float(3 * s1 - 3 * s0 - 2 * m0 - m1);
        out[2] = float(m0);
        out[3] = float(s0);
    }
}

void RasterGlyph(const Glyph& g, float x, float y, float cellWidth, float cellHeight,
                 uint16_t value)
{
    const int side = SoftTarget.width;
    // Quarter pixels per surface unit: the surface is 2 units and 4 * side quarter pixels across,
    // so a side of 1024 gives 2048.
    const double w2 = 2.0 * side;
    CellMap m;
    m.side = side;
    // Adding w2 moves the origin from the centre of the surface to its corner: x = -0.984375 gives
    // -2016 + 2048 = 32, which is 8 pixels in.
    m.originX = std::nearbyint(w2 * x) + w2;
    m.originY = std::nearbyint(w2 * y) + w2;
    m.width = std::nearbyint(w2 * cellWidth);
    m.height = std::nearbyint(w2 * cellHeight);
    const int points = g.PointCount();
    for (const GlyphTriangle& t : g.triangles) {
        if (t.p[0] >= points || t.p[1] >= points || t.p[2] >= points)
            continue;
        int32_t qx[3], qy[3];
        for (int i = 0; i < 3; i++) {
            qx[i] = m.X(PointX(g, t.p[i]));
            qy[i] = m.Y(PointY(g, t.p[i]));
        }
        FillAnyTriangle(qx[0], qy[0], qx[1], qy[1], qx[2], qy[2], value);
    }
    for (const GlyphDot& d : g.dots) {
        if (d.point >= points)
            continue;
        // A radius is a length, so it is scaled like the cell but gets no origin. In a cell 320
        // wide, rx 5 is half a unit and gives 22.86, rounded to 23 quarter pixels.
        const int32_t rx = QuarterPixel(std::nearbyint(d.rx * m.width * 0.1 / 7.0), side);
        const int32_t ry = QuarterPixel(std::nearbyint(d.ry * m.height * 0.1 / 9.0), side);
        FillEllipse(m.X(PointX(g, d.point)), m.Y(PointY(g, d.point)), rx, ry, value, 24);
    }
    for (const GlyphCurve& c : g.curves)
        RasterCurve(g, c, m, value);
}

void SelectFontSetOut(int index, int* out)
{
    // An index outside the loaded tables falls back to 0, also when there are no tables at all.
    if (index < 0 || index >= int(FontTables.size()))
        index = 0;
    // With out given this is a pure query: the current table and index stay as they are.
    if (out) {
        *out = index;
        return;
    }
    CurrentFontIndex = index;
    CurrentFontTable = FontTables.empty() ? &kBlankTable : &FontTables[size_t(index)];
}

void SelectFontSet(int index)
{
    SelectFontSetOut(index, nullptr);
}

void ClearFontTextures()
{
    // Only forgets the pointers; the materials themselves are not released here.
    std::fill(std::begin(fontPages), std::end(fontPages), nullptr);
}

Material* FontPageMaterial(int page)
{
    return page >= 0 && page < kFontPages ? fontPages[page] : nullptr;
}

namespace {

// The drawn page into a texture: white, with alpha where the glyphs are.
void MakeFontTexture(int page, const std::vector<uint8_t>& coverage, std::vector<uint8_t>& rgba)
{
    // Only alpha is written. The colour bytes keep the 0xFF that BuildFontTextures filled in, and
    // since the coverage spans the whole page, nothing of the previous page's alpha remains in the
    // shared buffer.
    for (size_t i = 0; i < coverage.size(); i++)
        rgba[i * 4 + 3] = coverage[i];
    if (!Device)
        return;
    char name[24];
    std::snprintf(name, sizeof name, "FONT%dAONLY", page);
    char path[32];
    std::snprintf(path, sizeof path, "%s.raw", name);
    // Drawn at 1024 and kept at 512: the box-filtered half turns the binary coverage into
    // smooth edges.
    const PictureLoadSettings saved = PictureLoad;
    // The loader takes its source and options from the global PictureLoad, so the drawn page is
    // passed in through it for this one call.
    PictureLoad.memoryPicture = rgba.data();
    PictureLoad.memoryPictureSide = kTextureSide;
    PictureLoad.mipLevels = 4;
    PictureLoad.maxTextureSize = kTextureSide / 2;
    PictureLoad.halfTextureSize = 0;
    PictureLoad.compressedLoad = 0;
    PictureLoad.trueColour = 0;
    TextureRecord* t = nullptr;
    const int result = LoadTextureImage(name, path, &t, 0, 0);
    // Restored before the result is looked at, so that a failed load does not leave later pictures
    // reading from the font buffer.
    PictureLoad = saved;
    if (result != 0 || !t || !t->texture) {
        char line[64];
        std::snprintf(line, sizeof line, "Can't create : %s", name);
        AddMessage(line, MSG_COLOUR_ERROR);
        return;
    }
    fontPages[page] = CreateMaterial(t, 0, 0, 1, 0, nullptr);
}

}  // namespace

int DrawFontPages(std::vector<uint8_t>* pages)
{
    CurveStepCount = 7;
    // Glyphs that find no room on the four pages keep this page 0 and empty window.
    for (Glyph& g : Glyphs) {
        g.texturePage = 0;
        g.s0 = g.s1 = g.t0 = g.t1 = 0;
    }
    BeginSoftSurface(kTextureSide);
    const int savedTop = ViewTopRow, savedBottom = ViewBottomRow;

    constexpr float kPenStart = -0.984375f;   // 8 pixels in
    constexpr float kRowStart = -0.9921875f;  // 4 pixels down
    constexpr float kCellWidth = 0.15625f;    // 80 pixels for 7 units
    constexpr float kCellHeight = 0.234375f;  // 120 pixels for 9 units
    constexpr float kGap = 0.015625f;         // 8 pixels between glyphs
    constexpr float kRowStep = 0.25f;         // 128 pixels
    int slot = 0, page = 0;
    // The slot counter runs on across pages, and the page number after the loop is the count of
    // pages drawn.
    for (; page < kFontPages && slot < GLYPH_COUNT; page++) {
        FillSurface(0);
        float x = kPenStart, rowTop = kRowStart, rowBase = -1.0f;
        ViewTopRow = 0;
        ViewBottomRow = 120;
        for (; slot < GLYPH_COUNT; slot++) {
            Glyph& g = Glyphs[slot];
            // An empty slot takes no space and shares the window of glyph 95, which was drawn
            // earlier because slots go upwards.
            if (slot > GLYPH_REPLACEMENT && g.points.empty()) {
                const Glyph& r = Glyphs[GLYPH_REPLACEMENT];
                g.texturePage = r.texturePage;
                g.s0 = r.s0;
                g.s1 = r.s1;
                g.t0 = r.t0;
                g.t1 = r.t1;
                continue;
            }
            // A full 7 units come to 80 pixels and an advance of 88 with the gap, so 11 such
            // glyphs fit in a row; 3.5 units take 40 pixels.
            const float w = g.width * kCellWidth / 7.0f;
            const float advance = w + kGap;
            // The fit is not tested again after the wrap, so a glyph too wide for any row is still
            // drawn at the start of one instead of being put off forever.
            if (x + advance > 1.0f) {
                x = kPenStart;
                rowTop += kRowStep;
                rowBase += kRowStep;
                ViewTopRow += 128;
                ViewBottomRow += 128;
                // rowTop starts at -0.992 and reaches 1.008 after eight steps, so a page holds
                // eight rows of 128 pixels.
                if (rowTop > 0.99f)
                    break;  // the page is full: this glyph starts the next one
            }
            RasterGlyph(g, x, rowTop, kCellWidth, kCellHeight, 255);
            g.texturePage = page;
            // Maps -1..1 to 0..1 and adds 1/256, 4 drawn pixels, on both sides. That is half of
            // the 8-pixel gap, so neighbouring windows meet without overlapping.
            g.s0 = (x + 1.0f) / 2.0f - 1.0f / 256.0f;
            g.s1 = (x + w + 1.0f) / 2.0f + 1.0f / 256.0f;
            // The window starts at the top of the 128-pixel band, 4 pixels above the cell, and
            // 0.115 of the page makes it about 118 pixels high.
            g.t0 = (rowBase + 1.0f) / 2.0f;
            g.t1 = g.t0 + 0.115f;
            if (slot == GLYPH_SOLID) {
                // Filled quads stretch this window over whole boxes: it keeps to the inked
                // part, one stored texel in, so that no edge fades into the margin.
                g.s0 += 1.0f / 512.0f;
                g.s1 = (x + w + 1.0f) / 2.0f - 1.0f / 512.0f;
                g.t0 += 1.0f / 512.0f;
            }
            x += advance;
        }
        std::vector<uint8_t>& out = pages[page];
        out.resize(size_t(kTextureSide) * kTextureSide);
        for (int row = 0; row < kTextureSide; row++) {
            // The pitch is in bytes and may exceed the 2048 bytes of pixels in a row. The copy has
            // to be made before the next page clears the surface or EndSoftSurface ends it.
            const uint8_t* src = SoftTarget.pixels + size_t(row) * size_t(SoftTarget.pitch);
            for (int col = 0; col < kTextureSide; col++)
                out[size_t(row) * kTextureSide + size_t(col)] =
                    (src[col * 2] | src[col * 2 + 1]) ? 255 : 0;
        }
    }
    ViewTopRow = savedTop;
    ViewBottomRow = savedBottom;
    EndSoftSurface();
    return page;
}

void BuildFontTextures()
{
    ClearFontTextures();
    CharacterSpacing = 0.1f;
    std::vector<uint8_t> pages[kFontPages];
    const int count = DrawFontPages(pages);
    // One buffer serves all the pages, 4 MB filled with white once.
    std::vector<uint8_t> rgba(size_t(kTextureSide) * kTextureSide * 4, 0xFF);
    for (int page = 0; page < count; page++)
        MakeFontTexture(page, pages[page], rgba);
}

void FreeFont()
{
    for (Glyph& g : Glyphs)
        g.Clear();
    FontTables.clear();
    FontTables.shrink_to_fit();
    DbPages.clear();
    DbPages.shrink_to_fit();
    // The table it pointed to has just been freed; the blank one keeps lookups valid until the
    // next font is loaded. Built texture pages are not touched here.
    CurrentFontTable = &kBlankTable;
    CurrentFontIndex = 0;
}
