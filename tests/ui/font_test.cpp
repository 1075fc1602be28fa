// The vector font: the file reader's refusals (versions, counts, indices, short files) and
// that a refused file leaves the loaded font alone, glyph widths and the stand-in of glyph
// 95, table selection, the curve band set-up, the rasteriser on a soft surface, the generated
// default font's code pages, and the font pages with their texture windows on the null device.
#include "ui/font.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/testfiles.h"
#include "core/messages.h"
#include "platform/image/bmp.h"
#include "platform/os/folders.h"
#include "render/nulldevice.h"
#include "render/softfill.h"
#include "render/textures.h"
#include "render/view.h"
#include "zyndata/font_file.h"

namespace {

// A glyph of one triangle (design units) and its small bitmap left empty.
FontFileGlyph FontTriangleGlyph(float x0, float y0, float x1, float y1, float x2, float y2)
{
    FontFileGlyph g;
    // Points are a flat list of x, y pairs, so six numbers make points 0, 1 and 2. The triangle
    // names points by number, not by position in the list, which makes 3 the first index past the
    // end.
    g.points = {x0, y0, x1, y1, x2, y2};
    g.triangles = {{0, 1, 2}};
    return g;
}

// A small well-formed font: count glyphs (slot 33, 'A', a triangle; slot 95 a wider one),
// tables code pages, and one double-byte page owned by a lead byte 0x81 of table 0.
FontFileData FontFixture(int count = 96, int tables = 2)
{
    FontFileData f;
    f.glyphs.resize(size_t(count));
    // The guards let a caller ask for fewer glyphs than the marked slots need. Slots that are not
    // filled stay empty but still count as part of the file.
    if (count > 33)
        f.glyphs[33] = FontTriangleGlyph(0.5f, 2, 3.5f, 2, 2, 8);
    // The rightmost point is at 4.5, against 3.5 for slot 33, so a width taken from slot 95 can be
    // told from one taken from slot 33.
    if (count > 95)
        f.glyphs[95] = FontTriangleGlyph(0.5f, 2, 4.5f, 2, 2, 8);
    for (int t = 0; t < tables; t++) {
        FontFileTable table;
        // The numbers run on from 1252, so a test can tell from the code page which table it was
        // given.
        table.codePage = 1252 + t;
        // The map begins at byte 32. Byte 65 ('A') goes to slot 65 - 32 = 33, byte 127 to slot 95,
        // and the bytes from 128 up all share slot 95.
        for (int b = 32; b < 256; b++)
            table.map[b - 32].slot = uint16_t(b < 128 ? b - 32 : 95);
        f.tables.push_back(table);
    }
    if (tables > 0) {
        // For an entry flagged as a lead byte the first field is a page index, not a glyph slot.
        // Page 0 is the one pushed below, so the two must stay together.
        f.tables[0].map[0x81 - 32] = FontMapEntry{0, 0, FONTMAP_LEAD_PAGE};
        std::array<int16_t, 192> page{};
        // Pages are indexed by trail byte less 64, so trail byte 0xA0 lands at entry 96 and the
        // 192 entries reach byte 255.
        page[0xA0 - 64] = 0x3042;
        f.pages.push_back(page);
    }
    return f;
}

// Serialises the font in memory and hands the bytes to the reader, so the tests go through the
// same parsing as a file. Gives the reader's result: 1 when loaded, 0 when refused.
int FontLoad(const FontFileData& font)
{
    const std::vector<uint8_t> image = FontFileImage(font);
    return LoadFontImage(image.data(), image.size());
}

// Looks for the words, case included, in the message lines still held. Lines from earlier loads
// count too, so a caller that wants the message of one load clears the list just before it.
bool FontMessageSaid(const char* words)
{
    for (int i = 0; i < MessageLineCount(); i++)
        if (std::strstr(MessageLineText(i), words))
            return true;
    return false;
}

// The loaded font and the message list are global, so each test begins with no font and no
// messages, and frees its font at the end to keep it from the next test.
class FontFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeFont();
        ClearMessages();
    }
    void TearDown() override { FreeFont(); }
};

