// The language table: names usable as language file names, partner rows that pair up, and
// no user language claimed by two rows. The translation table: its rows and their order,
// numbered messages, the language-file reader line by line, the English file read back, code
// pages, and the names of language files.
#include "ui/language.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "ui/font.h"

namespace {

// Folds case so that names differing only in case compare equal. Each char goes through unsigned
// char first, because tolower is undefined for negative values other than EOF, which a plain char
// above 127 can give.
std::string Lower(const char* s)
{
    std::string out;
    for (; *s; s++)
        out += char(std::tolower((unsigned char)*s));
    return out;
}

TEST(LanguageTable, NamesArePlainUniqueFileNames)
{
    // Holds the lowered names, so two rows spelled "Latino" and "LATINO" would count as a
    // duplicate: insert().second is false for the repeat.
    std::set<std::string> seen;
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        const LanguageRow& row = LanguageTable[i];
        // This has to stop the test rather than just record a failure, because the next checks
        // read through the pointer.
        ASSERT_NE(row.name, nullptr) << i;
        // An empty name would pass the letter check below without a single comparison, so it is
        // refused here.
        ASSERT_NE(row.name[0], 0) << i;
        for (const char* c = row.name; *c; c++)
            EXPECT_TRUE(std::isalpha((unsigned char)*c) || *c == '_') << row.name;
        // English is the built-in text, never a row: a stored "English" means no translation.
        EXPECT_NE(Lower(row.name), "english");
        EXPECT_TRUE(seen.insert(Lower(row.name)).second) << row.name << " twice";
        EXPECT_NE(row.primary, 0) << row.name;
    }
}

TEST(LanguageTable, PartnersPairUpWithinOnePrimaryLanguage)
{
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        const LanguageRow& row = LanguageTable[i];
        // Zero means no partner. A row that named row 0 as its partner would therefore be skipped
        // here as if it had none, so index 0 cannot be expressed as a partner.
        if (row.partner == 0)
            continue;
        // Checked with ASSERT because the value is used as an index into the table two lines on.
        ASSERT_LT(row.partner, LANGUAGE_COUNT) << row.name;
        EXPECT_NE(row.partner, i) << row.name;
        const LanguageRow& partner = LanguageTable[row.partner];
        // The link must be mutual: if row 5 names row 9, row 9 must name row 5. A chain of three
        // rows, or two rows sharing one partner, fails here.
        EXPECT_EQ(partner.partner, i) << row.name << " -> " << partner.name;
        EXPECT_EQ(partner.primary, row.primary) << row.name << " -> " << partner.name;
    }
}

TEST(LanguageTable, NoSubLanguageClaimedTwice)
{
    // Keyed by primary and sub-language together, so the same sub number may appear under two
    // different primaries but not twice under one.
    std::set<std::pair<int, int>> claimed;
    for (int i = 0; i < LANGUAGE_COUNT; i++) {
        const LanguageRow& row = LanguageTable[i];
        for (uint8_t sub : row.subs) {
            // Zero marks an unused entry of subs. It may repeat within a row and between rows, so
            // it must not enter the set.
            if (sub == 0)
                continue;
            EXPECT_TRUE(claimed.insert({row.primary, sub}).second)
                << row.name << " claims " << int(row.primary) << "/" << int(sub) << " again";
        }
    }
}

// ---- the translation table ----

