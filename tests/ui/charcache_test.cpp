// The character cache on the null device with a font source of the test's own: which glyph a
// double-byte character shows, the ranked face list, the measured face, and the cells of the
// cache pages (rendered once, reused oldest first, all 64 pages full, cleared).
#include "ui/charcache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/messages.h"
#include "platform/font/fontcells.h"
#include "render/nulldevice.h"
#include "render/textures.h"
#include "textfixture.h"
#include "ui/font.h"
#include "ui/text.h"
#include "ui/textlist.h"

namespace {

// Characters the test face has no glyph for, and one whose advance is out of range.
constexpr uint16_t kCacheMissingUnit = 0x9999;
constexpr uint16_t kCacheWideUnit = 0x9998;
constexpr uint16_t kCacheFirstUnit = 0x4E00;

// What the test faces were asked.
struct CacheFaceCounts {
    int renders = 0;
    int advances = 0;
    std::vector<uint32_t> rendered;
    bool drawsE = true;
};

// A face that draws every character as a block from row 10 to 41 (so a capital E is 32 rows
// high) and 40 pixels wide.
class CacheTestFace final : public FontCellFace {
public:
    explicit CacheTestFace(CacheFaceCounts* counts) : counts_(counts) {}
    bool Render(uint32_t character, uint8_t* cell) override
    {
        counts_->renders++;
        counts_->rendered.push_back(character);
        if (character == kCacheMissingUnit || (character == 'E' && !counts_->drawsE))
            return false;
        std::memset(cell, 0, size_t(FONT_CELL_SIDE) * FONT_CELL_SIDE);
        for (int y = 10; y <= 41; y++)
            for (int x = 2; x < 40; x++)
                cell[y * FONT_CELL_SIDE + x] = 200;
        return true;
    }
    bool Advance(uint32_t character, int* pixels) override
    {
        counts_->advances++;
        if (character == kCacheMissingUnit)
            return false;
        *pixels = character == kCacheWideUnit ? 300 : 40;
        return true;
    }

private:
    CacheFaceCounts* counts_;
};

class CacheTestSource final : public FontSource {
public:
    std::vector<SystemFaceName> faces = {{"Test Sans", FACE_GENERIC_SANS}};
    bool opens = true;
    CacheFaceCounts counts;
    bool ListFaces(int, std::vector<SystemFaceName>* out) override
    {
        *out = faces;
        return !out->empty();
    }
    std::unique_ptr<FontCellFace> OpenFace(const char*, int, int) override
    {
        if (!opens)
            return nullptr;
        return std::make_unique<CacheTestFace>(&counts);
    }
};

std::string CacheLogText()
{
    std::ifstream in("deb.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool CacheMessageShown(const char* text)
{
    for (int i = 0; i < CurrentMessageCount; i++)
        if (std::strstr(CurrentMessages[i].text, text))
            return true;
    return false;
}

// The fixture font with 24 double-byte pages in code page 4 (lead bytes 0x81 to 0x98), every
// trail byte a character of its own; the cache's faces from the test source.
class CharCacheFixture : public NullScene {
protected:
    static constexpr int kPages = 24;
    static constexpr uint8_t kFirstLead = 0x81;
    void SetUp() override
    {
        NullScene::SetUp();
        FillFixtureFont();
        DbPages.assign(kPages, DbPage{});
        for (int p = 0; p < kPages; p++) {
            DbPages[size_t(p)].owner = &FontTables[4];
            for (int t = 0; t < 192; t++)
                DbPages[size_t(p)].entries[t].unit = int16_t(kCacheFirstUnit + p * 192 + t);
            FontTables[4].map[kFirstLead + p - 32] =
                FontMapEntry{uint16_t(p), 0, FONTMAP_LEAD_PAGE};
        }
        DbPages[0].entries[1].unit = 0;
        DbPages[0].entries[2].unit = int16_t(kCacheMissingUnit);
        DbPages[0].entries[3].unit = int16_t(kCacheWideUnit);
        for (FontChoice& c : FontChoices)
            c = FontChoice{};
        SetCharFontSource(&source);
        ClearCharCache();
        ClearMessages();
        StartLog();
        SetUpCharsetFonts();
        SelectFontSet(4);
        SelectTextList(0);
    }
    void TearDown() override
    {
        StopLog();
        ReleaseFontDC();
        SetCharFontSource(nullptr);
        for (FontChoice& c : FontChoices)
            c = FontChoice{};
        NullScene::TearDown();
    }
    // The n-th distinct character: its lead and trail byte (trail bytes from 0x44, clear of
    // the test's special entries).
    static void Nth(int n, uint8_t* lead, uint8_t* trail)
    {
        *lead = uint8_t(kFirstLead + n / 188);
        *trail = uint8_t(0x44 + n % 188);
    }
    // Queues the character as DrawString does (measured, with its slot, marked used).
    static void Queue(int n)
    {
        uint8_t lead, trail;
        Nth(n, &lead, &trail);
        const FontMapEntry& e = CurrentFontTable->Entry(lead);
        uint8_t width = 0;
        float units = 0;
        uint16_t slot = CACHE_SLOT_NONE;
        ASSERT_EQ(CharWidth(e, trail, &width, &units, &slot), -1) << n;
        TextQuad q;
        q.page = slot == CACHE_SLOT_NONE ? uint8_t(TEXT_PAGE_UNDRAWABLE)
                                         : uint8_t(4 + slot / CACHE_CELLS);
        q.slot = slot;
        q.dbPage = e.slot;
        q.trail = uint8_t(trail - 64);
        q.pixelWidth = width;
        ASSERT_TRUE(QueueCacheQuad(q));
        if (slot != CACHE_SLOT_NONE)
            CacheMarkUsed(slot);
    }
    static uint16_t SlotOf(int n)
    {
        uint8_t lead, trail;
        Nth(n, &lead, &trail);
        return DbPages[CurrentFontTable->Entry(lead).slot].entries[trail - 64].cacheSlot;
    }
    // The interface's flush as far as the cache goes: the waiting characters get cells, and
    // the list is emptied.
    static void Flush()
    {
        AddUnknown(CountCachePages());
        EmptyTextLists();
    }

    CacheTestSource source;
};

TEST_F(CharCacheFixture, GlyphOfADoubleByteCharacter)
{
    const FontMapEntry& lead = CurrentFontTable->Entry(kFirstLead);
    const FontMapEntry plain = CurrentFontTable->Entry('A');
    struct Case {
        const char* what;
        const FontMapEntry* entry;
        uint8_t trail;
        int glyph;
        int advances;  // the face asked for a width
        uint8_t width;
    } cases[] = {
        {"trail byte below 64", &lead, 0x3F, GLYPH_REPLACEMENT, 0, 0},
        {"map entry of no double-byte page", &plain, 0x50, GLYPH_REPLACEMENT, 0, 0},
        {"code unit 0", &lead, 0x41, GLYPH_DB_UNKNOWN, 0, 0},
        {"not in the face", &lead, 0x42, GLYPH_DB_UNKNOWN, 1, 255},
        {"not in the face, asked once", &lead, 0x42, GLYPH_DB_UNKNOWN, 0, 255},
        {"wider than 240 pixels", &lead, 0x43, GLYPH_DB_UNKNOWN, 1, 255},
        {"a character of the face", &lead, 0x50, -1, 1, 40},
        {"measured once", &lead, 0x50, -1, 0, 40},
    };
    for (const Case& c : cases) {
        const int asked = source.counts.advances;
        uint8_t width = 0;
        float units = -1;
        uint16_t slot = 7;
        EXPECT_EQ(CharWidth(*c.entry, c.trail, &width, &units, &slot), c.glyph) << c.what;
        EXPECT_EQ(source.counts.advances - asked, c.advances) << c.what;
        if (c.entry == &lead && c.trail >= 64)
            EXPECT_EQ(DbPages[0].entries[c.trail - 64].pixelWidth, c.width) << c.what;
        if (c.glyph == -1) {
            EXPECT_EQ(width, 40) << c.what;
            // Seven design units for the 32 rows of the face's capital E.
            EXPECT_FLOAT_EQ(units, 40.0f * 7.0f / 32.0f) << c.what;
            EXPECT_EQ(slot, CACHE_SLOT_NONE) << c.what;
        }
    }
    // The measurement of E: 32 rows from row 10.
    const FontTable& t = FontTables[4];
    EXPECT_EQ(t.height, 32);
    EXPECT_EQ(t.charsetIndex, 0);
    EXPECT_EQ(t.notAvailable, 0);
    EXPECT_FLOAT_EQ(t.top, 7.0f * 0.78f / 32.0f);
    EXPECT_FLOAT_EQ(t.bottom, 55.0f * 0.78f / 32.0f);
    EXPECT_STREQ(FontChoices[0].face, "Test Sans");
    EXPECT_NE(CacheLogText().find("-----"), std::string::npos);
}

TEST_F(CharCacheFixture, WithoutFontsTheCharactersShowTheBoxAndTextGoesOn)
{
    SetCharFontSource(&NoFontSource());
    SetUpCharsetFonts();
    const std::string log = CacheLogText();
    for (int set = 0; set < CHARSET_COUNT; set++) {
        EXPECT_EQ(FontTables[size_t(kCharsetCodePage[set])].notAvailable, 1) << set;
        EXPECT_EQ(FontTables[size_t(kCharsetCodePage[set])].font, nullptr) << set;
        EXPECT_NE(log.find(std::string("no fonts available : ") + kCharsetNames[set]),
                  std::string::npos)
            << kCharsetNames[set];
    }
    uint8_t width = 0;
    float units = 0;
    uint16_t slot = 0;
    EXPECT_EQ(CharWidth(CurrentFontTable->Entry(kFirstLead), 0x50, &width, &units, &slot),
              GLYPH_REPLACEMENT);
    // A line of text with a double-byte character: the box, and the letter after it.
    const char text[] = {'A', char(kFirstLead), 0x50, 'B', 0};
    DrawString(text, 0, 0, 0.1f, 0.1f, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, 4);
    ASSERT_EQ(TextListCount(0), 3);
    EXPECT_EQ(TextListQuads(0)[1].slot, GLYPH_REPLACEMENT);
    EXPECT_EQ(TextListUnknown(0), 0);
}

TEST_F(CharCacheFixture, FacesFailingToOpenOrToMeasure)
{
    // A face that cannot be opened: the set stays not available.
    source.opens = false;
    ASSERT_EQ(EnumCharsetFonts(0), 1);
    CreateCharsetFont(0);
    FreeFontList();
    EXPECT_EQ(FontTables[4].notAvailable, 1);
    EXPECT_EQ(FontTables[4].font, nullptr);
    EXPECT_NE(CacheLogText().find("could not create font : SHIFTJIS"), std::string::npos);
    // A face whose E cannot be drawn: the set is available without a font, its characters
    // show the box.
    source.opens = true;
    source.counts.drawsE = false;
    ASSERT_EQ(EnumCharsetFonts(0), 1);
    CreateCharsetFont(0);
    EXPECT_EQ(FontTables[4].notAvailable, 0);
    EXPECT_EQ(FontTables[4].font, nullptr);
    uint8_t width = 0;
    float units = 0;
    uint16_t slot = 0;
    EXPECT_EQ(CharWidth(CurrentFontTable->Entry(kFirstLead), 0x50, &width, &units, &slot),
              GLYPH_REPLACEMENT);
    FreeFontList();
}

TEST_F(CharCacheFixture, FaceListRanksTheChosenFaceThenSansThenMono)
{
    source.faces = {
        {"Serif A", FACE_GENERIC_OTHER}, {"@Vertical Sans", FACE_GENERIC_SANS},
        {"Mono B", FACE_GENERIC_MONO},   {"Sans C", FACE_GENERIC_SANS},
        {"1 Digit", FACE_GENERIC_SANS},  {"Chosen E", FACE_GENERIC_OTHER},
        {"Sans D", FACE_GENERIC_SANS},
    };
    struct Case {
        const char* chosenFace;
        std::vector<std::string> order;
        int chosen;
    } cases[] = {
        {"", {"Sans C", "Sans D", "Mono B", "Serif A", "Chosen E"}, 0},
        {"chosen e", {"Chosen E", "Sans C", "Sans D", "Mono B", "Serif A"}, 0},
        {"SANS D", {"Sans D", "Sans C", "Mono B", "Serif A", "Chosen E"}, 0},
        {"Not Installed", {"Sans C", "Sans D", "Mono B", "Serif A", "Chosen E"}, 0},
    };
    for (const Case& c : cases) {
        std::snprintf(FontChoices[0].face, sizeof FontChoices[0].face, "%s", c.chosenFace);
        ASSERT_EQ(EnumCharsetFonts(0), 1) << c.chosenFace;
        std::vector<std::string> order;
        for (int i = 0; i < CharsetFaces.count; i++)
            order.push_back(CharsetFaces.entries[i].name);
        EXPECT_EQ(order, c.order) << c.chosenFace;
        EXPECT_EQ(CharsetFaces.chosen, c.chosen) << c.chosenFace;
    }
    // At most 76 faces are kept; only skipped names: no list.
    source.faces.clear();
    for (int i = 0; i < 100; i++)
        source.faces.push_back({"Face " + std::to_string(i), FACE_GENERIC_SANS});
    ASSERT_EQ(EnumCharsetFonts(0), 1);
    EXPECT_EQ(CharsetFaces.count, FACE_LIST_MAX);
    EXPECT_STREQ(CharsetFaces.entries[75].name, "Face 75");
    source.faces = {{"@Vertical", FACE_GENERIC_SANS}, {"", FACE_GENERIC_SANS}};
    EXPECT_EQ(EnumCharsetFonts(0), 0);
    EXPECT_EQ(CharsetFaces.count, 0);
}

TEST_F(CharCacheFixture, SameNewCharacterTwiceInAFrameIsRenderedOnce)
{
    Queue(0);
    Queue(1);
    Queue(0);
    ASSERT_EQ(TextListUnknown(0), 3);
    const int before = source.counts.renders;
    AddUnknown(CountCachePages());
    EXPECT_EQ(source.counts.renders - before, 2);
    ASSERT_EQ(CountCachePages(), 1);
    const TextQuad* q = TextListQuads(0);
    EXPECT_EQ(q[0].slot, 0);
    EXPECT_EQ(q[1].slot, 1);
    EXPECT_EQ(q[2].slot, 0) << "the same cell as the first";
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(q[i].page, 4) << i;
    EXPECT_EQ(SlotOf(0), 0);
    EXPECT_EQ(SlotOf(1), 1);
    const CachePage* page = CachePageRecord(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->inUse, 2);
    EXPECT_EQ(page->slots[0].age, 255);
    EXPECT_EQ(page->slots[2].age, 0);
    ASSERT_NE(CachePageMaterial(0), nullptr);
    TextureRecord* texture = FindTexture("CACHE0AONLY");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 512);
    EXPECT_EQ(texture->levels, 4);
    // Cell 1's texels: the block's alpha inside the character's 40 columns, none right of it
    // nor below row 61.
    GfxLockedRect l{};
    ASSERT_EQ(texture->texture->LockRect(0, &l, nullptr, 0), D3D_OK);
    auto alpha = [&](int x, int y) {
        const auto* row = static_cast<const uint16_t*>(l.pBits) + size_t(y) * size_t(l.Pitch) / 2;
        return row[x] >> 12;
    };
    EXPECT_GT(alpha(64 + 20, 20), 0);
    EXPECT_EQ(alpha(64 + 20, 5), 0);
    EXPECT_EQ(alpha(64 + 45, 20), 0);
    EXPECT_EQ(alpha(128 + 20, 20), 0) << "cell 2 stays empty";
    texture->texture->UnlockRect(0);
    // The next frame finds them cached: no render.
    CacheEndFrame();
    EmptyTextLists();
    Queue(1);
    EXPECT_EQ(TextListUnknown(0), 0);
    EXPECT_EQ(TextListQuads(0)[0].slot, 1);
    EXPECT_EQ(page->slots[1].age, 255);
    EXPECT_EQ(page->slots[0].age, 254);
}

TEST_F(CharCacheFixture, ACharacterWaitingInTwoListsTakesOneCell)
{
    // Queued in the interface's list, then in a panel's list, whose flush comes first.
    Queue(7);
    SelectTextList(TEXT_LIST_PANEL);
    Queue(7);
    const int before = source.counts.renders;
    AddUnknown(CountCachePages());
    ASSERT_EQ(TextListQuads(TEXT_LIST_PANEL)[0].slot, 0);
    SelectTextList(TEXT_LIST_INTERFACE);
    ASSERT_EQ(TextListUnknown(TEXT_LIST_INTERFACE), 1);
    AddUnknown(CountCachePages());
    EXPECT_EQ(TextListQuads(TEXT_LIST_INTERFACE)[0].slot, 0) << "the panel's cell";
    EXPECT_EQ(TextListQuads(TEXT_LIST_INTERFACE)[0].page, 4);
    EXPECT_EQ(source.counts.renders - before, 1);
    EXPECT_EQ(CachePageRecord(0)->slots[1].age, 0);
    EXPECT_EQ(CachePageRecord(0)->inUse, 1);
}

TEST_F(CharCacheFixture, CellsAreReusedOldestFirst)
{
    // One new character a frame fills the page's 64 cells in order; each pass ages the rest.
    for (int n = 0; n < CACHE_CELLS; n++) {
        Queue(n);
        Flush();
        CacheEndFrame();
        ASSERT_EQ(SlotOf(n), n);
    }
    const CachePage* page = CachePageRecord(0);
    ASSERT_NE(page, nullptr);
    for (int c = 1; c < CACHE_CELLS; c++)
        EXPECT_LT(page->slots[c - 1].age, page->slots[c].age) << c;
    // Character 0 shown again keeps its cell; the next new characters take the oldest cells
    // not shown in this frame: 1, then 2 in the next frame.
    Queue(0);
    Queue(100);
    Flush();
    EXPECT_EQ(SlotOf(100), 1);
    EXPECT_EQ(SlotOf(1), CACHE_SLOT_NONE) << "the character lost its cell";
    EXPECT_EQ(SlotOf(0), 0);
    CacheEndFrame();
    Queue(101);
    Flush();
    EXPECT_EQ(SlotOf(101), 2);
    EXPECT_EQ(CountCachePages(), 1);
    EXPECT_FALSE(CacheMessageShown("Extra page character"));
}

TEST_F(CharCacheFixture, AllPagesFullInOneFrame)
{
    // 4096 characters shown in one frame fill the 64 pages (in flushes of 1024).
    constexpr int kAll = CACHE_PAGES_MAX * CACHE_CELLS;
    for (int n = 0; n < kAll; n++) {
        Queue(n);
        if (n % 1024 == 1023)
            Flush();
    }
    ASSERT_EQ(CountCachePages(), CACHE_PAGES_MAX);
    EXPECT_EQ(SlotOf(kAll - 1), kAll - 1);
    for (int p = 0; p < CACHE_PAGES_MAX; p++)
        EXPECT_EQ(CachePageRecord(p)->inUse, CACHE_CELLS) << p;
    // The next one finds no cell: it is not drawn in this frame.
    ClearMessages();
    Queue(kAll);
    AddUnknown(CountCachePages());
    EXPECT_TRUE(CacheMessageShown("All character caches are full"));
    EXPECT_EQ(TextListQuads(0)[0].slot, CACHE_SLOT_NONE);
    EXPECT_EQ(SlotOf(kAll), CACHE_SLOT_NONE);
    EmptyTextLists();
    // In the next frame the cells of the previous one are reused, the first cell of the
    // first page first.
    CacheEndFrame();
    Queue(kAll);
    Flush();
    EXPECT_EQ(SlotOf(kAll), 0);
    EXPECT_EQ(SlotOf(0), CACHE_SLOT_NONE);
    EXPECT_EQ(CountCachePages(), CACHE_PAGES_MAX);
}

TEST_F(CharCacheFixture, ClearingTheCacheMeasuresAndRendersAgain)
{
    Queue(3);
    Queue(4);
    Flush();
    CacheEndFrame();
    ASSERT_EQ(CountCachePages(), 1);
    const int advances = source.counts.advances, renders = source.counts.renders;
    Queue(3);
    EXPECT_EQ(source.counts.advances, advances) << "measured once";
    EmptyTextLists();

    // The options screen's order: the images go, then the pages and measurements.
    FreeCharCacheImages();
    ASSERT_NE(CachePageRecord(0), nullptr) << "the records stay";
    EXPECT_EQ(CachePageRecord(0)->texture, nullptr);
    EXPECT_EQ(CachePageMaterial(0), nullptr);
    EXPECT_EQ(FindTexture("CACHE0AONLY"), nullptr);
    Queue(4);
    ClearCharCache();
    EXPECT_EQ(CountCachePages(), 0);
    EXPECT_EQ(TextListCount(0), 0);
    EXPECT_EQ(TextListUnknown(0), 0);
    EXPECT_EQ(SlotOf(3), CACHE_SLOT_NONE);
    EXPECT_EQ(DbPages[0].entries[0x44 + 3 - 64].pixelWidth, 0);

    Queue(3);
    EXPECT_EQ(source.counts.advances, advances + 1) << "measured again";
    Flush();
    EXPECT_EQ(source.counts.renders, renders + 1) << "rendered again";
    EXPECT_EQ(SlotOf(3), 0);
    EXPECT_NE(FindTexture("CACHE0AONLY"), nullptr);
}

TEST_F(CharCacheFixture, ACharacterThatCannotBeDrawnLeavesItsCellEmpty)
{
    // Measured by another font table whose face has the character, drawn by one without it.
    Queue(0);
    Flush();
    CacheEndFrame();
    // The cell of character 0 is reused by a character the face cannot draw.
    DbEntry& e = DbPages[1].entries[0];
    e.unit = int16_t(kCacheMissingUnit);
    e.pixelWidth = 40;
    TextQuad q;
    q.page = uint8_t(TEXT_PAGE_UNDRAWABLE);
    q.slot = CACHE_SLOT_NONE;
    q.dbPage = 1;
    q.trail = 0;
    ClearMessages();
    for (int i = 0; i < CACHE_CELLS - 1; i++)
        CacheMarkUsed(uint16_t(i + 1));  // every other cell shown in this frame
    ASSERT_TRUE(QueueCacheQuad(q));
    AddUnknown(CountCachePages());
    EXPECT_TRUE(CacheMessageShown("AddUnknown : Could not draw text"));
    EXPECT_EQ(e.cacheSlot, 0);
    TextureRecord* texture = FindTexture("CACHE0AONLY");
    ASSERT_NE(texture, nullptr);
    GfxLockedRect l{};
    ASSERT_EQ(texture->texture->LockRect(0, &l, nullptr, 0), D3D_OK);
    const auto* row = static_cast<const uint16_t*>(l.pBits) + size_t(20) * size_t(l.Pitch) / 2;
    EXPECT_EQ(row[20] >> 12, 0) << "the old character's image is gone";
    texture->texture->UnlockRect(0);
}

}  // namespace