TEST_F(FontFile, OnlyVersion251IsRead)
{
    const struct {
        int version;
        // 0x1FB is 507, whose low byte is 251, so a reader that looked at one byte of the version
        // would wrongly take it. The two cases after 251 also run with a font already loaded and
        // must still return 0.
        int loads;
    } cases[] = {{250, 0}, {252, 0}, {251, 1}, {0, 0}, {0x1FB, 0}};
    for (const auto& c : cases) {
        FontFileData font = FontFixture();
        font.version = c.version;
        EXPECT_EQ(FontLoad(font), c.loads) << "version " << c.version;
    }
    // The same through a file, as start-up reads it.
    TempDir dir("font");
    for (const auto& c : cases) {
        FontFileData font = FontFixture();
        font.version = c.version;
        const std::string path = dir / "zyn.abc";
        // A file that can't be opened also loads as 0, so a failed write has to stop the test here
        // or it would pass for a refusal.
        ASSERT_TRUE(WriteFontFile(path.c_str(), font, nullptr));
        EXPECT_EQ(LoadFontFile(path.c_str()), c.loads) << "file of version " << c.version;
    }
    EXPECT_EQ(LoadFontFile((dir / "missing.abc").c_str()), 0);
}

TEST_F(FontFile, BadFilesAreRefusedAndLeaveTheFontAsItWas)
{
    using Edit = void (*)(FontFileData&);
    // Each edit spoils one thing in a copy of a good font, and the message must contain the given
    // words. That shows the intended check refused the file, not some other one.
    const struct {
        const char* name;
        Edit edit;
        const char* message;
    } cases[] = {
        {"glyph count above 544", [](FontFileData& f) { f.glyphCountOverride = 545; },
         "glyph count"},
        {"negative glyph count", [](FontFileData& f) { f.glyphCountOverride = -1; }, "glyph count"},
        {"triangle index past the points",
         [](FontFileData& f) { f.glyphs[33].triangles[0][2] = 3; }, "triangle point"},
        {"segment index past the points",
         [](FontFileData& f) {
             // The glyph has points 0 to 2, so the segment's first end is valid and its second is
             // not.
             f.glyphs[33].segments = {{0, 7}};
         },
         "segment point"},
        {"dot index past the points",
         [](FontFileData& f) {
             // The first number of a dot is its point, and 3 is one past the last.
             f.glyphs[33].dots = {{3, 5, 5}};
         },
         "dot point"},
        {"curve segment past the segments",
         [](FontFileData& f) {
             // Both segments are valid, so the curve's segB of 2, one past the last segment, is
             // the single bad index in the file.
             f.glyphs[33].segments = {{0, 1}, {1, 2}};
             FontFileGlyph::Curve c;
             c.segA = 0;
             c.segB = 2;
             f.glyphs[33].curves = {c};
         },
         "curve segment"},
        {"point not a number", [](FontFileData& f) { f.glyphs[33].points[3] = std::nanf(""); },
         "finite"},
        {"too many tables", [](FontFileData& f) { f.tables.resize(FONT_TABLES_MAX + 1); },
         "code page count"},
        {"lead byte past the pages",
         [](FontFileData& f) {
             // The fixture holds one double-byte page, index 0, so index 1 is the first that
             // doesn't exist.
             f.tables[1].map[0xE0 - 32] = FontMapEntry{1, 0, FONTMAP_LEAD_PAGE};
         },
         "double-byte page"},
        {"map slot past 543", [](FontFileData& f) { f.tables[0].map[200].slot = GLYPH_COUNT; },
         "glyph slot"},
        {"too many pages", [](FontFileData& f) { f.pages.resize(FONT_DB_PAGES_MAX + 1); },
         "page count"},
    };
    // Three tables and 300 glyphs give counts that differ from those of the spoiled files with too
    // many tables or pages, so a partial load would show in the sizes checked below.
    const FontFileData good = FontFixture(300, 3);
    for (const auto& c : cases) {
        // The good font is loaded again for each case, so damage done by one case can't carry over
        // into the next.
        ASSERT_EQ(FontLoad(good), 1);
        ASSERT_EQ(FontTables.size(), 3u);
        // Cleared after the good load and before the bad one, so a message found below came from
        // the bad file.
        ClearMessages();
        FontFileData bad = good;
        c.edit(bad);
        EXPECT_EQ(FontLoad(bad), 0) << c.name;
        EXPECT_TRUE(FontMessageSaid(c.message)) << c.name << ": no message naming " << c.message;
        // Nothing of the bad file reached the loaded font.
        EXPECT_EQ(FontTables.size(), 3u) << c.name;
        EXPECT_EQ(DbPages.size(), 1u) << c.name;
        EXPECT_EQ(Glyphs[33].PointCount(), 3) << c.name;
        EXPECT_EQ(Glyphs[33].triangles.size(), 1u) << c.name;
    }
}