TEST(MessageTable, RowsKeysAndNumberedRowsLast)
{
    // The row count is pinned. Adding a row means changing this number, and for a numbered row
    // also the two checks for 50 after the loop.
    ASSERT_EQ(MESSAGE_COUNT, 1627);
    EXPECT_EQ(DuplicateMessageKeys(), 0);
    std::set<std::string> keys;
    int firstNumbered = -1, numbered = 0;
    std::set<int> codes;
    const std::set<std::string> prefixes = {"tx_", "3a_", "3b_", "3d_", "3e_", "3g_", "3h_"};
    for (int i = 0; i < MESSAGE_COUNT; i++) {
        const MessageRow& row = MessageTable[i];
        // The key has to have its full length before the prefix check below takes its first three
        // characters.
        ASSERT_EQ(std::strlen(row.key), size_t(MESSAGE_KEY_LENGTH)) << i;
        EXPECT_TRUE(keys.insert(row.key).second) << row.key << " twice";
        EXPECT_EQ(prefixes.count(std::string(row.key, 3)), 1u) << row.key;
        // The maximum is exclusive: a text of 11 characters needs a row maximum of at least 12.
        // The reader applies the same limit to translations.
        EXPECT_LT(std::strlen(row.english), size_t(row.maxLength)) << row.key;
        // Compares addresses, not text. Each slot must already point at its own row's English
        // string without MessagesReset having been called, so tests that load a language have to
        // restore the slots when they finish.
        EXPECT_EQ(MessageSlots[i], row.english) << row.key << " before any reset";
        EXPECT_EQ(MessageRowByKey(row.key), i) << row.key;
        if (row.numbered) {
            // Remembers the first numbered row. From then on the else branch fails for an
            // unnumbered row, which keeps the numbered rows in one block at the end.
            if (firstNumbered < 0)
                firstNumbered = i;
            numbered++;
            EXPECT_EQ(row.maxLength, 64) << row.key;
            EXPECT_TRUE(codes.insert(row.code).second) << row.key << " code " << int(row.code);
        } else {
            EXPECT_LT(firstNumbered, 0) << row.key << " after the numbered rows";
        }
    }
    // Codes run from 0 to 57, which is 58 values. The eight listed below have no message, which
    // leaves 50.
    EXPECT_EQ(numbered, 50);
    // With 1627 rows the block starts at index 1577.
    EXPECT_EQ(firstNumbered, MESSAGE_COUNT - 50);
    for (int code : {11, 22, 23, 24, 28, 29, 30, 31})
        EXPECT_EQ(codes.count(code), 0u) << code;
    // The table's first and last keys, and two in between, pin the order.
    EXPECT_STREQ(MessageTable[0].key, "tx_codepage");
    EXPECT_STREQ(MessageTable[3].key, "3g_tr_selct");
    // A message id is also the row's index, so adding 1 gives the row that follows it in the
    // table.
    EXPECT_STREQ(MessageTable[M_3h_cp_korea + 1].key, "3a_hostfull");
    EXPECT_STREQ(MessageTable[MESSAGE_COUNT - 1].key, "3h_notrxudp");
    // Key lookup is exact: another case, or a key one character short, gives -1 and not the
    // nearest row.
    EXPECT_EQ(MessageRowByKey("3A_EXITPROG"), -1);
    EXPECT_EQ(MessageRowByKey("3a_exitpro"), -1);
}

// Rows whose lengths and English texts are fixed.
TEST(MessageTable, EveryEnglishTextIsAFormatTheLoaderAccepts)
{
    // Both arguments are the English text, so this tests the text's own form and not a match
    // between two texts. Reading the English file back depends on it, since there each English
    // text is loaded as a translation of itself.
    for (const MessageRow& row : MessageTable)
        EXPECT_TRUE(TranslationFormatFits(row.english, row.english)) << row.key;
}

TEST(MessageTable, FixedRows)
{
    struct Case {
        MessageId id;
        // A maxLength of 0 means the maximum is not compared for this row. displayLength has no
        // such escape: its 0 is a real expected value.
        int maxLength, displayLength;
        // nullptr leaves the English text unchecked, for rows where the display length is the
        // point of the case.
        const char* english;
    };
    const Case cases[] = {
        {M_tx_codepage, 8, 0, "1252"},
        {M_tx_langname, 24, 0, "English"},
        {M_tx_noun_adj, 4, 0, "an"},
        {M_3a_exitprog, 64, 0, "Exit ZYN?"},
        {M_3a_x_finish, 32, 0, "%s^8 finished"},
        {M_3a_x_finplc, 32, 0, "%s^8 finished %s"},
        {M_3g_x_fin1be, 64, 0, "%s^8 finished 1 lap behind"},
        {M_3a_max3locl, 48, 0, "Maximum 3 local drivers"},
        {M_3a_fnsh_1st, 16, 0, "1st"},
        {M_3a_rsk_noob, 12, 0, "NEWBIE"},
        {M_3a_rsk_prof, 12, 0, "PRO"},
        {M_3g_pitstops, 8, 4, "PIT"},
        {M_3a_hlvcthis, 16, 0, " Lap-"},
        {M_3a_trbochrg, 20, 0, " turbocharged"},
        {M_3h_cp_latin, 32, 0, "Latin 1"},
        {M_3h_cp_korea, 32, 0, "Korean"},
        {M_3a_privatew, 0, 12, nullptr},
        {M_3g_totlaero, 0, 16, nullptr},
        {M_3h_tc_title, 0, 24, nullptr},
        {M_3h_a3_ctemp, 0, 4, nullptr},
        {M_3a_sel_audi, 0, 0, "Audio"},
        {M_3a_tit_misc, 0, 0, "Options - Misc"},
        {M_3a_smlofbrk, 0, 0, "[off]"},
        {M_3h_tip_brak, 0, 0, "Use your brakes in good time when you are approaching a corner..."},
        {M_3a_hostfull, 64, 0, "Host is full"},
        {M_3b_unkncomm, 64, 0, "Unknown command"},
    };
    for (const Case& c : cases) {
        const MessageRow& row = MessageTable[c.id];
        if (c.maxLength) {
            EXPECT_EQ(row.maxLength, c.maxLength) << row.key;
        }
        EXPECT_EQ(row.displayLength, c.displayLength) << row.key;
        if (c.english) {
            EXPECT_STREQ(row.english, c.english) << row.key;
        }
    }
}

