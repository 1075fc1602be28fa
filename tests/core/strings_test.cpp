/*
 * Checks the core text helpers mostly through tables of cases: each row holds an input and the
 * exact result, and one loop runs them. Where a function has a size limit, the output buffer is
 * often filled with '#' first, so a byte written past the limit or left unwritten becomes visible.
 * Fields that may be full and lack a terminator are compared over their whole width. Two fixtures
 * handle state outside a test: one puts back the global display option, the other gives each file
 * test a path and removes the file.
 */
#include "core/strings.h"

#include "core/datafile.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The n-byte output of StripColourCodes as a string of all n bytes (zeros included).
std::string Field(const char* out, int n)
{
    // The length is passed because a full field has no terminator, and because a plain C string
    // conversion would stop at the first zero and hide the padding.
    return std::string(out, static_cast<size_t>(n));
}

TEST(StripColourCodes, ConvertsCodes)
{
    struct Case {
        const char* text;
        const char* want;
    };
    // In the first row "^1" is dropped, "^^" stays as two characters, "^8" becomes "^L" and the
    // unknown code "^x" is copied as it is. "^:" gives "^L" as well, which is why the row of
    // dropped digits leaves out 8.
    const Case cases[] = {
        {"^1a^^b^8c^x", "a^^b^Lc^x"},
        {"^0^1^2^3^4^5^6^7^9plain", "plain"},
        {"x^:y", "x^Ly"},
        {"ab^", "ab^"},  // a final "^" is written alone and the text ends there
        {"^", "^"},
        {"ab^1", "ab"},
        {"^^^1z", "^^z"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[64];
        StripColourCodes(out, c.text, sizeof out, 0);
        EXPECT_STREQ(out, c.want) << "text [" << c.text << "]";
    }
}

TEST(StripColourCodes, CaretAsLastByteDoesNotReadPastTheEnd)
{
    // Exactly sized heap copies, so a read past the terminator shows under the sanitizer.
    for (const char* text : {"^", "a^", "abc^", "^1^"}) {
        // The extra byte is the terminator, which the copy needs since the block holds nothing
        // else after the text.
        const size_t size = std::strlen(text) + 1;
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), text, size);
        char out[16];
        std::memset(out, '#', sizeof out);
        // The limit is half the buffer, so out[8] is the first byte that must stay '#'. The texts
        // have at most four characters, so the zero fill ends the string that is read back from
        // out.
        StripColourCodes(out, exact.get(), 8, 0);
        const std::string got(out);
        EXPECT_EQ(got.back(), '^') << "text [" << text << "] got [" << got << "]";
        EXPECT_EQ(out[8], '#');
    }
}

TEST(StripColourCodes, StaysWithinNAndZeroFills)
{
    struct Case {
        const char* text;
        int n;
        // A std::string with an explicit length can hold the padding zeros; a C string could not
        // tell "ab" plus a zero from "ab" plus leftover bytes.
        std::string want;  // all n bytes
    };
    const Case cases[] = {
        {"a", 5, std::string("a\0\0\0\0", 5)},
        {"abc", 3, "abc"},  // full: no terminator
        {"abcdef", 3, "abc"},
        {"ab^8", 3, std::string("ab\0", 3)},  // "^L" would not fit whole
        {"ab^^", 3, std::string("ab\0", 3)},
        {"ab^8", 4, "ab^L"},
        {"ab^x", 3, "ab^"},  // a lone "^" is one character
        {"", 2, std::string("\0\0", 2)},
    };
    for (const Case& c : cases) {
        char out[16];
        // With '#' everywhere beforehand, the zeros expected in the field can only come from the
        // call, and out[n] acts as the guard byte.
        std::memset(out, '#', sizeof out);
        StripColourCodes(out, c.text, c.n, 0);
        EXPECT_EQ(Field(out, c.n), c.want) << "text [" << c.text << "] n " << c.n;
        EXPECT_EQ(out[c.n], '#') << "wrote past n for [" << c.text << "]";
    }
}