TEST_F(FontFile, ShortFilesAreRefusedAtEveryCut)
{
    const std::vector<uint8_t> image = FontFileImage(FontFixture(100, 2));
    // Every cut inside the glyphs, then every 97th byte through the tables and pages.
    for (size_t cut = 8; cut < image.size(); cut += cut < 2000 ? 1 : 97) {
        // The buffer stays whole and just the stated length shrinks, so the reader has to judge by
        // the length it is given.
        EXPECT_EQ(LoadFontImage(image.data(), cut), 0)
            << "cut at " << cut << " of " << image.size();
    }
    // The same bytes load at full length, which shows the refusals above came from the cuts and
    // not from a flaw in the fixture.
    EXPECT_EQ(LoadFontImage(image.data(), image.size()), 1);
}

TEST_F(FontFile, FewerGlyphsLeaveTheRestToGlyph95)
{
    ASSERT_EQ(FontLoad(FontFixture(96, 1)), 1);
    EXPECT_FLOAT_EQ(Glyphs[95].width, 4.5f);
    // The file ends at slot 95. These are the first slot after it, two in between and 543, the
    // last there is.
    for (int slot : {96, 175, 411, 543}) {
        // Glyph 95 lends its width but not its shape: the slot's own points stay empty, so code
        // can still tell a missing glyph from a drawn one.
        EXPECT_TRUE(Glyphs[slot].points.empty()) << slot;
        EXPECT_FLOAT_EQ(Glyphs[slot].width, 4.5f) << slot;
        EXPECT_EQ(Glyphs[slot].pixelWidth, 6) << slot;  // round(9 x 4.5 / 7) = round(5.79)
    }
    // Empty slots up to 95 keep the width of an empty glyph.
    EXPECT_FLOAT_EQ(Glyphs[34].width, 1.0f);
}

TEST_F(FontFile, WidthsOfPointsAndDots)
{
    FontFileData font = FontFixture(96, 1);
    const struct {
        int slot;
        FontFileGlyph glyph;
        // The width is the furthest x reached by a point or a dot's rim, and at least 1. The
        // columns are 9 x width / 7, rounded and held to 9: width 12 gives 15.4 and so 9, width
        // 2.5 gives 3.2 and so 3. An exact half, as with 3.5, goes to the even number.
        float width;
        int pixelWidth;
    } cases[] = {
        {1, FontFileGlyph{}, 1.0f, 1},                               // empty: 1.0, 1 column
        {2, FontTriangleGlyph(0.2f, 0, 0.5f, 0, 0.3f, 1), 1.0f, 1},  // narrower than 1
        {3, FontTriangleGlyph(0, 0, 3.5f, 0, 1, 9), 3.5f, 4},        // round(4.5) = 4
        {4, FontTriangleGlyph(0, 0, 7, 0, 1, 9), 7.0f, 9},
        {5, FontTriangleGlyph(0, 0, 12, 0, 1, 9), 12.0f, 9},  // at most 9 columns
        {6, FontTriangleGlyph(0, 0, 2, 0, 1, 9), 2.5f, 3},    // the dot reaches 2.5
    };
    for (const auto& c : cases)
        font.glyphs[size_t(c.slot)] = c.glyph;
    // This must follow the loop above, which replaces the whole of slot 6 and would wipe the dot.
    font.glyphs[6].dots = {{1, 5, 3}};  // point 1 at x 2, radius 0.5
    ASSERT_EQ(FontLoad(font), 1);
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Glyphs[c.slot].width, c.width) << "slot " << c.slot;
        EXPECT_EQ(Glyphs[c.slot].pixelWidth, c.pixelWidth) << "slot " << c.slot;
    }
}