TEST(MessageTable, NumberedMessagesByCode)
{
    // MessageByCode answers in the loaded language, so the slots must be English for it to agree
    // with MessageByCodeEnglish in each case below.
    MessagesReset();
    struct Case {
        int code;
        const char* english;  // "" for a code without a message
    };
    // Code 11 is a gap inside the range, while -1 and 58 lie just outside its two ends. The last
    // case is the smallest int, written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {0, "Host is full"},
        {10, "You need to set a GAME password"},
        {11, ""},
        {12, "User name and pass confirmed"},
        {38, "Unknown command"},
        {53, "Could not load file"},
        {54, "Could not save file"},
        {57, "Host did not receive UDP packet"},
        {-1, ""},
        {58, ""},
        {255, ""},
        {-2147483647 - 1, ""},
    };
    for (const Case& c : cases) {
        // EXPECT_STREQ tells a null pointer from an empty string, so a code without a message must
        // give "" that callers can print, not null.
        EXPECT_STREQ(MessageByCode(c.code), c.english) << c.code;
        EXPECT_STREQ(MessageByCodeEnglish(c.code), c.english) << c.code;
    }
}

// ---- language files ----

// Ten code pages in use, as the font file gives them.
std::vector<FontTable> LangTestFontTables()
{
    // The positions matter as much as the numbers. Later tests expect 1251 at index 5 and 949 at
    // index 9, and switch off 932 through index 4, so reordering this list breaks them.
    const int numbers[] = {1252, 1250, 1254, 1257, 932, 1251, 1253, 950, 936, 949};
    std::vector<FontTable> tables(10);
    for (int i = 0; i < 10; i++)
        tables[i].codePage = uint16_t(numbers[i]);
    return tables;
}

// Compares whole lines, not parts of them: "Too long : 3a_rsk_noob (by 1)" does not match a line
// that ends in "(by 19)".
bool LangMessageListHas(const std::string& text)
{
    for (int i = 0; i < MessageLineCount(); i++)
        if (text == MessageLineText(i))
            return true;
    return false;
}

// Joins the lines for failure output. The brackets show where a line ends and make an empty line
// visible.
std::string LangMessageList()
{
    std::string all;
    for (int i = 0; i < MessageLineCount(); i++)
        all += std::string("[") + MessageLineText(i) + "]";
    return all;
}

// Passes the length of the image instead of relying on a terminator, so zero bytes inside it reach
// the reader. Callers often pass a literal, whose temporary string is gone once the call returns,
// so texts read afterwards must not point into it.
int LangLoadText(const std::string& image, const char* name = "Testish", int report = 1)
{
    return LanguageLoadImage(name, reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                             report);
}

// Creates the missing folders first, because ofstream does not. Binary mode keeps "\n" and "\r\n"
// exactly as the test wrote them on Windows too.
void LangWriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Gives each test ten known font tables, English texts, no selected language and an empty message
// list. Paths are relative, so the tests create and delete a data folder in the working directory.
class LanguageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        FontTables = LangTestFontTables();
        MessagesReset();
        LanguageName[0] = 0;
        ClearMessages();
    }
    // Puts the slots back to English, which later tests that compare slot addresses need. Removing
    // the whole data folder means the next test starts without files, and EnglishFileNotWritable
    // relies on that.
    void TearDown() override
    {
        MessagesReset();
        LanguageName[0] = 0;
        FontTables.clear();
        std::filesystem::remove_all("data");
    }
};