// The last argument is an index into the input, and the return value is the matching index in the
// output. For "^1ab" the output is "ab", so input index 3, the 'b', gives 1. In "x^8y" the code
// stays two characters long as "^L", so index 3 still gives 3.
TEST(StripColourCodes, ReturnsOutputIndexOfInputPosition)
{
    struct Case {
        const char* text;
        int n;
        int position;
        int want;
    };
    const Case cases[] = {
        {"^1ab", 32, 0, 0},  {"^1ab", 32, 2, 0}, {"^1ab", 32, 3, 1},
        {"^1ab", 32, 1, 0},   // inside a code: where the output continues after it
        {"^1ab", 32, 99, 2},  // past the end: the output length
        {"^^x", 32, 2, 2},   {"x^8y", 32, 3, 3}, {"abcdef", 3, 5, 3},  // output full first
    };
    for (const Case& c : cases) {
        char out[32];
        EXPECT_EQ(StripColourCodes(out, c.text, c.n, c.position), c.want)
            << "text [" << c.text << "] position " << c.position;
    }
}

class DisplayTextTest : public ::testing::Test {
protected:
    // The option is a global that tests here switch on. Resetting it in TearDown also covers a
    // test that stopped at a failed assertion, so the next one starts with it off.
    void TearDown() override { DisplayCodePageOption = false; }
};