TEST_F(FontFile, TablesBeyondTenAreKeptAndSelectable)
{
    ASSERT_EQ(FontLoad(FontFixture(96, 12)), 1);
    EXPECT_EQ(FontTables.size(), 12u);
    // The count in use stops at 10 although twelve tables are kept, so it can't serve as the bound
    // for a table index.
    EXPECT_EQ(FontCodePagesInUse(), 10);
    SelectFontSet(11);
    EXPECT_EQ(CurrentFontIndex, 11);
    EXPECT_EQ(CurrentFontTable->codePage, 1252 + 11);
    // The lead byte's page belongs to table 0.
    ASSERT_EQ(DbPages.size(), 1u);
    // The owner is a pointer into FontTables, so it holds good just as long as that vector's
    // elements stay where they are.
    EXPECT_EQ(DbPages[0].owner, &FontTables[0]);
    EXPECT_EQ(DbPages[0].entries[0xA0 - 64].unit, 0x3042);
    // Entry 0 (trail byte 64) has had nothing drawn for it yet. Its cache slot reads 0xFFFF, since
    // 0 would look like a real slot.
    EXPECT_EQ(DbPages[0].entries[0].cacheSlot, 0xFFFF);
}

TEST_F(FontFile, SelectionOutOfRangeTakesTableZero)
{
    ASSERT_EQ(FontLoad(FontFixture(96, 10)), 1);
    const struct {
        // Ten tables make 0 to 9 valid. 10 is the first index past the end, and -1 checks the
        // lower side.
        int index, selected;
    } cases[] = {{12, 0}, {10, 0}, {9, 9}, {3, 3}, {-1, 0}};
    for (const auto& c : cases) {
        // Table 5 is not the expected result of any case, so a selection that did nothing would be
        // noticed.
        SelectFontSet(5);
        // -7 is no valid result either, so an output left unwritten fails the comparison.
        int out = -7;
        SelectFontSetOut(c.index, &out);
        EXPECT_EQ(out, c.selected) << c.index;
        EXPECT_EQ(CurrentFontIndex, 5) << "the out form selects nothing";
        SelectFontSet(c.index);
        EXPECT_EQ(CurrentFontIndex, c.selected) << c.index;
        // The index and the table pointer are separate globals and have to move together.
        EXPECT_EQ(CurrentFontTable, &FontTables[size_t(c.selected)]);
    }
}

TEST(FontCurve, BandSetUpFromTwoSegments)
{
    // Segment a runs (0,0)-(0,2); segment b as given. Expected values worked by hand from the
    // band's definition: end points P, Q, directions Da, Db, edge cubics (a3, a2, a1, a0).
    const struct {
        const char* name;
        float b[4];
        uint8_t flagA, flagB;
        // In the third case edge 1 is 1.5t^3 - 2t^2 + 0.5t + 1, which is 1 at t = 0 and again at t
        // = 1 (1.5 - 2 + 0.5 + 1). One Da from P is (0,2) and one Db from Q is (4,1), the far ends
        // of the two segments. Edge 0 is zero throughout and stays on P and Q.
        float p[2], q[2], da[2], db[2], edge0[4], edge1[4];
    } cases[] = {
        {"parallel, both along",
         {4, 0.5f, 4, 2.5f},
         1,
         1,
         {0, 2},
         {4, 0.5f},
         {0, 2},
         {0, -2},
         {0, 1.25f, -1.25f, -1},
         {0, -0.75f, 0.75f, 0}},
        {"parallel, both against",
         {4, 0.5f, 4, 2.5f},
         0,
         0,
         {0, 2},
         {4, 0.5f},
         {0, -2},
         {0, 2},
         {0, 0.75f, -0.75f, 0},
         {0, -1.25f, 1.25f, 1}},
        {"shorter b, near ends first",
         {4, 0, 4, 1},
         1,
         0,
         {0, 0},
         {4, 0},
         {0, 2},
         {0, 1},
         {0, 0, 0, 0},
         {1.5f, -2, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        Glyph g;
        // Points 0 and 1 are the ends of segment a, points 2 and 3 those of segment b.
        g.points = {0, 0, 0, 2, c.b[0], c.b[1], c.b[2], c.b[3]};
        g.segments.resize(2);
        g.segments[0].a = 0;
        g.segments[0].b = 1;
        g.segments[1].a = 2;
        g.segments[1].b = 3;
        // This glyph never passes through the file reader, so the direction from a to b is filled
        // in by hand. The segments here all run straight up, which makes it a quarter turn.
        for (GlyphSegment& s : g.segments)
            s.angle = std::atan2(g.points[s.b * 2 + 1] - g.points[s.a * 2 + 1],
                                 g.points[s.b * 2] - g.points[s.a * 2]);
        GlyphCurve curve;
        curve.segA = 0;
        curve.segB = 1;
        curve.flagA = c.flagA;
        curve.flagB = c.flagB;
        CurveSetup(g, curve);
        for (int i = 0; i < 2; i++) {
            EXPECT_NEAR(curve.p[i], c.p[i], 1e-5) << c.name << " P" << i;
            EXPECT_NEAR(curve.q[i], c.q[i], 1e-5) << c.name << " Q" << i;
            EXPECT_NEAR(curve.da[i], c.da[i], 1e-5) << c.name << " Da" << i;
            EXPECT_NEAR(curve.db[i], c.db[i], 1e-5) << c.name << " Db" << i;
        }
        for (int i = 0; i < 4; i++) {
            EXPECT_NEAR(curve.edge0[i], c.edge0[i], 1e-5) << c.name << " edge 0 coefficient " << i;
            EXPECT_NEAR(curve.edge1[i], c.edge1[i], 1e-5) << c.name << " edge 1 coefficient " << i;
        }
    }
}

// A 64 x 64 soft surface with its rows open to the fill.
class FontRaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view rows are globals shared with other drawing code, so they are kept here and put
        // back in TearDown.
        savedTop = ViewTopRow;
        savedBottom = ViewBottomRow;
        BeginSoftSurface(kSide);
        ViewTopRow = 0;
        ViewBottomRow = kSide;
    }
    void TearDown() override
    {
        EndSoftSurface();
        ViewTopRow = savedTop;
        ViewBottomRow = savedBottom;
    }
    uint16_t Pixel(int x, int y) const
    {
        uint16_t v;
        // The pitch counts bytes and a pixel takes two. Copying the bytes avoids reading a 16-bit
        // value through a byte pointer.
        std::memcpy(&v, SoftTarget.pixels + y * SoftTarget.pitch + x * 2, 2);
        return v;
    }
    static constexpr int kSide = 64;
    int savedTop = 0, savedBottom = 0;
};