// A line is an 11-character key, one separator of any kind, and then the text. "3a_exitprog" alone
// is one character short and is ignored, while "3a_exitprog " with its separator sets an empty
// text. Keys match in exact case, and a line with an unknown key is passed over silently.
TEST_F(LanguageFile, LinesOfTheFile)
{
    const std::string cut200(200, 'x');
    struct Case {
        const char* what;
        // A std::string, so that it can hold zero bytes. Those cases give their length (29 and
        // 18), because building from the literal alone would stop at the first zero.
        std::string image;
        // The row to inspect. For a line that should be ignored, it is the row that a looser
        // reader might have changed.
        MessageId id;
        // A row whose English starts with a blank gets that blank back when the translation lacks
        // it: "turbo" becomes " turbo", and an empty text becomes " ". A blank already there is
        // not doubled.
        std::string expected;  // the row's text after the load
        std::string message;   // a line the message list must show, "" none
    };
    // The overrun told is length minus maximum plus 1. With a maximum of 12, 11 characters fit, 12
    // are too long by 1 and 20 by 9. It is measured after the line is cut: 115 characters on
    // 3g_one_down give 20, which puts that row's maximum at 96.
    const Case cases[] = {
        {"any 12th character", "3a_exitprog?Quit?\r\n", M_3a_exitprog, "Quit?", ""},
        {"unknown key", "3z_nosuchkey Hello\n", M_3a_exitprog, "Exit ZYN?", ""},
        {"key in other case", "3A_EXITPROG Quit\n", M_3a_exitprog, "Exit ZYN?", ""},
        {"11 characters", "3a_exitprog\n", M_3a_exitprog, "Exit ZYN?", ""},
        {"exactly 12 characters", "3a_exitprog \n", M_3a_exitprog, "", ""},
        {"one below the maximum", "3a_rsk_noob 12345678901\n", M_3a_rsk_noob, "12345678901", ""},
        {"exactly the maximum", "3a_rsk_noob 123456789012\n", M_3a_rsk_noob, "NEWBIE",
         "Too long : 3a_rsk_noob (by 1)"},
        {"far over the maximum", "3a_rsk_noob 12345678901234567890\n", M_3a_rsk_noob, "NEWBIE",
         "Too long : 3a_rsk_noob (by 9)"},
        // 200 characters of text: 127 of the line count, 115 of them text.
        {"cut at 127, fits 128", "3h_tip_pesc " + cut200 + "\n", M_3h_tip_pesc,
         std::string(115, 'x'), ""},
        {"cut at 127, measured after the cut", "3g_one_down " + cut200 + "\n", M_3g_one_down,
         "Would you like to download the missing skin?", "Too long : 3g_one_down (by 20)"},
        {"leading blank restored", "3a_trbochrg turbo\n", M_3a_trbochrg, " turbo", ""},
        {"leading blank kept", "3a_trbochrg  turbo\n", M_3a_trbochrg, " turbo", ""},
        {"blank kept on a row without one", "3a_exitprog  Quit\n", M_3a_exitprog, " Quit", ""},
        {"empty text on a blank row", "3a_hlvcthis \n", M_3a_hlvcthis, " ", ""},
        {"later line wins", "3a_exitprog One\n3a_exitprog Two\n", M_3a_exitprog, "Two", ""},
        {"too long later line keeps the earlier",
         "3a_rsk_noob Short\r\r\n\n3a_rsk_noob 123456789012\n", M_3a_rsk_noob, "Short",
         "Too long : 3a_rsk_noob (by 1)"},
        {"zero bytes between lines", std::string("3z_unknownk A\0\0\r3a_rsk_noob B", 29),
         M_3a_rsk_noob, "B", ""},
        {"a zero byte ends a line", std::string("3a_exitprog Qu\0it\n", 18), M_3a_exitprog, "Qu",
         ""},
        {"no line end at the end", "3a_exitprog Last", M_3a_exitprog, "Last", ""},
        {"numbered row", "3b_unkncomm Komando nekonata\n", M_3b_unkncomm, "Komando nekonata", ""},
        // Texts are printf formats: a translation takes the English text's arguments.
        {"same conversions", "3g_hit_x_ob - Vi trafis %d objektojn\n", M_3g_hit_x_ob,
         "- Vi trafis %d objektojn", ""},
        {"other conversion", "3g_hit_x_ob - Vi trafis %s objektojn\n", M_3g_hit_x_ob,
         "- You hit %d objects", "Wrong format : 3g_hit_x_ob"},
        {"conversion where English has none", "3a_exitprog Quit %s?\n", M_3a_exitprog, "Exit ZYN?",
         "Wrong format : 3a_exitprog"},
        {"percent sign written twice", "3a_exitprog 100%% quit?\n", M_3a_exitprog, "100%% quit?",
         ""},
        {"lone percent sign at the end", "3a_exitprog Quit 100%\n", M_3a_exitprog, "Exit ZYN?",
         "Wrong format : 3a_exitprog"},
        {"%n", "3g_hit_x_ob %d%n\n", M_3g_hit_x_ob, "- You hit %d objects",
         "Wrong format : 3g_hit_x_ob"},
        {"positional arguments", "3h_s_coln_s %2$s : %1$s\n", M_3h_s_coln_s, "%s : %s",
         "Wrong format : 3h_s_coln_s"},
        {"one argument missing", "3h_s_coln_s %s\n", M_3h_s_coln_s, "%s : %s",
         "Wrong format : 3h_s_coln_s"},
        {"flags, width and precision may change", "3g_texmemmb Tekstura memoro : %6.2f MB\n",
         M_3g_texmemmb, "Tekstura memoro : %6.2f MB", ""},
        {"a long argument for an int", "3g_x_ln_x_x %s : linio %ld - %s\n", M_3g_x_ln_x_x,
         "%s : line %d - %s", "Wrong format : 3g_x_ln_x_x"},
    };
    // The format cases keep printf calls matched to their arguments. A translation must use the
    // English conversions with the same argument types. Flags, width and precision may differ, but
    // %ld for %d, %n, positional arguments and a lone percent sign are refused, and the row keeps
    // its earlier text.
    for (const Case& c : cases) {
        MessagesReset();
        // The count of message lines is compared with 0 below, so lines from the previous case
        // must be gone.
        ClearMessages();
        // The load succeeds even when a line is refused: a bad line costs its own row and not the
        // whole file.
        EXPECT_EQ(LangLoadText(c.image), 1) << c.what;
        // Compares text, because expected is a std::string. Where a later test gives EXPECT_EQ two
        // char pointers, it compares addresses.
        EXPECT_EQ(Msg(c.id), c.expected) << c.what;
        if (!c.message.empty())
            EXPECT_TRUE(LangMessageListHas(c.message)) << c.what << ": " << LangMessageList();
        else
            EXPECT_EQ(MessageLineCount(), 0) << c.what << ": " << LangMessageList();
        // Every other row stays English.
        int changed = 0;
        // Catches a line that lands in the wrong row, for example an unknown key treated as the
        // nearest known one.
        for (int i = 0; i < MESSAGE_COUNT; i++)
            if (i != c.id && std::strcmp(MessageSlots[i], MessageTable[i].english) != 0)
                changed++;
        EXPECT_EQ(changed, 0) << c.what;
    }
}