// With the option off, "^8" turns into "^:" and a single "^" at the end is dropped. A name is cut
// to 23 characters before that check: 22 letters and "^1" make 24, the cut leaves "^" last, and it
// goes too, so 22 remain. With the option on, a backslash or a byte of 128 and more puts "^L" in
// front.
TEST_F(DisplayTextTest, DisplayText_ConvertsName)
{
    struct Case {
        bool codePage;
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {false, "Bob^8", "Bob^:"},
        {false, "Bob^", "Bob"},
        {false, "^1Bob^^", "^1Bob^^"},
        {false, "a^8^8b", "a^:^:b"},
        {false, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvw"},
        {false, "abcdefghijklmnopqrstuv^1", "abcdefghijklmnopqrstuv"},  // cut leaves a lone ^
        {false, "a\\b", "a\\b"},
        {true, "a\\b", "^La\\b"},
        {true, "caf\xe9", "^Lcaf\xe9"},
        {true, "plain", "plain"},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        DisplayCodePageOption = c.codePage;
        EXPECT_STREQ(DisplayText(c.name), c.want) << "name [" << c.name << "]";
    }
}

// Callers can use two names in one expression, so the second call must not overwrite the first
// result. Both texts are compared only after the second call, since different pointers alone would
// not prove it.
TEST_F(DisplayTextTest, DisplayText_TwoResultsLiveAtOnce)
{
    const char* first = DisplayText("first");
    const char* second = DisplayText("second");
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(second, "second");
}

TEST_F(DisplayTextTest, DisplayTextReset_AppendsDefaultCodeEvenAtFullLength)
{
    DisplayCodePageOption = true;
    // The backslash forces the "^L" prefix and the 40 letters force the cut. The name keeps 23
    // characters, the backslash and 22 letters; with prefix and "^8" that makes 27, and the buffer
    // must have room for the terminator as well.
    const std::string name = "\\" + std::string(40, 'n');
    const char* got = DisplayTextReset(name.c_str());
    const std::string want = "^L\\" + std::string(22, 'n') + "^8";
    EXPECT_EQ(std::string(got), want);
    EXPECT_LT(std::strlen(got), static_cast<size_t>(DISPLAY_BUFFER_SIZE));
}

TEST(CodePagePrefix, NeedsCodePagePrefix)
{
    // A second argument of 0 answers 0 even though the text holds a backslash; with 2 the same
    // text answers 1.
    EXPECT_EQ(NeedsCodePagePrefix("a\\b", 0), 0);
    EXPECT_EQ(NeedsCodePagePrefix("a\\b", 2), 1);
    EXPECT_EQ(NeedsCodePagePrefix("\x80", 1), 1);
    EXPECT_EQ(NeedsCodePagePrefix("plain", 3), 0);
}

// The prefix moves the text two places right and the last byte stays zero, so letters at the end
// are lost: "ABCDEFG" in 8 bytes becomes "^T", five letters and a zero. Pages 0 and 9 are accepted
// while -1 and 10 change nothing. Three bytes are the least that hold a prefix and its terminator,
// and then no text is left.
TEST(CodePagePrefix, SetCodePagePrefix_ShiftsWithinField)
{
    struct Case {
        const char* text;
        int n;
        int page;
        std::string want;  // all n bytes
    };
    const Case cases[] = {
        {"ABCDEFG", 8, 2, std::string("^TABCDE\0", 8)},
        {"AB", 8, 9, std::string("^KAB\0\0\0\0", 8)},
        {"AB", 3, 0, std::string("^L\0", 3)},
        // Too small for the prefix, or no such page: unchanged.
        {"A", 2, 1, std::string("A\0", 2)},
        {"", 1, 1, std::string("\0", 1)},
        {"ABC", 4, 10, std::string("ABC\0", 4)},
        {"ABC", 4, -1, std::string("ABC\0", 4)},
    };
    for (const Case& c : cases) {
        char field[16];
        std::memset(field, '#', sizeof field);
        // The field is zeroed before the text is copied without its terminator, so it starts as a
        // padded field. Each text is shorter than its n, which leaves the guard byte at field[n]
        // untouched.
        std::memset(field, 0, static_cast<size_t>(c.n));
        std::memcpy(field, c.text, std::strlen(c.text));
        SetCodePagePrefix(field, c.n, c.page);
        EXPECT_EQ(Field(field, c.n), c.want) << "text [" << c.text << "] n " << c.n;
        EXPECT_EQ(field[c.n], '#') << "wrote past n for [" << c.text << "]";
    }
    SetCodePagePrefix(nullptr, 0, 1);  // a zero-sized field: nothing to touch
}

TEST(CodePagePrefix, AddCodePagePrefix_OnlyWhenNeeded)
{
    char field[8] = "a\\b";
    AddCodePagePrefix(field, sizeof field, 0);
    EXPECT_STREQ(field, "a\\b");
    // This call relies on the one before having left the field alone; a prefix added there would
    // show up here as a second one.
    AddCodePagePrefix(field, sizeof field, 1);
    EXPECT_STREQ(field, "^Ea\\b");
    char plain[8] = "abc";
    AddCodePagePrefix(plain, sizeof plain, 1);
    EXPECT_STREQ(plain, "abc");
}

TEST(FileNameChars, EscapeLetterOf)
{
    // The two strings are parallel: the character at an index escapes to the letter at the same
    // index, so ':' at index 2 gives 'c'. A change to one string needs the same change in the
    // other and in the loop count.
    const char unsafe[] = "\\/:*?\"<>|";
    const char letters[] = "dscaqtlrv";
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(EscapeLetterOf(unsafe[i]), letters[i]) << "char " << unsafe[i];
    // The zero character is in the list because a search such as strchr also finds the terminator
    // of its set and would wrongly give it a letter.
    for (char c : {'a', '^', '.', ' ', '\0'})
        EXPECT_EQ(EscapeLetterOf(c), 0) << "char code " << int(c);
}

// The text is edited in place, so the inputs are arrays and not string literals, which must not be
// written to. A name made only of unsafe characters ends up empty, so a caller can be left with no
// name at all.
TEST(FileNameChars, StripUnsafeChars)
{
    char a[] = "a/b:c";
    StripUnsafeChars(a);
    EXPECT_STREQ(a, "abc");
    char b[] = "\\/:*?\"<>|";
    StripUnsafeChars(b);
    EXPECT_STREQ(b, "");
    char c[] = "track_1.lyt";
    StripUnsafeChars(c);
    EXPECT_STREQ(c, "track_1.lyt");
}

// A name as C text for failure messages: "null", or the bytes in quotes with every byte
// outside 32..126 (and the quote and backslash) written as an escape.
std::string ShownName(const char* name)
{
    if (!name)
        return "null";
    std::string out = "\"";
    for (const char* p = name; *p; ++p) {
        // Plain char may be signed, and then the byte e9 would be widened to a negative int and
        // printed as ffffffe9 instead of e9.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c >= 127 || c == '"' || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Every case on which the old per-caller copies of the rule disagreed, with the one answer.
TEST(FileNameChars, IsPlainFileName)
{
    // Rows with every option at once show that a plain name passes all of them together, and that
    // bytes of 128 and more do too.
    constexpr uint32_t ALL =
        FILE_NAME_NO_RESERVED | FILE_NAME_NO_PERCENT | FILE_NAME_NO_DOT | FILE_NAME_NO_LEADING_DOT;
    struct Case {
        const char* name;
        // Zero applies the base rule alone; each option adds refusals to it and takes none away.
        uint32_t options;
        bool plain;
    };
    const Case cases[] = {
        // Present and not empty.
        {nullptr, 0, false},
        {"", 0, false},
        {"", ALL, false},
        {"name", 0, true},
        {"name.ext", 0, true},
        {"a b", 0, true},
        {" lead", 0, true},
        // Dots: "." and ".." refused, ".." anywhere in a name too; one dot is a plain name.
        {".", 0, false},
        {"..", 0, false},
        {"...", 0, false},
        {"a..b", 0, false},
        {"name..", 0, false},
        {"..name", 0, false},
        {"../x", 0, false},
        {"x.", 0, true},
        {".hidden", 0, true},
        {"a.b.c", 0, true},
        // Separators, and the drive or stream colon, anywhere.
        {"/", 0, false},
        {"\\", 0, false},
        {"a/b", 0, false},
        {"a\\b", 0, false},
        {"name/", 0, false},
        {":", 0, false},
        {"c:x", 0, false},
        {"a:b", 0, false},
        {"name:stream", 0, false},
        // Control characters 1..31 and DEL.
        {"\x01", 0, false},
        {"tab\there", 0, false},
        {"line\nend", 0, false},
        {"a\rb", 0, false},
        {"\x1f", 0, false},
        {"\x7f", 0, false},
        {"a\x7f", 0, false},
        // Bytes of 128 and more are names in a code page: they pass, under every option too.
        {"\x80", 0, true},
        {"caf\xe9", 0, true},
        {"\x82\xa0\x82\xa2", 0, true},
        {"\xff", 0, true},
        {"\x80\xa0\xfe\xff", ALL, true},
        // Characters the base rule lets through; each option refuses its own.
        {"a*b", 0, true},
        {"a%sb", 0, true},
        {"a*b", FILE_NAME_NO_RESERVED, false},
        {"a?b", FILE_NAME_NO_RESERVED, false},
        {"a\"b", FILE_NAME_NO_RESERVED, false},
        {"a<b", FILE_NAME_NO_RESERVED, false},
        {"a>b", FILE_NAME_NO_RESERVED, false},
        {"a|b", FILE_NAME_NO_RESERVED, false},
        {"a%b", FILE_NAME_NO_RESERVED, true},
        {"a%sb", FILE_NAME_NO_PERCENT, false},
        {"%", FILE_NAME_NO_PERCENT, false},
        {"a*b", FILE_NAME_NO_PERCENT, true},
        {"name.ext", FILE_NAME_NO_DOT, false},
        {"x.", FILE_NAME_NO_DOT, false},
        {"name", FILE_NAME_NO_DOT, true},
        {".hidden", FILE_NAME_NO_LEADING_DOT, false},
        {"name.ext", FILE_NAME_NO_LEADING_DOT, true},
        {"my skin_1", ALL, true},
        // An option never lets through what the base rule refuses.
        {"a:b", FILE_NAME_NO_PERCENT, false},
        {"a..b", FILE_NAME_NO_RESERVED, false},
        {"a\x7f", ALL, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainFileName(c.name, c.options), c.plain)
            << "name " << ShownName(c.name) << ", options " << c.options << ": want "
            << (c.plain ? "plain" : "refused");
    // Every byte 0x80..0xff, alone and inside a name.
    for (int c = 0x80; c <= 0xff; ++c) {
        const char name[] = {'a', char(c), 'b', 0};
        EXPECT_TRUE(IsPlainFileName(name, ALL)) << "name " << ShownName(name);
        const char alone[] = {char(c), 0};
        // The options are left out here, so this also covers the default argument.
        EXPECT_TRUE(IsPlainFileName(alone)) << "name " << ShownName(alone);
    }
}

// The limit counts characters without the terminator, so the buffer needs one byte more: with a
// limit of 3, "abc" fills out[0] to out[2], the zero goes to out[3] and out[4] stays '#'. The
// result is the number of characters kept, 11 for "my file.spr".
TEST(TextFields, CopyWithoutQuotes)
{
    char out[16];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(CopyWithoutQuotes(out, "\"my file\".spr", 15), 11);
    EXPECT_STREQ(out, "my file.spr");
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(CopyWithoutQuotes(out, "\"abcdef\"", 3), 3);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(out[4], '#');
}

// Here the size is the whole field, terminator included, unlike the limit of CopyWithoutQuotes: 4
// leaves room for three characters. Shorter text is padded with zeros to the full width.
TEST(TextFields, CopyTextField_KeepsLastByteZero)
{
    char out[8];
    std::memset(out, '#', sizeof out);
    CopyTextField(out, "abcdef", 4);
    EXPECT_EQ(Field(out, 4), std::string("abc\0", 4));
    EXPECT_EQ(out[4], '#');
    std::memset(out, '#', sizeof out);
    CopyTextField(out, "a", 4);
    EXPECT_EQ(Field(out, 4), std::string("a\0\0\0", 4));
}

TEST(TextCompare, PrefixMatchNoCase)
{
    struct Case {
        const char* text;
        const char* prefix;
        int want;
    };
    // An empty prefix matches any text, a text shorter than the prefix does not match, and a match
    // further inside the text does not count.
    const Case cases[] = {
        {"/Host=1", "/host", 1}, {"abc", "", 1},    {"ab", "abc", 0},
        {"xabc", "abc", 0},      {"ABC", "aBc", 1}, {"", "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrefixMatchNoCase(c.text, c.prefix), c.want)
            << "[" << c.text << "] prefix [" << c.prefix << "]";
}

// The compare folds A-Z only: bytes of 128 and more stay as they are (so no code page's
// letters fold), and the C locale changes nothing; a Turkish locale, whose upper case of
// 'i' is a dotted capital, is the classic case where a locale-aware compare differs.
TEST(TextCompare, CompareNoCaseFoldsAsciiLettersOnly)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // '[' and '{' are 32 apart, just like 'A' and 'a', and so are '@' and '`'. Folding by clearing
    // that one bit, without a range check for letters, would make these pairs equal and fail here.
    const Case cases[] = {
        {"English", "ENGLISH", 0},
        {"vba", "VBA", 0},
        {"TRACK a", "track A", 0},
        {"FILE", "file", 0},  // 'I' and 'i' are one letter in every locale here
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"b", "A", 1},
        {"[", "{", -1},  // punctuation between the cases does not fold
        {"@", "`", -1},
        {"\xC9", "\xE9", -1},  // E acute in code page 1252: no folding above 127
        {"\xE9", "\xE9", 0},
        {"\xFF", "a", 1},  // unsigned order: 255 sorts after every ASCII byte
        {"\xDD", "\xFD", -1},
        {"", "", 0},
    };
    // The same checks run under several locales, so they sit in one lambda and the name passed in
    // tells which locale failed.
    auto check = [&](const char* where) {
        for (const Case& c : cases) {
            const int got = CompareNoCase(c.a, c.b);
            // Only the sign of the result is part of the contract, so any positive value is
            // reduced to 1 and any negative one to -1 before comparing.
            EXPECT_EQ((got > 0) - (got < 0), c.sign) << where << " [" << c.a << "] [" << c.b << "]";
            EXPECT_EQ(EqualNoCase(c.a, c.b), c.sign == 0) << where;
            EXPECT_EQ(CompareNoCase(c.b, c.a) == 0, c.sign == 0) << where;
        }
        // A null text sorts like an empty one: equal to "" and before "a".
        EXPECT_EQ(CompareNoCase(nullptr, ""), 0);
        EXPECT_LT(CompareNoCase(nullptr, "a"), 0);
        EXPECT_EQ(PrefixMatchNoCase("file.txt", "FILE"), 1) << where;
        EXPECT_EQ(PrefixMatchNoCase("\xE9t\xE9", "\xC9"), 0) << where;
        const char* line = "/Host=x /HLVC=race";
        // "/Host=x " is eight characters long, so the match must point at the second slash and not
        // at the start of the line.
        EXPECT_EQ(FindNoCase(line, "/hlvc="), line + 8) << where;
        EXPECT_EQ(FindNoCase(line, "/kill="), nullptr) << where;
        EXPECT_EQ(FindNoCase("", ""), std::string("")) << where;
    };
    check("C locale");
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.ISO-8859-9", "de_DE.ISO-8859-1"}) {
        // The name is copied into a string because the next setlocale call may overwrite the
        // storage the returned pointer refers to.
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        // setlocale returns null and changes nothing when the machine lacks the locale; that
        // locale is then skipped without a failure.
        if (std::setlocale(LC_ALL, name))
            check(name);
        // The locale belongs to the whole process, so it is put back before the next name and
        // before other tests run.
        std::setlocale(LC_ALL, saved.c_str());
    }
}

// The answer is 1 for different plates and 0 for equal ones, as with a compare function and not
// like a yes for equality.
TEST(TextCompare, PlateDiffers)
{
    EXPECT_EQ(PlateDiffers("AB 123", "AB 123"), 0);
    EXPECT_EQ(PlateDiffers("AB 123", "AB 124"), 1);
    EXPECT_EQ(PlateDiffers("ABCDEFGHxx", "ABCDEFGHyy"), 0);  // only 8 characters count
    EXPECT_EQ(PlateDiffers("AB", "ABC"), 1);
}

TEST(Numbers, PluralS)
{
    EXPECT_STREQ(PluralS(1), "");
    EXPECT_STREQ(PluralS(0), "s");
    EXPECT_STREQ(PluralS(2), "s");
}

TEST(Numbers, ParseInt)
{
    struct Case {
        const char* text;
        int want;
    };
    // Leading spaces are skipped and reading stops at the first character that is no digit. Text
    // without a number gives 0, and a value too large for an int is held at the nearest limit
    // instead of wrapping.
    const Case cases[] = {
        {"42", 42}, {"  -7laps", -7},         {"letters", 0},
        {"", 0},    {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.want) << "text [" << c.text << "]";
}

TEST(Numbers, ParseFloat)
{
    struct Case {
        const char* text;
        float want;
    };
    // Both comma and point work as the decimal mark, and the words for non-finite values give 0.
    // The fractions used are exact in binary, so they can be compared without a tolerance.
    const Case cases[] = {
        {"1,5", 1.5f},
        {"2.25", 2.25f},
        {"letters", 0.0f},
        {"", 0.0f},
        {"nan", 0.0f},
        {"inf", 0.0f},
        {"-0,75", -0.75f},
        {"1234567890123456789", 123456789012345.0f},  // only 15 characters are read
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFloat(c.text), c.want) << "text [" << c.text << "]";
}

TEST(LapTime, FormatLapTime)
{
    struct Case {
        const char* prefix;
        int spaced;
        int hundredths;
        const char* want;
    };
    // 6543 hundredths are 65.43 seconds, so 1:05.43. Hours appear from 360000 on, and minutes then
    // take two digits: 370012 is 3700.12 seconds, one hour, one minute and 40.12. A negative time
    // shows as zero, and a null prefix counts as an empty one.
    const Case cases[] = {
        {"", 0, 6543, "1:05.43"},        {"", 0, 360000, "1:00:00.00"},
        {"", 0, -5, "0:00.00"},          {"", 0, 0, "0:00.00"},
        {"", 0, 359999, "59:59.99"},     {"BEST", 1, 6543, "BEST 1:05.43"},
        {"T", 0, 370012, "T1:01:40.12"}, {nullptr, 0, 99, "0:00.99"},
    };
    for (const Case& c : cases) {
        char out[32];
        FormatLapTime(out, sizeof out, c.prefix, c.spaced, c.hundredths, 0);
        EXPECT_STREQ(out, c.want) << "time " << c.hundredths;
    }
}

TEST(LapTime, FormatLapTime_ShiftRaisesEveryCharacter)
{
    // A shift other than 0 adds 16 * shift + 80 to every character, the space included, and wraps
    // at 256. Shift 1 adds 96, so 'P' (80) becomes 176. Shift -5 adds 0 and shift 11 adds 256, so
    // both give back the plain text.
    for (int shift : {1, 2, -5, 11}) {
        char out[32];
        FormatLapTime(out, sizeof out, "P", 1, 6543, shift);
        const std::string plain = "P 1:05.43";
        // This has to stop the test on a mismatch, since the loop below indexes out by the length
        // of the plain text.
        ASSERT_EQ(std::strlen(out), plain.size()) << "shift " << shift;
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(static_cast<unsigned char>(out[i]),
                      static_cast<unsigned char>(plain[i] + 16 * shift + 80))
                << "shift " << shift << " char " << i;
    }
}

TEST(LapTime, FormatLapTime_CutsToOutputSize)
{
    char out[8];
    std::memset(out, '#', sizeof out);
    // The size includes the terminator: 5 bytes hold "1:05" and its zero, so out[5] must remain
    // '#'.
    FormatLapTime(out, 5, "", 0, 6543, 0);
    EXPECT_STREQ(out, "1:05");
    EXPECT_EQ(out[5], '#');
}

// One call writes two texts into one buffer, local time from byte 0 and UTC from byte 8. The
// twelve-hour choice changes only the local text: 13:07 becomes "1:07" without a leading zero and
// hour 0 becomes 12, while UTC keeps 24 hours.
TEST(Clock, FormatClock)
{
    struct Case {
        int lh, lm, uh, um;
        bool twelve;
        const char* local;
        const char* utc;
    };
    const Case cases[] = {
        {0, 5, 23, 59, true, "12:05", "23:59"},   {13, 7, 12, 0, true, "1:07", "12:00"},
        {12, 30, 11, 30, true, "12:30", "11:30"}, {0, 5, 0, 5, false, "00:05", "00:05"},
        {21, 9, 20, 9, false, "21:09", "20:09"},
    };
    for (const Case& c : cases) {
        char out[CLOCK_TEXTS_SIZE + 1];
        std::memset(out, '#', sizeof out);
        FormatClock(out, c.lh, c.lm, c.uh, c.um, c.twelve);
        EXPECT_EQ(out[CLOCK_TEXTS_SIZE], '#');
        std::string local, utc;
        for (int i = 0; i < 8 && out[i]; ++i)
            local += static_cast<char>(static_cast<unsigned char>(out[i]) - 112);
        for (int i = 8; i < 16 && out[i]; ++i)
            utc += static_cast<char>(static_cast<unsigned char>(out[i]) - 112);
        EXPECT_EQ(local, c.local) << "local " << c.lh << ":" << c.lm;
        EXPECT_EQ(utc, c.utc) << "utc " << c.uh << ":" << c.um;
        // Bytes 7 and 15 must be zero so that each half ends inside its own eight bytes; without
        // the first, the local text would run on into UTC.
        EXPECT_EQ(out[7], 0);
        EXPECT_EQ(out[15], 0);
    }
}

// Writes fields through a data file and returns the bytes after the 8-byte header.
class TextFieldFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs and tests that go on at the same time from
        // sharing a file.
        path = ::testing::TempDir() + "zynstr_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string Body()
    {
        std::ifstream in(path, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // substr would throw on a file shorter than the header; the marker text makes the
        // comparison fail with a readable message instead.
        return all.size() >= 8 ? all.substr(8) : "<no header>";
    }
    std::string path;
};

TEST_F(TextFieldFileTest, WriteTextField)
{
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "ZYNTST", 1));
    // The widths 4, 4, 2 and 0 add up to the ten bytes expected below. Each field keeps a final
    // zero, an empty text still fills its width, and a width of 0 writes nothing.
    WriteTextField(f, "abcdef", 4);
    WriteTextField(f, "ab", 4);
    WriteTextField(f, "", 2);
    WriteTextField(f, "x", 0);
    ASSERT_TRUE(CloseDataFile(f));
    EXPECT_EQ(Body(), std::string("abc\0ab\0\0\0\0", 10));
}

// Codes are converted as in StripColourCodes, but the last byte is kept for a zero, so a field of
// 4 holds three characters. A single "^" at the end is kept here, whereas DisplayText drops it.
TEST_F(TextFieldFileTest, WriteDisplayText)
{
    DataFile f;
    ASSERT_TRUE(CreateDataFile(f, nullptr, path.c_str(), "ZYNTST", 1));
    WriteDisplayText(f, "^1ab^8", 8);
    WriteDisplayText(f, "abcdefgh", 4);  // at most n - 1 characters, then 0
    WriteDisplayText(f, "ab^8", 4);      // "^L" does not fit whole before the final 0
    WriteDisplayText(f, "ab^", 4);
    // A field far wider than a name checks that the width given is honoured: 299 letters and the
    // final zero.
    const std::string wide(300, 'w');
    WriteDisplayText(f, wide.c_str(), 300);
    ASSERT_TRUE(CloseDataFile(f));
    const std::string want = std::string("ab^L\0\0\0\0", 8) + std::string("abc\0", 4) +
                             std::string("ab\0\0", 4) + std::string("ab^\0", 4) +
                             std::string(299, 'w') + std::string(1, '\0');
    EXPECT_EQ(Body(), want);
}

}  // namespace