TEST_F(FontRaster, OneTriangleLightsThePixelsWhoseCentresItCovers)
{
    // The cell at the surface's top left, 56 x 72 pixels: 8 pixels per design unit both ways,
    // so the triangle (0,9) (0,5) (4,5) covers pixels (0,0) (0,32) (32,32), and a pixel is lit
    // when its centre lies inside: x < y on rows 0 to 31.
    const float corners[2][6] = {{0, 9, 0, 5, 4, 5}, {0, 9, 4, 5, 0, 5}};
    // The same triangle is given in both winding orders, so a fill that dropped one facing would
    // fail.
    for (const auto& k : corners) {
        // Cleared for each order, or pixels left by the first would hide a second that drew
        // nothing.
        FillSurface(0);
        Glyph g;
        g.points.assign(k, k + 6);
        g.triangles.resize(1);
        g.triangles[0].p[0] = 0;
        g.triangles[0].p[1] = 1;
        g.triangles[0].p[2] = 2;
        // The cell is placed in units where the 64-pixel surface spans 2, or 32 pixels a unit,
        // with -1, -1 as its top left. 1.75 x 32 = 56 pixels for 7 design units and 2.25 x 32 = 72
        // for 9, hence 8 pixels per unit.
        RasterGlyph(g, -1.0f, -1.0f, 1.75f, 2.25f, 0x1234);
        int lit = 0;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                // Where x equals y the pixel's centre lies exactly on the slanted edge, and it
                // must stay unlit.
                const uint16_t want = (y < 32 && x < y) ? 0x1234 : 0;
                EXPECT_EQ(Pixel(x, y), want) << "pixel " << x << "," << y;
                lit += Pixel(x, y) != 0;
            }
        // Row y has y lit pixels, so the total is 0 + 1 + ... + 31 = 496.
        EXPECT_EQ(lit, 496) << "either corner order fills";
    }
}

TEST_F(FontRaster, SoftSurfacesNestAndRestoreTheTarget)
{
    uint8_t* outer = SoftTarget.pixels;
    // Opened while the fixture's own surface is still active. The inner one must be ended before
    // TearDown ends the outer one.
    BeginSoftSurface(8);
    EXPECT_EQ(SoftTarget.width, 8);
    EXPECT_EQ(SoftTarget.pitch, 16);
    EXPECT_EQ(SoftTarget.bitsPerPixel, 16);
    for (int i = 0; i < 8 * 16; i++)
        EXPECT_EQ(SoftTarget.pixels[i], 0) << "a new surface starts cleared";
    EndSoftSurface();
    EXPECT_EQ(SoftTarget.pixels, outer);
    EXPECT_EQ(SoftTarget.width, kSide);
}