// Over-long texts are told even when the load reports nothing else.
TEST_F(LanguageFile, TooLongToldWithoutReport)
{
    EXPECT_EQ(LangLoadText("3a_rsk_noob 123456789012\n", "Testish", 0), 1);
    EXPECT_TRUE(LangMessageListHas("Too long : 3a_rsk_noob (by 1)")) << LangMessageList();
}

TEST_F(LanguageFile, ResetAndFreeGiveEveryRowItsEnglish)
{
    ASSERT_EQ(LangLoadText("3a_exitprog Quit\n3b_unkncomm Nekonata\n"), 1);
    ASSERT_STREQ(Msg(M_3a_exitprog), "Quit");
    // The loaded texts live in this buffer, so freeing it must also point the slots back at the
    // English strings. Otherwise the next Msg call would read freed memory.
    FreeLanguageBuffer();
    // No variable points into the freed file.
    EXPECT_EQ(Msg(M_3a_exitprog), MessageTable[M_3a_exitprog].english);
    // Code 38 belongs to M_3b_unkncomm. Looking a message up by code goes through the same slots,
    // so it must give the English address as well.
    EXPECT_EQ(MessageByCode(38), MessageTable[M_3b_unkncomm].english);
    ASSERT_EQ(LangLoadText("3a_exitprog Quit\n"), 1);
    // A reset without freeing the buffer must restore the slots too, again checked by address.
    MessagesReset();
    for (int i = 0; i < MESSAGE_COUNT; i++)
        ASSERT_EQ(MessageSlots[i], MessageTable[i].english) << MessageTable[i].key;
    // A second load over a first one without a reset keeps nothing of the first.
    ASSERT_EQ(LangLoadText("3a_exitprog Quit\n"), 1);
    ASSERT_EQ(LangLoadText("3a_rsk_noob Neuling\n"), 1);
    EXPECT_STREQ(Msg(M_3a_exitprog), "Exit ZYN?");
    EXPECT_STREQ(Msg(M_3a_rsk_noob), "Neuling");
}

