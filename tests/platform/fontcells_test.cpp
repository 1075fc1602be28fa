// The system's fonts as character cells: the faces listed for a script, a character rendered
// into a 64 x 64 coverage cell with its advance, and faces or characters that are not there.
// The Japanese, Chinese and Korean faces come from fonts-noto-cjk (scripts/deps.sh); where it
// is missing the tests that need it say so and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font/fontcells.h"

namespace {

constexpr const char* kNotoCjkFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

bool NotoCjkInstalled()
{
    if (FILE* f = std::fopen(kNotoCjkFile, "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

// A cell with sentinel bytes after it: a render must stay inside its 64 x 64 bytes.
struct SentinelCell {
    static constexpr size_t kSide = FONT_CELL_SIDE;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kSide * kSide + 16, 0xA5);
    uint8_t* Cell() { return bytes.data(); }
    bool SentinelsIntact() const
    {
        return std::all_of(bytes.begin() + kSide * kSide, bytes.end(),
                           [](uint8_t b) { return b == 0xA5; });
    }
    int Ink() const
    {
        return int(std::count_if(bytes.begin(), bytes.begin() + kSide * kSide,
                                 [](uint8_t b) { return b != 0; }));
    }
};

}  // namespace

TEST(FontScriptLanguage, TagsOfTheScripts)
{
    EXPECT_STREQ(FontScriptLanguage(FONT_SCRIPT_JAPANESE), "ja");
    EXPECT_STREQ(FontScriptLanguage(FONT_SCRIPT_CHINESE_TRADITIONAL), "zh-tw");
    EXPECT_STREQ(FontScriptLanguage(FONT_SCRIPT_CHINESE_SIMPLIFIED), "zh-cn");
    EXPECT_STREQ(FontScriptLanguage(FONT_SCRIPT_KOREAN), "ko");
    EXPECT_STREQ(FontScriptLanguage(-1), "");
    EXPECT_STREQ(FontScriptLanguage(FONT_SCRIPT_COUNT), "");
}

TEST(SystemFontSource, ListsTheFacesOfEachScriptSansSerifFirst)
{
    if (!NotoCjkInstalled())
        GTEST_SKIP() << "fonts-noto-cjk is not installed (scripts/deps.sh installs it)";
    struct Case {
        int script;
        const char* first;  // the configuration's sans-serif face for the language
        const char* mono;   // its monospaced face
    } cases[] = {
        {FONT_SCRIPT_JAPANESE, "Noto Sans CJK JP", "Noto Sans Mono CJK JP"},
        {FONT_SCRIPT_CHINESE_TRADITIONAL, "Noto Sans CJK TC", "Noto Sans Mono CJK TC"},
        {FONT_SCRIPT_CHINESE_SIMPLIFIED, "Noto Sans CJK SC", "Noto Sans Mono CJK SC"},
        {FONT_SCRIPT_KOREAN, "Noto Sans CJK KR", "Noto Sans Mono CJK KR"},
    };
    for (const Case& c : cases) {
        std::vector<SystemFaceName> faces;
        ASSERT_TRUE(SystemFontSource().ListFaces(c.script, &faces)) << c.script;
        ASSERT_FALSE(faces.empty());
        EXPECT_EQ(faces[0].family, c.first) << "script " << c.script;
        EXPECT_EQ(faces[0].generic, FACE_GENERIC_SANS) << c.first;
        // Each family once; the language's monospaced face is known as such, the serif
        // faces are neither sans-serif nor monospaced.
        std::vector<std::string> names;
        bool mono = false;
        for (const SystemFaceName& f : faces) {
            names.push_back(f.family);
            if (f.family == c.mono) {
                EXPECT_EQ(f.generic, FACE_GENERIC_MONO) << f.family;
                mono = true;
            }
            if (f.family.find("Serif") != std::string::npos)
                EXPECT_EQ(f.generic, FACE_GENERIC_OTHER) << f.family;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a family twice";
        EXPECT_TRUE(mono) << c.mono << " not listed";
    }
}

TEST(SystemFontSource, RendersACharacterWithInkInsideTheCell)
{
    if (!NotoCjkInstalled())
        GTEST_SKIP() << "fonts-noto-cjk is not installed (scripts/deps.sh installs it)";
    struct Case {
        int script;
        const char* family;
        uint32_t character;
    } cases[] = {
        {FONT_SCRIPT_JAPANESE, "Noto Sans CJK JP", 0x3042},             // hiragana a
        {FONT_SCRIPT_CHINESE_TRADITIONAL, "noto sans cjk tc", 0x8ECA},  // the name in any case
        {FONT_SCRIPT_KOREAN, "Noto Sans CJK KR", 0xD55C},               // hangul han
    };
    for (const Case& c : cases) {
        std::unique_ptr<FontCellFace> face = SystemFontSource().OpenFace(c.family, 400, c.script);
        ASSERT_NE(face, nullptr) << c.family;
        SentinelCell cell;
        ASSERT_TRUE(face->Render(c.character, cell.Cell())) << c.family;
        EXPECT_TRUE(cell.SentinelsIntact()) << c.family;
        EXPECT_GT(cell.Ink(), 200) << c.family;
        // A full-width character: about one em (the cell holds ascent and descent, some 1.45
        // em for these faces).
        int advance = 0;
        ASSERT_TRUE(face->Advance(c.character, &advance));
        EXPECT_GE(advance, 38) << c.family;
        EXPECT_LE(advance, 50) << c.family;
    }
}

TEST(SystemFontSource, CapitalEStandsOnTheBaseline)
{
    if (!NotoCjkInstalled())
        GTEST_SKIP() << "fonts-noto-cjk is not installed (scripts/deps.sh installs it)";
    std::unique_ptr<FontCellFace> face =
        SystemFontSource().OpenFace("Noto Sans CJK JP", 400, FONT_SCRIPT_JAPANESE);
    ASSERT_NE(face, nullptr);
    SentinelCell cell;
    ASSERT_TRUE(face->Render('E', cell.Cell()));
    int first = -1, last = -1;
    for (int row = 0; row < FONT_CELL_SIDE; row++)
        for (int col = 0; col < FONT_CELL_SIDE; col++)
            if (cell.Cell()[row * FONT_CELL_SIDE + col]) {
                if (first < 0)
                    first = row;
                last = row;
            }
    // Ascent 1.16 em and descent 0.288 em in 64 rows: the baseline at row 51, a capital of
    // 0.733 em some 32 rows high above it.
    EXPECT_NEAR(last, 50, 1);
    EXPECT_NEAR(last - first + 1, 32, 2);
}

TEST(SystemFontSource, MissingFacesAndCharactersFailCleanly)
{
    FontSource& fonts = SystemFontSource();
    EXPECT_EQ(fonts.OpenFace("No Such Face Anywhere", 400, FONT_SCRIPT_JAPANESE), nullptr);
    EXPECT_EQ(fonts.OpenFace("", 400, FONT_SCRIPT_JAPANESE), nullptr);
    EXPECT_EQ(fonts.OpenFace(nullptr, 400, FONT_SCRIPT_JAPANESE), nullptr);
    EXPECT_EQ(fonts.OpenFace("DejaVu Sans", 400, 7), nullptr) << "a script out of range";
    std::vector<SystemFaceName> faces = {{"stale", 0}};
    EXPECT_FALSE(fonts.ListFaces(-1, &faces));
    EXPECT_TRUE(faces.empty());
    if (!NotoCjkInstalled())
        return;
    std::unique_ptr<FontCellFace> face = fonts.OpenFace("Noto Sans CJK JP", 600, 0);
    ASSERT_NE(face, nullptr);
    // A private-use character the face has no glyph for: the cell is left as it was.
    SentinelCell cell;
    std::memset(cell.Cell(), 7, size_t(FONT_CELL_SIDE) * FONT_CELL_SIDE);
    EXPECT_FALSE(face->Render(0xE000, cell.Cell()));
    EXPECT_EQ(cell.Ink(), FONT_CELL_SIDE * FONT_CELL_SIDE);
    EXPECT_EQ(cell.Cell()[0], 7);
    int advance = -5;
    EXPECT_FALSE(face->Advance(0xE000, &advance));
    EXPECT_EQ(advance, -5);
}

TEST(NoFontSource, ListsAndOpensNothing)
{
    std::vector<SystemFaceName> faces = {{"stale", 0}};
    for (int script = 0; script < FONT_SCRIPT_COUNT; script++) {
        EXPECT_FALSE(NoFontSource().ListFaces(script, &faces));
        EXPECT_TRUE(faces.empty());
        EXPECT_EQ(NoFontSource().OpenFace("Noto Sans CJK JP", 400, script), nullptr);
    }
}