// The default font, made once for the tests that read it.
const std::vector<uint8_t>& DefaultFontImage()
{
    // The lambda runs on the first call and later calls reuse its image, so a failure in making
    // the font is reported in whichever test asks first.
    static const std::vector<uint8_t> image = [] {
        FontFileData font;
        std::string error;
        DefaultFontReport report;
        // EXPECT is used because a failing ASSERT returns without a value, which a function
        // returning a vector can't do.
        EXPECT_TRUE(MakeDefaultFont(&font, &report, &error)) << error;
        EXPECT_EQ(report.simplified, 0) << "outlines fit the records without coarsening";
        return FontFileImage(font);
    }();
    return image;
}

// The character of one or two bytes in the code page, 0 when there is none.
uint32_t FontDecode(const char* codePage, const uint8_t* bytes, size_t n)
{
    // UTF-32LE names its byte order, so no byte order mark is written ahead of the character. The
    // input buffer holds two bytes, so n must not exceed 2.
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    if (cd == iconv_t(-1))
        return 0;
    char in[2];
    std::memcpy(in, bytes, n);
    char out[8];
    char *ip = in, *op = out;
    size_t il = n, ol = sizeof out;
    uint32_t cp = 0;
    // Accepts exactly one character: all input used and 4 of the 8 output bytes left. A lead byte
    // on its own is an incomplete sequence, which iconv reports as an error, so it decodes to 0.
    if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0 && ol == 4)
        std::memcpy(&cp, out, 4);
    iconv_close(cd);
    return cp;
}

TEST_F(FontFile, DefaultFontShowsEveryPrintableByteOfItsCodePages)
{
    const std::vector<uint8_t>& image = DefaultFontImage();
    ASSERT_EQ(LoadFontImage(image.data(), image.size()), 1);
    const char* names[10] = {"CP1252", "CP1250", "CP1254", "CP1257", "CP932",
                             "CP1251", "CP1253", "CP950",  "CP936",  "CP949"};
    const int numbers[11] = {1252, 1250, 1254, 1257, 932, 1251, 1253, 950, 936, 949, 42};
    ASSERT_EQ(FontTables.size(), 11u);
    for (int t = 0; t < 11; t++) {
        EXPECT_EQ(FontTables[size_t(t)].codePage, numbers[t]) << "table " << t;
        // Table 10, the symbol set, has no iconv name here. CP1252 stands in for it to decide
        // which bytes must show something.
        const char* name = names[t < 10 ? t : 0];
        for (int b = 33; b < 256; b++) {
            const FontMapEntry& e = FontTables[size_t(t)].Entry(uint8_t(b));
            // A lead byte's entry leads to a page or to nothing, so its slot is not a glyph and
            // must not index Glyphs.
            if (e.flags & (FONTMAP_LEAD_PAGE | FONTMAP_LEAD_NO_PAGE))
                continue;
            const uint8_t byte = uint8_t(b);
            const uint32_t cp = FontDecode(name, &byte, 1);
            if (cp < 0x21 || (cp >= 0x7F && cp < 0xA1) || cp == 0xAD)
                continue;  // controls and spaces
            ASSERT_LT(e.slot, GLYPH_COUNT);
            EXPECT_FALSE(Glyphs[e.slot].points.empty())
                << "table " << t << " byte " << b << " U+" << std::hex << cp;
            // The alphabets of the single-byte pages all have shapes of their own.
            if (t != 4) {
                // Table 4 is left out because the single bytes of CP932 include half-width
                // katakana, and those may fall back to the replacement glyph.
                EXPECT_NE(e.slot, GLYPH_REPLACEMENT)
                    << "table " << t << " byte " << b << " U+" << std::hex << cp;
            }
        }
    }
    // The symbol set's arrows are four different glyphs, none of them Latin 1's.
    const int arrows[4] = {0x8B, 0x9B, 0xB9, 0xBA};
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(FontTables[10].Entry(uint8_t(arrows[i])).slot,
                  FontTables[0].Entry(uint8_t(arrows[i])).slot);
        // Comparing with the earlier arrows alone covers each of the six pairs once.
        for (int j = 0; j < i; j++)
            EXPECT_NE(FontTables[10].Entry(uint8_t(arrows[i])).slot,
                      FontTables[10].Entry(uint8_t(arrows[j])).slot);
    }
    EXPECT_FALSE(Glyphs[GlyphMark].points.empty());
    EXPECT_FALSE(Glyphs[GLYPH_DB_UNKNOWN].points.empty());
    EXPECT_FALSE(Glyphs[GLYPH_SOLID].points.empty());
    // An empty glyph would get the least width, 1.0, so anything above 1.5 shows the space was
    // given a width of its own.
    EXPECT_GT(Glyphs[0].width, 1.5f) << "the space is wide enough to read";
}