TEST_F(LanguageFile, EnglishFileReadBackGivesEveryRowItsEnglish)
{
    // EnglishFileWrite does not create the folder itself; without this line it reports a failure,
    // as EnglishFileNotWritable shows.
    std::filesystem::create_directories("data/language");
    EnglishFileWrite();
    std::ifstream f("data/language/English.txt", std::ios::binary);
    ASSERT_TRUE(f) << LangMessageList();
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // rfind with position 0 can match at the start alone, so this is a starts-with test. The title
    // line is harmless on reading: its first 11 characters, "English.txt", are taken as a key that
    // no row has.
    ASSERT_EQ(bytes.rfind("English.txt - Generated by Zynorace\n\n", 0), 0u);
    EXPECT_NE(bytes.find("\n3a_exitprog Exit ZYN?\n"), std::string::npos);
    // The English text is " turbocharged", but the file has it without the leading blank. The
    // reader puts the blank back, which the comparison at the end of this test confirms.
    EXPECT_NE(bytes.find("\n3a_trbochrg turbocharged\n"), std::string::npos);
    EXPECT_EQ(MessageLineCount(), 0) << LangMessageList();

    // "English" itself loads nothing; the same lines under another name load every row.
    EXPECT_EQ(LanguageLoad("english", 1), 1);
    EXPECT_EQ(Msg(M_3a_exitprog), MessageTable[M_3a_exitprog].english);
    // The name must not be English in any case, or LanguageLoad would return 1 without opening the
    // file and the check for new addresses below would fail.
    LangWriteFile("data/language/Backcheck.txt", bytes);
    ASSERT_EQ(LanguageLoad("Backcheck", 1), 1) << LangMessageList();
    for (int i = 0; i < MESSAGE_COUNT; i++) {
        // A different address proves that the line was read from the file; the next check proves
        // that the text came through unchanged. Neither is enough alone, as an unread row would
        // have the right text too.
        EXPECT_NE(MessageSlots[i], MessageTable[i].english) << MessageTable[i].key << " not read";
        EXPECT_STREQ(MessageSlots[i], MessageTable[i].english) << MessageTable[i].key;
    }
    EXPECT_EQ(MessageLineCount(), 0) << LangMessageList();
}

TEST_F(LanguageFile, EnglishFileNotWritable)
{
    // No data folder: nothing can be written.
    EnglishFileWrite();
    EXPECT_TRUE(LangMessageListHas("Could not create English file")) << LangMessageList();
}

TEST_F(LanguageFile, NumberedMessagesTranslated)
{
    ASSERT_EQ(LangLoadText("3b_unkncomm Nekonata komando\n3a_hostfull Plena\n"), 1);
    EXPECT_STREQ(MessageByCode(38), "Nekonata komando");
    EXPECT_STREQ(MessageByCodeEnglish(38), "Unknown command");
    EXPECT_STREQ(MessageByCode(0), "Plena");

    int found = 0;
    // Looks an English text up and gives the loaded translation of it, setting found to 1 on a
    // hit.
    EXPECT_STREQ(FindTranslation("Unknown command", &found), "Nekonata komando");
    EXPECT_EQ(found, 1);
    found = 0;
    const char* other = "unknown command";
    // Without a match the caller gets its own pointer back, not a copy. The search is exact in
    // case.
    EXPECT_EQ(FindTranslation(other, &found), other);
    EXPECT_EQ(found, 0);
    // The odd value 7 shows that found is left alone on a miss, so callers have to set it before
    // the call. "Exit ZYN?" is the text of an unnumbered row, and it is not found.
    found = 7;
    EXPECT_EQ(FindTranslation("Exit ZYN?", &found), std::string("Exit ZYN?"));
    EXPECT_EQ(found, 7);
    EXPECT_STREQ(TranslateText("Host is full"), "Plena");
    EXPECT_STREQ(TranslateText("Host is ful"), "Host is ful");
}

TEST_F(LanguageFile, CodePages)
{
    struct Case {
        const char* line;
        // codePage is the expected index into FontTables, not the number in the file: 1251 gives 5
        // and 949 gives 9. Index 0 serves both a file that names no page and one whose page is
        // unknown.
        int loadResult, codePage, nounFirst;
        const char* message;  // "" none
    };
    // "NA" and "na" switch the word order, but "nah" does not, so the whole text must match. An
    // unknown page number, or one that is no number, warns and still loads.
    const Case cases[] = {
        {"", 1, 0, 0, ""},
        {"tx_codepage 1251\n", 1, 5, 0, ""},
        {"tx_codepage 949\ntx_noun_adj NA\n", 1, 9, 1, ""},
        {"tx_noun_adj na\n", 1, 0, 1, ""},
        {"tx_noun_adj nah\n", 1, 0, 0, ""},
        {"tx_codepage 9999\n", 1, 0, 0, "Warning : translation uses an unknown codepage"},
        {"tx_codepage cp\n", 1, 0, 0, "Warning : translation uses an unknown codepage"},
    };
    for (const Case& c : cases) {
        MessagesReset();
        ClearMessages();
        EXPECT_EQ(LangLoadText(c.line), c.loadResult) << c.line;
        // Called after the load, as the choice depends on the loaded texts. The case without a
        // page that follows 949 also shows the index going back from 9 to 0.
        SelectTranslationCodepage();
        EXPECT_EQ(LangCodePage, c.codePage) << c.line;
        EXPECT_EQ(NounAdjectiveOrder, c.nounFirst) << c.line;
        if (c.message[0])
            EXPECT_TRUE(LangMessageListHas(c.message)) << c.line << LangMessageList();
        else
            EXPECT_EQ(MessageLineCount(), 0) << c.line << LangMessageList();
    }
    // The last table with the number counts.
    FontTables[7].codePage = 1251;
    MessagesReset();
    ASSERT_EQ(LangLoadText("tx_codepage 1251\n"), 1);
    SelectTranslationCodepage();
    // 1251 now stands at both 5 and 7, and the later entry wins.
    EXPECT_EQ(LangCodePage, 7);
}

