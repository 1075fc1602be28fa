/*
 * Checks the log by what it leaves on disk. Each fixture test points the log at a new temporary
 * folder, writes through the public calls, then reads the file back and compares the text behind
 * the stamp. The log's target and its on/off state belong to the whole process, so set-up and
 * tear-down both stop it. Two tests at the end need no folder: they check the stamp formatter and
 * the version text directly.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Matches text against a pattern where 'A' is an upper-case letter, 'a' a lower-case letter,
// '9' a digit, '_' a blank or a digit and any other character itself.
bool MatchesShape(const std::string& text, const std::string& shape)
{
    // Equal lengths are settled first, so the loop can index shape with the positions of text.
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The ctype functions are undefined for negative values, which a plain char above 127 can
        // have.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (shape[i]) {
        case 'A':
            if (!std::isupper(c))
                return false;
            break;
        case 'a':
            if (!std::islower(c))
                return false;
            break;
        case '9':
            if (!std::isdigit(c))
                return false;
            break;
        case '_':
            if (c != ' ' && !std::isdigit(c))
                return false;
            break;
        default:
            if (text[i] != shape[i])
                return false;
        }
    }
    return true;
}

// Each test logs into a folder of its own: tests run in parallel processes.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "zynlogXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        // mkdtemp overwrites the six X in place, so it needs a writable, zero-terminated copy of
        // the pattern.
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
        ASSERT_TRUE(SetLogFolder(dir.c_str()));
        // FatalMessage writes to the log only after StartLog, so each test has to begin in the
        // stopped state.
        StopLog();
    }
    void TearDown() override
    {
        StopLog();
        // The files go first, because remove deletes a folder only when it is empty. A file the
        // test never made just makes remove fail, and that result is ignored.
        std::remove((dir + "/deb.log").c_str());
        std::remove((dir + "/other.log").c_str());
        std::remove(dir.c_str());
        SetLogFolder("");
    }
    static bool Exists(const std::string& path)
    {
        // Opening for reading does not create the file, so the check cannot cause what it looks
        // for.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f)
            std::fclose(f);
        return f != nullptr;
    }
    static std::vector<std::string> Lines(const std::string& path)
    {
        // A missing file gives an empty vector, so the size checks in the tests catch it.
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }
    // The text of a line after its 16-character stamp.
    static std::string TextOf(const std::string& line)
    {
        // A line too short for a stamp comes back marked, so the comparison fails with a readable
        // message instead of substr throwing.
        return line.size() >= 16 ? line.substr(16) : "<short line: " + line + ">";
    }
    std::string DebLog() const { return dir + "/deb.log"; }
    std::string dir;
};

TEST_F(LogTest, LogText_WritesStampAndTextWithoutColourCodes)
{
    LogText("^1hello ^2world");
    LogText("second");
    const auto lines = Lines(DebLog());
    ASSERT_EQ(lines.size(), 2u);
    // The 16 characters are month, blank, two-place day, blank, time and a closing blank: 3 + 1 +
    // 2 + 1 + 8 + 1. The '_' allows for a day below 10, which is padded with a blank.
    EXPECT_TRUE(MatchesShape(lines[0].substr(0, 16), "Aaa _9 99:99:99 "))
        << "got [" << lines[0] << "]";
    EXPECT_EQ(TextOf(lines[0]), "hello world");
    EXPECT_EQ(TextOf(lines[1]), "second");
}

TEST_F(LogTest, LogText_CutsAt128Characters)
{
    std::string text;
    // The cycling letters make a shifted or wrongly placed cut visible, which a run of one letter
    // would hide.
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('a' + i % 26);
    LogText(text.c_str());
    const auto lines = Lines(DebLog());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), text.substr(0, 128));
}

TEST_F(LogTest, LogText_CodeAtTheCutIsDroppedWhole)
{
    // "^8" becomes "^L"; when it starts at character 128 no half of it is logged.
    const std::string text = std::string(127, 'x') + "^8tail";
    // The 127 x fill the places before the cut, the ^ is character 128 and its digit 129, so the
    // cut would fall between the two.
    LogText(text.c_str());
    const auto lines = Lines(DebLog());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), std::string(127, 'x'));
}

TEST_F(LogTest, LogPrintf_LongResultIsCutAt255Characters)
{
    // 100 colour codes (200 characters, all stripped) then 100 x: the 255-character cut of
    // the formatted text leaves 55 x to log.
    std::string codes;
    for (int i = 0; i < 100; ++i)
        codes += "^1";
    const std::string xs(100, 'x');
    LogPrintf("%s%s", codes.c_str(), xs.c_str());
    LogPrintf("n=%d", 42);
    const auto lines = Lines(DebLog());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TextOf(lines[0]), std::string(55, 'x'));
    EXPECT_EQ(TextOf(lines[1]), "n=42");
}

TEST_F(LogTest, LogPrintf_VeryLongResultDoesNotOverrun)
{
    const std::string big(5000, 'q');
    // The formatted text would be 10001 characters. The cut at 255 and then the one at 128 both
    // fall inside the first run of q, so the bar is never logged.
    LogPrintf("%s|%s", big.c_str(), big.c_str());
    const auto lines = Lines(DebLog());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), std::string(128, 'q'));
}

TEST_F(LogTest, FatalMessage_BeforeStartLogShowsBoxAndWritesNothing)
{
    ::testing::internal::CaptureStderr();
    FatalMessage("Could not load font");
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Could not load font"), std::string::npos) << "got [" << shown << "]";
    EXPECT_FALSE(Exists(DebLog()));
}

TEST_F(LogTest, FatalMessage_AfterStartLogLogsAndShowsBox)
{
    StartLog();
    ::testing::internal::CaptureStderr();
    FatalMessage("^1Could not set time period");
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Could not set time period"), std::string::npos);
    const auto lines = Lines(DebLog());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), "Could not set time period");
}

TEST_F(LogTest, StartLog_DeletesOldLog)
{
    // LogText writes without a StartLog before it, which is how the old file comes about here.
    LogText("from an earlier run");
    ASSERT_TRUE(Exists(DebLog()));
    StartLog();
    EXPECT_TRUE(LogIsOn());
    EXPECT_FALSE(Exists(DebLog()));
    // Fills VersionText, which the expected line below is built from.
    VersionTextInit();
    LogVersion();
    const auto lines = Lines(DebLog());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), std::string("ZYN : ") + VersionText);
}

// A run beside a running copy logs nowhere: no file is opened, whatever the name was, until
// a file is named; the program folder stays the folder of "deb.log".
TEST_F(LogTest, SetLogNowhere_WritesNothingUntilAFileIsNamed)
{
    SetLogNowhere();
    LogText("nowhere");
    EXPECT_FALSE(Exists(DebLog()));
    EXPECT_EQ(std::string(LogFolder()), dir + "/");
    const std::string other = dir + "/other.log";
    // Naming a file ends the nowhere state without a StartLog.
    ASSERT_TRUE(SetLogPath(other.c_str()));
    LogText("somewhere");
    const auto lines = Lines(other);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), "somewhere");
}

TEST_F(LogTest, SetLogPath_LinesGoToOtherFileAndDebLogIsStillDeleted)
{
    LogText("old");
    const std::string other = dir + "/other.log";
    ASSERT_TRUE(SetLogPath(other.c_str()));
    EXPECT_EQ(std::string(LogPath()), other);
    // Deletes deb.log in the log folder even though lines now go to another file.
    StartLog();
    EXPECT_FALSE(Exists(DebLog()));
    LogText("to the other file");
    EXPECT_FALSE(Exists(DebLog()));
    const auto lines = Lines(other);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(TextOf(lines[0]), "to the other file");
}

TEST_F(LogTest, SetLogPath_RefusesEmptyAndTooLongPaths)
{
    // Copied into a string, so the last check compares with the earlier text and not with what the
    // pointer shows by then.
    const std::string before = LogPath();
    EXPECT_FALSE(SetLogPath(""));
    EXPECT_FALSE(SetLogPath(nullptr));
    // Exactly LOG_PATH_SIZE characters is already too long, for a file path as well as for a
    // folder.
    const std::string tooLong(LOG_PATH_SIZE, 'a');
    EXPECT_FALSE(SetLogPath(tooLong.c_str()));
    EXPECT_FALSE(SetLogFolder(tooLong.c_str()));
    EXPECT_EQ(std::string(LogPath()), before);
}

TEST_F(LogTest, LogText_UnopenableFileIsIgnored)
{
    // SetLogPath accepts a path whose folder does not exist; the failure comes only when a line is
    // written, and LogText swallows it.
    ASSERT_TRUE(SetLogPath((dir + "/no/such/folder/x.log").c_str()));
    LogText("lost quietly");
    EXPECT_FALSE(Exists(dir + "/no/such/folder/x.log"));
}

TEST(LogStamp, FormatLogStamp_MatchesAsctimeCharacters4To19)
{
    struct Case {
        int mon, mday, hour, min, sec;
        const char* want;
    };
    const Case cases[] = {
        {0, 1, 9, 5, 7, "Jan  1 09:05:07 "},
        {11, 31, 23, 59, 59, "Dec 31 23:59:59 "},
        {5, 15, 0, 0, 0, "Jun 15 00:00:00 "},
    };
    for (const Case& c : cases) {
        // Zeroing the rest gives tm_wday a valid value, which asctime needs to print a day name.
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = c.mon;
        t.tm_mday = c.mday;
        t.tm_hour = c.hour;
        t.tm_min = c.min;
        t.tm_sec = c.sec;
        // 16 characters and the terminator.
        char got[17];
        FormatLogStamp(got, t);
        EXPECT_STREQ(got, c.want);
        // asctime puts the day name and a blank in characters 0 to 3 and the year from 20 on, so
        // 16 characters from 4 are the stamp with its closing blank.
        EXPECT_EQ(std::string(got), std::string(std::asctime(&t)).substr(4, 16));
    }
}

TEST(VersionText, VersionTextInit_FormatsReleaseNumbers)
{
    VersionTextInit();
    char want[32];
    std::snprintf(want, sizeof want, "%d.%d%c%d", VERSION_MAJOR, VERSION_MINOR, VERSION_LETTER,
                  VERSION_PATCH);
    EXPECT_STREQ(VersionText, want);
    // This shape holds only while major, minor and patch are single digits; a 10 in one of them
    // needs a longer shape.
    EXPECT_TRUE(MatchesShape(VersionText, "9.9A9")) << "got " << VersionText;
}

}  // namespace