TEST_F(FontFile, DefaultFontDoubleBytePagesHoldTheCharacters)
{
    const std::vector<uint8_t>& image = DefaultFontImage();
    ASSERT_EQ(LoadFontImage(image.data(), image.size()), 1);
    const struct {
        int table;
        uint8_t lead, trail;
        // Units are signed 16-bit, so 0xAC00 is stored as -21504. The case goes through uint16_t
        // to make the same bit pattern.
        int16_t unit;
    } cases[] = {
        {4, 0x82, 0xA0, 0x3042},                     // Japanese hiragana a
        {7, 0xA4, 0x40, 0x4E00},                     // Traditional Chinese one
        {8, 0xB0, 0xA1, 0x554A},                     // Simplified Chinese
        {9, 0xB0, 0xA1, int16_t(uint16_t(0xAC00))},  // Korean ga
    };
    for (const auto& c : cases) {
        const FontMapEntry& e = FontTables[size_t(c.table)].Entry(c.lead);
        // The flag is checked before the slot is used, since just a flagged entry's slot is an
        // index into DbPages.
        ASSERT_TRUE(e.flags & FONTMAP_LEAD_PAGE) << "table " << c.table;
        ASSERT_LT(e.slot, DbPages.size());
        EXPECT_EQ(DbPages[e.slot].owner, &FontTables[size_t(c.table)]);
        EXPECT_EQ(DbPages[e.slot].entries[c.trail - 64].unit, c.unit) << "table " << c.table;
    }
    // Latin pages have no lead bytes.
    for (int b = 128; b < 256; b++)
        EXPECT_EQ(FontTables[0].Entry(uint8_t(b)).flags, 0) << b;
}

class FontPages : public NullScene {
protected:
    void SetUp() override
    {
        NullScene::SetUp();
        FreeFont();
        ClearFontTextures();
    }
    void TearDown() override
    {
        // Taken down in the reverse of the set-up: the textures go first, while the scene and its
        // device still exist.
        ClearFontTextures();
        FreeFont();
        NullScene::TearDown();
    }
};

TEST_F(FontPages, EveryDrawnGlyphHasAWindowInsideItsPage)
{
    const std::vector<uint8_t>& image = DefaultFontImage();
    ASSERT_EQ(LoadFontImage(image.data(), image.size()), 1);
    BuildFontTextures();
    ASSERT_NE(FontPageMaterial(0), nullptr);
    TextureRecord* t = FindTexture("FONT0AONLY");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 512) << "drawn at 1024, kept halved";
    for (int slot = 0; slot < GLYPH_COUNT; slot++) {
        const Glyph& g = Glyphs[slot];
        // An empty slot above the replacement glyph borrows that glyph's window, and exact
        // equality shows it was copied. The slots up to 95 go on to the checks below, so even an
        // empty one there needs a window of some size.
        if (slot > GLYPH_REPLACEMENT && g.points.empty()) {
            EXPECT_EQ(g.s0, Glyphs[GLYPH_REPLACEMENT].s0) << slot;
            EXPECT_EQ(g.t0, Glyphs[GLYPH_REPLACEMENT].t0) << slot;
            continue;
        }
        EXPECT_GE(g.texturePage, 0) << slot;
        EXPECT_LT(g.texturePage, 4) << slot;
        EXPECT_NE(FontPageMaterial(g.texturePage), nullptr) << slot;
        EXPECT_GE(g.s0, 0.0f) << slot;
        EXPECT_LT(g.s0, g.s1) << slot;
        EXPECT_LE(g.s1, 1.0f) << slot;
        EXPECT_GE(g.t0, 0.0f) << slot;
        EXPECT_LT(g.t0, g.t1) << slot;
        EXPECT_LE(g.t1, 1.0f) << slot;
    }
}