TEST_F(LanguageFile, CodePageNotAvailableRevertsToEnglish)
{
    FontTables[4].notAvailable = 1;  // 932
    // The load has to be undone with either value of report; the value decides whether the user is
    // told.
    for (int report : {0, 1}) {
        MessagesReset();
        ClearMessages();
        // Filled in so that the empty name checked below shows the failed load clearing it.
        std::snprintf(LanguageName, sizeof LanguageName, "Japanese");
        // The text line comes before the code page line, so a translation already taken from the
        // file must be withdrawn when the page turns out to be unavailable.
        EXPECT_EQ(LangLoadText("3a_exitprog Shuuryou\ntx_codepage 932\n", "Japanese", report), 0);
        EXPECT_STREQ(Msg(M_3a_exitprog), "Exit ZYN?");
        EXPECT_STREQ(Msg(M_tx_codepage), "1252");
        EXPECT_STREQ(LanguageName, "");
        EXPECT_EQ(LangMessageListHas("Japanese is not available on your computer"), report == 1)
            << LangMessageList();
    }
    // The same language loads while its font is there.
    FontTables[4].notAvailable = 0;
    MessagesReset();
    EXPECT_EQ(LangLoadText("3a_exitprog Shuuryou\ntx_codepage 932\n", "Japanese"), 1);
    EXPECT_STREQ(Msg(M_3a_exitprog), "Shuuryou");
}

TEST_F(LanguageFile, HelpPartner)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Brazilian", "Portuguese"},
        {"brazilian", "Portuguese"},
        {"Castellano", "Latino"},
        {"Serbian", "Croatian"},
        {"Deutsch", ""},
        {"Testish", ""},
    };
    for (const auto& [name, partner] : cases) {
        // The old value makes the last two cases meaningful: a language without a partner must
        // clear the name and not leave the previous one standing.
        std::snprintf(HelpPartnerLanguage, sizeof HelpPartnerLanguage, "stale");
        ASSERT_EQ(LangLoadText("3a_exitprog x\n", name), 1) << name;
        EXPECT_STREQ(HelpPartnerLanguage, partner) << name;
    }
}

TEST_F(LanguageFile, NamesFromOutsideArePlainFileNames)
{
    // Files that a name with a path in it would reach.
    LangWriteFile("data/Escaped.txt", "3a_exitprog Escaped\n");
    LangWriteFile("data/language/sub/Deep.txt", "3a_exitprog Deep\n");
    LangWriteFile("data/language/Plain.txt", "3a_exitprog Plain\n");
    // The first four names would reach files created above, so a 0 for them cannot come from a
    // missing file. The control character case is split into two literals because \x takes all the
    // hex digits that follow, and the "a" of "ain" is one.
    const char* refused[] = {
        "..\\Escaped",
        "../Escaped",
        "sub/Deep",
        "sub\\Deep",
        "",
        "..",
        "Pl\x01"
        "ain",
        "C:Plain",
        "ThisNameIsFarTooLongForALanguageFileName",
    };
    for (const char* name : refused) {
        MessagesReset();
        ClearMessages();
        // A refused name must end in English with no language selected, not keep the earlier
        // choice.
        std::snprintf(LanguageName, sizeof LanguageName, "Before");
        EXPECT_EQ(LanguageLoad(name, 1), 0) << name;
        EXPECT_STREQ(Msg(M_3a_exitprog), "Exit ZYN?") << name;
        EXPECT_STREQ(LanguageName, "") << name;
        // Exactly one line for each refusal, so the user is told once and not also given a file
        // failure.
        EXPECT_EQ(MessageLineCount(), 1) << name << LangMessageList();
    }
    MessagesReset();
    EXPECT_EQ(LanguageLoad("Plain", 0), 1);
    EXPECT_STREQ(Msg(M_3a_exitprog), "Plain");
    // The file layer finds the name in any case.
    MessagesReset();
    EXPECT_EQ(LanguageLoad("PLAIN", 0), 1);
    EXPECT_STREQ(Msg(M_3a_exitprog), "Plain");
}

