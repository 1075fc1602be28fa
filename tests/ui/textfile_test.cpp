/*
 * Checks the helpers that read a settings text character by character: spotting keys in a sliding
 * window, reading lines into fixed buffers and scanning numbers into bounds. TextStream turns a
 * string into a FILE, and its Rest method shows where a reader left the stream, which is tested
 * alongside the values. SpotAll joins the window, the key lookup and a number reader in one loop
 * over a shared stream, so a reader that takes one character too many could hide the next key.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ui/textfile.h"

namespace {

// A read stream over a copy of the text.
struct TextStream {
    // The stream reads straight from this buffer, so it must stay unchanged while f is open; the
    // destructor body closes f before the members are destroyed.
    std::string text;
    FILE* f;
    explicit TextStream(const std::string& t) : text(t)
    {
        f = fmemopen(text.data(), text.size(), "rb");
    }
    ~TextStream()
    {
        if (f)
            std::fclose(f);
    }
    // Consumes everything up to the end, so a second call returns an empty string.
    std::string Rest()
    {
        std::string out;
        for (int c; (c = std::fgetc(f)) != EOF;)
            out += char(c);
        return out;
    }
};

// Runs the reading loop over the text with a number reader for every key; returns the keys
// spotted, in order, each with the number read or "-" when none was.
std::string SpotAll(const std::string& text, const char* const* keys, int count)
{
    TextStream s(text);
    char window[KEY_WINDOW_SIZE] = {};
    std::string out;
    for (int c; (c = std::fgetc(s.f)) != EOF;) {
        ShiftKeyWindow(window, c);
        int k = SpotConfigKey(window, keys, count);
        // The key count doubles as the "no key ends here" result, since valid indices stop at
        // count - 1.
        if (k == count)
            continue;
        int v = 0;
        // Digits taken here never enter the window, which goes on from the first character the
        // reader left.
        bool read = ScanIntClamped(s.f, &v, -1000, 1000);
        out += "[" + std::string(keys[k]) + "=" + (read ? std::to_string(v) : "-") + "]";
    }
    return out;
}

}  // namespace

TEST(SpotConfigKey, FindsKeysAnywhereFirstInTableOrderWins)
{
    // Order matters: after "Editor Options " both of the first two keys match the window's end,
    // and index 0 wins.
    const char* keys[] = {"Editor Options ", "Options ", "Steer Look Amount ", "Steer Look "};
    struct Case {
        const char* text;
        const char* spotted;
    } cases[] = {
        {"Options 3\n", "[Options =3]"},
        {"Editor Options 5\n", "[Editor Options =5]"},
        // A key standing inside other text, even inside another line's tail, is found.
        {"xyzOptions 4\n", "[Options =4]"},
        // A key that starts a longer one is spotted at its blank; its number reader finds
        // none and consumes nothing, so the longer key is spotted next.
        {"junk\r\n\tSteer Look Amount 7\nSteer Look 2\n",
         "[Steer Look =-][Steer Look Amount =7][Steer Look =2]"},
        // Case matters and the blank is part of the key.
        {"options 4\nOptions\n4\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpotAll(c.text, keys, 4), c.spotted) << "text " << c.text;
}

TEST(SpotConfigKey, WindowRules)
{
    const char* keys[] = {"Ab ", "b "};
    char window[KEY_WINDOW_SIZE] = {};
    for (char c : std::string("Ab"))
        ShiftKeyWindow(window, c);
    EXPECT_EQ(SpotConfigKey(window, keys, 2), 2) << "newest character is not a blank";
    ShiftKeyWindow(window, ' ');
    EXPECT_EQ(SpotConfigKey(window, keys, 2), 0);
    const char* reversed[] = {"b ", "Ab "};
    EXPECT_EQ(SpotConfigKey(window, reversed, 2), 0) << "the shorter key listed first wins";
    const char* empty[] = {""};
    EXPECT_EQ(SpotConfigKey(window, empty, 1), 0) << "an empty key matches at any blank";
    // Older characters fall out of the window after 64 shifts.
    for (int i = 0; i < KEY_WINDOW_SIZE; i++)
        ShiftKeyWindow(window, 'x');
    EXPECT_EQ(window[KEY_WINDOW_SIZE - 1], 'x');
}

TEST(ReadTextLine, KeepsSizeMinusOneAndLeavesFileAtNextLine)
{
    TextStream s(std::string(300, 'a') + "\nnext");
    // Four spare bytes behind the 64 passed as the size catch a write past the end.
    char buf[64 + 4];
    std::memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(ReadTextLine(s.f, buf, 64), LINE_END_LF);
    EXPECT_EQ(std::string(buf), std::string(63, 'a'));
    for (int i = 64; i < 68; i++)
        EXPECT_EQ(buf[i], 0x55) << "sentinel byte " << i << " overwritten";
    EXPECT_EQ(s.Rest(), "next");
}

TEST(ReadTextLine, EndingsAndControls)
{
    struct Case {
        // A std::string, since one case holds a NUL in mid-text that a plain C string would end
        // at.
        std::string text;
        int ending;
        const char* stored;
        const char* rest;
    } cases[] = {
        {"a\tb\x01"
         "c\r\nz",
         LINE_END_CR, "abc", "\nz"},
        {std::string("ab\0cd", 5), LINE_END_NUL, "ab", "cd"},
        {"tail", LINE_END_EOF, "tail", ""},
        {"\xE9t\xE9\n", LINE_END_LF, "\xE9t\xE9", ""},
    };
    for (const Case& c : cases) {
        TextStream s(c.text);
        char buf[16];
        EXPECT_EQ(ReadTextLine(s.f, buf, sizeof buf), c.ending) << "text " << c.text;
        EXPECT_STREQ(buf, c.stored);
        EXPECT_EQ(s.Rest(), c.rest);
    }
}

TEST(ReadTextLineFiltered, DropsUnsafeCharactersAndStopsWhenFull)
{
    {
        TextStream s("C:\\Races\\my*car?.set\nx");
        char buf[32];
        ReadTextLineFiltered(s.f, buf, sizeof buf);
        EXPECT_STREQ(buf, "CRacesmycar.set");
        EXPECT_EQ(s.Rest(), "x");
    }
    {
        TextStream s("abcdefgh\n");
        char buf[5];
        // Room for four characters and the terminator; unlike ReadTextLine, a full buffer does not
        // skip the remainder of the line.
        ReadTextLineFiltered(s.f, buf, sizeof buf);
        EXPECT_STREQ(buf, "abcd");
        EXPECT_EQ(s.Rest(), "efgh\n") << "the rest of the line stays for the key loop";
    }
}

TEST(ScanIntClamped, BoundsReadAndHeldValues)
{
    struct Case {
        const char* text;
        // A failed read still forces held into min..max: 1000 with bounds 100..900 becomes 900.
        int held, min, max;
        int expected;
        bool read;
    } cases[] = {
        {"1200", 600, 100, 900, 900, true},
        {"-7", 0, -1, 3, -1, true},
        {"  \n 42x", 0, 0, 100, 42, true},
        {"+5", 0, 0, 9, 5, true},
        {"abc", 1000, 100, 900, 900, false},  // not a number: the held value, bounded
        {"", 50, 100, 900, 100, false},
        {"99999999999", 0, 1, 99999999, 99999999, true},  // saturates, no overflow
        {"-99999999999", 0, -5, 5, -5, true},
    };
    for (const Case& c : cases) {
        TextStream s(c.text);
        int v = c.held;
        EXPECT_EQ(ScanIntClamped(s.f, &v, c.min, c.max), c.read) << "text " << c.text;
        EXPECT_EQ(v, c.expected) << "text " << c.text;
    }
}

TEST(ScanIntClamped, StopsAfterTheNumber)
{
    TextStream s("12 Next 3");
    int v = 0;
    ScanIntClamped(s.f, &v, 0, 100);
    EXPECT_EQ(s.Rest(), " Next 3");
}

TEST(ScanIntMasked, KeepsMaskBits)
{
    TextStream s("1048575");
    int v = 0;
    // 1048575 is 0xFFFFF, which covers every mask bit, so the result is the mask itself: 0x6F7FC =
    // 456700.
    EXPECT_TRUE(ScanIntMasked(s.f, &v, 0x6F7FC));
    EXPECT_EQ(v, 456700);
    TextStream bad("x");
    // With no number to read, the held value is masked all the same, leaving 0xFC.
    v = 0x7FFFFFFF;
    EXPECT_FALSE(ScanIntMasked(bad.f, &v, 0xFC));
    EXPECT_EQ(v, 0xFC);
}

TEST(ScanFloatClamped, BoundsAndNotANumber)
{
    struct Case {
        const char* text;
        // For "nan" the held 5 already lies within 2..10, so the expected 2 proves that NaN goes
        // to the minimum instead of keeping the old value.
        float held, min, max, expected;
    } cases[] = {
        {"1.5", -1, -6, 0, 0}, {"-9", -1, -6, 0, -6}, {"0.25", 0, 0, 1, 0.25f},
        {"nan", 5, 2, 10, 2},  {"inf", 5, 2, 10, 10}, {"zz", 50, 80, 240, 80},
    };
    for (const Case& c : cases) {
        TextStream s(c.text);
        float v = c.held;
        ScanFloatClamped(s.f, &v, c.min, c.max);
        EXPECT_EQ(v, c.expected) << "text " << c.text;
    }
}