TEST_F(FontPages, GlyphInkStaysInsideItsWindow)
{
    const std::vector<uint8_t>& image = DefaultFontImage();
    ASSERT_EQ(LoadFontImage(image.data(), image.size()), 1);
    std::vector<uint8_t> pages[4];
    const int count = DrawFontPages(pages);
    ASSERT_GE(count, 1);
    // Every inked pixel of a page lies in the window of a glyph on that page: nothing is cut
    // off where text is drawn from the windows.
    for (int page = 0; page < count; page++) {
        // A mask of the page at its drawn size, set to 1 wherever some glyph's window reaches.
        // Slots that share the replacement's window just mark the same pixels again.
        std::vector<uint8_t> owned(size_t(FONT_PAGE_SIDE) * FONT_PAGE_SIDE, 0);
        for (const Glyph& g : Glyphs) {
            if (g.texturePage != page || g.s1 <= g.s0)
                continue;
            // The solid glyph fills its row down to the clip band, below the window's end, and
            // its window keeps a texel inside the ink.
            const bool solid = &g == &Glyphs[GLYPH_SOLID];
            // The near sides round down and the far sides up, so a pixel partly inside a window
            // counts as owned. The solid glyph gets 2 more pixels a side, which is one texel once
            // the page is halved.
            const int x0 = int(g.s0 * FONT_PAGE_SIDE) - (solid ? 2 : 0);
            const int x1 = int(std::ceil(g.s1 * FONT_PAGE_SIDE)) + (solid ? 2 : 0);
            const int y0 = int(g.t0 * FONT_PAGE_SIDE) - (solid ? 2 : 0);
            const int y1 =
                std::min(solid ? y0 + 128 : int(std::ceil(g.t1 * FONT_PAGE_SIDE)), FONT_PAGE_SIDE);
            // Widening the solid glyph's window can take it past the page's edge, so both axes are
            // clipped before the mask is written.
            for (int y = std::max(y0, 0); y < y1; y++)
                for (int x = std::max(x0, 0); x < std::min(x1, FONT_PAGE_SIDE); x++)
                    owned[size_t(y) * FONT_PAGE_SIDE + size_t(x)] = 1;
        }
        int stray = 0;
        for (size_t i = 0; i < owned.size(); i++)
            stray += pages[page][i] && !owned[i];
        EXPECT_EQ(stray, 0) << "inked pixels outside every window on page " << page;
    }

    // The pictures to look at: the pages halved as the textures keep them, as BMP files
    // <ZYN_FONT_PAGE>0.bmp and on.
    for (int page = 0; page < count && std::getenv("ZYN_FONT_PAGE"); page++) {
        const int half = FONT_PAGE_SIDE / 2;
        // Filled with 255 so the alpha bytes, which the loop never writes, stay opaque.
        std::vector<uint8_t> rgba(size_t(half) * half * 4, 255);
        for (int y = 0; y < half; y++)
            for (int x = 0; x < half; x++) {
                const size_t s = size_t(2 * y) * FONT_PAGE_SIDE + size_t(2 * x);
                const std::vector<uint8_t>& p = pages[page];
                // Four pixels add up to at most 1020, which needs an int. The quarter is taken
                // from 255 so ink comes out dark on white: full ink gives 255 - 255 = 0, and an
                // empty block 255.
                const int sum = p[s] + p[s + 1] + p[s + FONT_PAGE_SIDE] + p[s + FONT_PAGE_SIDE + 1];
                for (int c = 0; c < 3; c++)
                    rgba[(size_t(y) * half + size_t(x)) * 4 + size_t(c)] = uint8_t(255 - sum / 4);
            }
        std::vector<uint8_t> bmp;
        ASSERT_TRUE(EncodeBmp(rgba.data(), half, half, &bmp));
        const std::string out = std::getenv("ZYN_FONT_PAGE") + std::to_string(page) + ".bmp";
        ASSERT_TRUE(WriteFileAtomic(out.c_str(), bmp.data(), bmp.size()));
    }
}

}  // namespace