TEST_F(LanguageFile, MissingFile)
{
    std::filesystem::create_directories("data/language");
    for (int report : {0, 1}) {
        ClearMessages();
        std::snprintf(LanguageName, sizeof LanguageName, "Missing");
        // Passes the global itself, which the failing load empties. The message must still contain
        // "Missing", so the name has to be used or saved before it is cleared.
        EXPECT_EQ(LanguageLoad(LanguageName, report), 0);
        EXPECT_STREQ(LanguageName, "");
        EXPECT_EQ(LangMessageListHas("Could not load file : ^Ldata\\language\\Missing.txt"),
                  report == 1)
            << LangMessageList();
    }
}

TEST_F(LanguageFile, Select)
{
    LangWriteFile("data/language/Plain.txt", "3a_exitprog Plain\n");
    LanguageSelect("Plain");
    EXPECT_STREQ(LanguageName, "Plain");
    EXPECT_STREQ(Msg(M_3a_exitprog), "Plain");
    // Reselecting the current name through LanguageName itself.
    LanguageSelect(LanguageName);
    EXPECT_STREQ(LanguageName, "Plain");
    EXPECT_STREQ(Msg(M_3a_exitprog), "Plain");
    // English in any case is stored as an empty name, which is how no translation is expressed.
    LanguageSelect("ENGLISH");
    EXPECT_STREQ(LanguageName, "");
    EXPECT_STREQ(Msg(M_3a_exitprog), "Exit ZYN?");
    // Loads a language first, so that the failed selection after it has something to drop. The
    // result must be English, not the Plain texts left over.
    LanguageSelect("Plain");
    ClearMessages();
    LanguageSelect("Missing");
    EXPECT_STREQ(LanguageName, "");
    EXPECT_STREQ(Msg(M_3a_exitprog), "Exit ZYN?");
    EXPECT_EQ(MessageLineCount(), 1) << LangMessageList();
}

TEST_F(LanguageFile, DisplayNames)
{
    FontTables[4].notAvailable = 1;  // 932
    struct Case {
        const char* file;
        std::string bytes;  // "" writes no file
        const char* expected;
    };
    // A name is given when the file has both a page and a non-empty name, in either order. 1251
    // puts ^C before it and 949 puts ^K, while 1252 and an unknown page add nothing. If the font
    // is unavailable, the file name stands in.
    const Case cases[] = {
        {"Russkij", "tx_codepage 1251\ntx_langname Russkij\n", "^CRusskij"},
        {"Latinish", "tx_langname Latina\r\ntx_codepage 1252\r\n", "Latina"},
        // No usable font: the file name.
        {"Nihongo", "tx_codepage 932\ntx_langname Nihongo-go\n", "Nihongo"},
        {"Korean", "tx_codepage 949\ntx_langname Hangugeo\n", "^KHangugeo"},
        {"Unknownpage", "tx_codepage 4242\ntx_langname Other\n", "Other"},
        {"Noname", "tx_codepage 1251\n", "unchanged"},
        {"Emptyname", "tx_codepage 1251\ntx_langname \n", "unchanged"},
        {"Nopage", "tx_langname Somebody\n", "unchanged"},
        {"English", "tx_codepage 1251\ntx_langname Anglijskij\n", "unchanged"},
        {"Missing", "", "unchanged"},
        {"../Escaped", "", "unchanged"},
    };
    // This file exists and is complete, so "../Escaped" stays unchanged because the name is
    // refused and not because nothing is there.
    LangWriteFile("data/Escaped.txt", "tx_codepage 1251\ntx_langname Escaped\n");
    for (const Case& c : cases) {
        if (!c.bytes.empty())
            LangWriteFile(std::string("data/language/") + c.file + ".txt", c.bytes);
        char out[40];
        // The output must stay as it was when no name can be given, so a caller can put its own
        // default there beforehand.
        std::snprintf(out, sizeof out, "unchanged");
        LanguageDisplayName(c.file, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.file;
    }
    // A name longer than the output is cut, never written past it.
    LangWriteFile("data/language/Longname.txt",
                  "tx_codepage 1252\ntx_langname ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
    // Eight bytes for the function and two guard bytes behind them. The call is told 8, which
    // leaves room for seven letters and the terminator.
    char small[8 + 2];
    std::memset(small, '#', sizeof small);
    LanguageDisplayName("Longname", small, 8);
    EXPECT_STREQ(small, "ABCDEFG");
    EXPECT_EQ(small[8], '#');
    EXPECT_EQ(small[9], '#');
}

}  // namespace
